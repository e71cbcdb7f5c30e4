#include "Runtime/Misc/Player.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

bool g_RuntimeInitialized = false;
static bool s_RuntimeInitializeDone = false;

void RuntimeInitialize()
{
    if (s_RuntimeInitializeDone)
        return;
    s_RuntimeInitializeDone = true;
    g_RuntimeInitialized = true;

    // The memory manager starts on the thread just recorded as main, before anything
    // registered allocates.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    FileSystem::Start();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void RuntimeCleanup()
{
    if (!g_RuntimeInitialized)
        return;
    g_RuntimeInitialized = false;

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    FileSystem::Shutdown();
    File::CleanupClass();
    MemoryManager::FrameMaintenance(true);
    MemoryManager::StaticDestroy();
}
