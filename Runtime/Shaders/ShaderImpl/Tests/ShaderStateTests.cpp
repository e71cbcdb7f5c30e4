// Render states of a pass: values from literals or properties turned into device
// states with their clamps, stencil faces, keys per property combination, what the
// device supports, and what reaches the device when the state is applied.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/ShaderState.h"

using Techne::FastPropertyName;
using Techne::FloatVal;
using Techne::PropertySheet;
using Techne::ShaderPassContext;
using Techne::ShaderState;

namespace
{
    // Keeps the states it makes, and what the last draw set.
    class StateDevice : public GfxDeviceRecording
    {
    public:
        StateDevice() { m_Renderer = kGfxRendererOpenGL; }
        DeviceBlendState* CreateBlendState(const GfxBlendState& s) override { return Keep(blends, s); }
        DeviceDepthState* CreateDepthState(const GfxDepthState& s) override { return Keep(depths, s); }
        DeviceRasterState* CreateRasterState(const GfxRasterState& s) override { return Keep(rasters, s); }
        DeviceStencilState* CreateStencilState(const GfxStencilState& s) override { return Keep(stencils, s); }
        // The normal route and the skipped one below record into separate fields, so a test can
        // tell which of them delivered the reference.
        void SetStencilState(const DeviceStencilState* state, int ref) override
        {
            lastStencil = state;
            stencilRef = ref;
        }
        void SetStencilRefWhenStencilWasSkipped(int ref) override { skippedRef = ref; }
        void SetBlendState(const DeviceBlendState* state, float alphaRef) override
        {
            lastBlend = state;
            lastAlphaRef = alphaRef;
        }

        // Stores a new object for each call, without merging equal descriptions, and returns a
        // plain pointer. The device stays the owner. The pointer remains valid as the vector
        // grows, since growth moves the unique_ptr and not the object.
        template<class D, class S>
        static D* Keep(std::vector<std::unique_ptr<D> >& store, const S& s)
        {
            // Brace initialisation puts the description into the state object, where the tests
            // read it back as sourceState.
            store.emplace_back(new D{s});
            return store.back().get();
        }
        std::vector<std::unique_ptr<DeviceBlendState> > blends;
        std::vector<std::unique_ptr<DeviceDepthState> > depths;
        std::vector<std::unique_ptr<DeviceRasterState> > rasters;
        std::vector<std::unique_ptr<DeviceStencilState> > stencils;
        // The null and -1 defaults below mark what the device has not been given yet.
        const DeviceStencilState* lastStencil = nullptr;
        const DeviceBlendState* lastBlend = nullptr;
        float lastAlphaRef = -1.0f;
        int stencilRef = -1;
        int skippedRef = -1;
    };

    // A value with a name is looked up in the property sheet when it is needed; FloatVal(number)
    // is a literal.
    FloatVal Prop(const char* name)
    {
        FloatVal v;
        v.name = FastPropertyName(name);
        return v;
    }

    // Holds one state, one sheet and one context on a recording device. A test edits the state or
    // the sheet, builds or applies, and then reads what the device was given.
    class ShaderStateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Tests change these global capabilities freely, and TearDown puts the copy back.
            m_SavedCaps = gGraphicsCaps;
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            m_Sheet = ORLIM_NEW(PropertySheet, kMemShader)();
            m_Context = ORLIM_NEW(ShaderPassContext, kMemShader)();
            // What the builder writes for a pass without render-state commands.
            m_State.m_Blend.srcBlend = FloatVal(1);
            m_State.m_Blend.srcBlendAlpha = FloatVal(1);
            m_State.m_Blend.renderTargetWriteMask = FloatVal(15);
            m_State.m_DepthWrite = FloatVal(1);
            m_State.m_DepthTest = FloatVal(4);
            m_State.m_Raster.cullMode = FloatVal(2);
        }
        void TearDown() override
        {
            m_Sheet->Release();
            ORLIM_DELETE(m_Context, kMemShader);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            gGraphicsCaps = m_SavedCaps;
            // One test switches stencil off globally. It is switched on again here, so that a
            // failed assertion in the test cannot leave it off.
            Techne::g_GlobalAllowShaderStencil = true;
        }
        // Builds the device states for a key and returns the entry found under it. Tests that vary
        // the values pass a new key each time and read the result before the next build.
        const ShaderState::DeviceStates& Build(uint32_t key = 0)
        {
            m_State.BuildDeviceStates(key, m_Sheet, *m_Context);
            return *m_State.FindDeviceStates(key);
        }

        // Declared before m_State and so destroyed after it: the device states that m_State points
        // to belong to this device.
        StateDevice m_Device;
        GraphicsCaps m_SavedCaps;
        PropertySheet* m_Sheet = nullptr;
        ShaderPassContext* m_Context = nullptr;
        ShaderState m_State;
    };
}

