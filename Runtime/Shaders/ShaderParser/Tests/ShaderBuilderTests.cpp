// Building runtime shaders from source: what the builder keeps, drops and converts,
// on a null-renderer device whose capabilities each test sets.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderParser.h"
#include "Runtime/Testing/LogCapture.h"

using namespace Techne;

namespace
{
    // Each test gets a new fixture with its own device, message list and shader. The capability
    // block is a global that outlives it, so SetUp copies the block and TearDown puts it back.
    class ShaderBuilderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = gGraphicsCaps;
            // Both global device pointers lead to a member of the fixture, so they are good only
            // as long as it lives and TearDown has to clear them.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The shader is released while the device is still installed. Left to the destructor
            // of m_Shader, it would go after TearDown, when both device pointers are already null.
            m_Shader.reset();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            gGraphicsCaps = m_SavedCaps;
        }

        // The returned pointer stays owned by m_Shader and is good until the next Build or
        // TearDown; null means no shader came out. Messages pile up in m_Errors from one call to
        // the next, so a test that counts them clears the list in between.
        IntShader* Build(const std::string& source)
        {
            ParserShader* tree = nullptr;
            ShaderDependencies dependencies;
            m_Shader.reset(ParseShader(source.data(), source.size(), dependencies, false, &tree, m_Errors, m_Device.GetRenderer(), nullptr));
            // The parse tree comes back through the pointer and is the caller's to delete. The
            // tests read the shader after this point, so nothing in a built shader may refer to
            // the tree.
            ORLIM_DELETE(tree, kMemShader);
            return m_Shader.get();
        }

        const Pass& PassAt(int subShader, int pass) const { return *m_Shader->m_SubShaders.at(subShader)->m_Passes[pass]; }

        bool HasMessage(const std::string& message, int line, bool warning) const
        {
            for (const ShaderErrors::ShaderError& error : m_Errors.GetErrors())
                if (error.message == message && error.line == line && error.warning == warning)
                    return true;
            return false;
        }

        // The shader is released under its memory label; the plain delete of a default unique_ptr
        // would go past that.
        struct Deleter { void operator()(IntShader* shader) const { ORLIM_DELETE(shader, kMemShader); } };
        GfxDeviceRecording m_Device;
        GraphicsCaps m_SavedCaps;
        ShaderErrors m_Errors;
        std::unique_ptr<IntShader, Deleter> m_Shader;
    };
}

TEST_F(ShaderBuilderTest, AFallbackToItselfWarnsAndIsLeftUnset)
{
    ASSERT_NE(Build("Shader \"A\" { SubShader { Pass { } } Fallback \"A\" }"), nullptr);
    EXPECT_TRUE(HasMessage("can't fallback to the same shader name 'A'", 0, true));
    EXPECT_TRUE(m_Shader->m_FallbackName.empty());

    ASSERT_NE(Build("Shader \"A\" { SubShader { Pass { } } Fallback \"B\" CustomEditor \"Ed\" Dependency \"Base\" = \"Other\" }"), nullptr);
    EXPECT_EQ(m_Shader->m_FallbackName, "B");
    EXPECT_EQ(m_Shader->m_CustomEditorName, "Ed");
    ASSERT_NE(m_Shader->GetDependency("Base"), nullptr);
    EXPECT_EQ(*m_Shader->GetDependency("Base"), "Other");
}

TEST_F(ShaderBuilderTest, AUsePassWithoutASlashDropsOnlyItsSubShader)
{
    // The LOD values mark the sub-shaders. Once the first is dropped the other moves to index 0,
    // and its LOD of 2 tells which one survived.
    ASSERT_NE(Build("Shader \"A\" { SubShader { LOD 1 UsePass \"NOSLASH\" } SubShader { LOD 2 Pass { } } }"), nullptr);
    EXPECT_TRUE(HasMessage("UsePass: unable to separate shader/passname part in 'NOSLASH'", -1, false));
    ASSERT_EQ(m_Shader->m_SubShaders.size(), 1u);
    EXPECT_EQ(m_Shader->m_SubShaders[0]->m_LOD, 2);

    // A leading slash leaves no shader name; a name that resolves to nothing drops the sub-shader silently.
    m_Errors.Clear();
    ASSERT_NE(Build("Shader \"A\" { SubShader { UsePass \"/PASS\" } SubShader { UsePass \"Nowhere/PASS\" } SubShader { Pass { } } }"), nullptr);
    EXPECT_TRUE(HasMessage("UsePass: unable to separate shader/passname part in '/PASS'", -1, false));
    EXPECT_EQ(m_Errors.GetErrors().size(), 1u);
    EXPECT_EQ(m_Shader->m_SubShaders.size(), 1u);
}

