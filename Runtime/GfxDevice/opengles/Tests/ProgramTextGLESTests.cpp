// The parts of the GL ES / GL core device that need no GL: program texts cut into
// stages and patched, the generated fixed-function sources, and the buffer pool's
// bookkeeping (its records get GL names only when they are given storage).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    // Cuts the source from the first "void main()" to its end, so a check sees the body and not
    // the declarations above it. The npos test is needed because substr would throw on it; a
    // source without a main gives an empty string, in which a later find fails as an ordinary
    // expectation.
    std::string FragmentBody(const std::string& source)
    {
        const size_t start = source.find("void main()");
        return start == std::string::npos ? std::string() : source.substr(start);
    }

    // Clears the whole state with memset, so a test sets just the fields it is about and two fresh
    // keys agree in their fields. The clearing has to come before the first field is written.
    ffp::State Key()
    {
        ffp::State key;
        std::memset(&key, 0, sizeof(key));
        return key;
    }

    // Modulate (operation 1) of source 0 = the texture by source 1 = the previous result, scale 1.
    const uint32_t kModulateTextureByPrevious = (1u << 24) | (1u << 16) | (1u << 8) | 0u;

    // Copies the whole global capability structure when built and writes it back when destroyed,
    // which also happens when an ASSERT leaves the test early. Declare it before the first write
    // to gGraphicsCaps, or the changed values are what gets restored for the tests that follow.
    class CapsScope
    {
    public:
        CapsScope() : m_Saved(gGraphicsCaps) {}
        ~CapsScope() { gGraphicsCaps = m_Saved; }
    private:
        GraphicsCaps m_Saved;
    };
}

// The output slots are fixed: 0 vertex, 1 fragment, 2 geometry, 3 hull, 4 domain. A stage is the
// text outside the blocks followed by its own block. The block keeps the line end after its
// #ifdef, hence the empty line in the expected strings, and the line end before #endif is dropped.
TEST(ProgramTextGLES, StagesTakeTheCommonPartAndShortOptionalBlocksStayBare)
{
    const std::string text =
        "#version 330\n"
        "uniform vec4 shared;\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = shared; }\n#endif\n"
        "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = shared; }\n#endif\n"
        "#ifdef HULL\n#endif\n"
        "#ifdef GEOMETRY\nlayout(points) in;\n#endif\n";
    std::string stages[5];
    gles::SplitProgramStagesGLES(text, stages);
    EXPECT_EQ(stages[0], "#version 330\nuniform vec4 shared;\n\nvoid main() { gl_Position = shared; }");
    EXPECT_EQ(stages[1], "#version 330\nuniform vec4 shared;\n\nout vec4 c;\nvoid main() { c = shared; }");
    // With position 0, rfind can match at the start alone, so this is a starts-with check that
    // does not search the rest of the text.
    EXPECT_EQ(stages[2].rfind("#version 330\nuniform vec4 shared;\n", 0), 0u) << stages[2];
    EXPECT_NE(stages[2].find("layout(points) in;"), std::string::npos);
    EXPECT_EQ(stages[3], "") << "a hull block under three characters gets no common part, so it is no stage";
    EXPECT_EQ(stages[4], "") << "no domain block: no stage";

    // No blocks at all: both stages are the whole text, the optional ones absent.
    gles::SplitProgramStagesGLES("void main() {}\n", stages);
    EXPECT_EQ(stages[0], "void main() {}");
    EXPECT_EQ(stages[1], "void main() {}");
    // The array is reused, and slot 2 still held the geometry text of the first call. The check
    // therefore also covers that a split clears the slots of absent stages instead of leaving them
    // untouched.
    EXPECT_TRUE(stages[2].empty() && stages[3].empty() && stages[4].empty());
}

