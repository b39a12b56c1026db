/*
 * Turns the address box into delivery targets, cuts texts for the messenger service and delivers
 * messages over TCP on detached threads. MessageSender::R_SendMessage reads the window's
 * AddressState, GetAdressList chooses the targets, and each target gets the setup's sendMessage or
 * the cut pieces of MySendMultiLineMessage, followed by a history record. StartThreadSend wraps a
 * TThreadSend in a job for DeliveryRegistry::start, which runs it on a detached thread with its
 * own CancelToken. Execute tries SendLinesOverTcp and the messenger service and reports through
 * SendEffects only while its token is not cancelled. cancelAll and waitForAll stop the running
 * jobs and wait for them.
 */
#include "messaging/outgoing.h"

#include "app/balloon.h"
#include "app/event_log.h"
#include "app/line_writer.h"
#include "contacts/uNetTools.h"
#include "messaging/line_channel.h"
#include "messaging/tag_codec.h"
#include "platform/messenger_service.h"
#include "platform/name_resolver.h"
#include "platform/platform.h"
#include "util/date_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

namespace velmo {

namespace {

// Appended to every piece except the last; the receiving side chops these three characters off and
// keeps gathering.
const QString kContinuationMark = QStringLiteral("-->");
// Sent as the first line over TCP, before the text envelope.
const QString kMessageHeader = QStringLiteral("<VLM_MESSAGE>");

// How long the registry's destructor waits for cancelled deliveries: a cancel stops a
// connect at once, but a write already under way ends only with its own time-out.
constexpr std::chrono::milliseconds kShutdownWait = kConnectTimeout + std::chrono::seconds(5);

// How often a waiting GUI thread looks at its own events.
constexpr std::chrono::milliseconds kEventServingSlice{10};

const ContactColumns &ColumnsOf(const AddressState &state)
{
    // A state without contact columns looks up in an empty default table instead of dereferencing
    // a null pointer.
    static const ContactColumns empty;
    return state.contacts ? *state.contacts : empty;
}

// Typed text: the whole network, or ";"-separated names and nicks.
QStringList TypedTargets(const AddressState &state)
{
    // The whole-network address expands to one "domain*" target per known domain.
    if (state.text == WholeNetworkAddress()) {
        QStringList targets;
        for (const QString &domain : state.Domain_List)
            targets << domain + QLatin1Char('*');
        return targets;
    }
    const ContactColumns &contacts = ColumnsOf(state);
    QStringList targets;
    for (const QString &rawPiece : state.text.split(QLatin1Char(';'))) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty())
            continue;
        const int index = contacts.MyGetIndex(piece);
        // A piece that names a known contact becomes that contact's address; any other piece is
        // sent as typed.
        targets << (index >= 0 ? contacts.GetIPFromList(index, state.sendOptions) : piece);
    }
    return targets;
}

bool IsReachableContact(const AddressNode &node)
{
    // Groups and unreachable contacts are never delivery targets.
    return node.icon != kIconGroup && node.icon != kIconUnreachable;
}

AddressList MarkedTargets(const AddressState &state)
{
    const ContactColumns &contacts = ColumnsOf(state);
    AddressList list;
    for (int i = 0; i < state.nodes.size(); ++i) {
        const AddressNode &node = state.nodes.at(i);
        if (!node.checked)
            continue;
        if (IsReachableContact(node))
            list.targets << contacts.GetIPFromList(i, state.sendOptions);
        // Marks are cleared for every checked node, including the groups and unreachable contacts
        // that were skipped.
        if (state.dxCheckbox_AutoUnCheck)
            list.marksToClear << i;
    }
    // The balloon appears only when nothing reachable was checked.
    if (list.targets.isEmpty())
        list.errorBalloon = QStringLiteral("Нет доступных пользователей!");
    return list;
}

bool IsGroupNode(const AddressState &state, int index)
{
    // Guards against selectedNode being negative or past the end before the node is read.
    return index >= 0 && index < state.nodes.size() && state.nodes.at(index).icon == kIconGroup;
}

