// Input: the bytes a peer sends on one connection of the command channel before closing it,
// served by the same per-connection handler as the server's connection threads.
#include "app/event_log.h"
#include "messaging/black_list.h"
#include "messaging/tag_codec.h"
#include "messaging/tcp_channel.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <cstdlib>

using namespace velmo;

namespace {

const QString kPeer = QStringLiteral("peer");

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Checks every hand-over against what the peer sent.
class CheckingCommands final : public IncomingCommands
{
public:
    explicit CheckingCommands(const QString &received) : m_received(received) {}

    int calls = 0;
    bool messageSeen = false;

    void textMessage(const QString &envelope, const QString &peerIp) override
    {
        called(peerIp);
        messageSeen = true;
        // Everything after the header up to the close, then the receipt date. The text may hold
        // DATE elements of its own; the appended one is the last.
        Require(envelope.endsWith(QStringLiteral("</DATE>")));
        const QString received = envelope.left(envelope.lastIndexOf(QStringLiteral("<DATE>")));
        Require(m_received.endsWith(received));
    }
    void status(const QString &record) override
    {
        called(kPeer);
        Require(record.endsWith(MakeTag(QStringLiteral("HOST"), kPeer)));
    }
    void inBlackList(const QString &peerIp) override { called(peerIp); }
    void beep() override { called(kPeer); }
    void transfer(const TransferCommand &command, ConnectionReader &stream) override
    {
        called(command.peerIp);
        if (command.header == u"<VLM_FILE>") {
            // The file data must run to the end of the stream without failing.
            for (;;) {
                const ChannelResult<QByteArray> chunk = stream.readSome(4096);
                Require(chunk.ok());
                if (chunk.value.isEmpty())
                    break;
            }
        }
    }

private:
    void called(const QString &peerIp)
    {
        // Nothing may follow a message: it was read to the close.
        Require(!messageSeen);
        Require(peerIp == kPeer);
        ++calls;
    }

    QString m_received;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);

    static const BlackList noOneRefused;
    const std::atomic_bool stopping{false};
    CheckingCommands commands(QString::fromUtf8(input));
    // An empty log file name writes nothing; the peer is no address, so nothing is looked up.
    const CommandDispatcher dispatcher(commands, noOneRefused, EventLog(QString()), 2012);
    ConnectionReader reader(buffer, std::chrono::milliseconds(1000), stopping);
    // A buffer that has been read to its end is a closed connection, never an idle one.
    Require(dispatcher.serve(reader, kPeer) == CommandDispatcher::Outcome::Ended);

    // Every command needs a whole header line.
    Require(commands.calls <= input.count('\n'));
    return 0;
}
