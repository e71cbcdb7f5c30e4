// The interned state objects and their application, the per-context registry, and the
// entry points the table loads on a real driver.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/RecordingFunctionsGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // The choice is made while the globals are initialised, so before a test body runs and before
    // a device or context is created by one. The result is kept in a constant because an assertion
    // cannot run here; the entry-point test, which needs a real driver, asserts it.
    const bool s_NoWindowSystemForStateTests = ChooseGLESTestDisplay();

    // No GL context exists behind this fixture: the function table is filled with recording_gles's
    // entries, so a test applies state and then counts the recorded calls by GL name.
    class DeviceStateGLESTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The capabilities are one global that SetUp and some tests write to, so the whole
            // structure is saved here and put back in TearDown.
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps.gles = GraphicsCapsGLES();
            gGraphicsCaps.gles.maxTexImageUnits = 8;
            gGraphicsCaps.gles.hasTwoSidedStencil = true;
            // The translation tables are shared rather than owned by m_Api. They are reset before
            // Init fills them for these capabilities, and again in TearDown, so that one test's
            // tables do not reach the next.
            TranslateGLES::ResetSharedTablesForTests();
            recording_gles::Fill(m_Api.fn);
            m_Api.translate->Init(gGraphicsCaps, 15);
            m_State.api = &m_Api;
            gles::InitCommonState(m_Context, m_State);
            gles::Invalidate(m_Context, m_State, true);
            // Cleared last, because the setup calls above may record GL calls of their own and the
            // tests count from an empty list.
            recording_gles::Calls().clear();
        }

        void TearDown() override
        {
            TranslateGLES::ResetSharedTablesForTests();
            gGraphicsCaps = m_SavedCaps;
        }

        GraphicsCaps m_SavedCaps;
        ApiGLES m_Api;
        DeviceStateGLES m_State;
        GfxContextGLES m_Context{ 15, 15 };
    };
}

TEST_F(DeviceStateGLESTest, OneDescriptionIsOneObject)
{
    GfxBlendState additive;
    additive.srcBlend = kBlendOne;
    additive.dstBlend = kBlendOne;
    // The comparison is of pointers: a second request with an equal description must return the
    // object made by the first.
    EXPECT_EQ(gles::CreateBlendState(m_State, additive), gles::CreateBlendState(m_State, additive));
    GfxBlendState other = additive;
    other.blendOp = kBlendOpMax;
    const DeviceBlendStateGLES* max = gles::CreateBlendState(m_State, other);
    EXPECT_NE(max, gles::CreateBlendState(m_State, additive));
    // The max operation sets bit 0 of kind and is translated to its GL equation when the object is
    // created, before it is applied.
    EXPECT_EQ(max->kind & 1, 1);
    EXPECT_EQ(max->colorEquation, GL_MAX);
    GfxStencilState stencil;
    stencil.stencilFuncBack = kFuncLess;
    stencil.stencilZFailOpBack = kStencilOpIncrWrap;
    const DeviceStencilStateGLES* s = gles::CreateStencilState(m_State, stencil);
    // The back face's comparison lies at index 4 and its depth-fail operation at index 7, already
    // as GL values.
    EXPECT_EQ(s->values[4], GL_LESS);
    EXPECT_EQ(s->values[7], GL_INCR_WRAP);
}

TEST_F(DeviceStateGLESTest, TheSameBlendTwiceIssuesNothingAndANewReferenceOnlyTheAlphaPart)
{
    gGraphicsCaps.gles.hasAlphaTestQCOM = true;
    GfxBlendState alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    alpha.alphaTest = kFuncGreater;
    const DeviceBlendStateGLES* object = gles::CreateBlendState(m_State, alpha);
    // The first application sends both parts. Repeating 0.5 sends nothing, and 0.25 with the same
    // object sends one alpha call and neither blend factors nor colour mask.
    gles::ApplyBlendState(m_State, object, 0.5f, false);
    EXPECT_EQ(recording_gles::CountOf("glBlendFuncSeparate"), 1u);
    EXPECT_EQ(recording_gles::CountOf("glAlphaFuncQCOM"), 1u);
    recording_gles::Calls().clear();
    gles::ApplyBlendState(m_State, object, 0.5f, false);
    EXPECT_TRUE(recording_gles::Calls().empty());
    gles::ApplyBlendState(m_State, object, 0.25f, false);
    EXPECT_EQ(recording_gles::CountOf("glAlphaFuncQCOM"), 1u);
    EXPECT_EQ(recording_gles::CountOf("glBlendFuncSeparate"), 0u);
    EXPECT_EQ(recording_gles::CountOf("glColorMask"), 0u);
}

TEST_F(DeviceStateGLESTest, NoColorWriteWithAnAlphaTestKeepsTheTest)
{
    GfxBlendState masked;
    masked.renderTargetWriteMask = 0;
    masked.srcBlend = kBlendSrcAlpha;
    masked.alphaTest = kFuncLEqual;
    gles::ApplyBlendState(m_State, gles::CreateBlendState(m_State, masked), 0.5f, false);
    // UpdateAlphaTest returns an interned object, so asking again for the same comparison gives
    // the very pointer that was applied. The description's kBlendSrcAlpha is dropped for the
    // factors of noColorWrite.
    EXPECT_EQ(m_State.blendState, gles::UpdateAlphaTest(m_State, m_State.noColorWrite, kFuncLEqual));
    EXPECT_EQ(m_State.blendState->sourceState.srcBlend, kBlendOne) << "the canonical object's factors";
}

