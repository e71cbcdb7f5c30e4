#pragma once

// Ids of the commands the threaded device client writes and the render-thread worker
// reads, made from the operation list (GfxDeviceOperations.h, through GfxCommandExpansion.h).

enum WorkerCommand : int
{
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires) kWorkerCmd_##Name = Id,
#define GFX_COMMAND_DO(Name, Id, Rule) kWorkerCmd_##Name = Id,
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

    kWorkerCmd_First = 10001,
    kWorkerCmd_Last = 10169,
};
