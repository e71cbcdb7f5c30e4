// Shader assets written to a file, loaded and parsed by the engine, drawn through a headless
// device on the software rasteriser into a render surface and read back.
// The built-in resources file holds the engine's own shaders, the error shader among them.
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"

using namespace ShaderDrawing;

namespace
{
    // The test framework runs SetUp once before the first test and TearDown once after the last,
    // and it owns and deletes the environment. Registering it from a static initialiser puts it in
    // place before the tests are started.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        // The classes' once-per-process objects (the default materials among them) go with them.
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}
namespace
{
class ShaderAssetDrawingTestOnEachDevice : public OnEachHeadlessDevice<ShaderAssetDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ShaderAssetDrawingTestOnEachDevice);
}


// The same loaded shader is drawn twice with one property sheet, first with the defaults from its
// Properties block and then with a changed value.
TEST_P(ShaderAssetDrawingTestOnEachDevice, AShaderAssetFromAFileDrawsAQuadOfItsColour)
{
    Shader* shader = LoadShader(SolidShader("Test/Solid"), "solid.asset");
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetName(), "Test/Solid");
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_TRUE(shader->GetShaderIsBaked()) << "a written shader is stored baked";

    // The sheet starts with the shader's defaults, here _Color = (0, 1, 0, 1), so the first draw
    // is green. The caller holds a reference and gives it up with Release.
    Techne::PropertySheet* defaults = shader->MakeProperties();
    EXPECT_EQ(DrawQuad(*shader, defaults), kGreen);
    defaults->SetVector(Techne::FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    EXPECT_EQ(DrawQuad(*shader, defaults), kRed);
    defaults->Release();
}

// ZTest without a comparison mode is the parse error. The shader keeps its own name but shares the
// default shader's parsed form, which is why the pointers are compared.
TEST_P(ShaderAssetDrawingTestOnEachDevice, AShaderThatDoesNotParseDrawsWithTheErrorShader)
{
    // Starts before the load, because parsing and its messages happen there.
    TestLogCapture log;
    Shader* shader = LoadShader("Shader \"Test/Broken\" { SubShader { Pass { ZTest } } }", "broken.asset");
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_STREQ(shader->GetName(), "Test/Broken");
    EXPECT_EQ(shader->GetParsedShader(), Shader::GetDefault()->GetParsedShader());
    const std::vector<std::string> lines = log.ConsoleLines();
    // Guards the index below: with fewer than two lines, size() - 2 would wrap round to a huge
    // unsigned number.
    ASSERT_GE(lines.size(), 2u);
    // The warning spans two console lines, so the last two are joined. Earlier lines, such as the
    // parse error itself, may come before them.
    EXPECT_EQ(lines[lines.size() - 2] + lines.back(), "WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n");
    // No sheet is needed, because the error shader takes nothing from one.
    EXPECT_EQ(DrawQuad(*shader, nullptr), kMagenta);
}

// Follows one shader through three states: supported after loading, drawn with the error shader
// while still called supported, and unsupported once the clean-up point has run.
TEST_F(ShaderAssetDrawingTest, AProgramThatFailsWhileDrawingDrawsTheErrorShaderAndLeavesTheShaderOnItAfterTheCleanUpPoint)
{
    // The text is well formed for the shader parser, which does not look into the GLSL; the
    // undeclared name fails only when the program is compiled.
    const char* const broken =
        "!!GLSL\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = undeclared * gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = vec4(1.0); }\n"
        "#endif\n";
    TestLogCapture log;
    Shader* shader = LoadShader(SolidShader("Test/FailsOnDevice", broken), "fails.asset");
    ASSERT_NE(shader, nullptr);
    // The variant is only known not to compile once a draw asks for it.
    EXPECT_TRUE(shader->IsSupported());
    // This draw is the first to ask for the variant, so the compile fails here and the error
    // shader has to step in within the same draw.
    EXPECT_EQ(DrawQuad(*shader, nullptr), kMagenta);
    EXPECT_TRUE(shader->IsSupported()) << "nothing is destroyed during a render";

    // The clean-up point, called between draws. It moves the shader that failed onto the error
    // shader for good, so the next draw gives magenta without trying the program again.
    Shader::HandleShadersWithErrors();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(DrawQuad(*shader, nullptr), kMagenta);
}

