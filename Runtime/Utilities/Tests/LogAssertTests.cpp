/*
 * Checks the log from the call that makes a record to the places where it ends up: console writer,
 * cleaned log, callback and hooks. LogAssertTest works inside the test process, where capture
 * functions store what they receive in globals that SetUp empties. ConsoleStreamTest covers the
 * choice between standard output, player log and named file; its bodies run in forked children and
 * are judged by the files they leave and by their exit code. The line numbers of some logging
 * calls are part of the expected text.
 */
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <csignal>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Written
{
    LogType type;
    std::string text;
};

// The capture functions below fill these without a lock, so a test that logs from another thread
// joins it before reading them.
std::vector<Written> g_Console;
std::vector<Written> g_Cleaned;
struct CallbackRecord
{
    std::string condition;
    std::string stackTrace;
    int type;
};
std::vector<CallbackRecord> g_Callbacks;

// The buffer bounds a captured line to 4095 characters; vsnprintf cuts longer text.
std::string Format(const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

// Captures each console line and keeps it off the real console.
bool CaptureConsole(LogType type, const char* format, va_list args)
{
    g_Console.push_back({type, Format(format, args)});
    return false;
}

bool CaptureCleaned(LogType type, const char* format, va_list args)
{
    g_Cleaned.push_back({type, Format(format, args)});
    return true;
}

void RecordCallback(const std::string& condition, const std::string& stackTrace, int type)
{
    g_Callbacks.push_back({condition, stackTrace, type});
}

// Records first and then logs, which would call it again without end if the log did not drop
// records made inside a callback.
void LoggingCallback(const std::string& condition, const std::string& stackTrace, int type)
{
    RecordCallback(condition, stackTrace, type);
    ErrorString("logged from inside the callback");
}

// Routes records into the globals above for the length of one test. TearDown also clears the
// preprocessor and console hook that some tests install, so they go even when an ASSERT ends a
// test early.
class LogAssertTest : public ::testing::Test
{
protected:
    // Tests of the log itself: every line they make is the one under test.
    AllowLogged m_Errors{LogType_Error, ""};
    AllowLogged m_Assertions{LogType_Assert, ""};
    AllowLogged m_Exceptions{LogType_Exception, ""};

    void SetUp() override
    {
        g_Console.clear();
        g_Cleaned.clear();
        g_Callbacks.clear();
        SetLogEntryHandler(CaptureConsole);
        AddCleanLogEntryHandler(CaptureCleaned);
        // The false means main thread only: records from other threads reach the console but not
        // this callback.
        RegisterLogCallback(RecordCallback, false);
    }
    void TearDown() override
    {
        RegisterLogCallback(nullptr, false);
        RegisterLogPreprocessor(nullptr);
        RegisterLogToConsole(nullptr);
        SetLogEntryHandler(nullptr);
        ReleaseLogHandlers();
    }
};

// The second console line is where the stack trace goes; without one a single space remains. The
// cleaned log gets the message and a blank line, the callback the bare message.
TEST_F(LogAssertTest, ErrorWithoutErrorNumberWritesFourConsoleLines)
{
    DebugStringToFile("X", 0, "", 12, kLogError);

    ASSERT_EQ(g_Console.size(), 1u);
    EXPECT_EQ(g_Console[0].text, "X\n \n(Filename:  Line: 12)\n\n");
    EXPECT_EQ(g_Console[0].type, LogType_Error);
    ASSERT_EQ(g_Cleaned.size(), 1u);
    EXPECT_EQ(g_Cleaned[0].text, "X\n\n");
    ASSERT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(g_Callbacks[0].condition, "X");
    EXPECT_EQ(g_Callbacks[0].stackTrace, "");
    EXPECT_EQ(g_Callbacks[0].type, LogType_Error);
}

// A nonzero error number stands before the file name on the console and after the message in the
// cleaned log; a zero is left out of both.
TEST_F(LogAssertTest, ErrorNumberIsCarriedOnConsoleAndCleanedLog)
{
    DebugStringToFile("X", 5, "", 12, kLogError);

    ASSERT_EQ(g_Console.size(), 1u);
    EXPECT_EQ(g_Console[0].text, "X\n \n(Error: 5 Filename:  Line: 12)\n\n");
    ASSERT_EQ(g_Cleaned.size(), 1u);
    EXPECT_EQ(g_Cleaned[0].text, "X (Error: 5)\n\n");
}

// With both traces null the record takes one line. When they are given, the full trace goes to the
// console and the stripped one to the callback.
TEST_F(LogAssertTest, RecordWithoutStackTraceIsOneConsoleLine)
{
    DebugStringToFilePostprocessedStacktrace("Y", nullptr, nullptr, 0, "a.cpp", 3, kLogError);
    DebugStringToFilePostprocessedStacktrace("Y", nullptr, nullptr, 7, "a.cpp", 3, kLogError);
    DebugStringToFilePostprocessedStacktrace("Y", "s", "full", 0, "a.cpp", 3, kLogError);

    ASSERT_EQ(g_Console.size(), 3u);
    EXPECT_EQ(g_Console[0].text, "Y (Filename: a.cpp Line: 3)\n");
    EXPECT_EQ(g_Console[1].text, "Y (Error: 7 Filename: a.cpp Line: 3)\n");
    EXPECT_EQ(g_Console[2].text, "Y\nfull \n(Filename: a.cpp Line: 3)\n\n");
    EXPECT_EQ(g_Callbacks[2].stackTrace, "s");
}

TEST_F(LogAssertTest, ModeChoosesCallbackTypeAndConsoleWriter)
{
    // The callback's type and the console writer's type are chosen separately from the same mode:
    // 0x1000 is a warning to the callback and an error to the writer. In this table the rows with
    // bit 0x4 set are written as LogType_Log, whatever the callback gets.
    struct Case { int mode; LogType callbackType; LogType writerType; };
    const Case kCases[] = {
        {0x20104, LogType_Exception, LogType_Log},
        {0x200, LogType_Warning, LogType_Warning},
        {0, LogType_Log, LogType_Error},
        {0x804, LogType_Error, LogType_Log},
        {0x44, LogType_Error, LogType_Log},
        {0x2, LogType_Assert, LogType_Assert},
        {0x200000, LogType_Assert, LogType_Assert},
        {0x1000, LogType_Warning, LogType_Error},
        {0x2000, LogType_Error, LogType_Error},
        {0x100000, LogType_Error, LogType_Error},
        {0x8011, LogType_Error, LogType_Error},
        {0x40084, LogType_Warning, LogType_Log},
        {0x280, LogType_Warning, LogType_Warning},
        {0x40001, LogType_Error, LogType_Error},
        {0x4400, LogType_Log, LogType_Log},
        {0x4200, LogType_Warning, LogType_Warning},
        {0x4100, LogType_Error, LogType_Error},
        {0x204000, LogType_Assert, LogType_Assert},
        {0x80000, LogType_Log, LogType_Error},
    };
    for (const Case& c : kCases)
    {
        g_Console.clear();
        g_Callbacks.clear();
        DebugStringToFile("m", 0, "", 1, c.mode);
        ASSERT_EQ(g_Console.size(), 1u);
        // at(0) throws if the callback was not called, where a plain index would read past the end
        // of an empty vector.
        EXPECT_EQ(g_Callbacks.at(0).type, c.callbackType) << std::hex << c.mode;
        EXPECT_EQ(g_Console[0].type, c.writerType) << std::hex << c.mode;
        EXPECT_EQ(LogModeToLogType(c.mode), c.callbackType) << std::hex << c.mode;
    }
}

// The record made inside the callback must leave nothing behind in callback, console or cleaned
// log, so each count stays at one.
TEST_F(LogAssertTest, LogInsideCallbackIsDropped)
{
    RegisterLogCallback(LoggingCallback, false);
    ErrorString("outer");

    ASSERT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(g_Callbacks[0].condition, "outer");
    ASSERT_EQ(g_Console.size(), 1u);
    EXPECT_EQ(g_Cleaned.size(), 1u);

    // The guard is released afterwards.
    ErrorString("next");
    // Two and not three: the callback logs again during this record, and that inner record is
    // dropped as well.
    EXPECT_EQ(g_Console.size(), 2u);
}

void* LogFromWorker(void*)
{
    ErrorString("from worker");
    return nullptr;
}

// The flag decides only about the callback; the worker's line reaches the console in both rounds.
TEST_F(LogAssertTest, CallbackOnOtherThreadsOnlyWhenThreadSafe)
{
    for (bool threadSafe : {false, true})
    {
        g_Console.clear();
        g_Callbacks.clear();
        RegisterLogCallback(RecordCallback, threadSafe);
        Thread thread;
        thread.Run(LogFromWorker, nullptr);
        // Joined before the counts are read, because the worker writes to the same vectors.
        thread.WaitForExit();
        EXPECT_EQ(g_Callbacks.size(), threadSafe ? 1u : 0u);
        EXPECT_EQ(g_Console.size(), 1u);
    }
}

// Overwrites the record through its reference parameters. The distinct values tell later which
// trace and position each output took.
void FillStackTraces(const std::string&, std::string& stripped, std::string& stackTrace, int, std::string& file,
                     int& line, int, int)
{
    stripped = "short";
    stackTrace = "long";
    file = "changed.cpp";
    line = 99;
}

std::vector<std::string> g_HookTexts;
// Joins the fields it is given into one string, so a single comparison checks their values and
// order.
void RecordHook(const std::string& message, int errorNum, const char* file, int line, int mode, int instanceID,
                int identifier, LogEntryCallback)
{
    std::ostringstream text;
    text << message << '|' << errorNum << '|' << file << '|' << line << '|' << mode << '|' << instanceID << '|'
         << identifier;
    g_HookTexts.push_back(text.str());
}

// Never installed: it shows that unregistering a hook other than the current one changes nothing.
void OtherHook(const std::string&, int, const char*, int, int, int, int, LogEntryCallback) {}

TEST_F(LogAssertTest, PreprocessorAndConsoleHookSeeTheRecord)
{
    g_HookTexts.clear();
    RegisterLogPreprocessor(FillStackTraces);
    RegisterLogToConsole(RecordHook);
    DebugStringToFile("Z", 2, "orig.cpp", 1, kLogError, 42, 7);

    ASSERT_EQ(g_Console.size(), 1u);
    // The preprocessor's file and line replace orig.cpp and 1. The console shows the long trace,
    // while the callback and the hook get the short one; the hook finds it appended to the message
    // after a line break.
    EXPECT_EQ(g_Console[0].text, "Z\nlong \n(Error: 2 Filename: changed.cpp Line: 99)\n\n");
    EXPECT_EQ(g_Callbacks.at(0).stackTrace, "short");
    ASSERT_EQ(g_HookTexts.size(), 1u);
    EXPECT_EQ(g_HookTexts[0], "Z\nshort|2|changed.cpp|99|1|42|7");

    // RecordHook is still in place after this call, so the next record brings the count to 2. Once
    // it is removed, a further record leaves the count there.
    UnregisterLogToConsole(OtherHook);
    DebugStringToFile("Z", 0, "", 1, kLogError);
    EXPECT_EQ(g_HookTexts.size(), 2u);
    UnregisterLogToConsole(RecordHook);
    DebugStringToFile("Z", 0, "", 1, kLogError);
    EXPECT_EQ(g_HookTexts.size(), 2u);
}

TEST_F(LogAssertTest, RepeatingMessagesLogOncePerMessageModeAndInstance)
{
    // Without the set every call logs.
    CleanupRepeatingLogMessages();
    LogRepeatingStringWithFlags("once", kLogError, 1);
    LogRepeatingStringWithFlags("once", kLogError, 1);
    EXPECT_EQ(g_Console.size(), 2u);

    InitializeRepeatingLogMessages();
    g_Console.clear();
    // Nothing may come between this line and the next: the expected text at the end holds the line
    // number of the first call below.
    const int line = __LINE__ + 1;
    LogRepeatingStringWithFlags("once", kLogError, 1);
    LogRepeatingStringWithFlags("once", kLogError, 1);
    EXPECT_EQ(g_Console.size(), 1u);
    // Each of these differs from the remembered record in one part, the instance, the mode or the
    // text, so all three are logged: 1 + 3 = 4.
    LogRepeatingStringWithFlags("once", kLogError, 2);
    LogRepeatingStringWithFlags("once", kLogMessage, 1);
    LogRepeatingStringWithFlags("onc", kLogError, 1);
    EXPECT_EQ(g_Console.size(), 4u);
    // Forgets what was logged, so the very first call goes through again.
    ClearRepeatingLogMessageState();
    LogRepeatingStringWithFlags("once", kLogError, 1);
    EXPECT_EQ(g_Console.size(), 5u);
    // Named with the file and line of the call, as every other record.
    EXPECT_EQ(g_Console[0].text, "once\n \n(Filename: Runtime/Utilities/Tests/LogAssertTests.cpp Line: " + std::to_string(line) + ")\n\n");
}

TEST_F(LogAssertTest, TextLineByLineSplitsAtLineBreaksAndLength)
{
    // Carriage returns and line feeds both end a line and empty pieces are skipped, so this text
    // gives just a and bb, each with one line feed added.
    DebugTextLineByLine("\r\na\r\n\r\nbb");
    ASSERT_EQ(g_Console.size(), 2u);
    EXPECT_EQ(g_Console[0].text, "a\n");
    EXPECT_EQ(g_Console[1].text, "bb\n");
    EXPECT_EQ(g_Console[0].type, LogType_Debug);

    g_Console.clear();
    // A piece holds 1023 characters plus the line feed. Of 2500 characters, 2500 - 2 * 1023 = 454
    // are left for the third, 455 with its line feed.
    DebugTextLineByLine(std::string(2500, 'q').c_str(), -1);
    ASSERT_EQ(g_Console.size(), 3u);
    EXPECT_EQ(g_Console[0].text.size(), 1024u);
    EXPECT_EQ(g_Console[1].text.size(), 1024u);
    EXPECT_EQ(g_Console[2].text.size(), 455u);
}

TEST_F(LogAssertTest, FailedAssertionLogsConditionWithFileAndLine)
{
    int value = 1;
    Assert(value == 2);
    ASSERT_EQ(g_Console.size(), 1u);
    EXPECT_EQ(g_Console[0].type, LogType_Assert);
    // Matched in parts, which leaves open what precedes the condition and which folders stand
    // before the file name.
    EXPECT_NE(g_Console[0].text.find("value == 2\n \n(Filename: "), std::string::npos);
    EXPECT_NE(g_Console[0].text.find("LogAssertTests.cpp Line: "), std::string::npos);
    Assert(value == 1);
    EXPECT_EQ(g_Console.size(), 1u);
}

// ---------------------------------------------------------------------------
// The console stream is decided once per process: each case runs in a child.

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text, so a comparison with empty text does not
    // prove that the file exists.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own folder under /tmp, which also serves the children as HOME. A failed
// EXPECT in a child would be lost with the child's copy of the test state, so bodies signal
// trouble by calling _exit with a nonzero code.
class ConsoleStreamTest : public ::testing::Test
{
protected:
    // Tests of the log itself: every line they make is the one under test.
    AllowLogged m_Errors{LogType_Error, ""};
    AllowLogged m_Assertions{LogType_Assert, ""};
    AllowLogged m_Exceptions{LogType_Exception, ""};

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/orlim-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + m_Folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // Runs the body in a child whose standard output goes to "stdout.txt".
    template<class Body>
    void RunInChild(Body body)
    {
        // Text still buffered here would be copied by fork and written a second time by the child.
        fflush(stdout);
        fflush(stderr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            FILE* out = freopen((m_Folder + "/stdout.txt").c_str(), "w", stdout);
            if (out == nullptr)
                _exit(3);
            // Set in the child only, so the test process keeps its environment. With HOME in the
            // folder the player log lands there, and clearing the variable keeps an outside
            // setting from redirecting it.
            setenv("HOME", m_Folder.c_str(), 1);
            unsetenv("ORLIM_LOG_FILE");
            body();
            // _exit writes out no stdio buffers, so standard output is flushed by hand. Leaving
            // this way also keeps the child from running on into the remaining tests.
            fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // False when a signal ended the child, so a crash in the body fails here. These assertions
        // return from RunInChild alone; the calling test still goes on to its own checks.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    std::string PlayerLog() const { return ReadFile(m_Folder + "/Library/Logs/Orlim/Player.log"); }
    std::string Stdout() const { return ReadFile(m_Folder + "/stdout.txt"); }

    std::string m_Folder;
};

// The return value says whether player settings exist yet, and the parameter carries their answer;
// NoPlayerSettings leaves it untouched.
bool PlayerLogOn(bool* use) { *use = true; return true; }
bool PlayerLogOff(bool* use) { *use = false; return true; }
bool NoPlayerSettings(bool*) { return false; }

TEST_F(ConsoleStreamTest, PlayerLogHoldsTheExactBytes)
{
    RunInChild([this] {
        SetUsePlayerLogQuery(PlayerLogOn);
        DebugStringToFile("X", 0, "", 12, kLogError);
        DebugStringToFile("X", 5, "", 12, kLogError);
        printf_console("plain %d\n", 3);
        // Plain printf ends up in the player log too, and in order, because the standard output
        // stream itself now leads there.
        printf("through stdout\n");
        if (GetConsoleLogPath() != m_Folder + "/Library/Logs/Orlim/Player.log")
            _exit(4);
    });
    EXPECT_EQ(PlayerLog(),
              "X\n \n(Filename:  Line: 12)\n\n"
              "X\n \n(Error: 5 Filename:  Line: 12)\n\n"
              "plain 3\n"
              "through stdout\n");
    EXPECT_EQ(Stdout(), "");
}

TEST_F(ConsoleStreamTest, CustomLogFileIsUsedAndFolderStillCreated)
{
    std::string custom = m_Folder + "/custom.log";
    RunInChild([&] {
        setenv("ORLIM_LOG_FILE", custom.c_str(), 1);
        SetUsePlayerLogQuery(PlayerLogOn);
        printf_console("to custom\n");
    });
    EXPECT_EQ(ReadFile(custom), "to custom\n");
    // The default folder is made even though the log itself went elsewhere.
    EXPECT_EQ(access((m_Folder + "/Library/Logs/Orlim").c_str(), F_OK), 0);
}

TEST_F(ConsoleStreamTest, StandardOutputUntilPlayerSettingsExist)
{
    RunInChild([] {
        // Lines printed while no settings exist go to standard output and stay there; they are not
        // copied into the player log once it is chosen.
        printf_console("before settings\n");
        SetUsePlayerLogQuery(NoPlayerSettings);
        printf_console("still none\n");
        SetUsePlayerLogQuery(PlayerLogOn);
        printf_console("with settings\n");
    });
    EXPECT_EQ(Stdout(), "before settings\nstill none\n");
    EXPECT_EQ(PlayerLog(), "with settings\n");
}

TEST_F(ConsoleStreamTest, PlayerLogOffKeepsStandardOutput)
{
    RunInChild([] {
        SetUsePlayerLogQuery(PlayerLogOff);
        printf_console("a\n");
        // The first definite answer is final: the query now says yes, but b still follows a to
        // standard output.
        SetUsePlayerLogQuery(PlayerLogOn);
        printf_console("b\n");
        if (!GetConsoleLogPath().empty())
            _exit(4);
    });
    EXPECT_EQ(Stdout(), "a\nb\n");
}

TEST_F(ConsoleStreamTest, LogfileOptionWithPathTakesPrecedence)
{
    std::string path = m_Folder + "/named.log";
    RunInChild([&] {
        // The named file wins over a query that asks for the player log, to the point that the
        // Library folder is not created.
        LogOutputToSpecificFile(path.c_str());
        SetUsePlayerLogQuery(PlayerLogOn);
        printf_console("named\n");
        printf("stdout too\n");
        // Sends the buffered text to the named file before ResetStdout leads the stream back to
        // stdout.txt.
        fflush(stdout);
        if (!GetConsoleLogPath().empty())
            _exit(4);
        ResetStdout();
        printf("restored\n");
    });
    EXPECT_EQ(ReadFile(path), "named\nstdout too\n");
    EXPECT_EQ(Stdout(), "restored\n");
    EXPECT_NE(access((m_Folder + "/Library").c_str(), F_OK), 0);
}

// A standard output closed after start and given to a library (a display's socket takes the
// lowest free descriptor) is the library's: the player log goes to its file and leaves it be,
// for the player log and a named log alike; the output the process started with is redirected.
TEST_F(ConsoleStreamTest, TheLogNeverWritesOverADescriptorItDoesNotOwn)
{
    const std::string named = m_Folder + "/named.log";
    for (const bool playerLog : { true, false })
    {
        SCOPED_TRACE(playerLog ? "the player log" : "a named log");
        RunInChild([&] {
            KeepStandardDescriptorsOpen();
            // The pipe stands in for the library's socket. O_NONBLOCK makes the read below fail at
            // once when nothing has arrived, where a blocking read could hang the test.
            int library[2];
            if (pipe2(library, O_NONBLOCK) != 0)
                _exit(3);
            // Done before descriptor 1 changes hands, or buffered output could end up in the pipe.
            fflush(stdout);
            if (dup2(library[1], STDOUT_FILENO) < 0)
                _exit(3);
            close(library[1]);
            if (playerLog)
                SetUsePlayerLogQuery(PlayerLogOn);
            else
                LogOutputToSpecificFile(named.c_str());
            printf_console("in the log\n");
            // Had the log taken over descriptor 1, these bytes would land in its file and the pipe
            // would stay empty. Had it written to the descriptor, the read would find more than 7
            // bytes. Either way the child leaves with code 6.
            if (write(STDOUT_FILENO, "library", 7) != 7)
                _exit(5);
            char read[16] = {};
            if (::read(library[0], read, sizeof(read)) != 7 || std::string(read) != "library")
                _exit(6);
        });
        EXPECT_EQ(playerLog ? PlayerLog() : ReadFile(named), "in the log\n");
    }
}

TEST_F(ConsoleStreamTest, LogfileOptionWithoutValueKeepsStandardOutput)
{
    RunInChild([] {
        LogOutputToSpecificFile("");
        SetUsePlayerLogQuery(PlayerLogOn);
        printf_console("out\n");
        if (!GetConsoleLogPath().empty())
            _exit(4);
    });
    EXPECT_EQ(Stdout(), "out\n");
}

// A named log that cannot be opened is said on standard error, and the log goes to
// standard output, not silently to the player log.
TEST_F(ConsoleStreamTest, UnopenableLogfileIsSaidAndTheLogGoesToStandardOutput)
{
    const std::string path = m_Folder + "/missing/dir/x.log";
    RunInChild([&] {
        // Redirected before the log is named, so that the complaint about the path is caught.
        if (freopen((m_Folder + "/stderr.txt").c_str(), "w", stderr) == nullptr)
            _exit(3);
        LogOutputToSpecificFile(path.c_str());
        SetUsePlayerLogQuery(PlayerLogOn);
        printf_console("on standard output\n");
        fflush(stderr);
    });
    EXPECT_EQ(Stdout(), "on standard output\n");
    EXPECT_EQ(ReadFile(m_Folder + "/stderr.txt"),
              "The log cannot be written to '" + path + "' (No such file or directory): it goes to standard output instead.\n");
    // No Library folder means that the player log was not used as a fallback.
    EXPECT_NE(access((m_Folder + "/Library").c_str(), F_OK), 0);
}

// Threads printing at once into a log on a full disk: the failure is said once, and every
// line reaches standard output exactly once.
TEST_F(ConsoleStreamTest, AFullDiskUnderManyThreadsIsSaidOnceAndLosesNoLine)
{
    const int kThreads = 8;
    const int kLines = 300;
    RunInChild([&] {
        if (freopen((m_Folder + "/stderr.txt").c_str(), "w", stderr) == nullptr)
            _exit(3);
        // On Linux /dev/full opens normally and fails writes for lack of space, so the trouble
        // begins with the first write and not with the open.
        LogOutputToSpecificFile("/dev/full");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    printf_console("thread %d line %d\n", t, i);
            });
        for (std::thread& thread : threads)
            thread.join();
        fflush(stderr);
    });
    std::istringstream lines(Stdout());
    std::vector<int> seen(kThreads * kLines, 0);
    int other = 0;
    for (std::string line; std::getline(lines, line);)
    {
        int t = -1, i = -1;
        if (sscanf(line.c_str(), "thread %d line %d", &t, &i) == 2 && t >= 0 && t < kThreads && i >= 0 && i < kLines)
            ++seen[t * kLines + i];
        else
            ++other;
    }
    EXPECT_EQ(other, 0);
    // Exactly one: 0 would be a lost line, and 2 a line written again after the switch to standard
    // output.
    for (int n = 0; n < kThreads * kLines; ++n)
        EXPECT_EQ(seen[n], 1) << "thread " << n / kLines << " line " << n % kLines;
    EXPECT_EQ(ReadFile(m_Folder + "/stderr.txt"),
              "The log cannot be written to '/dev/full' (No space left on device): it goes to standard output instead.\n");
}

TEST_F(ConsoleStreamTest, CleanedLogHoldsMessagesOnly)
{
    std::string path = m_Folder + "/cleaned.log";
    RunInChild([&] {
        // The child ends by _exit without an fclose, so the text is found only if the log itself
        // sends it on to the file.
        InitializeCleanedLogFile(fopen(path.c_str(), "w"));
        DebugStringToFile("first", 0, "f.cpp", 1, kLogError);
        DebugStringToFile("second", 9, "f.cpp", 2, kLogScriptWarning);
        printf_console("not in the cleaned log\n");
    });
    EXPECT_EQ(ReadFile(path), "first\n\nsecond (Error: 9)\n\n");
}

// Threads logging at once into a cleaned log on a full disk: the failure is said once, with
// the file's name and the reason, and the main log still gets every record.
TEST_F(ConsoleStreamTest, AFullCleanedLogUnderManyThreadsIsSaidOnce)
{
    const int kThreads = 8;
    const int kRecords = 100;
    RunInChild([&] {
        if (freopen((m_Folder + "/stderr.txt").c_str(), "w", stderr) == nullptr)
            _exit(3);
        // The second argument supplies the name for the complaint, which a FILE pointer alone does
        // not give.
        InitializeCleanedLogFile(fopen("/dev/full", "w"), "/dev/full");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < kRecords; ++i)
                    DebugStringToFile("record", 0, "f.cpp", 1, kLogError);
            });
        for (std::thread& thread : threads)
            thread.join();
        fflush(stderr);
    });
    const std::string errors = ReadFile(m_Folder + "/stderr.txt");
    EXPECT_EQ(errors, "The cleaned log cannot be written to '/dev/full' (No space left on device).\n");
    const std::string console = Stdout();
    size_t records = 0;
    // Counts the message together with its line break, the form it has on the console; 8 * 100 =
    // 800 are expected.
    for (size_t at = console.find("record\n"); at != std::string::npos; at = console.find("record\n", at + 1))
        ++records;
    EXPECT_EQ(records, size_t(kThreads * kRecords));
}
}

