#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/AssertOrReturn.h"
#include "Runtime/Utilities/LogRecordObserver.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

typedef std::vector<LogEntryHandler> CleanLogEntryHandlers;

static std::atomic<FILE*> gConsoleFile(nullptr);
static int gStdoutFd = -1;
static int gStderrFd = -1;
static fpos_t gStdOutPosition;
static FILE* gCleanedLogFile = nullptr;
static CleanLogEntryHandlers* gCleanLogEntryHandlers = nullptr;
// Installed from the main thread while other threads may be logging.
static std::atomic<LogEntryHandler> gCurrentLogEntryHandler{nullptr};
static LogToConsoleFunc gLogToConsoleFunc = nullptr;
static std::atomic<LogRecordObserver> gLogRecordObserver{nullptr};
// Registered on the main thread while other threads log: the pair is read together under
// its lock, so no thread calls a main-thread callback with another one's flag.
static pthread_mutex_t gLogCallbackLock = PTHREAD_MUTEX_INITIALIZER;
static LogCallback gLogCallbackFunc = nullptr;
static bool gLogCallbackFuncThreadSafe = false;
static LogPreprocessor gPreprocessor = nullptr;
static RemoveImportErrorFromConsoleFunc gRemoveLog = nullptr;
static ShowErrorWithModeFunc gShowLogWithMode = nullptr;
static UsePlayerLogQuery gUsePlayerLogQuery = nullptr;

// Two threads printing first must not both open (and truncate) the player log.
static pthread_mutex_t gOpenConsoleLock = PTHREAD_MUTEX_INITIALIZER;

// The recursion flag and the log path are never destroyed: threads may still log
// while static destructors run at exit.
static ThreadSpecificValue& GetRecursionLock()
{
    alignas(ThreadSpecificValue) static unsigned char storage[sizeof(ThreadSpecificValue)];
    static ThreadSpecificValue* lock = new (storage) ThreadSpecificValue();
    return *lock;
}

static std::string& GetConsolePathStorage()
{
    alignas(std::string) static unsigned char storage[sizeof(std::string)];
    static std::string* path = new (storage) std::string();
    return *path;
}

// The console file's path for a failure message, whoever chose it; changed under the
// console lock.
static std::string& GetConsoleFilePathStorage()
{
    alignas(std::string) static unsigned char storage[sizeof(std::string)];
    static std::string* path = new (storage) std::string();
    return *path;
}

static struct LogAssertStaticInitializer
{
    LogAssertStaticInitializer()
    {
        GetRecursionLock();
        GetConsolePathStorage();
        GetConsoleFilePathStorage();
    }
} s_LogAssertStaticInitializer;

// ---------------------------------------------------------------------------
// Classification

namespace
{
    // Mode bits no caller in this player sets, still classified as the modes define them.
    const int kLogUnnamedErrorBits = (1 << 13) | (1 << 20);
    const int kLogUnnamedWarningBit = 1 << 12;

    // The bits that make each log type, tested in this order after the exception bit.
    const int kLogErrorTypeBits = kLogError | kLogFatal | kLogImportError | kLogScriptError | kLogScriptCompileError | kLogUnnamedErrorBits;
    const int kLogAssertTypeBits = kLogAssert | kLogScriptAssert;
    const int kLogWarningTypeBits = kLogImportWarning | kLogScriptWarning | kLogUnnamedWarningBit;

    // The console writer's own groups, tested before the assert bits.
    const int kLogConsoleLogBits = kLogMessage | kLogScriptMessage;
    const int kLogConsoleWarningBits = kLogImportWarning | kLogScriptWarning;

    static_assert(kLogErrorTypeBits == 0x102951 && kLogAssertTypeBits == 0x200002 && kLogWarningTypeBits == 0x1280, "log type masks");
    static_assert(kLogConsoleLogBits == 0x404 && kLogConsoleWarningBits == 0x280, "console writer masks");
}

LogType LogModeToLogType(int mode)
{
    if (mode & kLogScriptException)
        return LogType_Exception;
    if (mode & kLogErrorTypeBits)
        return LogType_Error;
    if (mode & kLogAssertTypeBits)
        return LogType_Assert;
    if (mode & kLogWarningTypeBits)
        return LogType_Warning;
    return LogType_Log;
}

