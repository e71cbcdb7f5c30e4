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
            if (candidate.format == format || candidate.format == nullptr)
            {
                line = &candidate;
                break;
            }
        }
        char text[sizeof(Line::text)];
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
        memcpy(line->text, text, sizeof(text));
        const uint32_t count = line->fault.Count(RepeatedFault::Now(), GetReportInterval());
        if (count == 1)
            printf_console("%s", line->text);
        else if (count > 1)
            PrintCounted(line->text, count);
    }

    void RepeatedLines::PrintUnsaid()
    {
        for (Line& line : m_Lines)
            if (const uint32_t unsaid = line.format != nullptr ? line.fault.TakeUnsaid() : 0)
                PrintCounted(line.text, unsaid);
    }

    void RepeatedLines::PrintCounted(const char* text, uint32_t count)
    {
        const size_t length = strlen(text);
        const int shown = static_cast<int>(length > 0 && text[length - 1] == '\n' ? length - 1 : length);
        printf_console("%.*s ({%u} since the last report)\n", shown, text, count);
    }
}
