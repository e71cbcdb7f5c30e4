#pragma once

// The single entry point for errors, warnings, assertions and log messages.

#include <cstdarg>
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

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode,
                       int instanceID = 0, int identifier = 0, LogEntryCallback entryCallback = nullptr);

void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printf_consolev(LogType logType, const char* format, va_list args);

inline const char* LogText(const char* text) { return text; }
inline const char* LogText(const std::string& text) { return text.c_str(); }

#define DEBUG_LOG_WITH_MODE(msg, mode, instanceID) DebugStringToFile(LogText(msg), 0, "", __LINE__, mode, instanceID)

#define ErrorString(msg) DEBUG_LOG_WITH_MODE(msg, kLogError, 0)
#define ErrorStringWithInstanceID(msg, instanceID) DEBUG_LOG_WITH_MODE(msg, kLogError, instanceID)
#define WarningString(msg) DEBUG_LOG_WITH_MODE(msg, kLogScriptWarning, 0)
#define WarningStringWithInstanceID(msg, instanceID) DEBUG_LOG_WITH_MODE(msg, kLogScriptWarning, instanceID)
#define LogString(msg) DEBUG_LOG_WITH_MODE(msg, kLogMessage, 0)
#define FatalErrorString(msg) DebugStringToFile(LogText(msg), 0, "", __LINE__, kLogError | kLogFatal | kLogSevere)

#define AssertMsg(cond, msg) do { if (!(cond)) DebugStringToFile(LogText(msg), 0, __FILE__, __LINE__, kLogAssert); } while (0)
#define Assert(cond) AssertMsg(cond, #cond)