typedef void (*ConsoleWriter)(const char* format, ...);

static void WriteConsole(LogType type, const char* format, va_list args)
{
    printf_consolev(type, format, args);
}

#define DEFINE_CONSOLE_WRITER(name, type) \
    static void name(const char* format, ...) \
    { \
        va_list args; \
        va_start(args, format); \
        WriteConsole(type, format, args); \
        va_end(args); \
    }

DEFINE_CONSOLE_WRITER(InternalLogConsole, LogType_Log)
DEFINE_CONSOLE_WRITER(InternalWarningConsole, LogType_Warning)
DEFINE_CONSOLE_WRITER(InternalAssertConsole, LogType_Assert)
DEFINE_CONSOLE_WRITER(InternalErrorConsole, LogType_Error)

// The writer uses other masks than the classification: a script exception is
// written as a log line, and so are compile errors.
static ConsoleWriter GetConsoleWriter(int mode)
{
    if (mode & kLogConsoleLogBits)
        return InternalLogConsole;
    if (mode & kLogConsoleWarningBits)
        return InternalWarningConsole;
    if (mode & kLogAssertTypeBits)
        return InternalAssertConsole;
    return InternalErrorConsole;
}

// ---------------------------------------------------------------------------
// Console stream

std::string GetStringFromEnv(const char* name)
{
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

std::string GetCustomLogFile()
{
    return GetStringFromEnv("ORLIM_LOG_FILE");
}

std::string GetCleanedLogFile()
{
    return GetStringFromEnv("ORLIM_CLEANED_LOG_FILE");
}

std::string GetConsoleLogPath()
{
    return GetConsolePathStorage();
}

void SetUsePlayerLogQuery(UsePlayerLogQuery query)
{
    gUsePlayerLogQuery = query;
}

// Creates the folder with every missing parent, the outermost first.
static bool CreateLogFolder(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
    {
        errno = S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(info.st_mode);
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateLogFolder(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Standard output and error as the process was started with them: the log redirects only
// these, never a descriptor a display library was given after one of them was closed.
struct StartedOutput
{
    bool recorded = false;
    bool open = false;
    dev_t device = 0;
    ino_t inode = 0;
    // Pointed at the log by the log itself, which may then point it elsewhere again.
    bool redirected = false;
};
static StartedOutput gStartedOutputs[3];

void KeepStandardDescriptorsOpen()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor, this one while the lower ones are open.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened > fd)
        {
            dup2(opened, fd);
            close(opened);
        }
    }
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd)
    {
        struct stat info;
        const bool open = fstat(fd, &info) == 0;
        gStartedOutputs[fd] = { true, open, open ? info.st_dev : 0, open ? info.st_ino : 0, false };
    }
}

// Whether the log may write over the descriptor: the one the process started with (any,
// when the start was not recorded), or one the log itself pointed at a log file.
static bool OwnsStandardOutput(int fd)
{
    const StartedOutput& started = gStartedOutputs[fd];
    if (!started.recorded || started.redirected)
        return true;
    struct stat info;
    return started.open && fstat(fd, &info) == 0 && info.st_dev == started.device && info.st_ino == started.inode;
}

static void SaveStandardOutput(int fd, int& saved)
{
    // A descriptor the log pointed at a file already has the original saved.
    if (gStartedOutputs[fd].redirected || !OwnsStandardOutput(fd))
        return;
    if (saved >= 0)
        close(saved);
    // Closed on exec: a program the player starts must not keep the player's own output
    // (a pipe its reader waits to see closed) open after the player ends.
    saved = fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

static void SaveStdout()
{
    fflush(stdout);
    fflush(stderr);
    fgetpos(stdout, &gStdOutPosition);
    SaveStandardOutput(STDOUT_FILENO, gStdoutFd);
    SaveStandardOutput(STDERR_FILENO, gStderrFd);
}

static void RedirectStandardOutputs(FILE* file, const char* path)
{
    fflush(stdout);
    fflush(stderr);
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd)
    {
        if (!OwnsStandardOutput(fd))
            continue;
        if (dup2(fileno(file), fd) < 0)
            fprintf(stderr, "Failed to redirect %s to the console file %s.\n", fd == STDOUT_FILENO ? "stdout" : "stderr", path);
        else
            gStartedOutputs[fd].redirected = true;
    }
}

