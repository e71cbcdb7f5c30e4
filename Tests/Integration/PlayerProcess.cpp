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
#include <cstring>
#include <map>
#include <mutex>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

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

    const std::regex& CrashReportStart()
    {
        static const std::regex crash("^Obtained [0-9]+ stack frames\\.");
        return crash;
    }

    bool FailureLineType(const std::string& line, LogType& type)
    {
        if (line.rfind("ALSA lib ", 0) == 0)
            return false;
        const std::regex& crash = CrashReportStart();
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

    // What the test build of the player wrote to its records; false when it wrote no "start"
    // (another program, or a player that never got so far or could not write them).
    bool ReadLogRecords(int descriptor, std::vector<LogRecord>& records)
    {
        std::string text;
        char buffer[65536];
        for (off_t at = 0;;)
        {
            const ssize_t count = pread(descriptor, buffer, sizeof(buffer), at);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            text.append(buffer, size_t(count));
            at += count;
        }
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

    std::vector<std::string> SplitLines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (!text.empty() && text.back() == '\n')
            lines.emplace_back();
        if (lines.empty())
            lines.emplace_back();
        return lines;
    }

    // A record as the log writes it: its message's lines, its file and line; "left" counts the
    // records of the same words and place not yet found in the console.
    struct RecordShape
    {
        std::vector<std::string> message;
        std::string where;
        int left = 0;
    };

    // Whether the console's lines from "at" on are the record as the log writes it: its message,
    // a stack trace the record does not carry, then its file and line. Returns the lines it takes, 0 if none.
    size_t LinesOfRecord(const std::vector<std::string>& console, size_t at, const RecordShape& record)
    {
        const std::string& where = record.where;
        const auto closes = [&](const std::string& line, size_t from) {
            if (line.size() < from + where.size() || line.compare(line.size() - where.size(), where.size(), where) != 0)
                return false;
            const std::string open = line.substr(from, line.size() - where.size() - from);
            if (open == "(")
                return true;
            // "(Error: <number> " before the file.
            if (open.rfind("(Error: ", 0) != 0 || open.size() < 10 || open.back() != ' ')
                return false;
            const std::string number = open.substr(8, open.size() - 9);
            return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-'; });
        };
        const std::vector<std::string>& message = record.message;
        // One line: "<message> (Filename: … Line: N)".
        if (message.size() == 1 && at < console.size() && console[at].rfind(message[0] + " ", 0) == 0 && closes(console[at], message[0].size() + 1))
            return 1;
        // Several: the message's lines, the last with a space after it when no stack trace
        // follows, then the trace, then "(Filename: … Line: N)" on a line of its own.
        if (at + message.size() > console.size())
            return 0;
        for (size_t i = 0; i + 1 < message.size(); ++i)
            if (console[at + i] != message[i])
                return 0;
        const std::string& last = console[at + message.size() - 1];
        if (last == message.back() + " " && at + message.size() < console.size() && closes(console[at + message.size()], 0))
            return message.size() + 1;
        if (last != message.back())
            return 0;
        // A stack trace: what the engine's script runtime appends, a few hundred lines at most.
        for (size_t end = at + message.size(); end < console.size() && end < at + message.size() + 400; ++end)
        {
            // No trace holds a crash report or an assertion: those are the player's lines.
            const std::string& line = console[end];
            if (line.find("Assertion failed") != std::string::npos || (line.rfind("Obtained ", 0) == 0 && std::regex_search(line, CrashReportStart())))
                return 0;
            if (closes(line, 0))
                return end - at + 1;
            if (!line.empty() && line.back() == ' ' && end + 1 < console.size() && closes(console[end + 1], 0))
                return end - at + 2;
        }
        return 0;
    }

    // The lines of a text the player wrote that are not its log's records, each with its number:
    // the crash report, the sound library's stderr, the engine's plain console prints. A line is
    // taken for a record only when a record of those words, file and line came, each record once.
    std::vector<std::pair<int, std::string>> LinesOutsideTheLog(const std::string& text, const std::vector<LogRecord>* records)
    {
        std::vector<std::string> console;
        {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                console.push_back(line);
        }
        // The records by their words and place, found by their first line.
        std::map<std::pair<std::string, std::string>, size_t> shapeOf;
        std::vector<RecordShape> shapes;
        std::multimap<std::string, size_t> byFirstLine;
        if (records != nullptr)
            for (const LogRecord& record : *records)
            {
                const std::string where = "Filename: " + record.file + " Line: " + std::to_string(record.line) + ")";
                const auto found = shapeOf.emplace(std::make_pair(record.message, where), shapes.size());
                if (found.second)
                {
                    shapes.push_back({ SplitLines(record.message), where, 0 });
                    byFirstLine.emplace(shapes.back().message.front(), found.first->second);
                }
                ++shapes[found.first->second].left;
            }
        std::vector<std::pair<int, std::string>> outside;
        for (size_t at = 0; at < console.size();)
        {
            size_t length = 0;
            if (records != nullptr)
            {
                // The first line as it stands, or with the one-line record's file and line cut off.
                std::vector<std::string> firsts{ console[at] };
                for (const char* opening : { " (Filename: ", " (Error: " })
                    for (size_t cut = console[at].find(opening); cut != std::string::npos; cut = console[at].find(opening, cut + 1))
                        firsts.push_back(console[at].substr(0, cut));
                for (const std::string& first : firsts)
                {
                    const auto candidates = byFirstLine.equal_range(first);
                    for (auto candidate = candidates.first; candidate != candidates.second && length == 0; ++candidate)
                    {
                        RecordShape& shape = shapes[candidate->second];
                        if (shape.left > 0 && (length = LinesOfRecord(console, at, shape)) != 0)
                            --shape.left;
                    }
                    if (length != 0)
                        break;
                }
            }
            if (length == 0)
            {
                outside.emplace_back(int(at + 1), console[at]);
                length = 1;
            }
            at += length;
        }
        return outside;
    }

    // Each failure the player logged must be one the test declares (ExpectLogged): a record by
    // its type, a line outside the log (or of a player that wrote no records) by its words. The
    // test build must have written its records: without them its lines would go by words only.
    thread_local int t_JudgingLater = 0;

    void JudgeFailureLines(const std::vector<std::pair<std::string, std::string>>& texts, int recordsDescriptor, bool testBuild,
                           const fs::path& player, std::vector<PlayerLine>& failures)
    {
        std::vector<LogRecord> records;
        const bool typed = ReadLogRecords(recordsDescriptor, records);
        if (testBuild && !typed)
            ADD_FAILURE() << "The test build of the player (" << player.string() << ") wrote no \"start\" to its log records: its lines cannot be judged by their types";
        // A record lost after the start: its line would be judged by its words alone.
        for (const std::pair<std::string, std::string>& text : texts)
            if (typed && text.second.find("The test build lost log records (") != std::string::npos)
            {
                ADD_FAILURE() << "The test build of the player (" << player.string() << ") lost log records: some of its lines cannot be judged by their types\n"
                              << text.second.substr(text.second.find("The test build lost log records ("), 120);
                break;
            }
        for (const LogRecord& record : records)
            failures.push_back({ record.type, record.message, record.file, record.line });
        for (const std::pair<std::string, std::string>& text : texts)
            for (const std::pair<int, std::string>& line : LinesOutsideTheLog(text.second, typed ? &records : nullptr))
            {
                LogType type;
                if (FailureLineType(line.second, type))
                    failures.push_back({ type, line.second, text.first, line.first });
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

    // The records go to a file of the test's own that has no name: made owner-only and unlinked at
    // once, so nothing is left behind whatever ends the run or this program. The player inherits
    // the descriptor, so it writes there whoever it runs as and whatever its folders allow.
    int MakeRecordsFile()
    {
        const fs::path folder = PlayerBinary().parent_path() / "IntegrationScratch";
        fs::create_directories(folder);
        std::string name = (folder / ("log-records-" + std::to_string(getpid()) + "-XXXXXX")).string();
        const int file = mkostemp(name.data(), O_CLOEXEC | O_APPEND);
        EXPECT_GE(file, 0) << "no records file in " << folder.string() << ": " << std::strerror(errno);
        if (file >= 0)
            unlink(name.c_str());
        return file;
    }

    // Whether two open files of the same size hold the same bytes.
    bool SameContent(int a, int b)
    {
        std::vector<char> blockA(1 << 16), blockB(1 << 16);
        for (;;)
        {
            const ssize_t readA = read(a, blockA.data(), blockA.size());
            if (readA < 0)
                return false;
            ssize_t readB = 0;
            while (readB < readA)
            {
                const ssize_t more = read(b, blockB.data() + readB, size_t(readA - readB));
                if (more <= 0)
                    return false;
                readB += more;
            }
            if (readA == 0)
                return read(b, blockB.data(), 1) == 0;
            if (std::memcmp(blockA.data(), blockB.data(), size_t(readA)) != 0)
                return false;
        }
    }

    // Whether the program is the test build of the player, installed under any name. Copies
    // are played hundreds of times from several threads, so each file's answer is kept: a
    // file changed since (size or time) is compared again.
    bool IsTestBuild(const fs::path& program)
    {
        struct stat given, test;
        const fs::path testBuild = PlayerBinary("OrlimTestPlayer");
        if (stat(program.c_str(), &given) != 0 || stat(testBuild.c_str(), &test) != 0)
            return false;
        if (given.st_dev == test.st_dev && given.st_ino == test.st_ino)
            return true;
        if (given.st_size != test.st_size)
            return false;
        using Key = std::tuple<dev_t, ino_t, off_t, long, long, dev_t, ino_t, long, long>;
        const Key key{ given.st_dev, given.st_ino, given.st_size, given.st_mtim.tv_sec, given.st_mtim.tv_nsec,
                       test.st_dev, test.st_ino, test.st_mtim.tv_sec, test.st_mtim.tv_nsec };
        static std::mutex lock;
        static std::map<Key, bool> answers;
        std::lock_guard<std::mutex> hold(lock);
        const auto known = answers.find(key);
        if (known != answers.end())
            return known->second;
        const int a = open(program.c_str(), O_RDONLY | O_CLOEXEC), b = open(testBuild.c_str(), O_RDONLY | O_CLOEXEC);
        const bool same = a >= 0 && b >= 0 && SameContent(a, b);
        if (a >= 0)
            close(a);
        if (b >= 0)
            close(b);
        answers.emplace(key, same);
        return same;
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
        PlayerLogRecords records(player);
        std::vector<std::string> variables{ records.Variable() };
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
            records.HandDown();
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
        records.Judge(texts, result.unjudged);
        return result;
    }
}

JudgePlayersLater::JudgePlayersLater() { ++t_JudgingLater; }

JudgePlayersLater::~JudgePlayersLater() { --t_JudgingLater; }

PlayerLogRecords::PlayerLogRecords(const fs::path& player)
    : m_Player(player), m_Descriptor(MakeRecordsFile()), m_TestBuild(IsTestBuild(player)),
      m_Variable("ORLIM_TEST_LOG_RECORDS=fd:" + std::to_string(m_Descriptor))
{
}

PlayerLogRecords::~PlayerLogRecords()
{
    if (m_Descriptor >= 0)
        close(m_Descriptor);
}

void PlayerLogRecords::HandDown() const
{
    // The one descriptor of this program's that the player keeps.
    if (m_Descriptor >= 0)
        fcntl(m_Descriptor, F_SETFD, 0);
}

void PlayerLogRecords::Judge(const std::vector<std::pair<std::string, std::string>>& outputs, std::vector<PlayerLine>& later)
{
    Result judged;
    JudgeFailureLines(outputs, m_Descriptor, m_TestBuild, m_Player, judged.unjudged);
    if (t_JudgingLater == 0)
        JudgePlayerLines(judged);
    later.insert(later.end(), judged.unjudged.begin(), judged.unjudged.end());
}

void PlayerLogRecords::Judge(const std::vector<std::pair<std::string, std::string>>& outputs)
{
    std::vector<PlayerLine> later;
    Judge(outputs, later);
    // No test keeps them for later here: a caller that does takes the other form.
    for (const PlayerLine& line : later)
        ObserveLoggedLine(LogType(line.type), line.message.c_str(), line.file.c_str(), line.line);
}

void JudgePlayerLines(Result& result)
{
    for (const PlayerLine& line : result.unjudged)
        ObserveLoggedLine(LogType(line.type), line.message.c_str(), line.file.c_str(), line.line);
    result.unjudged.clear();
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
