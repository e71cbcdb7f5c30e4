#pragma once

// Ids of the commands the threaded device client writes and the render-thread worker
// reads, made from the operation list (GfxDeviceOperations.h, through GfxCommandExpansion.h).

namespace GfxCommandIds
{
    constexpr int kAll[] = {
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires) Id,
#define GFX_COMMAND_DO(Name, Id, Rule) Id,
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"
    };
    constexpr int Highest()
    {
        int highest = 0;
        for (int id : kAll)
            highest = id > highest ? id : highest;
        return highest;
    }
    constexpr bool AllDistinct()
    {
        for (int i = 0; i < int(sizeof(kAll) / sizeof(kAll[0])); ++i)
            for (int j = i + 1; j < int(sizeof(kAll) / sizeof(kAll[0])); ++j)
                if (kAll[i] == kAll[j])
                    return false;
        return true;
    }
    static_assert(AllDistinct(), "two lines of the list give one command id");
}

enum WorkerCommand : int
{
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires) kWorkerCmd_##Name = Id,
#define GFX_COMMAND_DO(Name, Id, Rule) kWorkerCmd_##Name = Id,
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

    kWorkerCmd_First = 10001,
    // The list's highest id: a new command raises it with its line alone.
    kWorkerCmd_Last = GfxCommandIds::Highest(),
};
