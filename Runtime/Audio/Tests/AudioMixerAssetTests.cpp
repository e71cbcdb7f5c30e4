#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Audio/Tests/AudioSceneFixture.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/AudioMixerWriter/AudioMixerAssetWriter.h"

using namespace audio::mixer;

namespace
{
FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    return group != nullptr && group->getParentGroup(&parent) == FMOD_OK ? parent : nullptr;
}
}

class AudioMixerAssetTest : public AudioSceneTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        AudioSceneTest::TearDown();
    }

    template<class T>
    T& Produce(const char* name)
    {
        T& object = *static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object.SetName(name);
        m_Objects.push_back(object.GetInstanceID());
        return object;
    }

    typedef AudioMixerAssets Assets;

    // The mixer and its group and snapshot assets, as a loaded scene holds them.
    Assets Make(const char* name, uint32_t seed)
    {
        Assets assets = CreateAudioMixerAssets(name, ThreeLevelAudioMixer(seed), [this](int classID) {
            Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
            m_Objects.push_back(object->GetInstanceID());
            return object;
        });
        EXPECT_TRUE(assets.constantAccepted);
        assets.mixer->AwakeFromLoad(kDefaultAwakeFromLoad);
        return assets;
    }

    FMOD::ChannelGroup* ChannelGroupOf(AudioMixerGroup* group) { return group->GetAudioMixer()->GetFMODChannelGroup(group->GetGroupID()); }

    std::vector<int> m_Objects;
};

TEST_F(AudioMixerAssetTest, AMixerFeedsTheGroupOfAnotherMixerAndRefusesCircularRouting)
{
    ExpectLogged provoked1(LogType_Error, "Cannot set Output Mixer for AudioMixer: Sub, creates curcular routing.");
    ExpectLogged provoked2(LogType_Error, "Cannot set Output Mixer for AudioMixer: Top, creates curcular routing.");
    Assets top = Make("Top", 1);
    Assets sub = Make("Sub", 2);
    FMOD::ChannelGroup* subMaster = ChannelGroupOf(sub.groups[0]);
    sub.mixer->SetupGroups();
    EXPECT_EQ(ParentOf(subMaster), m_Manager->GetChannelGroup_FX_UseVolume());

    sub.mixer->SetOutputAudioMixerGroup(top.groups[1]);
    EXPECT_EQ(ParentOf(subMaster), ChannelGroupOf(top.groups[1]));

    const char* circular = "creates curcular routing.";
    struct Case { Assets* mixer; AudioMixerGroup* output; const char* expected; };
    const Case refused[] = {
        { &top, sub.groups[2], "Cannot set Output Mixer for AudioMixer: Top, creates curcular routing." },
        { &sub, sub.groups[1], "Cannot set Output Mixer for AudioMixer: Sub, creates curcular routing." },
    };
    for (const Case& c : refused)
    {
        TestLogCapture log;
        const PPtr<AudioMixerGroup> before = c.mixer->mixer->GetOutputAudioMixerGroup();
        c.mixer->mixer->SetOutputAudioMixerGroup(c.output);
        EXPECT_EQ(CountMessages(log, c.expected), 1) << c.expected;
        EXPECT_EQ(CountMessages(log, circular), 1);
        EXPECT_EQ(c.mixer->mixer->GetOutputAudioMixerGroup(), before);
    }
    EXPECT_EQ(ParentOf(subMaster), ChannelGroupOf(top.groups[1]));

    // Back to the manager's group when the output goes away.
    sub.mixer->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>());
    EXPECT_EQ(ParentOf(subMaster), m_Manager->GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioMixerAssetTest, AnUnusableOutputRoutesToTheManagerAndAMixerFeedingADestroyedOneLosesItsData)
{
    ExpectLogged provoked1(LogType_Error, "Invalid AudioMixerGroup output for mixer: Sub, routing directly to device output.");
    ExpectLogged provoked2(LogType_Error, "Mixer is not initialized");
    Assets top = Make("Top", 1);
    Assets sub = Make("Sub", 2);
    AudioMixer& empty = Produce<AudioMixer>("Empty");
    AudioMixerGroup& nowhere = Produce<AudioMixerGroup>("Nowhere");
    nowhere.SetAudioMixer(&empty);
    // Building a runtime re-routes every mixer; done before counting.
    ASSERT_TRUE(top.mixer->EnsureValidRuntime());
    ASSERT_TRUE(sub.mixer->EnsureValidRuntime());
    {
        TestLogCapture log;
        sub.mixer->SetOutputAudioMixerGroup(&nowhere);
        EXPECT_EQ(CountMessages(log, "Invalid AudioMixerGroup output for mixer: Sub, routing directly to device output."), 1);
        EXPECT_EQ(ParentOf(ChannelGroupOf(sub.groups[0])), m_Manager->GetChannelGroup_FX_UseVolume());
    }
    sub.mixer->SetOutputAudioMixerGroup(top.groups[1]);
    DestroySingleObject(top.mixer);
    EXPECT_EQ(sub.mixer->GetConstant(), nullptr);
    TestLogCapture log;
    sub.mixer->SetupGroups();
    EXPECT_EQ(CountMessages(log, "Mixer is not initialized"), 1);
}

