/*
 * Checks the rules for declaring log lines by the exit status of whole test programs, since a test
 * that is meant to fail cannot pass in the process that runs it. The ExpectedLogChild tests each
 * play out one situation and skip themselves unless an environment variable is set; the table near
 * the end runs them one by one in a child process with it set and compares the status. The capture
 * test in between runs directly and covers reading while another thread logs.
 */
#include "Runtime/Testing/ChildTestRun.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogAssert.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
// Only its presence is tested, not its value; the parent sets it to 1.
const char* const kChildVariable = "ORLIM_EXPECTED_LOG_CHILD";

// The child tests run only in a process of their own, started by the test below: what they
// check is that process's exit status.
#define CHILD_ONLY() do { if (getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs in a child process"; } while (0)

TEST(ExpectedLogChild, LogsAnErrorItDidNotDeclare)
{
    CHILD_ONLY();
    ErrorString("An error nobody declared");
}

TEST(ExpectedLogChild, FailsAnAssertionItDidNotDeclare)
{
    CHILD_ONLY();
    const int two = 2;
    Assert(two == 3);
}

TEST(ExpectedLogChild, LogsAnExceptionItDidNotDeclare)
{
    CHILD_ONLY();
    DebugStringToFile("NullReferenceException: nobody declared it", 0, __FILE__, __LINE__, kLogScriptException);
}

// The worker is joined before the body ends, so its line arrives while this test is still the
// running one and is charged to it.
TEST(ExpectedLogChild, LogsAnUndeclaredErrorFromAnotherThread)
{
    CHILD_ONLY();
    std::thread worker([] { ErrorString("An error from a worker"); });
    worker.join();
}

TEST(ExpectedLogChild, CapturesAnErrorWithoutDeclaringIt)
{
    CHILD_ONLY();
    TestLogCapture capture;
    ErrorString("A captured error nobody declared");
}

// The declaration gives only part of the message, yet the capture has to return the message whole.
// Capturing and declaring work side by side, and the child exits with 0.
TEST(ExpectedLogChild, CapturesTheErrorItDeclared)
{
    CHILD_ONLY();
    TestLogCapture capture;
    ExpectLogged expected(LogType_Error, "A captured error");
    ErrorString("A captured error, declared");
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"A captured error, declared"});
}

// The third argument is an exact count: with 2 declared, two lines pass, while one or three fail
// the test.
TEST(ExpectedLogChild, DeclaresTwoErrorsAndGetsTwo)
{
    CHILD_ONLY();
    ExpectLogged expected(LogType_Error, "The declared error", 2);
    ErrorString("The declared error, once");
    ErrorString("The declared error, twice");
}

TEST(ExpectedLogChild, DeclaresTwoErrorsAndGetsThree)
{
    CHILD_ONLY();
    TestLogCapture capture;
    ExpectLogged expected(LogType_Error, "The declared error", 2);
    for (int i = 0; i < 3; ++i)
        ErrorString("The declared error");
}

TEST(ExpectedLogChild, DeclaresTwoErrorsAndGetsOne)
{
    CHILD_ONLY();
    ExpectLogged expected(LogType_Error, "The declared error", 2);
    ErrorString("The declared error");
}

TEST(ExpectedLogChild, DeclaresAPatternAndGetsItsLine)
{
    CHILD_ONLY();
    ExpectLoggedMatching expected(LogType_Error, "^Object [0-9]+ is gone$");
    ErrorString("Object 1234 is gone");
}

// The allowance covers the logged line, so it is not undeclared. That leaves the unmatched pattern
// as the one cause of failure: the letter in 12a4 breaks the run of digits.
TEST(ExpectedLogChild, DeclaresAPatternAndGetsAnotherLine)
{
    CHILD_ONLY();
    AllowLogged other(LogType_Error, "Object");
    ExpectLoggedMatching expected(LogType_Error, "^Object [0-9]+ is gone$");
    ErrorString("Object 12a4 is gone");
}

// The skip returns from the body with the declaration unmet. The program's reporter drops an unmet
// declaration when the test has skipped, so the exit status is 0.
TEST(ExpectedLogChild, DeclaresAnErrorThenSkips)
{
    CHILD_ONLY();
    ExpectLogged expected(LogType_Error, "An error the skipped part would log");
    GTEST_SKIP() << "what would log it is not there";
}

