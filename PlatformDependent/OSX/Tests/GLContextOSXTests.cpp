// Pixel-format attribute lists of the shell's contexts, and new contexts made on the
// headless platform.

#include <gtest/gtest.h>

#include <vector>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/HeadlessDisplay.h"
#include "Runtime/Testing/LogCapture.h"

// The renderer option is a plain global, so a test that sets it must put it back.
extern bool g_ForceGLRefDevice;

namespace
{
    // Runs with the file's static initialisation, ahead of the test bodies, so that contexts are
    // made without a window system.
    const bool s_NoWindowSystem = ForgetWindowSystemForTests();

    // Copies the zero-terminated list into a vector. A zero directly after the profile attribute
    // is that attribute's value, not the end: a list starting 99, 0, 8, 32 is read past its second
    // entry.
    std::vector<int> Attributes(int color, int depth, int stencil, GfxDeviceLevelGL level, bool doubleBuffer, bool fullScreen, int samples, bool pbuffer)
    {
        int list[kMaxPixelAttributes];
        GeneratePixelAttributes(color, depth, stencil, list, level, doubleBuffer, fullScreen, samples, pbuffer);
        std::vector<int> result;
        for (int i = 0; list[i] != 0 || (i > 0 && (list[i - 1] == platform::kGLPFAOpenGLProfile)); ++i)
            result.push_back(list[i]);
        return result;
    }
}

TEST(GLContextOSX, AttributeListsFollowTheRequest)
{
    ASSERT_TRUE(s_NoWindowSystem);
    SetDisplayID(0);
    struct Case { const char* name; std::vector<int> list; std::vector<int> expected; };
    // Requests of zero leave their pair out: depth 24 adds 12, 24 and stencil 8 adds 13, 8, while
    // depth 0 adds nothing. Four samples append 55, 1, 56, 4. The order matters, as whole lists
    // are compared.
    const Case kCases[] = {
        { "master", Attributes(8, 24, 0, kGfxLevelLegacyGL, true, false, 0, false), { 99, 0x1000, 8, 8, 12, 24, 5, 72 } },
        { "no depth, single buffered", Attributes(32, 0, 0, kGfxLevelLegacyGL, false, false, 0, false), { 99, 0x1000, 8, 32, 72 } },
        { "core, full screen, samples", Attributes(32, 24, 8, kGfxLevelCore32, true, true, 4, false),
          { 99, 0x3200, 84, 1, 54, 8, 32, 12, 24, 13, 8, 5, 72, 55, 1, 56, 4 } },
        { "pixel buffer", Attributes(32, 16, 0, kGfxLevelLegacyGL, true, false, 0, true), { 99, 0x1000, 8, 32, 12, 16, 5, 72, 90 } },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.list, c.expected) << c.name;
    for (int level = kGfxLevelES2; level <= kGfxLevelESLast; ++level)
        EXPECT_EQ(Attributes(32, 0, 0, static_cast<GfxDeviceLevelGL>(level), true, false, 0, false)[1], 0) << level;
}

TEST(GLContextOSX, TheReferenceRendererOptionAsksForTheSoftwareRenderer)
{
    // Put back before the check, so that a failing comparison cannot leave the option on for later
    // tests.
    g_ForceGLRefDevice = true;
    const std::vector<int> list = Attributes(32, 24, 8, kGfxLevelLegacyGL, true, false, 0, false);
    g_ForceGLRefDevice = false;
    EXPECT_EQ(list, (std::vector<int>{ 99, 0x1000, 8, 32, 12, 24, 13, 8, 5, 70, 0x20400 }));
}

TEST(GLContextOSX, ParsedAttributesGiveThePixelFormat)
{
    // The display is read while the list is generated, so it can go back to 0 before the list is
    // parsed. The mask of 2 below comes from this call.
    SetDisplayID(2);
    int list[kMaxPixelAttributes];
    GeneratePixelAttributes(32, 24, 8, list, kGfxLevelES2, true, true, 2, false);
    SetDisplayID(0);
    platform::GLPixelFormat format;
    std::string error;
    ASSERT_TRUE(platform::ParseGLPixelFormat(list, format, error)) << error;
    EXPECT_EQ(format.profile, platform::kGLProfileNone);
    EXPECT_EQ(format.displayMask, 2u);
    EXPECT_TRUE(format.fullScreen);
    EXPECT_EQ(format.colorBits, 32);
    EXPECT_EQ(format.depthBits, 24);
    EXPECT_EQ(format.stencilBits, 8);
    EXPECT_TRUE(format.doubleBuffer);
    EXPECT_TRUE(format.noRecovery);
    EXPECT_EQ(format.samples, 2);
    // The profile pair is accepted; 1234 is what makes parsing fail, and the message names it.
    const int unknown[] = { 99, 0x1000, 1234, 0 };
    EXPECT_FALSE(platform::ParseGLPixelFormat(unknown, format, error));
    EXPECT_EQ(error, "unknown pixel format attribute 1234");
}

TEST(GLContextOSX, NewContextsShareWithTheMasterAndStartWithoutVerticalSync)
{
    // The capabilities are global; the test sets multisampling and the memory size itself so that
    // the result does not depend on the machine, then restores the copy.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.hasMultiSample = true;
    gGraphicsCaps.videoMemoryMB = 64.0f;
    // A negative request takes the quality level's (none), then the memory budget.
    struct Case { int requested; int width; int height; int chosen; };
    // At 4096 x 4096 one 32-bit buffer already takes 64 MB, the whole memory set above, so 8
    // samples drop to 0. At 64 x 64 the 4 requested are kept.
    const Case kCases[] = { { -1, 64, 64, 0 }, { 4, 64, 64, 4 }, { 8, 4096, 4096, 0 } };
    for (const Case& c : kCases)
    {
        // Passed by reference: MakeNewContext writes back the sample count it chose.
        int samples = c.requested;
        GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, c.width, c.height, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
        ASSERT_NE(context, nullptr) << c.requested;
        EXPECT_EQ(samples, c.chosen) << c.requested;
        EXPECT_TRUE(IsMasterGraphicsContextValid());
        EXPECT_EQ(platform::GetGLContextSwapInterval(context->context), 0);
        EXPECT_EQ(GetGLContexts().count(context), 1u);
        // Takes the pointer by reference and nulls it. The master context is separate and stays
        // valid until its own cleanup below.
        DestroyContextGL(context);
        EXPECT_EQ(context, nullptr);
    }
    CleanupMasterContext();
    EXPECT_FALSE(IsMasterGraphicsContextValid());
    gGraphicsCaps = saved;
}
