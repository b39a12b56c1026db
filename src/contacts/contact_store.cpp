/*
 * Owns the contact list's master tree and the file it lives in, and publishes immutable
 * ContactColumns for readers on other threads. CheckGeneralList picks the file; MyCreateFavList
 * reads it, builds new columns outside the lock, swaps the pointer under the mutex and signals
 * listRebuilt. Every change is made on a copy of the tree and goes through Commit, which writes
 * the file before replacing the tree. Callers then rebuild through MySetStatus, which rereads the
 * file. Messages reach the windows only through the optional callbacks.
 */
#include "contacts/contact_store.h"

#include "util/locale_text.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <utility>

namespace velmo {

namespace contact_texts {

QString SharedListFallback()
{
    return QStringLiteral("Общий список пользователей недоступен.\r\n"
                          "Загружен локальный список пользователей.");
}

QString SharedListUnavailable()
{
    return QStringLiteral("Общий список пользователей недоступен.");
}

QString FileNotFound(const QString &path)
{
    return QStringLiteral("Файл \"") + path + QStringLiteral("\" не найден.");
}

QString TooManyEntries(const QString &path)
{
    return QStringLiteral("Файл \"") + path +
           QStringLiteral("\" не загружен: в нём больше %1 записей.")
               .arg(ContactMasterTree::kMaxEntries);
}

QString ListFull()
{
    return QStringLiteral("В списке пользователей уже %1 записей, больше добавить нельзя.")
        .arg(ContactMasterTree::kMaxEntries);
}

QString NotListed(const QString &upperName)
{
    return QStringLiteral("\"") + upperName + QStringLiteral("\" нет в списке!");
}

QString AlreadyListed(const QString &addressBoxText)
{
    return QStringLiteral("\"") + addressBoxText + QStringLiteral("\" уже есть в списке!");
}

QString DeleteGroupCaption()
{
    return QStringLiteral("Удаление группы");
}

QString DeleteGroupQuestion(const QString &groupName)
{
    return QStringLiteral("Это действие удалит ВСЕХ пользователей группы.\r\n"
                          "Вы действительно хотите удалить группу \"") +
           groupName + QStringLiteral("\"?");
}

QString DeleteUserCaption()
{
    return QStringLiteral("Удаление пользователя");
}

QString DeleteUserQuestion(const QString &addressBoxText)
{
    return QStringLiteral("Вы действительно хотите удалить пользователя \"") + addressBoxText +
           QStringLiteral("\"?");
}

} // namespace contact_texts

// The local file is used until CheckGeneralList picks another; the columns start empty, so
// snapshot() gives a usable object before the first rebuild.
ContactStore::ContactStore(QString localContactFile, ContactStoreCallbacks callbacks)
    : m_localContactFile(std::move(localContactFile)), m_callbacks(std::move(callbacks)),
      m_contactFile(m_localContactFile), m_columns(std::make_shared<const ContactColumns>())
{}

QString ContactStore::LocalContactFile(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("compnames.vlm"));
}

ContactFileChoice ContactStore::CheckGeneralList(bool generalListOn, const QString &generalListFile)
{
    ContactFileChoice choice;
    // The shared list is used only when it is switched on and its path is an existing regular
    // file; when it is switched on but missing, the local file is used and the user is told.
    choice.sharedListInUse = generalListOn && QFileInfo(generalListFile).isFile();
    choice.switchOffGeneralList = generalListOn && !choice.sharedListInUse;
    choice.contactFile = choice.sharedListInUse ? generalListFile : m_localContactFile;
    choice.switchOffAutoAdd = choice.sharedListInUse;
    choice.ipRefreshTimerEnabled = !choice.sharedListInUse;

    m_contactFile = choice.contactFile;
    m_sharedListInUse = choice.sharedListInUse;
    if (choice.switchOffGeneralList)
        Notify(contact_texts::SharedListFallback());
    return choice;
}

bool ContactStore::SaveUsers(const QString &FileName)
{
    return WriteTree(FileName, m_tree);
}

bool ContactStore::MyCreateFavList()
{
    // A missing local file is created from the current master tree so the read below can succeed;
    // if that write fails, the read fails and is reported as not found. A missing shared file is
    // never created.
    if (!QFileInfo::exists(m_contactFile)) {
        if (m_sharedListInUse) {
            Notify(contact_texts::SharedListUnavailable());
            return false;
        }
        SaveUsers(m_contactFile);
    }

    // Always read as UTF-8, the encoding Serialize writes.
    ContactLoadResult loaded = contact_file::Read(m_contactFile, ContactDecoding::Utf8);
    if (!loaded.ok()) {
        ReportLoadFailure(loaded, m_contactFile);
        return false;
    }
    m_tree = std::move(loaded.tree);
    // Built outside the lock so readers wait only for the pointer swap; a worker still holding the
    // old columns keeps them alive.
    auto columns = std::make_shared<const ContactColumns>(m_tree);
    {
        QMutexLocker lock(&m_columnsMutex);
        m_columns = std::move(columns);
    }
    if (m_callbacks.listRebuilt)
        m_callbacks.listRebuilt();
    return true;
}

