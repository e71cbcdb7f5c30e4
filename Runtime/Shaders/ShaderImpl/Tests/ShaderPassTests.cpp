// Passes: light modes from tags, support checks with their console warnings, the
// default vertex channels, and the decoding of texture-stage combiner words.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"

using Techne::Pass;

namespace
{
    // Counts combiner creations and deletions and keeps the arguments of the last creation, so a
    // test can tell when a pass makes its combiners and when it gives them back.
    class CombinerDevice : public GfxDeviceRecording
    {
    public:
        TextureCombinersHandle CreateTextureCombiners(int count, const Techne::TextureBinding*, const Techne::PropertySheet*,
                                                      bool vertexColorOrLighting, bool) override
        {
            ++created;
            lastCount = count;
            lastVertexColor = vertexColorOrLighting;
            // The device's own address serves as a non-null handle value; neither method here
            // looks at what it points to.
            return TextureCombinersHandle(this);
        }
        void DeleteTextureCombiners(TextureCombinersHandle& combiners) override
        {
            ++deleted;
            // Clears the caller's handle through the reference, so no stale value stays behind
            // after the deletion.
            combiners.Reset();
        }
        // A lastCount of -1 tells "nothing created yet" from a creation with zero stages.
        int created = 0, deleted = 0, lastCount = -1;
        bool lastVertexColor = false;
    };

    class PassTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // The new pass starts with one reference, which the fixture holds until TearDown.
            m_Pass = ORLIM_NEW(Pass, kMemShader)(Pass::kPassNormal);
        }
        void TearDown() override
        {
            // The pass goes first, while the device is still installed, because its last release
            // deletes its combiners through the device. A test that gives up this reference itself
            // must set m_Pass to null, or it would be released twice.
            if (m_Pass != nullptr)
                m_Pass->Release();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        void Stages(int count)
        {
            // This memory is raw, so placement new has to construct each binding before the pass
            // sees it. The array is handed over with the call, and nothing in the fixture frees
            // it.
            Techne::TextureBinding* stages = static_cast<Techne::TextureBinding*>(ORLIM_MALLOC(kMemShader, sizeof(Techne::TextureBinding) * count));
            for (int i = 0; i < count; ++i)
                new (&stages[i]) Techne::TextureBinding();
            m_Pass->SetTextureBindings(stages, count);
        }
        CombinerDevice m_Device;
        Pass* m_Pass = nullptr;
    };
}

TEST_F(PassTest, LightModeComesFromTheTagOrTheLighting)
{
    ExpectLogged provoked1(LogType_Error, "Invalid lightMode: Foo");
    // A null tag leaves the mode to the lighting flag: 1 with lighting, 0 without. A known tag
    // wins over the flag, so "forwardbase" gives 4 with lighting off and "ShadowCaster" gives 8
    // with it on. The unknown tag gives 0 and an error.
    struct Case { const char* tag; bool lighting; int mode; bool error; };
    const Case cases[] = {
        {nullptr, true, 1, false},
        {nullptr, false, 0, false},
        {"forwardbase", false, 4, false},
        {"ShadowCaster", true, 8, false},
        {"Foo", false, 0, true},
    };
    for (const Case& c : cases)
    {
        // One capture per row, so the error of one row cannot count for another. The pass itself
        // is shared by the rows, which is why its tags are cleared each time.
        TestLogCapture log;
        m_Pass->m_Tags.clear();
        if (c.tag != nullptr)
            m_Pass->m_Tags[shadertag::kLightMode] = shadertag::GetShaderTagID(c.tag);
        m_Pass->m_State.m_Lighting = c.lighting;
        m_Pass->SetupPassOptions();
        EXPECT_EQ(m_Pass->m_State.m_LightMode, c.mode) << (c.tag ? c.tag : "no tag");
        bool logged = false;
        for (const std::string& message : log.Messages())
            logged = logged || message.find("Invalid lightMode: Foo") != std::string::npos;
        EXPECT_EQ(logged, c.error) << (c.tag ? c.tag : "no tag");
    }
    // Dropping the leftover Foo tag keeps the next SetupPassOptions call from logging the light
    // mode error again.
    m_Pass->m_Tags.clear();
    m_Pass->m_Tags[shadertag::kRequireOptions] = shadertag::GetShaderTagID("SoftVegetation");
    m_Pass->SetupPassOptions();
    EXPECT_TRUE(m_Pass->m_RequiresSoftVegetation);
}

TEST_F(PassTest, SupportChecksStagesAndMakesTheCombinersOnce)
{
    // Five stages are one more than the maximum of four that the message names.
    Stages(5);
    {
        TestLogCapture log;
        EXPECT_FALSE(m_Pass->IsPassSupported(nullptr));
        ASSERT_EQ(log.ConsoleLines().size(), 2u);
        EXPECT_NE(log.ConsoleLines()[1].find("Too many SetTexture combiners used (maximum is 4)"), std::string::npos);
    }
    Stages(2);
    m_Pass->m_State.m_ColorMaterial = 1;
    EXPECT_TRUE(m_Pass->IsPassSupported(nullptr));
    // The second check must reuse the combiners of the first. A count of one also shows that the
    // refused five-stage attempt created none.
    EXPECT_TRUE(m_Pass->IsPassSupported(nullptr));
    EXPECT_EQ(m_Device.created, 1);
    EXPECT_EQ(m_Device.lastCount, 2);
    EXPECT_TRUE(m_Device.lastVertexColor);

    Pass* use = ORLIM_NEW(Pass, kMemShader)(Pass::kPassUse);
    EXPECT_FALSE(use->IsPassSupported(nullptr));
    use->Release();

    // The last owner's release gives the combiners back.
    m_Pass->Retain();
    // The count goes from 1 to 2 and back to 1 here, so the combiners must survive. The release
    // after it reaches 0 and deletes them.
    m_Pass->Release();
    EXPECT_EQ(m_Device.deleted, 0);
    m_Pass->Release();
    m_Pass = nullptr;
    EXPECT_EQ(m_Device.deleted, 1);
}

