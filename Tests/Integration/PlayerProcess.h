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

struct Result
{
    int status = -1;
    // The signal that ended the player, 0 when it exited or was stopped by the test.
    int signal = 0;
    std::string output;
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