// The first line satisfies the declaration, so the failure can come only from the second.
TEST(ExpectedLogChild, DeclaresAnErrorButLogsAnother)
{
    CHILD_ONLY();
    ExpectLogged expected(LogType_Error, "The declared error");
    ErrorString("The declared error");
    ErrorString("Another error");
}

// A declaration is tied to its log type: the same text arriving as an assertion neither satisfies
// it nor is covered by it.
TEST(ExpectedLogChild, DeclaresAnErrorButItComesAsAnAssertion)
{
    CHILD_ONLY();
    ExpectLogged expected(LogType_Error, "The declared error");
    AssertMsg(false, "The declared error");
}

// The declaration holds only for the inner block. The line after it contains the same text and
// still counts as undeclared.
TEST(ExpectedLogChild, LogsAnErrorAfterItsDeclarationEnded)
{
    CHILD_ONLY();
    {
        ExpectLogged expected(LogType_Error, "The declared error");
        ErrorString("The declared error, inside");
    }
    ErrorString("The declared error, outside");
}

TEST(ExpectedLogChild, DeclaresAnErrorThatNeverComes)
{
    CHILD_ONLY();
    ExpectLogged expected(LogType_Error, "An error that never comes");
}

// Without a count, one line or more satisfies a declaration. Here the error is seen twice, once
// from a worker, and the assertion is matched by its expression text.
TEST(ExpectedLogChild, LogsTheErrorsItDeclared)
{
    CHILD_ONLY();
    ExpectLogged expected(LogType_Error, "The declared error");
    ExpectLogged assertion(LogType_Assert, "two == 3");
    ErrorString("The declared error, once");
    std::thread worker([] { ErrorString("The declared error, from a worker"); });
    worker.join();
    const int two = 2;
    Assert(two == 3);
    EXPECT_EQ(expected.Count(), 2);
    EXPECT_EQ(assertion.Count(), 1);
}

// A declaration that would cover any error is refused: the child fails even though the logged line
// fits it. The next test holds a catch-all pattern to the same rule.
TEST(ExpectedLogChild, DeclaresAnEmptyText)
{
    CHILD_ONLY();
    ExpectLogged everything(LogType_Error, "");
    ErrorString("Any error at all");
}

TEST(ExpectedLogChild, DeclaresAPatternEveryMessageMatches)
{
    CHILD_ONLY();
    ExpectLoggedMatching everything(LogType_Error, ".*");
    ErrorString("Any error at all");
}

// A negative count is no way to ask for any number of lines; it fails the test as well.
TEST(ExpectedLogChild, DeclaresANegativeCount)
{
    CHILD_ONLY();
    ExpectLogged unbounded(LogType_Error, "Any error", -1);
    ErrorString("Any error at all");
}

TEST(ExpectedLogChild, CapturesAnAssertionWithoutDeclaringIt)
{
    CHILD_ONLY();
    TestLogCapture capture;
    const int two = 2;
    Assert(two == 3);
}

TEST(ExpectedLogChild, CapturesAnExceptionWithoutDeclaringIt)
{
    CHILD_ONLY();
    TestLogCapture capture;
    DebugStringToFile("NullReferenceException: captured, nobody declared it", 0, __FILE__, __LINE__, kLogScriptException);
}

TEST(ExpectedLogChild, CapturesAnErrorFromAnotherThreadWithoutDeclaringIt)
{
    CHILD_ONLY();
    TestLogCapture capture;
    std::thread worker([] { ErrorString("A captured error from a worker"); });
    worker.join();
}

// Unlike a declaration, an allowance has no minimum, so a test that logs nothing passes.
TEST(ExpectedLogChild, AllowsAnErrorThatMayNotCome)
{
    CHILD_ONLY();
    AllowLogged allowed(LogType_Error, "An error that may come");
}

TEST(ExpectedLogChild, LogsWarningsAndMessagesFreely)
{
    CHILD_ONLY();
    WarningString("A warning nobody declared");
    LogString("A message nobody declared");
}

