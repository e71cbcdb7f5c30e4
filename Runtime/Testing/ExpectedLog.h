#pragma once

// A test declares the error, assertion and exception lines it provokes on purpose. Any other
// such line the engine logs while the test runs, from whichever thread and whether or not a
// log capture (TestLogCapture) records it, fails that test; warnings and plain messages are
// free. Test programs only.
//
//     TestLogCapture log;
//     ExpectLogged missing(LogType_Error, "could not be opened");     // at least one line
//     ExpectLogged twice(LogType_Error, "is not a valid", 2);          // exactly two lines
//     ExpectLoggedMatching any(LogType_Error, "^Shader '.*' failed");  // a pattern (ECMAScript), searched
//     AllowLogged raced(LogType_Error, "was cancelled");               // none or any number
//     AllowLoggedAtMost few(LogType_Error, "was released", 2);         // none, one or two

#include <cstddef>
#include <string>
#include "Runtime/Utilities/LogAssert.h"

struct ExpectedLogPattern;

class ExpectLogged
{
public:
    // At least one line of this type whose message holds the text must be logged before the
    // declaration ends.
    // The declaring file and line default to the caller's (the compilers' own builtins: one of
    // the fuzzing compilers has no source_location).
    ExpectLogged(LogType type, const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE());
    // Exactly this many such lines.
    ExpectLogged(LogType type, const std::string& text, int times, const char* file = __builtin_FILE(), int line = __builtin_LINE());
    ~ExpectLogged();
    ExpectLogged(const ExpectLogged&) = delete;
    ExpectLogged& operator=(const ExpectLogged&) = delete;

    // The lines it has matched so far.
    int Count() const;

protected:
    // Between least and most lines (most -1: no bound); a pattern is searched for, a text looked for.
    ExpectLogged(LogType type, const std::string& text, bool pattern, int least, int most, const char* file, int line);

private:
    friend class ExpectedLogRegistry;
    bool Matches(const char* message) const;

    LogType m_Type;
    std::string m_Text;
    ExpectedLogPattern* m_Pattern;
    int m_Least;
    int m_Most;
    int m_Count;
    const char* m_File;
    int m_Line;
};

// A line whose message the pattern (ECMAScript) is found in: at least one, or exactly times.
class ExpectLoggedMatching : public ExpectLogged
{
public:
    ExpectLoggedMatching(LogType type, const std::string& pattern, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : ExpectLogged(type, pattern, true, 1, -1, file, line) {}
    ExpectLoggedMatching(LogType type, const std::string& pattern, int times, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : ExpectLogged(type, pattern, true, times, times, file, line) {}
};

// A line that may come or not: a race the test does not decide, or a test of the log itself
// (an empty text allows every line of the type).
class AllowLogged : public ExpectLogged
{
public:
    AllowLogged(LogType type, const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : ExpectLogged(type, text, false, 0, -1, file, line) {}
};

// A line that may come or not, but no more than times: a count bounded without being required.
class AllowLoggedAtMost : public ExpectLogged
{
public:
    AllowLoggedAtMost(LogType type, const std::string& text, int times, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : ExpectLogged(type, text, false, 0, times, file, line) {}
};

// Lines matching a pattern that may come or not, as many as come: a count the test does not decide.
class AllowLoggedMatching : public ExpectLogged
{
public:
    AllowLoggedMatching(LogType type, const std::string& pattern, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : ExpectLogged(type, pattern, true, 0, -1, file, line) {}
};

// The test entry point's part: from here on the reporter is told of every undeclared line
// (undeclared true) and of every declaration whose lines did not come as declared. A null
// stops the watch.
// A line another process the test runs (a player) logged, judged as the test's own lines are.
void ObserveLoggedLine(LogType type, const char* message, const char* file, int line);

typedef void (*ExpectedLogReporter)(const char* file, int line, const std::string& failure, bool undeclared);
void WatchForUndeclaredLogLines(ExpectedLogReporter reporter);
