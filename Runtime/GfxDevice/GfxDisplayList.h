#pragma once

// A recorded list of device commands, replayed with the pass context of each call.
// Shared with the render thread, which may keep one alive after its recorder let go.

#include "Runtime/Threads/ThreadSharedObject.h"

namespace Techne { struct ShaderPassContext; }

class GfxDisplayList : public ThreadSharedObject
{
public:
    explicit GfxDisplayList(MemLabelId label) : ThreadSharedObject(label) {}
    virtual void Call(const Techne::ShaderPassContext& context) = 0;
};