AddressList GroupTargets(const AddressState &state)
{
    const ContactColumns &contacts = ColumnsOf(state);
    const int group = state.selectedNode;
    const int memberDepth = state.nodes.at(group).depth + 1;
    AddressList list;
    bool hasMembers = false;
    // Members are the nodes right after the group that lie deeper than it, and the scan stops at
    // the first node at the group's depth or above. For a group at depth 0 on index 3 with depths
    // 1, 2, 1, 0 after it, nodes 4 and 6 are members, node 5 is skipped and node 7 ends the scan.
    for (int i = group + 1; i < state.nodes.size() && state.nodes.at(i).depth >= memberDepth; ++i) {
        const AddressNode &node = state.nodes.at(i);
        if (node.depth != memberDepth)
            continue;
        hasMembers = true;
        if (node.icon != kIconUnreachable)
            list.targets << contacts.GetIPFromList(i, state.sendOptions);
    }
    // A group whose members are all unreachable gives no targets and no balloon.
    if (!hasMembers)
        list.errorBalloon = QStringLiteral("Данная группа не содержит пользователей!");
    return list;
}

int Msecs(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// Clears a token's cancel action when the scope ends.
class OnCancelScope
{
public:
    explicit OnCancelScope(CancelToken &token) : m_token(token) {}
    ~OnCancelScope() { m_token.clearOnCancel(); }
    OnCancelScope(const OnCancelScope &) = delete;
    OnCancelScope &operator=(const OnCancelScope &) = delete;

private:
    CancelToken &m_token;
};

// Waits for the connect without blocking the thread's event loop, so that a cancel (posted
// to that loop) ends the wait at once.
bool ConnectCancellable(QTcpSocket &socket, const QHostAddress &address,
                        const DeliveryOptions &options, CancelToken &token)
{
    QEventLoop loop; // first, so that this thread has an event dispatcher for the timer
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    // Declared after the loop, so the cancel action is cleared before the loop it points to is
    // destroyed.
    const OnCancelScope scope(token);
    // A token that is already cancelled refuses the action, and the connect never starts.
    if (!token.setOnCancel(
            [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }))
        return false;

    socket.connectToHost(address, options.port);
    timer.start(options.timeout);
    const auto state = socket.state();
    // The loop only runs while the connect is still pending; a connect that failed or finished at
    // once skips it.
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        loop.exec();
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    // A cancel may land just as the connect succeeds; the socket is aborted in that case too.
    if (!connected || token.isCancelled()) {
        socket.abort();
        return false;
    }
    return true;
}

} // namespace

QString WholeNetworkAddress()
{
    return QStringLiteral("<ВСЯ СЕТЬ>");
}

AddressList GetAdressList(const AddressState &state)
{
    // The cases are tried in order: typed text, then checked nodes, then a selected group, then
    // the single selected contact.
    if (state.itemIndex < 0)
        return AddressList{TypedTargets(state), {}, {}};
    if (state.f_Checked)
        return MarkedTargets(state);
    if (IsGroupNode(state, state.selectedNode))
        return GroupTargets(state);

    AddressList list;
    const QString address = ColumnsOf(state).GetIPFromList(state.itemIndex, state.sendOptions);
    // A contact without an address gives an empty list and no balloon.
    if (!address.isEmpty())
        list.targets << address;
    return list;
}

MessengerPieces CutMultiLineMessage(const QString &Mes, bool IsWinNT, bool IsWinXP)
{
    const qsizetype N = IsWinNT ? 850 : 100;
    const qsizetype e = IsWinNT ? 0 : 1;
    MessengerPieces result{{}, std::chrono::milliseconds(IsWinXP ? 500 : 100)};

    QString remaining = Mes;
    // The first piece takes the remainder, so that every later piece is full. With IsWinNT false,
    // N is 100 and e is 1: a 250-character text gives pieces of 51, 101 and 98 characters, the
    // first two with the mark. With IsWinNT true, 1700 characters give two pieces of 850.
    qsizetype first = Mes.size() % N;
    qsizetype L = 0;
    do {
        // An empty text still yields one empty piece, because the loop body runs once.
        L = remaining.size();
        const qsizetype take = std::min(L, (first != 0 ? first : N) + e);
        QString piece = remaining.left(take);
        remaining.remove(0, take);
        if (L > N)
            piece += kContinuationMark;
        first = 0;
        result.pieces << piece;
    } while (L > N);
    return result;
}