// Standard output and error as they were before they were pointed at a log file that
// has since failed; the saved duplicates stay for ResetStdout.
static void RestoreStandardOutputs()
{
    fflush(stdout);
    fflush(stderr);
    if (gStdoutFd >= 0 && gStartedOutputs[STDOUT_FILENO].redirected)
        dup2(gStdoutFd, STDOUT_FILENO);
    if (gStderrFd >= 0 && gStartedOutputs[STDERR_FILENO].redirected)
        dup2(gStderrFd, STDERR_FILENO);
    gStartedOutputs[STDOUT_FILENO].redirected = false;
    gStartedOutputs[STDERR_FILENO].redirected = false;
    clearerr(stdout);
    clearerr(stderr);
}

// A log that cannot be had is said once, where the user still sees it, and the console
// becomes standard output for good: nothing is dropped and nothing goes elsewhere.
// Called with gOpenConsoleLock held.
static FILE* UseStandardOutputInstead(const std::string& path, int error)
{
    fprintf(stderr, "The log cannot be written to '%s' (%s): it goes to standard output instead.\n", path.c_str(), strerror(error));
    fflush(stderr);
    gConsoleFile.store(stdout, std::memory_order_release);
    return stdout;
}

// "Player.log" is "Player-2.log" for the second player running at once.
static std::string NumberedLogPath(const std::string& path, int number)
{
    if (number == 1)
        return path;
    const size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

// The log file's lock is held on a descriptor of its own, closed on exec: the one written
// through stands on standard output and error too, and programs the player starts (a
// browser for a URL) would keep a lock on it after the player ends. Never waits: a lock
// another process holds must not stop the start. -1 without a lock.
static int gLogLockFd = -1;

static int LockLogFile(const char* path, int operation)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (flock(fd, operation | LOCK_NB) != 0)
    {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

static void KeepLogLock(int fd)
{
    if (gLogLockFd >= 0)
        close(gLogLockFd);
    gLogLockFd = fd;
}

// The player log is held locked while the player runs: a second player of the same user
// takes the next numbered file instead of cutting the first one's log short under it.
static FILE* OpenPlayerLog(const std::string& path, std::string& opened, int& error)
{
    const int kMostPlayers = 64;
    opened = path;
    error = EWOULDBLOCK;
    for (int number = 1; number <= kMostPlayers; ++number)
    {
        const std::string candidate = NumberedLogPath(path, number);
        const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            opened = candidate;
            error = errno;
            return nullptr;
        }
        // A file system without locks still gets its log.
        const int lock = LockLogFile(candidate.c_str(), LOCK_EX);
        if (lock < 0 && errno == EWOULDBLOCK)
        {
            close(fd);
            continue;
        }
        // Devices cannot be truncated, and need not be.
        if (ftruncate(fd, 0) != 0 && errno != EINVAL)
        {
            error = errno;
            close(fd);
            if (lock >= 0)
                close(lock);
            opened = candidate;
            return nullptr;
        }
        FILE* file = fdopen(fd, "a+");
        if (file == nullptr)
        {
            error = errno;
            close(fd);
            if (lock >= 0)
                close(lock);
        }
        else
            KeepLogLock(lock);
        opened = candidate;
        return file;
    }
    return nullptr;
}

// Lines said while the console was still undecided (standard output until the game's
// settings load) that the player log must hold too: written at its top once it opens.
static std::vector<std::string>& GetLinesForPlayerLogStorage()
{
    alignas(std::vector<std::string>) static unsigned char storage[sizeof(std::vector<std::string>)];
    static std::vector<std::string>* lines = new (storage) std::vector<std::string>();
    return *lines;
}

void printf_console_and_player_log(const char* line)
{
    printf_console("%s", line);
    pthread_mutex_lock(&gOpenConsoleLock);
    if (gConsoleFile.load(std::memory_order_acquire) == nullptr)
        GetLinesForPlayerLogStorage().push_back(line);
    pthread_mutex_unlock(&gOpenConsoleLock);
}

// Called with gOpenConsoleLock held.
static void WriteLinesForPlayerLog(FILE* file)
{
    std::vector<std::string>& lines = GetLinesForPlayerLogStorage();
    if (file != nullptr)
    {
        for (const std::string& line : lines)
            fputs(line.c_str(), file);
        fflush(file);
    }
    std::vector<std::string>().swap(lines);
}

static FILE* DecideConsole()
{
    bool usePlayerLog = false;
    // No player settings yet: standard output, decided again at the next print.
    if (gUsePlayerLogQuery == nullptr || !gUsePlayerLogQuery(&usePlayerLog))
        return stdout;
    // Without a home folder there is no player log: stay on standard output.
    std::string home = GetStringFromEnv("HOME");
    if (!usePlayerLog || home.empty())
    {
        WriteLinesForPlayerLog(nullptr);
        gConsoleFile.store(stdout);
        return stdout;
    }

    std::string folder = AppendPathName(home, "Library/Logs/Orlim");
    const int folderError = CreateLogFolder(folder) ? 0 : errno;
    std::string path = GetCustomLogFile();
    const bool inFolder = path.empty();
    if (inFolder)
        path = AppendPathName(folder, "Player.log");

    std::string opened;
    int error = 0;
    FILE* file = OpenPlayerLog(path, opened, error);
    if (file == nullptr)
    {
        WriteLinesForPlayerLog(nullptr);
        return UseStandardOutputInstead(opened, inFolder && folderError != 0 ? folderError : error);
    }
    GetConsolePathStorage() = opened;
    GetConsoleFilePathStorage() = opened;
    SaveStdout();
    RedirectStandardOutputs(file, opened.c_str());
    WriteLinesForPlayerLog(file);
    gConsoleFile.store(file);
    return file;
}

FILE* OpenConsole()
{
    FILE* file = gConsoleFile.load(std::memory_order_acquire);
    if (file)
        return file;
    pthread_mutex_lock(&gOpenConsoleLock);
    file = gConsoleFile.load(std::memory_order_acquire);
    if (file == nullptr)
        file = DecideConsole();
    pthread_mutex_unlock(&gOpenConsoleLock);
    return file;
}

// Each running player holds its named log with a shared lock. A player that can take the
// lock alone starts the file afresh; one that cannot appends to it, so that the players
// running at once keep each other's lines, written whole after each other.
// A file another process holds exclusively (a player on its default log, a script under
// flock(1)) is appended to without a lock.
static int OpenNamedLog(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // A file system without locks still gets its log, started afresh.
    int lock = LockLogFile(path, LOCK_EX);
    const bool alone = lock >= 0 || errno != EWOULDBLOCK;
    // Devices cannot be truncated, and need not be.
    if (alone && ftruncate(fd, 0) != 0 && errno != EINVAL)
    {
        const int error = errno;
        close(fd);
        if (lock >= 0)
            close(lock);
        errno = error;
        return -1;
    }
    if (lock >= 0 && flock(lock, LOCK_SH | LOCK_NB) != 0)
    {
        close(lock);
        lock = -1;
    }
    if (lock < 0)
        lock = LockLogFile(path, LOCK_SH);
    KeepLogLock(lock);
    return fd;
}

void LogOutputToSpecificFile(const char* path)
{
    SaveStdout();
    if (path == nullptr || *path == '\0')
    {
        gConsoleFile.store(stdout);
        return;
    }
    pthread_mutex_lock(&gOpenConsoleLock);
    const int fd = OpenNamedLog(path);
    FILE* file = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (file == nullptr)
    {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        UseStandardOutputInstead(path, error);
        pthread_mutex_unlock(&gOpenConsoleLock);
        return;
    }
    GetConsoleFilePathStorage() = path;
    RedirectStandardOutputs(file, path);
    gConsoleFile.store(file);
    pthread_mutex_unlock(&gOpenConsoleLock);
}

// A log file that stops taking lines (a full disk) hands the console to standard output,
// once, with a word; the stream itself stays open for threads still writing to it.
static FILE* ConsoleWriteFailed(FILE* file, int error)
{
    pthread_mutex_lock(&gOpenConsoleLock);
    FILE* current = gConsoleFile.load(std::memory_order_acquire);
    if (current == file && file != stdout)
    {
        RestoreStandardOutputs();
        current = UseStandardOutputInstead(GetConsoleFilePathStorage(), error);
    }
    pthread_mutex_unlock(&gOpenConsoleLock);
    return current != file ? current : nullptr;
}

void ResetStdout()
{
    if (gStdoutFd < 0)
        return;
    fflush(stdout);
    if (gStartedOutputs[STDOUT_FILENO].redirected)
        dup2(gStdoutFd, STDOUT_FILENO);
    gStartedOutputs[STDOUT_FILENO].redirected = false;
    close(gStdoutFd);
    gStdoutFd = -1;
    clearerr(stdout);
    fsetpos(stdout, &gStdOutPosition);
}

// A console line formatted whole before it is written: the stream would hand a line
// longer than its buffer to the file in pieces, and a kill between them leaves half of it.
class ConsoleLine
{
public:
    ConsoleLine(const char* format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        const int size = vsnprintf(m_Inline, sizeof(m_Inline), format, copy);
        va_end(copy);
        if (size < 0)
            return;
        m_Size = size_t(size);
        if (m_Size < sizeof(m_Inline))
        {
            m_Text = m_Inline;
            return;
        }
        m_Allocated = static_cast<char*>(ORLIM_MALLOC_NULL(kMemUtility, m_Size + 1));
        if (m_Allocated == nullptr)
            return;
        vsnprintf(m_Allocated, m_Size + 1, format, args);
        m_Text = m_Allocated;
    }
    ~ConsoleLine()
    {
        if (m_Allocated != nullptr)
            ORLIM_FREE(kMemUtility, m_Allocated);
    }
    ConsoleLine(const ConsoleLine&) = delete;
    ConsoleLine& operator=(const ConsoleLine&) = delete;

    // Null when the line could not be formatted or held: it is then written as before.
    const char* Text() const { return m_Text; }
    size_t Size() const { return m_Size; }

private:
    char m_Inline[4096];
    char* m_Allocated = nullptr;
    const char* m_Text = nullptr;
    size_t m_Size = 0;
};

// One write for the whole line; the loop only takes up what a signal or a full pipe cut short.
static bool WriteWhole(int fd, const char* text, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        size -= size_t(written);
    }
    return true;
}

