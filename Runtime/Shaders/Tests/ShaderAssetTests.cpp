// Shader assets on the null renderer: parsing into the runtime shader or the error
// shader, the stored form, the shader-wide shadow caster, LOD limits, the queues of
// shaders that failed while drawing, and the delete-and-recreate cycle.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Installs a recording device and owns the shaders made. It also puts back the static shader
    // state that tests change, since that outlives a single test.
    class ShaderAssetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The shaders go first, then the static error queues are worked off while a device is
            // still set, so that nothing queued here carries over into the next test.
            for (Shader* shader : m_Made)
                DestroySingleObject(shader);
            Shader::HandleShadersWithErrors();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            // SetUp does not touch the global LOD limit, so a test that lowered it would change
            // which sub-shader later tests get.
            Techne::g_GlobalMaximumShaderLOD = INT_MAX;
        }

        // Without a source the shader stays unparsed, which suits tests that set the text
        // themselves or read stored data into it.
        Shader& Make(const std::string& source = std::string())
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Made.push_back(shader);
            if (!source.empty())
                shader->SetScript(source);
            return *shader;
        }

        GfxDeviceRecording m_Device;
        std::vector<Shader*> m_Made;
    };

    const char* const kThreeLODs =
        "Shader \"Test/LOD\" { SubShader { LOD 300 Pass { } } SubShader { LOD 200 Pass { } } SubShader { LOD 100 Pass { } } }";
}

TEST_F(ShaderAssetTest, ASourceWithoutSubShadersIsUnsupportedUnderItsDeclaredName)
{
    TestLogCapture log;
    Shader& shader = Make();
    // The result tells whether the source gave a usable shader. The declared name is taken over
    // even when it did not.
    EXPECT_FALSE(shader.SetScript("Shader \"Test/Empty\" { }"));
    EXPECT_FALSE(shader.IsSupported());
    EXPECT_STREQ(shader.GetName(), "Test/Empty");
    EXPECT_EQ(shader.GetScriptClassName(), "Test/Empty");
    EXPECT_EQ(log.ConsoleLines(), std::vector<std::string>({"WARNING: Shader ", "Unsupported: 'Test/Empty' - Setting to default shader.\n"}));

    // A failed source is not final: the same object accepts a working one and leaves the error
    // shader.
    EXPECT_TRUE(shader.SetScript("Shader \"Test/Usable\" { SubShader { Pass { } } }"));
    EXPECT_TRUE(shader.IsSupported());
    EXPECT_STREQ(shader.GetName(), "Test/Usable");
}

TEST_F(ShaderAssetTest, WritingStoresTheShaderAsBakedWithItsDependencies)
{
    Shader& dependency = Make();
    Shader& shader = Make();
    // Only the text is set; the dependency is added by hand, so the test controls exactly what
    // gets written.
    shader.SetScriptDontDirty("Shader \"Test/Written\" { SubShader { Pass { } } }");
    shader.GetDependencies().push_back(PPtr<Shader>(&dependency));
    EXPECT_FALSE(shader.GetShaderIsBaked());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    // The baked flag is set in the written bytes while the object itself stays unbaked. The copy
    // read back therefore resolves names only against its recorded dependencies.
    WriteObjectToVector(shader, &written, 0);

    Shader& copy = Make();
    ReadObjectFromVector(&copy, written, 0);
    EXPECT_TRUE(copy.GetShaderIsBaked());
    ASSERT_EQ(copy.GetDependencies().size(), 1u);
    EXPECT_EQ(copy.GetDependencies()[0].GetInstanceID(), dependency.GetInstanceID());
    EXPECT_EQ(copy.GetScript(), shader.GetScript());
    EXPECT_FALSE(shader.GetShaderIsBaked()) << "only the stored form changes";
}

