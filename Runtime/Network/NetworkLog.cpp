/*
 * Formats printf-style messages into a fixed buffer and passes them to the debug log when the
 * caller's level reaches the function's minimum. One macro generates the four public functions,
 * which all end in LogV. A separate helper turns a peer address into text.
 */
#include "Runtime/Network/NetworkLog.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    void LogV(int mode, const char* format, va_list args)
    {
        char text[1024];
        // Longer text is cut to 1023 characters plus the terminator.
        vsnprintf(text, sizeof(text), format, args);
        DEBUG_LOG_WITH_MODE(std::string(text), mode, 0);
    }
}

// At level 1 NetworkInfo logs, since 1 < 1 fails, while NetworkLog returns before formatting.
#define NETWORK_LOG_FUNCTION(function, minimumLevel, mode) \
    void function(int level, const char* format, ...)     \
    {                                                      \
        if (level < minimumLevel)                          \
            return;                                        \
        va_list args;                                      \
        va_start(args, format);                            \
        LogV(mode, format, args);                          \
        va_end(args);                                      \
    }
NETWORK_LOG_FUNCTION(NetworkError, 0, kLogError)
NETWORK_LOG_FUNCTION(NetworkWarning, 0, kLogError)
NETWORK_LOG_FUNCTION(NetworkInfo, 1, kLogMessage)
NETWORK_LOG_FUNCTION(NetworkLog, 2, kLogMessage)
#undef NETWORK_LOG_FUNCTION

std::string NetworkAddressText(const RakNet::SystemAddress& address, bool withPort)
{
    char text[32];
    address.ToString(withPort, text);
    return text;
}
