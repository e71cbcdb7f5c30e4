/*
 * Keeps the process's command line and answers questions about its options. SetupArgv has to run
 * first: until then there are no arguments and the cached flags are false. General lookups scan
 * the arguments at each call, while three common options are cached as flags.
 */
#include "Runtime/Utilities/Argv.h"
#include <cstdio>
#include <cstdlib>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
enum KnownArg
{
    kBatchmode,
    kAutomated,
    kRunUnitTests,
    kKnownArgCount
};

// Stored once at start-up on the main thread and only read afterwards.
int s_Argc = 0;
// Only the pointer is kept, so the argument array and its strings must outlive all lookups.
const char* const* s_Argv = nullptr;
bool s_KnownArgs[kKnownArgCount] = {};
std::vector<std::string> s_RelaunchArguments;

bool IsOption(const char* argument, const char* name)
{
    return argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}
}

void SetupArgv(int argc, const char* const* argv)
{
    s_Argc = argc;
    s_Argv = argv;
    // HasARGV reads the stored arguments, so they are set before the flags.
    s_KnownArgs[kBatchmode] = HasARGV("batchmode");
    s_KnownArgs[kAutomated] = HasARGV("automated");
    s_KnownArgs[kRunUnitTests] = HasARGV("runUnitTests");
}

int GetArgc() { return s_Argc; }
const char* const* GetArgv() { return s_Argv; }

bool HasARGV(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
        if (IsOption(s_Argv[i], name))
            return true;
    return false;
}

std::vector<std::string> GetValuesForARGV(const char* name)
{
    std::vector<std::string> values;
    int i = 0;
    while (i < s_Argc && !IsOption(s_Argv[i], name))
        ++i;
    // Steps past the option, then collects up to the next dash: "-a x y -b" gives {x, y} for "a".
    // A value such as "-5" ends the list. If the option is absent, the index is already at the end
    // and the result is empty.
    for (++i; i < s_Argc && s_Argv[i][0] != '-'; ++i)
        values.push_back(s_Argv[i]);
    return values;
}

std::string GetFirstValueForARGV(const char* name)
{
    std::vector<std::string> values = GetValuesForARGV(name);
    return values.empty() ? std::string() : values[0];
}

std::vector<std::string> GetAllArguments()
{
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < s_Argc; ++i)
        arguments.push_back(s_Argv[i]);
    return arguments;
}

bool IsBatchmode() { return s_KnownArgs[kBatchmode]; }
// Changes the cached flag only; HasARGV("batchmode") still answers from the command line.
void SetIsBatchmode(bool batchmode) { s_KnownArgs[kBatchmode] = batchmode; }
bool IsHumanControllingUs() { return !(s_KnownArgs[kBatchmode] || s_KnownArgs[kAutomated]); }
bool IsRunningUnitTests() { return s_KnownArgs[kRunUnitTests]; }

void SetRelaunchApplicationArguments(const std::vector<std::string>& arguments) { s_RelaunchArguments = arguments; }
std::vector<std::string> GetRelaunchApplicationArguments() { return s_RelaunchArguments; }

void PrintARGV()
{
    for (int i = 0; i < s_Argc; ++i)
        printf_console("%s\n", s_Argv[i]);
}

void CheckBatchModeErrorString(const std::string& error)
{
    if (error.empty())
        return;
    DebugStringToFile(error.c_str(), 0, LogSourceFile(__FILE__), __LINE__, kLogError);
    if (!IsBatchmode())
        return;
    ResetStdout();
    printf("\nAborting batchmode due to failure:\n%s\n\n", error.c_str());
    fflush(stdout);
    exit(1);
}

bool IsExecutingUnitTests() { return false; }
int RunUnitTests() { return 0; }
int RunUnitTests(const std::vector<std::string>&) { return 0; }
void RunUnitTestsIfRequiredAndExit() {}
void ExpectLogMessageTriggeredByTest(int, const char*) {}