static std::atomic<pid_t> gCrashReportThread{0};

void SetConsoleCrashReportThread()
{
    gCrashReportThread.store(pid_t(syscall(SYS_gettid)), std::memory_order_relaxed);
}

static bool OnCrashReportThread()
{
    const pid_t reporting = gCrashReportThread.load(std::memory_order_relaxed);
    return reporting != 0 && reporting == pid_t(syscall(SYS_gettid));
}

// The line through the stream and its flush, under the stream's own lock; the stream's
// error state is read with them: a flush that failed for another thread's line may have
// taken this one with it, and then this one's own flush finds nothing to write.
static __attribute__((noinline)) void WriteThroughStream(FILE* file, const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    flockfile(file);
    const bool written = vfprintf(file, format, args) >= 0;
    const bool flushed = fflush(file) == 0 && !ferror(file);
    const int error = errno;
    funlockfile(file);
    if (!written || !flushed)
    {
        if (FILE* instead = ConsoleWriteFailed(file, error))
        {
            vfprintf(instead, format, again);
            fflush(instead);
        }
    }
    va_end(again);
}

// A crash report's line: the faulting thread was stopped anywhere, and another may hold the
// stream's lock or the heap's, so the line is formatted into a buffer of its own (one thread
// reports at a time) and written past the stream, whose buffer each line's flush leaves empty.
static char gCrashReportLine[4096];