bool MessengerRoadAvailable()
{
    MessengerService *service = Platform::current().messengerService;
    // No service, or a service that is not present, means the messenger road cannot be used.
    return service && service->isPresent();
}

QString BusyCaption()
{
    return ApplicationTitle() + QStringLiteral(" - передача сообщения...");
}

QString DeliveryFailedText(const QString &nick)
{
    return QStringLiteral("Ошибка при передаче сообщения на ") + nick + QLatin1Char('.');
}

QString MessengerFailedText(int code, const QString &nick)
{
    return QStringLiteral("Ошибка ") + QString::number(code) +
           QStringLiteral(" при передаче сообщения на ") + nick + QLatin1Char('.');
}

// ---------------------------------------------------------------------------------------

void CancelToken::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // The action runs under the token's mutex, so once clearOnCancel has returned it can no longer
    // be started.
    if (m_onCancel)
        m_onCancel();
}

bool CancelToken::isCancelled() const
{
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool CancelToken::setOnCancel(std::function<void()> onCancel)
{
    const std::lock_guard lock(m_mutex);
    // After a cancel no action is stored; the caller must give up instead of waiting for a quit
    // that will never come.
    if (m_cancelled)
        return false;
    m_onCancel = std::move(onCancel);
    return true;
}

void CancelToken::clearOnCancel()
{
    const std::lock_guard lock(m_mutex);
    m_onCancel = nullptr;
}

bool SendLinesOverTcp(const QString &host, const QStringList &lines, const DeliveryOptions &options,
                      CancelToken &token)
{
    NameResolver *resolver = Platform::current().nameResolver;
    // A token cancelled before the start, or a missing resolver, ends the delivery before any
    // network work.
    if (token.isCancelled() || !resolver)
        return false;
    const std::optional<QHostAddress> address = resolver->addressOf(host);
    if (!address)
        return false;

    QTcpSocket socket;
    if (!ConnectCancellable(socket, *address, options, token))
        return false;
    LineWriter writer(socket);
    for (const QString &line : lines) {
        if (!writer.writeLine(line, Msecs(options.timeout)).ok())
            return false;
    }
    // The close waits at most one timeout; a slow close does not make an already written delivery
    // fail.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(Msecs(options.timeout));
    return true;
}

// ---------------------------------------------------------------------------------------

TThreadSend::TThreadSend(SendContext context, QString Name, QString Msg, bool Status)
    : m_context(std::move(context)), m_name(std::move(Name)), m_msg(std::move(Msg)),
      m_status(Status)
{}

bool TThreadSend::Execute(CancelToken &token)
{
    // Only a job with m_status set changes the main window's caption and runs the after-delivery
    // effects.
    if (m_status) {
        if (SendEffects *effects = Effects(token))
            effects->setMainCaption(BusyCaption());
    }

    const QString from = SenderName();
    const bool messengerRoad = MessengerRoadAvailable();
    bool delivered = false;
    // The own TCP protocol is used when the setting asks for it or the messenger service is
    // missing. If TCP fails without a cancel, the messenger is the fallback when present;
    // otherwise the failure text is shown.
    if (m_context.settings->config.dxCheckbox_TCPMessage_Checked || !messengerRoad) {
        delivered = SendLinesOverTcp(m_name, {kMessageHeader, MakeTextEnvelope(from, m_msg)},
                                     m_context.options, token);
        if (!delivered && !token.isCancelled()) {
            if (messengerRoad) {
                delivered = SendByMessenger(from, token);
            } else {
                m_msg = DeliveryFailedText(Nick(m_name));
                ShowFailure(m_msg, token);
            }
        }
    } else {
        delivered = SendByMessenger(from, token);
    }

    SendEffects *effects = Effects(token);
    // A cancelled job, or one without status, leaves the window untouched.
    if (!m_status || !effects)
        return delivered;
    effects->setMainCaption(ApplicationTitle());
    const ConfigSettings &config = m_context.settings->config;
    // Only names, never IP addresses, are added to the favourites.
    if (config.dxCheckbox_AutoAddUser_Checked && delivered && !IsIP(m_name))
        effects->addFavorite(m_name);
    if (config.dxCheckbox_Min_Checked && delivered)
        effects->hideMainWindow();
    return delivered;
}

QString TThreadSend::SenderName() const
{
    const ConfigSettings &config = m_context.settings->config;
    return config.dxCheckbox_From_Checked ? config.Edit_From_Text : m_context.s_CompName;
}

QString TThreadSend::Nick(const QString &name) const
{
    return m_context.contacts ? m_context.contacts->MyGetNick(name) : name;
}

bool TThreadSend::SendByMessenger(const QString &from, const CancelToken &token)
{
    MessengerService *service = Platform::current().messengerService;
    // A missing service is reported like a failed send, with the code ENOTSUP.
    const int result = service ? service->send(m_name, from, m_msg) : ENOTSUP;
    if (result == 0)
        return true;
    m_msg = MessengerFailedText(result, Nick(m_name));
    ShowFailure(m_msg, token);
    return false;
}

void TThreadSend::ShowFailure(const QString &text, const CancelToken &token)
{
    if (SendEffects *effects = Effects(token))
        effects->showFailureLine(Nick(m_name), text);
}

SendEffects *TThreadSend::Effects(const CancelToken &token) const
{
    // Once the token is cancelled, every path loses its effects, so a job outliving its window
    // never touches it.
    return token.isCancelled() ? nullptr : m_context.effects;
}

// ---------------------------------------------------------------------------------------

DeliveryRegistry::DeliveryRegistry() : m_state(std::make_shared<State>()) {}

DeliveryRegistry::~DeliveryRegistry()
{
    // Cancels first, so that connects end at once, then waits at most kShutdownWait for writes
    // that must run out their own time-outs.
    cancelAll();
    waitForAll(kShutdownWait);
}

bool DeliveryRegistry::start(std::function<void(CancelToken &)> job)
{
    auto token = std::make_shared<CancelToken>();
    {
        const std::lock_guard lock(m_state->mutex);
        // After cancelAll no new job is accepted.
        if (m_state->cancelled)
            return false;
        m_state->running.append(token);
    }

    // The job holds its own pointer to the shared state, so it can unregister even after the
    // registry is gone.
    auto run = [state = m_state, token, job = std::move(job)]() mutable {
        try {
            job(*token);
        } catch (const std::exception &error) {
            ProcessEventLog().WriteFrom(EventKind::ThreadError, QStringLiteral("TThreadSend"),
                                        QString::fromLocal8Bit(error.what()));
        } catch (...) {
            ProcessEventLog().WriteFrom(EventKind::ThreadError, QStringLiteral("TThreadSend"),
                                        QStringLiteral("unknown exception"));
        }
        job = nullptr; // whatever the job holds goes before the registry hears of the end
        const std::lock_guard lock(state->mutex);
        state->running.removeOne(token);
        state->idle.notify_all();
    };

    // If no thread can be created, the registration is undone and waiters are woken.
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error &) {
        const std::lock_guard lock(m_state->mutex);
        m_state->running.removeOne(token);
        m_state->idle.notify_all();
        return false;
    }
    return true;
}

