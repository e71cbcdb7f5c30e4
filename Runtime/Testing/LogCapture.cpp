/*
 * Hands each log entry to the latest constructed capture through one file-wide pointer, and
 * searches what that capture has gathered.
 */
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    LogCapture* gActiveCapture = nullptr;

    void RecordLogEntry(const std::string& message, int, const char*, int, int mode, int instanceID, int, LogEntryCallback)
    {
        if (gActiveCapture != nullptr)
            const_cast<std::vector<LogCapture::Entry>&>(gActiveCapture->Entries()).push_back({message, mode, instanceID});
    }

    bool SilenceConsole(LogType, const char*, va_list) { return false; }
}

LogCapture::LogCapture()
{
    // Set before the handlers go in and cleared after they come out, so an entry arriving in
    // between still has a capture to land in.
    gActiveCapture = this;
    RegisterLogToConsole(&RecordLogEntry);
    SetLogEntryHandler(&SilenceConsole);
}

LogCapture::~LogCapture()
{
    SetLogEntryHandler(nullptr);
    RegisterLogToConsole(nullptr);
    gActiveCapture = nullptr;
}

std::string LogCapture::Text() const
{
    std::string text;
    for (const Entry& entry : m_Entries)
        text += entry.message + "\n";
    return text;
}

// Counts entries, not occurrences: a message holding the text twice adds one.
int LogCapture::Count(const std::string& text) const
{
    int count = 0;
    for (const Entry& entry : m_Entries)
        count += entry.message.find(text) != std::string::npos;
    return count;
}
