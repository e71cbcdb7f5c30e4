/*
 * Reads a mixer constant from arbitrary bytes with one of three readers, then follows its indices
 * if the load check accepts it. The check stands between reading and use: the walk indexes arrays
 * straight from the stored values and depends on the check having refused bad ones. An accepted
 * constant is also written out again. One allocator serves the creation, the reading and the
 * destruction of the constant, so it has to outlive it. The seeds are a single described mixer,
 * written once for each reader.
 */
#include "Fuzz/AudioMixerConstantFuzzTarget.h"

#include <algorithm>
#include <cstring>
#include "Fuzz/FuzzSeeds.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Tools/AudioMixerWriter/AudioMixerConstantWriter.h"

using namespace audio::mixer;

namespace
{
// The value indices used here run from 0 to 11 without a gap: 0 to 7 for the volume and pitch of
// the four groups, 8 for the send's wet level, 9 and 10 for the duck effect and 11 for the
// plug-in. That is why each snapshot holds 12 values; a new index needs longer snapshots.
AudioMixerDescription SeedMixer()
{
    AudioMixerDescription mixer;
    mixer.groups = {
        { "Master", -1, 0, 1, false, false, false, OrlimGUID(1, 2, 3, 4) },
        { "SFX", 0, 2, 3, true, false, false, OrlimGUID(5, 6, 7, 8) },
        { "Steps", 1, 4, 5, false, true, false, OrlimGUID(9, 10, 11, 12) },
        { "Music", 0, 6, 7, false, false, true, OrlimGUID(13, 14, 15, 16) },
    };
    MixerEffectDescription send;
    send.type = kEffectTypeSend;
    send.group = 1;
    // An index into mixer.effects, where 1 is the duck effect, so the order of that list matters.
    // The plug-in's previous index below names the same effect.
    send.sendTarget = 1;
    send.wetMixLevelIndex = 8;
    MixerEffectDescription duck;
    duck.type = kEffectTypeDuckVolume;
    duck.group = 3;
    duck.parameterIndices = { 9, 10 };
    MixerEffectDescription plugin;
    plugin.type = kEffectTypeFirstPlugin;
    plugin.group = 3;
    plugin.previous = 1;
    plugin.parameterIndices = { 11 };
    mixer.effects = { send, duck, plugin };
    mixer.numSideChainBuffers = 1;
    // In the second snapshot the transition indices and types pair up by position: value 0 has
    // type 5 and value 2 has type 1.
    mixer.snapshots = {
        { "Snapshot", std::vector<float>(12, 0.0f), {}, {}, OrlimGUID(30, 31, 32, 33) },
        { "Quiet", std::vector<float>(12, -80.0f), { 0, 2 }, { 5, 1 }, OrlimGUID(40, 41, 42, 43) },
    };
    mixer.pluginEffectNames = { "Test Gain" };
    // Exposes value 2, the volume of the SFX group.
    mixer.exposedParameters = { { "SFXVolume", 2 } };
    return mixer;
}

// Snapshot values are decibels and may be negative or not a number: read their bits,
// never convert them.
uint32_t ValueBits(float value)
{
    // Converting a float such as -80.0f to an unsigned integer is undefined behaviour in C++,
    // while copying its four bytes is defined for any value.
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Touches what a build and an update would reach.
void Walk(const AudioMixerConstant& c)
{
    // Volatile keeps the compiler from dropping the reads below as unused. The sum itself has no
    // meaning.
    volatile uint32_t sink = 0;
    const uint32_t numValues = c.GetNumValues();
    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        sink = sink + uint32_t(GetGroupName(c, g)[0]) + c.groupGUIDs[g].data[0];
        // Climbs to the root at index 0: from group 2 under group 1 under group 0 it adds 2, then
        // 1, and stops. It ends only if the parent links hold no loop, and a parent of -1 on any
        // other group would turn into a huge index, so the check must have refused both.
        for (uint32_t at = g; at != 0; at = uint32_t(c.groups[at].parentConstantIndex))
            sink = sink + at;
        for (uint32_t s = 0; s < c.numSnapshots; ++s)
            sink = sink + ValueBits(c.snapshots[s].values[c.groups[g].volumeIndex]) + ValueBits(c.snapshots[s].values[c.groups[g].pitchIndex]);
    }
    for (uint32_t e = 0; e < c.numEffects; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        sink = sink + c.groups[effect.groupConstantIndex].volumeIndex + c.effectGUIDs[e].data[1];
        // Both links are optional, and kNoIndex must be tested before indexing because it stands
        // for no effect at all.
        if (effect.sendTargetEffectIndex != kNoIndex)
            sink = sink + uint32_t(c.effects[effect.sendTargetEffectIndex].type);
        if (effect.prevEffectIndex != kNoIndex)
            sink = sink + uint32_t(c.effects[effect.prevEffectIndex].type);
        // Types below the first plug-in are built in and have no entry among the plug-in names.
        if (effect.type >= kEffectTypeFirstPlugin)
            sink = sink + uint32_t(GetPluginEffectName(c, effect.type)[0]);
        for (uint32_t p = 0; p < effect.numParameters; ++p)
            sink = sink + (effect.parameterIndices[p] < numValues ? 1u : 0u);
    }
    for (uint32_t s = 0; s < c.numSnapshots; ++s)
    {
        sink = sink + uint32_t(GetSnapshotName(c, s)[0]);
        // The values come from snapshot 0 whichever snapshot owns the transitions. Snapshot 0
        // exists whenever this loop runs, since s is below the snapshot count.
        for (uint32_t t = 0; t < c.snapshots[s].numTransitionIndices; ++t)
            sink = sink + ValueBits(c.snapshots[0].values[c.snapshots[s].transitionIndices[t]]) + c.snapshots[s].transitionTypes[t];
    }
    for (uint32_t x = 0; x < c.numExposedParameterIndices; ++x)
        sink = sink + c.exposedParameterNames[x] + c.exposedParameterIndices[x];
    // These names come from the seed, and a changed input may lack them. The results are cast and
    // summed but not used as indices, so a lookup that finds nothing does no harm here.
    sink = sink + uint32_t(GetSnapshotIndex(c, "Snapshot")) + uint32_t(GetExposedPropertyIndex(c, "SFXVolume"));
}

// Reads the fields in their fixed order with no description of the layout; kSwap selects the
// byte-swapping reader. The allocator has to be set as user data before the transfer starts.
template<bool kSwap>
void ReadStreamed(AudioMixerConstant& constant, const dynamic_array<uint8_t>& data, kinetra::memory::Allocator& allocator)
{
    MemoryCacheReader source(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(0, kMemTempAlloc);
    reader.SetUserData(&allocator);
    cache.InitRead(source, 0, data.size());
    constant.Transfer(reader);
    cache.End();
}

void ReadWithTree(AudioMixerConstant& constant, const dynamic_array<uint8_t>& data, kinetra::memory::Allocator& allocator)
{
    TypeTree tree(kMemTempAlloc);
    {
        // A throwaway object that is transferred only to record the running layout in the tree.
        // The input therefore supplies field bytes and never the tree itself.
        AudioMixerConstant shape;
        ProxyTransfer proxy(tree, 0, &shape, int(sizeof(shape)));
        proxy.BeginTransfer("Base", AudioMixerConstant::GetTypeString(), &shape, 0);
        shape.Transfer(proxy);
        proxy.EndTransfer();
    }
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
    reader.SetUserData(&allocator);
    cache.InitRead(source, 0, data.size());
    ConversionFunction* converter;
    // Fields are read only when the root matches. Otherwise the constant stays as it was created,
    // EndTransfer is skipped along with its BeginTransfer, and the cache is still ended below.
    if (reader.BeginTransfer("Base", AudioMixerConstant::GetTypeString(), &converter, true) > 0)
    {
        constant.Transfer(reader);
        reader.EndTransfer();
    }
    cache.End();
}
}

void FuzzAudioMixerConstantOnce(const uint8_t* bytes, size_t size)
{
    if (size < 1)
        return;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes + 1, bytes + size);
    kinetra::memory::KinetraAllocator allocator(kMemAudio);
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    if (constant == nullptr)
        return;
    // The first byte is used twice: modulo 3 for the reader, and its lowest bit for the byte order
    // of the rewrite. A first byte of 4 reads swapped and writes unswapped, and 1 swaps both
    // times.
    switch (bytes[0] % 3)
    {
        case 0: ReadStreamed<false>(*constant, data, allocator); break;
        case 1: ReadStreamed<true>(*constant, data, allocator); break;
        default: ReadWithTree(*constant, data, allocator); break;
    }
    std::string fault;
    if (CheckAudioMixerConstant(*constant, fault))
    {
        Walk(*constant);
        WriteAudioMixerConstant(*constant, (bytes[0] & 1) != 0);
    }
    // Reached whether or not the check passed, so a refused constant is freed as well.
    DestroyAudioMixerConstant(constant, allocator);
}

std::vector<std::vector<uint8_t> > AudioMixerConstantFuzzSeeds()
{
    const AudioMixerDescription mixer = SeedMixer();
    std::vector<std::vector<uint8_t> > seeds;
    for (uint8_t reader = 0; reader < 3; ++reader)
    {
        // Only reader 1 expects swapped bytes. The native and the tree reader get the same data
        // behind different first bytes.
        const dynamic_array<uint8_t> data = WriteAudioMixerConstant(mixer, reader == 1);
        std::vector<uint8_t> seed(data.size() + 1);
        seed[0] = reader;
        std::copy(data.begin(), data.end(), seed.begin() + 1);
        seeds.push_back(seed);
    }
    return seeds;
}

bool WriteAudioMixerConstantFuzzSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, AudioMixerConstantFuzzSeeds());
}
