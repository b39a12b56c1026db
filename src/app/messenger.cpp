/*
 * Builds and wires the messaging side of the main window. The contact store comes first, then the
 * popup windows, the tree, the sender, and finally the hand-over queues, incoming commands and
 * server. Callbacks passed to these parts capture `this` and reach members built later only when
 * they are called. Work requested by delivery threads is posted to the GUI thread through onGui.
 * shutdown, also run by the destructor, stops sockets before waiting on delivery threads.
 */
#include "app/messenger.h"

#include "app/balloon.h"
#include "app/event_log.h"
#include "app/line_writer.h"
#include "app/message_box.h"
#include "app/process_values.h"
#include "app/settings_model.h"
#include "app/uMain.h"
#include "contacts/contact_store.h"
#include "contacts/contact_tree.h"
#include "contacts/contact_tree_delegate.h"
#include "contacts/uNetTools.h"
#include "conversation/line_colors.h"
#include "conversation/popup_forms.h"
#include "messaging/black_list.h"
#include "messaging/tcp_channel.h"
#include "messaging/tcp_client.h"

#include <QComboBox>
#include <QMetaObject>

namespace velmo {

namespace {

// How long shutdown waits for deliveries that are still connecting.
constexpr std::chrono::milliseconds kDeliveryShutdownWait{3000};

// Any answer other than Yes, such as closing the box, counts as no.
bool AskYesNo(QWidget *owner, const QString &caption, const QString &text)
{
    return MessageBox::show(owner, {QMessageBox::Warning, caption, text,
                                    QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
}

} // namespace

MessengerSetup MessengerSetup::Program()
{
    return {ContactStore::LocalContactFile(CurrentProcessValues().s_DataDir),
            ProgramListenAddresses(), kCommandPort};
}

Messenger::Messenger(TVLMForm &form, SettingsModel &settings, std::function<void()> saveConfig,
                     MessengerSetup setup, QObject *parent)
    : QObject(parent), m_form(form), m_settings(settings), m_saveConfig(std::move(saveConfig)),
      m_setup(std::move(setup)), m_processor(*this)
{
    const ProcessValues &values = CurrentProcessValues();
    ContactStoreCallbacks callbacks;
    callbacks.notifyError = [](const QString &text) {
        ShowBalloon(ApplicationTitle(), text, BalloonFlags::Error);
    };
    callbacks.askYesNo = [this](const QString &caption, const QString &text) {
        return AskYesNo(&m_form, caption, text);
    };
    callbacks.writeFailed = [](const QString &message) {
        ProcessEventLog().Write(EventKind::Error, message);
    };
    // The store is built before the tree, so these two callbacks check m_tree in case they run
    // while the tree does not exist yet.
    callbacks.listRebuilt = [this] {
        if (m_tree)
            m_tree->rebuild();
    };
    callbacks.entrySelected = [this](int entry) {
        if (m_tree)
            m_tree->selectEntry(entry);
    };
    m_store = std::make_unique<ContactStore>(m_setup.contactFile, std::move(callbacks));
    // R_SendTCPCommand names a host by its display name in its error balloon.
    SetNickLookup([store = m_store.get()](const QString &host) { return store->MyGetNick(host); });

    PopupServices services;
    services.settings = &m_settings;
    services.contacts = m_store.get();
    // m_sender is created further down; this lambda only looks it up when a popup sends.
    services.sendMessage = [this](const QString &nick, const QString &text) {
        m_sender->R_SendMessage(nick, text);
    };
    services.storePopupFont = [this](const StoredFont &font) {
        m_settings.edit(
            [&font](Settings &settings) { settings.config.FontDialog_Popup_Font = font; });
        m_saveConfig();
    };
    // A nick that is not in the contact list (index below zero) gets an empty icon.
    services.contactIcon = [this](const QString &nick) {
        const int entry = m_store->MyGetIndex(nick);
        return entry < 0 ? QIcon() : ContactTreeIcon(m_tree->nodeIcon(entry));
    };
    m_popups = std::make_unique<PopupForms>(
        std::move(services),
        [this](TfmVLMPopup *window, const QString &nick) { m_form.AddFormToList(window, nick); });
    // Every new popup window gets its add and delete requests wired to this object.
    connect(m_popups.get(), &PopupForms::windowCreated, this, &Messenger::connectWindow);

    ContactTreeHooks hooks;
    hooks.showPopupForm = [this](const QString &name, bool flash) {
        m_popups->ShowPopupForm(name, flash);
    };
    hooks.restoreMainWindow = [this] { m_form.showMainWindow(); };
    m_tree = std::make_unique<ContactTree>(m_form.contactTree(), m_form.addressBox(), *m_store,
                                           std::move(hooks));
    m_tree->setDropDownCount(m_settings.snapshot()->main.ComboBox_Comp_DropDownCount);
    connect(&m_form, &TVLMForm::writeMessageRequested, m_tree.get(),
            &ContactTree::SpeedButton_MLMClick);

    MessageSenderSetup senderSetup;
    // The settings are read through a lambda, so each send sees the current snapshot rather than
    // the one in force at construction.
    senderSetup.settings = [this] { return m_settings.snapshot(); };
    senderSetup.window = this;
    senderSetup.sendMessage = [this](const QString &address, const QString &text, bool single) {
        startDelivery(address, text, single);
    };
    senderSetup.MyGetNick = [this](const QString &name) { return m_store->MyGetNick(name); };
    senderSetup.s_LogsDir = values.s_LogsDir;
    senderSetup.s_UserName = values.s_UserName;
    senderSetup.IsWinNT = values.IsWinNT;
    senderSetup.IsWinXP = values.IsWinXP;
    m_sender = std::make_unique<MessageSender>(std::move(senderSetup));

    m_handOver = std::make_unique<GuiHandOver>(m_form);
    // Each queue pairs a hand-over list with the member that takes its entries:
    // R_ProcessingMessage for messages, takeStatus for statuses. The server is built last because
    // it needs m_incoming.
    m_messageQueue = std::make_unique<HandOverQueue<QString>>(TL_Messages, *m_handOver,
                                                              [this] { R_ProcessingMessage(); });
    m_statusQueue =
        std::make_unique<HandOverQueue<QString>>(TL_Status, *m_handOver, [this] { takeStatus(); });
    m_incoming = std::make_unique<ProgramIncomingCommands>(
        *m_handOver, *m_messageQueue, *m_statusQueue,
        [this] { return m_settings.snapshot()->config.FilenameEdit_PlaySound_FileName; },
        ProcessEventLog());
    m_server =
        std::make_unique<TcpCommandServer>(*m_incoming, WorkingBlackList(), ProcessEventLog());
}

Messenger::~Messenger()
{
    // Stops the server and deliveries before the owned parts are destroyed.
    shutdown();
}

void Messenger::loadContactList(int storedItemIndex)
{
    const auto settings = m_settings.snapshot();
    // The working black list is replaced with the stored items before the contact list is chosen.
    WorkingBlackList().replace(settings->config.ListBox_BlackList_Items);
    const ContactFileChoice choice =
        m_store->CheckGeneralList(settings->config.CheckBox_General_List_Checked,
                                  settings->config.FilenameEdit_General_List_FileName);
    // The settings are edited only when CheckGeneralList asked to switch something off.
    if (choice.switchOffGeneralList || choice.switchOffAutoAdd) {
        m_settings.edit([&choice](Settings &changed) {
            if (choice.switchOffGeneralList)
                changed.config.CheckBox_General_List_Checked = false;
            if (choice.switchOffAutoAdd)
                changed.config.dxCheckbox_AutoAddUser_Checked = false;
        });
    }
    m_store->MySetStatus(storedItemIndex);
}

bool Messenger::startServer()
{
    // On failure the error is logged, and callers get only the bool.
    const ChannelStatus status = m_server->start(m_setup.listenAddresses, m_setup.port);
    if (!status.ok())
        ProcessEventLog().Write(EventKind::Error, status.errorString);
    return status.ok();
}

void Messenger::shutdown()
{
    // Sockets first, then the threads that may wait for this thread.
    m_handOver->stop();
    m_server->stop();
    m_deliveries.cancelAll();
    // Deliveries that were cancelled but are still connecting get at most three seconds to finish.
    m_deliveries.waitForAll(kDeliveryShutdownWait);
}

void Messenger::prepareAddressForSaving()
{
    m_tree->prepareAddressForSaving();
}

int Messenger::addressIndexForSaving() const
{
    const QComboBox *box = m_form.addressBox();
    // With item 2 selected the result is 2; with typed text and an index of -1, the entry named by
    // that text is used.
    return box->currentIndex() >= 0 ? box->currentIndex() : m_store->MyGetIndex(box->currentText());
}

void Messenger::PM_ADD_CompClick()
{
    const QString text = m_form.addressBox()->currentText();
    // A balloon appears only when the add fails and the store reports the name as already listed;
    // other failures stay silent. The balloon shows the untrimmed text.
    if (!m_store->MyAddFavorites(text.trimmed()) && m_store->f_Found())
        ShowBalloon(ApplicationTitle(), contact_texts::AlreadyListed(text), BalloonFlags::Error);
}

void Messenger::PM_DEL_CompClick(TfmVLMPopup *fromWindow)
{
    const QString text = m_form.addressBox()->currentText();
    if (!AskYesNo(&m_form, contact_texts::DeleteUserCaption(),
                  contact_texts::DeleteUserQuestion(text)))
        return;
    // The requesting popup is closed after the user confirms, before the entry is removed.
    if (fromWindow)
        fromWindow->close();
    if (!m_store->MyDelFavorites(text, m_store->s_ContactFile()))
        return;
    m_form.addressBox()->setEditText(QString());
    const int selected = m_tree->addressState().selectedNode;
    // The former selection is clamped to the new last entry: with 5 entries and node 4 selected, 4
    // remain after the delete, so entry 3 is selected. An emptied list gives -1.
    const int last = m_store->snapshot()->NetName_List().size() - 1;
    m_store->MySetStatus(std::min(selected, last));
    m_tree->R_TreeViewCheck();
}

void Messenger::connectWindow(TfmVLMPopup *window)
{
    // The add and delete commands act on the address box text, not on `nick`; R_Answer is called
    // with the window's nick first.
    connect(window, &TfmVLMPopup::addContactRequested, this, [this](const QString &nick) {
        m_tree->R_Answer(nick, false);
        PM_ADD_CompClick();
    });
    connect(window, &TfmVLMPopup::deleteContactRequested, this,
            [this, window](const QString &nick) {
                m_tree->R_Answer(nick, false);
                PM_DEL_CompClick(window);
            });
}

void Messenger::startDelivery(const QString &address, const QString &text, bool single)
{
    // Settings and contact list are snapshotted when the send starts. The port comes from the
    // setup, so copies under test that share a port reach each other.
    SendContext context{
        m_settings.snapshot(), m_store->snapshot(), CurrentProcessValues().s_CompName, this, {}};
    context.options.port = m_setup.port;
    StartThreadSend(m_deliveries, std::move(context), address, text, single);
}

void Messenger::onGui(std::function<void()> work)
{
    // Queued even when called on the GUI thread, so `work` always runs later from the form's event
    // loop. The lambdas given here capture by value, so delivery threads never touch widgets.
    QMetaObject::invokeMethod(&m_form, std::move(work), Qt::QueuedConnection);
}

void Messenger::setMainCaption(const QString &caption)
{
    onGui([this, caption] { m_form.setWindowTitle(caption); });
}

void Messenger::showFailureLine(const QString &windowName, const QString &text)
{
    onGui([this, windowName, text] { m_popups->ShowPopupMessage(windowName, text, kLineRed); });
}

void Messenger::addFavorite(const QString &name)
{
    onGui([this, name] { m_store->MyAddFavorites(name); });
}

void Messenger::hideMainWindow()
{
    onGui([this] { m_form.hideMainWindow(); });
}

void Messenger::R_Answer(const QString &nick)
{
    m_tree->R_Answer(nick, false);
}

AddressState Messenger::addressState() const
{
    const auto settings = m_settings.snapshot();
    AddressState state = m_tree->addressState();
    state.sendOptions = {CurrentProcessValues().IsWinNT, settings->config.dxCheckbox_IP_Checked};
    state.dxCheckbox_AutoUnCheck = settings->config.dxCheckbox_AutoUnCheck_Checked;
    return state;
}

void Messenger::setAddressText(const QString &text)
{
    m_form.addressBox()->setEditText(text);
}

void Messenger::focusAddressBox()
{
    m_form.addressBox()->setFocus();
}

void Messenger::clearMarks(const QList<int> &entryIndexes)
{
    for (const int entry : entryIndexes)
        m_tree->setChecked(entry, false);
}

void Messenger::PM_Tree_DeSelAllClick()
{
    m_tree->PM_Tree_DeSelAllClick();
}

void Messenger::R_ProcessingMessage()
{
    // Each call handles at most one entry; an empty list yields nothing and the call returns.
    const auto envelope = TL_Messages.takeLast();
    if (!envelope)
        return;
    IncomingContext context;
    // The context is rebuilt for each message, so current settings and the current contact list
    // apply.
    context.settings = m_settings.snapshot();
    context.IsInBlackList = [](const QString &name) { return IsInBlackList(name); };
    context.MyGetNick = [this](const QString &name) { return m_store->MyGetNick(name); };
    context.s_LogsDir = CurrentProcessValues().s_LogsDir;
    m_processor.R_ProcessingMessage(*envelope, context);
}

void Messenger::takeStatus()
{
    // Statuses of other copies are shown once presence is in place; until then the entry is
    // taken so that the list does not grow.
    TL_Status.takeLast();
}

void Messenger::sendInBlackList(const QString &from)
{
    // The answer may wait for a connect; it never holds up the GUI thread.
    m_deliveries.start([from, port = m_setup.port](CancelToken &) {
        R_SendTCPCommand(from, QStringLiteral("<in_black_list>"), QString(), false, port);
    });
}

void Messenger::show(const QString &nick, bool flash, const QString &headerLine,
                     const QString &body)
{
    // The header and then the body are added to the window that ShowPopupForm returns.
    TfmVLMPopup *window = m_popups->ShowPopupForm(nick, flash);
    window->MyAddColorLine(headerLine, kLineNavy, true);
    window->MyAddColorLine(body, kLineNavy, false);
}

void Messenger::appendHistory(const QString &path, const QString &record)
{
    // The argument order is swapped to match MyAddToHistory, which takes the record first and the
    // file second; an empty path is ignored there.
    MyAddToHistory(record, path);
}

void Messenger::balloon(const QString &title, const QString &text)
{
    ShowBalloon(title, text, BalloonFlags::None);
}

void Messenger::speakerBeep()
{
    SpeakerBeep(500, 100);
}

void Messenger::playSound(const QString &path)
{
    PlaySoundFile(path);
}

} // namespace velmo
