#include "app/process_values.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QSysInfo>

#include <atomic>
#include <pwd.h>
#include <unistd.h>

namespace velmo {

namespace {

ProcessValues g_values; // written once, before g_published is set
std::atomic_flag g_claimed = ATOMIC_FLAG_INIT;
std::atomic<bool> g_published{false};

QBasicMutex g_answerMutex;
QString g_answerText = QStringLiteral("Меня нет");

std::atomic<bool> g_mainShown{false};

QString WithTrailingSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The account name of the effective user; the environment only when the password
// database has no entry.
QString LoginName()
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(suggested > 0 ? int(suggested) : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 &&
        found != nullptr)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

ProcessInputs SystemProcessInputs()
{
    ProcessInputs inputs;
    inputs.dataLocation = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    inputs.loginName = LoginName();
    inputs.hostName = QSysInfo::machineHostName();
    return inputs;
}

ProcessValues BuildProcessValues(const ProcessInputs &inputs)
{
    ProcessValues values;
    values.s_DataDir = WithTrailingSlash(inputs.dataLocation) + QStringLiteral("Velmo Dispatch/");
    values.s_LogsDir = values.s_DataDir + QStringLiteral("Logs/");
    values.s_ConfDir = values.s_DataDir + QStringLiteral("Conf/");
    values.s_IniFile = values.s_ConfDir + QStringLiteral("Velmo.ini");
    values.s_LogFile = values.s_LogsDir + QStringLiteral("Velmo.log");
    values.s_UserName = inputs.loginName;
    values.s_CompName = inputs.hostName.section(u'.', 0, 0);
    values.IsWinNT = true;
    values.IsWinXP = true;
    values.IsVistaOrLater = !inputs.messengerBackend;
    return values;
}

void CreateDataFolders(const ProcessValues &values)
{
    // The folders hold the user's message history: private, as a per-user profile is.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The system's per-user data folder itself may be missing on a fresh account; without
    // it every log and history record would be lost, so it is made with its parents.
    QDir().mkpath(QFileInfo(values.s_DataDir.chopped(1)).path());
    for (const QString &folder : {values.s_DataDir, values.s_LogsDir, values.s_ConfDir})
        QDir().mkdir(folder, ownerOnly);
}

bool SetProcessValues(ProcessValues values)
{
    if (g_claimed.test_and_set())
        return false;
    g_values = std::move(values);
    g_published.store(true, std::memory_order_release);
    return true;
}

const ProcessValues &CurrentProcessValues()
{
    static const ProcessValues unset;
    return g_published.load(std::memory_order_acquire) ? g_values : unset;
}

QString AnswerText()
{
    const QMutexLocker lock(&g_answerMutex);
    return g_answerText;
}

void SetAnswerText(const QString &text)
{
    const QMutexLocker lock(&g_answerMutex);
    g_answerText = text;
}

bool MainShown()
{
    return g_mainShown.load();
}

void SetMainShown(bool shown)
{
    g_mainShown.store(shown);
}

} // namespace velmo
