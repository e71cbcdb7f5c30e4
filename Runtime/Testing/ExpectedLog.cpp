/*
 * Checks the error, assertion and exception lines logged during a test against the declarations
 * alive at that moment. A declaration enters a shared list at the end of its constructor and
 * leaves it in its destructor; in between, Observe runs on the logging thread and raises the
 * counts of the declarations that match. A line without a match goes to the reporter at once,
 * while a wrong count is reported when the declaration ends. One mutex guards the list and the
 * counts. Without a reporter set by WatchForUndeclaredLogLines, lines are not judged and wrong
 * counts stay silent.
 */
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Utilities/LogRecordObserver.h"
#include <algorithm>
#include <mutex>
#include <regex>
#include <string_view>
#include <vector>

struct ExpectedLogPattern
{
    std::regex expression;
};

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
    // Reads the count under the same lock that takes the declaration off the list, so the number
    // is final: no line can raise it afterwards.
    static int Remove(ExpectLogged* declaration)
    {
        std::lock_guard<std::mutex> lock(Lock());
        std::vector<ExpectLogged*>& active = Active();
        active.erase(std::remove(active.begin(), active.end(), declaration), active.end());
        return declaration->m_Count;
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
            // Does not stop at the first match: a line that two declarations hold raises both
            // counts.
            for (ExpectLogged* declaration : Active())
            {
                if (declaration->m_Type == type && declaration->Matches(message))
                {
                    ++declaration->m_Count;
                    declared = true;
                }
            }
        }
        // Runs after the lock is released. std::mutex is not recursive, so a reporter that logs an
        // error or ends a declaration would otherwise block on its own thread.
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

ExpectLogged::ExpectLogged(LogType type, const std::string& text, const char* file, int line)
    : ExpectLogged(type, text, false, 1, -1, file, line)
{
}

ExpectLogged::ExpectLogged(LogType type, const std::string& text, int times, const char* file, int line)
    : ExpectLogged(type, text, false, times, times, file, line)
{
}

ExpectLogged::ExpectLogged(LogType type, const std::string& text, bool pattern, int least, int most, const char* file, int line)
    : m_Type(type), m_Text(text), m_Pattern(nullptr), m_Least(least), m_Most(most), m_Count(0), m_File(file), m_Line(line)
{
    // A malformed pattern makes std::regex throw here, before Add, so the list does not keep a
    // pointer to a declaration that was never built.
    if (pattern)
        m_Pattern = new ExpectedLogPattern{ std::regex(text, std::regex::ECMAScript) };
    // A required line that any message holds, or a count below zero, would allow every line
    // of its type without saying so: the declaration is refused and matches nothing.
    const bool matchesAnything = pattern ? std::regex_search("", m_Pattern->expression) : text.empty();
    if (least < 0 || (least > 0 && matchesAnything))
    {
        delete m_Pattern;
        m_Pattern = nullptr;
        // Observe skips this type, and the bounds 0 and -1 accept the count of 0, so the
        // destructor adds no second report to the one made here.
        m_Type = LogType_Debug;
        m_Least = 0;
        m_Most = -1;
        if (s_Reporter != nullptr)
            s_Reporter(LogSourceFile(file), line, least < 0 ? "A declaration with a count below zero is refused"
                                                            : "A declaration that every message matches is refused; AllowLogged says so", false);
    }
    // Comes last: from here on other threads may call Matches, which needs the final type, text
    // and pattern.
    ExpectedLogRegistry::Add(this);
}

ExpectLogged::~ExpectLogged()
{
    // Must come before the pattern is deleted, as another thread may be searching with it until
    // Remove has had the lock.
    const int count = ExpectedLogRegistry::Remove(this);
    const bool pattern = m_Pattern != nullptr;
    delete m_Pattern;
    if (s_Reporter == nullptr || (count >= m_Least && (m_Most < 0 || count <= m_Most)))
        return;
    const std::string what = std::string(LineKind(m_Type)) + (pattern ? " matching \"" : " holding \"") + m_Text + "\"";
    std::string failure;
    // Exactly 2 declared and 3 logged gives "2 x ... declared, 3 logged"; at most 2 and 3 logged
    // gives "At most 2 x ...". What is left is a required line that did not come.
    if (m_Least == m_Most)
        failure = std::to_string(m_Least) + " x " + what + " declared, " + std::to_string(count) + " logged";
    else if (m_Most >= 0 && count > m_Most)
        failure = "At most " + std::to_string(m_Most) + " x " + what + " allowed, " + std::to_string(count) + " logged";
    else
        failure = "No " + what + " was logged";
    s_Reporter(LogSourceFile(m_File), m_Line, failure, false);
}

bool ExpectLogged::Matches(const char* message) const
{
    if (m_Pattern != nullptr)
        return std::regex_search(message, m_Pattern->expression);
    return std::string_view(message).find(m_Text) != std::string_view::npos;
}

int ExpectLogged::Count() const
{
    return ExpectedLogRegistry::Count(this);
}

void ObserveLoggedLine(LogType type, const char* message, const char* file, int line)
{
    ExpectedLogRegistry::Observe(type, message, file, line);
}

void WatchForUndeclaredLogLines(ExpectedLogReporter reporter)
{
    s_Reporter = reporter;
    SetLogRecordObserver(reporter != nullptr ? &ExpectedLogRegistry::Observe : nullptr);
}
