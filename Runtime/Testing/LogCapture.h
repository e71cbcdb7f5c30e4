#pragma once

// Collects the messages the engine logs while it lives, and keeps them off the
// console. Test programs only. Recording a line does not declare it: an error,
// assertion or exception inside a capture fails the test as it does outside one unless
// the test declares it (ExpectLogged, ExpectLoggedMatching, AllowLogged).

#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"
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
        {
            std::lock_guard<std::mutex> lock(ActiveLock());
            Active() = this;
        }
        RegisterLogToConsole(&Record);
        SetLogEntryHandler(&Silence);
    }
    ~TestLogCapture()
    {
        SetLogEntryHandler(nullptr);
        RegisterLogToConsole(nullptr);
        // Another thread may be inside a handler still: it holds the lock while it writes.
        std::lock_guard<std::mutex> lock(ActiveLock());
        Active() = nullptr;
    }

    // Copies: other threads may still log or print while the test reads.
    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(ActiveLock());
        return m_Entries;
    }
    std::vector<std::string> ConsoleLines() const
    {
        std::lock_guard<std::mutex> lock(m_ConsoleLock);
        return m_ConsoleLines;
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> lock(ActiveLock());
        std::vector<std::string> messages;
        messages.reserve(m_Entries.size());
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
    static std::mutex& ActiveLock()
    {
        static std::mutex lock;
        return lock;
    }
    static void Record(const std::string& message, int, const char*, int, int mode, int instanceID, int, LogEntryCallback)
    {
        std::lock_guard<std::mutex> lock(ActiveLock());
        if (Active() == nullptr)
            return;
        // The console form ends in a newline; the message itself does not.
        std::string text = message;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        Active()->m_Entries.push_back({text, mode, instanceID});
    }
    // Plain console lines (printf_console) carry no mode; they are kept as printed.
    static bool Silence(LogType type, const char* format, va_list args)
    {
        if (type != LogType_Debug)
            return false;
        char text[4096];
        vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> activeLock(ActiveLock());
        if (Active() != nullptr)
        {
            std::lock_guard<std::mutex> lock(Active()->m_ConsoleLock);
            Active()->m_ConsoleLines.push_back(text);
        }
        return false;
    }

    std::vector<Entry> m_Entries;
    std::vector<std::string> m_ConsoleLines;
    mutable std::mutex m_ConsoleLock;
};
