/*
 * Hosts audio effects as kit units. A definition copies a plug-in's record into a counted
 * description whose kit callbacks point at the forwarding functions here. CreateDSP allocates one
 * state per unit and passes it through the kit's user data; a callback fetches it with StateOf and
 * calls the matching plug-in function. Definition and units share the description, so it lives
 * until the last of them is gone. The registry lists the plug-in definitions by name, and
 * GetAudioEffectDefinitions refreshes it by marking, adding and sweeping. A definition built from
 * a kit type makes plain units without a state.
 */
#include "Runtime/Audio/AudioEffectInternal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioKitAccess.h"
#include "Runtime/Audio/AudioMasterDSP.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"

// The kit's unit description, then the host's copy of the definition record, then the count.
struct AudioEffectInternalDescription
{
    FMOD_DSP_DESCRIPTION kit;
    OrlimAudioEffectDefinition definition;
    // One for each AudioEffectInternalDescriptionPtr that holds the description and one for each
    // unit state. It starts at 0 from the zeroed block, and the first assignment to a pointer
    // makes it 1.
    int refCount;
};

// The plug-in sees the first 64 bytes; the rest is the host's.
struct AudioEffectInternalState
{
    OrlimAudioEffectState state;
    // The links form a ring: a state in no list points to itself both ways, so Unlink needs no
    // null checks.
    AudioEffectInternalState* previous;
    AudioEffectInternalState* next;
    AudioEffectInternalDescription* description;
    // Still null while the create callback runs, because CreateDSP fills it in after the kit
    // returns; null in a list head too.
    FMOD::DSP* dsp;
};
// The 64 bytes of the plug-in's part and four 8-byte pointers: 64 + 32 = 96.
static_assert(sizeof(AudioEffectInternalState) == 96, "the host allocates 96 bytes per effect state");