namespace
{
std::vector<int> g_Forwarded;
void RecordRemove(int identifier) { g_Forwarded.push_back(identifier); }
// Shares the vector with RecordRemove; the minus sign marks the entries that came through here.
void RecordShow(int mode) { g_Forwarded.push_back(-mode); }

TEST_F(LogAssertTest, CallStackDumpStartsWithTheHeaderLine)
{
    DumpCallstackConsole("Crash at ", "Main.cpp", 77);
    ASSERT_GE(g_Console.size(), 2u);
    EXPECT_EQ(g_Console[0].text, "Crash at Main.cpp:77\n");
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(g_Console[1].text.rfind(" #00 ", 0), 0u);
    EXPECT_FALSE(IsDebuggerPresent());
}

TEST_F(LogAssertTest, ConsoleHooksForwardOnlyWhenInstalled)
{
    g_Forwarded.clear();
    // No hook is installed yet, so these two calls must pass without leaving an entry.
    RemoveErrorWithIdentifierFromConsole(3);
    ShowErrorWithMode(4);
    RegisterRemoveImportErrorFromConsole(RecordRemove);
    RegisterShowErrorWithMode(RecordShow);
    RemoveErrorWithIdentifierFromConsole(3);
    ShowErrorWithMode(4);
    // TearDown does not name these two hooks, so the test takes them out itself.
    RegisterRemoveImportErrorFromConsole(nullptr);
    RegisterShowErrorWithMode(nullptr);
    EXPECT_EQ(g_Forwarded, (std::vector<int>{3, -4}));
}

TEST(LogAssertEnvironment, EmptyAndUnsetVariablesReadEmpty)
{
    setenv("ORLIM_CLEANED_LOG_FILE", "/tmp/cleaned.log", 1);
    EXPECT_EQ(GetCleanedLogFile(), "/tmp/cleaned.log");
    setenv("ORLIM_CLEANED_LOG_FILE", "", 1);
    EXPECT_EQ(GetCleanedLogFile(), "");
    unsetenv("ORLIM_CLEANED_LOG_FILE");
    EXPECT_EQ(GetStringFromEnv("ORLIM_CLEANED_LOG_FILE"), "");
}
}