// Two steps work together: PrecisionLineGLES chooses the line from the source and the two flags,
// and InsertPrecisionGLES puts it behind the leading directives. The cases compare the combined
// result, including those where the source must come back unchanged.
TEST(ProgramTextGLES, ThePrecisionLineGoesAfterTheDirectivesAndOnlyWhereAsked)
{
    // In the cases that gain a line, nonES2 selects its precision: highp when true, mediump when
    // false. The fragment flag selects the rule for whether a line is added at all.
    struct Case { const char* source; bool fragment; bool nonES2; const char* expected; };
    const Case kCases[] = {
        // A fragment source that states a precision gets the capability's line after its directives.
        { "#version 100\n#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvoid main() {}", true, false,
          "#version 100\n#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nprecision mediump float;\nvoid main() {}" },
        { "#version 100\nprecision highp float;\nvoid main() {}", true, true,
          "#version 100\nprecision highp float;\nprecision highp float;\nvoid main() {}" },
        // Without any precision statement a fragment source stays as it is.
        { "#version 100\nvoid main() {}", true, false, "#version 100\nvoid main() {}" },
        // Optional stages: a line unless both precisions are stated.
        { "#version 150\nprecision highp float;\nprecision mediump float;\nvoid main() {}", false, true,
          "#version 150\nprecision highp float;\nprecision mediump float;\nvoid main() {}" },
        { "#version 150\nprecision mediump float;\nvoid main() {}", false, true,
          "#version 150\nprecision highp float;\nprecision mediump float;\nvoid main() {}" },
        // A directive on the last line, without a line end, still ends before the precision line.
        { "#version 100\n#define precision highp float", false, false, "#version 100\n#define precision highp float\nprecision mediump float;\n" },
        { "", false, true, "precision highp float;\n" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.source);
        // The added line stands before the source's own precision statements, and in GLSL a later
        // statement for the same type overrides an earlier one. In the "#version 150" case with
        // mediump alone, highp is inserted first and the source's mediump stays in force.
        EXPECT_EQ(gles::InsertPrecisionGLES(c.source, gles::PrecisionLineGLES(c.source, c.fragment, c.nonES2)), c.expected);
    }
    // Blank lines, a carriage return before the line end and an indented # must not end the
    // directive part. The lengths are 3 + 14 + 12, so the body starts at offset 29.
    EXPECT_EQ(gles::FindDirectiveBodyGLES("  \n#version 100\r\n  #define A\nbody"), std::string("  \n#version 100\r\n  #define A\n").size());
    // A directive without a line end leaves no body, so the offset is the length of the text, 5,
    // and not npos.
    EXPECT_EQ(gles::FindDirectiveBodyGLES("#only"), 5u);
}

TEST(ProgramTextGLES, ESLevelsNameVersion100WhereTheTextNamesNone)
{
    EXPECT_EQ(gles::AddVersionLineGLES("void main() {}"), "#version 100\nvoid main() {}");
    // A text that names a version comes back untouched, whichever version that is; a second
    // #version line would not compile.
    EXPECT_EQ(gles::AddVersionLineGLES("#version 300 es\nvoid main() {}"), "#version 300 es\nvoid main() {}");
    // The attribute table: the last texture coordinate needs location 10.
    EXPECT_TRUE(gles::UsesTooManyAttributesGLES("in vec4 _glesMultiTexCoord7;", 10));
    // The second argument is a count, not the highest location. Ten attributes give locations 0 to
    // 9, so location 10 is one too many, and eleven are just enough.
    EXPECT_FALSE(gles::UsesTooManyAttributesGLES("in vec4 _glesMultiTexCoord7;", 11));
    EXPECT_FALSE(gles::UsesTooManyAttributesGLES("in vec4 in_TEXCOORD6;", 10));
    EXPECT_STREQ(g_GLSLESAttributes[4].name, "_glesMultiTexCoord0");
    // Index and location differ in this table: entry 4 sits at location 3, and entry 3 has no
    // location of its own (-1). Code that binds attributes must read the location field and not
    // use the index.
    EXPECT_EQ(g_GLSLESAttributes[4].location, 3);
    EXPECT_EQ(g_GLSLESAttributes[3].location, -1);
}

