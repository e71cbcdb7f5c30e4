#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/Blobification/OffsetPtrTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Tools/AudioMixerWriter/AudioMixerConstantWriter.h"
#include "Runtime/Testing/ExpectedLog.h"

using namespace audio::mixer;
using kinetratest::CountingAllocator;

namespace
{
// Master → "SFX" → "Steps", plus "Music" under Master; the SFX group sends to a
// receive on Music and ducks it; one plug-in effect; two snapshots.
AudioMixerDescription MakeMixer()
{
    AudioMixerDescription mixer;
    mixer.groups = {
        { "Master", -1, 0, 1, false, false, false, OrlimGUID(1, 2, 3, 4) },
        { "SFX", 0, 2, 3, true, false, false, OrlimGUID(5, 6, 7, 8) },
        { "Steps", 1, 4, 5, false, true, false, OrlimGUID(9, 10, 11, 12) },
        { "Music", 0, 6, 7, false, false, true, OrlimGUID(0xDEADBEEF, 0x01020304, 0x80000000, 0xFFFFFFFF) },
    };
    MixerEffectDescription fader;
    fader.type = kEffectTypeEmbeddedFader;
    fader.group = 0;
    fader.guid = OrlimGUID(20, 0, 0, 1);
    MixerEffectDescription send;
    send.type = kEffectTypeSend;
    send.group = 1;
    send.sendTarget = 2;
    send.wetMixLevelIndex = 8;
    send.guid = OrlimGUID(21, 0, 0, 1);
    MixerEffectDescription receive;
    receive.type = kEffectTypeReceive;
    receive.group = 3;
    receive.guid = OrlimGUID(22, 0, 0, 1);
    MixerEffectDescription plugin;
    plugin.type = kEffectTypeFirstPlugin + 1;
    plugin.group = 3;
    plugin.previous = 2;
    plugin.bypass = true;
    plugin.wetMixLevelIndex = 9;
    plugin.parameterIndices = { 10, 11, 12 };
    plugin.guid = OrlimGUID(23, 0, 0, 1);
    mixer.effects = { fader, send, receive, plugin };
    mixer.numSideChainBuffers = 1;

    std::vector<float> loud(13);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = float(i) * 1.5f - 3.25f;
    std::vector<float> quiet(13, -80.0f);
    quiet[1] = 0.5f;
    mixer.snapshots = {
        { "Snapshot", loud, {}, {}, OrlimGUID(30, 31, 32, 33) },
        { "Quiet", quiet, { 0, 2, 9 }, { 5, 1, 0 }, OrlimGUID(40, 41, 42, 43) },
    };
    mixer.pluginEffectNames = { "Test Gain", "Test Bare" };
    mixer.exposedParameters = { { "SFXVolume", 2 }, { "MusicPitch", 7 } };
    return mixer;
}

struct ReadConstant
{
    CountingAllocator allocator;
    AudioMixerConstant* constant = nullptr;
    ~ReadConstant() { DestroyAudioMixerConstant(constant, allocator); }
};

template<bool kSwap>
bool Read(ReadConstant& read, const Bytes& data)
{
    read.constant = CreateAudioMixerConstant(read.allocator);
    return ReadStream<kSwap>(*read.constant, data, 0, nullptr, static_cast<kinetra::memory::Allocator*>(&read.allocator));
}

void ExpectMatches(const AudioMixerConstant& c, const AudioMixerDescription& d)
{
    ASSERT_EQ(c.numGroups, d.groups.size());
    ASSERT_EQ(c.numGroupGUIDs, d.groups.size());
    for (uint32_t i = 0; i < c.numGroups; ++i)
    {
        EXPECT_EQ(c.groups[i].parentConstantIndex, d.groups[i].parent);
        EXPECT_EQ(c.groups[i].volumeIndex, d.groups[i].volumeIndex);
        EXPECT_EQ(c.groups[i].pitchIndex, d.groups[i].pitchIndex);
        EXPECT_EQ(c.groups[i].mute, d.groups[i].mute);
        EXPECT_EQ(c.groups[i].solo, d.groups[i].solo);
        EXPECT_EQ(c.groups[i].bypassEffects, d.groups[i].bypassEffects);
        EXPECT_EQ(c.groupGUIDs[i], d.groups[i].guid);
        EXPECT_STREQ(GetGroupName(c, i), d.groups[i].name.c_str());
    }
    ASSERT_EQ(c.numEffects, d.effects.size());
    ASSERT_EQ(c.numEffectGUIDs, d.effects.size());
    for (uint32_t i = 0; i < c.numEffects; ++i)
    {
        const EffectConstant& e = c.effects[i];
        EXPECT_EQ(e.type, d.effects[i].type);
        EXPECT_EQ(e.groupConstantIndex, d.effects[i].group);
        EXPECT_EQ(e.sendTargetEffectIndex, d.effects[i].sendTarget);
        EXPECT_EQ(e.wetMixLevelIndex, d.effects[i].wetMixLevelIndex);
        EXPECT_EQ(e.prevEffectIndex, d.effects[i].previous);
        EXPECT_EQ(e.bypass, d.effects[i].bypass);
        ASSERT_EQ(e.numParameters, d.effects[i].parameterIndices.size());
        for (uint32_t p = 0; p < e.numParameters; ++p)
            EXPECT_EQ(e.parameterIndices[p], d.effects[i].parameterIndices[p]);
        EXPECT_EQ(c.effectGUIDs[i], d.effects[i].guid);
    }
    EXPECT_EQ(c.numSideChainBuffers, d.numSideChainBuffers);
    ASSERT_EQ(c.numSnapshots, d.snapshots.size());
    ASSERT_EQ(c.numSnapshotGUIDs, d.snapshots.size());
    for (uint32_t i = 0; i < c.numSnapshots; ++i)
    {
        const SnapshotConstant& s = c.snapshots[i];
        const MixerSnapshotDescription& ds = d.snapshots[i];
        ASSERT_EQ(s.numValues, ds.values.size());
        for (uint32_t v = 0; v < s.numValues; ++v)
            EXPECT_EQ(s.values[v], ds.values[v]);
        ASSERT_EQ(s.numTransitionIndices, ds.transitionIndices.size());
        ASSERT_EQ(s.numTransitionTypes, ds.transitionTypes.size());
        for (uint32_t t = 0; t < s.numTransitionIndices; ++t)
        {
            EXPECT_EQ(s.transitionIndices[t], ds.transitionIndices[t]);
            EXPECT_EQ(s.transitionTypes[t], ds.transitionTypes[t]);
        }
        EXPECT_EQ(c.snapshotGUIDs[i], ds.guid);
        EXPECT_STREQ(GetSnapshotName(c, i), ds.name.c_str());
    }
    for (size_t i = 0; i < d.pluginEffectNames.size(); ++i)
        EXPECT_STREQ(GetPluginEffectName(c, kEffectTypeFirstPlugin + int32_t(i)), d.pluginEffectNames[i].c_str());
    ASSERT_EQ(c.numExposedParameterNames, d.exposedParameters.size());
    ASSERT_EQ(c.numExposedParameterIndices, d.exposedParameters.size());
    for (uint32_t i = 0; i < c.numExposedParameterIndices; ++i)
        EXPECT_EQ(c.exposedParameterIndices[i], d.exposedParameters[i].valueIndex);
}

uint32_t U32At(const Bytes& data, size_t offset, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(data[offset + size_t(i)]) << (bigEndian ? 8 * (3 - i) : 8 * i);
    return value;
}
}

