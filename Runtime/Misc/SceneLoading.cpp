#include "Runtime/Misc/SceneLoading.h"

#include "Runtime/Threads/Thread.h"

void SceneLoadingLoop()
{
    Thread::Sleep(0.01);
}
