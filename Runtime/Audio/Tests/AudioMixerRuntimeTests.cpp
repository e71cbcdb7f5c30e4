#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Audio/Tests/AudioTestFixture.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Tools/AudioMixerWriter/AudioMixerConstantWriter.h"

using namespace audio::mixer;

namespace
{
std::string NameOf(FMOD::ChannelGroup* group)
{
    char name[64] = {};
    if (group == nullptr || group->getName(name, int(sizeof(name))) != FMOD_OK)
        return "<none>";
    return name;
}

std::string NameOf(FMOD::DSP* dsp)
{
    char name[64] = {};
    if (dsp == nullptr || dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr) != FMOD_OK)
        return "<none>";
    return name;
}

FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    return group != nullptr && group->getParentGroup(&parent) == FMOD_OK ? parent : nullptr;
}

// The group's units from its output down to the group's own unit, where its
// voices and child groups come in.
std::vector<std::string> Chain(FMOD::ChannelGroup* group)
{
    std::vector<std::string> names;
    FMOD::DSP* unit = nullptr;
    group->getDSPHead(&unit);
    for (int guard = 0; unit != nullptr && guard < 16 && NameOf(unit) != "ChannelGroup"; ++guard)
    {
        names.push_back(NameOf(unit));
        FMOD::DSP* next = nullptr;
        if (unit->getInput(0, &next, nullptr) != FMOD_OK)
            break;
        unit = next;
    }
    return names;
}

MixerGroupDescription Group(const char* name, int32_t parent, uint32_t volume, const OrlimGUID& guid)
{
    return { name, parent, volume, volume + 1, false, false, false, guid };
}

MixerEffectDescription Effect(int32_t type, uint32_t group, uint32_t sendTarget = kNoIndex)
{
    MixerEffectDescription effect;
    effect.type = type;
    effect.group = group;
    effect.sendTarget = sendTarget;
    return effect;
}

// Master (embedded fader) → "SFX" (send into Music's receive) and "Music"; a send
// without a target and a plug-in no library offers.
AudioMixerDescription RoutedMixer()
{
    AudioMixerDescription mixer;
    mixer.groups = { Group("Master", -1, 0, OrlimGUID(1, 0, 0, 0)), Group("SFX", 0, 2, OrlimGUID(2, 0, 0, 0)),
                     Group("Music", 0, 4, OrlimGUID(3, 0, 0, 0)) };
    MixerEffectDescription send = Effect(kEffectTypeSend, 1, 3);
    send.wetMixLevelIndex = 6;
    mixer.effects = { Effect(kEffectTypeEmbeddedFader, 0), send, Effect(kEffectTypeSend, 1), Effect(kEffectTypeReceive, 2),
                      Effect(kEffectTypeFirstPlugin, 2) };
    mixer.numSideChainBuffers = 1;
    mixer.pluginEffectNames = { "Nowhere Reverb" };
    mixer.snapshots = { { "Snapshot", std::vector<float>(7, 0.0f), {}, {}, OrlimGUID() },
                        { "Other", std::vector<float>(7, -6.0f), {}, {}, OrlimGUID() } };
    return mixer;
}

// A unit that adds a constant to whatever it is given.
struct Constant
{
    static FMOD_RESULT Read(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outChannels)
    {
        for (unsigned int i = 0; i < length * unsigned(outChannels); ++i)
            out[i] = in[i] + 0.25f;
        return FMOD_OK;
    }
};
}

class AudioMixerRuntimeTest : public AudioTest
{
protected:
    AudioMixerMemory* Build(const AudioMixerDescription& description, int32_t snapshot = 0, bool suspend = false)
    {
        m_Constant = BuildAudioMixerConstant(description, m_Allocator);
        std::string fault;
        EXPECT_TRUE(CheckAudioMixerConstant(*m_Constant, fault)) << fault;
        m_Memory = CreateAudioMixerMemory(*m_Constant, m_Manager->GetFMODSystem(), m_Allocator, snapshot, suspend);
        return m_Memory;
    }

    void TearDown() override
    {
        if (m_Constant != nullptr)
            DestroyAudioMixerMemory(m_Memory, *m_Constant, m_Manager->GetFMODSystem(), m_Allocator);
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        EXPECT_EQ(m_Allocator.Live(), 0);
        AudioTest::TearDown();
    }

    kinetratest::CountingAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerMemory* m_Memory = nullptr;
};