// Walks each subshader and pass of each listed shader, since a draw would reach only the active
// subshader. The failed resource is named in the messages because one test covers them all.
TEST_P(ShaderAssetDrawingTestOnEachDevice, EveryBuiltinShaderParsesAndRunsOnTheDevice)
{
    TestLogCapture log;
    for (const BuiltinShaderSource& entry : GetBuiltinShaderSources())
    {
        Shader* shader = GetBuiltinResourceManager().GetResource<Shader>(entry.resourceName);
        ASSERT_NE(shader, nullptr) << entry.resourceName;
        Techne::IntShader* parsed = shader->GetParsedShader();
        ASSERT_NE(parsed, nullptr) << entry.resourceName;
        // An empty list would let the loops below pass without checking anything.
        ASSERT_FALSE(parsed->m_SubShaders.empty()) << entry.resourceName;
        // Every pass's variants compile and link here.
        for (Techne::SubShader* subShader : parsed->m_SubShaders)
            for (Techne::Pass* pass : subShader->m_Passes)
            {
                Techne::Program* program = pass->m_State.m_Programs[kShaderVertex];
                ASSERT_NE(program, nullptr) << entry.resourceName;
                // Makes index 0 valid for the GetSubProgram call that follows.
                ASSERT_GT(program->GetSubProgramCount(), 0) << entry.resourceName;
                Techne::SubProgram* variant = program->GetSubProgram(0);
                // Compiles the first variant now instead of waiting for a draw to ask for it.
                // Without this, a GLSL error would go unnoticed here.
                variant->EnsureCompiled();
                ASSERT_NE(variant->GetGpuProgram(), nullptr) << entry.resourceName;
                EXPECT_TRUE(variant->GetGpuProgram()->IsSupported()) << entry.resourceName;
            }
    }
    // The streamed front() is evaluated only when the check fails, that is when there is a
    // message, so it is not called on an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    // The error shader draws magenta whatever it is given.
    EXPECT_EQ(DrawQuad(*Shader::GetDefault(), nullptr), kMagenta);
}

// Uses one shader with a parsed form of its own and one that borrows the error shader's, because
// the two come back in different ways.
TEST_P(ShaderAssetDrawingTestOnEachDevice, ADeviceRebuildGivesEveryShaderBackItsParsedFormTheErrorShaderFirst)
{
    TestLogCapture log;
    Shader* solid = LoadShader(SolidShader("Test/Solid"), "solid.asset");
    Shader* broken = LoadShader("Shader \"Test/Broken\" { SubShader { Pass { ZTest } } }", "broken.asset");
    ASSERT_NE(solid, nullptr);
    ASSERT_NE(broken, nullptr);

    // Tear-down: every shader lets go of its parsed form, those on the error shader too.
    std::vector<int> instanceIDs;
    // Fills the list of instance ids that RecreateAllShaders takes below, so the same vector has
    // to last through the rebuild. The default shader's parsed form is unloaded after this, once
    // the shaders sharing it have let go.
    Shader::DeleteAllShaders(instanceIDs);
    Shader::UnloadDefaultTechneShader();
    EXPECT_EQ(solid->GetParsedShader(), nullptr);
    EXPECT_EQ(broken->GetParsedShader(), nullptr);
    // The default shader object itself survives; only its parsed form is gone.
    EXPECT_EQ(Shader::GetDefault()->GetParsedShader(), nullptr);

    // Has to come before RecreateAllShaders: the broken shader fails to parse again and needs the
    // error shader's new parsed form to fall back on.
    Shader::LoadDefaultTechneShader();
    ASSERT_NE(Shader::GetDefault()->GetParsedShader(), nullptr);
    Shader::RecreateAllShaders(instanceIDs);
    EXPECT_TRUE(solid->IsSupported());
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(broken->GetParsedShader(), Shader::GetDefault()->GetParsedShader());
    // Made after the rebuild, from the new parsed form.
    Techne::PropertySheet* defaults = solid->MakeProperties();
    EXPECT_EQ(DrawQuad(*solid, defaults), kGreen);
    defaults->Release();
    EXPECT_EQ(DrawQuad(*broken, nullptr), kMagenta);
}

// A shader whose only program is for the other device falls back to the error shader, which
// the built-in resources carry for both.
TEST_P(ShaderAssetDrawingTestOnEachDevice, AShaderWithoutAProgramForTheDeviceDrawsWithTheErrorShader)
{
    // Picks the program kind the current device cannot use: legacy GLSL on the core device, core
    // GLSL on the legacy one.
    const std::string otherDevice = OnCoreDevice() ? std::string("SubProgram \"opengl \" { \"") + kUniformColorGLSLProgram + "\" }"
                                                   : std::string("SubProgram \"glcore \" { \"") + kUniformColorCoreGLSLProgram + "\" }";
    const std::string source = "Shader \"Test/OtherDevice\" {\nProperties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                               "SubShader { Pass { Cull Off ZTest Always\nProgram \"vp\" { " + otherDevice + " }\n} } }\n";
    TestLogCapture log;
    // The last argument stops LoadShader from adding core twins. With them, the core device would
    // find a program and the shader would be supported.
    Shader* shader = LoadShader(source, "other-device.asset", false);
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->IsSupported());
    const std::vector<std::string> lines = log.ConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2] + lines.back(), "WARNING: Shader Unsupported: 'Test/OtherDevice' - Setting to default shader.\n");
    EXPECT_EQ(DrawQuad(*shader, nullptr), kMagenta);
}