// The offset is cleared only when the pass is a shadow caster and both numbers are 1: there 1, 1
// becomes 0, 0 but 1, 2 stays, and without the tag 1, 1 stays too.
TEST_F(ShaderBuilderTest, ShadowCastersLoseOnlyTheDefaultOffset)
{
    struct Case { const char* state; float factor; float units; };
    const Case kCases[] = {
        {"Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1", 0, 0},
        {"Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 2", 1, 2},
        {"Offset 1, 1", 1, 1},
    };
    for (const Case& c : kCases)
    {
        ASSERT_NE(Build(std::string("Shader \"A\" { SubShader { Pass { ") + c.state + " } } }"), nullptr) << c.state;
        const ShaderRasterStateDesc& raster = PassAt(0, 0).m_State.m_Raster;
        EXPECT_EQ(raster.slopeScaledDepthBias.val, c.factor) << c.state;
        EXPECT_EQ(raster.depthBias.val, c.units) << c.state;
    }
}

TEST_F(ShaderBuilderTest, DeferredPassesNeedADeviceWithDeferredShading)
{
    // The deferred pass sits in the middle, so its removal must close the gap: TWO moves from
    // index 2 to index 1.
    const char* const source =
        "Shader \"A\" { SubShader { Pass { Name \"ONE\" } Pass { Name \"DEF\" Tags { \"LightMode\" = \"Deferred\" } } Pass { Name \"TWO\" } } }";
    gGraphicsCaps.hasDeferredRenderLoop = false;
    ASSERT_NE(Build(source), nullptr);
    ASSERT_EQ(m_Shader->m_SubShaders[0]->m_Passes.size(), 2u);
    EXPECT_EQ(PassAt(0, 0).m_Name, "ONE");
    EXPECT_EQ(PassAt(0, 1).m_Name, "TWO");
    EXPECT_EQ(m_Shader->m_SubShaders[0]->m_ValidPassCount, 2);

    // Capabilities are read during the build, so the same source gives three passes once the flag
    // is set.
    gGraphicsCaps.hasDeferredRenderLoop = true;
    ASSERT_NE(Build(source), nullptr);
    EXPECT_EQ(m_Shader->m_SubShaders[0]->m_Passes.size(), 3u);
}

TEST_F(ShaderBuilderTest, AShaderLeftWithoutSubShadersIsNullWithTheWarningUnlessFallbackIsOff)
{
    gGraphicsCaps.hasDeferredRenderLoop = false;
    // The only pass needs deferred shading. Losing it empties the sub-shader, and losing that
    // leaves the shader with nothing to run.
    const std::string body = "SubShader { Pass { Tags { \"LightMode\" = \"Deferred\" } } }";
    TestLogCapture log;
    EXPECT_EQ(Build("Shader \"A\" { " + body + " }"), nullptr);
    EXPECT_TRUE(HasMessage("No subshaders can run on this graphics card", -1, true));
    // The console receives this message in two pieces, and the comparison depends on exactly that
    // split.
    EXPECT_EQ(log.ConsoleLines(), std::vector<std::string>({"WARNING: Shader ", "Unsupported: 'A' - All passes removed\n"}));

    m_Errors.Clear();
    EXPECT_EQ(Build("Shader \"A\" { " + body + " Fallback Off }"), nullptr);
    EXPECT_TRUE(m_Errors.GetErrors().empty());
}

TEST_F(ShaderBuilderTest, NativeShadowVariantsNeedNativeShadowMapsOutsideTheNullRenderer)
{
    const char* const source = "Shader \"A\" { SubShader { Pass { Program \"vp\" {"
                               " SubProgram { Keywords { \"SHADOWS_NATIVE\" } \"native\" }"
                               " SubProgram { Keywords { \"SHADOWS_DEPTH\" } \"depth\" } } } } }";
    struct Case { int renderer; bool nativeShadows; int variants; };
    // OpenGL without native shadow maps loses the SHADOWS_NATIVE variant and keeps 1 of 2; with
    // them it keeps both. The null renderer keeps both even though the flag is off.
    const Case kCases[] = { {kGfxRendererOpenGL, false, 1}, {kGfxRendererOpenGL, true, 2}, {kGfxRendererNull, false, 2} };
    for (const Case& c : kCases)
    {
        // The renderer has to be set before Build, which hands it to the parser.
        m_Device.SetRenderer(static_cast<GfxDeviceRenderer>(c.renderer));
        gGraphicsCaps.gl.hasNativeShadowMap = c.nativeShadows;
        TestLogCapture log;  // texts of no known kind are reported when compiled
        ASSERT_NE(Build(source), nullptr);
        const Program* program = PassAt(0, 0).m_State.m_Programs[kShaderVertex];
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetSubProgramCount(), c.variants) << c.renderer << " " << c.nativeShadows;
        // In the first case just the SHADOWS_DEPTH variant is left, and that is enough for the
        // program to support shadows.
        EXPECT_TRUE(program->GetSupportsShadows());
    }
}

