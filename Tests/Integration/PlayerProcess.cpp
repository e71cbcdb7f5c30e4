#include "Tests/Integration/PlayerProcess.h"

#include <gtest/gtest.h>
#include "Runtime/Testing/ExpectedLog.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path PlayerBinary(const char* name)
{
    return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

fs::path MakeTestPlayerFolder(const std::string& prefix)
{
    const fs::path root = PlayerBinary().parent_path() / "IntegrationScratch" /
        (prefix + "-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    std::error_code error;
    fs::create_hard_link(PlayerBinary("OrlimTestPlayer"), root / "OrlimPlayer", error);
    if (error)
        fs::copy_file(PlayerBinary("OrlimTestPlayer"), root / "OrlimPlayer");
    fs::create_directory_symlink(PlayerBinary().parent_path() / "Resources", root / "Resources");
    return root;
}

Result RunPlayer(const fs::path& player, const std::vector<std::string>& args, const char* stopAfter,
                 const std::vector<std::pair<std::string, std::string>>& environment, int runAsUser)
{
    std::vector<std::string> withConsole = args;
    if (std::find(args.begin(), args.end(), "-logfile") == args.end())
        withConsole.push_back("-logfile");
    return RunPlayerWithArgumentsAsGiven(player, withConsole, stopAfter, environment, runAsUser);
}

namespace
{
    // The player's log carries no line types: a failure is known by what the engine writes
    // for one. The GL extension lists name an error extension among the rest. The sound
    // library's own complaints on the error stream, when it probes a card this machine lacks,
    // are not the player's log.
    // "SomeException: …" or a line ending in the name, the name a word of its own. A plain search:
    // a pattern matcher that recurses per character would meet the long lines some tests log.
    bool NamesAnException(const std::string& line)
    {
        const std::string word = "Exception";
        for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1))
        {
            const size_t end = at + word.size();
            if (end != line.size() && line.compare(end, 2, ": ") != 0)
                continue;
            size_t start = at;
            while (start > 0 && (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_' || line[start - 1] == '.'))
                --start;
            // The name starts at a letter that does not follow one.
            const auto letter = [&](size_t i) { return std::isalpha(static_cast<unsigned char>(line[i])) || line[i] == '_'; };
            for (size_t first = start; first <= at; ++first)
                if (letter(first) && (first == 0 || !letter(first - 1)))
                    return true;
        }
        return false;
    }

    bool FailureLineType(const std::string& line, LogType& type)
    {
        if (line.rfind("ALSA lib ", 0) == 0)
            return false;
        static const std::regex crash("^Obtained [0-9]+ stack frames\\.");
        if (line.find("Assertion failed") != std::string::npos)
            type = LogType_Assert;
        else if (NamesAnException(line))
            type = LogType_Exception;
        else if (std::regex_search(line, crash))
            type = LogType_Error;
        else
        {
            // The word, not a piece of a longer name (a test's folder may be named for one).
            static const std::regex error("(^|[^A-Za-z])(error|Error|ERROR)([^a-z]|$)");
            const bool extensions = line.find("Extensions:") != std::string::npos || line.rfind("  GL_", 0) == 0;
            if (extensions || !std::regex_search(line, error))
                return false;
            type = LogType_Error;
        }
        return true;
    }

    struct LogRecord
    {
        LogType type;
        int line;
        std::string file;
        std::string message;
    };

    // What the test build of the player wrote to its records file; false when it wrote none
    // (another program, or a player that never got so far).
    bool ReadLogRecords(const fs::path& path, std::vector<LogRecord>& records)
    {
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        bool started = false;
        for (size_t at = 0; at < text.size();)
        {
            size_t end = text.find('\0', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string entry = text.substr(at, end - at);
            at = end + 1;
            if (entry == "start")
            {
                started = true;
                continue;
            }
            const size_t newline = entry.find('\n');
            std::istringstream head(entry.substr(0, newline));
            int type = 0;
            LogRecord record;
            head >> type >> record.line;
            std::getline(head >> std::ws, record.file);
            record.type = LogType(type);
            record.message = newline == std::string::npos ? std::string() : entry.substr(newline + 1);
            records.push_back(std::move(record));
        }
        return started;
    }

    bool EndsAFileAndLine(const std::string& line)
    {
        const size_t at = line.rfind(" Line: ");
        return !line.empty() && line.back() == ')' && at != std::string::npos &&
               (line.find("(Filename: ") != std::string::npos || line.find("(Error: ") != std::string::npos);
    }

    // The lines of a text the player wrote that are not its log's records, each with its number:
    // the crash report, the sound library's stderr, the engine's plain console prints. A record
    // ends with its file and line; one of several lines starts with its message's first line.
    std::vector<std::pair<int, std::string>> LinesOutsideTheLog(const std::string& text, const std::vector<LogRecord>* records)
    {
        std::vector<std::string> firstLines;
        if (records != nullptr)
            for (const LogRecord& record : *records)
                firstLines.push_back(record.message.substr(0, record.message.find('\n')));
        std::sort(firstLines.begin(), firstLines.end());
        std::vector<std::pair<int, std::string>> outside;
        std::istringstream lines(text);
        int number = 0;
        bool inRecord = false;
        for (std::string line; std::getline(lines, line);)
        {
            ++number;
            if (records == nullptr)
                outside.emplace_back(number, line);
            else if (inRecord || EndsAFileAndLine(line))
                inRecord = inRecord && line.rfind("(Filename: ", 0) != 0 && line.rfind("(Error: ", 0) != 0;
            else if (std::binary_search(firstLines.begin(), firstLines.end(), line))
                inRecord = true;
            else
                outside.emplace_back(number, line);
        }
        return outside;
    }

    // Each failure the player logged must be one the test declares (ExpectLogged): a record by
    // its type, a line outside the log (or of a player that wrote no records) by its words.
    void JudgeFailureLines(const std::vector<std::pair<std::string, std::string>>& texts, const fs::path& recordsPath)
    {
        std::vector<LogRecord> records;
        const bool typed = ReadLogRecords(recordsPath, records);
        for (const LogRecord& record : records)
            ObserveLoggedLine(record.type, record.message.c_str(), record.file.c_str(), record.line);
        for (const std::pair<std::string, std::string>& text : texts)
            for (const std::pair<int, std::string>& line : LinesOutsideTheLog(text.second, typed ? &records : nullptr))
            {
                LogType type;
                if (FailureLineType(line.second, type))
                    ObserveLoggedLine(type, line.second.c_str(), text.first.c_str(), line.first);
            }
    }

    // The file a player's log goes to, if its options name one.
    fs::path LogFileNamed(const std::vector<std::string>& args)
    {
        const auto option = std::find(args.begin(), args.end(), "-logfile");
        if (option == args.end() || option + 1 == args.end() || *(option + 1) == "-" || (option + 1)->rfind("-", 0) == 0)
            return fs::path();
        return *(option + 1);
    }

    fs::path MakeRecordsFile()
    {
        static std::atomic<int> s_Runs(0);
        const fs::path path = PlayerBinary().parent_path() / "IntegrationScratch" /
                              ("log-records-" + std::to_string(getpid()) + "-" + std::to_string(s_Runs++));
        fs::create_directories(path.parent_path());
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (file >= 0)
        {
            // A player run as another user writes it too.
            fchmod(file, 0666);
            close(file);
        }
        return path;
    }

    Result RunPlayerProcess(const fs::path& player, const std::vector<std::string>& args, const char* stopAfter,
                            const std::vector<std::pair<std::string, std::string>>& environment, int runAsUser,
                            const std::function<void(const std::string& output, int pid)>& watch)
    {
        // Everything the child needs is made here: between fork and exec the child may only
        // make calls that take no lock, since another thread of this program may have held the
        // engine's allocator at the fork, which would stop the child before it runs the player.
        std::string program = player.string();
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        argv.push_back(program.data());
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const fs::path recordsPath = MakeRecordsFile();
        std::vector<std::string> variables{ "ORLIM_TEST_LOG_RECORDS=" + recordsPath.string() };
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "ORLIM_TEST_LOG_RECORDS" &&
                std::none_of(environment.begin(), environment.end(), [&](const std::pair<std::string, std::string>& given) { return given.first == name; }))
                variables.push_back(entry);
        }
        // A name given twice takes its last value, as setting it twice would.
        for (const std::pair<std::string, std::string>& variable : environment)
        {
            const std::string entry = variable.first + "=" + variable.second;
            const auto same = std::find_if(variables.begin(), variables.end(),
                                           [&](const std::string& kept) { return kept.compare(0, variable.first.size() + 1, variable.first + "=") == 0; });
            if (same != variables.end())
                *same = entry;
            else
                variables.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

        int pipeFds[2];
        // Close-on-exec: a player started at the same time from another thread must not
        // inherit this pipe's write end and keep it open.
        EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        pid_t pid = fork();
        if (pid == 0)
        {
            dup2(pipeFds[1], 1);
            dup2(pipeFds[1], 2);
            dup2(devNull, 0);
            if (runAsUser >= 0 && (setgid(gid_t(runAsUser)) != 0 || setuid(uid_t(runAsUser)) != 0))
                _exit(126);
            // A watching test may attach a debugger, which is not the player's ancestor: where
            // only ancestors may trace, the player allows it. The setting outlives the exec;
            // without that restriction the call fails and nothing is needed.
            if (watch)
                prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(devNull);
        close(pipeFds[1]);
        Result result;
        char buffer[4096];
        bool stopped = false;
        // A player that should have ended by itself is ended after a minute and
        // reported as killed, so that a broken quit path fails instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            pollfd readable = { pipeFds[0], POLLIN, 0 };
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            // A watching test is told of the console at least every fifth of a second.
            const long long wait = watch ? std::min<long long>(200, left) : left;
            const int ready = stopped ? 1 : left <= 0 ? 0 : poll(&readable, 1, static_cast<int>(wait));
            if (watch && !stopped)
                watch(result.output, int(pid));
            if (!stopped && ready == 0 && watch && left > 200)
                continue;
            if (!stopped && ready == 0)
            {
                kill(pid, SIGKILL);
                stopped = true;
                result.output += "\n[killed: the player did not end within a minute]\n";
                continue;
            }
            ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            result.output.append(buffer, static_cast<size_t>(count));
            if (stopAfter != nullptr && !stopped && result.output.find(stopAfter) != std::string::npos)
            {
                kill(pid, SIGKILL);
                stopped = true;
            }
        }
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : (stopped ? -SIGKILL : -1);
        result.signal = WIFSIGNALED(status) && !stopped ? WTERMSIG(status) : 0;
        std::vector<std::pair<std::string, std::string>> texts{ { "the player's console", result.output } };
        const fs::path logFile = LogFileNamed(args);
        // Only a file: a test may name a folder, a device or a file it cannot write.
        std::error_code notAFile;
        if (!logFile.empty() && fs::is_regular_file(logFile, notAFile))
        {
            std::ifstream file(logFile, std::ios::binary);
            if (file)
                texts.emplace_back("the player's log file", std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        }
        JudgeFailureLines(texts, recordsPath);
        std::error_code ignored;
        fs::remove(recordsPath, ignored);
        return result;
    }
}

Result RunPlayerWithArgumentsAsGiven(const fs::path& player, const std::vector<std::string>& args, const char* stopAfter,
                                     const std::vector<std::pair<std::string, std::string>>& environment, int runAsUser)
{
    return RunPlayerProcess(player, args, stopAfter, environment, runAsUser, nullptr);
}

Result RunPlayerWatched(const fs::path& player, const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::function<void(const std::string& output, int pid)>& watch)
{
    return RunPlayerProcess(player, args, nullptr, environment, -1, watch);
}

std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

WindowManager::~WindowManager()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
}

std::string WindowManager::Start(const std::string& display, const fs::path& home)
{
    m_Display = display;
    m_Pid = fork();
    if (m_Pid == 0)
    {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100; ++i)
    {
        if (Run("wmctrl -m").find("Name:") != std::string::npos)
            return std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "openbox did not start (are the openbox and wmctrl packages installed?)";
}

std::string WindowManager::Run(const std::string& command) const { return RunCommand("DISPLAY=" + m_Display + " " + command + " 2>/dev/null"); }

std::vector<WindowManager::Window> WindowManager::Windows() const
{
    std::vector<Window> windows;
    std::istringstream lines(Run("wmctrl -l"));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        Window window;
        std::string desktop, host;
        fields >> window.id >> desktop >> host;
        std::getline(fields >> std::ws, window.title);
        if (!window.id.empty())
            windows.push_back(window);
    }
    return windows;
}

size_t CountInText(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

std::string FailedCaseText(const std::string& name, const std::string& about, const std::string& log, const std::string& others)
{
    size_t from = log.size();
    for (int lines = 0; lines < 30 && from != 0; ++lines)
    {
        const size_t newline = from >= 2 ? log.rfind('\n', from - 2) : std::string::npos;
        from = newline == std::string::npos ? 0 : newline + 1;
    }
    return "case: " + name + about + "\n--- the log's last lines ---\n" + log.substr(from) + others + "--- the whole log ---\n" + log +
           "--- case: " + name + " ---";
}
