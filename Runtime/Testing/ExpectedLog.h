#pragma once

// A test declares the error, assertion and exception lines it provokes on purpose. Any other
// such line the engine logs while the test runs, from whichever thread, fails that test;
// warnings and plain messages are free. Test programs only.

#include <cstddef>
#include <source_location>
#include <string>
#include <version>
#include "Runtime/Utilities/LogAssert.h"

// Where a declaration stands. The fuzz build's compiler lacks the library's source location
// over this standard library; its builtins name the declaring line as well.
#if defined(__cpp_lib_source_location)
typedef std::source_location LogDeclarationSite;
#define ORLIM_LOG_DECLARATION_SITE std::source_location::current()
#else
class LogDeclarationSite
{
public:
    constexpr LogDeclarationSite(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) : m_File(file), m_Line(line) {}
    constexpr const char* file_name() const { return m_File; }
    constexpr unsigned line() const { return m_Line; }

private:
    const char* m_File;
    unsigned m_Line;
};
#define ORLIM_LOG_DECLARATION_SITE LogDeclarationSite()
#endif

class ExpectLogged
{
public:
    // At least one line of this type whose message holds the text must be logged before the
    // declaration ends.
    ExpectLogged(LogType type, const std::string& text, LogDeclarationSite where = ORLIM_LOG_DECLARATION_SITE);
    ~ExpectLogged();
    ExpectLogged(const ExpectLogged&) = delete;
    ExpectLogged& operator=(const ExpectLogged&) = delete;

    // The lines it has matched so far.
    int Count() const;

protected:
    ExpectLogged(LogType type, const std::string& text, bool required, LogDeclarationSite where);

private:
    friend class ExpectedLogRegistry;
    LogType m_Type;
    std::string m_Text;
    bool m_Required;
    int m_Count;
    LogDeclarationSite m_Where;
};

// A line that may come or not: a race the test does not decide, or a test of the log itself
// (an empty text allows every line of the type).
class AllowLogged : public ExpectLogged
{
public:
    AllowLogged(LogType type, const std::string& text, LogDeclarationSite where = ORLIM_LOG_DECLARATION_SITE)
        : ExpectLogged(type, text, false, where) {}
};

// The test entry point's part: from here on the reporter is told of every undeclared line
// (undeclared true) and of every required one that did not come. A null stops the watch.
typedef void (*ExpectedLogReporter)(const char* file, int line, const std::string& failure, bool undeclared);
void WatchForUndeclaredLogLines(ExpectedLogReporter reporter);