TEST_F(AudioMixerAssetTest, ASourceRoutedIntoAGroupPlaysThereAndResumesEveryMixerDownItsChain)
{
    Assets top = Make("Top", 1);
    Assets sub = Make("Sub", 2);
    top.mixer->SetEnableSuspend(true);
    sub.mixer->SetOutputAudioMixerGroup(top.groups[1]);
    top.mixer->Update(0.0f);
    sub.mixer->Update(0.0f);
    SetSuspended(*top.mixer->GetRuntime(), true);
    SetSuspended(*sub.mixer->GetRuntime(), true);
    ASSERT_TRUE(top.mixer->IsSuspended());
    ASSERT_TRUE(sub.mixer->IsSuspended());

    AudioSource& source = Source();
    source.SetOutputAudioMixerGroup(PPtr<Object>(sub.groups[2]));
    source.Play(0.0);
    EXPECT_FALSE(sub.mixer->IsSuspended());
    EXPECT_FALSE(top.mixer->IsSuspended());
    EXPECT_EQ(ParentOf(ParentOf(source.GetDryGroup())), ChannelGroupOf(sub.groups[2]));
}

TEST_F(AudioMixerAssetTest, ExposedNamesSnapshotsAndPathsAreFoundByName)
{
    ExpectLogged provoked1(LogType_Error, "Snapshot name does not exist: Stray");
    Assets a = Make("Mixer", 1);
    AudioMixer& mixer = *a.mixer;
    {
        TestLogCapture log;
        float value = 5.0f;
        EXPECT_FALSE(mixer.SetFloat("Nope", 1.0f));
        EXPECT_FALSE(mixer.ClearFloat("Nope"));
        EXPECT_FALSE(mixer.GetFloat("Nope", &value));
        EXPECT_EQ(CountMessages(log, "Exposed name does not exist: Nope"), 3);
        EXPECT_EQ(value, 5.0f);
    }
    float value = 1.0f;
    ASSERT_TRUE(mixer.SetFloat("Volume", -12.0f));
    EXPECT_TRUE(mixer.GetFloat("Volume", &value));
    EXPECT_EQ(value, 0.0f); // the live value moves on the next update
    mixer.Update(0.02f);
    EXPECT_TRUE(mixer.GetFloat("Volume", &value));
    EXPECT_EQ(value, -12.0f);
    EXPECT_FALSE(mixer.GetFloat("Volume", nullptr));

    EXPECT_EQ(mixer.GetGroupPathFromGUID(a.groups[1]->GetGroupID()), "/Master/SFX");
    EXPECT_EQ(mixer.GetGroupPathFromGUID(a.groups[2]->GetGroupID()), "/Master/SFX/Steps");
    EXPECT_EQ(mixer.GetGroupNameFromGUID(a.groups[3]->GetGroupID()), "Music");
    std::vector<AudioMixerGroup*> found;
    mixer.FindGroupsWithPartialPath("", found);
    EXPECT_EQ(found, (std::vector<AudioMixerGroup*>{ a.groups[0], a.groups[1], a.groups[2], a.groups[3] }));
    mixer.FindGroupsWithPartialPath("SFX", found);
    EXPECT_EQ(found, (std::vector<AudioMixerGroup*>{ a.groups[1], a.groups[2] }));

    EXPECT_EQ(mixer.FindSnapshotFromName("Quiet"), a.snapshots[1]);
    EXPECT_EQ(mixer.FindSnapshotFromName("quiet"), nullptr);
    EXPECT_EQ(mixer.GetStartSnapshot(), a.snapshots[0]);

    // A snapshot asset whose name the constant lacks goes to the first snapshot.
    AudioMixerSnapshot& stray = Produce<AudioMixerSnapshot>("Stray");
    mixer.TransitionToSnapshot(a.snapshots[1], 0.0f);
    EXPECT_EQ(mixer.GetRuntime()->currentSnapshot, 1);
    TestLogCapture log;
    mixer.TransitionToSnapshot(&stray, 0.0f);
    EXPECT_EQ(CountMessages(log, "Snapshot name does not exist: Stray"), 1);
    EXPECT_EQ(mixer.GetRuntime()->currentSnapshot, 0);
    mixer.SetWeightedMix({ a.snapshots[1], &stray }, std::vector<float>{ 1.0f, 1.0f }.data(), 0.0f);
    EXPECT_EQ(CountMessages(log, "Snapshot name does not exist: Stray"), 2);
    EXPECT_FALSE(mixer.GetRuntime()->weightedMixActive);
}

