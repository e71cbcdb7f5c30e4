#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

// Constant-initialised, so modules may register from their static constructors.
static constinit GlobalCallbacks gGlobalCallbacks;

GlobalCallbacks& GlobalCallbacks::Get()
{
    return gGlobalCallbacks;
}