TEST(AudioMixerConstantTest, NamesHashToTheStandardChecksum)
{
    // Values of the zlib and PNG checksum.
    EXPECT_EQ(MixerNameHash("Snapshot"), 0xD53B7763u);
    EXPECT_EQ(MixerNameHash("123456789"), 0xCBF43926u);
    EXPECT_EQ(MixerNameHash(""), 0u);
}

TEST(AudioMixerConstantTest, AnEmptyConstantWritesBackTheSameBytesAndHoldsNoArrays)
{
    for (bool bigEndian : { false, true })
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const Bytes data = WriteAudioMixerConstant(AudioMixerDescription(), bigEndian);
        // Eleven empty arrays and the side-chain count.
        ASSERT_EQ(data.size(), 12u * 4u);
        for (uint8_t b : data)
            EXPECT_EQ(b, 0);
        ReadConstant read;
        ASSERT_TRUE(bigEndian ? Read<true>(read, data) : Read<false>(read, data));
        const AudioMixerConstant& c = *read.constant;
        EXPECT_TRUE(c.groups.IsNull() && c.groupGUIDs.IsNull() && c.effects.IsNull() && c.effectGUIDs.IsNull());
        EXPECT_TRUE(c.snapshots.IsNull() && c.snapshotGUIDs.IsNull() && c.groupNameBuffer.IsNull());
        EXPECT_TRUE(c.snapshotNameBuffer.IsNull() && c.pluginEffectNameBuffer.IsNull());
        EXPECT_TRUE(c.exposedParameterNames.IsNull() && c.exposedParameterIndices.IsNull());
        EXPECT_EQ(c.GetNumValues(), 0u);
        std::string fault;
        EXPECT_TRUE(CheckAudioMixerConstant(c, fault)) << fault;
        EXPECT_EQ(Hex(WriteAudioMixerConstant(c, bigEndian)), Hex(data));
        EXPECT_EQ(read.allocator.Total(), 1);
    }
}

