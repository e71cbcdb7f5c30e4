#pragma once

// An internal invariant checked, then the safe path taken: a failed check is logged as an
// assertion naming the condition, the function, the file and the line, and the function
// returns. Outside input gets the system's own error message instead.

#include "Runtime/Utilities/LogAssert.h"

// Kept out of line: the check's only cost where it holds is the test itself.
void LogFailedCheck(const char* condition, const char* function, const char* file, int line) __attribute__((cold, noinline));

#define ORLIM_FAILED_CHECK(cond) \
    do { LogFailedCheck(#cond, __func__, LogSourceFile(__FILE__), __LINE__); ORLIM_DEBUG_BREAK_IF_DEBUGGER(); } while (0)

#define AssertOrReturn(cond) do { if (__builtin_expect(!(cond), 0)) { ORLIM_FAILED_CHECK(cond); return; } } while (0)
#define AssertOrReturnValue(cond, value) do { if (__builtin_expect(!(cond), 0)) { ORLIM_FAILED_CHECK(cond); return value; } } while (0)
