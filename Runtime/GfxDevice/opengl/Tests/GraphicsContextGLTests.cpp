// Device-side context bookkeeping over a counting GL table and a device that counts
// the notifications a context switch sends it.

#include <gtest/gtest.h>

#include <thread>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengl/Tests/CountingGLTable.h"
#include "Runtime/Testing/LogCapture.h"

using counting_gl::Call;
using counting_gl::Calls;

namespace
{
    // Stands in for the device and records what a context switch tells it. InvalidateState and
    // SetActiveContext still do the base class's work after recording, while UnbindObjects and
    // AcquireThreadOwnership only count, so neither has a real effect in these tests.
    class NotifiedDevice : public GfxDeviceGL
    {
    public:
        void InvalidateState() override
        {
            ++invalidations;
            GfxDeviceGL::InvalidateState();
        }
        void UnbindObjects() override { ++unbinds; }
        void SetActiveContext(void* context) override
        {
            activeContexts.push_back(context);
            GfxDeviceGL::SetActiveContext(context);
        }
        void AcquireThreadOwnership() override { ++acquisitions; }

        int invalidations = 0;
        int unbinds = 0;
        int acquisitions = 0;
        std::vector<void*> activeContexts;
    };

    class GraphicsContextGLTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps = GraphicsCaps();
            m_Device = new NotifiedDevice();
            SetGfxDevice(m_Device);
            // Anything counted during set-up is dropped, so tests start from zero.
            m_Device->invalidations = 0;
            // A master record without a native context: nothing here draws.
            AssignMasterGraphicsContextGL(&m_Master);
            SetMainGraphicsContext(&m_Master);
            Calls().clear();
        }
        void TearDown() override
        {
            // The master record is a member of this fixture and dies with it, so its address has
            // to leave the global context set as well as the master and main pointers.
            GetGLContexts().erase(&m_Master);
            AssignMasterGraphicsContextGL(nullptr);
            SetMainGraphicsContext(nullptr);
            // The global device pointer is cleared before the delete, so it never refers to a
            // destroyed device.
            SetGfxDevice(nullptr);
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
            g_ForcedGLLevel = 0;
        }

        counting_gl::Scope m_GL;
        GraphicsCaps m_SavedCaps;
        NotifiedDevice* m_Device = nullptr;
        GraphicsContextGL m_Master;
        GraphicsContextGL m_Window;
    };
}

TEST_F(GraphicsContextGLTest, RequestedLevelIsLegacyUnlessAnotherLevelIsForced)
{
    struct Case { int forced; GfxDeviceLevelGL requested; };
    // Unforced (0) and forced 6 both ask for the legacy level. Other values select their own
    // level, as 9 and 1 show.
    const Case kCases[] = { { 0, kGfxLevelLegacyGL }, { 6, kGfxLevelLegacyGL }, { 9, static_cast<GfxDeviceLevelGL>(9) }, { 1, kGfxLevelES2 } };
    for (const Case& c : kCases)
    {
        g_ForcedGLLevel = c.forced;
        EXPECT_EQ(GetRequestedDeviceLevel(), c.requested) << c.forced;
    }
}

TEST_F(GraphicsContextGLTest, ActivationNotifiesTheDeviceAsItsFlagsSay)
{
    struct Case { bool skipNotification; int flags; int invalidations; int unbinds; size_t notified; };
    // The two mechanisms are independent: the flags decide about invalidating and unbinding, and
    // the bool decides about the notification alone. The value 7 includes both skip flags, so with
    // the bool set the device hears nothing at all.
    const Case kCases[] = {
        { true, 0, 1, 1, 0 },
        { false, 0, 1, 1, 1 },
        { false, kGLContextSkipInvalidateState, 0, 1, 1 },
        { false, kGLContextSkipUnbindObjects, 1, 0, 1 },
        { true, 7, 0, 0, 0 },
    };
    for (const Case& c : kCases)
    {
        m_Device->invalidations = m_Device->unbinds = 0;
        m_Device->activeContexts.clear();
        EXPECT_TRUE(ActivateGraphicsContext(&m_Window, c.skipNotification, c.flags));
        EXPECT_EQ(m_Device->invalidations, c.invalidations) << c.flags;
        EXPECT_EQ(m_Device->unbinds, c.unbinds) << c.flags;
        // This has to be an ASSERT, because the next check reads the first element.
        ASSERT_EQ(m_Device->activeContexts.size(), c.notified) << c.flags;
        if (c.notified != 0)
        {
            EXPECT_EQ(m_Device->activeContexts[0], &m_Window);
        }
    }
}