TEST_F(AudioMixerAssetTest, AnIdleMixerSuspendsBelowItsThresholdTakenFromDecibelsByTheFastPower)
{
    // -40 dB is a power of 1.0024e-4 by the mixer's fast power (1e-4 exactly).
    struct Case { float level; bool suspends; };
    const Case kCases[] = { { 1.001e-4f, true }, { 1.004e-4f, false }, { 0.9e-4f, true } };
    for (const Case& c : kCases)
    {
        Assets a = Make("Quiet", 1);
        a.mixer->SetEnableSuspend(true);
        a.mixer->SetSuspendThreshold(-40.0f);
        ASSERT_TRUE(a.mixer->EnsureValidRuntime());
        AudioMixerMemory& runtime = *a.mixer->GetRuntime();
        SetSuspended(runtime, false);
        ASSERT_FALSE(a.mixer->IsSuspended());
        ChannelGroupData& detector = GetSuspendDetector(runtime);
        detector.suspendLevel = c.level;
        detector.suspendCountdown.store(0);
        a.mixer->Update(0.1f);
        EXPECT_EQ(a.mixer->IsSuspended(), c.suspends) << c.level;
    }
}

TEST_F(AudioMixerAssetTest, ADamagedConstantIsRefusedAndTheMixerStaysUninitialised)
{
    ExpectLogged provoked1(LogType_Error, "Mixer is not initialized");
    ExpectLogged provoked2(LogType_Error, "The AudioMixer 'Broken' holds damaged mixer data and is not used: group 2 has the parent 7");
    AudioMixer& mixer = Produce<AudioMixer>("Broken");
    AudioMixerDescription description = ThreeLevelAudioMixer(1);
    description.groups[2].parent = 7;
    TestLogCapture log;
    EXPECT_FALSE(mixer.SetMixerConstant(BuildAudioMixerConstant(description, mixer.GetAllocator())));
    EXPECT_EQ(CountMessages(log, "The AudioMixer 'Broken' holds damaged mixer data"), 1);
    EXPECT_EQ(mixer.GetConstant(), nullptr);
    EXPECT_EQ(mixer.GetFMODChannelGroup(OrlimGUID(1, 1, 0, 0)), nullptr);
    EXPECT_EQ(CountMessages(log, "Mixer is not initialized"), 1);
    EXPECT_TRUE(mixer.IsSuspended());
}