TEST_F(ShaderBuilderTest, VariantsCarryTheirDeclaredParametersAndChannels)
{
    // Both vectors use index 0 without a clash: _Color comes before the ConstBuffer line and stays
    // global, while _Tint comes after it and belongs to PerDraw.
    const char* const source = R"SHADER(Shader "A" { SubShader { Pass {
Program "vp" { SubProgram {
  Bind "texcoord" TexCoord0
  Vector 0 [_Color]
  ConstBuffer "PerDraw" 20
  Vector 0 [_Tint]
  BindCB "PerDraw" 3
  SetTexture 0 [_MainTex] 2D 1
  "plain"
} SubProgram { Keywords { "FOG_EXP2" } "second" } }
} } })SHADER";
    TestLogCapture log;
    ASSERT_NE(Build(source), nullptr);
    const Pass& pass = PassAt(0, 0);
    const Program& program = *pass.m_State.m_Programs[kShaderVertex];
    ASSERT_EQ(program.GetSubProgramCount(), 2);
    const SubProgram& first = *program.GetSubProgram(0);
    ASSERT_NE(first.GetParams(), nullptr);
    const GpuProgramParameters& params = *first.GetParams();
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    // The declared 20 bytes are rounded up to the next multiple of 16, which is 32.
    EXPECT_EQ(params.GetConstantBuffers()[0].m_Size, 32) << "sizes are raised to 16 bytes";
    EXPECT_EQ(params.GetConstantBuffers()[0].m_BindIndex, 3);
    EXPECT_EQ(params.GetConstantBuffers()[0].m_ValueParams.size(), 1u);
    ASSERT_EQ(params.GetTextureParams().size(), 1u);
    // In the SetTexture entry the 0 before the name is the texture index and the trailing 1 the
    // sampler.
    EXPECT_EQ(params.GetTextureParams()[0].m_SamplerIndex, 1);
    EXPECT_EQ(first.GetChannels().GetSourceForTarget(kVertexCompTexCoord0), kShaderChannelTexCoord0);
    // A variant that binds nothing reads positions.
    EXPECT_EQ(program.GetSubProgram(1)->GetChannels().GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_TRUE(program.GetSubProgram(1)->GetKeywords().IsEnabled(22));
    // The pass knows every material property its programs read.
    for (const char* name : {"_Color", "_Tint", "_MainTex"})
        EXPECT_EQ(pass.m_PropertyNames.names.count(FastPropertyName(name).index), 1u) << name;
}

TEST_F(ShaderBuilderTest, DefaultPropertiesTakeTheDeclaredValuesAndTheLastTextureOfAName)
{
    const char* const source = R"SHADER(Shader "A" {
Properties {
  _Tint ("Tint", Color) = (1, 0.5, 0.25, 1)
  _Offset ("Offset", Vector) = (1, 2, 3, 4)
  [Gamma] _Level ("Level", Float) = 0.5
  _Amount ("Amount", Range (0, 2)) = 1.5
  _MainTex ("First", 2D) = "white" {}
  _MainTex ("Second", 2D) = "black" {}
}
SubShader { Pass { Color [_Tint] Stencil { Ref [_Ref] } SetTexture [_MainTex] { combine texture } } } })SHADER";
    ASSERT_NE(Build(source), nullptr);
    const PropertySheet& sheet = *m_Shader->m_DefaultProperties;
    const FastPropertyName tint("_Tint"), offset("_Offset"), level("_Level"), amount("_Amount"), mainTex("_MainTex");
    EXPECT_EQ(sheet.GetVectorMap().at(tint), Vector4f(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(sheet.GetVectorMap().at(offset), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(sheet.GetFloatsMap().at(level), 0.5f);
    EXPECT_EQ(sheet.GetFloatsMap().at(amount), 1.5f);
    // A Color property is tagged as gamma by its type, a Float only through its [Gamma] attribute,
    // and a plain Vector not at all.
    EXPECT_TRUE(sheet.GetGammaTag(tint));
    EXPECT_TRUE(sheet.GetGammaTag(level));
    EXPECT_FALSE(sheet.GetGammaTag(offset));
    const PropertySheet::TextureProperty* texture = sheet.FindTextureProperty(mainTex);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texEnv->GetDefaultTextureName(), FastPropertyName("black"));

    // A whole-vector property counts 16 bytes, a scalar one 4, a texture 16.
    const PropertyNamesSet& names = PassAt(0, 0).m_PropertyNames;
    EXPECT_EQ(names.names.size(), 3u);
    // The three names are _Tint from Color, _Ref from the stencil block and _MainTex from
    // SetTexture, so the sum is 16 + 4 + 16 = 36.
    EXPECT_EQ(names.valueSize, 36u);
    const TextureBinding& stage = PassAt(0, 0).m_TexEnvs[0];
    EXPECT_EQ(stage.texName, mainTex);
    EXPECT_EQ(PassAt(0, 0).m_State.m_Color.name, tint);
}