namespace
{
void Retain(AudioEffectInternalDescription* description)
{
    if (description != nullptr)
        ++description->refCount;
}

void Release(AudioEffectInternalDescription* description)
{
    // With a definition and one unit the count is 2: deleting the definition leaves 1, and
    // releasing the unit brings it to 0 and frees everything below.
    if (description == nullptr || --description->refCount > 0)
        return;
    // The texts are reached through paramdesc, so they go before the array. A definition built
    // from a kit type shares these texts with its paramdefs, so they are freed through the kit
    // side alone.
    for (int i = 0; i < description->kit.numparameters; ++i)
        ORLIM_FREE(kMemAudio, const_cast<char*>(description->kit.paramdesc[i].description));
    ORLIM_FREE(kMemAudio, description->kit.paramdesc);
    ORLIM_FREE(kMemAudio, description->definition.paramdefs);
    ORLIM_FREE(kMemAudio, description);
}

char* CopyText(const char* text)
{
    // Null gives an allocated empty text, so Release can free each description the same way.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(ORLIM_MALLOC(kMemAudio, length + 1));
    if (length > 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void* AllocZeroed(size_t size)
{
    void* block = ORLIM_MALLOC(kMemAudio, size > 0 ? size : 1);
    std::memset(block, 0, size > 0 ? size : 1);
    return block;
}

void LinkAfter(AudioEffectInternalState* head, AudioEffectInternalState* state)
{
    // In a ring the head's previous is the last state, so the new one goes in at the tail. In an
    // empty list last is the head itself, and the four writes leave head and state pointing at
    // each other.
    AudioEffectInternalState* last = head->previous;
    state->previous = last;
    state->next = head;
    last->next = state;
    head->previous = state;
}

void Unlink(AudioEffectInternalState* state)
{
    state->previous->next = state->next;
    state->next->previous = state->previous;
    state->previous = state->next = state;
}

// Flags bits 0 and 1, the tick and the rate come from the master clock.
void RefreshState(AudioEffectInternalState& s)
{
    // The internal pointer must already lead to the master clock; CreateDSP sets it before the kit
    // can call back.
    const AudioMasterDSPInternal& clock = *static_cast<const AudioMasterDSPInternal*>(s.state.internal);
    // Bits 2 and up belong to the state and survive: state flags 8 with clock flags 1 give 9, and
    // 11 with 1 also gives 9.
    s.state.flags = (s.state.flags & ~3u) | (clock.flags.load(std::memory_order_relaxed) & 3u);
    s.state.currdsptick = clock.dspTick.load(std::memory_order_relaxed);
    s.state.samplerate = clock.sampleRate.load(std::memory_order_relaxed);
}

FMOD_RESULT StateOf(FMOD_DSP_STATE* kitState, AudioEffectInternalState** state)
{
    void* userData = nullptr;
    FMOD_RESULT result = FMOD_DSPFromHandle(kitState->instance)->getUserData(&userData);
    if (result != FMOD_OK)
        return result;
    *state = static_cast<AudioEffectInternalState*>(userData);
    // The user data is null once the release callback has cleared it, so a late call fails here
    // instead of reaching a freed state.
    return *state != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT Forwarded(int pluginResult)
{
    return pluginResult == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

struct Registry
{
    Registry() : definitions(kMemAudio) { definitions.reserve(1024); }
    dynamic_array<AudioEffectInternalDefinition*> definitions;
};

Registry& GetRegistry()
{
    static Registry s_Registry;
    return s_Registry;
}

AudioEffectInternalDefinition* FindByName(const char* name, AudioEffectInternalDefinition** definitions, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(definitions[i]->GetName(), name) == 0)
            return definitions[i];
    return nullptr;
}

}

// Forwarding callbacks: kit -> definition.
FMOD_RESULT OrlimAudioEffect_InternalCreateCallback(FMOD_DSP_STATE* kitState)
{
    AudioEffectInternalState* s = nullptr;
    FMOD_RESULT result = StateOf(kitState, &s);
    if (result != FMOD_OK)
        return result;
    RefreshState(*s);
    const OrlimAudioEffectDefinition& d = s->description->definition;
    // A definition without a create function counts as success; the other forwarding callbacks
    // treat a missing function likewise.
    result = d.create != nullptr ? Forwarded(d.create(&s->state)) : FMOD_OK;
    kitState->plugindata = s;
    return result;
}

FMOD_RESULT OrlimAudioEffect_InternalReleaseCallback(FMOD_DSP_STATE* kitState)
{
    AudioEffectInternalState* s = nullptr;
    FMOD_RESULT result = StateOf(kitState, &s);
    if (result != FMOD_OK)
        return result;
    FMOD_DSPFromHandle(kitState->instance)->setUserData(nullptr);
    const OrlimAudioEffectDefinition& d = s->description->definition;
    result = d.release != nullptr ? Forwarded(d.release(&s->state)) : FMOD_OK;
    // The order matters: Unlink reads the neighbours from the state, and Release takes the
    // description from it and may free the record that d refers to, so the plug-in's release runs
    // before both and the state is freed last.
    Unlink(s);
    Release(s->description);
    ORLIM_FREE(kMemAudio, s);
    kitState->plugindata = nullptr;
    return result;
}

FMOD_RESULT OrlimAudioEffect_InternalResetCallback(FMOD_DSP_STATE* kitState)
{
    AudioEffectInternalState* s = nullptr;
    FMOD_RESULT result = StateOf(kitState, &s);
    if (result != FMOD_OK)
        return result;
    const OrlimAudioEffectDefinition& d = s->description->definition;
    return d.reset != nullptr ? Forwarded(d.reset(&s->state)) : FMOD_OK;
}

FMOD_RESULT OrlimAudioEffect_InternalReadCallback(FMOD_DSP_STATE* kitState, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels)
{
    AudioEffectInternalState* s = nullptr;
    FMOD_RESULT result = StateOf(kitState, &s);
    if (result != FMOD_OK)
        return result;
    RefreshState(*s);
    // A side-chain target sees only what its senders added since its previous
    // block; after a gap (or on its first block) the stale content goes first.
    float* sideChain = s->state.sidechainbuffer;
    const bool clears = sideChain != nullptr && (s->state.flags & kOrlimAudioEffectStateFlags_IsSideChainTarget) != 0;
    // The side-chain buffer is taken to have the block's input layout: 1024 samples of 2 channels
    // are 2048 floats, or 8192 bytes.
    const size_t sideChainBytes = static_cast<size_t>(length) * static_cast<size_t>(inchannels) * sizeof(float);
    // Blocks are adjacent when the tick has moved by exactly one length. With length 1024 and a
    // previous tick of 4096, tick 5120 lets the plug-in read the buffer and clears it afterwards;
    // tick 8192 means a gap and clears it beforehand.
    const bool clearAfter = clears && s->state.currdsptick - s->state.prevdsptick == length;
    if (clears && !clearAfter)
        std::memset(sideChain, 0, sideChainBytes);
    const OrlimAudioEffectDefinition& d = s->description->definition;
    result = d.process != nullptr ? Forwarded(d.process(&s->state, inbuffer, outbuffer, length, inchannels, outchannels)) : FMOD_OK;
    if (clearAfter)
        std::memset(sideChain, 0, sideChainBytes);
    // Stored even when process failed, so a failure does not look like a gap at the next block.
    s->state.prevdsptick = s->state.currdsptick;
    return result;
}

FMOD_RESULT OrlimAudioEffect_InternalSetPositionCallback(FMOD_DSP_STATE* kitState, unsigned int position)
{
    AudioEffectInternalState* s = nullptr;
    FMOD_RESULT result = StateOf(kitState, &s);
    if (result != FMOD_OK)
        return result;
    const OrlimAudioEffectDefinition& d = s->description->definition;
    return d.setposition != nullptr ? Forwarded(d.setposition(&s->state, position)) : FMOD_OK;
}

FMOD_RESULT OrlimAudioEffect_InternalSetFloatParameterCallback(FMOD_DSP_STATE* kitState, int index, float value)
{
    AudioEffectInternalState* s = nullptr;
    FMOD_RESULT result = StateOf(kitState, &s);
    if (result != FMOD_OK)
        return result;
    const OrlimAudioEffectDefinition& d = s->description->definition;
    return d.setfloatparameter != nullptr ? Forwarded(d.setfloatparameter(&s->state, index, value)) : FMOD_OK;
}

FMOD_RESULT OrlimAudioEffect_InternalGetFloatParameterCallback(FMOD_DSP_STATE* kitState, int index, float* value, char* valuestr)
{
    AudioEffectInternalState* s = nullptr;
    FMOD_RESULT result = StateOf(kitState, &s);
    if (result != FMOD_OK)
        return result;
    const OrlimAudioEffectDefinition& d = s->description->definition;
    return d.getfloatparameter != nullptr ? Forwarded(d.getfloatparameter(&s->state, index, value, valuestr)) : FMOD_OK;
}

// ----------------------------------------------------------------------------

AudioEffectInternalDescriptionPtr::AudioEffectInternalDescriptionPtr(const AudioEffectInternalDescriptionPtr& other) : m_Description(other.m_Description)
{
    Retain(m_Description);
}

AudioEffectInternalDescriptionPtr::~AudioEffectInternalDescriptionPtr()
{
    Release(m_Description);
}

AudioEffectInternalDescriptionPtr& AudioEffectInternalDescriptionPtr::operator=(const AudioEffectInternalDescriptionPtr& other)
{
    return *this = other.m_Description;
}

AudioEffectInternalDescriptionPtr& AudioEffectInternalDescriptionPtr::operator=(AudioEffectInternalDescription* description)
{
    // Retain comes first for the case of assigning the same description again: a count of 1 goes
    // to 2 and back to 1, where the reverse order would reach 0 and free it.
    Retain(description);
    Release(m_Description);
    m_Description = description;
    return *this;
}

bool IsUsableAudioEffectDefinition(const OrlimAudioEffectDefinition* d, const char** reason)
{
    const char* why = nullptr;
    // The sizes are tested before the fields that depend on that layout, and the chain stops at
    // the first failure. A count of 256 passes and 257 does not; read as signed, 0xFFFFFFFF is -1
    // and is refused too.
    if (d == nullptr)
        why = "no record";
    else if (d->structsize != kOrlimAudioEffectDefinitionSize)
        why = "its structure size is not 136";
    else if (d->paramstructsize != kOrlimAudioParameterDefinitionSize)
        why = "its parameter structure size is not 64";
    else if (static_cast<int>(d->numparameters) < 0 || static_cast<int>(d->numparameters) > kMaxAudioEffectParameters)
        why = "its parameter count is out of range";
    else if (d->numparameters > 0 && d->paramdefs == nullptr)
        why = "its parameter definitions are missing";
    else if (std::memchr(d->name, '\0', sizeof(d->name)) == nullptr)
        why = "its name is not terminated within 32 bytes";
    if (reason != nullptr)
        *reason = why;
    return why == nullptr;
}

// The record must already satisfy the rules of IsUsableAudioEffectDefinition: numparameters sizes
// the allocations, and paramdefs is read for that many entries.
AudioEffectInternalDefinition::AudioEffectInternalDefinition(const OrlimAudioEffectDefinition* record, bool createStateList)
    : m_Failed(false), m_Keep(true), m_DSPType(0), m_StateList(nullptr)
{
    AudioEffectInternalDescription* description = static_cast<AudioEffectInternalDescription*>(AllocZeroed(sizeof(AudioEffectInternalDescription)));
    // Copies the plug-in's paramdefs pointer as well; it is replaced below by the description's
    // own array.
    std::memcpy(&description->definition, record, sizeof(OrlimAudioEffectDefinition));
    std::memcpy(description->kit.name, record->name, sizeof(description->kit.name));
    description->kit.name[sizeof(description->kit.name) - 1] = '\0';
    const int count = static_cast<int>(record->numparameters);
    description->kit.numparameters = count;
    description->kit.paramdesc = static_cast<FMOD_DSP_PARAMETERDESC*>(AllocZeroed(sizeof(FMOD_DSP_PARAMETERDESC) * count));
    description->kit.create = &OrlimAudioEffect_InternalCreateCallback;
    description->kit.release = &OrlimAudioEffect_InternalReleaseCallback;
    description->kit.reset = &OrlimAudioEffect_InternalResetCallback;
    description->kit.read = &OrlimAudioEffect_InternalReadCallback;
    description->kit.setposition = &OrlimAudioEffect_InternalSetPositionCallback;
    description->kit.setparameter = &OrlimAudioEffect_InternalSetFloatParameterCallback;
    description->kit.getparameter = &OrlimAudioEffect_InternalGetFloatParameterCallback;
    OrlimAudioParameterDefinition* parameters = static_cast<OrlimAudioParameterDefinition*>(AllocZeroed(sizeof(OrlimAudioParameterDefinition) * count));
    if (count > 0)
        std::memcpy(parameters, record->paramdefs, sizeof(OrlimAudioParameterDefinition) * count);
    description->definition.paramdefs = parameters;
    for (int i = 0; i < count; ++i)
    {
        FMOD_DSP_PARAMETERDESC& kit = description->kit.paramdesc[i];
        kit.defaultval = parameters[i].defaultval;
        kit.description = CopyText(parameters[i].description);
        std::memcpy(kit.label, parameters[i].unit, sizeof(kit.label));
        kit.min = parameters[i].min;
        kit.max = parameters[i].max;
        std::memcpy(kit.name, parameters[i].name, sizeof(kit.name));
    }
    m_Description = description;
    if (createStateList)
    {
        // This is just a list head: it has no unit and no description, and pointing at itself
        // means the list is empty.
        m_StateList = static_cast<AudioEffectInternalState*>(AllocZeroed(sizeof(AudioEffectInternalState)));
        m_StateList->previous = m_StateList->next = m_StateList;
    }
}

AudioEffectInternalDefinition::AudioEffectInternalDefinition(FMOD_DSP_TYPE type) : m_Failed(false), m_Keep(true), m_DSPType(type), m_StateList(nullptr)
{
    AudioEffectInternalDescription* description = static_cast<AudioEffectInternalDescription*>(AllocZeroed(sizeof(AudioEffectInternalDescription)));
    description->definition.structsize = kOrlimAudioEffectDefinitionSize;
    description->definition.paramstructsize = kOrlimAudioParameterDefinitionSize;
    // Set before anything can fail, so GetDefinition and GetName work on a failed definition too.
    m_Description = description;
    FMOD::System* kit = GetAudioKitSystem();
    // The unit is made just to read its name and parameters from the kit, and is released at the
    // end.
    FMOD::DSP* scratch = nullptr;
    if (kit == nullptr || kit->createDSPByType(type, &scratch) != FMOD_OK || scratch == nullptr)
    {
        m_Failed = true;
        ErrorString(Format("Instantiation of FMOD effect type %d failed", static_cast<int>(type)));
        return;
    }
    int count = 0;
    FMOD_ASSERT(scratch->getNumParameters(&count));
    char name[32] = {};
    FMOD_ASSERT(scratch->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    // A kit name such as "FMOD Echo" becomes "Echo"; other names stay whole.
    const char* shown = std::strncmp(name, "FMOD ", 5) == 0 ? name + 5 : name;
    std::snprintf(description->definition.name, sizeof(description->definition.name), "%.31s", shown);
    std::snprintf(description->kit.name, sizeof(description->kit.name), "%.31s", shown);
    description->definition.numparameters = static_cast<uint32_t>(count);
    description->kit.numparameters = count;
    description->kit.paramdesc = static_cast<FMOD_DSP_PARAMETERDESC*>(AllocZeroed(sizeof(FMOD_DSP_PARAMETERDESC) * count));
    OrlimAudioParameterDefinition* parameters = static_cast<OrlimAudioParameterDefinition*>(AllocZeroed(sizeof(OrlimAudioParameterDefinition) * count));
    description->definition.paramdefs = parameters;
    for (int i = 0; i < count; ++i)
    {
        OrlimAudioParameterDefinition& p = parameters[i];
        char text[256] = {};
        FMOD_ASSERT(scratch->getParameterInfo(i, p.name, p.unit, text, sizeof(text), &p.min, &p.max));
        FMOD_ASSERT(scratch->getParameter(i, &p.defaultval, nullptr, 0));
        if (std::strcmp(p.unit, "hz") == 0)
            std::strcpy(p.unit, "Hz");
        // A percentage the kit keeps as 0 to 1 gets scale 100, so 0.5 stands for 50; one whose
        // maximum is 100 keeps scale 1.
        p.displayscale = std::strcmp(p.unit, "%") == 0 && p.max == 1.0f ? 100.0f : 1.0f;
        p.displayexponent = StrICmp(p.unit, "ms") == 0 || StrICmp(p.unit, "Hz") == 0 ? 3.0f : 1.0f;
        FMOD_DSP_PARAMETERDESC& kit = description->kit.paramdesc[i];
        kit.min = p.min;
        kit.max = p.max;
        kit.defaultval = p.defaultval;
        std::memcpy(kit.name, p.name, sizeof(kit.name));
        std::memcpy(kit.label, p.unit, sizeof(kit.label));
        kit.description = CopyText(text);
        p.description = kit.description;
    }
    FMOD_ASSERT(scratch->release());
}

AudioEffectInternalDefinition::~AudioEffectInternalDefinition()
{
    if (m_StateList != nullptr)
    {
        // Each release frees its state and unlinks it.
        while (m_StateList->next != m_StateList)
        {
            AudioEffectInternalState* state = m_StateList->next;
            if (state->dsp == nullptr || state->dsp->release() != FMOD_OK)
                Unlink(state);
        }
        ORLIM_FREE(kMemAudio, m_StateList);
    }
    m_Description = nullptr;
}

const OrlimAudioEffectDefinition& AudioEffectInternalDefinition::GetDefinition() const
{
    return m_Description->definition;
}

const char* AudioEffectInternalDefinition::GetName() const
{
    return m_Description->definition.name;
}

FMOD::DSP* AudioEffectInternalDefinition::CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer)
{
    if (system == nullptr)
        return nullptr;
    FMOD::DSP* dsp = nullptr;
    // A kit type has no plug-in behind it, so effectData and sideChainBuffer are not used and the
    // unit gets no state.
    if (m_DSPType != 0)
        return system->createDSPByType(static_cast<FMOD_DSP_TYPE>(m_DSPType), &dsp) == FMOD_OK ? dsp : nullptr;

    AudioEffectInternalState* state = static_cast<AudioEffectInternalState*>(AllocZeroed(sizeof(AudioEffectInternalState)));
    state->state.structsize = kOrlimAudioEffectStateSize;
    state->state.effectdata = effectData;
    state->state.sidechainbuffer = sideChainBuffer;
    state->state.internal = &g_AudioMasterDSPInternal;
    if (m_Description->definition.flags & kOrlimAudioEffectDefinitionFlags_IsSideChainTarget)
        state->state.flags |= kOrlimAudioEffectStateFlags_IsSideChainTarget;
    state->description = m_Description.Get();
    // The state holds a plain pointer, so its reference is counted by hand. It lets a unit made
    // without a state list outlive this definition, as with the engine's own effects.
    Retain(state->description);
    state->previous = state->next = state;
    if (m_StateList != nullptr)
        LinkAfter(m_StateList, state);

    // Units are made on the main thread only, so the shared description may carry the state.
    m_Description->kit.userdata = state;
    // The create callback runs inside this call and finds its state through userdata, which
    // therefore has to be set by now.
    FMOD_RESULT result = system->createDSP(&m_Description->kit, &dsp);
    m_Description->kit.userdata = nullptr;
    if (result != FMOD_OK || dsp == nullptr)
    {
        Unlink(state);
        Release(state->description);
        ORLIM_FREE(kMemAudio, state);
        return nullptr;
    }
    state->dsp = dsp;
    return dsp;
}

bool GetAudioEffectFloatBuffer(FMOD::DSP* dsp, const char* name, float* buffer, int length)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return false;
    // The user data is taken for a host state without a check, so dsp has to be a unit from this
    // host or one without user data.
    AudioEffectInternalState* state = static_cast<AudioEffectInternalState*>(userData);
    OrlimAudioEffect_GetFloatBufferCallback callback = state->description != nullptr ? state->description->definition.getfloatbuffer : nullptr;
    return callback != nullptr && callback(&state->state, name, buffer, length) == 0;
}

AudioEffectInternalDefinition** GetAudioEffectDefinitions(int& count)
{
    count = 0;
    if (!IsAudioKitRunning())
        return nullptr;
    dynamic_array<AudioEffectInternalDefinition*>& registry = GetRegistry().definitions;
    // Mark phase: plug-in definitions must be seen again below to stay, while definitions of a kit
    // type stay regardless.
    for (AudioEffectInternalDefinition* definition : registry)
        definition->m_Keep = definition->m_DSPType != 0;
    for (int plugin = 0; plugin < PluginsGetCount(); ++plugin)
    {
        OrlimAudioEffectDefinition** records = nullptr;
        const int offered = GetAudioEffectDefinitions(plugin, &records);
        if (offered <= 0 || records == nullptr)
            continue;
        if (offered > kMaxAudioEffectDefinitionsPerPlugin)
        {
            ErrorString(Format("A native audio plugin offers %d effect definitions; at most %d are read.", offered, static_cast<int>(kMaxAudioEffectDefinitionsPerPlugin)));
            continue;
        }
        for (int i = 0; i < offered; ++i)
        {
            const char* reason = nullptr;
            if (!IsUsableAudioEffectDefinition(records[i], &reason))
            {
                ErrorString(Format("An audio effect definition of a native plugin is skipped: %s.", reason));
                continue;
            }
            // Names are unique in the registry. A second record with a known name, from the same
            // plug-in or another, adds nothing and just keeps the first definition.
            AudioEffectInternalDefinition* known = FindByName(records[i]->name, registry.data(), static_cast<int>(registry.size()));
            if (known != nullptr)
            {
                known->m_Keep = true;
                continue;
            }
            AudioEffectInternalDefinition* made = ORLIM_NEW(AudioEffectInternalDefinition, kMemAudio)(records[i], true);
            if (made->m_Failed)
                ORLIM_DELETE(made, kMemAudio);
            else
                registry.push_back(made);
        }
    }
    for (size_t i = 0; i < registry.size();)
    {
        if (registry[i]->m_Keep)
        {
            ++i;
            continue;
        }
        // Deleting a definition also releases the units still in its state list.
        ORLIM_DELETE(registry[i], kMemAudio);
        // The last entry fills the gap and i stays, so the moved entry is examined next: dropping
        // A from A, B, C leaves C, B. The order of the registry can thus change in a refresh.
        registry[i] = registry.back();
        registry.pop_back();
    }
    count = static_cast<int>(registry.size());
    // The array is the registry's own storage; a later refresh or ReleaseAudioEffectDefinitions
    // can change or invalidate it.
    return count > 0 ? registry.data() : nullptr;
}

void ReleaseAudioEffectDefinitions()
{
    dynamic_array<AudioEffectInternalDefinition*>& registry = GetRegistry().definitions;
    for (AudioEffectInternalDefinition* definition : registry)
        ORLIM_DELETE(definition, kMemAudio);
    registry.clear();
}

AudioEffectInternalDefinition* GetAudioEffectDefinition(const char* name, AudioEffectInternalDefinition** definitions, int count)
{
    // The count is a local copy here, so the refresh can overwrite it without touching the
    // caller's. Passing an array from an earlier call avoids the refresh.
    if (definitions == nullptr || count == 0)
        definitions = GetAudioEffectDefinitions(count);
    return definitions != nullptr ? FindByName(name, definitions, count) : nullptr;
}