TEST_F(AudioMixerAssetTest, TheMixerReadsBackItsReferencesAndConstantFromEitherByteOrder)
{
    Assets a = Make("Mixer", 1);
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*a.mixer, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = { "m_Name", "m_OutputGroup", "m_MasterGroup", "m_Snapshots", "m_StartSnapshot",
                                                "m_SuspendThreshold", "m_EnableSuspend", "m_MixerConstant" };
    EXPECT_EQ(names, expected);

    for (bool bigEndian : { false, true })
    {
        const Bytes data = bigEndian ? WriteStream<true>(*a.mixer) : WriteStream<false>(*a.mixer);
        AudioMixer& read = Produce<AudioMixer>("");
        ASSERT_TRUE(bigEndian ? ReadStream<true>(read, data) : ReadStream<false>(read, data));
        read.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_STREQ(read.GetName(), "Mixer");
        EXPECT_EQ(read.GetMasterGroup(), a.groups[0]);
        EXPECT_EQ(read.GetSnapshots().size(), 2u);
        EXPECT_EQ(read.GetStartSnapshot(), a.snapshots[0]);
        ASSERT_NE(read.GetConstant(), nullptr);
        EXPECT_EQ(read.GetGroupPathFromGUID(a.groups[2]->GetGroupID()), "/Master/SFX/Steps");
        EXPECT_NE(read.GetFMODChannelGroup(a.groups[1]->GetGroupID()), nullptr);
        // Read again over a live runtime: replaced, not leaked under it.
        ASSERT_TRUE(ReadStream<false>(read, WriteStream<false>(*a.mixer)));
        EXPECT_EQ(read.GetRuntime(), nullptr);
        EXPECT_NE(read.GetFMODChannelGroup(a.groups[1]->GetGroupID()), nullptr);
    }

    // Without a constant an empty one is written, and reads back as a mixer without groups.
    // Only the bare mixer may log: the read-backs above must be clean.
    ExpectLogged noRuntime(LogType_Error, "Mixer is not initialized");
    ExpectLogged noSnapshot(LogType_Error, "Snapshot name does not exist:");
    ExpectLogged noConstant(LogType_Error, "Unable to generate valid runtime data for serialization of AudioMixer: Bare.", 1);
    AudioMixer& bare = Produce<AudioMixer>("Bare");
    TestLogCapture log;
    TypeTree bareTree(kMemTempAlloc);
    GenerateTypeTree(bare, bareTree, 0);
    EXPECT_EQ(CountMessages(log, "Unable to generate valid runtime data"), 0) << "describing the layout stores nothing";
    const Bytes data = WriteStream<false>(bare);
    EXPECT_EQ(CountMessages(log, "Unable to generate valid runtime data for serialization of AudioMixer: Bare."), 1);
    AudioMixer& read = Produce<AudioMixer>("");
    ASSERT_TRUE(ReadStream<false>(read, data));
    ASSERT_NE(read.GetConstant(), nullptr);
    EXPECT_EQ(read.GetConstant()->numGroups, 0u);
    EXPECT_EQ(read.GetFMODChannelGroup(OrlimGUID(1, 1, 0, 0)), nullptr);
}

TEST_F(AudioMixerAssetTest, ClosingTheKitDropsTheGraphAndKeepsTheDataForTheRebuild)
{
    Assets a = Make("Mixer", 1);
    ASSERT_NE(ChannelGroupOf(a.groups[1]), nullptr);
    m_Manager->CloseFMOD();
    EXPECT_EQ(a.mixer->GetRuntime(), nullptr);
    EXPECT_NE(a.mixer->GetConstant(), nullptr);
    ASSERT_TRUE(m_Manager->InitFMOD());
    FMOD::ChannelGroup* rebuilt = ChannelGroupOf(a.groups[1]);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(ParentOf(rebuilt), ChannelGroupOf(a.groups[0]));
}