TEST(FixedFunctionGLES, OneModulateStageMultipliesTheTextureByThePreviousColour)
{
    CapsScope caps;
    // Level 1 brings the "#version 100" line into the expected text. The cube test further down
    // uses level 2, where the vertex source for version 100 has no such line.
    gGraphicsCaps.gles.featureLevel = 1;
    ffp::State key = Key();
    key.texUnitCount = 1;
    // Equal colour and alpha words let the generator write a single .rgba line. The source is
    // compared as a whole, so a change in spacing or declaration order fails here too.
    key.colorCombiners[0] = key.alphaCombiners[0] = kModulateTextureByPrevious;
    const std::string fragment = ffp::gles::BuildFShaderSource(key, 100);
    EXPECT_EQ(fragment,
              "#version 100\n"
              "varying lowp vec4 v_color;\n"
              "varying mediump vec2 v_texCoord0;\n"
              "uniform sampler2D u_sampler0;\n"
              "uniform lowp vec4 _glesTextureEnvColor0;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    {\n        /* Combiner 0 */\n"
              "        lowp vec4 texture = texture2D(u_sampler0, v_texCoord0);\n"
              "        lowp vec4 prev = v_color;\n"
              "        color = (texture).rgba * (prev).rgba;\n"
              "    }\n"
              "    gl_FragColor = color;\n"
              "}\n");
    // Colour and alpha that differ get a line each; a scale of 2 multiplies.
    key.alphaCombiners[0] = (2u << 24) | (1u << 16);
    // The alpha word now differs in two bytes. The top byte is 2 instead of 1, which gives the
    // factor 2.0, and the byte at bit 8 is 0 instead of 1, which leaves the texture without the
    // previous result as a factor.
    EXPECT_NE(ffp::gles::BuildFShaderSource(key, 100).find("        color.rgb = (texture).rgb * (prev).rgb;\n        color.a = (texture).a * float(2.0);\n"),
              std::string::npos);
}

