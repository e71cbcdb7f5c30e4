#pragma once

// Lazy GL memory barriers. Every shader write and every barrier gets a stamp from one
// running counter; a resource needs the barrier of a type when the last barrier of that
// type is older than its last write. Nothing is tracked per barrier, and a barrier is
// issued only when something written since the last one of its type is about to be used.

#include <cstdint>
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

class ApiGLES;

struct MemoryBarriersGLES
{
    enum : uint32_t
    {
        // Every type but command, pixel buffer, texture update and buffer update.
        kDrawMask = 0x3C2F,
        // Shader storage, atomic counter, transform feedback, image access, texture fetch, uniform.
        kDispatchMask = 0x382C,
        kIndirectDrawMask = 0x3C6F,
    };

    uint64_t lastBarrier[gl::kMemoryBarrierTypeCount];
    uint64_t runningStamp;
    // The highest stamp a shader write was given; the running stamp passes it when the
    // dispatch or draw that writes is issued.
    uint64_t latestShaderWrite;
    uint32_t pendingBits;
    uint32_t mask;

    MemoryBarriersGLES() { Reset(); }
    void Reset();

    bool Needs(uint64_t stamp, gl::MemoryBarrierType type) const { return lastBarrier[type] < stamp; }
    // The stamp of a write a dispatch or draw about to be issued makes.
    uint64_t StampShaderWrite();
    // Adds the type's bit to the pending bits when the resource needs it.
    void BeforeDraw(const ApiGLES& api, uint64_t stamp, gl::MemoryBarrierType type);
    // Issues the type's barrier now when the resource needs it.
    void Immediate(ApiGLES& api, uint64_t stamp, gl::MemoryBarrierType type);
    // Issues the pending bits under the mask, then goes back to the draw mask.
    void Issue(ApiGLES& api);
    // After the barriers of a dispatch or draw: its writes come after them.
    void PassShaderWrites();
};