TEST_F(ShaderAssetTest, TheShaderWideShadowCasterMayComeFromALaterSubShader)
{
    Shader& shader = Make("Shader \"Test/Caster\" {"
                          " SubShader { Pass { } }"
                          " SubShader { Pass { Name \"FIRST\" } Pass { Name \"CASTER\" Tags { \"LightMode\" = \"ShadowCaster\" } } }"
                          " SubShader { Tags { \"ForceNoShadowCasting\" = \"True\" } Pass { } } }");
    // Starts at a value no pass can have, so a call that failed to write the index would show up.
    int passIndex = -1;
    // Sub-shader 0 has no caster and borrows the one in sub-shader 1. The index is 1 because the
    // pass stands second there, after "FIRST"; it counts within the sub-shader that owns the
    // caster, not the one asked about.
    const Techne::Pass* fromFirst = shader.GetShadowCasterPassToUse(0, passIndex);
    ASSERT_NE(fromFirst, nullptr);
    EXPECT_EQ(fromFirst->m_Name, "CASTER");
    EXPECT_EQ(passIndex, 1);
    EXPECT_EQ(shader.GetShadowCasterPassToUse(1, passIndex), fromFirst) << "its own caster";
    EXPECT_EQ(passIndex, 1);
    // The ForceNoShadowCasting tag rules out borrowing as well, and the index is reset to 0
    // instead of keeping the 1 from the previous call.
    EXPECT_EQ(shader.GetShadowCasterPassToUse(2, passIndex), nullptr) << "casts no shadows";
    EXPECT_EQ(passIndex, 0);
}

TEST_F(ShaderAssetTest, LODLimitsSelectTheActiveSubShaderAndAnUnchangedGlobalLimitTouchesNothing)
{
    // The first sub-shader whose LOD is within the limit becomes active. With LODs 300, 200 and
    // 100, a global limit of 250 picks index 1, and a limit of 150 on the shader itself then picks
    // index 2, as the smaller of the two applies.
    Shader& shader = Make(kThreeLODs);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
    Shader::SetGlobalMaximumShaderLOD(250);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 1);
    shader.SetMaximumShaderLOD(150);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 2);
    EXPECT_EQ(shader.GetMaximumShaderLOD(), 150);

    // The same global value again re-selects nothing.
    shader.GetParsedShader()->m_ActiveSubShader = 0;
    // The active index was set to 0 by hand, so a fresh selection would put it back to 2. It stays
    // 0 because an equal limit returns without visiting the shaders.
    Shader::SetGlobalMaximumShaderLOD(250);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
    // A limit that differs by 1 does select again. The shader's own 150 is still the smaller,
    // hence index 2 and not 1.
    Shader::SetGlobalMaximumShaderLOD(251);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 2);
}

TEST_F(ShaderAssetTest, QueuedShadersArePrunedThenEndOnTheErrorShaderAndTheQueuesEmpty)
{
    Shader& both = Make(kThreeLODs);
    Shader& unsupportedOnly = Make(kThreeLODs);
    // One shader goes into both queues and one into the unsupported queue alone, to tell the two
    // outcomes apart. Being unsupported only removes sub-shaders that cannot run, while having
    // errors leads to the error shader regardless.
    Shader::MarkShaderStateNotSupported(&both);
    Shader::MarkShaderHasErrors(&both);
    Shader::MarkShaderStateNotSupported(&unsupportedOnly);
    // Null is accepted and must not upset the handling of the queues that follows.
    Shader::MarkShaderHasErrors(nullptr);
    Shader::HandleShadersWithErrors();
    EXPECT_FALSE(both.IsSupported()) << "queued with errors: the error shader whatever the pruning left";
    EXPECT_TRUE(unsupportedOnly.IsSupported()) << "every sub-shader still runs";
    EXPECT_EQ(unsupportedOnly.GetParsedShader()->m_SubShaders.size(), 3u);

    // Nothing is left queued: a second clean-up point changes nothing.
    ASSERT_TRUE(both.SetScript(kThreeLODs));
    // The shader works again by now, so an entry left over from the first round would send it back
    // to the error shader.
    Shader::HandleShadersWithErrors();
    EXPECT_TRUE(both.IsSupported());
}

