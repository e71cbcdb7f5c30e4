#pragma once

// The player run as a process by the integration tests: its console and exit status.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A program built beside the test program ("OrlimPlayer", "OrlimTestPlayer").
std::filesystem::path PlayerBinary(const char* name = "OrlimPlayer");

// An empty scratch folder for the running test, named from the prefix, holding the test
// player as "OrlimPlayer" and the engine's own shaders as the build wrote them beside it.
std::filesystem::path MakeTestPlayerFolder(const std::string& prefix);

// A failure the player logged, judged as a line of the test's own (ExpectLogged): its log type,
// words and where it was said.
struct PlayerLine
{
    int type;
    std::string message;
    std::string file;
    int line;
};

struct Result
{
    int status = -1;
    // The signal that ended the player, 0 when it exited or was stopped by the test.
    int signal = 0;
    std::string output;
    // Its failures left for JudgePlayerLines, while a JudgePlayersLater lived on the thread that ran it.
    std::vector<PlayerLine> unjudged;
};

// While one lives on a thread, the players it runs keep their failures in Result::unjudged
// instead of judging them at once: runs made on several threads are then each judged under
// the declarations of their own case.
class JudgePlayersLater
{
public:
    JudgePlayersLater();
    ~JudgePlayersLater();
    JudgePlayersLater(const JudgePlayersLater&) = delete;
    JudgePlayersLater& operator=(const JudgePlayersLater&) = delete;
};
// Judges a run's failures under the declarations alive on this thread now.
void JudgePlayerLines(Result& result);

// What RunPlayer does for the player's log, for a test that starts the player itself: the
// records its test build writes, on a descriptor the player inherits, and the judging of its
// outputs by them (and by words) as a line of the test's own. The records are in no file.
class PlayerLogRecords
{
public:
    explicit PlayerLogRecords(const std::filesystem::path& player);
    ~PlayerLogRecords();
    PlayerLogRecords(const PlayerLogRecords&) = delete;
    PlayerLogRecords& operator=(const PlayerLogRecords&) = delete;
    // "ORLIM_TEST_LOG_RECORDS=..." for the player's environment.
    const std::string& Variable() const { return m_Variable; }
    // In the child between fork and exec: the player keeps the descriptor (an async-signal-safe call).
    void HandDown() const;
    // Judges the player's outputs, each named: at once, or kept in "later" while a
    // JudgePlayersLater lives on this thread. A test build that wrote no records fails.
    void Judge(const std::vector<std::pair<std::string, std::string>>& outputs, std::vector<PlayerLine>& later);
    void Judge(const std::vector<std::pair<std::string, std::string>>& outputs);

private:
    std::filesystem::path m_Player;
    int m_Descriptor = -1;
    bool m_TestBuild = false;
    std::string m_Variable;
};

// Runs the player and reads its console. With stopAfter set the player is ended
// once that line appears: a batch player with nothing to quit it runs forever.
// A player that should have ended by itself is killed after a minute; the status
// is then -SIGKILL when it was stopped, -1 for any other death by a signal. A
// user ID of 0 or more runs it as that user (and group), for a root test process.
// The console is standard output: "-logfile" without a value is added unless the
// arguments name a log file themselves.
Result RunPlayer(const std::filesystem::path& player, const std::vector<std::string>& args, const char* stopAfter = nullptr,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}, int runAsUser = -1);
// The same with the arguments exactly as given: the player chooses its console itself.
Result RunPlayerWithArgumentsAsGiven(const std::filesystem::path& player, const std::vector<std::string>& args, const char* stopAfter = nullptr,
                                     const std::vector<std::pair<std::string, std::string>>& environment = {}, int runAsUser = -1);
// The same with the arguments exactly as given, telling "watch" the console so far and the
// player's process ID after each read and every fifth of a second while the player is
// silent: a test drives the player from what it says.
Result RunPlayerWatched(const std::filesystem::path& player, const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::function<void(const std::string& output, int pid)>& watch);

// How many times the piece appears in the text (a line said once, a message never).
size_t CountInText(const std::string& text, const std::string& piece);

// What a shell command prints on its standard output (xdotool's window IDs and the like).
std::string RunCommand(const std::string& command);

// A window manager of the test's own on its X server, as a user's desktop has one.
class WindowManager
{
public:
    ~WindowManager();
    // "" once it manages the display, else why not.
    std::string Start(const std::string& display, const std::filesystem::path& home);
    std::string Run(const std::string& command) const;

    struct Window { std::string id, title; };
    // The windows the manager manages, as "wmctrl -l" lists them.
    std::vector<Window> Windows() const;

private:
    int m_Pid = -1;
    std::string m_Display;
};

// What a failed case of a run prints: "case: " with its name and what is said of the run,
// the log's last 30 lines first (a view that cuts the middle of a long output keeps them),
// the other outputs given, then the whole log.
std::string FailedCaseText(const std::string& name, const std::string& about, const std::string& log, const std::string& others = "");