namespace
{
    // Shared by the main thread and the worker without a lock, hence atomic.
    std::atomic<bool> g_StopLogging{false};
    std::atomic<int> g_AnyThreadCalls{0};
    std::atomic<int> g_MainOnlyCallsElsewhere{0};

    void AnyThreadCallback(const std::string&, const std::string&, int) { g_AnyThreadCalls.fetch_add(1); }

    void MainThreadOnlyCallback(const std::string&, const std::string&, int)
    {
        // Only calls on the wrong thread are counted; those on the main thread are allowed.
        if (!CurrentThreadIsMainThread())
            g_MainOnlyCallsElsewhere.fetch_add(1);
    }

    void* LogUntilStopped(void*)
    {
        while (!g_StopLogging.load())
            LogString("from worker");
        return nullptr;
    }
}

// The thread flag and the callback have to be taken as a pair. If the worker saw the flag of
// AnyThreadCallback but the pointer of MainThreadOnlyCallback, the latter would run on the worker
// and be counted.
TEST_F(LogAssertTest, ACallbackForTheMainThreadIsNeverCalledFromAnotherWhileCallbacksChange)
{
    g_StopLogging = false;
    g_AnyThreadCalls = 0;
    g_MainOnlyCallsElsewhere = 0;
    Thread thread;
    thread.Run(LogUntilStopped, nullptr);
    // Swaps until the worker has logged through the thread-safe callback a good many times:
    // bounded by time, not by swaps, since the worker may start late on a loaded machine.
    const std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_AnyThreadCalls.load() < 2000 && std::chrono::steady_clock::now() < giveUp)
    {
        RegisterLogCallback(AnyThreadCallback, true);
        RegisterLogCallback(MainThreadOnlyCallback, false);
    }
    // Has to precede the wait, since the worker loops until it sees this flag.
    g_StopLogging = true;
    thread.WaitForExit();
    RegisterLogCallback(nullptr, false);
    // Rules out an empty pass: if no record of the worker had got through, the zero below would
    // prove nothing.
    EXPECT_GT(g_AnyThreadCalls.load(), 0);
    EXPECT_EQ(g_MainOnlyCallsElsewhere.load(), 0);
}