static __attribute__((noinline)) void WriteCrashReportLine(FILE* file, const char* format, va_list args)
{
    const int size = vsnprintf(gCrashReportLine, sizeof(gCrashReportLine), format, args);
    if (size <= 0)
        return;
    const size_t length = std::min(size_t(size), sizeof(gCrashReportLine) - 1);
    // A line cut short still ends its line: the next frame's starts a line of its own.
    if (length < size_t(size))
        gCrashReportLine[length - 1] = '\n';
    // A log that no longer takes lines (a full disk): the report goes where the player's own
    // output went before the log took it.
    if (!WriteWhole(fileno(file), gCrashReportLine, length) && gStdoutFd >= 0)
        WriteWhole(gStdoutFd, gCrashReportLine, length);
}

static __attribute__((noinline)) void WriteWholeLine(FILE* file, const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    ConsoleLine line(format, args);
    if (line.Text() == nullptr)
    {
        WriteThroughStream(file, format, again);
        va_end(again);
        return;
    }
    va_end(again);
    flockfile(file);
    const bool written = fflush(file) == 0 && !ferror(file) && WriteWhole(fileno(file), line.Text(), line.Size());
    const int error = errno;
    funlockfile(file);
    if (!written)
    {
        if (FILE* instead = ConsoleWriteFailed(file, error))
        {
            fwrite(line.Text(), 1, line.Size(), instead);
            fflush(instead);
        }
    }
}