int ContactStore::MySetStatus(int n)
{
    // Rereads the file rather than m_tree; after a successful Commit to s_ContactFile both hold
    // the same list. With 3 entries, n = 5 selects 0; an empty list gives -1.
    MyCreateFavList();
    const int count = snapshot()->size();
    const int selected = count == 0 ? -1 : (n < 0 || n >= count ? 0 : n);
    if (m_callbacks.entrySelected)
        m_callbacks.entrySelected(selected);
    return selected;
}

bool ContactStore::MyAddFavorites(const QString &sText)
{
    // Searches the published columns, which may lag behind m_tree; m_found is kept for f_Found.
    m_found = snapshot()->indexOfNameOrViewText(UpperLocale(sText)) >= 0;
    if (m_found)
        return false;
    if (m_tree.size() >= ContactMasterTree::kMaxEntries) {
        Notify(contact_texts::ListFull());
        return false;
    }
    ContactMasterTree changed = m_tree;
    // The new root is appended last, so its index is the old size, and the rebuild below selects
    // it.
    const int index = changed.appendRoot(sText);
    if (!Commit(std::move(changed), m_contactFile))
        return false;
    MySetStatus(index);
    return true;
}

bool ContactStore::MyDelFavorites(const QString &sText, const QString &sFileName)
{
    const QString upper = UpperLocale(sText);
    const int index = snapshot()->lastIndexOfNick(upper);
    // The columns can be older than the master tree when a caller skipped the rebuild.
    if (index < 0 || index >= m_tree.size()) {
        Notify(contact_texts::NotListed(upper));
        return false;
    }
    // A group's nick is "[NAME]"; the question shows it without brackets, so "[SALES]" becomes
    // "SALES". A missing askYesNo counts as No.
    if (IsTextGroup(upper)) {
        const QString question =
            contact_texts::DeleteGroupQuestion(upper.sliced(1, upper.size() - 2));
        if (!m_callbacks.askYesNo ||
            !m_callbacks.askYesNo(contact_texts::DeleteGroupCaption(), question))
            return false;
    }
    ContactMasterTree changed = m_tree;
    changed.removeWithChildren(index);
    // Written to sFileName, which may differ from s_ContactFile.
    return Commit(std::move(changed), sFileName);
}

bool ContactStore::LoadUsers(const QString &FileName, ContactDecoding decoding)
{
    // The caller picks the decoding; the list is written back as UTF-8 to s_ContactFile, so later
    // loads read it with Utf8.
    ContactLoadResult loaded = contact_file::Read(FileName, decoding);
    if (!loaded.ok()) {
        ReportLoadFailure(loaded, FileName);
        return false;
    }
    if (!Commit(std::move(loaded.tree), m_contactFile))
        return false;
    MySetStatus(0);
    return true;
}

bool ContactStore::EditList(const std::function<void(ContactMasterTree &)> &edit)
{
    ContactMasterTree changed = m_tree;
    edit(changed);
    // Checked after the edit, since one edit may add many nodes; on rejection m_tree is left
    // unchanged.
    if (changed.size() > ContactMasterTree::kMaxEntries) {
        Notify(contact_texts::ListFull());
        return false;
    }
    return Commit(std::move(changed), m_contactFile);
}

std::shared_ptr<const ContactColumns> ContactStore::snapshot() const
{
    // The shared pointer is copied under the lock, and the caller's copy keeps that snapshot
    // alive.
    QMutexLocker lock(&m_columnsMutex);
    return m_columns;
}

QString ContactStore::MyGetComp(const QString &sNickName) const
{
    // Each lookup takes its own snapshot, so two calls in a row may see different lists.
    return snapshot()->MyGetComp(sNickName);
}

QString ContactStore::MyGetNick(const QString &sCompName) const
{
    return snapshot()->MyGetNick(sCompName);
}

int ContactStore::MyGetIndex(const QString &sNickName) const
{
    return snapshot()->MyGetIndex(sNickName);
}

QString ContactStore::GetIPFromList(int Index, const SendAddressOptions &options) const
{
    return snapshot()->GetIPFromList(Index, options);
}

// The master tree takes the changed list only once it is on disk, so memory and file never
// disagree after a failed write.
bool ContactStore::Commit(ContactMasterTree tree, const QString &fileName)
{
    if (!WriteTree(fileName, tree))
        return false;
    m_tree = std::move(tree);
    return true;
}

bool ContactStore::WriteTree(const QString &fileName, const ContactMasterTree &tree)
{
    QString error;
    // Write fills error only on failure.
    if (contact_file::Write(fileName, tree, &error))
        return true;
    if (m_callbacks.writeFailed)
        m_callbacks.writeFailed(QStringLiteral("Не удалось записать список пользователей в \"") +
                                fileName + QStringLiteral("\": ") + error);
    return false;
}

void ContactStore::ReportLoadFailure(const ContactLoadResult &result, const QString &path)
{
    // Every failure other than TooManyEntries, including Unreadable and DepthJump, is reported as
    // the file not being found.
    Notify(result.error == ContactLoadError::TooManyEntries ? contact_texts::TooManyEntries(path)
                                                            : contact_texts::FileNotFound(path));
}

void ContactStore::Notify(const QString &text)
{
    // Without a notifyError callback the message is dropped.
    if (m_callbacks.notifyError)
        m_callbacks.notifyError(text);
}

} // namespace velmo
