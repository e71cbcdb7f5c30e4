#pragma once

// Per-frame rendering statistics of one device. Counters move only while a frame's
// statistics are gathered; screen parameters, render-texture bytes and frame times
// survive a frame reset.

#include <cstdint>

class GfxDeviceStats
{
public:
    struct StateStats
    {
        int32_t renderTexture = 0;
        int32_t vboUploads = 0;
        int32_t vboUploadBytes = 0;
        int32_t ibUploads = 0;
        int32_t ibUploadBytes = 0;
        void Reset() { *this = StateStats(); }
    };

    struct DrawStats
    {
        int32_t drawBuffersCalls = 0;
        int32_t calls = 0;
        int32_t tris = 0;
        int32_t trisSent = 0;
        int32_t verts = 0;
        int32_t batches = 0;
        int32_t batchedCalls = 0;
        int32_t batchedTris = 0;
        int32_t batchedVerts = 0;
        int32_t staticBatches = 0;
        int32_t staticBatchedCalls = 0;
        int32_t staticBatchedTris = 0;
        int32_t staticBatchedVerts = 0;
        int32_t setPassCalls = 0;
        int32_t usedTextureCount = 0;
        int32_t usedTextureBytesCount = 0;
        int64_t dynamicBatchingTime = 0;
        int64_t usedTextureBytes = 0;
        void Reset() { *this = DrawStats(); }
    };

    struct ClientStats
    {
        int32_t shadowCasters = 0;
        int64_t reserved = 0;
        int64_t clearTime = 0;
        void Reset() { *this = ClientStats(); }
    };

    enum { kFrameCounterCount = 8 };

    GfxDeviceStats();
    virtual ~GfxDeviceStats() {}

    // Negative per-pixel sizes keep the stored ones; negative samples keeps the stored count.
    virtual void SetScreenParams(int width, int height, int backbufferBPP, int frontbufferBPP, int depthBPP, int samples);
    virtual void AccumulateUsedTextureUsage() {}

    void ResetFrame();
    void ResetClientStats();
    void BeginFrameStats();
    void EndClientFrameStats();
    void EndRenderFrameStats();
    void CopyAllDrawStats(const GfxDeviceStats& other);
    void CopyClientStats(const GfxDeviceStats& other);

    // The batching writers: dynamic and static batches count only while gathering,
    // a set pass always.
    void AddDynamicBatch(int primitives, int vertices, int calls);
    void AddStaticBatch(int primitives, int vertices, int calls);
    // Host-clock ticks spent merging, while gathering.
    void AddDynamicBatchingTime(int64_t ticks)
    {
        if (m_StatsActive)
            m_Draw.dynamicBatchingTime += ticks;
    }
    void AddSetPass() { ++m_Draw.setPassCalls; }
    void AddToRenderTextureBytes(int64_t bytes) { m_RenderTextureBytes += bytes; }

    bool IsGatheringStats() const { return m_StatsActive; }
    const StateStats& GetStateStats() const { return m_State; }
    const DrawStats& GetDrawStats() const { return m_Draw; }
    const ClientStats& GetClientStats() const { return m_Client; }
    StateStats& GetStateStats() { return m_State; }
    DrawStats& GetDrawStats() { return m_Draw; }
    ClientStats& GetClientStats() { return m_Client; }
    int64_t GetScreenBytes() const { return m_ScreenBytes; }
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int GetSamples() const { return m_Samples; }
    int64_t GetRenderTextureBytes() const { return m_RenderTextureBytes; }
    int64_t GetFrameCounter(int i) const { return m_FrameCounters[i]; }
    void AddToFrameCounter(int i, int64_t value) { m_FrameCounters[i] += value; }
    float GetClientFrameTime() const { return m_ClientFrameTime; }
    float GetRenderFrameTime() const { return m_RenderFrameTime; }
    // Time a thread spent blocked on the other is not its own work.
    void SubtractClientFrameTime(float seconds) { m_ClientFrameTime -= seconds; }
    void SubtractRenderFrameTime(float seconds) { m_RenderFrameTime -= seconds; }

private:
    StateStats m_State;
    DrawStats m_Draw;
    ClientStats m_Client;

    int m_ScreenWidth;
    int m_ScreenHeight;
    int m_FrontbufferBPP;
    int m_BackbufferBPP;
    int m_DepthBPP;
    int m_Samples;
    // 64-bit: a large multisampled screen does not fit 32 bits.
    int64_t m_ScreenBytes;

    int64_t m_RenderTextureBytes;
    int64_t m_FrameCounters[kFrameCounterCount];

    double m_FrameStartTime;
    float m_ClientFrameTime;
    float m_RenderFrameTime;
    bool m_StatsActive;
};
