/*
 * Checks how start-up picks a graphics device from the command line, batch mode, the build's
 * renderer list and the processor count. The arguments are set first, ParseGfxDeviceArgs turns
 * them into the process-wide forced values, and InitializeGfxDevice then acts on these, so that
 * order has to be kept. For the longer scenarios a creation function is plugged in that records
 * each renderer and flags pair and succeeds for one chosen renderer, which makes the order of
 * attempts comparable without a graphics API.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
    // Restores the process-wide choices when a scope ends, so cases cannot influence each other.
    // The arguments are emptied rather than restored. Batch mode is included because a case may
    // switch it on with -batchmode.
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
    // Neither the first nor the last argument simply wins: -force-gfx-direct beats an earlier
    // -force-gfx-mt, and -force-gfx-st beats a later one. Forcing OpenGL sets renderer 0 and level
    // 6 and leaves the threading at 3, its unforced value.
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
        // The unforced values are set by hand, since the case without arguments expects parsing to
        // leave them as they are.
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
    // Runs past 31 on purpose: a 32-bit mask shifted by 32 can act like a shift by 0, which would
    // report renderer 32 as threadable.
    for (int renderer = 0; renderer <= 40; ++renderer)
        if (IsThreadableGfxDevice(static_cast<GfxDeviceRenderer>(renderer)))
            threadable.push_back(renderer);
    EXPECT_EQ(threadable, (std::vector<int>{ 0, 1, 2, 6, 12, 13, 14, 18 }));
}

// Uses the regular creation path, with no recording function plugged in.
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

TEST(GfxDeviceSetup, BaseFlagsFollowForcingMachineAndUser)
{
    struct Case { int forced; bool human; int processors; unsigned flags; };
    // Bit 1 asks for a render thread and bit 4 for direct creation. Unforced (3), the thread needs
    // both a human and more than one processor. Forced 1 sets it regardless, 2 never does. Forced
    // 0 gives 4, plus the thread bit under the unforced conditions: a human with 4 processors gets
    // 5.
    const Case kCases[] = {
        {3, true, 4, 1}, {3, true, 1, 0}, {3, false, 8, 0}, {2, true, 8, 0},
        {1, false, 1, 1}, {0, true, 4, 5}, {0, false, 4, 4}, {0, true, 1, 4},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(GetGfxDeviceBaseFlags(c.forced, c.human, c.processors), c.flags) << c.forced << " " << c.human << " " << c.processors;
}

namespace
{
    struct Attempt
    {
        int renderer;
        unsigned flags;
        bool operator==(const Attempt& o) const { return renderer == o.renderer && flags == o.flags; }
    };
    // Lets a failed comparison print the attempts readably; it sits in the namespace of Attempt so
    // that argument-dependent lookup finds it.
    std::ostream& operator<<(std::ostream& out, const Attempt& a) { return out << "(" << a.renderer << ", " << a.flags << ")"; }

    std::vector<std::string> s_Console;
    bool RecordConsole(LogType, const char* format, va_list args)
    {
        // Longer lines are cut to 255 characters. The line break of the format stays in, so
        // expected texts have to end with one.
        char line[256];
        std::vsnprintf(line, sizeof(line), format, args);
        s_Console.push_back(line);
        return false;
    }

    std::vector<Attempt> s_Attempts;
    // -1 equals no renderer, so every attempt fails.
    int s_SucceedOn = -1;

    GfxDevice* RecordAttempt(GfxDeviceRenderer renderer, unsigned flags)
    {
        // Recorded before the outcome is decided, so failed attempts show up in the list too.
        s_Attempts.push_back({renderer, flags});
        if (renderer != s_SucceedOn)
            return nullptr;
        // A null device is returned whichever renderer was asked for; the test deletes it.
        GfxDeviceNull* device = new GfxDeviceNull();
        return device;
    }

    // The object model the tests below bring up is cleaned up at the program's end: its
    // classes' threads end then, not after exit. Nothing to do when those tests did not run.
    class ObjectModelEnd : public ::testing::Environment
    {
    public:
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_ObjectModelEnd = ::testing::AddGlobalTestEnvironment(new ObjectModelEnd);

    class InitializeGfxDeviceTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The suite setup can run again in the same process, for example with --gtest_repeat,
            // but the object model is started once.
            static bool started = false;
            if (!started)
                StartObjectModel();
            started = true;
        }
        void SetUp() override
        {
            m_Build = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemManager, kObjectCreateRegisterLocked));
            SetCreateClientGfxDeviceFunc(&RecordAttempt);
        }
        void TearDown() override
        {
            SetCreateClientGfxDeviceFunc(nullptr);
            // The context lets go of the build settings before they are destroyed, so it never
            // points at a dead object.
            SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
            DestroySingleObject(m_Build);
            // Catches a device still set when a test ends early; the pointer is cleared before the
            // delete.
            if (GfxDevice* device = GetUncheckedGfxDevice())
            {
                SetGfxDevice(nullptr);
                delete device;
            }
            TextureIdMap::Cleanup();
        }

        BuildSettings* m_Build = nullptr;
    };
}

TEST_F(InitializeGfxDeviceTest, RendererAttemptsFollowOptionsAndTheBuildList)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> args;
        bool haveBuildSettings;
        std::vector<int> buildList;
        // -1 also means that InitializeGfxDevice has to report failure.
        int succeedOn;
        std::vector<Attempt> attempts;
        const char* console;
    };
    // A forced renderer goes first, then the build list in order, with OpenGL (0) as last resort,
    // also when the list is empty or there are no settings. Renderers 8, 11 and 17 are not
    // threadable and get the direct bit, 1 + 4 = 5, where 0 gets 1. Batch mode counts as no human,
    // so its thread bit appears only when forced.
    const Case kCases[] = {
        {"GL core first, made directly", {}, true, {17, 0}, 17, {{17, 5}}, nullptr},
        {"GL core fails, OpenGL behind a render thread", {}, true, {17, 0}, 0, {{17, 5}, {0, 1}}, nullptr},
        {"single-threaded client", {"-force-gfx-st"}, true, {0}, 0, {{0, 0}}, nullptr},
        {"forced direct", {"-force-gfx-direct"}, true, {0}, 0, {{0, 5}}, nullptr},
        {"direct wins over a render thread", {"-force-gfx-direct", "-force-gfx-mt"}, true, {0}, 0, {{0, 5}}, nullptr},
        {"forced OpenGL tried first", {"-force-opengl"}, true, {17}, 0, {{0, 1}}, "Forcing GfxDevice: 0"},
        {"forced OpenGL falls back to the list", {"-force-opengl"}, true, {17, 11}, 11, {{0, 1}, {17, 5}, {11, 5}}, "Forcing GfxDevice: 0"},
        {"batch mode never threads", {"-batchmode"}, true, {0}, 0, {{0, 0}}, nullptr},
        {"batch mode with a forced render thread", {"-batchmode", "-force-gfx-mt"}, true, {0}, 0, {{0, 1}}, nullptr},
        {"empty list: OpenGL", {}, true, {}, -1, {{0, 1}}, nullptr},
        {"no build settings: OpenGL", {}, false, {8}, -1, {{0, 1}}, nullptr},
        {"nothing can be made", {}, true, {8, 17}, -1, {{8, 5}, {17, 5}, {0, 1}}, nullptr},
    };
    // With one processor the unforced thread bit is dropped, and the expected flags of 1 and 5
    // would not match.
    if (systeminfo::GetProcessorCount() < 2)
        GTEST_SKIP() << "the cases assume a machine that threads";
    for (const Case& c : kCases)
    {
        SavedSettings saved;
        g_ForcedGfxThreadingMode = 3;
        g_ForcedGfxRenderer = -1;
        g_ForcedGLLevel = 0;
        std::vector<const char*> argv = {"player"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SetupArgv(static_cast<int>(argv.size()), argv.data());
        ParseGfxDeviceArgs();
        m_Build->m_GraphicsAPIs = c.buildList;
        SetManagerPtrInContext(kBuildSettingsSlot, c.haveBuildSettings ? m_Build : nullptr);
        s_Attempts.clear();
        s_SucceedOn = c.succeedOn;

        TestLogCapture log;
        s_Console.clear();
        // Installed only around the call under test, so other output does not enter the list.
        SetLogEntryHandler(&RecordConsole);
        const bool created = InitializeGfxDevice();
        SetLogEntryHandler(nullptr);
        EXPECT_EQ(created, c.succeedOn >= 0) << c.name;
        EXPECT_EQ(IsGfxDevice(), created) << c.name;
        EXPECT_EQ(s_Attempts, c.attempts) << c.name;
        // The texture map has to be ready even when no device could be made.
        EXPECT_TRUE(TextureIdMap::IsInitialized()) << c.name;
        std::vector<std::string> expectedConsole;
        if (c.console != nullptr)
            expectedConsole.push_back(std::string(c.console) + "\n");
        EXPECT_EQ(s_Console, expectedConsole) << c.name;
        EXPECT_TRUE(log.Messages().empty()) << c.name;

        // Removed before the next case, as a leftover device would make IsGfxDevice true for a
        // case that expects failure.
        if (GfxDevice* device = GetUncheckedGfxDevice())
        {
            SetGfxDevice(nullptr);
            delete device;
        }
    }
}
