/*
 * Copies a mixer description into one constant whose arrays hang off offset pointers, then streams
 * that constant into bytes in the chosen byte order. Building and writing are separate steps: a
 * caller may build a constant to hand to a mixer, write one it already has, or go from description
 * to bytes in one call. All arrays of a constant come from the allocator passed to the build,
 * which is also needed to destroy it.
 */
#include "Tools/AudioMixerWriter/AudioMixerConstantWriter.h"

#include <cstring>
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/kinetra/memory/allocator.h"

using namespace audio::mixer;

namespace
{
// Copies the elements into allocator memory and points the offset pointer at the copy, so the
// source may be a temporary. Alignment is raised to at least 4, which makes byte and char arrays
// start on a four-byte boundary too.
template<class T>
void SetArray(kinetra::memory::Allocator& allocator, uint32_t& count, OffsetPtr<T>& data, const T* source, size_t size)
{
    count = uint32_t(size);
    T* elements = kinetra::memory::ConstructArray<T>(allocator, size, alignof(T) < 4 ? 4 : alignof(T));
    for (size_t i = 0; elements != nullptr && i < size; ++i)
        elements[i] = source[i];
    data.Set(elements);
}

template<class T>
void SetArray(kinetra::memory::Allocator& allocator, uint32_t& count, OffsetPtr<T>& data, const std::vector<T>& source)
{
    SetArray(allocator, count, data, source.data(), source.size());
}

// Packs the names end to end, each with its terminating zero, and the stored size counts those
// zeros: "Master" and "SFX" give 7 + 4 = 11 bytes. No offsets are kept, so a name is found only by
// its position, and an empty name still takes one byte.
void SetNames(kinetra::memory::Allocator& allocator, uint32_t& size, OffsetPtr<char>& data, const std::vector<std::string>& names)
{
    std::vector<char> buffer;
    for (const std::string& name : names)
        buffer.insert(buffer.end(), name.c_str(), name.c_str() + name.size() + 1);
    SetArray(allocator, size, data, buffer);
}

// Records holding offset pointers cannot be copied; they are filled in place.
template<class T>
T* MakeRecords(kinetra::memory::Allocator& allocator, uint32_t& count, OffsetPtr<T>& data, size_t size)
{
    count = uint32_t(size);
    T* records = kinetra::memory::ConstructArray<T>(allocator, size, alignof(T) < 4 ? 4 : alignof(T));
    data.Set(records);
    return records;
}
}

