/*
 * Formats one connection's counters as lines of text in the caller's buffer. A higher verbosity
 * appends further blocks, and text that does not fit is cut with the terminator still in place.
 */
#include "External/RakNet/RakNetStatistics.h"
#include <cinttypes>
#include <cstdio>

namespace RakNet
{
    void StatisticsToString(const RakNetStatistics& s, char* buffer, int length, int verbosity, uint64_t now)
    {
        if (buffer == nullptr || length <= 0)
            return;
        // A start time at or after `now` gives zero seconds, and both rates below are then 0
        // instead of a division by zero.
        const double seconds = now > s.connectionStartTime ? double(now - s.connectionStartTime) / 1000.0 : 0.0;
        // Bytes become kilobits per second: 125000 bytes over 10 s give 125000 * 8 / 1000 / 10 =
        // 100.0.
        const double sentKbps = seconds > 0.0 ? double(s.bytesSent) * 8.0 / 1000.0 / seconds : 0.0;
        const double receivedKbps = seconds > 0.0 ? double(s.bytesReceived) * 8.0 / 1000.0 / seconds : 0.0;
        int used = snprintf(buffer, size_t(length),
                            "Messages sent: %" PRIu64 "\n"
                            "User bytes sent: %" PRIu64 "\n"
                            "Messages received: %" PRIu64 "\n"
                            "User bytes received: %" PRIu64 "\n"
                            "Bytes sent: %" PRIu64 "\n"
                            "Bytes received: %" PRIu64 "\n"
                            "Connection time: %.1f s\n"
                            "Kilobits per second sent: %.1f\n"
                            "Kilobits per second received: %.1f\n"
                            "Last ping: %d ms\n",
                            s.messagesSent, s.userBytesSent, s.messagesReceived, s.userBytesReceived, s.bytesSent, s.bytesReceived, seconds,
                            sentKbps, receivedKbps, s.lastPing);
        // snprintf returns the length the whole text needed, not what it wrote. A value of
        // `length` or more means the first block was cut, and `length - used` would then be zero
        // or wrap to a huge size.
        if (verbosity >= 1 && used >= 0 && used < length)
            used += snprintf(buffer + used, size_t(length - used),
                             "Messages resent: %" PRIu64 "\n"
                             "Bytes resent: %" PRIu64 "\n"
                             "Acknowledgements sent: %" PRIu64 "\n"
                             "Duplicate messages received: %" PRIu64 "\n"
                             "Messages waiting for acknowledgement: %u\n"
                             "Messages waiting for order: %u\n"
                             "Simulated bandwidth: %.0f bits per second\n",
                             s.messagesResent, s.bytesResent, s.acknowledgementsSent, s.duplicateMessagesReceived,
                             s.messagesWaitingForAcknowledgement, s.messagesWaitingForOrder, s.simulatedBitsPerSecond);
        // `used` now counts both blocks, so this one starts at the terminator of the second.
        if (verbosity >= 2 && used >= 0 && used < length)
            snprintf(buffer + used, size_t(length - used),
                     "Datagrams sent: %" PRIu64 "\nDatagrams received: %" PRIu64 "\nDatagrams dropped: %" PRIu64 "\nMessages dropped: %" PRIu64 "\n",
                     s.datagramsSent, s.datagramsReceived, s.datagramsDropped, s.messagesDropped);
    }
}
