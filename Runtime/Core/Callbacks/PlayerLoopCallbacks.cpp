#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"

// Zero before any static constructor runs: modules may fill hooks from theirs.
constinit PlayerLoopCallbacks gPlayerLoopCallbacks = {};