void printf_consolev(LogType logType, const char* format, va_list args)
{
    if (LogEntryHandler handler = gCurrentLogEntryHandler.load(std::memory_order_acquire))
    {
        va_list copy;
        va_copy(copy, args);
        bool write = handler(logType, format, copy);
        va_end(copy);
        if (!write)
            return;
    }
    FILE* file = OpenConsole();
    if (file == nullptr)
        return;
    if (OnCrashReportThread())
        WriteCrashReportLine(file, format, args);
    else
        WriteWholeLine(file, format, args);
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_consolev(LogType_Debug, format, args);
    va_end(args);
}

void printf_console_log(const char* format, va_list args)
{
    printf_consolev(LogType_Log, format, args);
}

// ---------------------------------------------------------------------------
// Cleaned log

static std::string& GetCleanedLogPathStorage()
{
    alignas(std::string) static unsigned char storage[sizeof(std::string)];
    static std::string* path = new (storage) std::string();
    return *path;
}

// Set once the cleaned log failed: said once, and written no more.
static std::atomic<bool> gCleanedLogFailed(false);

void ReportCleanedLogUnwritable(const std::string& path, int error)
{
    fprintf(stderr, "The cleaned log cannot be written to '%s' (%s).\n", path.c_str(), strerror(error));
    fflush(stderr);
}

// The same check as the log's own: a line that does not reach the file is said, once.
static bool DefaultCleanLogHandler(LogType, const char* format, va_list args)
{
    if (gCleanedLogFailed.load(std::memory_order_relaxed))
        return true;
    flockfile(gCleanedLogFile);
    const bool written = vfprintf(gCleanedLogFile, format, args) >= 0 && fflush(gCleanedLogFile) == 0 && !ferror(gCleanedLogFile);
    const int error = errno;
    funlockfile(gCleanedLogFile);
    if (!written && !gCleanedLogFailed.exchange(true))
        ReportCleanedLogUnwritable(GetCleanedLogPathStorage(), error);
    return true;
}

void AddCleanLogEntryHandler(LogEntryHandler handler)
{
    if (gCleanLogEntryHandlers == nullptr)
        gCleanLogEntryHandlers = ORLIM_NEW(CleanLogEntryHandlers, kMemUtility)();
    gCleanLogEntryHandlers->push_back(handler);
}

void InitializeCleanedLogFile(FILE* file, const std::string& path)
{
    if (file == nullptr)
        return;
    gCleanedLogFile = file;
    GetCleanedLogPathStorage() = path;
    gCleanedLogFailed.store(false);
    AddCleanLogEntryHandler(DefaultCleanLogHandler);
}

static void CleanLogHandler(LogType type, const char* format, ...)
{
    if (gCleanLogEntryHandlers == nullptr)
        return;
    for (LogEntryHandler handler : *gCleanLogEntryHandlers)
    {
        va_list args;
        va_start(args, format);
        handler(type, format, args);
        va_end(args);
    }
}

void ReleaseLogHandlers()
{
    ORLIM_DELETE(gCleanLogEntryHandlers, kMemUtility);
    GetConsolePathStorage().clear();
}

// ---------------------------------------------------------------------------
// Records

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode,
                       int instanceID, int identifier, LogEntryCallback entryCallback)
{
    std::string strippedStackTrace;
    std::string stackTrace;
    std::string fileCopy(file ? file : "");
    if (gPreprocessor)
        gPreprocessor(message, strippedStackTrace, stackTrace, errorNum, fileCopy, line, mode, instanceID);
    DebugStringToFilePostprocessedStacktrace(message, strippedStackTrace.c_str(), stackTrace.c_str(), errorNum,
                                             fileCopy.c_str(), line, mode, instanceID, identifier, entryCallback);
}

