#pragma once

// The effect host: wraps an effect definition (from a native plug-in, or one the
// engine builds for its own effects) in a kit unit description whose callbacks
// forward to the definition's, keeps the registry of plug-in definitions by name,
// and makes kit units from a definition.

#include <cstdint>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Audio/OrlimAudioPluginInterface.h"

struct AudioEffectInternalDescription;
struct AudioEffectInternalState;

// A counted reference to a description; the last one frees it.
class AudioEffectInternalDescriptionPtr
{
public:
    AudioEffectInternalDescriptionPtr() : m_Description(nullptr) {}
    AudioEffectInternalDescriptionPtr(const AudioEffectInternalDescriptionPtr& other);
    ~AudioEffectInternalDescriptionPtr();
    AudioEffectInternalDescriptionPtr& operator=(const AudioEffectInternalDescriptionPtr& other);
    AudioEffectInternalDescriptionPtr& operator=(AudioEffectInternalDescription* description);
    AudioEffectInternalDescription* operator->() const { return m_Description; }
    AudioEffectInternalDescription* Get() const { return m_Description; }

private:
    AudioEffectInternalDescription* m_Description;
};

class AudioEffectInternalDefinition
{
public:
    // A plug-in or engine record; the registry asks for a state list, the
    // engine's own effects do not and destroy the definition right away.
    AudioEffectInternalDefinition(const OrlimAudioEffectDefinition* definition, bool createStateList);
    // A plain kit unit of the type.
    explicit AudioEffectInternalDefinition(FMOD_DSP_TYPE type);
    ~AudioEffectInternalDefinition();

    FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer);
    const OrlimAudioEffectDefinition& GetDefinition() const;
    const char* GetName() const;
    int GetDSPType() const { return m_DSPType; }

    AudioEffectInternalDescriptionPtr m_Description;
    bool m_Failed;
    bool m_Keep;
    int m_DSPType;
    AudioEffectInternalState* m_StateList;
};

// Refreshes the registry from the loaded plug-ins; null and 0 when it is empty or audio is off.
AudioEffectInternalDefinition** GetAudioEffectDefinitions(int& count);
// Frees every definition the registry holds, with the units still made from them: the
// kit closes after it; the next refresh builds the registry again.
void ReleaseAudioEffectDefinitions();
// The first definition named so in the array (a fresh registry when it is null or empty).
AudioEffectInternalDefinition* GetAudioEffectDefinition(const char* name, AudioEffectInternalDefinition** definitions, int count);

// A named buffer from the definition behind one of the host's units, through the
// unit's effect state: false when the unit has no state, the definition no such
// callback, or the callback reports a failure.
bool GetAudioEffectFloatBuffer(FMOD::DSP* dsp, const char* name, float* buffer, int length);

// What a plug-in record must satisfy before the host uses it; false with the reason.
bool IsUsableAudioEffectDefinition(const OrlimAudioEffectDefinition* definition, const char** reason);
enum { kMaxAudioEffectParameters = 256, kMaxAudioEffectDefinitionsPerPlugin = 1024 };

// The kit callbacks of every effect-host unit; each forwards to the definition's own.
FMOD_RESULT OrlimAudioEffect_InternalCreateCallback(FMOD_DSP_STATE* state);
FMOD_RESULT OrlimAudioEffect_InternalReleaseCallback(FMOD_DSP_STATE* state);
FMOD_RESULT OrlimAudioEffect_InternalResetCallback(FMOD_DSP_STATE* state);
FMOD_RESULT OrlimAudioEffect_InternalReadCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
FMOD_RESULT OrlimAudioEffect_InternalSetPositionCallback(FMOD_DSP_STATE* state, unsigned int position);
FMOD_RESULT OrlimAudioEffect_InternalSetFloatParameterCallback(FMOD_DSP_STATE* state, int index, float value);
FMOD_RESULT OrlimAudioEffect_InternalGetFloatParameterCallback(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);
