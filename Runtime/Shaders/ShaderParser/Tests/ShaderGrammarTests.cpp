/*
 * Feeds shader sources to the parser and compares the resulting tree, messages and line numbers
 * with fixed expectations. Most tests go through Parse, which hands the messages back, or
 * ParseClean, which turns any message into a test failure; both return an owning pointer that is
 * null when the source was refused. One large valid source covers inheritance between scopes and
 * also serves, cut short at many places, as a supply of broken input. The parser works with global
 * state, namely a state stack, the keyword table and the last shader name, so several tests check
 * what a parse leaves behind.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderParser.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

using namespace Techne;

namespace
{
    // Parse trees are released under the shader memory label, so a unique_ptr with its default
    // delete would not do.
    struct ShaderDeleter
    {
        void operator()(ParserShader* shader) const { ORLIM_DELETE(shader, kMemShader); }
    };
    typedef std::unique_ptr<ParserShader, ShaderDeleter> ShaderPtr;

    // The renderer number decides which sub-programs survive the platform filter. The default of 0
    // keeps "opengl " variants and drops those meant for "d3d11 " alone.
    ShaderPtr Parse(const std::string& source, ShaderErrors& errors, int renderer = 0)
    {
        return ShaderPtr(PreParseShader(source.data(), source.size(), renderer, errors));
    }

    // Warnings fail the test as well as errors. The checks here do not stop the test, since
    // gtest's ASSERT macros need a function returning void, so a caller has to test the pointer
    // itself before using it.
    ShaderPtr ParseClean(const std::string& source, int renderer = 0)
    {
        ShaderErrors errors;
        ShaderPtr shader = Parse(source, errors, renderer);
        EXPECT_NE(shader, nullptr) << source;
        for (const ShaderErrors::ShaderError& error : errors.GetErrors())
            ADD_FAILURE() << error.message << " at " << error.line << " in\n" << source;
        return shader;
    }

    std::string InPass(const std::string& body)
    {
        return "Shader \"T\" { SubShader { Pass { " + body + " } } }";
    }

    // The cast is unchecked: the first pass must be a normal one, because grab and use passes are
    // different types behind the same base. A missing sub-shader or pass throws from at().
    const ParserPass& FirstPass(const ParserShader& shader)
    {
        return static_cast<const ParserPass&>(*shader.subShaders.at(0)->passes.at(0));
    }

    int Tag(const char* text) { return shadertag::GetShaderTagID(text); }
    int Name(const char* text) { return FastPropertyName(text).index; }

    // A value is either a literal or a reference to a property. The name is -1 for a literal and a
    // property index otherwise, so checking the number alone would let a reference slip through.
    void ExpectLiteral(const ParserFloatValue& value, float expected, const std::string& what)
    {
        EXPECT_EQ(value.name, -1) << what;
        EXPECT_FLOAT_EQ(value.val, expected) << what;
    }

    // The program-block test relies on keyword numbers, index 22 and a count of 32, so the keyword
    // table is set up before each test of the suite and not left to whichever runs first.
    class ShaderGrammar : public ::testing::Test
    {
    protected:
        void SetUp() override { keywords::Initialize(); }
    };
}

// A shader with properties of every kind, categories, several sub-shaders and
// passes, render states, fallbacks and dependencies.
const char kFullShader[] = R"SHADER(// A test shader
Shader "Test/Full" {
Properties {
    _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
    [HDR] [hideininspector] [Toggle] _Emit ("Emission", Color) = (1, 1, 1)
    _Offset ("Offset", Vector) = (1, 2, 3, 4)
    _Scale ("Scale", Float) = 2.5
    _Triple ("Triple", Float) = (1, 2, 3)
    _Count ("Count", Int) = 3
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    [srgb] [NoScaleOffset] _MainTex ("Base (RGB)", 2D) = "white" { LightmapMode }
    _Cube ("Cube", Cube) = "" {}
    _Volume ("Volume", 3D) = "gray" {}
}
Category {
    Tags { "Queue" = "Transparent" RenderType = Opaque }
    ZWrite Off
    SubShader {
        Tags { "Queue" = "Geometry" "LightMode" = "ForwardBase" }
        LOD 200
        Name "base"
        Pass {
            Name "ForwardBase"
            Blend SrcAlpha OneMinusSrcAlpha
            Cull [_Cull]
            ZTest [_ZTest]
            ColorMask RGB
            Offset -1, [_Units]
            Color (1, [_G], 0.5)
            Material { Diffuse [_Color] Shininess 0.5 }
            Fog { Mode Exp2 Density 0.1 Range 1, 100 Color (0.5, 0.5, 0.5, 1) }
            Stencil { Ref 2 ReadMask 7 Comp Equal PassFront Replace ZFailBack IncrWrap }
            Lighting On
            SeparateSpecular True
            AlphaTest Greater 0.5
            ColorMaterial AmbientAndDiffuse
            BlendOp Max, RevSub
            AlphaToMask On
            GpuProgramID 7
            BindChannels { Bind "vertex", vertex Bind "normal", normal Bind "texcoord", texcoord0 }
            SetTexture [_MainTex] { constantColor (1, 1, 1, 0.5) combine texture * previous Double, texture }
            SetTexture [_Detail] { combine previous lerp (texture) constant, one - texture alpha Quad Matrix [orlim_LightmapMatrix] }
        }
        ZWrite On
        Pass { Tags { "LightMode" = "ShadowCaster" } }
        GrabPass { Name "grab" "_Grabbed" Tags { "Queue" = "Overlay" } }
        UsePass "Other/Shader/PASSNAME"
    }
}
SubShader { LOD 100 Pass { Blend Off BlendOp Sub ZTest Off Cull Off AlphaTest Off } }
Fallback "Diffuse", 1
Dependency "BaseMapShader" = "Test/Base"
CustomEditor "MyEditor"
Fallback "VertexLit"
}
)SHADER";

TEST_F(ShaderGrammar, FullShaderBuildsTheExpectedTree)
{
    ShaderPtr shader = ParseClean(kFullShader);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->name, "Test/Full");
    EXPECT_EQ(g_LastParsedShaderName, "Test/Full");
    // The source has two Fallback lines, "Diffuse" and later "VertexLit"; the last one wins.
    EXPECT_EQ(shader->fallback, "VertexLit");
    EXPECT_EQ(shader->customEditor, "MyEditor");
    ASSERT_EQ(shader->dependencies.size(), 1u);
    EXPECT_EQ(shader->dependencies[0].first, "BaseMapShader");
    EXPECT_EQ(shader->dependencies[0].second, "Test/Base");
    EXPECT_FALSE(shader->fallbackOff);

    // What v0 to v3 hold depends on the type: the components of a colour or vector, a single
    // number in v0, or for a range the default followed by its two limits, as in 0.078125, 0.01,
    // 1. Textures leave all four at 0.
    struct PropertyCase { const char* name; int type; unsigned flags; float v0, v1, v2, v3; };
    // The declared type is not kept in every row. _Triple is declared Float but has three numbers,
    // so it becomes a vector with 1 as its fourth component; _Count is declared Int and becomes a
    // float. _Emit gives three components and gets an alpha of 1.
    const PropertyCase kProperties[] = {
        {"_Color", ParserProperty::kColor, 0, 1, 0.5f, 0.25f, 1},
        {"_Emit", ParserProperty::kColor, kParserPropertyHDR | kParserPropertyHideInInspector, 1, 1, 1, 1},
        {"_Offset", ParserProperty::kVector, 0, 1, 2, 3, 4},
        {"_Scale", ParserProperty::kFloat, 0, 2.5f, 0, 0, 0},
        {"_Triple", ParserProperty::kVector, 0, 1, 2, 3, 1},
        {"_Count", ParserProperty::kFloat, 0, 3, 0, 0, 0},
        {"_Shininess", ParserProperty::kRange, 0, 0.078125f, 0.01f, 1, 0},
        {"_MainTex", ParserProperty::kTexture, kParserPropertyGamma | kParserPropertyNoScaleOffset, 0, 0, 0, 0},
        {"_Cube", ParserProperty::kTexture, 0, 0, 0, 0, 0},
        {"_Volume", ParserProperty::kTexture, 0, 0, 0, 0, 0},
    };
    const std::vector<ParserProperty>& properties = shader->properties.properties;
    ASSERT_EQ(properties.size(), sizeof(kProperties) / sizeof(kProperties[0]));
    for (size_t i = 0; i < properties.size(); ++i)
    {
        const PropertyCase& c = kProperties[i];
        EXPECT_EQ(properties[i].name, c.name);
        EXPECT_EQ(properties[i].type, c.type) << c.name;
        EXPECT_EQ(properties[i].flags, c.flags) << c.name;
        const float expected[4] = {c.v0, c.v1, c.v2, c.v3};
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(properties[i].defaultValue[k], expected[k]) << c.name << " " << k;
    }
    EXPECT_EQ(properties[0].description, "Main Color");
    // Attributes the parser knows become flags, whatever their case, as [hideininspector] shows.
    // One it doesn't know, such as [Toggle], is kept as text for others to read.
    EXPECT_EQ(properties[1].attributes, std::vector<std::string>{"Toggle"});
    EXPECT_EQ(properties[7].defaultTexture.defaultName, "white");
    // The codes are 2 for 2D, 3 for 3D and 4 for Cube; the texture entries of program blocks use
    // the same ones.
    EXPECT_EQ(properties[7].defaultTexture.dimension, 2);
    EXPECT_EQ(properties[8].defaultTexture.dimension, 4);
    EXPECT_EQ(properties[9].defaultTexture.dimension, 3);

    ASSERT_EQ(shader->subShaders.size(), 2u);
    const ParserSubShader& first = *shader->subShaders[0];
    EXPECT_EQ(first.lod, 200);
    // The category's Queue wins over the sub-shader's; its own new keys are added.
    EXPECT_EQ(first.tags.at(Tag("Queue")), Tag("Transparent"));
    EXPECT_EQ(first.tags.at(Tag("RenderType")), Tag("Opaque"));
    EXPECT_EQ(first.tags.at(Tag("LightMode")), Tag("ForwardBase"));
    ASSERT_EQ(first.passes.size(), 4u);

    // The kind has to be asserted before the cast, as the list holds base pointers to three
    // different pass types.
    ASSERT_EQ(first.passes[0]->kind, ParserBasePass::kNormal);
    const ParserPass& pass = static_cast<const ParserPass&>(*first.passes[0]);
    const ParserShaderState& s = pass.state;
    // Pass names are stored in upper case, while tag values and texture names keep the case they
    // were written in.
    EXPECT_EQ(s.name, "FORWARDBASE");
    EXPECT_EQ(s.lod, 200);
    EXPECT_EQ(s.tags.at(Tag("LightMode")), Tag("ForwardBase"));
    ExpectLiteral(s.zWrite, 0, "ZWrite from the category");
    // Blend with two factors sets the alpha factors along with the colour ones, hence the same 5
    // and 10 in both pairs.
    ExpectLiteral(s.srcBlend, 5, "src");
    ExpectLiteral(s.srcBlendAlpha, 5, "src alpha");
    ExpectLiteral(s.destBlend, 10, "dst");
    ExpectLiteral(s.destBlendAlpha, 10, "dst alpha");
    EXPECT_EQ(s.culling.name, Name("_Cull"));
    EXPECT_EQ(s.zTest.name, Name("_ZTest"));
    // A property reference also resets the number: the default depth test is 4, but after ZTest
    // [_ZTest] the value is 0 and just the name counts.
    EXPECT_FLOAT_EQ(s.zTest.val, 0);
    // RGB gives 14 where the default of all channels is 15, so alpha is the lowest bit of the
    // mask.
    ExpectLiteral(s.colorMask, 14, "mask");
    ExpectLiteral(s.offsetFactor, -1, "offset factor");
    EXPECT_EQ(s.offsetUnits.name, Name("_Units"));
    ExpectLiteral(s.color.x, 1, "color x");
    // Each component of a colour can be a reference of its own. The name of the whole vector then
    // stays -1; it is set when a single property supplies all of it, as matDiffuse shows below.
    EXPECT_EQ(s.color.y.name, Name("_G"));
    ExpectLiteral(s.color.w, 1, "color w");
    EXPECT_EQ(s.color.name, -1);
    EXPECT_EQ(s.matDiffuse.name, Name("_Color"));
    ExpectLiteral(s.shininess, 0.5f, "shininess");
    EXPECT_EQ(s.fogMode, 3);
    ExpectLiteral(s.fogDensity, 0.1f, "density");
    ExpectLiteral(s.fogStart, 1, "fog start");
    ExpectLiteral(s.fogEnd, 100, "fog end");
    ExpectLiteral(s.fogColor.x, 0.5f, "fog colour");
    ExpectLiteral(s.stencilRef, 2, "stencil ref");
    ExpectLiteral(s.stencilReadMask, 7, "read mask");
    ExpectLiteral(s.stencilWriteMask, 255, "write mask");
    // Plain Comp fills the general table, while words ending in Front or Back fill the table of
    // that side. The front comparison further down therefore still has its default of 8, although
    // Comp Equal was given.
    ExpectLiteral(s.stencilOp[kStencilComp], 3, "comp");
    ExpectLiteral(s.stencilOpFront[kStencilPass], 2, "pass front");
    ExpectLiteral(s.stencilOpBack[kStencilZFail], 6, "zfail back");
    ExpectLiteral(s.stencilOpFront[kStencilComp], 8, "comp front");
    EXPECT_TRUE(s.lighting);
    EXPECT_TRUE(s.separateSpecular);
    ExpectLiteral(s.alphaTest, 5, "alpha test");
    ExpectLiteral(s.alphaTestRef, 0.5f, "alpha ref");
    EXPECT_EQ(s.colorMaterial, 2);
    // Of two operations the first is for colour and the second for alpha. A single one serves for
    // both, as BlendOp Sub shows in the second sub-shader.
    ExpectLiteral(s.blendOp, 4, "blend op");
    ExpectLiteral(s.blendOpAlpha, 2, "blend op alpha");
    ExpectLiteral(s.alphaToMask, 1, "alpha to mask");
    EXPECT_EQ(s.gpuProgramID, 7);
    // The array is indexed by target and holds the source: texcoord is source 3 and texcoord0 is
    // target 4, so entry 4 holds 3. The two maps keep one bit for each used target and source,
    // here bits 0, 2, 4 and bits 0, 1, 3.
    EXPECT_EQ(s.channels.m_Channels[0], 0);
    EXPECT_EQ(s.channels.m_Channels[2], 1);
    EXPECT_EQ(s.channels.m_Channels[4], 3);
    EXPECT_EQ(s.channels.m_TargetMap, (1u << 0) | (1u << 2) | (1u << 4));
    EXPECT_EQ(s.channels.m_SourceMap, (1u << 0) | (1u << 1) | (1u << 3));

    ASSERT_EQ(pass.textures.size(), 2u);
    EXPECT_EQ(pass.textures[0].texturePropertyName, Name("_MainTex"));
    // The top byte is the scale: 2 for Double, 1 when none is given, 4 for Quad.
    EXPECT_EQ(pass.textures[0].colorCombiner, 0x02010100u);
    // The part after the comma applies to alpha alone, so its sources are read as alpha. That adds
    // 0x40004 to the code: plain texture is 0x01010000 and becomes 0x01050004 here.
    EXPECT_EQ(pass.textures[0].alphaCombiner, 0x01050004u);
    EXPECT_TRUE(pass.textures[0].hasConstantColor);
    ExpectLiteral(pass.textures[0].constantColor.w, 0.5f, "constant colour");
    EXPECT_FALSE(pass.textures[0].usesLightmapMatrix);
    // previous lerp(texture) constant; one minus texture alpha at scale 4, as alpha.
    EXPECT_EQ(pass.textures[1].colorCombiner, 0x01008102u);
    EXPECT_EQ(pass.textures[1].alphaCombiner, (0x040D0000u | 0x40004u));
    // The lightmap matrix is accepted and recorded as a flag. Other matrix names draw a warning,
    // which would have failed ParseClean.
    EXPECT_TRUE(pass.textures[1].usesLightmapMatrix);

    // Commands between passes change the sub-shader scope for the passes after them.
    const ParserPass& second = static_cast<const ParserPass&>(*first.passes[1]);
    ExpectLiteral(second.state.zWrite, 1, "ZWrite On between passes");
    // This pass has no name of its own and takes the sub-shader's. Names and tags inherit in
    // opposite ways: the first pass replaced the name with its own, but a tag key set by an outer
    // scope cannot be replaced from inside.
    EXPECT_EQ(second.state.name, "BASE");
    EXPECT_EQ(second.state.tags.at(Tag("LightMode")), Tag("ForwardBase")) << "the sub-shader's key stays";
    // The first pass set the source factor to 5. Its state is dropped when the pass closes, so
    // this one sees the default of 1 again.
    ExpectLiteral(second.state.srcBlend, 1, "nothing leaks out of a pass");

    ASSERT_EQ(first.passes[2]->kind, ParserBasePass::kGrab);
    const ParserGrabPass& grab = static_cast<const ParserGrabPass&>(*first.passes[2]);
    EXPECT_EQ(grab.name, "GRAB");
    EXPECT_EQ(grab.textureName, "_Grabbed");
    ASSERT_EQ(grab.tags.size(), 1u) << "a grab pass inherits no tags";
    EXPECT_EQ(grab.tags.at(Tag("Queue")), Tag("Overlay"));
    ASSERT_EQ(first.passes[3]->kind, ParserBasePass::kUse);
    // The path of a used pass is kept whole and in its original case; it is split into shader and
    // pass name when the shader is built.
    EXPECT_EQ(static_cast<const ParserUsePass&>(*first.passes[3]).name, "Other/Shader/PASSNAME");

    const ParserSubShader& other = *shader->subShaders[1];
    EXPECT_EQ(other.lod, 100);
    EXPECT_TRUE(other.tags.empty());
    const ParserShaderState& plain = static_cast<const ParserPass&>(*other.passes[0]).state;
    // ZWrite was last set inside the category. Closing the category restores the outer state, so
    // this sub-shader starts from the defaults with no tags.
    ExpectLiteral(plain.zWrite, 1, "outside the category");
    ExpectLiteral(plain.zTest, 0, "ZTest Off");
    ExpectLiteral(plain.culling, 0, "Cull Off");
    ExpectLiteral(plain.alphaTest, 0, "AlphaTest Off");
    ExpectLiteral(plain.blendOp, 1, "BlendOp Sub");
    ExpectLiteral(plain.blendOpAlpha, 1, "BlendOp Sub alpha");
}

TEST_F(ShaderGrammar, DefaultStateOfAnEmptyPass)
{
    ShaderPtr shader = ParseClean(InPass(""));
    ASSERT_NE(shader, nullptr);
    const ParserPass& pass = FirstPass(*shader);
    const ParserShaderState& s = pass.state;
    ExpectLiteral(s.zTest, 4, "zTest");
    ExpectLiteral(s.zWrite, 1, "zWrite");
    ExpectLiteral(s.culling, 2, "cull");
    ExpectLiteral(s.srcBlend, 1, "src");
    ExpectLiteral(s.destBlend, 0, "dst");
    ExpectLiteral(s.colorMask, 15, "mask");
    ExpectLiteral(s.color.w, 1, "colour alpha");
    ExpectLiteral(s.stencilOpBack[kStencilComp], 8, "stencil compare");
    ExpectLiteral(s.stencilReadMask, 255, "read mask");
    // Fog fields default to property references and not to numbers, so a pass that says nothing
    // about fog reads its values from these names.
    EXPECT_EQ(s.fogStart.name, Name("orlim_FogStart"));
    EXPECT_EQ(s.fogEnd.name, Name("orlim_FogEnd"));
    EXPECT_EQ(s.fogDensity.name, Name("orlim_FogDensity"));
    EXPECT_EQ(s.fogColor.name, Name("orlim_FogColor"));
    // A mode of -1 means that no mode was given. It differs from 0, which is what Mode Off stores.
    EXPECT_EQ(s.fogMode, -1);
    EXPECT_EQ(s.gpuProgramID, -1);
    EXPECT_EQ(s.channels.m_TargetMap, 0u);
    EXPECT_TRUE(pass.textures.empty());
    for (ParserProgram* program : pass.programs)
        EXPECT_EQ(program, nullptr);
}

TEST_F(ShaderGrammar, CombinerEncodings)
{
    struct Case { const char* combine; unsigned color; unsigned alpha; bool warns; };
    // Without a comma the alpha code repeats the colour code. Operators that were removed still
    // produce a code, that of the nearest one left: "+-", "dot3" and "dot3rgba" encode like "+",
    // giving 0x01010203, and "* +-" and "* -" encode like "* +", giving 0x0101A300.
    const Case kCases[] = {
        {"texture", 0x01010000u, 0x01010000u, false},
        {"texture * previous Double, texture", 0x02010100u, 0x01050004u, false},
        {"texture + primary", 0x01010203u, 0x01010203u, false},
        {"texture - constant Quad", 0x04010402u, 0x04010402u, false},
        {"one - previous", 0x01080000u, 0x01080000u, false},
        {"texture * primary + previous", 0x0101A300u, 0x0101A300u, false},
        {"texture * primary +- previous", 0x0101A300u, 0x0101A300u, true},
        {"texture * primary - previous", 0x0101A300u, 0x0101A300u, true},
        {"texture +- primary", 0x01010203u, 0x01010203u, true},
        {"texture dot3 primary", 0x01010203u, 0x01010203u, true},
        {"texture dot3rgba primary", 0x01010203u, 0x01010203u, true},
        {"previous alpha lerp (primary alpha) texture", 0x01048701u, 0x01048701u, false},
    };
    for (const Case& c : kCases)
    {
        const std::string source = InPass(std::string("SetTexture [_T] { Combine ") + c.combine + " }");
        ShaderErrors errors;
        ShaderPtr shader = Parse(source, errors);
        ASSERT_NE(shader, nullptr) << c.combine;
        const ParserSetTexture& stage = FirstPass(*shader).textures.at(0);
        EXPECT_EQ(stage.colorCombiner, c.color) << c.combine;
        EXPECT_EQ(stage.alphaCombiner, c.alpha) << c.combine;
        // One removed operator gives one warning, although it ends up in both the colour and the
        // alpha code.
        EXPECT_EQ(errors.GetErrors().size(), c.warns ? 1u : 0u) << c.combine;
        EXPECT_FALSE(errors.HasErrors()) << c.combine;
    }
}

TEST_F(ShaderGrammar, WarningsOfFixedFunctionLeftovers)
{
    struct Case { const char* source; const char* warning; int line; };
    const Case kCases[] = {
        {"Shader \"T\" { Properties { _T (\"t\", 2D) = \"\" {\nTexGen CubeNormal } } }", "Fixed function TexGen used; it doesn't do anything now", 2},
        {"Shader \"T\" { Properties { _T (\"t\", 2D) = \"\" { Matrix [_M] } } }", "Fixed function texture matrix '_M' used; they don't do anything now", 1},
        {"Shader \"T\" { SubShader { Pass {\n\nSetTexture [_T] { Matrix [_Other] } } } }", "Fixed function texture matrix '_Other' used; they don't do anything now", 3},
        {"Shader \"T\" { SubShader { Pass { SetTexture [_T] { Combine texture * primary +- previous } } } }", "Support for SetTexture combiner *+- has been removed", 1},
        {"Shader \"T\" { SubShader { Pass { SetTexture [_T] { Combine texture * primary - previous } } } }", "Support for SetTexture combiner *- has been removed", 1},
        {"Shader \"T\" { SubShader { Pass { SetTexture [_T] { Combine texture +- primary } } } }", "Support for SetTexture combiner +- has been removed", 1},
        {"Shader \"T\" { SubShader { Pass { SetTexture [_T] { Combine texture dot3 primary } } } }", "Support for SetTexture combiner dot3 has been removed", 1},
        {"Shader \"T\" { SubShader { Pass { SetTexture [_T] { Combine texture dot3rgba primary } } } }", "Support for SetTexture combiner dot3rgba has been removed", 1},
        {"#warning mind this\nShader \"T\" { }", "mind this", 1},
    };
    for (const Case& c : kCases)
    {
        ShaderErrors errors;
        ShaderPtr shader = Parse(c.source, errors);
        EXPECT_NE(shader, nullptr) << c.source;
        // The count is asserted first because the next line dereferences begin(), which an empty
        // set does not allow.
        ASSERT_EQ(errors.GetErrors().size(), 1u) << c.source;
        const ShaderErrors::ShaderError& warning = *errors.GetErrors().begin();
        EXPECT_TRUE(warning.warning) << c.source;
        EXPECT_EQ(warning.message, c.warning) << c.source;
        EXPECT_EQ(warning.line, c.line) << c.source;
        EXPECT_FALSE(errors.HasErrors());
    }
}

TEST_F(ShaderGrammar, BrokenSourcesGiveTheirErrorsAndLines)
{
    struct Expected { const char* message; int line; };
    // The parses flag is separate from the errors. A syntax error gives no tree, while problems
    // with the content, such as a bad channel binding or a second vp program, are recorded and the
    // tree is still returned. A comment left open after the closing brace is recorded too and does
    // not cost the tree.
    struct Case { const char* source; bool parses; std::vector<Expected> errors; };
    const Case kCases[] = {
        {"Shader \"T\" {\n SubShader { Pass { } }\n", false, {{"Parse error: syntax error", 3}}},
        {"Shader \"T\" {\n SubShader {\n  Pass { }\n  ZWrite Off\n }\n}", false, {{"Parse error: syntax error", 5}}},
        {"Shader \"T\" { SubShader { Pass { ZTest", false, {{"Parse error: syntax error", 1}}},
        {"Shader \"T\" { Properties {\n _C (\"c\", Colour) = (1,1,1,1) } }", false, {{"Parse error: syntax error", 2}}},
        {"Shader \"T\" { Properties { _C (\"c\", Color) = (1,1) } }", false, {{"Parse error: syntax error", 1}}},
        {"Shader T { }", false, {{"Parse error: syntax error", 1}}},
        {"Shader \"T\" { } trailing", false, {{"Parse error: syntax error", 1}}},
        {"", false, {{"Parse error: syntax error", 1}}},
        {"Shader \"T\" {\n/* never closed", false,
         {{"Parse error: Block comment not closed (EOF in comment)", 2}, {"Parse error: syntax error", 2}}},
        {"Shader \"T\" { }\n/* never closed", true, {{"Parse error: Block comment not closed (EOF in comment)", 2}}},
        {"#error stop here\nShader \"T\" { }", true, {{"stop here", 1}}},
        {"Shader \"T\" {\n#error", false, {{"Parse error: #error not terminated", 2}, {"Parse error: syntax error", 2}}},
        {"Shader \"T\" { SubShader { Pass {\n BindChannels { Bind \"texcoord\", color } } } }", true, {{"Invalid channel binding (3 to 1)", 0}}},
        {"Shader \"T\" { SubShader { Pass {\n Program \"ps\" { SubProgram { } } } } }", true, {{"Shader program had errors", 2}}},
        {"Shader \"T\" { SubShader { Pass {\n Program \"vp\" { }\n Program \"vp\" { } } } }", true,
         {{"Shader program of type 'vp' already exists", 3}}},
        // Without braces the texture property leaves the lexer in the texture condition.
        {"Shader \"T\" { Properties {\n _T (\"t\", 2D) = \"white\"\n _C (\"c\", Color) = (1,1,1,1) } }", false, {{"Parse error: syntax error", 3}}},
        {"Shader \"T\" { Properties {\n _T (\"t\", 2D) = \"white\"\n _R (\"r\", Range(0, 1)) = 0 } }", false, {{"Parse error: syntax error", 3}}},
        // A vertex input after a texture entry: the component word is no keyword there.
        {"Shader \"T\" { SubShader { Pass { Program \"vp\" { SubProgram {\n SetTexture [_T] 2D\n Bind \"vertex\" vertex } } } } }", false,
         {{"Parse error: syntax error", 3}}},
        {"Shader \"T\" { SubShader { Pass { Blend One } } }", false, {{"Parse error: syntax error", 1}}},
        {"Shader \"T\" { SubShader { Pass { Color [_A] Lighting [_B] } } }", false, {{"Parse error: syntax error", 1}}},
    };
    for (const Case& c : kCases)
    {
        ShaderErrors errors;
        ShaderPtr shader = Parse(c.source, errors);
        EXPECT_EQ(shader != nullptr, c.parses) << c.source;
        std::vector<std::string> got;
        for (const ShaderErrors::ShaderError& error : errors.GetErrors())
            got.push_back(error.message + " @" + std::to_string(error.line) + (error.warning ? " warning" : ""));
        std::vector<std::string> expected;
        for (const Expected& e : c.errors)
            expected.push_back(std::string(e.message) + " @" + std::to_string(e.line));
        EXPECT_EQ(got, expected) << c.source;
        // Each scope puts its state on a global stack. A parse that breaks off inside open scopes
        // has to empty it, or the next shader would start from leftover state.
        EXPECT_EQ(ParserStateStackSize(), 0) << c.source;
    }
}

TEST_F(ShaderGrammar, ValidVariantsOfTheSameConstructs)
{
    // The second source is the counterpart of two broken ones: after a texture property without
    // braces, Float, Vector and 2D can still follow, while Color and Range give a syntax error.
    // With braces, as in the third source, Color works again.
    const char* const kSources[] = {
        "Shader \"T\" { Properties { } }",
        "Shader \"T\" { Properties { _T (\"t\", 2D) = \"white\" _F (\"f\", Float) = 1 _V (\"v\", Vector) = (1,1,1,1) _U (\"u\", 2D) = \"\" } }",
        "Shader \"T\" { Properties { _T (\"t\", 2D) = \"white\" {} _C (\"c\", Color) = (1,1,1,1) } }",
        "Shader \"T\" { Fallback Off }",
        "Shader \"T\" { Category { Category { SubShader { Pass { } } } } }",
        "\xEF\xBB\xBFShader \"T\" { }",
        "Shader \"T\" { SubShader { UsePass \"A/B\" GrabPass { } Pass { } } }",
        "Shader \"T\" { SubShader { Pass { ColorMask 0 } Pass { ColorMask Off } Pass { ColorMask [_M] } } }",
        "Shader \"T\" { SubShader { Pass { AlphaTest On [_Cutoff] AlphaTest [_Func] 0.5 ZTest On } } }",
        "Shader \"T\" { SubShader { Pass { Stencil { } Fog { } Material { } Tags { } BindChannels { Bind \"Tangent\", attr3 } } } }",
    };
    for (const char* source : kSources)
        ParseClean(source);

    ShaderErrors errors;
    ShaderPtr off = Parse("Shader \"T\" { Fallback \"A\" Fallback Off }", errors);
    ASSERT_NE(off, nullptr);
    // Off sets a flag and leaves the earlier name in place, so a reader of the tree has to look at
    // the flag and not just at the name.
    EXPECT_TRUE(off->fallbackOff);
    EXPECT_EQ(off->fallback, "A");
    ShaderPtr bom = Parse("\xEF\xBB\xBF", errors);
    EXPECT_EQ(bom, nullptr) << "three bytes of mark alone are not stripped";
}

TEST_F(ShaderGrammar, MaterialFogAndStencilBlocksSetOnlyTheirFields)
{
    ShaderPtr shader = ParseClean(InPass("Name \"x\" Material { Emission (1, 0, 0, 1) } Fog { Mode Off } Stencil { Ref [_Ref] Comp [_Comp] PassBack Zero }"));
    ASSERT_NE(shader, nullptr);
    // Each block names some of its fields; the checks look at one that was set and, for fog, at
    // one that was not.
    const ParserShaderState& s = FirstPass(*shader).state;
    EXPECT_EQ(s.name, "X");
    ExpectLiteral(s.matEmission.x, 1, "emission");
    EXPECT_EQ(s.fogMode, 0);
    EXPECT_EQ(s.fogStart.name, Name("orlim_FogStart")) << "untouched fog fields keep their default";
    EXPECT_EQ(s.stencilRef.name, Name("_Ref"));
    EXPECT_EQ(s.stencilOp[kStencilComp].name, Name("_Comp"));
    // PassBack goes into the back table alone, with 1 as the code of Zero.
    ExpectLiteral(s.stencilOpBack[kStencilPass], 1, "pass back");
}

TEST_F(ShaderGrammar, ProgramBlocksAndTheirEntries)
{
    const char* const source = R"SHADER(Shader "T" { SubShader { Pass {
Program "vp" {
  SubProgram "opengl " {
    Keywords { "FOG_EXP2" "MY_VARIANT" }
    Bind "vertex" Vertex
    Bind "texcoord" TexCoord0
    Float 3 [_Cutoff]
    Vector 0 [_Color]
    VectorInt 16 [_Ints] 2
    ScalarBool 4 [_Flag]
    VectorHalf 5 [_Half] 3
    ScalarShort 6 [_Short]
    Matrix 8 [_Matrix]
    MatrixHalf 12 [_HalfMatrix] 3
    ConstBuffer "PerDraw" 64
    Vector 0 [_InBuffer]
    Matrix 16 [_MatInBuffer] 2
    BindCB "PerDraw" 1
    SetBuffer 2 [_Data]
    SetTexture 0 [_MainTex] 2D 1
    SetTexture 1 [_Cube] Cube
    SetTexture [_Third] 3D
    "!!GLSL void main() {}"
  }
  SubProgram "d3d11 " { Keywords { "SKIPPED_KEYWORD" } Vector 1 [_Skipped] "d3d code" }
  SubProgram { "any platform" }
}
Program "fp" { SubProgram "opengl " { } }
} } })SHADER";
    ShaderPtr shader = ParseClean(source, 0);
    ASSERT_NE(shader, nullptr);
    const ParserPass& pass = FirstPass(*shader);
    // The program slots are fixed by type: "vp" fills slot 1 and "fp" slot 2, and a type without a
    // block stays null.
    ASSERT_NE(pass.programs[1], nullptr);
    ASSERT_NE(pass.programs[2], nullptr);
    EXPECT_EQ(pass.programs[2]->subPrograms.size(), 1u);
    EXPECT_EQ(pass.programs[3], nullptr);
    const std::vector<ParserSubProgram*>& subs = pass.programs[1]->subPrograms;
    // The two that remain keep their source order: the "opengl " variant first, then the one
    // without a platform text, which suits any renderer.
    ASSERT_EQ(subs.size(), 2u) << "the d3d11 variant is dropped for the legacy OpenGL device";
    EXPECT_EQ(subs[1]->programCode, "any platform");
    const ParserSubProgram& p = *subs[0];
    EXPECT_EQ(p.programCode, "!!GLSL void main() {}");
    EXPECT_TRUE(p.keywords.IsEnabled(22));
    // Create is called with a name the parse has already registered, so it must find that entry
    // and return its index. A new index would not be enabled in the variant.
    EXPECT_TRUE(p.keywords.IsEnabled(keywords::Create("MY_VARIANT")));
    // MY_VARIANT is part of this count. SKIPPED_KEYWORD would raise it to 33, which is how a leak
    // from the dropped variant would show.
    EXPECT_EQ(keywords::GetKeywordCount(), 32) << "nothing of the skipped variant is registered";
    EXPECT_EQ(p.channels.m_Channels[0], 0);
    EXPECT_EQ(p.channels.m_Channels[4], 3);

    struct VectorCase { const char* name; int type; int index; int dim; };
    // Type is 0 for Float and Vector, 1 for Int, 2 for Bool, 3 for Half and 4 for Short. The
    // number before the name is the index, the one after it the component count; without it a
    // Vector has 4 and a scalar 1.
    const VectorCase kVectors[] = {{"_Cutoff", 0, 3, 1}, {"_Color", 0, 0, 4}, {"_Ints", 1, 16, 2}, {"_Flag", 2, 4, 1}, {"_Half", 3, 5, 3}, {"_Short", 4, 6, 1}};
    // _InBuffer is missing from this list on purpose: entries after a ConstBuffer line belong to
    // that buffer, so its index 0 does not collide with that of _Color.
    ASSERT_EQ(p.vectorParams.size(), sizeof(kVectors) / sizeof(kVectors[0]));
    for (size_t i = 0; i < p.vectorParams.size(); ++i)
    {
        EXPECT_EQ(p.vectorParams[i].name, kVectors[i].name);
        EXPECT_EQ(p.vectorParams[i].type, kVectors[i].type) << kVectors[i].name;
        EXPECT_EQ(p.vectorParams[i].index, kVectors[i].index) << kVectors[i].name;
        EXPECT_EQ(p.vectorParams[i].dim, kVectors[i].dim) << kVectors[i].name;
    }
    ASSERT_EQ(p.matrixParams.size(), 2u);
    // Without a trailing number a matrix has four rows; _HalfMatrix asks for three.
    EXPECT_EQ(p.matrixParams[0].rowCount, 4);
    EXPECT_EQ(p.matrixParams[1].type, 3);
    EXPECT_EQ(p.matrixParams[1].rowCount, 3);
    ASSERT_EQ(p.constantBuffers.size(), 1u);
    EXPECT_EQ(p.constantBuffers[0].name, "PerDraw");
    EXPECT_EQ(p.constantBuffers[0].size, 64);
    ASSERT_EQ(p.constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(p.constantBuffers[0].vectorParams[0].name, "_InBuffer");
    ASSERT_EQ(p.constantBuffers[0].matrixParams.size(), 1u);
    EXPECT_EQ(p.constantBuffers[0].matrixParams[0].rowCount, 2);
    // BindCB is kept in a list of its own and does not change the buffer declared before it.
    ASSERT_EQ(p.constantBufferBindings.size(), 1u);
    EXPECT_EQ(p.constantBufferBindings[0].index, 1);
    ASSERT_EQ(p.bufferParams.size(), 1u);
    EXPECT_EQ(p.bufferParams[0].name, "_Data");
    ASSERT_EQ(p.textureParams.size(), 3u);
    EXPECT_EQ(p.textureParams[0].samplerIndex, 1);
    EXPECT_EQ(p.textureParams[0].dim, 2);
    EXPECT_EQ(p.textureParams[1].index, 1);
    // With no sampler given the texture's own index is used, here 1. The third entry has no index
    // either and gets 2, the next after 0 and 1, for texture and sampler alike.
    EXPECT_EQ(p.textureParams[1].samplerIndex, 1);
    EXPECT_EQ(p.textureParams[1].dim, 4);
    EXPECT_EQ(p.textureParams[2].index, 2);
    EXPECT_EQ(p.textureParams[2].samplerIndex, 2);
    EXPECT_EQ(p.textureParams[2].dim, 3);
}

// A program block directly in a sub-shader is accepted by the grammar without a message, but the
// passes after it do not inherit it the way they inherit render states.
TEST_F(ShaderGrammar, ProgramBlocksCountOnlyInsideAPass)
{
    ShaderPtr shader = ParseClean("Shader \"T\" { SubShader { Program \"vp\" { SubProgram { \"a\" } } Pass { } } }");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(FirstPass(*shader).programs[1], nullptr);
}

TEST_F(ShaderGrammar, PlatformFilterKeepsOnlyTheRenderersVariants)
{
    struct Case { int renderer; const char* platform; bool dropped; };
    // A platform text can list several names and one match is enough: "d3d11 opengl " is kept for
    // renderer 0, while "d3d11 " alone is dropped.
    const Case kCases[] = {
        {0, "d3d11 ", true}, {0, "opengl ", false}, {0, "d3d11 opengl ", false}, {2, "d3d11 ", false}, {2, "opengl ", true},
        {13, "ps4 ", false}, {14, "xbox360 ", true}, {4, "d3d11 ", false}, {15, "anything", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ComputeIgnoreCurrentSubProgram(c.renderer, c.platform), c.dropped) << c.renderer << " " << c.platform;
    // No platform text at all means no restriction.
    EXPECT_FALSE(ComputeIgnoreCurrentSubProgram(0, nullptr));

    // The answers for the GLES renderers depend on the global capabilities, so these are copied
    // here and put back after the last of them. The checks in between are EXPECT ones, which do
    // not leave the function, so the restoring line is reached even when one fails.
    GraphicsCaps saved = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    // Starting from a default block keeps settings of the real device or of an earlier test out of
    // the results.
    caps.gles = GraphicsCapsGLES();
    caps.gles.featureLevel = 6;
    EXPECT_TRUE(ComputeIgnoreCurrentSubProgram(17, "gles "));
    EXPECT_FALSE(ComputeIgnoreCurrentSubProgram(17, "glcore "));
    EXPECT_TRUE(ComputeIgnoreCurrentSubProgram(17, "gles3 "));
    // At feature level 6 renderer 17 takes "glcore " variants. The compatibility flag adds "gles3
    // " to them but does not bring "gles " back.
    caps.gles.hasES3Compatibility = true;
    EXPECT_FALSE(ComputeIgnoreCurrentSubProgram(17, "gles3 "));
    EXPECT_TRUE(ComputeIgnoreCurrentSubProgram(17, "gles "));
    // The compatibility flag is still set here, yet at level 1 renderer 8 refuses "gles3 ": the
    // level decides before the flag does.
    caps.gles.featureLevel = 1;
    EXPECT_FALSE(ComputeIgnoreCurrentSubProgram(8, "gles "));
    EXPECT_TRUE(ComputeIgnoreCurrentSubProgram(8, "gles3 "));
    caps.gles.featureLevel = 3;
    EXPECT_FALSE(ComputeIgnoreCurrentSubProgram(11, "gles3 "));
    caps = saved;

    // A parse that failed inside a skipped sub-program leaves nothing behind for the next one.
    ShaderErrors errors;
    EXPECT_EQ(Parse("Shader \"T\" { SubShader { Pass { Program \"vp\" { SubProgram \"d3d11 \" { Vector", errors, 0), nullptr);
    ShaderPtr next = ParseClean("Shader \"T\" { SubShader { Pass { Program \"vp\" { SubProgram { \"kept\" } } } } }", 0);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(FirstPass(*next).programs[1]->subPrograms.size(), 1u);
}

TEST_F(ShaderGrammar, DeepNestingIsRefusedWithoutExhaustingTheProcess)
{
    std::string source = "Shader \"T\" {\n";
    // The categories are left open, yet the parser gives up on the depth before it reaches the end
    // of the text. That is why the single message speaks of memory and not of a syntax error.
    for (int i = 0; i < 5000; ++i)
        source += "Category {\n";
    ShaderErrors errors;
    EXPECT_EQ(Parse(source, errors), nullptr);
    ASSERT_EQ(errors.GetErrors().size(), 1u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "Parse error: memory exhausted");
    // Scopes opened before the limit was hit have to be taken off the stack again.
    EXPECT_EQ(ParserStateStackSize(), 0);

    // Nesting within the limit still parses.
    std::string nested = "Shader \"T\" {";
    // A hundred levels, each with its own ZWrite Off, must stay below the limit and be closed one
    // by one.
    for (int i = 0; i < 100; ++i)
        nested += "Category { ZWrite Off ";
    nested += "SubShader { Pass { } }";
    for (int i = 0; i < 100; ++i)
        nested += "}";
    nested += "}";
    ShaderPtr shader = ParseClean(nested);
    ASSERT_NE(shader, nullptr);
    ExpectLiteral(FirstPass(*shader).state.zWrite, 0, "inherited through every category");
}

TEST_F(ShaderGrammar, EveryPrefixOfAValidShaderFailsCleanly)
{
    const std::string source = kFullShader;
    // The source ends in a brace and a newline. Stopping two characters short of the size keeps
    // that last brace out of every prefix, so none is complete. The step of 7 keeps the run short
    // and still cuts inside words, strings, numbers and comments.
    for (size_t n = 0; n + 2 < source.size(); n += 7)
    {
        ShaderErrors errors;
        ShaderPtr shader = Parse(source.substr(0, n), errors);
        EXPECT_EQ(shader, nullptr) << n;
        EXPECT_TRUE(errors.HasErrors()) << n;
        // The cut can fall at any depth, so this covers unwinding from passes, categories and
        // blocks alike.
        EXPECT_EQ(ParserStateStackSize(), 0);
    }
}

TEST_F(ShaderGrammar, OutOfRangeNumbersAndUnknownChannelsAreHarmless)
{
    ShaderErrors errors;
    // The numbers are too large for an int and stop at its limits instead of wrapping: 99999999999
    // becomes 2147483647. The channel name "bogus" appears in both places that bind channels, the
    // pass and the sub-program.
    ShaderPtr shader = Parse("Shader \"T\" { SubShader { LOD 99999999999 Pass { GpuProgramID -99999999999\n"
                             " BindChannels { Bind \"bogus\", attr0 }\n"
                             " Program \"vp\" { SubProgram { Bind \"bogus\" vertex Vector 99999999999999999999999999999999999999999 [_V] } } } } }",
                             errors);
    ASSERT_NE(shader, nullptr);
    // Neither the clamping nor the unknown channel is reported, not even as a warning.
    EXPECT_TRUE(errors.GetErrors().empty());
    EXPECT_EQ(shader->subShaders[0]->lod, 2147483647);
    const ParserPass& pass = FirstPass(*shader);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int and the
    // minus sign is applied only afterwards.
    EXPECT_EQ(pass.state.gpuProgramID, -2147483647 - 1);
    EXPECT_EQ(pass.state.channels.m_SourceMap, 0u) << "an unknown channel binds nothing";
    EXPECT_EQ(pass.state.channels.m_TargetMap, 0u);
    const ParserSubProgram& program = *pass.programs[1]->subPrograms.at(0);
    EXPECT_EQ(program.channels.m_SourceMap, 0u);
    EXPECT_EQ(program.vectorParams.at(0).index, 2147483647);
}