void DeliveryRegistry::cancelAll()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    // Each token's cancel is called under the registry's mutex; the token locks only its own
    // mutex.
    for (const std::shared_ptr<CancelToken> &token : std::as_const(m_state->running))
        token->cancel();
}

bool DeliveryRegistry::waitForAll(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A thread with an event dispatcher keeps serving its events in 10 ms slices, leaving out user
    // input; any other thread just waits.
    const bool serveEvents = QThread::currentThread()->eventDispatcher() != nullptr;
    std::unique_lock lock(m_state->mutex);
    const auto isIdle = [this] { return m_state->running.isEmpty(); };
    if (!serveEvents)
        return m_state->idle.wait_until(lock, deadline, isIdle);

    while (!isIdle()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        m_state->idle.wait_until(lock, std::min(deadline, now + kEventServingSlice), isIdle);
        // The lock is released while events run, so that finishing jobs can remove their tokens.
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
    }
    return true;
}

int DeliveryRegistry::runningCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->running.size());
}

bool StartThreadSend(DeliveryRegistry &registry, SendContext context, const QString &Name,
                     const QString &Msg, bool Status)
{
    // The TThreadSend is moved into the job, and the result of Execute is dropped.
    return registry.start([send = TThreadSend(std::move(context), Name, Msg, Status)](
                              CancelToken &token) mutable { send.Execute(token); });
}

