/*
 * Checks how GfxDeviceStats derives screen memory from buffer sizes and samples, and how its frame
 * counters are gathered, reset and copied. Batch counts are taken only between BeginFrameStats and
 * EndClientFrameStats, while set passes are counted at any time. Draw, state and frame counters
 * travel together in one copy, client statistics in another. The tests build their own objects, so
 * no counts pass from one to the next.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceStats.h"

TEST(GfxDeviceStats, ScreenBytesFollowTheScreenParameters)
{
    struct Step { int width, height, back, front, depth, samples; int64_t bytes; };
    // The rows run in order on one object, because -1 keeps the earlier value. The back and depth
    // bytes are multiplied by the samples and the front bytes are not: 4 * 4 + 4 * 4 + 4 = 36 per
    // pixel. Zero samples count as one, giving 12. The last row needs 132 bytes for 33177600
    // pixels, which is 4379443200 and above 2^32.
    const Step kSteps[] = {
        {1920, 1080, 4, 4, 4, 4, 1920LL * 1080 * 36},
        {1920, 1080, -1, -1, -1, -1, 1920LL * 1080 * 36},
        {100, 100, 4, 4, 4, 0, 100LL * 100 * 12},
        {100, 100, 2, -1, 0, 2, 100LL * 100 * (2 * 2 + 4)},
        // A multisampled 8K screen does not fit 32 bits.
        {7680, 4320, 8, 4, 8, 8, 7680LL * 4320 * (8 * 16 + 4)},
    };
    GfxDeviceStats stats;
    EXPECT_EQ(stats.GetScreenBytes(), 49152);
    for (const Step& s : kSteps)
    {
        stats.SetScreenParams(s.width, s.height, s.back, s.front, s.depth, s.samples);
        EXPECT_EQ(stats.GetScreenBytes(), s.bytes) << s.width << "x" << s.height << " samples " << s.samples;
    }
}

TEST(GfxDeviceStats, BatchesCountOnlyWhileGatheringSetPassesAlways)
{
    GfxDeviceStats stats;
    stats.AddDynamicBatch(10, 30, 3);
    stats.AddStaticBatch(5, 15, 2);
    stats.AddSetPass();
    EXPECT_EQ(stats.GetDrawStats().batches, 0);
    EXPECT_EQ(stats.GetDrawStats().staticBatches, 0);
    EXPECT_EQ(stats.GetDrawStats().setPassCalls, 1);

    stats.BeginFrameStats();
    EXPECT_TRUE(stats.IsGatheringStats());
    // The same batches as before are added again; the counts of one below show that the earlier
    // ones were dropped and not held back.
    stats.AddDynamicBatch(10, 30, 3);
    stats.AddStaticBatch(5, 15, 2);
    stats.EndClientFrameStats();
    EXPECT_FALSE(stats.IsGatheringStats());
    const GfxDeviceStats::DrawStats& draw = stats.GetDrawStats();
    EXPECT_EQ(draw.batches, 1);
    EXPECT_EQ(draw.batchedTris, 10);
    EXPECT_EQ(draw.batchedVerts, 30);
    EXPECT_EQ(draw.batchedCalls, 3);
    EXPECT_EQ(draw.staticBatches, 1);
    EXPECT_EQ(draw.staticBatchedCalls, 2);
    EXPECT_GE(stats.GetClientFrameTime(), 0.0f);
}

TEST(GfxDeviceStats, ResetFrameKeepsScreenAndRenderTextureBytes)
{
    GfxDeviceStats stats;
    stats.SetScreenParams(10, 10, 4, 4, 4, 1);
    stats.AddToRenderTextureBytes(4096);
    stats.AddSetPass();
    stats.GetStateStats().renderTexture = 3;
    stats.GetClientStats().shadowCasters = 2;
    stats.AddToFrameCounter(3, 9);
    stats.ResetFrame();
    EXPECT_EQ(stats.GetDrawStats().setPassCalls, 0);
    EXPECT_EQ(stats.GetStateStats().renderTexture, 0);
    EXPECT_EQ(stats.GetClientStats().shadowCasters, 0);
    EXPECT_EQ(stats.GetFrameCounter(3), 0);
    EXPECT_EQ(stats.GetRenderTextureBytes(), 4096);
    EXPECT_EQ(stats.GetScreenBytes(), 10 * 10 * 12);
}

TEST(GfxDeviceStats, CopiesTakeTheirOwnParts)
{
    GfxDeviceStats render;
    render.AddSetPass();
    render.GetStateStats().renderTexture = 4;
    render.AddToFrameCounter(0, 5);
    render.GetClientStats().shadowCasters = 7;

    GfxDeviceStats client;
    client.CopyAllDrawStats(render);
    EXPECT_EQ(client.GetDrawStats().setPassCalls, 1);
    EXPECT_EQ(client.GetStateStats().renderTexture, 4);
    EXPECT_EQ(client.GetFrameCounter(0), 5);
    // Client statistics stay at zero because CopyAllDrawStats leaves them out; they need
    // CopyClientStats.
    EXPECT_EQ(client.GetClientStats().shadowCasters, 0);

    GfxDeviceStats other;
    other.CopyClientStats(render);
    EXPECT_EQ(other.GetClientStats().shadowCasters, 7);
    EXPECT_EQ(other.GetDrawStats().setPassCalls, 0);
    other.ResetClientStats();
    EXPECT_EQ(other.GetClientStats().shadowCasters, 0);
}
