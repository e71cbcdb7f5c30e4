/*
 * Moves a mixer's signal graph to and from its stored form, checks it, looks up items in it and
 * releases it. The Transfer functions fix the order of the stored fields, with each array's count
 * ahead of its elements. After a read, CheckAudioMixerConstant has to pass before an index from
 * one array is used in another, because the lookups return bare positions and do not check the
 * links between records. Names exist twice: as CRC hashes, which the searches compare, and as text
 * in NUL-separated buffers, which the name getters read.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <array>
#include <cstring>
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace audio
{
namespace mixer
{
// The order of these calls is the order in the stored data, so moving, adding or removing one
// changes the format for this record.
template<class TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(parentConstantIndex, "parentConstantIndex");
    transfer.Transfer(volumeIndex, "volumeIndex");
    transfer.Transfer(pitchIndex, "pitchIndex");
    transfer.Transfer(mute, "mute");
    transfer.Transfer(solo, "solo");
    transfer.Transfer(bypassEffects, "bypassEffects");
    // Three 4-byte fields and three one-byte flags come to 15 bytes; without this step the next
    // record would start off a 4-byte boundary.
    AlignBlobStream(transfer);
}
// The template body is visible only in this source file, so the versions other files link against
// have to be instantiated here.
KINETRA_INSTANTIATE_TRANSFER(GroupConstant)

template<class TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(type, "type");
    transfer.Transfer(groupConstantIndex, "groupConstantIndex");
    transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
    transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
    transfer.Transfer(prevEffectIndex, "prevEffectIndex");
    transfer.Transfer(bypass, "bypass");
    // The single flag ends the fixed part at an odd offset, 5 * 4 + 1 = 21 bytes, and a 4-byte
    // count follows.
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, numParameters, "numParameters", parameterIndices, "parameterIndices");
}
KINETRA_INSTANTIATE_TRANSFER(EffectConstant)

template<class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    // The hash is stored, not worked out from the snapshot name buffer, and GetSnapshotIndex
    // compares this field alone. Renaming a snapshot therefore means updating both.
    transfer.Transfer(nameHash, "nameHash");
    TransferBlobCountedArray(transfer, numValues, "numValues", values, "values");
    // Types and indices are two halves of one list: entry t gives the value slot
    // transitionIndices[t] the curve transitionTypes[t].
    TransferBlobCountedArray(transfer, numTransitionTypes, "numTransitionTypes", transitionTypes, "transitionTypes");
    TransferBlobCountedArray(transfer, numTransitionIndices, "numTransitionIndices", transitionIndices, "transitionIndices");
}
KINETRA_INSTANTIATE_TRANSFER(SnapshotConstant)

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, numGroups, "numGroups", groups, "groups");
    TransferBlobCountedArray(transfer, numGroupGUIDs, "numGroupGUIDs", groupGUIDs, "groupGUIDs");
    TransferBlobCountedArray(transfer, numEffects, "numEffects", effects, "effects");
    TransferBlobCountedArray(transfer, numEffectGUIDs, "numEffectGUIDs", effectGUIDs, "effectGUIDs");
    // A bare count with no array behind it; the check compares it with the number of effects that
    // own a side-chain buffer.
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    TransferBlobCountedArray(transfer, numSnapshots, "numSnapshots", snapshots, "snapshots");
    TransferBlobCountedArray(transfer, numSnapshotGUIDs, "numSnapshotGUIDs", snapshotGUIDs, "snapshotGUIDs");
    TransferBlobCountedArray(transfer, groupNameBufferSize, "groupNameBufferSize", groupNameBuffer, "groupNameBuffer");
    // Text can end at any byte, so the stream is realigned before the next 4-byte count. One name
    // such as Master takes 7 bytes with its terminator.
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, snapshotNameBufferSize, "snapshotNameBufferSize", snapshotNameBuffer, "snapshotNameBuffer");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, pluginEffectNameBufferSize, "pluginEffectNameBufferSize", pluginEffectNameBuffer, "pluginEffectNameBuffer");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, numExposedParameterNames, "numExposedParameterNames", exposedParameterNames, "exposedParameterNames");
    TransferBlobCountedArray(transfer, numExposedParameterIndices, "numExposedParameterIndices", exposedParameterIndices, "exposedParameterIndices");
}
KINETRA_INSTANTIATE_TRANSFER(AudioMixerConstant)

AudioMixerConstant* CreateAudioMixerConstant(kinetra::memory::Allocator& allocator)
{
    return kinetra::memory::Construct<AudioMixerConstant>(allocator);
}

// Works from the inside out: arrays nested in effects and snapshots can be reached only through
// their parent array, and that only through the record, so each holder is released after what it
// holds.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, kinetra::memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    using kinetra::memory::Release;
    // The count alone is not enough to go by. A read that ran out of memory leaves a non-zero
    // count with a null array, and such a constant must still be destroyable.
    for (uint32_t i = 0; i < constant->numEffects && !constant->effects.IsNull(); ++i)
        Release(allocator, constant->effects[i].parameterIndices.Get());
    Release(allocator, constant->effects.Get());
    Release(allocator, constant->effectGUIDs.Get());
    for (uint32_t i = 0; i < constant->numSnapshots && !constant->snapshots.IsNull(); ++i)
    {
        SnapshotConstant& snapshot = constant->snapshots[i];
        Release(allocator, snapshot.values.Get());
        Release(allocator, snapshot.transitionTypes.Get());
        Release(allocator, snapshot.transitionIndices.Get());
    }
    Release(allocator, constant->snapshots.Get());
    Release(allocator, constant->snapshotGUIDs.Get());
    Release(allocator, constant->groups.Get());
    Release(allocator, constant->groupGUIDs.Get());
    Release(allocator, constant->groupNameBuffer.Get());
    Release(allocator, constant->snapshotNameBuffer.Get());
    Release(allocator, constant->pluginEffectNameBuffer.Get());
    Release(allocator, constant->exposedParameterNames.Get());
    Release(allocator, constant->exposedParameterIndices.Get());
    // Last, because every pointer used above is stored inside this record.
    Release(allocator, constant);
}

namespace
{
// A stored non-zero count whose memory could not be had.
bool Missing(uint32_t count, bool isNull)
{
    return count != 0 && isNull;
}

// Counts terminators, not text: two names with a NUL after each give 2, an empty name still
// counts, and a trailing piece without a NUL does not.
uint32_t CountNames(const char* buffer, uint32_t size)
{
    uint32_t names = 0;
    for (uint32_t i = 0; i < size; ++i)
        names += buffer[i] == '\0';
    return names;
}

// The effect types that need a side-chain buffer of their own. A send is not among them, since it
// writes into a buffer its target reads.
bool IsSideChainOwner(int32_t type)
{
    return type == kEffectTypeDuckVolume || type == kEffectTypeReceive;
}

// Plug-ins may be side-chain targets too; only their definition can tell.
bool CanReceive(int32_t type)
{
    return IsSideChainOwner(type) || type >= kEffectTypeFirstPlugin;
}

// Surplus names are accepted; only too few is a fault. With size 0 the buffer is never read, so it
// may be null, and it passes if no names are needed.
bool CheckNameBuffer(const char* what, const char* buffer, uint32_t size, uint32_t needed, std::string& fault)
{
    // Tested before counting, so that a buffer which passes never lets a name run past its end.
    if (size != 0 && buffer[size - 1] != '\0')
    {
        fault = Format("the %s name buffer does not end its last name", what);
        return false;
    }
    const uint32_t names = size != 0 ? CountNames(buffer, size) : 0;
    if (names < needed)
    {
        fault = Format("the %s name buffer holds %u names where %u are needed", what, names, needed);
        return false;
    }
    return true;
}
}

// The stages depend on one another: null arrays first, then pair lengths, then the indices, so
// that each loop reads only what an earlier stage has established. It stops at the first fault and
// leaves the text untouched on success.
bool CheckAudioMixerConstant(const AudioMixerConstant& c, std::string& fault)
{
    if (Missing(c.numGroups, c.groups.IsNull()) || Missing(c.numGroupGUIDs, c.groupGUIDs.IsNull())
        || Missing(c.numEffects, c.effects.IsNull()) || Missing(c.numEffectGUIDs, c.effectGUIDs.IsNull())
        || Missing(c.numSnapshots, c.snapshots.IsNull()) || Missing(c.numSnapshotGUIDs, c.snapshotGUIDs.IsNull())
        || Missing(c.groupNameBufferSize, c.groupNameBuffer.IsNull()) || Missing(c.snapshotNameBufferSize, c.snapshotNameBuffer.IsNull())
        || Missing(c.pluginEffectNameBufferSize, c.pluginEffectNameBuffer.IsNull())
        || Missing(c.numExposedParameterNames, c.exposedParameterNames.IsNull())
        || Missing(c.numExposedParameterIndices, c.exposedParameterIndices.IsNull()))
    {
        fault = "an array could not be allocated";
        return false;
    }
    // An index found in one array of a pair is used in the other: FindGroupIndex searches
    // groupGUIDs, and its result selects an entry of groups.
    if (c.numGroupGUIDs != c.numGroups || c.numEffectGUIDs != c.numEffects || c.numSnapshotGUIDs != c.numSnapshots
        || c.numExposedParameterIndices != c.numExposedParameterNames)
    {
        fault = "two arrays that describe the same items differ in length";
        return false;
    }

    // Snapshot 0 sets the length for all. Without snapshots this is 0, every value index below is
    // then out of range, and a constant that has groups is refused.
    const uint32_t numValues = c.GetNumValues();
    for (uint32_t s = 0; s < c.numSnapshots; ++s)
    {
        const SnapshotConstant& snapshot = c.snapshots[s];
        if (Missing(snapshot.numValues, snapshot.values.IsNull()) || Missing(snapshot.numTransitionTypes, snapshot.transitionTypes.IsNull())
            || Missing(snapshot.numTransitionIndices, snapshot.transitionIndices.IsNull()))
        {
            fault = "an array could not be allocated";
            return false;
        }
        if (snapshot.numValues != numValues)
        {
            fault = Format("snapshot %u holds %u values where snapshot 0 holds %u", s, snapshot.numValues, numValues);
            return false;
        }
        if (snapshot.numTransitionTypes != snapshot.numTransitionIndices)
        {
            fault = Format("the transition overrides of snapshot %u differ in length", s);
            return false;
        }
        // Both fields are unsigned, so upper bounds are enough: curves 0 to 5 pass and 6 fails.
        for (uint32_t t = 0; t < snapshot.numTransitionIndices; ++t)
        {
            if (snapshot.transitionIndices[t] >= numValues || snapshot.transitionTypes[t] > kLastTransitionType)
            {
                fault = Format("transition override %u of snapshot %u is out of range", t, s);
                return false;
            }
        }
    }

    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        const GroupConstant& group = c.groups[g];
        // Group 0 is the master and must have parent -1; any other group needs a different,
        // existing group. A parent may come later in the array, so group 1 under group 2 is
        // accepted. The sign is tested before the cast, which would turn -1 into 4294967295.
        const bool parentOk = g == 0 ? group.parentConstantIndex == -1
            : group.parentConstantIndex >= 0 && uint32_t(group.parentConstantIndex) < c.numGroups && uint32_t(group.parentConstantIndex) != g;
        if (!parentOk)
        {
            fault = Format("group %u has the parent %d", g, group.parentConstantIndex);
            return false;
        }
        if (group.volumeIndex >= numValues || group.pitchIndex >= numValues)
        {
            fault = Format("group %u names a value beyond the %u values", g, numValues);
            return false;
        }
    }
    // Every group must reach the master group: a stored cycle would never end a walk up.
    for (uint32_t g = 1; g < c.numGroups; ++g)
    {
        uint32_t at = g;
        uint32_t steps = 0;
        // A valid path takes at most numGroups - 1 steps, so the limit stops only cycles. With
        // three groups where 1 and 2 name each other, the walk from 1 goes 2, 1, 2 and stops
        // there, not at 0. The parents are already known to be in range, and the master's -1 is
        // never followed.
        while (at != 0 && steps++ < c.numGroups)
            at = uint32_t(c.groups[at].parentConstantIndex);
        if (at != 0)
        {
            fault = Format("group %u does not lead to the master group", g);
            return false;
        }
    }

    // Counting is bounded by the size, so it may run before the terminator check. The plug-in
    // buffer is checked with 0 names needed because the number required depends on the effect
    // types, which are tested further down.
    const uint32_t numPlugins = c.pluginEffectNameBufferSize != 0 ? CountNames(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize) : 0;
    if (!CheckNameBuffer("group", c.groupNameBuffer.Get(), c.groupNameBufferSize, c.numGroups, fault)
        || !CheckNameBuffer("snapshot", c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize, c.numSnapshots, fault)
        || !CheckNameBuffer("plug-in effect", c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize, 0, fault))
        return false;

    for (uint32_t x = 0; x < c.numExposedParameterIndices; ++x)
    {
        if (c.exposedParameterIndices[x] >= numValues)
        {
            fault = Format("exposed parameter %u names a value beyond the %u values", x, numValues);
            return false;
        }
    }

    uint32_t sideChainOwners = 0;
    for (uint32_t e = 0; e < c.numEffects; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        if (Missing(effect.numParameters, effect.parameterIndices.IsNull()))
        {
            fault = "an array could not be allocated";
            return false;
        }
        // A group is mandatory: the default kNoIndex is the largest uint32_t and fails here,
        // whereas the wet level, previous effect and send target may all be kNoIndex.
        if (effect.groupConstantIndex >= c.numGroups)
        {
            fault = Format("effect %u belongs to the group %u of %u", e, effect.groupConstantIndex, c.numGroups);
            return false;
        }
        if (effect.wetMixLevelIndex != kNoIndex && effect.wetMixLevelIndex >= numValues)
        {
            fault = Format("effect %u names a wet level beyond the %u values", e, numValues);
            return false;
        }
        for (uint32_t p = 0; p < effect.numParameters; ++p)
        {
            if (effect.parameterIndices[p] >= numValues)
            {
                fault = Format("parameter %u of effect %u names a value beyond the %u values", p, e, numValues);
                return false;
            }
        }
        // The range test comes first, so the group comparison never reads beyond the effects
        // array. An effect may follow only another effect of its own group.
        if (effect.prevEffectIndex != kNoIndex
            && (effect.prevEffectIndex >= c.numEffects || effect.prevEffectIndex == e
                || c.effects[effect.prevEffectIndex].groupConstantIndex != effect.groupConstantIndex))
        {
            fault = Format("effect %u follows the effect %u, which is not one of its group", e, effect.prevEffectIndex);
            return false;
        }
        // Any target must exist, but its type matters only when this effect is a send; other types
        // may name an effect that cannot receive.
        if (effect.sendTargetEffectIndex != kNoIndex
            && (effect.sendTargetEffectIndex >= c.numEffects
                || (effect.type == kEffectTypeSend && !CanReceive(c.effects[effect.sendTargetEffectIndex].type))))
        {
            fault = Format("effect %u sends to the effect %u, which cannot receive", e, effect.sendTargetEffectIndex);
            return false;
        }
        // Plug-in types count from 1000: with two stored names, 1001 means entry 1 and passes,
        // while 1002 would need entry 2 and fails.
        if (effect.type >= kEffectTypeFirstPlugin && uint32_t(effect.type - kEffectTypeFirstPlugin) >= numPlugins)
        {
            fault = Format("effect %u names plug-in %d of %u", e, effect.type - kEffectTypeFirstPlugin, numPlugins);
            return false;
        }
        sideChainOwners += IsSideChainOwner(effect.type);
    }
    // Spare buffers are allowed. Plug-in effects are not counted, since their type number does not
    // show whether they take a side chain.
    if (sideChainOwners > c.numSideChainBuffers)
    {
        fault = Format("%u effects own a side-chain buffer but only %u are stored", sideChainOwners, c.numSideChainBuffers);
        return false;
    }
    return true;
}

namespace
{
// The reflected table of the polynomial 0x04C11DB7.
std::array<uint32_t, 256> MakeReflectedTable()
{
    // Each entry is what remains of one byte value after eight shifts. Bits leave at the low end,
    // so the polynomial is used bit-reversed, as 0xEDB88320. For n = 128 seven shifts give 1, and
    // the eighth takes out that bit and leaves 0xEDB88320 itself.
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        table[n] = value;
    }
    return table;
}
// Filled during static initialization, whose order between source files is not fixed, so
// MixerNameHash must not be called from another file's static initializers.
const std::array<uint32_t, 256> kReflectedTable = MakeReflectedTable();
}

// Starts from all ones and inverts at the end, as the standard requires; the text 123456789 gives
// 0xCBF43926. The text must not be null, and case matters.
uint32_t MixerNameHash(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        crc = kReflectedTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Steps over index terminators and returns a pointer into the buffer, not a copy. With Master and
// Music stored in 13 bytes, index 1 stops at offset 7, the M of Music; index 2 reaches 13 and
// gives null.
const char* GetNameFromBuffer(const char* buffer, uint32_t size, uint32_t index)
{
    uint32_t at = 0;
    for (uint32_t skipped = 0; skipped < index && at < size; ++at)
        skipped += buffer[at] == '\0';
    // The size test comes first, so an empty buffer is never touched. The search then makes sure
    // the returned text ends inside the buffer.
    if (at >= size || std::memchr(buffer + at, '\0', size - at) == nullptr)
        return nullptr;
    return buffer + at;
}

const char* GetGroupName(const AudioMixerConstant& constant, uint32_t groupIndex)
{
    return GetNameFromBuffer(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, groupIndex);
}

const char* GetSnapshotName(const AudioMixerConstant& constant, uint32_t snapshotIndex)
{
    return GetNameFromBuffer(constant.snapshotNameBuffer.Get(), constant.snapshotNameBufferSize, snapshotIndex);
}

// Type 1000 maps to entry 0. Lower types have no entry in this buffer, so callers must be ready
// for null.
const char* GetPluginEffectName(const AudioMixerConstant& constant, int32_t effectType)
{
    if (effectType < kEffectTypeFirstPlugin)
        return nullptr;
    return GetNameFromBuffer(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, uint32_t(effectType - kEffectTypeFirstPlugin));
}

namespace
{
int32_t FindHash(const uint32_t* hashes, uint32_t count, uint32_t hash)
{
    for (uint32_t i = 0; i < count; ++i)
        if (hashes[i] == hash)
            return int32_t(i);
    return -1;
}

int32_t FindGUID(const OrlimGUID* guids, uint32_t count, const OrlimGUID& guid)
{
    for (uint32_t i = 0; i < count; ++i)
        if (guids[i] == guid)
            return int32_t(i);
    return -1;
}
}

// The hashes sit inside the snapshot records and not in an array of their own, so FindHash cannot
// be used here.
int32_t GetSnapshotIndex(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t i = 0; i < constant.numSnapshots; ++i)
        if (constant.snapshots[i].nameHash == hash)
            return int32_t(i);
    return -1;
}

// Returns the position in the exposed lists, not a value slot; the slot is exposedParameterIndices
// at that position.
int32_t GetExposedPropertyIndex(const AudioMixerConstant& constant, const char* name)
{
    return FindHash(constant.exposedParameterNames.Get(), constant.numExposedParameterNames, MixerNameHash(name));
}

bool ValidateSnapshotIndex(const AudioMixerConstant& constant, int32_t index)
{
    return index >= 0 && uint32_t(index) < constant.numSnapshots;
}

int32_t FindGroupIndex(const AudioMixerConstant& constant, const OrlimGUID& guid)
{
    return FindGUID(constant.groupGUIDs.Get(), constant.numGroupGUIDs, guid);
}

int32_t FindEffectIndex(const AudioMixerConstant& constant, const OrlimGUID& guid)
{
    return FindGUID(constant.effectGUIDs.Get(), constant.numEffectGUIDs, guid);
}
}
}