TEST(FixedFunctionGLES, AlphaTestAtVersion300DiscardsByTheNegatedComparison)
{
    ffp::State key = Key();
    // Function 5 lets a fragment pass when its alpha is greater than the reference, so the shader
    // must discard on the opposite, "<=". Writing the function's own operator into the shader
    // would keep exactly the wrong fragments.
    key.alphaTest = 5;
    const std::string fragment = ffp::gles::BuildFShaderSource(key, 300);
    EXPECT_EQ(fragment.rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(fragment.find("uniform lowp float _glesAlphaTestReference;\n"), std::string::npos);
    EXPECT_NE(fragment.find("out lowp vec4 _glesFragColor;\n"), std::string::npos);
    // The colour is written before the test. That is harmless, because discard drops the fragment
    // whatever was written to its outputs.
    EXPECT_NE(fragment.find("    _glesFragColor = color;\n    if (color.a <=_glesAlphaTestReference)\n        discard;\n}\n"), std::string::npos) << fragment;
    struct Case { int function; const char* line; };
    // The operators are those of the discard, the negation of what passes: function 2 passes on
    // less and so discards on ">=", 7 passes on greater or equal and so discards on "<".
    const Case kCases[] = { { 2, ">=" }, { 3, "!=" }, { 4, ">" }, { 6, "==" }, { 7, "<" } };
    for (const Case& c : kCases)
    {
        key.alphaTest = static_cast<int8_t>(c.function);
        EXPECT_NE(ffp::gles::BuildFShaderSource(key, 300).find(std::string("if (color.a ") + c.line + "_glesAlphaTestReference)"), std::string::npos) << c.function;
    }
    key.alphaTest = 1;
    // Function 1 lets nothing pass, so the discard stands without a condition. At version 100 the
    // output is the built-in gl_FragColor instead of a declared variable.
    EXPECT_NE(FragmentBody(ffp::gles::BuildFShaderSource(key, 100)).find("    gl_FragColor = color;\n        discard;\n}"), std::string::npos);
}

TEST(FixedFunctionGLES, CubeStagesPassTheirCoordinateThroughAndLightsStopAtEight)
{
    CapsScope caps;
    gGraphicsCaps.gles.featureLevel = 2;
    gGraphicsCaps.gles.useUniformBuffer = true;
    ffp::State key = Key();
    key.texUnitCount = 1;
    key.texUnitCube = 1;
    const std::string vertex = ffp::gles::BuildVProgSource(key, 100);
    EXPECT_EQ(vertex.find("#version"), std::string::npos) << "no version line above level 1 before 300";
    // With useUniformBuffer set, the matrix is declared inside a block and not as a loose uniform.
    EXPECT_NE(vertex.find("uniform _ffTransform {\n     highp mat4 glstate_matrix_mvp;\n};\n"), std::string::npos) << vertex;
    EXPECT_NE(vertex.find("varying highp vec3 v_texCoord0;\n"), std::string::npos);
    EXPECT_NE(vertex.find("    v_texCoord0 = _glesMultiTexCoord0.xyz;\n"), std::string::npos);
    // A cube map is looked up by a three-component direction, so the scale and offset that
    // _glesTextureST0 would apply to .xy must stay out of the shader.
    EXPECT_EQ(vertex.find("_glesTextureST0.xy"), std::string::npos);
    EXPECT_NE(ffp::gles::BuildFShaderSource(key, 100).find("textureCube(u_sampler0, v_texCoord0)"), std::string::npos);
    // GLSL ES 3.00 has one overloaded texture() for 2D and cube samplers, while version 100 needs
    // textureCube by name.
    EXPECT_NE(ffp::gles::BuildFShaderSource(key, 300).find("texture(u_sampler0, v_texCoord0)"), std::string::npos);

    key = Key();
    key.flags = ffp::kFlagLighting;
    // One light more than the generator handles. Lights 0 to 7 are written, so light7 must be
    // present and light8 must not appear anywhere in the text.
    key.lightCount = 9;
    key.lightType = 0x11111111u;
    const std::string lit = ffp::gles::BuildVProgSource(key, 300);
    EXPECT_NE(lit.find("uniform vec4 orlim_LightAtten7;\n"), std::string::npos);
    EXPECT_NE(lit.find("    color += computeDirLight(light7, eyeNormal, vertexColor);\n"), std::string::npos);
    EXPECT_EQ(lit.find("light8"), std::string::npos);
    EXPECT_NE(lit.find("    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n"), std::string::npos);
}

TEST(FixedFunctionGLES, KeysThatDifferOnlyInAlphaTestShareTheVertexShader)
{
    ffp::State a = Key(), b = Key();
    b.alphaTest = 5;
    // Two keys are equivalent to an ordered container when neither is less than the other, so both
    // directions have to be false. That is what lets both keys find the same vertex shader.
    EXPECT_FALSE(VertexStateLessGLES()(a, b) || VertexStateLessGLES()(b, a));
    EXPECT_TRUE(FragmentStateLessGLES()(a, b) || FragmentStateLessGLES()(b, a));
    EXPECT_TRUE(FullStateLessGLES()(a, b) || FullStateLessGLES()(b, a));
    // Combiners of unused stages do not make another key.
    b = a;
    // The key has no texture units, so stage 2 is out of use and its 77 must not influence the
    // order; otherwise leftover values would cause needless duplicate programs.
    b.colorCombiners[2] = 77;
    EXPECT_FALSE(FullStateLessGLES()(a, b) || FullStateLessGLES()(b, a));
}

TEST(FixedFunctionGLES, CombinersThatLeaveNoAttributeForTheirCoordinatesAreRefused)
{
    CapsScope caps;
    gGraphicsCaps.gles.maxAttributes = 9;
    const TextureCombinersGLES::Stage stages[6] = {};
    // A refusal is a null result, so callers must test for it before use. Nine attributes are too
    // few for six stages but enough for two.
    EXPECT_EQ(TextureCombinersGLES::Create(6, stages), nullptr);
    TextureCombinersGLES* two = TextureCombinersGLES::Create(2, stages);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->count, 2);
    // The caller owns what Create returns and frees it under the kMemGfxDevice label.
    ORLIM_DELETE(two, kMemGfxDevice);
}

TEST(BufferPoolGLES, ABufferDrawnThisFrameWaitsFourFramesBeforeItIsHandedOutAgain)
{
    BufferManagerGLES pool;
    DataBufferGLES* buffer = pool.AcquireBuffer(1000, DataBufferGLES::kStaticVertex);
    // Stamps the buffer with the current frame. Because of this stamp, Release puts it among the
    // pending buffers and not straight among the free ones.
    buffer->RecordRender();
    buffer->Release();
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    for (int frame = 1; frame <= 3; ++frame)
    {
        pool.AdvanceFrame();
        EXPECT_EQ(pool.GetPendingCount(), 1u) << frame;
    }
    // The draw was in frame 0, so frames 1 to 3 keep the buffer pending and frame 4 frees it.
    // Handing it out sooner could overwrite data the GPU is still reading.
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetPendingCount(), 0u);
    EXPECT_EQ(pool.GetTotalFreeSize(), 1000u);
    EXPECT_EQ(pool.AcquireBuffer(1000, DataBufferGLES::kStaticVertex), buffer);
    // Another usage class never gets it.
    buffer->Release();
    DataBufferGLES* other = pool.AcquireBuffer(1000, DataBufferGLES::kStaticIndex);
    EXPECT_NE(other, buffer);
    // This buffer is still held and does not go back through Release, so the test deletes it
    // itself, before the pool is destroyed at the end of the scope.
    ORLIM_DELETE(other, kMemGfxDevice);
}