TEST_F(ShaderStateTest, PropertyValuesAreTruncatedAndClamped)
{
    m_State.m_Blend.srcBlend = Prop("_SrcBlend");
    m_State.m_Blend.destBlend = Prop("_DstBlend");
    m_State.m_DepthTest = Prop("_ZTest");
    m_State.m_DepthWrite = Prop("_ZWrite");
    m_State.m_Raster.depthBias = FloatVal(-2.7f);
    m_State.m_Stencil.readMask = FloatVal(511);
    // In the first row 12.7 is cut to 12 and clamped to 10, -3 becomes 0 and 9 becomes 8. A depth
    // write of 0.5 counts as on, although cutting it to an integer would give 0. In the second row
    // 1e20 ends at 10; it does not fit an int, so the clamp has to come before the conversion.
    struct Case { float src, dst, ztest, zwrite; int wantSrc, wantDst, wantFunc, wantWrite; };
    const Case cases[] = {
        {12.7f, -3.0f, 9.0f, 0.5f, 10, 0, 8, 1},
        {3.9f, 1e20f, -1.0f, 0.0f, 3, 10, 0, 0},
    };
    uint32_t key = 0;
    for (const Case& c : cases)
    {
        m_Sheet->SetFloat(FastPropertyName("_SrcBlend"), c.src);
        m_Sheet->SetFloat(FastPropertyName("_DstBlend"), c.dst);
        m_Sheet->SetFloat(FastPropertyName("_ZTest"), c.ztest);
        m_Sheet->SetFloat(FastPropertyName("_ZWrite"), c.zwrite);
        const ShaderState::DeviceStates& states = Build(++key);
        EXPECT_EQ(states.blend->sourceState.srcBlend, c.wantSrc) << c.src;
        EXPECT_EQ(states.blend->sourceState.dstBlend, c.wantDst) << c.dst;
        EXPECT_EQ(states.depth->sourceState.depthFunc, c.wantFunc) << c.ztest;
        EXPECT_EQ(states.depth->sourceState.depthWrite, c.wantWrite) << c.zwrite;
        // Cut towards zero: -2.7 becomes -2, not -3.
        EXPECT_EQ(states.raster->sourceState.depthBias, -2.0f);
        EXPECT_EQ(states.stencil->sourceState.readMask, 255) << "the low eight bits";
    }
}

TEST_F(ShaderStateTest, StencilBlocksGoToTheFacesTheCullModeLeaves)
{
    // Cull 1 leaves the back faces, 2 the front faces and 0 both.
    struct Case { int cull; bool front; bool back; };
    const Case cases[] = {{1, false, true}, {2, true, false}, {0, true, true}};
    uint32_t key = 0;
    m_State.m_Stencil.opBoth.comp = FloatVal(3);
    // Beyond the range of stencil operations, so a face in use shows 7, the clamped value.
    m_State.m_Stencil.opBoth.pass = FloatVal(9);
    for (const Case& c : cases)
    {
        m_State.m_Raster.cullMode = FloatVal(float(c.cull));
        const GfxStencilState& s = Build(++key).stencil->sourceState;
        EXPECT_EQ(s.stencilEnable, 1) << c.cull;
        // A culled face gets comparison 8, which is Always, and operation 0, whatever opBoth says.
        EXPECT_EQ(s.stencilFuncFront, c.front ? 3 : 8) << c.cull;
        EXPECT_EQ(s.stencilPassOpFront, c.front ? 7 : 0) << c.cull;
        EXPECT_EQ(s.stencilFuncBack, c.back ? 3 : 8) << c.cull;
        EXPECT_EQ(s.stencilPassOpBack, c.back ? 7 : 0) << c.cull;
    }
    // Comp Always alone is no stencil at all.
    ShaderState plain;
    plain.m_Stencil.opBoth.comp = FloatVal(8);
    // This separate state can use key 0, as its entries are its own.
    plain.BuildDeviceStates(0, m_Sheet, *m_Context);
    EXPECT_EQ(plain.FindDeviceStates(0)->stencil->sourceState.stencilEnable, 0);
}

TEST_F(ShaderStateTest, BlendSupportFollowsTheDevice)
{
    struct Case { int src, dst, op, opAlpha; bool sub, minMax, square, separate; bool supported; };
    // The first row needs none of the four capabilities and passes with all of them off. The last
    // one is refused with all of them on, so the cause is the pairing of operations 22 and 0 and
    // not a missing capability.
    const Case cases[] = {
        {1, 0, 0, 0, false, false, false, false, true},
        {1, 0, 4, 4, true, false, false, true, false},     // max without min/max blending
        {1, 0, 4, 4, false, true, false, true, true},
        {1, 0, 1, 1, false, true, false, true, false},     // subtract without support
        {3, 0, 0, 0, true, true, false, true, false},      // colour as factor
        {3, 0, 0, 0, true, true, true, true, true},
        {1, 0, 22, 0, true, true, true, true, false},      // advanced colour with plain alpha
    };
    for (const Case& c : cases)
    {
        // A new state per row, so nothing from an earlier build can affect the verdict.
        ShaderState state;
        state.m_Blend.srcBlend = FloatVal(float(c.src));
        state.m_Blend.destBlend = FloatVal(float(c.dst));
        state.m_Blend.srcBlendAlpha = FloatVal(1);
        state.m_Blend.blendOp = FloatVal(float(c.op));
        state.m_Blend.blendOpAlpha = FloatVal(float(c.opAlpha));
        // Set before the build, so that both the build and the support check see the row's device.
        gGraphicsCaps.gl.hasBlendSub = c.sub;
        gGraphicsCaps.gl.hasBlendMinMax = c.minMax;
        gGraphicsCaps.gl.hasBlendSquare = c.square;
        gGraphicsCaps.gl.hasSeparateAlphaBlend = c.separate;
        state.BuildDeviceStates(0, m_Sheet, *m_Context);
        EXPECT_EQ(state.IsShaderStateSupported(), c.supported) << c.src << " " << c.op << " " << c.opAlpha;
    }
}

