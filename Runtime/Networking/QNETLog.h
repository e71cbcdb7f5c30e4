#pragma once

// The transport's formatted console lines, at the given log mode, named with the file and
// line that said them; and the lines of faults a peer can repeat with every datagram.

#include <cstdint>

#include "Runtime/Utilities/RepeatedFault.h"

namespace QNET
{
    __attribute__((format(printf, 4, 5))) void LogFormatAt(const char* file, int line, int mode, const char* format, ...);

    // How often a repeated fault is said with its count, in milliseconds.
    uint32_t GetReportInterval();
    void SetReportInterval(uint32_t milliseconds);

    // Console lines about datagrams a host drops: each text is said at once, then once per
    // interval with the number of times since its last line; the owner says the rest when it
    // ends. Used by one thread at a time, the host's.
    class RepeatedLines
    {
    public:
        __attribute__((format(printf, 2, 3))) void Print(const char* format, ...);
        void PrintUnsaid();

    private:
        static void PrintCounted(const char* text, uint32_t count);

        struct Line
        {
            const char* format = nullptr;
            RepeatedFault fault;
            // The text of the last time, said with the count.
            char text[256] = {};
        };
        static const int kMaxLines = 48;
        Line m_Lines[kMaxLines];
    };
}

#define LogFormat(mode, ...) LogFormatAt(__FILE__, __LINE__, mode, __VA_ARGS__)
