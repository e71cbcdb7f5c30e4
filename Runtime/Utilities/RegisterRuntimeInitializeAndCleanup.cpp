#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/LogAssert.h"
#include <algorithm>
#include <cstdlib>

// Plain zero-initialised storage: static constructors of any translation unit may
// register before this file's own dynamic initialisation would have run.
static OrderedCallback gCallbacks[RegisterRuntimeInitializeAndCleanup::kMaxCallbacks];
static int gNumRegisteredCallbacks;

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(CallbackFunction* initialize, CallbackFunction* cleanup, int order, void* userData)
{
    Register(initialize, cleanup, order, userData);
}

void RegisterRuntimeInitializeAndCleanup::Register(CallbackFunction* initialize, CallbackFunction* cleanup, int order, void* userData)
{
    if (gNumRegisteredCallbacks >= kMaxCallbacks)
    {
        ORLIM_DEBUG_BREAK_IF_DEBUGGER();
        exit(-1);
    }

    OrderedCallback& entry = gCallbacks[gNumRegisteredCallbacks++];
    entry.order = order;
    entry.userData = userData;
    entry.initialize = initialize;
    entry.cleanup = cleanup;
    entry.initialized = false;
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    std::sort(gCallbacks, gCallbacks + gNumRegisteredCallbacks);

    // The count is read again after each call: an initialisation may register more.
    for (int i = 0; i < gNumRegisteredCallbacks; ++i)
    {
        OrderedCallback& entry = gCallbacks[i];
        if (entry.initialize == nullptr || entry.initialized)
            continue;
        entry.initialized = true;
        entry.initialize(entry.userData);
    }
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    // Every clean-up runs, whether or not its initialisation did: a slot created on
    // first use has only a clean-up.
    for (int i = gNumRegisteredCallbacks - 1; i >= 0; --i)
    {
        if (gCallbacks[i].cleanup != nullptr)
            gCallbacks[i].cleanup(gCallbacks[i].userData);
    }
}

int RegisterRuntimeInitializeAndCleanup::GetRegisteredCount()
{
    return gNumRegisteredCallbacks;
}