// Blend operations and separate alpha factors that both GL devices offer keep the pass; an
// advanced mode needs the device's advanced blending and the same mode for alpha.
TEST_P(ShaderAssetDrawingTestOnEachDevice, BlendOperationsTheDeviceOffersKeepThePassAndDrawIt)
{
    // Here supported is the expected answer for the current device. A shown colour of magenta
    // marks a case that is checked for support but not drawn.
    struct Case { const char* name; const char* file; const char* state; bool supported; Pixel shown; };
    // Read inside the test, after the fixture has created the device, because the answer depends
    // on which device is running.
    const bool advanced = gGraphicsCaps.gles.hasBlendAdvanced;
    // Subtract gives (0, 1, 0, 0): green stays and the two alphas cancel. Reverse subtract gives
    // -1 for green, which the surface clamps to 0. Max keeps the larger of each channel, (0, 1, 0,
    // 1). With separate factors the colour is copied, while both alpha factors are zero, so alpha
    // ends at 0.
    const Case cases[] = {
        // Drawn over opaque black: (0, 1, 0, 1) less (0, 0, 0, 1), and the other way round.
        { "subtract", "sub.asset", "Blend One One\nBlendOp Sub", true, {0, 255, 0, 0} },
        { "reverse subtract", "revsub.asset", "Blend One One\nBlendOp RevSub", true, {0, 0, 0, 0} },
        { "max", "max.asset", "Blend One One\nBlendOp Max", true, kGreen },
        { "separate alpha factors", "separate.asset", "Blend One Zero, Zero Zero", true, {0, 255, 0, 0} },
        { "advanced for colour and alpha", "multiply.asset", "BlendOp Multiply", advanced && OnCoreDevice(), kMagenta },
        { "advanced for colour only", "multiply-add.asset", "BlendOp Multiply, Add", false, kMagenta },
    };
    for (const Case& c : cases)
    {
        // Adds the case name to failures reported from inside LoadShader and DrawQuad too.
        SCOPED_TRACE(c.name);
        // The state lines go inside the Pass, ahead of its program. The cases share one shader
        // name and are told apart by their files.
        const std::string source = std::string("Shader \"Test/Blend\" {\n"
                                               "Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                                               "SubShader { Pass { Cull Off ZTest Always\n") + c.state + "\n"
                                   "Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram + "\" } }\n} } }\n";
        TestLogCapture log;
        Shader* shader = LoadShader(source, c.file);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->IsSupported(), c.supported);
        // The multiply case is skipped even where it is supported, since its shown colour is only
        // a marker and not a blend result.
        if (!c.supported || c.shown == kMagenta)
            continue;
        Techne::PropertySheet* defaults = shader->MakeProperties();
        EXPECT_EQ(DrawQuad(*shader, defaults), c.shown);
        defaults->Release();
    }
}

// A variant compiled for native shadow-map comparison is kept on a device that compares
// natively, and is the one drawn when the keyword is on.
TEST_P(ShaderAssetDrawingTestOnEachDevice, ANativeShadowVariantIsKeptWhereTheDeviceComparesNatively)
{
    // Ignores _Color, so red can come only from this variant and green only from the other one.
    const char* const red =
        "!!GLSL\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n"
        "#endif\n";
    // Both variants are for the same device kind and differ only in the keyword, so the keyword
    // state alone decides which one is drawn.
    const std::string source = std::string("Shader \"Test/NativeShadows\" {\n"
                                           "Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                                           "SubShader { Pass { Cull Off ZTest Always\n"
                                           "Program \"vp\" { SubProgram \"opengl \" { \"") + kUniformColorGLSLProgram + "\" }\n"
                               "SubProgram \"opengl \" { Keywords { \"SHADOWS_NATIVE\" } \"" + red + "\" } }\n} } }\n";
    Shader* shader = LoadShader(source, "native-shadows.asset");
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->IsSupported());
    // Each device kind reports this ability in its own part of the caps, so the matching one must
    // be read.
    const bool native = OnCoreDevice() ? gGraphicsCaps.gles.hasNativeShadowMap : gGraphicsCaps.gl.hasNativeShadowMap;
    ASSERT_TRUE(native) << "both GL devices compare depth natively on this machine";

    Techne::PropertySheet* defaults = shader->MakeProperties();
    Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
    // A copy and not a reference, so it still holds the old keywords after Enable changes the
    // context.
    const ShaderKeywordSet saved = context.keywords;
    context.keywords.Enable(keywords::Create("SHADOWS_NATIVE"));
    EXPECT_EQ(DrawQuad(*shader, defaults), kRed) << "the native-shadow variant";
    // The context is shared by later draws and tests, so the keyword must not stay on. The check
    // above is an EXPECT, which carries on after a failure, so this line is still reached.
    context.keywords = saved;
    // With the keyword off again, the same shader and sheet fall back to the plain variant, which
    // fills with the default green.
    EXPECT_EQ(DrawQuad(*shader, defaults), kGreen);
    defaults->Release();
}
