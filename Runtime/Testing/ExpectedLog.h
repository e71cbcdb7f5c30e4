#pragma once

// A test declares the error, assertion and exception lines it provokes on purpose. Any other
// such line the engine logs while the test runs, from whichever thread, fails that test;
// warnings and plain messages are free. Test programs only.

#include <cstddef>
#include <source_location>
#include <string>
#include "Runtime/Utilities/LogAssert.h"

#if defined(__cpp_lib_source_location)
typedef std::source_location DeclarationWhere;
#else
// Where a compiler's library has no source location (the fuzz build's clang before 15):
// the same two facts, from the compiler's own built-ins.
struct DeclarationWhere
{
    static constexpr DeclarationWhere current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) { return DeclarationWhere{ file, line }; }
    constexpr const char* file_name() const { return m_File; }
    constexpr unsigned line() const { return m_Line; }
    const char* m_File;
    unsigned m_Line;
};
#endif

class ExpectLogged
{
public:
    // At least one line of this type whose message holds the text must be logged before the
    // declaration ends.
    ExpectLogged(LogType type, const std::string& text, DeclarationWhere where = DeclarationWhere::current());
    ~ExpectLogged();
    ExpectLogged(const ExpectLogged&) = delete;
    ExpectLogged& operator=(const ExpectLogged&) = delete;

    // The lines it has matched so far.
    int Count() const;

protected:
    ExpectLogged(LogType type, const std::string& text, bool required, DeclarationWhere where);

private:
    friend class ExpectedLogRegistry;
    LogType m_Type;
    std::string m_Text;
    bool m_Required;
    int m_Count;
    DeclarationWhere m_Where;
};

// A line that may come or not: a race the test does not decide, or a test of the log itself
// (an empty text allows every line of the type).
class AllowLogged : public ExpectLogged
{
public:
    AllowLogged(LogType type, const std::string& text, DeclarationWhere where = DeclarationWhere::current())
        : ExpectLogged(type, text, false, where) {}
};

// The test entry point's part: from here on the reporter is told of every undeclared line
// (undeclared true) and of every required one that did not come. A null stops the watch.
typedef void (*ExpectedLogReporter)(const char* file, int line, const std::string& failure, bool undeclared);
void WatchForUndeclaredLogLines(ExpectedLogReporter reporter);