TEST(AudioMixerConstantTest, AMixerReadsTheSameFromEitherByteOrderAndWritesBackItsBytes)
{
    const AudioMixerDescription mixer = MakeMixer();
    const Bytes little = WriteAudioMixerConstant(mixer, false);
    const Bytes big = WriteAudioMixerConstant(mixer, true);
    ASSERT_EQ(little.size(), big.size());
    EXPECT_NE(Hex(little), Hex(big));
    EXPECT_EQ(U32At(little, 0, false), 4u);
    EXPECT_EQ(U32At(big, 0, true), 4u);
    {
        SCOPED_TRACE("native read");
        ReadConstant read;
        ASSERT_TRUE(Read<false>(read, little));
        ExpectMatches(*read.constant, mixer);
        EXPECT_EQ(Hex(WriteAudioMixerConstant(*read.constant, false)), Hex(little));
    }
    {
        SCOPED_TRACE("byte-swapping read");
        ReadConstant read;
        ASSERT_TRUE(Read<true>(read, big));
        ExpectMatches(*read.constant, mixer);
        EXPECT_EQ(Hex(WriteAudioMixerConstant(*read.constant, true)), Hex(big));
        std::string fault;
        EXPECT_TRUE(CheckAudioMixerConstant(*read.constant, fault)) << fault;
    }
    {
        SCOPED_TRACE("type-tree read");
        CountingAllocator built;
        AudioMixerConstant* source = BuildAudioMixerConstant(mixer, built);
        TypeTree tree(kMemTempAlloc);
        GenerateTree(*source, tree);
        ReadConstant read;
        read.constant = CreateAudioMixerConstant(read.allocator);
        ASSERT_TRUE(SafeRead(*read.constant, tree, little, 0, static_cast<kinetra::memory::Allocator*>(&read.allocator)));
        ExpectMatches(*read.constant, mixer);
        DestroyAudioMixerConstant(source, built);
        EXPECT_EQ(built.Live(), 0);
    }
}

