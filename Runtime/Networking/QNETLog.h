#pragma once

// The transport's formatted console lines, at the given log mode.

namespace QNET
{
    __attribute__((format(printf, 2, 3))) void LogFormat(int mode, const char* format, ...);
}
