#pragma once

#include "app/handover_list.h"
#include "messaging/incoming.h"
#include "messaging/outgoing.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace velmo {

class ContactStore;
class ContactTree;
class GuiHandOver;
class PopupForms;
class ProgramIncomingCommands;
class SettingsModel;
class TVLMForm;
class TcpCommandServer;
class TfmVLMPopup;
template<typename T>
class HandOverQueue;

// Where a copy keeps its contact list and where it meets the others. The program listens on
// every address at port 2012; tests put copies on loopback addresses that share a free port.
struct MessengerSetup
{
    QString contactFile;
    QList<QHostAddress> listenAddresses;
    quint16 port = 2012;

    static MessengerSetup Program();
};

// The messaging side of the main window: the contact list with its tree, the conversation
// windows, the command server with its hand-over lists, and the senders. It implements what
// the core asks of the windows and forwards the windows' requests to the core.
class Messenger : public QObject,
                  private SendEffects,
                  private AddressWindow,
                  private IncomingActions
{
    Q_OBJECT

public:
    // saveConfig writes the settings dialog's store at once (a setting changed elsewhere).
    Messenger(TVLMForm &form, SettingsModel &settings, std::function<void()> saveConfig,
              MessengerSetup setup = MessengerSetup::Program(), QObject *parent = nullptr);
    ~Messenger() override;

    // The settings dialog's creation steps for the contact list and the black list: choose the
    // list file, load it and select the entry stored at the last exit.
    void loadContactList(int storedItemIndex);
    // Starts listening on the command channel; false (and the event log's error line) when
    // the port cannot be had.
    bool startServer();
    // Stops the server and the deliveries before the windows go away.
    void shutdown();

    // At exit: marks must not be stored, so the box shows the selected node's text.
    void prepareAddressForSaving();
    // ComboBox_Comp_ItemIndex: the box's item index, else the entry its text names (or -1).
    int addressIndexForSaving() const;

    ContactStore &contacts() { return *m_store; }
    PopupForms &popupForms() { return *m_popups; }
    ContactTree &contactTree() { return *m_tree; }

    // The main window's add and delete commands for the address box text.
    void PM_ADD_CompClick();
    void PM_DEL_CompClick(TfmVLMPopup *fromWindow = nullptr);

private:
    // SendEffects: called on delivery threads, carried out on the GUI thread.
    void setMainCaption(const QString &caption) override;
    void showFailureLine(const QString &windowName, const QString &text) override;
    void addFavorite(const QString &name) override;
    void hideMainWindow() override;

    // AddressWindow
    void R_Answer(const QString &nick) override;
    AddressState addressState() const override;
    void setAddressText(const QString &text) override;
    void focusAddressBox() override;
    void clearMarks(const QList<int> &entryIndexes) override;
    void PM_Tree_DeSelAllClick() override;

    // IncomingActions
    void sendInBlackList(const QString &from) override;
    void show(const QString &nick, bool flash, const QString &headerLine,
              const QString &body) override;
    void appendHistory(const QString &path, const QString &record) override;
    void balloon(const QString &title, const QString &text) override;
    void speakerBeep() override;
    void playSound(const QString &path) override;

    void R_ProcessingMessage();
    void takeStatus();
    void connectWindow(TfmVLMPopup *window);
    void startDelivery(const QString &address, const QString &text, bool single);
    void onGui(std::function<void()> work);

    TVLMForm &m_form;
    SettingsModel &m_settings;
    std::function<void()> m_saveConfig;
    MessengerSetup m_setup;

    std::unique_ptr<ContactStore> m_store;
    std::unique_ptr<ContactTree> m_tree;
    std::unique_ptr<PopupForms> m_popups;

    HandOverList<QString> TL_Messages;
    HandOverList<QString> TL_Status;
    std::unique_ptr<GuiHandOver> m_handOver;
    std::unique_ptr<HandOverQueue<QString>> m_messageQueue;
    std::unique_ptr<HandOverQueue<QString>> m_statusQueue;
    std::unique_ptr<ProgramIncomingCommands> m_incoming;
    std::unique_ptr<TcpCommandServer> m_server;

    DeliveryRegistry m_deliveries;
    std::unique_ptr<MessageSender> m_sender;
    IncomingProcessor m_processor;
};

} // namespace velmo
