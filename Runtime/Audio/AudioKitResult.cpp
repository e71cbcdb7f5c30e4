/*
 * Builds one error line, from a failed kit result or from a call made off the main thread, and
 * writes it to the log; neither function returns anything the caller could test.
 */
#include "Runtime/Audio/AudioKitResult.h"

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

void LogFMODError(FMOD_RESULT result, const char* file, int line, const char* callText)
{
    std::string message = Format("%s(%d) : Error executing %s (%s)", file, line, callText, FMOD_ErrorString(result));
    DebugStringToFile(message.c_str(), 0, file, line, kLogError);
}

void __audio_mainthread_check_internal(const char* signature)
{
    if (Thread::CurrentThreadIsMainThread())
        return;
    std::string message = Format("Function %s may only be called from main thread!", signature);
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kLogError);
    ORLIM_DEBUG_BREAK_IF_DEBUGGER();
}
