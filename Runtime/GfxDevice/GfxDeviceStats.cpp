/*
 * Gathers one device's frame statistics. BeginFrameStats opens the gate and stamps the start time;
 * either End call closes it and adds the elapsed time to the client or the render total. The batch
 * writers return at once while the gate is closed. The two copy calls move the draw side and the
 * client side separately, so one object can combine figures gathered in two others.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>
#include "Runtime/Input/TimeSinceStartup.h"

// The starting byte count agrees with SetScreenParams: zero samples count as one, so a pixel takes
// 1 * (4 + 4) + 4 = 12 bytes.
GfxDeviceStats::GfxDeviceStats()
    : m_ScreenWidth(64)
    , m_ScreenHeight(64)
    , m_FrontbufferBPP(4)
    , m_BackbufferBPP(4)
    , m_DepthBPP(4)
    , m_Samples(0)
    , m_ScreenBytes(64 * 64 * 12)
    , m_RenderTextureBytes(0)
    , m_FrameCounters()
    , m_FrameStartTime(0.0)
    , m_ClientFrameTime(0.0f)
    , m_RenderFrameTime(0.0f)
    , m_StatsActive(false)
{
}

void GfxDeviceStats::SetScreenParams(int width, int height, int backbufferBPP, int frontbufferBPP, int depthBPP, int samples)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (backbufferBPP >= 0)
        m_BackbufferBPP = backbufferBPP;
    if (frontbufferBPP >= 0)
        m_FrontbufferBPP = frontbufferBPP;
    if (depthBPP >= 0)
        m_DepthBPP = depthBPP;
    if (samples >= 0)
        m_Samples = samples;
    // Samples multiply the back and depth buffers but not the front buffer. At 1920x1080 with 4
    // samples and 4 bytes each, a pixel takes 4 * (4 + 4) + 4 = 36 bytes, 74,649,600 in all.
    int64_t perPixel = static_cast<int64_t>(std::max(m_Samples, 1)) * (m_BackbufferBPP + m_DepthBPP) + m_FrontbufferBPP;
    m_ScreenBytes = static_cast<int64_t>(width) * height * perPixel;
}

void GfxDeviceStats::ResetFrame()
{
    m_State.Reset();
    m_Draw.Reset();
    m_Client.Reset();
    std::fill(m_FrameCounters, m_FrameCounters + kFrameCounterCount, 0);
}

void GfxDeviceStats::ResetClientStats()
{
    m_Client.Reset();
    m_ClientFrameTime = 0.0f;
}

void GfxDeviceStats::BeginFrameStats()
{
    m_StatsActive = true;
    m_FrameStartTime = GetTimeSinceStartup();
}

void GfxDeviceStats::EndClientFrameStats()
{
    m_StatsActive = false;
    // Added rather than assigned, so several begin/end pairs sum up until ResetClientStats clears
    // the total.
    m_ClientFrameTime += static_cast<float>(GetTimeSinceStartup() - m_FrameStartTime);
}

void GfxDeviceStats::EndRenderFrameStats()
{
    m_StatsActive = false;
    m_RenderFrameTime += static_cast<float>(GetTimeSinceStartup() - m_FrameStartTime);
}

void GfxDeviceStats::CopyAllDrawStats(const GfxDeviceStats& other)
{
    m_Draw = other.m_Draw;
    m_State = other.m_State;
    m_RenderFrameTime = other.m_RenderFrameTime;
    std::copy(other.m_FrameCounters, other.m_FrameCounters + kFrameCounterCount, m_FrameCounters);
}

void GfxDeviceStats::CopyClientStats(const GfxDeviceStats& other)
{
    m_Client = other.m_Client;
    m_ClientFrameTime = other.m_ClientFrameTime;
}

void GfxDeviceStats::AddDynamicBatch(int primitives, int vertices, int calls)
{
    if (!m_StatsActive)
        return;
    ++m_Draw.batches;
    m_Draw.batchedTris += primitives;
    m_Draw.batchedVerts += vertices;
    m_Draw.batchedCalls += calls;
}

void GfxDeviceStats::AddStaticBatch(int primitives, int vertices, int calls)
{
    if (!m_StatsActive)
        return;
    ++m_Draw.staticBatches;
    m_Draw.staticBatchedTris += primitives;
    m_Draw.staticBatchedVerts += vertices;
    m_Draw.staticBatchedCalls += calls;
}
