// Input: the bytes of a settings file. Every setting is read through the model, saved with
// the model's own saves and read back: the second reading must give the same settings and
// the saved file must parse to exactly the same store.
#include "app/ini_file.h"
#include "app/settings_model.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace velmo;

namespace {

const QSize Desktop(1024, 768);

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void restoreAll(SettingsModel &model, const IniFile &ini)
{
    model.restoreMain(ini, Desktop);
    model.restoreConfig(ini, Desktop);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every save syncs the file to disk; a memory-backed folder keeps the runs fast.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/velmo-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/velmo-fuzz-XXXXXX"));
    static const QString fileName = folder.filePath(QStringLiteral("Conf/Velmo.ini"));

    IniFile ini;
    ini.parse(QByteArrayView(data, qsizetype(size)));
    SettingsModel first;
    restoreAll(first, ini);

    // Saved into the same store, as the program does: unknown keys stay where they were.
    first.saveMain(ini, Desktop);
    first.saveConfig(ini, Desktop);
    for (const PlainKey key :
         {PlainKey::S_Answering, PlainKey::NewVersion, PlainKey::ComboBox_Comp_ItemIndex})
        first.savePlainKey(ini, key);
    Require(ini.save(fileName));

    IniFile reread;
    Require(reread.load(fileName));
    Require(reread.toBytes() == ini.toBytes());
    SettingsModel second;
    restoreAll(second, reread);
    Require(*second.snapshot() == *first.snapshot());
    return 0;
}