TEST_F(ShaderStateTest, StatesReadingMaterialPropertiesGetOneEntryPerValue)
{
    m_State.m_Blend.srcBlend = Prop("_SrcBlend");
    m_State.m_DepthWrite = Prop("_ZWrite");
    PropertySheet* defaults = ORLIM_NEW(PropertySheet, kMemShader)();
    // The shader's own properties hold _ZWrite but not _SrcBlend, so the two names take different
    // paths below.
    defaults->SetFloat(FastPropertyName("_ZWrite"), 1.0f);
    dynamic_array<FastPropertyName> names;
    names.push_back(FastPropertyName("_ZWrite"));
    m_State.FindPropsAffectingStateBlocks(defaults, names);
    EXPECT_TRUE(m_State.m_DependsOnProperties) << "_SrcBlend is not among the shader's own properties";
    // _ZWrite was in the list already and is not added twice; _SrcBlend is appended, which makes
    // two.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(m_State.m_PropsAffectingState.size(), 2u);
    defaults->Release();

    Build(0);
    // The repeats of 1 and 5 must find their earlier entries. Three distinct values and the entry
    // built for key 0 make four.
    const float values[] = {1, 5, 1, 5, 10};
    for (float v : values)
    {
        m_Sheet->SetFloat(FastPropertyName("_SrcBlend"), v);
        // The key passed in stays 0. As the state depends on properties, the entry is chosen by
        // their present values, and the blend factor the device receives follows the sheet.
        m_State.ApplyShaderState(0, m_Sheet, *m_Context);
        EXPECT_EQ(m_Device.lastBlend->sourceState.srcBlend, int(v));
    }
    EXPECT_EQ(m_State.m_DeviceStates.size(), 4u) << "key 0 and one per distinct value";

    dynamic_array<FastPropertyName> none;
    EXPECT_EQ(Techne::ComputeStateBlockValuesHash(none, m_Sheet, *m_Context), 0u);
    const uint32_t before = Techne::ComputeStateBlockValuesHash(m_State.m_PropsAffectingState, m_Sheet, *m_Context);
    EXPECT_EQ(Techne::ComputeStateBlockValuesHash(m_State.m_PropsAffectingState, m_Sheet, *m_Context), before);
    m_Sheet->SetFloat(FastPropertyName("_SrcBlend"), 2.0f);
    // The sheet last held 10 and now holds 2. Unequal values could in principle share a 32-bit
    // hash, so a new pair of values here has to be one that does not.
    EXPECT_NE(Techne::ComputeStateBlockValuesHash(m_State.m_PropsAffectingState, m_Sheet, *m_Context), before);
}

TEST_F(ShaderStateTest, StencilReferenceReachesTheDeviceEvenWhenStencilIsSkipped)
{
    m_State.m_StencilRef = Prop("_Ref");
    m_State.m_AlphaTestRef = FloatVal(0.25f);
    // Cut to 3 on its way to the device, like the other integer values.
    m_Sheet->SetFloat(FastPropertyName("_Ref"), 3.9f);
    Build(0);
    m_State.ApplyShaderState(0, m_Sheet, *m_Context);
    EXPECT_EQ(m_Device.stencilRef, 3);
    EXPECT_EQ(m_Device.lastStencil, m_State.m_DeviceStates[0].stencil);
    EXPECT_FLOAT_EQ(m_Device.lastAlphaRef, 0.25f);

    Techne::g_GlobalAllowShaderStencil = false;
    // Cleared so that a stencil state set by the next call would show.
    m_Device.lastStencil = nullptr;
    m_Sheet->SetFloat(FastPropertyName("_Ref"), 6.0f);
    // Nothing was built for key 7 beforehand. The reference is read from the sheet during this
    // call, so the new value 6 arrives without a rebuild, this time through
    // SetStencilRefWhenStencilWasSkipped.
    m_State.ApplyShaderState(7, m_Sheet, *m_Context);
    EXPECT_EQ(m_Device.lastStencil, nullptr);
    EXPECT_EQ(m_Device.skippedRef, 6);
}