TEST_F(PassTest, NewStagesGiveBackTheCombinersOfTheOldOnes)
{
    Stages(2);
    EXPECT_TRUE(m_Pass->IsPassSupported(nullptr));
    // Replacing the stages deletes the old combiners at once, but new ones are made at the next
    // support check, which brings the creations to 2.
    Stages(3);
    EXPECT_EQ(m_Device.deleted, 1) << "the old stages' combiners are given back with them";
    EXPECT_TRUE(m_Pass->IsPassSupported(nullptr));
    EXPECT_EQ(m_Device.created, 2);
    EXPECT_EQ(m_Device.lastCount, 3) << "made for the new stages";
}

TEST_F(PassTest, GrabPassesNeedRenderTexturesSwitchedOnAndADeviceThatCopiesTheScreenIntoThem)
{
    // The capabilities are global and this fixture does not restore them, so the test keeps a
    // copy. The checks are EXPECTs, which carry on after a failure, so the restore at the end is
    // still reached.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasGrabIntoRenderTexture = true;
    Pass* grab = ORLIM_NEW(Pass, kMemShader)(Pass::kPassGrab);
    EXPECT_TRUE(grab->IsPassSupported(nullptr));
    // From here each of the three conditions is switched off alone, with the other two on, so each
    // refusal has a single cause.
    RenderTexture::SetEnabled(false);
    EXPECT_FALSE(grab->IsPassSupported(nullptr));
    RenderTexture::SetEnabled(true);
    gGraphicsCaps.hasGrabIntoRenderTexture = false;
    EXPECT_FALSE(grab->IsPassSupported(nullptr)) << "no copy of the screen";
    gGraphicsCaps.hasGrabIntoRenderTexture = true;
    gGraphicsCaps.hasRenderToTexture = false;
    EXPECT_FALSE(grab->IsPassSupported(nullptr));
    grab->Release();
    gGraphicsCaps = saved;
}

TEST_F(PassTest, DefaultChannelsFollowLightingColourAndStages)
{
    Stages(2);
    m_Pass->m_State.m_Lighting = true;
    m_Pass->CollectPassChannels(nullptr);
    const ChannelAssigns& c = m_Pass->m_Channels;
    EXPECT_EQ(c.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_EQ(c.GetSourceForTarget(kVertexCompNormal), kShaderChannelNormal);
    EXPECT_EQ(c.GetSourceForTarget(kVertexCompColor), kShaderChannelNone);
    EXPECT_EQ(c.GetSourceForTarget(kVertexCompTexCoord0), kShaderChannelTexCoord0);
    // The second stage also reads the first texture coordinate set rather than a set of its own.
    // The target after it has no stage and so no source.
    EXPECT_EQ(c.GetSourceForTarget(kVertexCompTexCoord1), kShaderChannelTexCoord0);
    EXPECT_EQ(c.GetSourceForTarget(VertexComponent(kVertexCompTexCoord0 + 2)), kShaderChannelNone);
}

TEST(TextureCombinerDescriptor, DecodesItsFields)
{
    // The expected scale equals the top byte of the word in each row: 0x02000102 gives 2 and
    // 0x04008203 gives 4.
    struct Case { uint32_t d; int op, src0, opnd0, src1, opnd1, src2, opnd2, scale; };
    const Case cases[] = {
        {0x01050004u, 0, 1, 1, 0, 1, 0, 0, 1},
        {0x02000102u, 1, 0, 0, 2, 0, 0, 0, 2},
        {0x04008203u, 5, 0, 0, 3, 0, 2, 1, 4},   // lerp by the constant's alpha
        {0x0101B801u, 8, 1, 0, 1, 0, 0, 7, 1},   // multiply-add, one minus alpha
    };
    for (const Case& c : cases)
    {
        int op, scale, source[3], operand[3];
        Techne::combiner::DecodeTextureCombinerDescriptor(c.d, op, source, operand, scale);
        // The word is streamed in hex, so a failure names its row in the form the table uses.
        EXPECT_EQ(op, c.op) << std::hex << c.d;
        EXPECT_EQ(source[0], c.src0) << std::hex << c.d;
        EXPECT_EQ(operand[0], c.opnd0) << std::hex << c.d;
        EXPECT_EQ(source[1], c.src1) << std::hex << c.d;
        EXPECT_EQ(operand[1], c.opnd1) << std::hex << c.d;
        EXPECT_EQ(source[2], c.src2) << std::hex << c.d;
        EXPECT_EQ(operand[2], c.opnd2) << std::hex << c.d;
        EXPECT_EQ(scale, c.scale) << std::hex << c.d;
    }
}