TEST(AudioMixerConstantTest, TheStoredFormNamesItsMembersAndAlignsAfterNameBuffers)
{
    AudioMixerDescription mixer;
    mixer.groups.push_back({ "Mast", -1, 0, 0, false, false, false, OrlimGUID() });
    const Bytes data = WriteAudioMixerConstant(mixer, false);
    // groups (4 + 16), groupGUIDs (4 + 16), effects, effectGUIDs, side chains, snapshots,
    // snapshotGUIDs (4 each), then the 5-byte name buffer and 3 bytes of alignment.
    const size_t names = 4 + 16 + 4 + 16 + 5 * 4;
    ASSERT_EQ(data.size(), names + 4 + 8 + 4 * 4);
    EXPECT_EQ(U32At(data, names, false), 5u);
    EXPECT_EQ(std::memcmp(&data[names + 4], "Mast\0\0\0\0", 8), 0);
    // The flags of the group are followed by one byte of alignment.
    EXPECT_EQ(U32At(data, 4, false), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(data, 16, false), 0u);

    CountingAllocator allocator;
    AudioMixerConstant* constant = BuildAudioMixerConstant(MakeMixer(), allocator);
    TypeTree tree(kMemTempAlloc);
    GenerateTree(*constant, tree);
    DestroyAudioMixerConstant(constant, allocator);
    const TypeTreeIterator root = tree.Root();
    const char* const expected[] = { "groups", "groupGUIDs", "effects", "effectGUIDs", "numSideChainBuffers", "snapshots",
                                     "snapshotGUIDs", "groupNameBuffer", "snapshotNameBuffer", "pluginEffectNameBuffer",
                                     "exposedParameterNames", "exposedParameterIndices" };
    std::vector<std::string> found;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        found.push_back(child.Name());
    EXPECT_EQ(found, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST(AudioMixerConstantTest, LookupsByNameAndGUIDFindTheFirstMatch)
{
    AudioMixerDescription mixer = MakeMixer();
    mixer.snapshots.push_back(mixer.snapshots[0]);
    mixer.snapshots.back().guid = OrlimGUID(99, 0, 0, 0);
    mixer.exposedParameters.push_back({ "SFXVolume", 4 });
    CountingAllocator allocator;
    AudioMixerConstant* c = BuildAudioMixerConstant(mixer, allocator);
    EXPECT_EQ(c->snapshots[0].nameHash, 0xD53B7763u);
    EXPECT_EQ(GetSnapshotIndex(*c, "Snapshot"), 0);
    EXPECT_EQ(GetSnapshotIndex(*c, "Quiet"), 1);
    EXPECT_EQ(GetSnapshotIndex(*c, "quiet"), -1);
    EXPECT_EQ(GetSnapshotIndex(*c, ""), -1);
    EXPECT_EQ(GetExposedPropertyIndex(*c, "SFXVolume"), 0);
    EXPECT_EQ(GetExposedPropertyIndex(*c, "MusicPitch"), 1);
    EXPECT_EQ(GetExposedPropertyIndex(*c, "Nothing"), -1);
    EXPECT_TRUE(ValidateSnapshotIndex(*c, 2));
    EXPECT_FALSE(ValidateSnapshotIndex(*c, 3));
    EXPECT_FALSE(ValidateSnapshotIndex(*c, -1));
    EXPECT_EQ(FindGroupIndex(*c, OrlimGUID(9, 10, 11, 12)), 2);
    EXPECT_EQ(FindGroupIndex(*c, OrlimGUID(9, 10, 11, 13)), -1);
    EXPECT_EQ(FindEffectIndex(*c, OrlimGUID(23, 0, 0, 1)), 3);
    EXPECT_EQ(GetGroupName(*c, 4), nullptr);
    EXPECT_EQ(GetPluginEffectName(*c, kEffectTypeFirstPlugin + 2), nullptr);
    EXPECT_EQ(GetPluginEffectName(*c, 5), nullptr);
    DestroyAudioMixerConstant(c, allocator);
}

TEST(AudioMixerConstantTest, DestroyingAReadConstantReleasesEveryArray)
{
    const AudioMixerDescription mixer = MakeMixer();
    const Bytes data = WriteAudioMixerConstant(mixer, true);
    CountingAllocator allocator;
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    ASSERT_TRUE(ReadStream<true>(*constant, data, 0, nullptr, static_cast<kinetra::memory::Allocator*>(&allocator)));
    // The record, its eleven arrays, one parameter array, two snapshots' values and
    // the second snapshot's two override arrays.
    EXPECT_EQ(allocator.Total(), 1 + 11 + 1 + 2 + 2);
    DestroyAudioMixerConstant(constant, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(AudioMixerConstantTest, TheCheckRefusesDataThatWouldIndexOutsideItsArrays)
{
    struct Case
    {
        const char* what;
        void (*damage)(AudioMixerDescription&);
        const char* fault;
    };
    const Case cases[] = {
        { "master with a parent", [](AudioMixerDescription& m) { m.groups[0].parent = 1; }, "group 0 has the parent 1" },
        { "parent beyond the groups", [](AudioMixerDescription& m) { m.groups[2].parent = 4; }, "group 2 has the parent 4" },
        { "own parent", [](AudioMixerDescription& m) { m.groups[2].parent = 2; }, "group 2 has the parent 2" },
        { "parent cycle", [](AudioMixerDescription& m) { m.groups[1].parent = 2; }, "does not lead to the master group" },
        { "volume beyond the values", [](AudioMixerDescription& m) { m.groups[3].volumeIndex = 13; }, "group 3 names a value" },
        { "snapshots of unequal length", [](AudioMixerDescription& m) { m.snapshots[1].values.pop_back(); }, "snapshot 1 holds 12 values" },
        { "unknown curve", [](AudioMixerDescription& m) { m.snapshots[1].transitionTypes[0] = 6; }, "transition override 0" },
        { "override beyond the values", [](AudioMixerDescription& m) { m.snapshots[1].transitionIndices[2] = 13; }, "transition override 2" },
        { "unpaired overrides", [](AudioMixerDescription& m) { m.snapshots[1].transitionTypes.pop_back(); }, "differ in length" },
        { "effect beyond the groups", [](AudioMixerDescription& m) { m.effects[0].group = 4; }, "effect 0 belongs to the group 4" },
        { "wet level beyond the values", [](AudioMixerDescription& m) { m.effects[1].wetMixLevelIndex = 20; }, "effect 1 names a wet level" },
        { "parameter beyond the values", [](AudioMixerDescription& m) { m.effects[3].parameterIndices[1] = 13; }, "parameter 1 of effect 3" },
        { "previous effect of another group", [](AudioMixerDescription& m) { m.effects[3].previous = 0; }, "effect 3 follows the effect 0" },
        { "send to a fader", [](AudioMixerDescription& m) { m.effects[1].sendTarget = 0; }, "effect 1 sends to the effect 0" },
        { "send beyond the effects", [](AudioMixerDescription& m) { m.effects[1].sendTarget = 4; }, "effect 1 sends to the effect 4" },
        { "unnamed plug-in", [](AudioMixerDescription& m) { m.effects[3].type = kEffectTypeFirstPlugin + 2; }, "names plug-in 2 of 2" },
        { "too few side chains", [](AudioMixerDescription& m) { m.numSideChainBuffers = 0; }, "1 effects own a side-chain buffer" },
        { "exposed value beyond the values", [](AudioMixerDescription& m) { m.exposedParameters[1].valueIndex = 13; }, "exposed parameter 1" },
        { "two owners for one buffer", [](AudioMixerDescription& m) { m.effects[0].type = kEffectTypeDuckVolume; }, "2 effects own" },
    };
    {
        CountingAllocator allocator;
        AudioMixerConstant* good = BuildAudioMixerConstant(MakeMixer(), allocator);
        std::string fault;
        EXPECT_TRUE(CheckAudioMixerConstant(*good, fault)) << fault;
        // One count held per array: a pair stored with two lengths is refused.
        good->numGroupGUIDs = 3;
        EXPECT_FALSE(CheckAudioMixerConstant(*good, fault));
        EXPECT_NE(fault.find("differ in length"), std::string::npos) << fault;
        good->numGroupGUIDs = 4;
        good->groupNameBufferSize = 10; // "Master\0SFX" without its last NUL
        EXPECT_FALSE(CheckAudioMixerConstant(*good, fault));
        good->groupNameBufferSize = 11; // "Master\0SFX\0": two of four names
        EXPECT_FALSE(CheckAudioMixerConstant(*good, fault));
        EXPECT_NE(fault.find("holds 2 names where 4"), std::string::npos) << fault;
        DestroyAudioMixerConstant(good, allocator);
    }
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        AudioMixerDescription mixer = MakeMixer();
        test.damage(mixer);
        ReadConstant read;
        ASSERT_TRUE(Read<true>(read, WriteAudioMixerConstant(mixer, true)));
        std::string fault;
        EXPECT_FALSE(CheckAudioMixerConstant(*read.constant, fault));
        EXPECT_NE(fault.find(test.fault), std::string::npos) << fault;
    }
}

TEST(AudioMixerConstantTest, CutDataStopsAtItsEndAndReleasesWhatWasRead)
{
    const Bytes data = WriteAudioMixerConstant(MakeMixer(), false);
    // Cut bytes are outside input: the reader says what it cannot read.
    AllowLogged cutShort(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    for (size_t length = 0; length < data.size(); length += 7)
    {
        Bytes cut(kMemTempAlloc);
        cut.assign(data.begin(), data.begin() + length);
        ReadConstant read;
        EXPECT_FALSE(Read<false>(read, cut)) << length;
        DestroyAudioMixerConstant(read.constant, read.allocator);
        read.constant = nullptr;
        EXPECT_EQ(read.allocator.Live(), 0) << length;
    }
}