// ---------------------------------------------------------------------------------------

MessageSender::MessageSender(MessageSenderSetup setup) : m_setup(std::move(setup))
{
    // Missing hooks get defaults: history written by MyAddToHistory, a sleeping pause and the name
    // itself as nick.
    if (!m_setup.appendHistory)
        m_setup.appendHistory = [](const QString &record, const QString &path) {
            MyAddToHistory(record, path);
        };
    if (!m_setup.pause)
        m_setup.pause = [](std::chrono::milliseconds duration) {
            QThread::msleep(static_cast<unsigned long>(duration.count()));
        };
    if (!m_setup.MyGetNick)
        m_setup.MyGetNick = [](const QString &name) { return name; };
}

void MessageSender::R_SendMessage(const QString &Adress, const QString &Msg)
{
    // A text of blanks only sends nothing.
    if (Msg.trimmed().isEmpty())
        return;

    AddressWindow &window = *m_setup.window;
    window.R_Answer(Adress);
    AddressState state = window.addressState();
    if (state.itemIndex < 0) {
        // Typed text is trimmed and written back to the box; empty text shows an error balloon and
        // puts the focus back on the box.
        state.text = state.text.trimmed();
        window.setAddressText(state.text);
        if (state.text.isEmpty()) {
            ShowBalloon(ApplicationTitle(), QStringLiteral("Не указано сетевое имя !"),
                        BalloonFlags::Error);
            window.focusAddressBox();
            return;
        }
    }

    const AddressList list = GetAdressList(state);
    // Marks are cleared before any sending, even when the list has no targets.
    if (!list.marksToClear.isEmpty())
        window.clearMarks(list.marksToClear);
    if (!list.errorBalloon.isEmpty())
        ShowBalloon(ApplicationTitle(), list.errorBalloon, BalloonFlags::Error);

    const std::shared_ptr<const Settings> settings = m_setup.settings();
    const ConfigSettings &config = settings->config;
    // The single flag tells sendMessage whether exactly one target was chosen.
    const bool single = list.targets.size() == 1;
    // The same route choice as in TThreadSend::Execute, made once for all targets.
    const bool ownProtocol = config.dxCheckbox_TCPMessage_Checked || !MessengerRoadAvailable();
    for (const QString &address : list.targets) {
        if (ownProtocol)
            m_setup.sendMessage(address, Msg, single);
        else
            MySendMultiLineMessage(address, Msg);

        if (!config.dxCheckbox_History_Checked)
            continue;
        // A display name that cannot be a file name ("<ВСЯ СЕТЬ>") has no history.
        const QString path = HistoryFilePath(m_setup.s_LogsDir, m_setup.MyGetNick(address));
        if (!path.isEmpty())
            m_setup.appendHistory(m_setup.s_UserName + QStringLiteral(" [") + NowText() +
                                      QStringLiteral("]: ") + Msg,
                                  path);
    }

    // Unchecks all nodes only when the targets came from checked nodes and the setting asks for
    // it.
    if (config.dxCheckbox_AutoUnCheck_Checked && state.f_Checked)
        window.PM_Tree_DeSelAllClick();
}

void MessageSender::MySendMultiLineMessage(const QString &Adress, const QString &Mes)
{
    const MessengerPieces cut = CutMultiLineMessage(Mes, m_setup.IsWinNT, m_setup.IsWinXP);
    for (qsizetype i = 0; i < cut.pieces.size(); ++i) {
        // Pauses between pieces only, not before the first one.
        if (i > 0)
            m_setup.pause(cut.pause);
        m_setup.sendMessage(Adress, cut.pieces.at(i), false);
    }
}

} // namespace velmo