TEST_F(DeviceStateGLESTest, RasterVariantsAddTheGlobalBiasAndTheForcedCull)
{
    GfxRasterState raster;
    raster.depthBias = 2.0f;
    raster.slopeScaledDepthBias = 1.5f;
    const DeviceRasterStateGLES* object = gles::CreateRasterState(m_State, raster);
    gles::ApplyRasterState(m_State, object, 0.5f, 0.0f, -1);
    EXPECT_EQ(m_State.rasterState->sourceState.depthBias, 2.0f);
    EXPECT_EQ(m_State.rasterState->sourceState.slopeScaledDepthBias, 1.5f);
    EXPECT_EQ(m_State.rasterState->sourceState.cullMode, kCullBack) << "force-cull -1 keeps the object's mode";
    gles::ApplyRasterState(m_State, object, 0.0f, 0.0f, kCullOff);
    EXPECT_EQ(m_State.rasterState->sourceState.cullMode, kCullOff);
    // The forced mode goes further than the recorded state: with kCullOff the cull-face capability
    // must be off too.
    EXPECT_FALSE(m_Api.IsEnabled(gl::kCullFace));
}

TEST_F(DeviceStateGLESTest, BindingOnAHighUnitRaisesTheUnitsInUse)
{
    gles::SetTexture(m_State, 0, kTexDim2D, 5, DeviceStateGLES::kNoBuiltinSampler);
    // The value is a count, not an index: unit 5 in use means units 0 to 5, which is 6.
    EXPECT_EQ(m_State.textureUnitsInUse, 6) << "even a unit that already held the texture counts";
    recording_gles::Calls().clear();
    gles::SetTexture(m_State, 0, kTexDim2D, 5, DeviceStateGLES::kNoBuiltinSampler);
    EXPECT_EQ(recording_gles::CountOf("glBindTexture"), 0u);
}

TEST_F(DeviceStateGLESTest, ContextRegistryMakesOneInstancePerContext)
{
    GfxContextGLES registry(15, 15);
    // Only the addresses of these two integers matter; they stand for two distinct native
    // contexts.
    int first = 0, second = 0;
    // The marker before any instance exists is an ordinary handle.
    GfxContextGLES::Instance* marker = registry.MakeCurrent(m_Api, GfxContextGLES::kMasterContextMarker);
    EXPECT_EQ(registry.GetMaster(), marker);
    GfxContextGLES::Instance* a = registry.MakeCurrent(m_Api, &first);
    // One instance belongs to the marker and one to the first context; making the first current
    // again must not add a third.
    EXPECT_EQ(registry.GetInstanceCount(), 2u);
    recording_gles::Calls().clear();
    EXPECT_EQ(registry.MakeCurrent(m_Api, &first), a);
    EXPECT_EQ(registry.GetInstanceCount(), 2u);
    EXPECT_GT(recording_gles::CountOf("glUseProgram"), 0u) << "the layer is invalidated even when nothing changes";
    registry.MakeCurrent(m_Api, &second);
    // Returning to the marker after two other contexts must find its old instance, not make a new
    // one.
    EXPECT_EQ(registry.MakeCurrent(m_Api, GfxContextGLES::kMasterContextMarker), marker);
    registry.Invalidate(m_Api);
    EXPECT_EQ(registry.GetCurrent(), nullptr);
    EXPECT_EQ(registry.GetDefaultVertexArray(), 0u);
}

namespace
{
    // Each flag says whether a slot of the function table must be filled at that level; the test
    // compares it with the slot being non-null.
    struct LoadCase { int level; bool vertexArrays; bool debugControl; bool directStateAccess; bool polygonMode; };
}

TEST(EntryPointsGLES, SlotsFollowTheLevelAndTheReportedExtensions)
{
    ASSERT_TRUE(s_NoWindowSystemForStateTests);
    GraphicsCaps saved = gGraphicsCaps;
    // Mesa's desktop contexts report the KHR debug and direct state access extensions and
    // never the OES vertex-array one.
    const LoadCase kCases[] = {
        { 1, false, true, true, false },
        { 2, true, true, true, false },
        { 7, true, true, true, true },
        { 15, true, true, true, true },
    };
    for (const LoadCase& c : kCases)
    {
        SCOPED_TRACE(c.level);
        TestLogCapture log;
        GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(c.level));
        ASSERT_NE(device, nullptr);
        const GLESFunctions& fn = device->GetApi().fn;
        EXPECT_NE(fn.glGetString, nullptr);
        EXPECT_EQ(fn.glBindVertexArray != nullptr, c.vertexArrays);
        EXPECT_EQ(fn.glDebugMessageControl != nullptr, c.debugControl);
        EXPECT_EQ(fn.glCreateBuffers != nullptr, c.directStateAccess);
        EXPECT_EQ(fn.glPolygonMode != nullptr, c.polygonMode);
        EXPECT_EQ(fn.glTexStorage2D != nullptr, true) << "the core name fills the slot at every level";
        // Of the four levels, 7 and 15 must have the compute entry point, and 1 and 2 must leave
        // its slot null.
        EXPECT_EQ(fn.glDispatchCompute != nullptr, c.level >= 3);
        EXPECT_EQ(fn.glResolveMultisampleFramebufferAPPLE, nullptr) << "not reported: not loaded";
        // The device goes before the master context it was using, and both go before the next
        // level creates its own.
        ORLIM_DELETE(device, kMemGfxDevice);
        CleanupMasterContext();
    }
    TranslateGLES::ResetSharedTablesForTests();
    gGraphicsCaps = saved;
}