// Returns null when the constant itself cannot be created. Parent, group, effect and value indices
// are copied as given, so the description has to be consistent in itself before it comes here.
AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerDescription& description, kinetra::memory::Allocator& allocator)
{
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    if (constant == nullptr)
        return nullptr;

    std::vector<GroupConstant> groups;
    std::vector<OrlimGUID> groupGUIDs;
    std::vector<std::string> groupNames;
    for (const MixerGroupDescription& group : description.groups)
    {
        // Record, GUID and name go into three parallel arrays. Position i must mean the same group
        // in all of them, so a new per-group array has to be filled in this loop as well.
        GroupConstant record;
        record.parentConstantIndex = group.parent;
        record.volumeIndex = group.volumeIndex;
        record.pitchIndex = group.pitchIndex;
        record.mute = group.mute;
        record.solo = group.solo;
        record.bypassEffects = group.bypassEffects;
        groups.push_back(record);
        groupGUIDs.push_back(group.guid);
        groupNames.push_back(group.name);
    }
    SetArray(allocator, constant->numGroups, constant->groups, groups);
    SetArray(allocator, constant->numGroupGUIDs, constant->groupGUIDs, groupGUIDs);
    SetNames(allocator, constant->groupNameBufferSize, constant->groupNameBuffer, groupNames);

    std::vector<OrlimGUID> effectGUIDs;
    // Effect records hold an offset pointer to their parameter indices, so the array is allocated
    // first and each record is then filled where it will stay.
    EffectConstant* effects = MakeRecords(allocator, constant->numEffects, constant->effects, description.effects.size());
    for (size_t i = 0; effects != nullptr && i < description.effects.size(); ++i)
    {
        const MixerEffectDescription& effect = description.effects[i];
        EffectConstant& record = effects[i];
        record.type = effect.type;
        record.groupConstantIndex = effect.group;
        record.sendTargetEffectIndex = effect.sendTarget;
        record.wetMixLevelIndex = effect.wetMixLevelIndex;
        record.prevEffectIndex = effect.previous;
        record.bypass = effect.bypass;
        SetArray(allocator, record.numParameters, record.parameterIndices, effect.parameterIndices);
        effectGUIDs.push_back(effect.guid);
    }
    SetArray(allocator, constant->numEffectGUIDs, constant->effectGUIDs, effectGUIDs);
    constant->numSideChainBuffers = description.numSideChainBuffers;

    std::vector<OrlimGUID> snapshotGUIDs;
    std::vector<std::string> snapshotNames;
    SnapshotConstant* snapshots = MakeRecords(allocator, constant->numSnapshots, constant->snapshots, description.snapshots.size());
    for (size_t i = 0; snapshots != nullptr && i < description.snapshots.size(); ++i)
    {
        const MixerSnapshotDescription& snapshot = description.snapshots[i];
        SnapshotConstant& record = snapshots[i];
        // A snapshot's name is stored twice: as a hash in its record and as text in the name
        // buffer filled after the loop.
        record.nameHash = MixerNameHash(snapshot.name.c_str());
        SetArray(allocator, record.numValues, record.values, snapshot.values);
        SetArray(allocator, record.numTransitionTypes, record.transitionTypes, snapshot.transitionTypes);
        SetArray(allocator, record.numTransitionIndices, record.transitionIndices, snapshot.transitionIndices);
        snapshotGUIDs.push_back(snapshot.guid);
        snapshotNames.push_back(snapshot.name);
    }
    SetArray(allocator, constant->numSnapshotGUIDs, constant->snapshotGUIDs, snapshotGUIDs);
    SetNames(allocator, constant->snapshotNameBufferSize, constant->snapshotNameBuffer, snapshotNames);
    SetNames(allocator, constant->pluginEffectNameBufferSize, constant->pluginEffectNameBuffer, description.pluginEffectNames);

    // Exposed parameters keep no name text here, just the hash. Hash and value index sit at the
    // same position of two arrays, so { "Volume", 2 } as the first entry gives its hash and the
    // index 2, both at position 0.
    std::vector<uint32_t> exposedNames;
    std::vector<uint32_t> exposedIndices;
    for (const MixerExposedParameterDescription& parameter : description.exposedParameters)
    {
        exposedNames.push_back(MixerNameHash(parameter.name.c_str()));
        exposedIndices.push_back(parameter.valueIndex);
    }
    SetArray(allocator, constant->numExposedParameterNames, constant->exposedParameterNames, exposedNames);
    SetArray(allocator, constant->numExposedParameterIndices, constant->exposedParameterIndices, exposedIndices);
    return constant;
}

namespace
{
// Runs the constant's own transfer through a cached writer that ends in data. The order matters:
// the cache needs its sink before the transfer starts, and CompleteWriting must follow the
// transfer so that data is complete when it is returned.
template<bool kSwap>
dynamic_array<uint8_t> Write(AudioMixerConstant& constant)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter sink(data);
    StreamedBinaryWrite<kSwap> writer;
    CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    constant.Transfer(writer);
    cache.CompleteWriting();
    return data;
}
}

dynamic_array<uint8_t> WriteAudioMixerConstant(const AudioMixerConstant& constant, bool bigEndian)
{
    // The writer only reads, but transfers take their object by reference.
    AudioMixerConstant& source = const_cast<AudioMixerConstant&>(constant);
    // Swapping yields big-endian bytes on a little-endian host, the case this choice is written
    // for.
    return bigEndian ? Write<true>(source) : Write<false>(source);
}

dynamic_array<uint8_t> WriteAudioMixerConstant(const AudioMixerDescription& description, bool bigEndian)
{
    // The constant lives in this local allocator and is destroyed before returning; only the
    // written bytes leave. If no constant could be built, the result is an empty array.
    kinetra::memory::KinetraAllocator allocator(kMemTempAlloc);
    AudioMixerConstant* constant = BuildAudioMixerConstant(description, allocator);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    if (constant != nullptr)
        data = WriteAudioMixerConstant(*constant, bigEndian);
    DestroyAudioMixerConstant(constant, allocator);
    return data;
}