TEST_F(ShaderAssetTest, DeletingAllShadersLeavesThemPendingAndRecreatingParsesThemAgain)
{
    Shader& shader = Make(kThreeLODs);
    Shader& broken = Make();
    {
        TestLogCapture log;
        // ZTest lacks its argument, so parsing fails and the shader ends on the error shader. The
        // inner scope keeps these messages out of the later log capture.
        broken.SetScript("Shader \"Test/Broken\" { SubShader { Pass { ZTest } } }");
    }
    // The scripting layer's last applied pass belongs to the shader being dropped.
    const ChannelAssigns channels;
    s_ScriptingCurrentShader = shader.GetInstanceID();
    s_ScriptingCurrentChannels = &channels;
    std::vector<int> instanceIDs;
    // Fills the list with the IDs that RecreateAllShaders needs afterwards. It must also drop the
    // scripting layer's channel pointer, which would otherwise outlive the pass it came from.
    Shader::DeleteAllShaders(instanceIDs);
    EXPECT_EQ(s_ScriptingCurrentChannels, nullptr);
    s_ScriptingCurrentShader = 0;
    // Compares against the shaders made in this test, so one left alive by another test would
    // break the count.
    EXPECT_EQ(instanceIDs.size(), m_Made.size());
    EXPECT_EQ(shader.GetParsedShader(), nullptr);
    EXPECT_TRUE(shader.NeedsParsing());
    EXPECT_FALSE(broken.NeedsParsing()) << "already on the error shader";

    TestLogCapture log;
    // Parses the pending shaders from the text they kept; between the two calls GetParsedShader
    // returns null. The broken one stays unsupported.
    Shader::RecreateAllShaders(instanceIDs);
    ASSERT_NE(shader.GetParsedShader(), nullptr);
    EXPECT_FALSE(shader.NeedsParsing());
    EXPECT_EQ(shader.GetParsedShader()->m_SubShaders.size(), 3u);
    EXPECT_FALSE(broken.IsSupported());

    // A device's resource reload runs the same cycle: the parsed form is made anew.
    shader.GetParsedShader()->m_ActiveSubShader = 2;
    // The hand-set index 2 belongs to the old parsed form. Finding 0 afterwards, the normal choice
    // with no LOD limit, shows that the form was replaced.
    m_Device.CommonReloadResources(2);
    ASSERT_NE(shader.GetParsedShader(), nullptr);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
}

TEST_F(ShaderAssetTest, BatchingIsDisabledByTheActiveSubShadersTag)
{
    // The fade value matters only for "LodFading": at 0 batching stays on, at 0.5 it is disabled.
    // "False" or a missing tag leaves it on even while fading.
    struct Case { const char* tag; float fade; bool disabled; };
    const Case kCases[] = {
        {"\"DisableBatching\" = \"True\"", 0.0f, true},
        {"\"DisableBatching\" = \"LodFading\"", 0.0f, false},
        {"\"DisableBatching\" = \"LodFading\"", 0.5f, true},
        {"\"DisableBatching\" = \"False\"", 0.5f, false},
        {"\"Queue\" = \"Geometry\"", 0.5f, false},
    };
    for (const Case& c : kCases)
    {
        Shader& shader = Make(std::string("Shader \"Test/Batching\" { SubShader { Tags { ") + c.tag + " } Pass { } } }");
        EXPECT_EQ(ShaderDisablesBatching(&shader, c.fade), c.disabled) << c.tag << " " << c.fade;
    }
    EXPECT_FALSE(ShaderDisablesBatching(nullptr, 1.0f));
}

TEST_F(ShaderAssetTest, BatchingTagsAreFoundAfterTheTagTableIsRebuilt)
{
    const std::string source = "Shader \"Test/Rebuilt\" { SubShader { Tags { \"DisableBatching\" = \"LodFading\" } Pass { } } }";
    // Asked once before the rebuild, so that tag ids remembered from the old table, if kept, would
    // give a wrong answer below.
    EXPECT_TRUE(ShaderDisablesBatching(&Make(source), 0.5f));
    // The rebuilt table hands the first free id to another tag: the batching tags' ids move.
    shadertag::Initialize();
    shadertag::GetShaderTagID("TakesTheFirstFreeId");
    // A new shader is needed because the first one's tags were parsed against the previous table.
    EXPECT_TRUE(ShaderDisablesBatching(&Make(source), 0.5f));
    shadertag::Initialize();
}

TEST_F(ShaderAssetTest, GrabPassesAndStatesReadingUndeclaredPropertiesCannotBeRecorded)
{
    // The capabilities are global, so they are saved here and put back right after parsing, ahead
    // of the ASSERT that could leave the test early.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasGrabIntoRenderTexture = true;
    Shader& shader = Make("Shader \"Test/Record\" {"
                          " Properties { _Declared (\"Declared\", Float) = 1 }"
                          " SubShader { Pass { } GrabPass { } Pass { Cull [_Declared] } Pass { Cull [_Undeclared] } } }");
    gGraphicsCaps = saved;
    // A GrabPass takes up an index like an ordinary pass, which makes four. Index 1 is the grab
    // and index 3 reads the undeclared property; those two cannot be recorded.
    ASSERT_EQ(shader.GetParsedShader()->m_SubShaders[0]->m_Passes.size(), 4u);
    const bool kRecordable[] = {true, false, true, false};
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_EQ(shader.CanPassBeRecorded(0, pass), kRecordable[pass]) << pass;
}
