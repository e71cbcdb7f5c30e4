// The legacy GL device's state cache, run over a counting GL table: which GL calls
// each request makes, and that a repeated request makes none.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/Tests/CountingGLTable.h"

using counting_gl::Call;
using counting_gl::Calls;

namespace
{
    // Every test sends requests to a real GfxDeviceGL whose GL entry points write to a log, then
    // compares that log with the expected calls in order. An entry holds the call's name and at
    // most its first argument, so "ColorMask 1" stands for a full mask and a red-only one alike.
    // The device keeps mirrors of GL state between requests, so the order of requests within a
    // test matters.
    class GfxDeviceGLTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The capabilities are global and steer which calls the device makes. They start from
            // defaults with the three blend features on, and the saved copy goes back in TearDown
            // so other tests see no change.
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps = GraphicsCaps();
            gGraphicsCaps.gl.hasSeparateAlphaBlend = true;
            gGraphicsCaps.gl.hasBlendSub = true;
            gGraphicsCaps.gl.hasBlendMinMax = true;
            m_Device = new GfxDeviceGL();
            // Calls made while the device was being constructed are dropped.
            Calls().clear();
        }
        void TearDown() override
        {
            // The device goes first, so its destructor still runs under the capabilities it was
            // used with.
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // The calls made by one request.
        template<class F> std::vector<std::string> CallsOf(F request)
        {
            Calls().clear();
            request();
            return Calls();
        }

        // Colour and alpha get the same factors and operation. By default the operation is add,
        // the alpha test is off and all channels are written.
        static GfxBlendState Blend(int src, int dst, int op = kBlendOpAdd, int alphaTest = kFuncDisabled, uint32_t mask = kColorWriteAll)
        {
            GfxBlendState state;
            state.srcBlend = state.srcBlendAlpha = static_cast<uint8_t>(src);
            state.dstBlend = state.dstBlendAlpha = static_cast<uint8_t>(dst);
            state.blendOp = state.blendOpAlpha = static_cast<uint8_t>(op);
            state.alphaTest = static_cast<int8_t>(alphaTest);
            state.renderTargetWriteMask = mask;
            return state;
        }

        counting_gl::Scope m_GL;
        GraphicsCaps m_SavedCaps;
        GfxDeviceGL* m_Device = nullptr;
    };
}

TEST_F(GfxDeviceGLTest, TheSameBlendStateTwiceMakesNoGLCall)
{
    const DeviceBlendState* alpha = m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOpAdd, kFuncGreater));
    EXPECT_EQ(CallsOf([&] { m_Device->SetBlendState(alpha, 0.5f); }),
              (std::vector<std::string>{ "ColorMask 1", "BlendFuncSeparateEXT " + std::to_string(GL_SRC_ALPHA),
                                         "BlendEquationSeparateEXT " + std::to_string(GL_FUNC_ADD), Call("Enable", GL_BLEND),
                                         "AlphaFunc " + std::to_string(GL_GREATER), Call("Enable", GL_ALPHA_TEST) }));
    // Both the object and the reference value match the mirrors, so the request stops before any
    // GL call.
    EXPECT_TRUE(CallsOf([&] { m_Device->SetBlendState(alpha, 0.5f); }).empty());
    // Another reference is a change of the alpha test only.
    EXPECT_EQ(CallsOf([&] { m_Device->SetBlendState(alpha, 0.25f); }),
              (std::vector<std::string>{ "AlphaFunc " + std::to_string(GL_GREATER), Call("Enable", GL_ALPHA_TEST) }));
    // After invalidation every mirror is unknown: the same object is applied again.
    m_Device->InvalidateState();
    // The reference is still 0.25, yet all six calls of the first request return, because the
    // mirrors no longer vouch for anything.
    EXPECT_EQ(CallsOf([&] { m_Device->SetBlendState(alpha, 0.25f); }).size(), 6u);
}

TEST_F(GfxDeviceGLTest, EqualDescriptionsGiveOneStateObject)
{
    GfxBlendState a = Blend(kBlendOne, kBlendOne);
    GfxBlendState b = Blend(kBlendOne, kBlendOne);
    // Two separate descriptions with equal contents yield the same pointer, which is what lets a
    // pointer comparison stand in for a comparison of states.
    EXPECT_EQ(m_Device->CreateBlendState(a), m_Device->CreateBlendState(b));
    // One differing field is enough for a separate object.
    b.blendOp = kBlendOpSub;
    EXPECT_NE(m_Device->CreateBlendState(a), m_Device->CreateBlendState(b));
    GfxDepthState depth;
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(depth));
    GfxStencilState stencil;
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(stencil));
    GfxRasterState raster;
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
}