// A worker logs into the capture while the test reads it: every read is a whole prefix
// of what the worker logged, in order.
TEST(LogCapture, ReadsWhileAnotherThreadLogsSeeAWholePrefixInOrder)
{
    const int kLines = 2000;
    TestLogCapture capture;
    // The worker's lines are errors, so all 2000 have to be declared or this test would itself
    // fail.
    ExpectLogged expected(LogType_Error, "Worker line ", kLines);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            ErrorString(("Worker line " + std::to_string(i)).c_str());
        done = true;
    });
    size_t seen = 0;
    bool ordered = true;
    // Both conditions are needed: the worker may be done while its last lines are still unread,
    // and the loop must run until they have been checked.
    while (!done || seen < static_cast<size_t>(kLines))
    {
        // Messages are read before entries. The worker can log between the two reads, so 10
        // messages may meet 12 entries but never fewer than 10, which keeps the entries index
        // below in range.
        const std::vector<std::string> messages = capture.Messages();
        const std::vector<TestLogCapture::Entry> entries = capture.Entries();
        ASSERT_GE(messages.size(), seen);
        ASSERT_GE(entries.size(), messages.size());
        // Lines before seen were checked on an earlier pass, so each pass compares only the new
        // ones.
        for (size_t i = seen; i < messages.size() && ordered; ++i)
            ordered = messages[i] == "Worker line " + std::to_string(i) && entries[i].message == messages[i];
        ASSERT_TRUE(ordered) << "a read saw a line out of order or torn";
        seen = messages.size();
    }
    worker.join();
    EXPECT_EQ(capture.Messages().size(), static_cast<size_t>(kLines));
}

TEST(ExpectedLog, AnUndeclaredErrorAssertionOrExceptionFailsTheTest)
{
    struct Case { const char* test; int status; };
    // Status 1 means the child run failed and 0 that it passed. A new child test is run for real
    // only once it has a row here; otherwise it just skips.
    const Case kCases[] = {
        {"LogsAnErrorItDidNotDeclare", 1},
        {"FailsAnAssertionItDidNotDeclare", 1},
        {"LogsAnExceptionItDidNotDeclare", 1},
        {"LogsAnUndeclaredErrorFromAnotherThread", 1},
        {"CapturesAnErrorWithoutDeclaringIt", 1},
        {"CapturesAnAssertionWithoutDeclaringIt", 1},
        {"CapturesAnExceptionWithoutDeclaringIt", 1},
        {"CapturesAnErrorFromAnotherThreadWithoutDeclaringIt", 1},
        {"DeclaresAnEmptyText", 1},
        {"DeclaresAPatternEveryMessageMatches", 1},
        {"DeclaresANegativeCount", 1},
        {"CapturesTheErrorItDeclared", 0},
        {"DeclaresAnErrorThenSkips", 0},
        {"DeclaresTwoErrorsAndGetsTwo", 0},
        {"DeclaresTwoErrorsAndGetsThree", 1},
        {"DeclaresTwoErrorsAndGetsOne", 1},
        {"DeclaresAPatternAndGetsItsLine", 0},
        {"DeclaresAPatternAndGetsAnotherLine", 1},
        {"DeclaresAnErrorButLogsAnother", 1},
        {"DeclaresAnErrorButItComesAsAnAssertion", 1},
        {"LogsAnErrorAfterItsDeclarationEnded", 1},
        {"DeclaresAnErrorThatNeverComes", 1},
        {"LogsTheErrorsItDeclared", 0},
        {"AllowsAnErrorThatMayNotCome", 0},
        {"LogsWarningsAndMessagesFreely", 0},
    };
    // The process id keeps parallel runs of this program from sharing the file. The children run
    // one after another and are all given this same path.
    const std::string errors = ::testing::TempDir() + "ExpectedLogChild-" + std::to_string(getpid()) + ".txt";
    for (const Case& c : kCases)
        EXPECT_EQ(RunTestInChild(std::string("ExpectedLogChild.") + c.test, {{kChildVariable, "1"}}, errors), c.status) << c.test;
    // A program whose declarations are still to be written only reports its lines.
    EXPECT_EQ(RunTestInChild("ExpectedLogChild.LogsAnErrorItDidNotDeclare", {{kChildVariable, "1"}, {"ORLIM_UNDECLARED_LOG_LINES", "report"}}, errors), 0);
    // Report mode softens only undeclared lines. A declaration that is never met still fails the
    // program.
    EXPECT_EQ(RunTestInChild("ExpectedLogChild.DeclaresAnErrorThatNeverComes", {{kChildVariable, "1"}, {"ORLIM_UNDECLARED_LOG_LINES", "report"}}, errors), 1);
    unlink(errors.c_str());
}
}