TEST_F(AudioMixerRuntimeTest, OneGroupBuildsOneChannelGroupUnderTheMuteGroupWithAMeteringFader)
{
    AudioMixerDescription mixer;
    mixer.groups = { Group("Master", -1, 0, OrlimGUID(1, 0, 0, 0)) };
    mixer.snapshots = { { "A", { -3.0f, 1.0f }, {}, {}, OrlimGUID() }, { "B", { -9.0f, 2.0f }, {}, {}, OrlimGUID() } };
    AudioMixerMemory* m = Build(mixer, 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(NameOf(m->channelGroups[0]), "Master");
    EXPECT_EQ(ParentOf(m->channelGroups[0]), m->muteGroup);
    EXPECT_EQ(NameOf(m->muteGroup), "MuteGroup");
    EXPECT_EQ(Chain(m->channelGroups[0]), std::vector<std::string>{ "VUFader" });
    bool bypassed = true;
    m->vuFaderDSPs[0]->getBypass(&bypassed);
    EXPECT_FALSE(bypassed);
    EXPECT_EQ(m->sideChainBuffers, nullptr);
    EXPECT_EQ(m->currentSnapshot, 1) << "an index past the end selects the last snapshot";
    EXPECT_EQ(m->numValues, 2u);
    EXPECT_EQ(m->transitionStartValues[0], -3.0f);
    EXPECT_TRUE(std::isinf(m->appliedValues[0]) && m->appliedValues[0] < 0);
    EXPECT_EQ(m->transitionProgress, 1.0f);
    EXPECT_EQ(m->vuData[0].flags.load(), int32_t(kChannelGroupApplyGain));
    // The meter's constants at the loopback's 44100 Hz: 99 % of a step after 0.3 s
    // (the coefficient comes from the fast approximation, good to a few per cent).
    EXPECT_EQ(m->vuData[0].vuCoefficient, AudioMeasurement_GetTimeConstant(0.99f, 0.3f * 44100.0f));
    EXPECT_NEAR(m->vuData[0].vuCoefficient, 1.0 - std::pow(0.01, 1.0 / (0.3 * 44100.0)), 0.06 * 3.48e-4);
    EXPECT_NEAR(m->vuData[0].holdDecay, std::pow(10.0, -0.5 / 44100.0), 1e-7);
    EXPECT_EQ(m->vuData[0].holdSamples, 88200);

    DestroyAudioMixerMemory(m, *m_Constant, m_Manager->GetFMODSystem(), m_Allocator);
    m_Memory = CreateAudioMixerMemory(*m_Constant, m_Manager->GetFMODSystem(), m_Allocator, -3, true);
    ASSERT_NE(m_Memory, nullptr);
    EXPECT_EQ(m_Memory->currentSnapshot, 0);
    EXPECT_EQ(m_Memory->vuData[0].flags.load(), int32_t(kChannelGroupApplyGain | kChannelGroupMeasureSuspend));
}

TEST_F(AudioMixerRuntimeTest, GroupsEffectsAndSideChainsStandAsTheConstantDescribes)
{
    TestLogCapture log;
    AudioMixerMemory* m = Build(RoutedMixer());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ParentOf(m->channelGroups[1]), m->channelGroups[0]);
    EXPECT_EQ(ParentOf(m->channelGroups[2]), m->channelGroups[0]);
    // The master's own fader replaces the metering one.
    EXPECT_EQ(m->vuFaderDSPs[0], nullptr);
    EXPECT_EQ(m->faderData[0].flags.load(), int32_t(kChannelGroupApplyGain));
    EXPECT_EQ(m->vuData[0].flags.load(), 0);
    EXPECT_EQ(Chain(m->channelGroups[0]), std::vector<std::string>{ "EmbeddedFader" });
    EXPECT_EQ(Chain(m->channelGroups[1]), (std::vector<std::string>{ "VUFader", "Send" }));
    EXPECT_EQ(Chain(m->channelGroups[2]), (std::vector<std::string>{ "VUFader", "Receive" }));
    // The targetless send got no unit; the missing plug-in none either.
    EXPECT_EQ(m->effectMemory[2].dsp, nullptr);
    EXPECT_EQ(m->effectMemory[2].wetLevel.load(), 0.0f);
    EXPECT_EQ(m->effectMemory[4].dsp, nullptr);
    EXPECT_EQ(m->effectMemory[1].wetLevel.load(), 1.0f);
    ASSERT_NE(m->sideChainBuffers, nullptr);
    EXPECT_EQ(m->effectMemory[3].sideChainBuffer, m->sideChainBuffers);
    EXPECT_EQ(m->effectMemory[1].sideChainBuffer, m->sideChainBuffers);
    int missing = 0;
    for (const std::string& message : log.Messages())
    {
        missing += message == "Audio effect Nowhere Reverb could not be found. Check that the project contains the correct native "
                              "audio plugin libraries and that the importer settings are set up correctly.";
        EXPECT_EQ(message.find("Instantiation"), std::string::npos) << message;
    }
    EXPECT_EQ(missing, 1);
}

TEST_F(AudioMixerRuntimeTest, ASendReachesItsReceiverInTheSameBlock)
{
    AudioMixerMemory* m = Build(RoutedMixer());
    ASSERT_NE(m, nullptr);
    // What the frame update and the asset's routing would do: unity faders, the
    // master into the effects group, the send at half level.
    for (uint32_t g = 0; g < 3; ++g)
    {
        m->vuData[g].targetGain = 1.0f;
        m->faderData[g].targetGain = 1.0f;
    }
    m->effectMemory[1].wetLevel = 0.5f;
    ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addGroup(m->channelGroups[0]), FMOD_OK);

    FMOD_DSP_DESCRIPTION description = {};
    description.read = &Constant::Read;
    FMOD::DSP* unit = nullptr;
    FMOD::System* system = m_Manager->GetFMODSystem();
    ASSERT_EQ(system->createDSP(&description, &unit), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, unit, true, &channel), FMOD_OK);
    channel->setChannelGroup(m->channelGroups[1]);
    channel->setPaused(false);
    system->update();
    Render(1024);
    const std::vector<float> out = Render(1024);
    // 0.25 through "SFX", and half of it again through Music's receive.
    EXPECT_NEAR(out[10], 0.375f, 1e-5f);
    EXPECT_NEAR(out[11], 0.375f, 1e-5f);
    EXPECT_NEAR(out[2046], 0.375f, 1e-5f);

    m->effectMemory[1].wetLevel = 0.0f;
    Render(1024);
    EXPECT_NEAR(Render(1024)[100], 0.25f, 1e-5f);
    unit->release();
    system->update();
}
