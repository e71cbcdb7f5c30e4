#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Utilities/LogRecordObserver.h"
#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

namespace
{
bool IsFailureLine(LogType type)
{
    return type == LogType_Error || type == LogType_Assert || type == LogType_Exception;
}

const char* LineKind(LogType type)
{
    switch (type)
    {
        case LogType_Error: return "error";
        case LogType_Assert: return "assertion";
        case LogType_Exception: return "exception";
        default: return "line";
    }
}

// Installed before any other thread starts, cleared after the last one ended.
ExpectedLogReporter s_Reporter = nullptr;
}

// Declarations are made and ended on a test's thread while any thread logs.
class ExpectedLogRegistry
{
public:
    static void Add(ExpectLogged* declaration)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Active().push_back(declaration);
    }
    static void Remove(ExpectLogged* declaration)
    {
        std::lock_guard<std::mutex> lock(Lock());
        std::vector<ExpectLogged*>& active = Active();
        active.erase(std::remove(active.begin(), active.end(), declaration), active.end());
    }
    static int Count(const ExpectLogged* declaration)
    {
        std::lock_guard<std::mutex> lock(Lock());
        return declaration->m_Count;
    }

    static void Observe(LogType type, const char* message, const char* file, int line)
    {
        if (!IsFailureLine(type))
            return;
        bool declared = false;
        {
            std::lock_guard<std::mutex> lock(Lock());
            for (ExpectLogged* declaration : Active())
            {
                if (declaration->m_Type == type && std::string_view(message).find(declaration->m_Text) != std::string_view::npos)
                {
                    ++declaration->m_Count;
                    declared = true;
                }
            }
        }
        if (!declared && s_Reporter != nullptr)
            s_Reporter(file, line, std::string("The test did not declare this ") + LineKind(type) + " (ExpectLogged): " + message, true);
    }

private:
    // Never destroyed: threads may still log while static destructors run.
    static std::mutex& Lock()
    {
        static std::mutex* lock = new std::mutex;
        return *lock;
    }
    static std::vector<ExpectLogged*>& Active()
    {
        static std::vector<ExpectLogged*>* active = new std::vector<ExpectLogged*>;
        return *active;
    }
};

ExpectLogged::ExpectLogged(LogType type, const std::string& text, DeclarationWhere where)
    : ExpectLogged(type, text, true, where)
{
}

ExpectLogged::ExpectLogged(LogType type, const std::string& text, bool required, DeclarationWhere where)
    : m_Type(type), m_Text(text), m_Required(required), m_Count(0), m_Where(where)
{
    ExpectedLogRegistry::Add(this);
}

ExpectLogged::~ExpectLogged()
{
    ExpectedLogRegistry::Remove(this);
    if (m_Required && m_Count == 0 && s_Reporter != nullptr)
        s_Reporter(LogSourceFile(m_Where.file_name()), m_Where.line(), std::string("No ") + LineKind(m_Type) + " holding \"" + m_Text + "\" was logged", false);
}

int ExpectLogged::Count() const
{
    return ExpectedLogRegistry::Count(this);
}

void WatchForUndeclaredLogLines(ExpectedLogReporter reporter)
{
    s_Reporter = reporter;
    SetLogRecordObserver(reporter != nullptr ? &ExpectedLogRegistry::Observe : nullptr);
}
