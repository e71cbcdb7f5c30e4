#pragma once

// The single entry point for errors, warnings, assertions and log messages.

#include <cstdarg>
#include <cstdio>
#include <string>

enum LogMessageFlags
{
    kLogError = 1 << 0,
    kLogAssert = 1 << 1,
    kLogMessage = 1 << 2,
    kLogFatal = 1 << 4,
    kLogImportError = 1 << 6,
    kLogImportWarning = 1 << 7,
    kLogScriptError = 1 << 8,
    kLogScriptWarning = 1 << 9,
    kLogScriptMessage = 1 << 10,
    kLogScriptCompileError = 1 << 11,
    kLogFromScript = 1 << 14,
    kLogSevere = 1 << 15,
    kLogScriptException = 1 << 17,
    kLogNoStacktrace = 1 << 18,
    kLogScriptAssert = 1 << 21,
};

enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_Debug = 5,
};

struct CppLogEntry;
typedef void (*LogEntryCallback)(const CppLogEntry& entry);

// Hooks; each takes a null to clear it.
typedef void (*LogCallback)(const std::string& condition, const std::string& stackTrace, int type);
typedef void (*LogPreprocessor)(const std::string& message, std::string& strippedStackTrace, std::string& stackTrace,
                                int errorNum, std::string& file, int& line, int mode, int instanceID);
typedef bool (*LogEntryHandler)(LogType type, const char* format, va_list args);
typedef void (*LogToConsoleFunc)(const std::string& message, int errorNum, const char* file, int line, int mode,
                                 int instanceID, int identifier, LogEntryCallback entryCallback);
typedef void (*RemoveImportErrorFromConsoleFunc)(int identifier);
typedef void (*ShowErrorWithModeFunc)(int mode);

// Logging.
void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode,
                       int instanceID = 0, int identifier = 0, LogEntryCallback entryCallback = nullptr);
void DebugStringToFilePostprocessedStacktrace(const char* message, const char* strippedStackTrace, const char* stackTrace,
                                              int errorNum, const char* file, int line, int mode,
                                              int instanceID = 0, int identifier = 0, LogEntryCallback entryCallback = nullptr);

LogType LogModeToLogType(int mode);

void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printf_console_log(const char* format, va_list args);
void printf_consolev(LogType logType, const char* format, va_list args);
// Marks the calling thread as the one writing a crash report. It runs on the small signal
// stack, so its lines are written through the stream, without a line-sized buffer.
void SetConsoleCrashReportThread();

void DebugTextLineByLine(const char* text, int maxLineLength = -1);
void DumpCallstackConsole(const char* prefix, const char* file, int line);
extern "C" void __msl_assertion_failed(const char* condition, const char* file, const char* function, int line);
bool IsDebuggerPresent();

void LogRepeatingStringWithFlagsAt(const char* file, int line, const std::string& message, int mode, int instanceID = 0);
// Named with the file and line that log it.
#define LogRepeatingStringWithFlags(...) LogRepeatingStringWithFlagsAt(LogSourceFile(__FILE__), __LINE__, __VA_ARGS__)
void ClearRepeatingLogMessageState();
// The log-once set lives from runtime initialisation to runtime clean-up.
void InitializeRepeatingLogMessages();
void CleanupRepeatingLogMessages();

// Registration.
void RegisterLogCallback(LogCallback callback, bool threadSafe);
void RegisterLogPreprocessor(LogPreprocessor preprocessor);
void SetLogEntryHandler(LogEntryHandler handler);
void RegisterLogToConsole(LogToConsoleFunc func);
void UnregisterLogToConsole(LogToConsoleFunc func);
void RegisterRemoveImportErrorFromConsole(RemoveImportErrorFromConsoleFunc func);
void RegisterShowErrorWithMode(ShowErrorWithModeFunc func);
void AddCleanLogEntryHandler(LogEntryHandler handler);
void RemoveErrorWithIdentifierFromConsole(int identifier);
void ShowErrorWithMode(int mode);

// The player settings decide whether the player writes its log file. Until the
// player start-up installs this query (or while it answers false: no settings
// loaded yet), the console stream stays on standard output and is decided again
// at the next print.
typedef bool (*UsePlayerLogQuery)(bool* usePlayerLog);
void SetUsePlayerLogQuery(UsePlayerLogQuery query);

// Console stream and log files.
// First at start: standard input, output and error that were closed are opened on
// /dev/null (a library would get them and the log would write over its descriptor), and
// the outputs are noted as the only descriptors the log may point at a log file.
void KeepStandardDescriptorsOpen();
FILE* OpenConsole();
// A line said on the console now that the log file must hold too: one said before the
// player log opens is written at its top as well.
void printf_console_and_player_log(const char* line);
void LogOutputToSpecificFile(const char* path);
// The cleaned log, written to the file named by the path: a write that fails is said once.
void InitializeCleanedLogFile(FILE* file, const std::string& path = std::string());
// "The cleaned log cannot be written to '…' (…)." on standard error.
void ReportCleanedLogUnwritable(const std::string& path, int error);
void ResetStdout();
std::string GetConsoleLogPath();
std::string GetStringFromEnv(const char* name);
std::string GetCustomLogFile();
std::string GetCleanedLogFile();
void ReleaseLogHandlers();

inline const char* LogText(const char* text) { return text; }
inline const char* LogText(const std::string& text) { return text.c_str(); }

// The source file from the top of the tree: __FILE__ names it from the build folder.
constexpr const char* LogSourceFile(const char* path)
{
    while (path[0] == '.' && (path[1] == '/' || (path[1] == '.' && path[2] == '/')))
        path += path[1] == '/' ? 2 : 3;
    return path;
}
#define DEBUG_LOG_WITH_MODE(msg, mode, instanceID) DebugStringToFile(LogText(msg), 0, LogSourceFile(__FILE__), __LINE__, mode, instanceID)

#define ErrorString(msg) DEBUG_LOG_WITH_MODE(msg, kLogError, 0)
#define ErrorStringWithInstanceID(msg, instanceID) DEBUG_LOG_WITH_MODE(msg, kLogError, instanceID)
#define WarningString(msg) DEBUG_LOG_WITH_MODE(msg, kLogScriptWarning, 0)
#define WarningStringWithInstanceID(msg, instanceID) DEBUG_LOG_WITH_MODE(msg, kLogScriptWarning, instanceID)
#define LogString(msg) DEBUG_LOG_WITH_MODE(msg, kLogMessage, 0)
#define FatalErrorString(msg) DebugStringToFile(LogText(msg), 0, LogSourceFile(__FILE__), __LINE__, kLogError | kLogFatal | kLogSevere)

// A failed check stops in an attached debugger; without one execution continues.
#define ORLIM_DEBUG_BREAK_IF_DEBUGGER() do { if (IsDebuggerPresent()) __asm__ volatile("int3"); } while (0)

#define AssertMsg(cond, msg) do { if (!(cond)) { DebugStringToFile(LogText(msg), 0, LogSourceFile(__FILE__), __LINE__, kLogAssert); ORLIM_DEBUG_BREAK_IF_DEBUGGER(); } } while (0)
#define Assert(cond) AssertMsg(cond, #cond)
