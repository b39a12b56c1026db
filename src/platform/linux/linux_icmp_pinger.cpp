/*
 * Sends one IPv4 ICMP echo request per call and waits for its reply. echo checks the target and
 * size, opens a fresh socket, builds the request with a process-wide sequence number and random
 * data, then polls until a deadline. Each packet read is parsed by socket kind and accepted only
 * if it is an echo reply carrying the same sequence and data; any other packet is skipped. An
 * owning handle closes the socket on every return path.
 */
#include "platform/linux/linux_icmp_pinger.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIcmpHeaderBytes = 8;
// Largest payload an IPv4 datagram can carry: 65535 minus 20 and 8, so 65507 bytes.
constexpr int kMaxDataBytes = 65535 - 20 - kIcmpHeaderBytes; // IPv4 header without options
constexpr quint8 kEchoReply = 0;
constexpr quint8 kEchoRequest = 8;

// Owns a descriptor and closes it on destruction, skipping negative ones; copying is deleted so it
// is closed once.
class SocketHandle
{
public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct IcmpSocket
{
    int fd = -1;
    bool raw = false; // a raw socket receives the IP header in front of each reply
};

// Tries the datagram kind first and falls back to raw; when both fail it returns fd -1 with errno
// left from the raw attempt, which the caller reports.
IcmpSocket openIcmpSocket()
{
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (datagram >= 0) {
        // The IP_RECVTTL result is not checked; without it the reply's ttl simply stays 0.
        const int on = 1;
        ::setsockopt(datagram, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        return {datagram, false};
    }
    const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (raw >= 0) {
        // A raw socket sees every ICMP packet of the host; let only echo replies through.
        icmp_filter filter{};
        // Set bits block their ICMP type, so clearing only bit 0 passes echo replies and drops
        // every other type.
        filter.data = ~(1U << kEchoReply);
        ::setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
    return {raw, true};
}

// Ones'-complement sum over big-endian 16-bit words, an odd last byte padded with a zero low byte.
// Carries fold back until the sum fits, e.g. 0x1FFFE becomes 0xFFFF, whose complement 0x0000 is
// returned.
quint16 internetChecksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData());
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (i < bytes.size())
        sum += quint32(data[i]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Sequence numbers are shared by all threads so that concurrent echoes never share one.
quint16 nextSequence()
{
    // Starts at a random value; fetch_add wraps from 65535 to 0, so a number repeats only after
    // 65536 calls.
    static std::atomic<quint16> sequence{quint16(QRandomGenerator::global()->generate())};
    return sequence.fetch_add(1, std::memory_order_relaxed);
}

// Random data, so that a reply is recognised by its data even where the kernel chose the id.
QByteArray makePayload(int dataBytes)
{
    // Zero dataBytes gives an empty payload, and matching then rests on type, code and sequence
    // alone.
    QByteArray payload(dataBytes, Qt::Uninitialized);
    QRandomGenerator::global()->generate(payload.begin(), payload.end());
    return payload;
}

QByteArray makeEchoRequest(quint16 sequence, const QByteArray &payload)
{
    // Bytes 2 and 3 stay zero while the checksum is computed over the whole packet, then receive
    // it.
    QByteArray packet(kIcmpHeaderBytes, '\0');
    packet[0] = char(kEchoRequest);
    // The low 16 bits of the process id; replies are matched by sequence and data, never by id.
    const quint16 id = quint16(::getpid());
    packet[4] = char(id >> 8);
    packet[5] = char(id & 0xFF);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xFF);
    packet += payload;
    const quint16 checksum = internetChecksum(packet);
    packet[2] = char(checksum >> 8);
    packet[3] = char(checksum & 0xFF);
    return packet;
}

// Builds a non-answered reply carrying errno and its system text; address, ttl and timing keep
// their defaults.
EchoReply failure(EchoReply::Outcome outcome, int errorCode)
{
    EchoReply reply;
    reply.outcome = outcome;
    reply.errorCode = errorCode;
    reply.errorText = qt_error_string(errorCode);
    return reply;
}

struct Received
{
    QByteArray icmp; // ICMP header and data
    int ttl = 0;
    QHostAddress from;
};

enum class ReadResult
{
    Packet,
    Nothing, // nothing usable was waiting
    Error    // the socket reported an error, left in errno
};

// Reads at most one waiting packet without blocking. A raw socket delivers the IP header first, so
// its length (IHL times 4) is skipped and TTL comes from byte 8 of it; a datagram socket delivers
// the ICMP message alone, with TTL as IP_TTL ancillary data. Messages shorter than an ICMP header
// count as Nothing.
ReadResult receivePacket(const IcmpSocket &socket, QByteArray &buffer, Received &packet)
{
    char control[CMSG_SPACE(sizeof(int))];
    sockaddr_in from{};
    iovec io{buffer.data(), size_t(buffer.size())};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;

    const ssize_t length = ::recvmsg(socket.fd, &message, MSG_DONTWAIT);
    // EAGAIN or EINTR only means nothing is ready yet; any other errno ends the echo as Failed.
    if (length < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? ReadResult::Nothing
                                                                         : ReadResult::Error;

    packet.from = QHostAddress(reinterpret_cast<const sockaddr *>(&from));
    const auto *bytes = reinterpret_cast<const quint8 *>(buffer.constData());
    if (socket.raw) {
        // e.g. IHL 5 gives 20 bytes; anything below 20 is malformed and dropped.
        const int headerBytes = (bytes[0] & 0x0F) * 4;
        if (headerBytes < 20 || length < headerBytes + kIcmpHeaderBytes)
            return ReadResult::Nothing;
        packet.ttl = bytes[8];
        packet.icmp = buffer.sliced(headerBytes, length - headerBytes);
        return ReadResult::Packet;
    }
    if (length < kIcmpHeaderBytes)
        return ReadResult::Nothing;
    packet.icmp = buffer.first(length);
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
            std::memcpy(&packet.ttl, CMSG_DATA(c), sizeof packet.ttl);
    }
    return ReadResult::Packet;
}

// Needs echo reply type with code 0, the sequence sent and data equal to the payload byte for
// byte; receivePacket already ensured at least 8 bytes.
bool isReplyTo(const QByteArray &icmp, quint16 sequence, const QByteArray &payload)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(icmp.constData());
    return bytes[0] == kEchoReply && bytes[1] == 0 &&
           (quint16(bytes[6]) << 8 | bytes[7]) == sequence &&
           icmp.sliced(kIcmpHeaderBytes) == payload;
}

} // namespace

