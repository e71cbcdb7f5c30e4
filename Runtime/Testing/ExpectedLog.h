#pragma once

// A test declares the error, assertion and exception lines it provokes on purpose. Any other
// such line the engine logs while the test runs, from whichever thread, fails that test;
// warnings and plain messages are free. Test programs only.

#include <cstddef>
#include <string>
#include "Runtime/Utilities/LogAssert.h"

class ExpectLogged
{
public:
    // At least one line of this type whose message holds the text must be logged before the
    // declaration ends.
    // The declaring file and line default to the caller's (the compilers' own builtins: one of
    // the fuzzing compilers has no source_location).
    ExpectLogged(LogType type, const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE());
    ~ExpectLogged();
    ExpectLogged(const ExpectLogged&) = delete;
    ExpectLogged& operator=(const ExpectLogged&) = delete;

    // The lines it has matched so far.
    int Count() const;

protected:
    ExpectLogged(LogType type, const std::string& text, bool required, const char* file, int line);

private:
    friend class ExpectedLogRegistry;
    LogType m_Type;
    std::string m_Text;
    bool m_Required;
    int m_Count;
    const char* m_File;
    int m_Line;
};

// A line that may come or not: a race the test does not decide, or a test of the log itself
// (an empty text allows every line of the type).
class AllowLogged : public ExpectLogged
{
public:
    AllowLogged(LogType type, const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : ExpectLogged(type, text, false, file, line) {}
};

// The test entry point's part: from here on the reporter is told of every undeclared line
// (undeclared true) and of every required one that did not come. A null stops the watch.
typedef void (*ExpectedLogReporter)(const char* file, int line, const std::string& failure, bool undeclared);
void WatchForUndeclaredLogLines(ExpectedLogReporter reporter);