// An error, warning or message of the engine's own code names its source file, from the
// top of the source tree, beside its line.
TEST_F(LogAssertTest, EngineErrorsWarningsAndMessagesNameTheirSourceFile)
{
    // The three calls must stay on consecutive lines directly below, since the expected numbers
    // are line, line + 1 and line + 2.
    const int line = __LINE__ + 1;
    ErrorString("E");
    WarningString("W");
    LogString("L");

    ASSERT_EQ(g_Console.size(), 3u);
    const std::string where = "(Filename: Runtime/Utilities/Tests/LogAssertTests.cpp Line: ";
    EXPECT_EQ(g_Console[0].text, "E\n \n" + where + std::to_string(line) + ")\n\n");
    EXPECT_EQ(g_Console[1].text, "W\n \n" + where + std::to_string(line + 1) + ")\n\n");
    EXPECT_EQ(g_Console[2].text, "L\n \n" + where + std::to_string(line + 2) + ")\n\n");
}

void PrintCrashLine(int)
{
    // Comes before the print, so that the line is written by a thread already marked for the crash
    // report.
    SetConsoleCrashReportThread();
    printf_console("Receiving unhandled NULL exception (%d)\n", 11);
}

// The crash report's first line is written on the signal stack, which a stack overflow
// leaves the handler with; a guard page below a small one shows a frame too deep for it.
TEST_F(ConsoleStreamTest, TheCrashReportLineFitsASmallSignalStack)
{
    RunInChild([] {
        SetUsePlayerLogQuery(PlayerLogOff);
        // Printed beforehand, so the console stream is already chosen when the handler runs.
        printf_console("before\n");
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // The usual size of a signal stack: a line-sized buffer on top of the signal frame does not fit.
        const size_t size = 8192;
        // The extra page lies at the low end, towards which the stack grows. A handler that needs
        // more than the 8192 bytes above runs into it and ends the child with a signal, which
        // RunInChild reports as a failure.
        char* region = static_cast<char*>(mmap(nullptr, page + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (region == MAP_FAILED || mprotect(region, page, PROT_NONE) != 0)
            _exit(5);
        stack_t stack = {};
        stack.ss_sp = region + page;
        stack.ss_size = size;
        struct sigaction action = {};
        action.sa_handler = &PrintCrashLine;
        // Without SA_ONSTACK the handler would run on the ordinary stack and the small size would
        // go untested.
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaltstack(&stack, nullptr) != 0 || sigaction(SIGUSR1, &action, nullptr) != 0)
            _exit(6);
        raise(SIGUSR1);
    });
    EXPECT_EQ(Stdout(), "before\nReceiving unhandled NULL exception (11)\n");
}

// The report's lines as a reader of the log finds them: a frame whose name is longer than
// the report's line still ends its line, so the next frame starts one; and a log that no
// longer takes lines (a full disk) leaves the report on standard output.
TEST_F(ConsoleStreamTest, EveryCrashReportLineEndsItsLineAndAFullLogLeavesThemOnStandardOutput)
{
    struct Case
    {
        const char* name;
        // Null means that no log file is named and the report goes straight to standard output.
        const char* log;
    };
    const Case kCases[] = { { "standard output", nullptr }, { "a full disk", "/dev/full" } };
    const std::string longName(6000, 'n');
    for (const Case& c : kCases)
    {
        RunInChild([&] {
            if (freopen((m_Folder + "/stderr.txt").c_str(), "w", stderr) == nullptr)
                _exit(3);
            if (c.log != nullptr)
                LogOutputToSpecificFile(c.log);
            SetConsoleCrashReportThread();
            printf_console("Obtained %d stack frames.\n", 2);
            printf_console("#%-3d%16p in %s\n", 0, reinterpret_cast<void*>(0x1234), longName.c_str());
            printf_console("#%-3d%16p in %s\n", 1, reinterpret_cast<void*>(0x5678), "main");
        });
        std::istringstream lines(Stdout());
        std::vector<std::string> seen;
        for (std::string line; std::getline(lines, line);)
            seen.push_back(line);
        // A long frame that lost its line break would merge with the next frame and leave only two
        // lines.
        ASSERT_EQ(seen.size(), 3u) << c.name << "\n" << Stdout().substr(0, 200);
        EXPECT_EQ(seen[0], "Obtained 2 stack frames.") << c.name;
        // Only the start is compared, since the long name may be cut short.
        EXPECT_EQ(seen[1].rfind("#0  ", 0), 0u) << c.name;
        // %-3d pads the 1 with two spaces and %16p puts ten before the six characters of 0x5678,
        // which makes the twelve seen here.
        EXPECT_EQ(seen[2], "#1            0x5678 in main") << c.name;
    }
}