EchoReply LinuxIcmpPinger::echo(const QHostAddress &target, int dataBytes,
                                std::chrono::milliseconds timeout)
{
    // A non-IPv4 target fails with EAFNOSUPPORT before any socket is opened.
    bool isIPv4 = false;
    const quint32 ipv4 = target.toIPv4Address(&isIPv4);
    if (!isIPv4)
        return failure(EchoReply::Outcome::Failed, EAFNOSUPPORT);
    // Negative or oversize data fails with EMSGSIZE, also without opening a socket.
    if (dataBytes < 0 || dataBytes > kMaxDataBytes)
        return failure(EchoReply::Outcome::Failed, EMSGSIZE);

    const IcmpSocket socket = openIcmpSocket();
    if (socket.fd < 0)
        return failure(EchoReply::Outcome::Unavailable, errno);
    const SocketHandle owner(socket.fd);

    const quint16 sequence = nextSequence();
    const QByteArray payload = makePayload(dataBytes);
    const QByteArray request = makeEchoRequest(sequence, payload);

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(ipv4);
    // The clock starts just before sendto, so the round trip includes sending.
    const Clock::time_point sent = Clock::now();
    if (::sendto(socket.fd, request.constData(), size_t(request.size()), 0,
                 reinterpret_cast<const sockaddr *>(&destination), sizeof destination) < 0)
        return failure(EchoReply::Outcome::Failed, errno);

    // One deadline for the whole wait; skipped packets do not extend it.
    const Clock::time_point deadline = sent + timeout;
    // Large enough for any IPv4 datagram, so no reply is truncated.
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        // Rounded up, so 0.4 ms left still polls for 1 ms; zero or less ends as TimedOut with no
        // error code.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            EchoReply reply;
            reply.outcome = EchoReply::Outcome::TimedOut;
            return reply;
        }
        pollfd waiting{socket.fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(left.count()));
        // An interrupted poll or one that saw nothing loops back to recheck the deadline.
        if (ready < 0 && errno != EINTR)
            return failure(EchoReply::Outcome::Failed, errno);
        if (ready <= 0)
            continue;

        Received packet;
        const ReadResult read = receivePacket(socket, buffer, packet);
        if (read == ReadResult::Error)
            return failure(EchoReply::Outcome::Failed, errno);
        // Replies to other concurrent echoes or other processes' pings land here and are skipped.
        if (read == ReadResult::Nothing || !isReplyTo(packet.icmp, sequence, payload))
            continue;

        EchoReply reply;
        reply.outcome = EchoReply::Outcome::Answered;
        reply.from = packet.from;
        // Counted from the received message, not the request.
        reply.dataBytes = int(packet.icmp.size()) - kIcmpHeaderBytes;
        reply.ttl = packet.ttl;
        // Truncated, so a 0.9 ms reply reports 0.
        reply.roundTripMs =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        return reply;
    }
}

} // namespace velmo
