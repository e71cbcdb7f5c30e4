/*
 * Writes the transport's console lines and paces those that repeat. LogFormatAt writes one line
 * per call. RepeatedLines::Print finds the table entry of a format, counts the finished text in it
 * and asks that entry's RepeatedFault whether a report is due; if so, Say prints the counted texts
 * and empties the entry for the next interval. PrintUnsaid reports what is still counted, without
 * waiting for the interval.
 */
#include "Runtime/Networking/QNETLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    namespace
    {
        // Atomic, so the interval can be changed while a host's thread reads it in Print.
        std::atomic<uint32_t> s_ReportInterval(RepeatedFault::kDefaultInterval);
    }

    uint32_t GetReportInterval() { return s_ReportInterval.load(); }
    void SetReportInterval(uint32_t milliseconds) { s_ReportInterval.store(milliseconds); }

    void LogFormatAt(const char* file, int line, int mode, const char* format, ...)
    {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        DebugStringToFile(text, 0, LogSourceFile(file), line, mode);
    }

    void RepeatedLines::Print(const char* format, ...)
    {
        Line* line = nullptr;
        for (Line& candidate : m_Lines)
        {
            // Formats are compared by address, not by content. Entries fill from the front and are
            // not given back, so the first empty one ends the search.
            if (candidate.format == format || candidate.format == nullptr)
            {
                line = &candidate;
                break;
            }
        }
        char text[kTextSize];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        // More kinds of lines than the table holds: the others are said every time.
        if (line == nullptr)
        {
            printf_console("%s", text);
            return;
        }
        line->format = format;
        TextOf(*line, text).count++;
        if (const uint32_t due = line->fault.Count(RepeatedFault::Now(), GetReportInterval()))
            Say(*line, due);
    }

    RepeatedLines::CountedText& RepeatedLines::TextOf(Line& line, const char* text)
    {
        for (int i = 0; i < line.textCount; ++i)
            if (strcmp(line.texts[i].text, text) == 0)
                return line.texts[i];
        if (line.textCount == kTextsPerLine)
        {
            memcpy(line.others.text, text, sizeof(line.others.text));
            return line.others;
        }
        CountedText& slot = line.texts[line.textCount++];
        memcpy(slot.text, text, sizeof(slot.text));
        // Say resets only textCount, so a reused slot still holds the number of its former text.
        slot.count = 0;
        return slot;
    }

    // Says each text with its number, then forgets them: the next interval's values take the
    // slots. A kind's first time since its last line is said as it came.
    void RepeatedLines::Say(Line& line, uint32_t due)
    {
        for (int i = 0; i < line.textCount; ++i)
        {
            const CountedText& counted = line.texts[i];
            if (due == 1 && counted.count == 1)
                printf_console("%s", counted.text);
            else if (counted.count != 0)
                PrintCounted(counted.text, counted.count);
        }
        if (line.others.count != 0)
            PrintCounted(line.others.text, line.others.count, " with this and other values");
        line.textCount = 0;
        line.others.count = 0;
    }

    void RepeatedLines::PrintUnsaid()
    {
        // A due of 0 makes Say print the number even for a text counted once.
        for (Line& line : m_Lines)
            if (line.format != nullptr && line.fault.TakeUnsaid() != 0)
                Say(line, 0);
    }

    void RepeatedLines::PrintCounted(const char* text, uint32_t count, const char* suffix)
    {
        // One trailing newline is cut so that the number stays on the same line: "bad size\n"
        // counted 12 times prints as "bad size ({12} since the last report)".
        const size_t length = strlen(text);
        const int shown = static_cast<int>(length > 0 && text[length - 1] == '\n' ? length - 1 : length);
        printf_console("%.*s ({%u} since the last report%s)\n", shown, text, count, suffix);
    }
}
