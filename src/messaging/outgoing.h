#pragma once

#include "app/settings_model.h"
#include "contacts/address_state.h"
#include "messaging/tcp_client.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace velmo {

// ---------------------------------------------------------------------------------------
// Targets of a send

struct AddressList
{
    QStringList targets;
    QString errorBalloon;    // an error balloon for the user; empty when there is none
    QList<int> marksToClear; // entries whose check marks the caller removes, in entry order
};

// The whole-network entry as the address box shows it.
QString WholeNetworkAddress();

// GetAdressList: the target addresses of the address state (typed text, marked nodes, a
// selected group or a single entry, first matching case).
AddressList GetAdressList(const AddressState &state);

// ---------------------------------------------------------------------------------------
// Cutting a long text for the Messenger service

struct MessengerPieces
{
    QStringList pieces;              // in sending order; all but the last end in "-->"
    std::chrono::milliseconds pause; // between starting one piece and the next
};

// The service limits one message's length: the short remainder goes first, then full pieces
// of 850 characters (100 + 1 before the NT family).
MessengerPieces CutMultiLineMessage(const QString &Mes, bool IsWinNT, bool IsWinXP);

// ---------------------------------------------------------------------------------------
// Delivering one message

struct DeliveryOptions
{
    quint16 port = kCommandPort;
    // Bounds the connect, and every wait of the writes for the peer to take the bytes.
    std::chrono::milliseconds timeout = kConnectTimeout;
};

// True when the Messenger service can carry messages here (IsVistaOrLater is false).
bool MessengerRoadAvailable();

QString BusyCaption();
// "Ошибка при передаче сообщения на " + nick + "."
QString DeliveryFailedText(const QString &nick);
// "Ошибка " + code + " при передаче сообщения на " + nick + "."
QString MessengerFailedText(int code, const QString &nick);

// Lets the owner of a running delivery ask it to stop. Thread-safe.
class CancelToken
{
public:
    void cancel();
    bool isCancelled() const;

    // Has onCancel run on the cancelling thread when cancel() comes; false (and onCancel
    // dropped) when it already came. Once clearOnCancel() returns, onCancel no longer runs.
    bool setOnCancel(std::function<void()> onCancel);
    void clearOnCancel();

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::function<void()> m_onCancel;
};

// Connects to host:port, writes the lines through the channel's framing and closes. True
// when the connect and every write worked; false on a resolution or connection failure, a
// time-out or a cancel.
bool SendLinesOverTcp(const QString &host, const QStringList &lines, const DeliveryOptions &options,
                      CancelToken &token);

// What a delivery does to the windows. The worker calls these from its own thread; the
// implementation hands each one over to the GUI thread.
class SendEffects
{
public:
    virtual ~SendEffects() = default;

    // The main window's caption.
    virtual void setMainCaption(const QString &caption) = 0;
    // A red (255, 0, 0) line in the conversation window named windowName (ShowPopupMessage).
    virtual void showFailureLine(const QString &windowName, const QString &text) = 0;
    // MyAddFavorites(name) of the contact list.
    virtual void addFavorite(const QString &name) = 0;
    // Hides the main window and clears f_MainShown.
    virtual void hideMainWindow() = 0;
};

// Everything a delivery reads, taken when it is started.
struct SendContext
{
    std::shared_ptr<const Settings> settings;
    std::shared_ptr<const ContactColumns> contacts; // for MyGetNick of the target
    QString s_CompName;
    SendEffects *effects = nullptr;
    DeliveryOptions options;
};

// One delivery of one text to one address: the TCP road, falling back to the Messenger
// service where the system has one, and the effects of a single-target send.
class TThreadSend
{
public:
    TThreadSend(SendContext context, QString Name, QString Msg, bool Status);

    // Runs the delivery on the calling thread; true when it succeeded. A cancelled delivery
    // fails quietly and touches no window.
    bool Execute(CancelToken &token);

