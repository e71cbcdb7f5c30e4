#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
    struct SavedSettings
    {
        SavedSettings() : threading(g_ForcedGfxThreadingMode), renderer(g_ForcedGfxRenderer), level(g_ForcedGLLevel), batch(IsBatchmode()) {}
        ~SavedSettings()
        {
            g_ForcedGfxThreadingMode = threading;
            g_ForcedGfxRenderer = renderer;
            g_ForcedGLLevel = level;
            SetupArgv(0, nullptr);
            SetIsBatchmode(batch);
        }
        int threading, renderer, level;
        bool batch;
    };
}

TEST(GfxDeviceSetup, CommandLineForcesThreadingAndRenderer)
{
    struct Case { std::vector<const char*> args; int threading; int renderer; int level; };
    const Case kCases[] = {
        { {}, 3, -1, 0 },
        { { "-force-gfx-st" }, 2, -1, 0 },
        { { "-force-gfx-mt" }, 1, -1, 0 },
        { { "-force-gfx-mt", "-force-gfx-direct" }, 0, -1, 0 },
        { { "-force-gfx-st", "-force-gfx-mt" }, 2, -1, 0 },
        { { "-force-opengl" }, 3, 0, 6 },
    };
    for (const Case& c : kCases)
    {
        SavedSettings saved;
        g_ForcedGfxThreadingMode = 3;
        g_ForcedGfxRenderer = -1;
        g_ForcedGLLevel = 0;
        std::vector<const char*> argv = { "player" };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SetupArgv(static_cast<int>(argv.size()), argv.data());
        ParseGfxDeviceArgs();
        EXPECT_EQ(g_ForcedGfxThreadingMode, c.threading) << c.args.size();
        EXPECT_EQ(g_ForcedGfxRenderer, c.renderer) << c.args.size();
        EXPECT_EQ(g_ForcedGLLevel, c.level) << c.args.size();
    }
}

TEST(GfxDeviceSetup, OnlyTheMaskedRenderersAreThreadable)
{
    std::vector<int> threadable;
    for (int renderer = 0; renderer <= 40; ++renderer)
        if (IsThreadableGfxDevice(static_cast<GfxDeviceRenderer>(renderer)))
            threadable.push_back(renderer);
    EXPECT_EQ(threadable, (std::vector<int>{ 0, 1, 2, 6, 12, 13, 14, 18 }));
}

TEST(GfxDeviceSetup, BatchModeRunsOnTheNullDevice)
{
    SavedSettings saved;
    SetIsBatchmode(true);
    ASSERT_TRUE(InitializeGfxDevice());
    ASSERT_TRUE(IsGfxDevice());
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
    EXPECT_TRUE(GetGfxDevice().IsValidState());
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
}
