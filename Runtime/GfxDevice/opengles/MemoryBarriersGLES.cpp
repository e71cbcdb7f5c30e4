/*
 * Decides when glMemoryBarrier is needed by comparing stamps from one running counter. Shader
 * writes take a stamp, BeforeDraw collects the bits a later use needs and Issue sends them in one
 * call; Immediate sends a single type at once.
 */
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"

void MemoryBarriersGLES::Reset()
{
    for (uint64_t& stamp : lastBarrier)
        stamp = 0;
    runningStamp = 1;
    latestShaderWrite = 0;
    pendingBits = 0;
    mask = kDrawMask;
}

uint64_t MemoryBarriersGLES::StampShaderWrite()
{
    // One ahead of the counter, so writes between two barriers share a stamp: at counter 1 they
    // get 2.
    const uint64_t stamp = runningStamp + 1;
    if (stamp > latestShaderWrite)
        latestShaderWrite = stamp;
    return stamp;
}

void MemoryBarriersGLES::BeforeDraw(const ApiGLES& api, uint64_t stamp, gl::MemoryBarrierType type)
{
    if (Needs(stamp, type))
        pendingBits |= api.translate->MemoryBarrierBits(type);
}

void MemoryBarriersGLES::Immediate(ApiGLES& api, uint64_t stamp, gl::MemoryBarrierType type)
{
    if (!Needs(stamp, type))
        return;
    const uint32_t bit = api.translate->MemoryBarrierBits(type);
    if (api.fn.glMemoryBarrier != nullptr)
        api.fn.glMemoryBarrier(bit);
    lastBarrier[type] = runningStamp++;
    pendingBits &= ~bit;
}

void MemoryBarriersGLES::Issue(ApiGLES& api)
{
    // Bits outside the mask stay pending for a later call.
    const uint32_t issued = pendingBits & mask;
    if (pendingBits != 0)
    {
        if (issued != 0 && api.fn.glMemoryBarrier != nullptr)
            api.fn.glMemoryBarrier(issued);
        for (int type = 0; type < gl::kMemoryBarrierTypeCount; ++type)
        {
            const uint32_t bit = api.translate->MemoryBarrierBits(type);
            if ((issued & bit) == 0)
                continue;
            lastBarrier[type] = runningStamp;
            pendingBits &= ~bit;
        }
        ++runningStamp;
    }
    mask = kDrawMask;
}

void MemoryBarriersGLES::PassShaderWrites()
{
    // Raises the counter to the newest write, never lowering it, so the next barrier is stamped no
    // earlier than that write.
    if (runningStamp < latestShaderWrite)
        runningStamp = latestShaderWrite;
}
