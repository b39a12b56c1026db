#pragma once

#include "contacts/contact_columns.h"
#include "contacts/contact_file.h"
#include "contacts/contact_master_tree.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace velmo {

// The user-facing texts of the contact list, shared by the store and the windows.
namespace contact_texts {
QString SharedListFallback();
QString SharedListUnavailable();
QString FileNotFound(const QString &path);
QString TooManyEntries(const QString &path);
QString ListFull();
QString NotListed(const QString &upperName);
QString AlreadyListed(const QString &addressBoxText);
QString DeleteGroupCaption();
QString DeleteGroupQuestion(const QString &groupName);
QString DeleteUserCaption();
QString DeleteUserQuestion(const QString &addressBoxText);
} // namespace contact_texts

// How the store talks to the windows; every callback is optional.
struct ContactStoreCallbacks
{
    // An error balloon of the tray icon.
    std::function<void(const QString &text)> notifyError;
    // A Yes/No message box with the warning icon; true only for Yes.
    std::function<bool(const QString &caption, const QString &text)> askYesNo;
    // A list file could not be written; the text names the file and the reason.
    std::function<void(const QString &message)> writeFailed;
    // The columns were rebuilt: the views are rebuilt from snapshot().
    std::function<void()> listRebuilt;
    // Select this entry in both trees and the address box; -1: the list is empty.
    std::function<void(int entryIndex)> entrySelected;
};

// What CheckGeneralList decided.
struct ContactFileChoice
{
    QString contactFile;
    bool sharedListInUse = false;
    bool switchOffGeneralList = false; // CheckBox_General_List must be unticked
    bool switchOffAutoAdd = false;     // dxCheckbox_AutoAddUser must be unticked
    bool ipRefreshTimerEnabled = true; // Timer_IP
};

// The contact list: the master tree, the file it is kept in, and the columns every other
// part of the program reads. Only the GUI thread calls the members that change anything.
// Each rebuild publishes a new immutable ContactColumns; snapshot() hands out the current
// one under a mutex, so a worker thread keeps a consistent list for as long as it holds
// the pointer, whatever the GUI does meanwhile.
class ContactStore
{
public:
    ContactStore(QString localContactFile, ContactStoreCallbacks callbacks);

    static QString LocalContactFile(const QString &dataDir);

    ContactFileChoice CheckGeneralList(bool generalListOn, const QString &generalListFile);
    QString s_ContactFile() const { return m_contactFile; }
    bool sharedListInUse() const { return m_sharedListInUse; }

    // Writes the master tree to FileName; false (and writeFailed) when that fails.
    bool SaveUsers(const QString &FileName);
    // Reads s_ContactFile into the master tree and rebuilds the columns. On failure the
    // master tree and the columns keep their previous content.
    bool MyCreateFavList();
    // Rebuild, then select entry n (or 0 when n is out of range); gives the entry selected,
    // -1 for an empty list.
    int MySetStatus(int n);

    // Adds sText as a one-field contact at the end of the root level unless its network
    // name or shown text is already listed; writes s_ContactFile and selects it.
    bool MyAddFavorites(const QString &sText);
    // True when the last MyAddFavorites found the name already listed.
    bool f_Found() const { return m_found; }
    // Removes the last entry with the nick sText (a group with its members, after the
    // question) and writes sFileName. The caller rebuilds.
    bool MyDelFavorites(const QString &sText, const QString &sFileName);

    // Replaces the list with the one in FileName, writes s_ContactFile, selects entry 0.
    bool LoadUsers(const QString &FileName, ContactDecoding decoding);

    // The editors change the master tree only through EditList: the edit is applied to a
    // copy, which becomes the master tree once written to s_ContactFile. The caller then
    // rebuilds with MySetStatus.
    const ContactMasterTree &Tree_All() const { return m_tree; }
    bool EditList(const std::function<void(ContactMasterTree &)> &edit);

    std::shared_ptr<const ContactColumns> snapshot() const;

    // The lookups of the current snapshot.
    QString MyGetComp(const QString &sNickName) const;
    QString MyGetNick(const QString &sCompName) const;
    int MyGetIndex(const QString &sNickName) const;
    QString GetIPFromList(int Index, const SendAddressOptions &options) const;

private:
    bool Commit(ContactMasterTree tree, const QString &fileName);
    bool WriteTree(const QString &fileName, const ContactMasterTree &tree);
    void ReportLoadFailure(const ContactLoadResult &result, const QString &path);
    void Notify(const QString &text);

    const QString m_localContactFile;
    const ContactStoreCallbacks m_callbacks;
    QString m_contactFile;
    bool m_sharedListInUse = false;
    bool m_found = false;
    ContactMasterTree m_tree;

    mutable QMutex m_columnsMutex;
    std::shared_ptr<const ContactColumns> m_columns;
};

} // namespace velmo