    const QString &s_Name() const { return m_name; }
    // The text, or after a failure the error text that was shown.
    const QString &s_Msg() const { return m_msg; }

private:
    QString SenderName() const;
    QString Nick(const QString &name) const;
    bool SendByMessenger(const QString &from, const CancelToken &token);
    void ShowFailure(const QString &text, const CancelToken &token);
    SendEffects *Effects(const CancelToken &token) const;

    SendContext m_context;
    QString m_name;
    QString m_msg;
    bool m_status;
};

// The delivery threads that are still running. Each delivery runs on a thread of its own
// and removes itself from here when it ends; at shutdown the program cancels the rest and
// waits for them, so none outlives the objects it uses.
class DeliveryRegistry
{
public:
    DeliveryRegistry();
    // Cancels what still runs and waits for it (bounded).
    ~DeliveryRegistry();
    DeliveryRegistry(const DeliveryRegistry &) = delete;
    DeliveryRegistry &operator=(const DeliveryRegistry &) = delete;

    // Runs job on a new thread; false (and job not run) once cancelAll() has been called.
    bool start(std::function<void(CancelToken &)> job);

    // Asks every running delivery to stop and refuses new ones.
    void cancelAll();
    // True when no delivery runs any more within timeout. Called on a thread with an event
    // loop (the GUI thread), it serves that loop's events while it waits, so a delivery that
    // hands work over to it with a blocking call can finish.
    bool waitForAll(std::chrono::milliseconds timeout);
    int runningCount() const;

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable idle;
        QList<std::shared_ptr<CancelToken>> running;
        bool cancelled = false;
    };

    std::shared_ptr<State> m_state;
};

// MySendMessage: starts one TThreadSend on a thread of the registry; false when refused.
bool StartThreadSend(DeliveryRegistry &registry, SendContext context, const QString &Name,
                     const QString &Msg, bool Status);

// ---------------------------------------------------------------------------------------
// Sending a message written in a conversation window

// The main window's side of a send; called on the GUI thread.
class AddressWindow
{
public:
    virtual ~AddressWindow() = default;

    // R_Answer(nick, false): makes nick the current address.
    virtual void R_Answer(const QString &nick) = 0;
    virtual AddressState addressState() const = 0;
    virtual void setAddressText(const QString &text) = 0;
    virtual void focusAddressBox() = 0;
    // Removes the check marks of these entries.
    virtual void clearMarks(const QList<int> &entryIndexes) = 0;
    // "Снять все пометки".
    virtual void PM_Tree_DeSelAllClick() = 0;
};

struct MessageSenderSetup
{
    std::function<std::shared_ptr<const Settings>()> settings;
    AddressWindow *window = nullptr;
    // MySendMessage(Adress, TextMessage, ShowStatus): starts one delivery.
    std::function<void(const QString &Adress, const QString &TextMessage, bool ShowStatus)>
        sendMessage;
    // MyAddToHistory(record, path) unless replaced.
    std::function<void(const QString &record, const QString &path)> appendHistory;
    // Blocks the calling thread between Messenger pieces; a plain sleep unless replaced.
    std::function<void(std::chrono::milliseconds)> pause;
    // MyGetNick of the contact list.
    std::function<QString(const QString &)> MyGetNick;
    QString s_LogsDir;
    QString s_UserName;
    bool IsWinNT = true;
    bool IsWinXP = true;
};

// R_SendMessage and the two ways of starting deliveries; runs on the GUI thread.
class MessageSender
{
public:
    explicit MessageSender(MessageSenderSetup setup);

    // Sends Msg, untrimmed, to what Adress and the address state name.
    void R_SendMessage(const QString &Adress, const QString &Msg);
    // Sends the pieces of Mes one after another with the Messenger service's pause.
    void MySendMultiLineMessage(const QString &Adress, const QString &Mes);

private:
    MessageSenderSetup m_setup;
};

} // namespace velmo
