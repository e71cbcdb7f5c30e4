// Runtime shaders: render queue texts, the active sub-shader under LOD limits, the
// sub-shader per render path, and the passes and sub-shaders the device drops.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"

using Techne::IntShader;
using Techne::Pass;
using Techne::SubShader;

namespace
{
    // Passes tagged "Unsupported" = "Yes" fail the device's combiner creation.
    class PassDevice : public GfxDeviceRecording
    {
    public:
        // The arguments are ignored: the outcome hangs on failNext alone. The handle wraps the
        // device's own address only to be non-null, so nothing is allocated per pass.
        TextureCombinersHandle CreateTextureCombiners(int, const Techne::TextureBinding*, const Techne::PropertySheet*, bool, bool) override
        {
            return failNext ? TextureCombinersHandle() : TextureCombinersHandle(this);
        }
        // Resetting the handle is the whole release, since creation allocated nothing.
        void DeleteTextureCombiners(TextureCombinersHandle& combiners) override { combiners.Reset(); }
        // While true, each creation returns an empty handle. It does not clear itself after one
        // call.
        bool failNext = false;
    };

    // nullptr leaves kLightMode out of the tag map altogether, which is how the tests make a plain
    // pass. The caller hands the new pass on to a sub-shader with AddPass.
    Pass* MakePass(const char* lightMode)
    {
        Pass* pass = ORLIM_NEW(Pass, kMemShader)(Pass::kPassNormal);
        if (lightMode != nullptr)
            pass->m_Tags[shadertag::kLightMode] = shadertag::GetShaderTagID(lightMode);
        // Called after the tag is stored, so that the set-up works on the pass's final tags.
        pass->SetupPassOptions();
        return pass;
    }

    // Makes one pass per list entry, in list order, so {nullptr} gives a sub-shader with one
    // untagged pass and not an empty one.
    SubShader* MakeSubShader(std::initializer_list<const char*> lightModes, int lod = 0)
    {
        SubShader* subShader = ORLIM_NEW(SubShader, kMemShader)();
        for (const char* mode : lightModes)
            subShader->AddPass(MakePass(mode));
        subShader->m_LOD = lod;
        return subShader;
    }

    class IntShaderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The device is a member of the fixture and dies with it, so neither global pointer
            // may keep its address for the next test.
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            // The limit is process-wide. The LOD test lowers it to 150, which would change the
            // active sub-shader in later tests.
            Techne::g_GlobalMaximumShaderLOD = INT_MAX;
        }
        PassDevice m_Device;
        IntShader m_Shader;
    };
}

