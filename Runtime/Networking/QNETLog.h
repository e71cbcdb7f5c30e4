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

    // Console lines about datagrams a host drops: each kind of line (its format) is said at
    // once, then once per interval with the number of times since its last line; the owner
    // says the rest when it ends. The values a line comes with (a code, a network) are
    // counted apart, each said with its own number; past kTextsPerLine of them in one
    // interval (a peer can make every value distinct) the rest are counted together. Used
    // by one thread at a time, the host's.
    class RepeatedLines
    {
    public:
        __attribute__((format(printf, 2, 3))) void Print(const char* format, ...);
        void PrintUnsaid();

    private:
        static void PrintCounted(const char* text, uint32_t count, const char* suffix = "");

        enum { kTextSize = 256, kTextsPerLine = 4 };
        struct CountedText
        {
            char text[kTextSize];
            uint32_t count;
        };
        struct Line
        {
            const char* format = nullptr;
            // The pace of the kind's lines.
            RepeatedFault fault;
            // The texts since its last line, each with its number; the rest together, with the
            // last of them.
            CountedText texts[kTextsPerLine] = {};
            int textCount = 0;
            CountedText others = {};
        };
        static CountedText& TextOf(Line& line, const char* text);
        static void Say(Line& line, uint32_t due);
        static const int kMaxLines = 48;
        Line m_Lines[kMaxLines];
    };
}

#define LogFormat(mode, ...) LogFormatAt(__FILE__, __LINE__, mode, __VA_ARGS__)
