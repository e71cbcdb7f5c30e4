#pragma once

// What one connection of the peer has sent, received and resent, and its text form.

#include <cstdint>

namespace RakNet
{
    struct RakNetStatistics
    {
        uint64_t messagesSent = 0;
        uint64_t userBytesSent = 0;
        uint64_t messagesResent = 0;
        uint64_t bytesResent = 0;
        uint64_t acknowledgementsSent = 0;
        uint64_t datagramsSent = 0;
        uint64_t bytesSent = 0;
        uint64_t messagesReceived = 0;
        uint64_t userBytesReceived = 0;
        uint64_t duplicateMessagesReceived = 0;
        uint64_t datagramsReceived = 0;
        // Damaged, replayed or forged datagrams from the connection's address, dropped unread.
        uint64_t datagramsDropped = 0;
        // Messages naming a notice only the peer itself raises, dropped.
        uint64_t messagesDropped = 0;
        uint64_t bytesReceived = 0;
        uint32_t messagesWaitingForAcknowledgement = 0;
        uint32_t messagesWaitingForOrder = 0;
        uint64_t connectionStartTime = 0;
        int lastPing = -1;
        // Bits per second the network simulator lets out; 0 without one.
        double simulatedBitsPerSecond = 0.0;
    };

    // The statistics as lines of text, at most `length` bytes with the terminator. Verbosity
    // 0 gives the totals, 1 adds the resends, acknowledgements and waiting messages, 2 the
    // datagram counts and what was dropped.
    void StatisticsToString(const RakNetStatistics& statistics, char* buffer, int length, int verbosity, uint64_t now);
}
