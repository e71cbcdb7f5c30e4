#pragma once

// Collects the messages the engine logs while it lives, and keeps them off the
// console. Test programs only.

#include <string>
#include <vector>
#include "Runtime/Utilities/LogAssert.h"

class TestLogCapture
{
public:
    struct Entry
    {
        std::string message;
        int mode;
        int instanceID;
    };

    TestLogCapture()
    {
        Active() = this;
        RegisterLogToConsole(&Record);
        SetLogEntryHandler(&Silence);
    }
    ~TestLogCapture()
    {
        SetLogEntryHandler(nullptr);
        RegisterLogToConsole(nullptr);
        Active() = nullptr;
    }

    const std::vector<Entry>& Entries() const { return m_Entries; }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const Entry& entry : m_Entries)
            messages.push_back(entry.message);
        return messages;
    }

private:
    static TestLogCapture*& Active()
    {
        static TestLogCapture* active = nullptr;
        return active;
    }
    static void Record(const std::string& message, int, const char*, int, int mode, int instanceID, int, LogEntryCallback)
    {
        if (Active() == nullptr)
            return;
        // The console form ends in a newline; the message itself does not.
        std::string text = message;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        Active()->m_Entries.push_back({text, mode, instanceID});
    }
    static bool Silence(LogType, const char*, va_list) { return false; }

    std::vector<Entry> m_Entries;
};
