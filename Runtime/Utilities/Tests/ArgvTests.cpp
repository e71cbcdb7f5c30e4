#include <gtest/gtest.h>
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
typedef std::vector<std::string> Strings;

// Keeps the argument texts alive while they are the stored command line.
class CommandLine
{
public:
    CommandLine(std::initializer_list<const char*> arguments) : m_Arguments(arguments)
    {
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
    }
    ~CommandLine() { SetupArgv(0, nullptr); }

private:
    std::vector<const char*> m_Arguments;
};

std::vector<std::string> s_Logged;
void RecordLog(const std::string& condition, const std::string&, int type)
{
    s_Logged.push_back(std::to_string(type) + ":" + condition);
}
}

TEST(Argv, OptionsMatchWholeArgumentsIgnoringCase)
{
    CommandLine line{"/path/to/-player", "-BatchMode", "--automated", "-popupwindow=1", "-Force-OpenGL", "batchmode"};
    struct Case { const char* name; bool present; };
    const Case kCases[] = {
        {"batchmode", true}, {"BATCHMODE", true}, {"automated", false}, {"popupwindow", false},
        {"force-opengl", true}, {"force", false}, {"", false}, {"player", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(HasARGV(c.name), c.present) << c.name;
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsHumanControllingUs());
}

TEST(Argv, ProgramPathTakesPartInTheSearch)
{
    CommandLine line{"-automated"};
    EXPECT_TRUE(HasARGV("automated"));
    EXPECT_FALSE(IsHumanControllingUs());
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(GetAllArguments().empty());
}

TEST(Argv, ValuesRunToTheNextOption)
{
    CommandLine line{"program", "-screen-width", "1024", "768", "-x", "-logfile", "-batchmode",
                     "-screen-height", "600", "-screen-height", "480", "-vrmode"};
    struct Case { const char* name; Strings values; };
    const Case kCases[] = {
        {"screen-width", {"1024", "768"}},
        {"logfile", {}},
        {"screen-height", {"600"}}, // only the first occurrence counts
        {"vrmode", {}},             // last argument
        {"missing", {}},
        {"x", {}},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(GetValuesForARGV(c.name), c.values) << c.name;
        EXPECT_EQ(GetFirstValueForARGV(c.name), c.values.empty() ? "" : c.values[0]) << c.name;
    }
    EXPECT_TRUE(HasARGV("logfile"));
    EXPECT_TRUE(IsBatchmode());
    EXPECT_EQ(GetAllArguments().size(), 11u);
    EXPECT_EQ(GetAllArguments()[0], "-screen-width");
    EXPECT_EQ(GetArgc(), 12);
}

TEST(Argv, SwitchesAreEvaluatedOnce)
{
    struct Case { std::vector<const char*> arguments; bool batch; bool human; bool unitTests; };
    const Case kCases[] = {
        {{"p"}, false, true, false},
        {{"p", "-BATCHMODE"}, true, false, false},
        {{"p", "-batchmode", "-automated"}, true, false, false},
        {{"p", "-automated"}, false, false, false},
        {{"p", "-rununittests"}, false, true, true},
        {{}, false, true, false},
    };
    for (const Case& c : kCases)
    {
        SetupArgv(int(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(IsBatchmode(), c.batch);
        EXPECT_EQ(IsHumanControllingUs(), c.human);
        EXPECT_EQ(IsRunningUnitTests(), c.unitTests);
    }
    const char* arguments[] = {"p"};
    SetupArgv(1, arguments);
    SetIsBatchmode(true);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsHumanControllingUs());
    SetupArgv(0, nullptr);
    EXPECT_FALSE(IsBatchmode());
}

TEST(Argv, RelaunchArgumentsAreCopied)
{
    Strings arguments{"-a", "b"};
    SetRelaunchApplicationArguments(arguments);
    arguments.push_back("c");
    EXPECT_EQ(GetRelaunchApplicationArguments(), (Strings{"-a", "b"}));
    SetRelaunchApplicationArguments({});
    EXPECT_TRUE(GetRelaunchApplicationArguments().empty());
}

TEST(Argv, BatchModeErrorLogsAndOnlyBatchModeAborts)
{
    CommandLine line{"program"};
    s_Logged.clear();
    ExpectLogged compileFailed(LogType_Error, "Shader compile failed");
    AllowLogged missingData(LogType_Error, "Missing data");
    RegisterLogCallback(RecordLog, true);
    CheckBatchModeErrorString("");
    CheckBatchModeErrorString("Shader compile failed");
    RegisterLogCallback(nullptr, true);
    ASSERT_EQ(s_Logged.size(), 1u);
    EXPECT_EQ(s_Logged[0], "0:Shader compile failed");

    SetIsBatchmode(true);
    EXPECT_EXIT(CheckBatchModeErrorString("Missing data"), testing::ExitedWithCode(1), "");
    CheckBatchModeErrorString(""); // nothing to report: carries on
}

TEST(Argv, SelfTestEntryPointsDoNothing)
{
    EXPECT_FALSE(IsExecutingUnitTests());
    EXPECT_EQ(RunUnitTests(), 0);
    EXPECT_EQ(RunUnitTests({"Argv"}), 0);
    RunUnitTestsIfRequiredAndExit();
    ExpectLogMessageTriggeredByTest(0, "x");
}