static std::string AppendStackTrace(const char* message, const char* stackTrace)
{
    std::string text(message);
    if (stackTrace)
    {
        text += '\n';
        text += stackTrace;
    }
    return text;
}

void DebugStringToFilePostprocessedStacktrace(const char* message, const char* strippedStackTrace, const char* stackTrace,
                                              int errorNum, const char* file, int line, int mode,
                                              int instanceID, int identifier, LogEntryCallback entryCallback)
{
    LogType logType = LogModeToLogType(mode);

    // A record logged from inside the logger on the same thread (a callback that
    // logs) is dropped instead of recursing.
    ThreadSpecificValue& recursionLock = GetRecursionLock();
    if (recursionLock.GetValue())
        return;
    recursionLock.SetValue((void*)1);

    // Named from the top of the tree, whoever passed the build's own path.
    file = file == nullptr ? "" : LogSourceFile(file);

    pthread_mutex_lock(&gLogCallbackLock);
    const LogCallback callback = gLogCallbackFunc;
    const bool anyThread = gLogCallbackFuncThreadSafe;
    pthread_mutex_unlock(&gLogCallbackLock);
    // Called outside the lock: the callback may register another.
    if (callback && (anyThread || CurrentThreadIsMainThread()))
        callback(message, strippedStackTrace ? strippedStackTrace : "", logType);

    std::string consoleText = AppendStackTrace(message, stackTrace);

    if (errorNum != 0)
        CleanLogHandler(logType, "%s (Error: %d)\n\n", message, errorNum);
    else
        CleanLogHandler(logType, "%s\n\n", message);

    ConsoleWriter writer = GetConsoleWriter(mode);
    bool multiLine = consoleText.find('\n') != std::string::npos;
    if (errorNum != 0)
        writer(multiLine ? "%s \n(Error: %i Filename: %s Line: %i)\n\n" : "%s (Error: %i Filename: %s Line: %i)\n",
               consoleText.c_str(), errorNum, file, line);
    else
        writer(multiLine ? "%s \n(Filename: %s Line: %i)\n\n" : "%s (Filename: %s Line: %i)\n",
               consoleText.c_str(), file, line);

    if (gLogToConsoleFunc)
        gLogToConsoleFunc(AppendStackTrace(message, strippedStackTrace), errorNum, file, line, mode, instanceID,
                          identifier, entryCallback);

    if (LogRecordObserver observer = gLogRecordObserver.load(std::memory_order_acquire))
        observer(logType, message, file, line);

    recursionLock.SetValue(nullptr);
}

// ---------------------------------------------------------------------------
// Registration

void RegisterLogCallback(LogCallback callback, bool threadSafe)
{
    pthread_mutex_lock(&gLogCallbackLock);
    gLogCallbackFunc = callback;
    gLogCallbackFuncThreadSafe = callback ? threadSafe : false;
    pthread_mutex_unlock(&gLogCallbackLock);
}

void RegisterLogPreprocessor(LogPreprocessor preprocessor) { gPreprocessor = preprocessor; }
void SetLogEntryHandler(LogEntryHandler handler) { gCurrentLogEntryHandler.store(handler, std::memory_order_release); }
void RegisterLogToConsole(LogToConsoleFunc func) { gLogToConsoleFunc = func; }
void SetLogRecordObserver(LogRecordObserver observer) { gLogRecordObserver.store(observer, std::memory_order_release); }
void RegisterRemoveImportErrorFromConsole(RemoveImportErrorFromConsoleFunc func) { gRemoveLog = func; }
void RegisterShowErrorWithMode(ShowErrorWithModeFunc func) { gShowLogWithMode = func; }

void UnregisterLogToConsole(LogToConsoleFunc func)
{
    if (gLogToConsoleFunc == func)
        gLogToConsoleFunc = nullptr;
}

void RemoveErrorWithIdentifierFromConsole(int identifier)
{
    if (gRemoveLog)
        gRemoveLog(identifier);
}

void ShowErrorWithMode(int mode)
{
    if (gShowLogWithMode)
        gShowLogWithMode(mode);
}

// ---------------------------------------------------------------------------
// Long texts, call stacks, debugger, assertions