TEST_F(GfxDeviceGLTest, BlendEquationsFollowWhatTheGLCanDo)
{
    struct Case { const char* name; int op; bool minMax; bool sub; bool equationSent; };
    // Max and min depend on the min/max capability alone, and the subtractions on the subtraction
    // capability alone. From the second row on, the two flags are set opposite to each other, so
    // testing the wrong one would give the wrong answer.
    const Case kCases[] = {
        { "max with min/max", kBlendOpMax, true, true, true },
        { "max without min/max", kBlendOpMax, false, true, false },
        { "min without min/max", kBlendOpMin, false, true, false },
        { "subtract without subtraction", kBlendOpSub, true, false, false },
        { "reverse subtract with subtraction", kBlendOpRevSub, false, true, true },
    };
    for (const Case& c : kCases)
    {
        // The capabilities change after the device was built, so this test relies on the device
        // consulting them when a blend state is made or set, not just in its constructor.
        gGraphicsCaps.gl.hasBlendMinMax = c.minMax;
        gGraphicsCaps.gl.hasBlendSub = c.sub;
        // All cases use the same factors. Without the invalidation, later cases could find them
        // already mirrored and send no BlendFunc call, which the last check requires.
        m_Device->InvalidateState();
        const std::vector<std::string> calls = CallsOf([&] { m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendOne, kBlendOne, c.op)), 0.0f); });
        // rfind with position 0 is a prefix test, so either form of the equation call counts.
        const bool sent = std::find_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("BlendEquation", 0) == 0; }) != calls.end();
        EXPECT_EQ(sent, c.equationSent) << c.name;
        // The factors change whatever the equation does.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "BlendFuncSeparateEXT " + std::to_string(GL_ONE)), calls.end()) << c.name;
    }
}

TEST_F(GfxDeviceGLTest, OneZeroFactorsTurnBlendingOffWhateverTheOperation)
{
    // Blending has to be on first, otherwise the first pass of the loop would have nothing to turn
    // off.
    m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha)), 0.0f);
    for (int op : { kBlendOpSub, kBlendOpMin })
    {
        const std::vector<std::string> calls = CallsOf([&] { m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendOne, kBlendZero, op)), 0.0f); });
        // Source times one plus destination times zero is plain replacement, and the device
        // decides on the factors alone. The subtract pass disables blending. The min pass follows
        // with blending already off, so it makes no call, not even for its new operation.
        const std::vector<std::string> expected = op == kBlendOpSub ? std::vector<std::string>{ Call("Disable", GL_BLEND) } : std::vector<std::string>{};
        EXPECT_EQ(calls, expected) << op;
    }
}

TEST_F(GfxDeviceGLTest, ClearingColourOpensTheMaskAndTheNextBlendStateClosesItAgain)
{
    const DeviceBlendState* redOnly = m_Device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOpAdd, kFuncDisabled, kColorWriteR));
    m_Device->SetBlendState(redOnly, 0.0f);
    // glClear obeys the colour mask, so the device opens it before clearing.
    EXPECT_EQ(CallsOf([&] { m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0); }),
              (std::vector<std::string>{ "ColorMask 1", "ClearColor", Call("Clear", GL_COLOR_BUFFER_BIT) }));
    // The clear left the mirrored mask fully open. Setting the same object again therefore notices
    // the difference and sends the mask, but nothing else.
    EXPECT_EQ(CallsOf([&] { m_Device->SetBlendState(redOnly, 0.0f); }), (std::vector<std::string>{ "ColorMask 1" }));
    // Mask 6 is depth (2) plus stencil (4). glClear obeys the depth mask too, so depth writing is
    // switched on first, while the colour mask stays as it is.
    EXPECT_EQ(CallsOf([&] { m_Device->Clear(6, ColorRGBAf(), 0.5f, 3); }),
              (std::vector<std::string>{ Call("DepthMask", GL_TRUE), "ClearDepth", Call("ClearStencil", 3),
                                         Call("Clear", GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) }));
    // Nothing to clear still makes the one clear call.
    EXPECT_EQ(CallsOf([&] { m_Device->Clear(0, ColorRGBAf(), 1.0f, 0); }), (std::vector<std::string>{ Call("Clear", 0) }));
}