TEST(RenderQueueText, NamesWithOffsets)
{
    struct Case { const char* text; bool ok; int queue; };
    // Names match in any case, and an offset follows a sign or a space: "AlphaTest 5" is 2450 + 5
    // = 2455. A sign without digits and a bare number both fail.
    const Case cases[] = {
        {"Geometry", true, 2000}, {"geometry+1", true, 2001}, {"Transparent-10", true, 2990},
        {"AlphaTest 5", true, 2455}, {"Overlay+", false, -7}, {"2500", false, -7}, {"Background", true, 1000},
    };
    for (const Case& c : cases)
    {
        // No valid row gives -7, so the failing rows, which expect it back, prove that a failed
        // parse leaves the output alone.
        int queue = -7;
        EXPECT_EQ(Techne::ParseQueueAndOffset(c.text, queue), c.ok) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
}

TEST_F(IntShaderTest, TheActiveSubShaderIsTheFirstUnderTheLODLimit)
{
    m_Shader.AddSubShader(MakeSubShader({nullptr}, 300));
    m_Shader.AddSubShader(MakeSubShader({nullptr}, 200));
    m_Shader.AddSubShader(MakeSubShader({nullptr}, 100));
    struct Case { int limit; int active; };
    // Under 250 the LOD 300 is too high and 200 fits, giving index 1. A limit equal to the LOD
    // still fits, as 300 and 100 show. Under 50 nothing fits and index 0 is used.
    const Case cases[] = {{250, 1}, {50, 0}, {300, 0}, {100, 2}};
    for (const Case& c : cases)
    {
        m_Shader.SetMaximumShaderLOD(c.limit);
        EXPECT_EQ(m_Shader.m_ActiveSubShader, c.active) << c.limit;
    }
    // Without its own limit the shader follows the global one.
    Techne::g_GlobalMaximumShaderLOD = 150;
    // A limit of -1 means none of its own. Under the global 150, LODs 300 and 200 are too high,
    // which leaves index 2.
    m_Shader.SetMaximumShaderLOD(-1);
    EXPECT_EQ(m_Shader.m_ActiveSubShader, 2);
}

TEST_F(IntShaderTest, RenderPathsAreServedByTheEarliestSubShaders)
{
    // Provoked by the queue text "2500" near the end of this test, not by the first shader.
    ExpectLogged provoked1(LogType_Error, "Undefined Queue: '");
    m_Shader.AddSubShader(MakeSubShader({"ForwardBase"}));
    m_Shader.AddSubShader(MakeSubShader({"Vertex"}));
    m_Shader.AddSubShader(MakeSubShader({"PrepassBase"}));
    m_Shader.PostLoad();
    // The array is indexed by render path and holds a sub-shader index: path 2 is served by the
    // ForwardBase pass, path 0 by the Vertex pass.
    EXPECT_EQ(m_Shader.m_RenderPathSubShaders[2], 0);
    EXPECT_EQ(m_Shader.m_RenderPathSubShaders[0], 1);
    EXPECT_EQ(m_Shader.m_RenderPathSubShaders[3], -1) << "earlier paths are served by earlier sub-shaders";
    EXPECT_TRUE(m_Shader.m_HasLightingPasses);

    IntShader always;
    always.AddSubShader(MakeSubShader({nullptr}));
    always.m_SubShaders[0]->m_Tags[shadertag::kQueue] = shadertag::GetShaderTagID("Transparent+5");
    always.m_SubShaders[0]->m_Tags[shadertag::kIgnoreProjector] = shadertag::GetShaderTagID("True");
    always.PostLoad();
    // 5 is binary 101, bits 0 and 2: a single untagged pass serves both of the paths checked next.
    EXPECT_EQ(always.m_SubShaders[0]->m_RenderPathMask, 5);
    EXPECT_EQ(always.m_RenderPathSubShaders[0], 0);
    EXPECT_EQ(always.m_RenderPathSubShaders[2], 0);
    EXPECT_EQ(always.m_RenderQueue, 3005);
    EXPECT_EQ(always.GetRenderQueue(0), 3005);
    EXPECT_TRUE(always.m_IgnoreProjector);

    // Capturing starts here so that only messages of the second PostLoad are searched.
    TestLogCapture log;
    always.m_SubShaders[0]->m_Tags[shadertag::kQueue] = shadertag::GetShaderTagID("2500");
    always.PostLoad();
    // The second PostLoad works the queue out afresh: a text that cannot be parsed gives 2000, the
    // Geometry queue, and does not keep the earlier 3005.
    EXPECT_EQ(always.m_RenderQueue, 2000);
    bool logged = false;
    for (const std::string& message : log.Messages())
        logged = logged || message.find("Undefined Queue: '2500'") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(IntShaderTest, AnUnsupportedForwardAddPassTakesItsPathWithIt)
{
    SubShader* subShader = MakeSubShader({"ForwardBase", "Vertex"});
    Pass* add = MakePass("ForwardAdd");
    // The flag is set by hand, so the test does not depend on a program failing to load.
    add->m_State.m_ProgramsUnsupported = true;
    subShader->AddPass(add);
    m_Shader.AddSubShader(subShader);
    // Of the three passes, ForwardAdd is unsupported and ForwardBase goes with it, as a path is
    // dropped whole. Vertex belongs to another path, so the sub-shader survives.
    m_Shader.RemoveUnsupportedSubShaders();
    ASSERT_EQ(m_Shader.m_SubShaders.size(), 1u);
    ASSERT_EQ(subShader->m_Passes.size(), 1u);
    EXPECT_EQ(subShader->m_Passes[0]->m_State.m_LightMode, 1) << "only the vertex-lit pass is left";
    EXPECT_EQ(subShader->m_ValidPassCount, 1);
}

TEST_F(IntShaderTest, OnlyTheLastUnsupportedShadowCasterIsKept)
{
    for (int i = 0; i < 2; ++i)
    {
        SubShader* subShader = MakeSubShader({"ForwardBase"});
        Pass* caster = MakePass("ShadowCaster");
        caster->m_State.m_ProgramsUnsupported = true;
        subShader->AddPass(caster);
        m_Shader.AddSubShader(subShader);
    }
    // Taken before the removal, because the survivor moves from index 1 to index 0.
    SubShader* last = m_Shader.m_SubShaders[1];
    m_Shader.RemoveUnsupportedSubShaders();
    ASSERT_EQ(m_Shader.m_SubShaders.size(), 1u);
    EXPECT_EQ(m_Shader.m_SubShaders[0], last);
    // The unsupported caster stays in the pass list but is not counted as valid, so the two
    // numbers differ.
    EXPECT_EQ(last->m_Passes.size(), 2u);
    EXPECT_EQ(last->m_ValidPassCount, 1);
}

TEST_F(IntShaderTest, UnsupportedPlainPassesRejectTheSubShaderAndCopiesSharePasses)
{
    m_Shader.AddSubShader(MakeSubShader({nullptr}));
    m_Shader.AddSubShader(MakeSubShader({nullptr}));
    m_Shader.m_SubShaders[0]->m_Passes[0]->m_State.m_ProgramsUnsupported = true;
    m_Shader.RemoveUnsupportedSubShaders();
    ASSERT_EQ(m_Shader.m_SubShaders.size(), 1u);

    Pass* shared = m_Shader.m_SubShaders[0]->m_Passes[0];
    shared->m_Name = "BASE";
    // The copy points to the same pass objects and takes a reference on each, so the count goes
    // from 1 to 2.
    SubShader* copy = SubShader::CreateFromSubShader(*m_Shader.m_SubShaders[0]);
    EXPECT_EQ(copy->m_Passes[0], shared);
    EXPECT_EQ(shared->m_RefCount, 2);
    dynamic_array<Pass*> named(kMemShader);
    // Matches are appended, and case matters: "BASE" adds the pass, "base" adds nothing.
    copy->FindNamedPasses("BASE", named);
    copy->FindNamedPasses("base", named);
    ASSERT_EQ(named.size(), 1u);
    // The search took a reference for its caller, which has to be given back: the count goes 2, 3
    // during the search, 2 here, and 1 once the copy is deleted.
    named[0]->Release();
    ORLIM_DELETE(copy, kMemShader);
    EXPECT_EQ(shared->m_RefCount, 1);
}
