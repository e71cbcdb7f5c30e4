// The legacy device with secondary displays: a frame's present reaches the displays before
// the main context, and the device lets go of the displays before it tells the plug-ins
// that it goes.

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengl/GfxDisplayGL.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Misc/Plugins.h"

namespace GfxDisplaysTesting
{
    // Shared log of the callbacks below, in call order. The tests compare the whole vector, so a
    // missing, repeated or swapped call fails.
    std::vector<std::string> s_Events;

    bool ActivateDisplay(int) { return true; }
    bool SetupDisplay(GfxDevice&, int) { return true; }
    void PresentDisplays() { s_Events.push_back("displays present"); }
    void ExitDisplays() { s_Events.push_back("displays exit"); }
    const GfxDisplayFunctionsGL kDisplays = {&ActivateDisplay, &SetupDisplay, &PresentDisplays, &ExitDisplays};

    void PresentMainContext(const ChannelAssigns*) { s_Events.push_back("main present"); }

    void PluginDeviceEvent(void* device, int, int eventType)
    {
        // Other events, and a shutdown that still carries a device, leave no entry, so the
        // teardown comparison sees only the final notice.
        if (eventType == kGfxDeviceEventShutdown && device == nullptr)
            s_Events.push_back("plug-ins told");
    }

    class GfxDeviceGLDisplaysTest : public HeadlessDeviceTest<8, 8>
    {
    protected:
        void SetUp() override
        {
            s_Events.clear();
            HeadlessDeviceTest::SetUp();
            // Without a device no hook or plug-in is registered, and TearDown then has none to
            // undo.
            if (m_Device == nullptr)
                return;
            SetGfxDisplayFunctionsGL(&kDisplays);
            SetPresentPreBlit(&PresentMainContext);
            // The program itself stands in for the plug-in's library.
            m_Library = dlopen(nullptr, RTLD_NOW);
            RegisterPlugin(m_Library, OrlimPluginFunctions{&PluginDeviceEvent, nullptr, nullptr});
        }

        void TearDown() override
        {
            // Read before the base teardown, which ends the device this pointer stands for.
            const bool hadDevice = m_Device != nullptr;
            // Drops what the test body logged, leaving only the teardown's own events to compare.
            s_Events.clear();
            HeadlessDeviceTest::TearDown();
            if (!hadDevice)
                return;
            EXPECT_EQ(s_Events, (std::vector<std::string>{"displays exit", "plug-ins told"})) << "the device's teardown";
            // The hooks stay set until the device is gone, because its teardown is what calls
            // ExitDisplays; clearing them earlier would lose "displays exit".
            SetGfxDisplayFunctionsGL(nullptr);
            SetPresentPreBlit(nullptr);
            UnloadAllPlugins();
        }

        void* m_Library = nullptr;
    };
}

using namespace GfxDisplaysTesting;

TEST_F(GfxDeviceGLDisplaysTest, AFramePresentsTheSecondaryDisplaysBeforeTheMainContext)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // Anything logged during set-up is dropped, so exactly one PresentFrame accounts for both
    // entries.
    s_Events.clear();
    m_Device->PresentFrame();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"displays present", "main present"}));
}