TEST_F(GfxDeviceGLTest, DepthStateIsCachedAndAClearForgetsIt)
{
    GfxDepthState off;
    off.depthFunc = kFuncDisabled;
    off.depthWrite = 0;
    const DeviceDepthState* state = m_Device->CreateDepthState(off);
    // With the test disabled no depth function is sent, only the disable and the write mask.
    EXPECT_EQ(CallsOf([&] { m_Device->SetDepthState(state); }),
              (std::vector<std::string>{ Call("Disable", GL_DEPTH_TEST), Call("DepthMask", GL_FALSE) }));
    EXPECT_TRUE(CallsOf([&] { m_Device->SetDepthState(state); }).empty());
    // To clear depth the device has to turn depth writing on, which contradicts the state set
    // above.
    m_Device->Clear(2, ColorRGBAf(), 1.0f, 0);
    // The clear wrote depth: only the write mask is sent again.
    EXPECT_EQ(CallsOf([&] { m_Device->SetDepthState(state); }), (std::vector<std::string>{ Call("DepthMask", GL_FALSE) }));
}

TEST_F(GfxDeviceGLTest, StencilStateIsSentWholeWhenObjectOrReferenceChanges)
{
    GfxStencilState desc;
    desc.stencilEnable = 1;
    desc.stencilFuncFront = kFuncEqual;
    const DeviceStencilState* state = m_Device->CreateStencilState(desc);
    // Both faces are sent although only the front function was changed in the description.
    EXPECT_EQ(CallsOf([&] { m_Device->SetStencilState(state, 1); }),
              (std::vector<std::string>{ Call("Enable", GL_STENCIL_TEST), Call("StencilFuncSeparate", GL_FRONT), Call("StencilOpSeparate", GL_FRONT),
                                         Call("StencilFuncSeparate", GL_BACK), Call("StencilOpSeparate", GL_BACK), Call("StencilMask", 255) }));
    EXPECT_TRUE(CallsOf([&] { m_Device->SetStencilState(state, 1); }).empty());
    // The reference is an argument of the stencil function call, but a new one resends all six
    // calls, not just the two that carry it.
    EXPECT_EQ(CallsOf([&] { m_Device->SetStencilState(state, 2); }).size(), 6u);
    // A null object changes no GL state and keeps no reference.
    EXPECT_TRUE(CallsOf([&] { m_Device->SetStencilState(nullptr, 5); }).empty());
    // GL still holds this object with reference 2, but the null request replaced the remembered
    // object, so the whole state goes out again.
    EXPECT_EQ(CallsOf([&] { m_Device->SetStencilState(state, 2); }).size(), 6u);
}

TEST_F(GfxDeviceGLTest, RasterStateCullsAndOffsetsOnlyOnChange)
{
    GfxRasterState desc;
    desc.cullMode = kCullBack;
    desc.depthBias = 1.0f;
    const DeviceRasterState* back = m_Device->CreateRasterState(desc);
    // A bias other than zero enables polygon offset, so this object needs culling and offset calls
    // both.
    EXPECT_EQ(CallsOf([&] { m_Device->SetRasterState(back); }),
              (std::vector<std::string>{ Call("CullFace", GL_BACK), Call("Enable", GL_CULL_FACE), "PolygonOffset", Call("Enable", GL_POLYGON_OFFSET_FILL) }));
    EXPECT_TRUE(CallsOf([&] { m_Device->SetRasterState(back); }).empty());
    // The forced mode reaches GL at once, with no new raster state needed, and a repeat is
    // filtered like any other request.
    EXPECT_EQ(CallsOf([&] { m_Device->SetForceCullMode(kCullOff); }), (std::vector<std::string>{ Call("Disable", GL_CULL_FACE) }));
    EXPECT_TRUE(CallsOf([&] { m_Device->SetForceCullMode(kCullOff); }).empty());
    EXPECT_TRUE(CallsOf([&] { m_Device->SetRasterState(nullptr); }).empty());
}

TEST_F(GfxDeviceGLTest, WindingFollowsBothBackfaceFlags)
{
    struct Case { bool user; bool device; int face; };
    // The front face is counter-clockwise when exactly one of the two flags is set, and clockwise
    // when they agree. Both flags set therefore gives the same winding as neither.
    const Case kCases[] = { { false, true, GL_CCW }, { true, true, GL_CW }, { true, false, GL_CCW }, { false, false, GL_CW } };
    for (const Case& c : kCases)
    {
        m_Device->SetUserBackfaceMode(c.user);
        m_Device->SetBackfaceMode(c.device);
        // Clearing here keeps anything the two setters may have sent out of the comparison, which
        // covers ApplyBackfaceMode alone.
        Calls().clear();
        m_Device->ApplyBackfaceMode();
        EXPECT_EQ(Calls(), (std::vector<std::string>{ Call("FrontFace", c.face) })) << c.user << c.device;
    }
}

