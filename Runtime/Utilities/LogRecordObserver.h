#pragma once

// One observer sees every record the log takes, from any thread, after it is written: the
// test programs fail a test on an error it did not expect. It must not log itself (a record
// logged from inside the logger is dropped).

#include "Runtime/Utilities/LogAssert.h"

typedef void (*LogRecordObserver)(LogType type, const char* message, const char* file, int line);
// A null clears it.
void SetLogRecordObserver(LogRecordObserver observer);