TEST(BufferPoolGLES, AcquiringTakesTheSmallestFitUnderTwiceTheSize)
{
    BufferManagerGLES pool;
    // Moves the pool past the four-frame wait, so that the undrawn buffers released below can be
    // handed out again at once.
    for (int round = 0; round < 5; ++round)
        pool.AdvanceFrame();
    DataBufferGLES* small = pool.AcquireBuffer(1500, DataBufferGLES::kDynamicVertex);
    DataBufferGLES* large = pool.AcquireBuffer(2100, DataBufferGLES::kDynamicVertex);
    large->Release();
    small->Release();
    // A request for 1000 accepts sizes from 1000 to below 2000. The 1500 buffer qualifies and the
    // 2100 one does not, though both are free.
    EXPECT_EQ(pool.AcquireBuffer(1000, DataBufferGLES::kDynamicVertex), small);
    small->Release();
    DataBufferGLES* exact = pool.AcquireBuffer(2100, DataBufferGLES::kDynamicVertex);
    EXPECT_EQ(exact, large);
    exact->Release();

    // Only 2,000 bytes free: too big for 1,000, so a new buffer.
    BufferManagerGLES alone;
    for (int round = 0; round < 5; ++round)
        alone.AdvanceFrame();
    DataBufferGLES* twoThousand = alone.AcquireBuffer(2000, DataBufferGLES::kDynamicVertex);
    twoThousand->Release();
    DataBufferGLES* fresh = alone.AcquireBuffer(1000, DataBufferGLES::kDynamicVertex);
    EXPECT_NE(fresh, twoThousand);
    EXPECT_EQ(fresh->GetSize(), 1000u);
    // A new buffer is just a record of size and usage until it is given storage, which is why this
    // test runs without a GL context.
    EXPECT_FALSE(fresh->IsStorageValid());
    ORLIM_DELETE(fresh, kMemGfxDevice);
}

TEST(BufferPoolGLES, BigBuffersArePrunedAfterNineIdleFramesSmallOnesAfterFiftyNine)
{
    BufferManagerGLES pool;
    pool.AdvanceFrame();
    DataBufferGLES* big = pool.AcquireBuffer(600000, DataBufferGLES::kCompute);
    DataBufferGLES* small = pool.AcquireBuffer(1000, DataBufferGLES::kCompute);
    // Both are drawn in frame 1, so the idle time in the checks below is the frame number minus 1.
    big->RecordRender();
    small->RecordRender();
    big->Release();
    small->Release();
    while (pool.GetFrame() < 9)
        pool.AdvanceFrame();
    EXPECT_EQ(pool.GetLiveCount(), 2u);
    pool.AdvanceFrame();  // frame 10: the big one is 9 frames idle
    EXPECT_EQ(pool.GetLiveCount(), 1u);
    EXPECT_EQ(pool.GetTotalFreeSize(), 1000u);
    while (pool.GetFrame() < 50)
        pool.AdvanceFrame();
    // Together with the check at frame 60, this shows that the small buffer goes somewhere between
    // 50 and 59 idle frames. After pruning, the pointers big and small must not be used.
    EXPECT_EQ(pool.GetLiveCount(), 1u) << "49 idle frames";
    while (pool.GetFrame() < 60)
        pool.AdvanceFrame();
    EXPECT_EQ(pool.GetLiveCount(), 0u) << "59 idle frames";
}

TEST(BufferPoolGLES, AnUnknownUsageIsReportedAndTreatedAsDynamic)
{
    EXPECT_EQ(DataBufferGLES::mapBufferUsageToGLUsage(DataBufferGLES::kGPUVertex), static_cast<uint32_t>(GL_STATIC_COPY));
    // Has to exist before the call that logs, since the error is reported from inside
    // mapBufferUsageToGLUsage.
    ExpectLogged reported(LogType_Error, "Invalid DataBufferGLES usage: 12");
    EXPECT_EQ(DataBufferGLES::mapBufferUsageToGLUsage(12), static_cast<uint32_t>(GL_DYNAMIC_DRAW));
}