void DebugTextLineByLine(const char* text, int maxLineLength)
{
    size_t maxLength = maxLineLength <= 0 ? 1023 : (size_t)maxLineLength;
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    std::string piece;
    while (*p)
    {
        size_t length = 0;
        while (p[length] && p[length] != '\r' && p[length] != '\n' && length < maxLength)
            ++length;
        piece.assign(p, length);
        printf_console("%s\n", piece.c_str());
        p += length;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}

void DumpCallstackConsole(const char* prefix, const char* file, int line)
{
    printf_console("%s%s:%d\n", prefix, file, line);
    void* frames[100];
    int count = backtrace(frames, 100);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr)
        return;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i)
        printf_console(" #%02d %s\n", i - 1, symbols[i]);
    free(symbols);
}

static bool QueryTracedByDebugger()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    char line[256];
    bool traced = false;
    while (fgets(line, sizeof(line), status))
    {
        if (strncmp(line, "TracerPid:", 10) == 0)
        {
            traced = atoi(line + 10) != 0;
            break;
        }
    }
    fclose(status);
    return traced;
}

bool IsDebuggerPresent()
{
    static const bool traced = QueryTracedByDebugger();
    return traced;
}

extern "C" void __msl_assertion_failed(const char* condition, const char* file, const char*, int line)
{
    DebugStringToFile(condition, 0, file, line, kLogAssert);
}

void LogFailedCheck(const char* condition, const char* function, const char* file, int line)
{
    std::string message = std::string("Assertion failed: '") + condition + "' in " + function;
    DebugStringToFile(message.c_str(), 0, file, line, kLogAssert);
}

// ---------------------------------------------------------------------------
// Log-once set

namespace
{
struct RepeatingLogMessage
{
    std::string message;
    int mode;
    int instanceID;

    bool operator<(const RepeatingLogMessage& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (mode != other.mode)
            return mode < other.mode;
        return message < other.message;
    }
};
typedef std::set<RepeatingLogMessage> RepeatingLogMessages;
}

static RepeatingLogMessages* s_RepeatingLogMessages = nullptr;
// Any thread may log once; the set itself is not thread-safe.
static pthread_mutex_t s_RepeatingLogMessagesLock = PTHREAD_MUTEX_INITIALIZER;

void InitializeRepeatingLogMessages()
{
    pthread_mutex_lock(&s_RepeatingLogMessagesLock);
    if (s_RepeatingLogMessages == nullptr)
        s_RepeatingLogMessages = ORLIM_NEW(RepeatingLogMessages, kMemUtility)();
    pthread_mutex_unlock(&s_RepeatingLogMessagesLock);
}

void CleanupRepeatingLogMessages()
{
    pthread_mutex_lock(&s_RepeatingLogMessagesLock);
    ORLIM_DELETE(s_RepeatingLogMessages, kMemUtility);
    pthread_mutex_unlock(&s_RepeatingLogMessagesLock);
}

static void InitializeRepeatingLogMessagesCallback(void*)
{
    InitializeRepeatingLogMessages();
}

static void CleanupRepeatingLogMessagesCallback(void*)
{
    CleanupRepeatingLogMessages();
}

static RegisterRuntimeInitializeAndCleanup s_RepeatingLogMessagesCallbacks(InitializeRepeatingLogMessagesCallback, CleanupRepeatingLogMessagesCallback, 0);

void ClearRepeatingLogMessageState()
{
    pthread_mutex_lock(&s_RepeatingLogMessagesLock);
    if (s_RepeatingLogMessages)
        s_RepeatingLogMessages->clear();
    pthread_mutex_unlock(&s_RepeatingLogMessagesLock);
}

void LogRepeatingStringWithFlagsAt(const char* file, int line, const std::string& message, int mode, int instanceID)
{
    pthread_mutex_lock(&s_RepeatingLogMessagesLock);
    bool seen = false;
    if (s_RepeatingLogMessages)
        seen = !s_RepeatingLogMessages->insert(RepeatingLogMessage{message, mode, instanceID}).second;
    pthread_mutex_unlock(&s_RepeatingLogMessagesLock);
    if (seen)
        return;
    DebugStringToFile(message.c_str(), 0, file, line, mode, instanceID);
}
