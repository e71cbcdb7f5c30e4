/*
 * Builds a mixer's graph in the audio kit from its constant and takes it down again. The build
 * runs in a fixed order: record and arrays, channel groups, side-chain buffers, effect units,
 * metering faders, dry links, value arrays, and last the lifting of bypass and a first update.
 * Later steps lean on earlier ones through AudioMixerMemory, whose null pointers mark what was not
 * made. Failed kit calls are logged and the build goes on, while running out of memory for a
 * required array undoes the work and gives null. Units receive pointers into the record's arrays,
 * so those arrays are freed after the units are released.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Audio/mixer/AudioMixerKitResult.h"

#include <cmath>
#include <cstring>
#include <limits>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioEffectInternal.h"
#include "Runtime/Audio/AudioMasterDSP.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace audio
{
namespace mixer
{
namespace
{
// Raises the alignment to at least 8 bytes, so an array of float or bool starts on an 8-byte
// boundary too.
template<class T>
T* Array(kinetra::memory::Allocator& allocator, size_t count)
{
    return kinetra::memory::ConstructArray<T>(allocator, count, alignof(T) < 8 ? 8 : alignof(T));
}

void Fill(float* values, size_t count, float value)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = value;
}

// The rate must not be zero, since holdDecay divides by it. At 48000 the level constant spans
// 14400 samples (0.3 s) and a peak is held for 96000 samples (2 s). holdDecay is a factor per
// sample: multiplied over one second of samples it comes to 10^-0.5, about 0.316.
void SetMeterConstants(ChannelGroupData& data, float rate)
{
    data.vuCoefficient = AudioMeasurement_GetTimeConstant(0.99f, 0.3f * rate);
    data.holdDecay = FastPow10(-0.5f / rate);
    data.holdSamples = int32_t(2.0f * rate);
}

// An engine effect's unit; its definition is only needed while the unit is made.
FMOD::DSP* CreateInternalDSP(FMOD::System* system, InternalEffect effect, void* effectData, float* sideChain)
{
    AudioEffectInternalDefinition definition(&GetInternalEffectDefinition(effect), false);
    return definition.CreateDSP(system, effectData, sideChain);
}

void LogMissingEffect(const char* name)
{
    ErrorString(Format("Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.", name));
}

// Frees memory and leaves kit objects alone, so units and groups must be released first. An early
// failure gets here with some pointers still null. The record goes last because the other pointers
// are read from it.
void ReleaseArrays(AudioMixerMemory* m, kinetra::memory::Allocator& allocator)
{
    using kinetra::memory::Release;
    Release(allocator, m->channelGroups);
    Release(allocator, m->vuFaderDSPs);
    Release(allocator, m->faderData);
    Release(allocator, m->vuData);
    Release(allocator, m->effectMemory);
    Release(allocator, m->transitionStartValues);
    Release(allocator, m->liveValues);
    Release(allocator, m->appliedValues);
    Release(allocator, m->valueChanged);
    Release(allocator, m->exposedOverrides);
    Release(allocator, m->weightedMixTarget);
    Release(allocator, m->groupMuted);
    Release(allocator, m->sideChainBuffers);
    Release(allocator, m);
}
}

// Returns whether the call succeeded, so a caller can chain further work on it; most callers here
// drop the answer and rely on later null tests.
bool CheckMixerKitResult(FMOD_RESULT result, const char* file, int line)
{
    if (result == FMOD_OK)
        return true;
    printf_console("FMOD error in %s line %d: code=%s (%d)\n", file, line, FMOD_ErrorString(result), int(result));
    return false;
}

// Matches by name, because the constant stores a plug-in's name and not its definition. Empty
// slots in the registry are skipped and the first match wins. The result points at the registered
// definition itself, not at a copy.
AudioEffectInternalDefinition* FindAudioEffectDefinition(const AudioMixerConstant& constant, int32_t effectType)
{
    const char* name = GetPluginEffectName(constant, effectType);
    if (name == nullptr)
        return nullptr;
    int count = 0;
    AudioEffectInternalDefinition** definitions = GetAudioEffectDefinitions(count);
    for (int i = 0; i < count; ++i)
        if (definitions[i] != nullptr && std::strcmp(definitions[i]->GetName(), name) == 0)
            return definitions[i];
    return nullptr;
}

// Array failures return null, but a group or unit the kit refuses leaves a null entry and the rest
// is still built. The record keeps a pointer to the constant, which must therefore outlive it.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& c, FMOD::System* system, kinetra::memory::Allocator& allocator,
                                         int32_t initialSnapshot, bool enableSuspend)
{
    if (system == nullptr || c.numGroups == 0 || c.numSnapshots == 0)
        return nullptr;
    const int32_t lastSnapshot = int32_t(c.numSnapshots) - 1;
    // Clamps instead of failing: with 3 snapshots, -1 becomes 0 and 7 becomes 2.
    const int32_t snapshot = initialSnapshot < 0 ? 0 : (initialSnapshot > lastSnapshot ? lastSnapshot : initialSnapshot);
    const uint32_t numValues = c.GetNumValues();

    AudioMixerMemory* m = Array<AudioMixerMemory>(allocator, 1);
    if (m == nullptr)
        return nullptr;
    // The failure paths hand over a half-filled record, so each pointer has to read as null until
    // its array exists.
    std::memset(static_cast<void*>(m), 0, sizeof(*m));
    m->constant = &c;
    m->numValues = numValues;
    m->channelGroups = Array<FMOD::ChannelGroup*>(allocator, c.numGroups);
    m->vuFaderDSPs = Array<FMOD::DSP*>(allocator, c.numGroups);
    m->faderData = Array<ChannelGroupData>(allocator, c.numGroups);
    m->vuData = Array<ChannelGroupData>(allocator, c.numGroups);
    m->effectMemory = Array<EffectMemory>(allocator, c.numEffects);
    m->groupMuted = Array<bool>(allocator, c.numGroups);
    // A mixer without effects is valid, so a null effect array counts as a failure only when there
    // are effects to hold.
    if (m->channelGroups == nullptr || m->vuFaderDSPs == nullptr || m->faderData == nullptr || m->vuData == nullptr
        || m->groupMuted == nullptr || (c.numEffects != 0 && m->effectMemory == nullptr))
    {
        // No kit object exists yet, so giving back the memory is enough here.
        ReleaseArrays(m, allocator);
        return nullptr;
    }
    // Later steps and DestroyAudioMixerMemory test these entries for null, so they are set before
    // the first kit call.
    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        m->channelGroups[g] = nullptr;
        m->vuFaderDSPs[g] = nullptr;
        m->groupMuted[g] = false;
    }

    if (MIXER_CHECK(system->createChannelGroup("MuteGroup", &m->muteGroup)))
        MIXER_CHECK(m->muteGroup->setMute(true));

    int rate = 0;
    int outputChannels = 0;
    MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr, nullptr, nullptr));
    // A failed query leaves zeros. The fallbacks keep the meter constants from dividing by zero
    // and give the side-chain buffers a size.
    rate = rate != 0 ? rate : 48000;
    outputChannels = outputChannels != 0 ? outputChannels : 8;
    // Stays 0 if the query fails; then no side-chain storage is made and the sends are left out.
    unsigned int blockLength = 0;
    MIXER_CHECK(system->getDSPBufferSize(&blockLength, nullptr));

    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        // Each group is first assumed to need a metering fader that applies its gain; an embedded
        // fader found among the effects takes that over below.
        m->vuData[g].flags.store(kChannelGroupApplyGain);
        const char* name = GetGroupName(c, g);
        MIXER_CHECK(system->createChannelGroup(name != nullptr ? name : "", &m->channelGroups[g]));
    }
    if (m->muteGroup != nullptr && m->channelGroups[0] != nullptr)
        MIXER_CHECK(m->muteGroup->addGroup(m->channelGroups[0]));
    // A second pass, so that a parent exists whatever its index. Group 0 is the root and was hung
    // under the mute group above, so its parent index is not read.
    for (uint32_t g = 1; g < c.numGroups; ++g)
    {
        FMOD::ChannelGroup* parent = m->channelGroups[c.groups[g].parentConstantIndex];
        if (parent != nullptr && m->channelGroups[g] != nullptr)
            MIXER_CHECK(parent->addGroup(m->channelGroups[g]));
    }

    // One buffer holds one mixing block for all output channels. With 2 channels and blocks of
    // 1024 samples that is 2048 floats, so the third buffer starts at float 4096.
    const size_t bufferFloats = size_t(outputChannels) * size_t(blockLength);
    if (c.numSideChainBuffers != 0 && bufferFloats != 0)
    {
        m->sideChainBuffers = Array<float>(allocator, bufferFloats * c.numSideChainBuffers);
        if (m->sideChainBuffers != nullptr)
            Fill(m->sideChainBuffers, bufferFloats * c.numSideChainBuffers, 0.0f);
    }
    // Buffers go to their takers in effect order, in a pass of its own before any unit is made,
    // because a send may stand before its receiver in the list and needs the receiver's buffer by
    // then.
    uint32_t nextBuffer = 0;
    for (uint32_t e = 0; e < c.numEffects && m->sideChainBuffers != nullptr; ++e)
    {
        const int32_t type = c.effects[e].type;
        bool takes = type == kEffectTypeDuckVolume || type == kEffectTypeReceive;
        // A plug-in takes a buffer only if its registered definition carries the side-chain target
        // flag; one that is not registered takes none.
        if (type >= kEffectTypeFirstPlugin)
        {
            AudioEffectInternalDefinition* definition = FindAudioEffectDefinition(c, type);
            takes = definition != nullptr && (definition->GetDefinition().flags & kOrlimAudioEffectDefinitionFlags_IsSideChainTarget) != 0;
        }
        // More takers than stored buffers: the rest go without.
        if (takes && nextBuffer < c.numSideChainBuffers)
            m->effectMemory[e].sideChainBuffer = m->sideChainBuffers + bufferFloats * nextBuffer++;
    }

    for (uint32_t e = 0; e < c.numEffects; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        EffectMemory& memory = m->effectMemory[e];
        FMOD::ChannelGroup* group = m->channelGroups[effect.groupConstantIndex];
        int kitType = 0;
        bool internal = true;
        switch (effect.type)
        {
            case kEffectTypeDuckVolume:
            case kEffectTypeReceive:
                memory.dsp = CreateInternalDSP(system, effect.type == kEffectTypeDuckVolume ? kInternalDuckVolume : kInternalReceive, &memory, memory.sideChainBuffer);
                kitType = 1;
                break;
            case kEffectTypeSend:
            {
                // A send without a target, or whose target got no buffer, is skipped quietly: its
                // unit stays null, its wet level becomes 0 and the error at the end of the loop is
                // not reached.
                if (effect.sendTargetEffectIndex == kNoIndex || m->effectMemory[effect.sendTargetEffectIndex].sideChainBuffer == nullptr)
                    continue;
                // Both ends share one buffer. The pointer reaches into sideChainBuffers and is not
                // owned by the effect, so it is never freed on its own.
                memory.sideChainBuffer = m->effectMemory[effect.sendTargetEffectIndex].sideChainBuffer;
                memory.dsp = CreateInternalDSP(system, kInternalSend, &memory, memory.sideChainBuffer);
                kitType = 1;
                break;
            }
            case kEffectTypeEmbeddedFader:
            {
                ChannelGroupData& fader = m->faderData[effect.groupConstantIndex];
                memory.dsp = CreateInternalDSP(system, kInternalEmbeddedFader, &fader, nullptr);
                // Written before the unit joins the group's chain below, so metering does not
                // start with unset constants.
                SetMeterConstants(fader, float(rate));
                fader.flags.fetch_or(kChannelGroupApplyGain);
                // Exactly one fader may apply a group's gain. Clearing the flag here also leaves
                // the record with no reason for a metering fader, so the loop after this one makes
                // none for the group.
                m->vuData[effect.groupConstantIndex].flags.fetch_and(~kChannelGroupApplyGain);
                kitType = 1;
                break;
            }
            default:
                // Kit effects and plug-ins join their group inside this branch and are not
                // bypassed; the shared step after the switch must not add them a second time.
                internal = false;
                if (effect.type < kEffectTypeFirstPlugin)
                {
                    // Negative types fall back to kit type 1; the others below the plug-in range
                    // are passed to the kit as they are.
                    kitType = effect.type < 0 ? 1 : effect.type;
                    if (!MIXER_CHECK(system->createDSPByType(FMOD_DSP_TYPE(kitType), &memory.dsp)))
                    {
                        memory.dsp = nullptr;
                        ErrorString("Could not initialise internal audio effect");
                    }
                    else if (group != nullptr)
                        MIXER_CHECK(group->addDSP(memory.dsp, nullptr));
                }
                else
                {
                    AudioEffectInternalDefinition* definition = FindAudioEffectDefinition(c, effect.type);
                    if (definition == nullptr)
                    {
                        const char* name = GetPluginEffectName(c, effect.type);
                        LogMissingEffect(name != nullptr ? name : "");
                        // Goes on with the next effect, so a missing plug-in costs its own unit
                        // and not the whole mixer.
                        continue;
                    }
                    // A plug-in gets no effect data, unlike the engine's own effects, which
                    // receive their record in this mixer's arrays.
                    memory.dsp = definition->CreateDSP(system, nullptr, memory.sideChainBuffer);
                    if (memory.dsp != nullptr && group != nullptr)
                        MIXER_CHECK(group->addDSP(memory.dsp, nullptr));
                    else if (memory.dsp == nullptr)
                        LogMissingEffect(definition->GetName());
                }
                break;
        }
        // The engine's own effects join bypassed until the whole graph stands.
        if (internal && memory.dsp != nullptr)
        {
            MIXER_CHECK(memory.dsp->setBypass(true));
            if (group != nullptr)
                MIXER_CHECK(group->addDSP(memory.dsp, nullptr));
        }
        if (memory.dsp == nullptr)
            ErrorString(Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", kitType));
    }

    // Must follow the effect loop, which clears the gain flag of groups with an embedded fader.
    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        ChannelGroupData& vu = m->vuData[g];
        if ((vu.flags.load() & (kChannelGroupApplyGain | kChannelGroupMetering)) == 0)
            continue;
        m->vuFaderDSPs[g] = CreateInternalDSP(system, kInternalVUFader, &vu, nullptr);
        SetMeterConstants(vu, float(rate));
        if (m->vuFaderDSPs[g] != nullptr)
        {
            MIXER_CHECK(m->vuFaderDSPs[g]->setBypass(true));
            if (m->channelGroups[g] != nullptr)
                MIXER_CHECK(m->channelGroups[g]->addDSP(m->vuFaderDSPs[g], nullptr));
        }
    }

    for (uint32_t e = 0; e < c.numEffects; ++e)
    {
        EffectMemory& memory = m->effectMemory[e];
        memory.wetConnection = nullptr;
        memory.dryConnection = nullptr;
        // An effect without a unit starts with wet level 0.
        memory.wetLevel.store(memory.dsp != nullptr ? 1.0f : 0.0f);
    }
    // Needs the finished chains: a unit's neighbours can change while units are still being added,
    // and the dry link has to join the final ones. Duckers, receives and sends get no dry link,
    // nor do effects without a wet mix value.
    for (uint32_t e = 0; e < c.numEffects; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        EffectMemory& memory = m->effectMemory[e];
        if (effect.type == kEffectTypeDuckVolume || effect.type == kEffectTypeReceive || effect.type == kEffectTypeSend
            || memory.dsp == nullptr || effect.wetMixLevelIndex == kNoIndex)
            continue;
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        // The effect's link to its output is kept as the wet connection. If either neighbour
        // cannot be read, no dry link is made.
        if (!MIXER_CHECK(memory.dsp->getInput(0, &input, nullptr)) || !MIXER_CHECK(memory.dsp->getOutput(0, &output, &memory.wetConnection)))
            continue;
        // The dry path runs beside the effect; the update weighs both links.
        if (input != nullptr && output != nullptr)
            MIXER_CHECK(output->addInput(input, &memory.dryConnection));
    }

    m->currentSnapshot = snapshot;
    if (numValues != 0)
    {
        m->transitionStartValues = Array<float>(allocator, numValues);
        m->liveValues = Array<float>(allocator, numValues);
        m->appliedValues = Array<float>(allocator, numValues);
        m->valueChanged = Array<bool>(allocator, numValues);
        m->weightedMixTarget = Array<float>(allocator, numValues);
    }
    // This array may be missing without failing the build; it is left out of the check below and
    // filled only if it exists.
    if (c.numExposedParameterNames != 0)
        m->exposedOverrides = Array<float>(allocator, c.numExposedParameterNames);
    if (numValues != 0 && (m->transitionStartValues == nullptr || m->liveValues == nullptr || m->appliedValues == nullptr
                           || m->valueChanged == nullptr || m->weightedMixTarget == nullptr))
    {
        // Groups and units exist by now, so the full teardown is needed and not just
        // ReleaseArrays.
        DestroyAudioMixerMemory(m, c, system, allocator);
        return nullptr;
    }
    // Minus infinity stands for no value yet. No finite level equals it, so an applied value still
    // at this mark cannot be mistaken for one already pushed, and a real override of 0 stays
    // distinct from none.
    const float unset = -std::numeric_limits<float>::infinity();
    for (uint32_t v = 0; v < numValues; ++v)
    {
        m->transitionStartValues[v] = c.snapshots[0].values[v];
        m->liveValues[v] = c.snapshots[snapshot].values[v];
        m->appliedValues[v] = unset;
        m->valueChanged[v] = false;
        m->weightedMixTarget[v] = 0.0f;
    }
    if (m->exposedOverrides != nullptr)
        Fill(m->exposedOverrides, c.numExposedParameterNames, unset);
    // Progress 1 means the transition is over, so the mixer starts resting on its snapshot and not
    // fading towards it.
    m->transitionProgress = 1.0f;
    m->transitionDuration = 0.0f;
    m->weightedMixActive = false;

    // Bypass is lifted once chains, dry links and value arrays are complete. The array failure
    // above returns before this, with the engine's own units still bypassed.
    for (uint32_t e = 0; e < c.numEffects; ++e)
        if (m->effectMemory[e].dsp != nullptr)
            MIXER_CHECK(m->effectMemory[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < c.numGroups; ++g)
        if (m->vuFaderDSPs[g] != nullptr)
            MIXER_CHECK(m->vuFaderDSPs[g]->setBypass(false));
    if (enableSuspend)
        GetSuspendDetector(*m).flags.fetch_or(kChannelGroupMeasureSuspend);
    // The initial snapshot at once; a mixer with nothing playing suspends right away.
    UpdateAudioMixerMemory(c, *m, 0.0f, system, 10000.0f);
    return m;
}

// Takes the constant the record was built from, since its counts bound the loops over the arrays.
// Effect units go first, then each group after its metering fader, and the mute group last. It
// also accepts a record whose value arrays were not all allocated.
void DestroyAudioMixerMemory(AudioMixerMemory* m, const AudioMixerConstant& c, FMOD::System* system, kinetra::memory::Allocator& allocator)
{
    if (m == nullptr)
        return;
    for (uint32_t e = 0; e < c.numEffects && m->effectMemory != nullptr; ++e)
        if (m->effectMemory[e].dsp != nullptr)
            MIXER_CHECK(m->effectMemory[e].dsp->release());
    for (uint32_t g = 0; g < c.numGroups && m->channelGroups != nullptr; ++g)
    {
        if (m->vuFaderDSPs != nullptr && m->vuFaderDSPs[g] != nullptr)
            MIXER_CHECK(m->vuFaderDSPs[g]->release());
        if (m->channelGroups[g] != nullptr)
            MIXER_CHECK(m->channelGroups[g]->release());
    }
    if (m->muteGroup != nullptr)
        MIXER_CHECK(m->muteGroup->release());
    // The kit is updated between the releases and the freeing. The units were given pointers into
    // the fader, effect and side-chain arrays, so moving ReleaseArrays ahead of this could leave
    // the mixer thread working on freed memory.
    if (system != nullptr)
        MIXER_CHECK(system->update());
    ReleaseArrays(m, allocator);
}
}
}
