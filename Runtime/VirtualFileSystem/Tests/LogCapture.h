#pragma once

// Records every message logged, from any thread, while it lives. A test that captures
// the log reads it; recording a line does not declare it.

#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Utilities/LogAssert.h"

class LogCapture
{
public:
    LogCapture()
    {
        s_Active = this;
        RegisterLogCallback(Record, true);
    }
    ~LogCapture()
    {
        RegisterLogCallback(nullptr, false);
        s_Active = nullptr;
    }

    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }

    size_t Count(const std::string& message)
    {
        size_t count = 0;
        for (const std::string& m : Messages())
            count += m == message;
        return count;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Messages.clear();
    }

private:
    static void Record(const std::string& condition, const std::string&, int)
    {
        std::lock_guard<std::mutex> lock(s_Active->m_Mutex);
        s_Active->m_Messages.push_back(condition);
    }

    inline static LogCapture* s_Active = nullptr;
    std::mutex m_Mutex;
    std::vector<std::string> m_Messages;
};
