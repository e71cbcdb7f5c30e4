#include "Runtime/Networking/QNETLog.h"

#include <cstdarg>
#include <cstdio>
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    void LogFormat(int mode, const char* format, ...)
    {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        DebugStringToFile(text, 0, __FILE__, __LINE__, mode);
    }
}