TEST_F(GfxDeviceGLTest, WireframeViewportAndScissorRectanglesAreSentEveryTime)
{
    EXPECT_EQ(CallsOf([&] { m_Device->SetWireframe(true); m_Device->SetWireframe(true); }),
              (std::vector<std::string>{ Call("Enable", GL_POLYGON_OFFSET_LINE), Call("PolygonMode", GL_FRONT_AND_BACK),
                                         Call("Enable", GL_POLYGON_OFFSET_LINE), Call("PolygonMode", GL_FRONT_AND_BACK) }));
    EXPECT_TRUE(m_Device->GetWireframe());
    const RectT<int> rect(1, 2, 30, 40);
    // The 1 in the log is the rectangle's x. No mirror filters the viewport, so an equal rectangle
    // is sent twice.
    EXPECT_EQ(CallsOf([&] { m_Device->SetViewport(rect); m_Device->SetViewport(rect); }), (std::vector<std::string>{ "Viewport 1", "Viewport 1" }));
    EXPECT_EQ(m_Device->GetViewport().width, 30);
    // Only the enable is cached: the second request skips it but still sends its rectangle.
    EXPECT_EQ(CallsOf([&] { m_Device->SetScissorRect(rect); m_Device->SetScissorRect(rect); }),
              (std::vector<std::string>{ Call("Enable", GL_SCISSOR_TEST), "Scissor 1", "Scissor 1" }));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(CallsOf([&] { m_Device->DisableScissor(); m_Device->DisableScissor(); }), (std::vector<std::string>{ Call("Disable", GL_SCISSOR_TEST) }));
    EXPECT_FALSE(m_Device->IsScissorEnabled());
}

TEST_F(GfxDeviceGLTest, ViewProjectionIsUpdatedByTheViewMatrixOnly)
{
    Matrix4x4f projection = Matrix4x4f::identity;
    projection[0] = 2.0f;
    Matrix4x4f view = Matrix4x4f::identity;
    view[12] = 5.0f;
    const BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    m_Device->SetProjectionMatrix(projection);
    // The product still holds its identity value here, because setting the projection does not
    // recompute it. Code that changes both matrices has to set the projection before the view, or
    // the product keeps the old projection.
    EXPECT_EQ(values.GetMatrixParam(kShaderMatViewProj)[0], 1.0f);
    m_Device->SetViewMatrix(view);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatViewProj)[0], 2.0f);
    // Element 12 is the x translation. Projection times view scales it, 2 * 5 = 10, while the
    // opposite order would leave it at 5.
    EXPECT_EQ(values.GetMatrixParam(kShaderMatViewProj)[12], 10.0f);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatView)[12], 5.0f);
}

TEST_F(GfxDeviceGLTest, BufferBindingsAreDistrustedOnlyOutsideAFrame)
{
    DeviceStateGL& state = m_Device->GetState();
    // The bindings are planted straight in the device's state. No buffer 7 exists, and none is
    // needed, since just the tracking is under test.
    state.boundArrayBuffer = state.boundElementArrayBuffer = 7;
    m_Device->BeginFrame();
    m_Device->ExecWorkaroundBufferBindingTracking();
    // Inside a frame the tracked binding is believed and kept.
    EXPECT_EQ(state.boundArrayBuffer, 7u);
    m_Device->EndFrame();
    m_Device->ExecWorkaroundBufferBindingTracking();
    // ~0u marks the binding as unknown. It differs from the planted 7 and also from 0, which in GL
    // means no buffer bound.
    EXPECT_EQ(state.boundArrayBuffer, ~0u);
    EXPECT_EQ(state.boundElementArrayBuffer, ~0u);
}

TEST_F(GfxDeviceGLTest, SRGBWriteNeedsTheCapabilityAndIsCached)
{
    // Default capabilities lack sRGB writing, so the request is dropped and the getter goes on
    // reporting false.
    EXPECT_TRUE(CallsOf([&] { m_Device->SetSRGBWrite(true); }).empty());
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    gGraphicsCaps.hasSRGBReadWrite = true;
    // The Enable call shows that the dropped request was not remembered as done. Of the two
    // requests made here, the second is filtered.
    EXPECT_EQ(CallsOf([&] { m_Device->SetSRGBWrite(true); m_Device->SetSRGBWrite(true); }),
              (std::vector<std::string>{ Call("Enable", GL_FRAMEBUFFER_SRGB_EXT) }));
    EXPECT_TRUE(m_Device->GetSRGBWrite());
}
