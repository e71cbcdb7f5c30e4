// Placeholder writer until the logging module lands.
#include "Runtime/Utilities/LogAssert.h"
#include <cstdio>

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int, int, int, LogEntryCallback)
{
    if (errorNum)
        printf_console("%s (Error: %i Filename: %s Line: %i)\n", message, errorNum, file, line);
    else
        printf_console("%s (Filename: %s Line: %i)\n", message, file, line);
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_consolev(LogType_Debug, format, args);
    va_end(args);
}

void printf_consolev(LogType, const char* format, va_list args)
{
    vfprintf(stdout, format, args);
    fflush(stdout);
}