TEST_F(GraphicsContextGLTest, ActivationFromAnotherThreadNeitherNotifiesNorTakesOwnership)
{
    m_Device->acquisitions = 0;
    std::thread other([this] { ActivateGraphicsContext(&m_Window, false, 0); });
    // Joining before the checks means the counters are read only after the other thread has
    // finished writing them.
    other.join();
    EXPECT_TRUE(m_Device->activeContexts.empty());
    EXPECT_EQ(m_Device->acquisitions, 0);
    // Cached state is still invalidated from the other thread. Only the notification and the
    // ownership are tied to the device's own thread.
    EXPECT_EQ(m_Device->invalidations, 1);
    ActivateGraphicsContext(&m_Window, false, 0);
    EXPECT_EQ(m_Device->acquisitions, 1);
}

TEST_F(GraphicsContextGLTest, PresentingRestoresTheBoundFramebufferWithOrWithoutFences)
{
    PresentContextGL(&m_Window);
    // The binding is read and then bound again, so a caller that was rendering into a framebuffer
    // object finds it bound after presenting.
    EXPECT_EQ(Calls(), (std::vector<std::string>{ Call("GetIntegerv", GL_FRAMEBUFFER_BINDING_EXT), Call("BindFramebufferEXT", GL_FRAMEBUFFER_EXT) }));

    gGraphicsCaps.gl.hasAppleFence = true;
    Calls().clear();
    PresentContextGL(&m_Window);
    PresentContextGL(&m_Window);
    // The fence is generated once and reused. The counting table hands out no real name, so it
    // stays 0, and fenceValid, not a non-zero name, has to say whether a fence exists.
    const std::vector<std::string> fenceCalls = { "GenFencesAPPLE 1", "SetFenceAPPLE 0", Call("GetIntegerv", GL_FRAMEBUFFER_BINDING_EXT),
                                                  Call("BindFramebufferEXT", GL_FRAMEBUFFER_EXT),
                                                  // The second frame waits for the first.
                                                  "FinishFenceAPPLE 0", "SetFenceAPPLE 0", Call("GetIntegerv", GL_FRAMEBUFFER_BINDING_EXT),
                                                  Call("BindFramebufferEXT", GL_FRAMEBUFFER_EXT) };
    EXPECT_EQ(Calls(), fenceCalls);
    EXPECT_TRUE(m_Window.fenceValid);
    CleanupPresentSync(m_Window);
    EXPECT_FALSE(m_Window.fenceValid);
}

TEST_F(GraphicsContextGLTest, DestroyingTheMainContextWhenItIsTheMasterOnlyReturnsIt)
{
    // Master and main are the same record here, so nothing is torn down: the pointer comes back,
    // it remains the main context and GL is not touched.
    EXPECT_EQ(DestroyMainContextGL(), &m_Master);
    EXPECT_EQ(GetMainGraphicsContext(), &m_Master);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GraphicsContextGLTest, TheMasterCannotBeDestroyedAsAnOrdinaryContext)
{
    // Announces the error before it is provoked. The capture below then checks that it is the only
    // message logged.
    ExpectLogged provoked1(LogType_Error, "GetMasterGraphicsContext () == contextHandle");
    TestLogCapture log;
    GraphicsContextHandle handle = &m_Master;
    DestroyContextGL(handle);
    // The refusal leaves the caller's handle as it was, and the master remains registered.
    EXPECT_EQ(handle, &m_Master);
    EXPECT_TRUE(IsMasterGraphicsContextValid());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "GetMasterGraphicsContext () == contextHandle");
}
