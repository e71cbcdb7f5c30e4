// The native side of the audio settings, listener and source calls of scripts.
#include "generated/common/modules/AudioBindings.h"

#include <cmath>
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<AudioSource> SourceArg;
typedef ReadOnlyScriptingObjectOfType<AudioListener> ListenerArg;

void LogKitError(FMOD_RESULT result, int line, const char* callText)
{
    LogFMODError(result, __FILE__, line, callText);
}

// Reads the whole configuration, replaces one field, restarts the audio system with it.
template<class F>
void ApplyConfigurationChange(const char* deprecation, const char* failure, F change)
{
    DebugStringToFile(deprecation, 0, __FILE__, __LINE__, kLogScriptWarning, 0);
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
    {
        DebugStringToFile(failure, 0, __FILE__, __LINE__, kLogScriptWarning, 0);
        return;
    }
    AudioConfigurationScripting configuration = manager->GetConfiguration();
    change(configuration);
    if (!manager->SetConfiguration(configuration))
        DebugStringToFile(failure, 0, __FILE__, __LINE__, kLogScriptWarning, 0);
}

FMOD::System* Kit()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

float* ArrayStart(MonoArray* samples)
{
    return samples != nullptr && mono_array_length_safe(samples) > 0 ? static_cast<float*>(scripting_array_element_ptr(samples, 0, sizeof(float))) : nullptr;
}

int ArrayLength(MonoArray* samples)
{
    return samples != nullptr ? static_cast<int>(mono_array_length_safe(samples)) : 0;
}

// The master group, and the checked channel, or nothing to do.
FMOD::ChannelGroup* ListenerGroupForChannel(int channel, const char* failure)
{
    FMOD::System* kit = Kit();
    FMOD::ChannelGroup* master = nullptr;
    if (kit == nullptr || kit->getMasterChannelGroup(&master) != FMOD_OK || master == nullptr)
        return nullptr;
    int outputChannels = 0;
    if (kit->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != FMOD_OK || channel < 0 || channel >= outputChannels)
    {
        Scripting::RaiseArgumentException("%s", failure);
        return nullptr;
    }
    return master;
}

void WarnDeprecatedVolumeCall(const char* what)
{
    DebugStringToFile(what, 0, __FILE__, __LINE__, kLogError, 0);
}

const char kMinVolumeGone[] = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char kMaxVolumeGone[] = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char kRolloffFactorGone[] = "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
}

// ----------------------------------------------------------------------------
// AudioSettings

int AudioSettings_Get_Custom_PropDriverCapabilities()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDriverSpeakerMode() : 0;
}

int AudioSettings_Get_Custom_PropSpeakerMode()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSpeakerMode() : 0;
}

void AudioSettings_Set_Custom_PropSpeakerMode(int value)
{
    ApplyConfigurationChange("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                             "Setting AudioSettings.speakerMode failed", [value](AudioConfigurationScripting& c) { c.speakerMode = value; });
}

double AudioSettings_Get_Custom_PropDspTime()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}

int AudioSettings_Get_Custom_PropOutputSampleRate()
{
    FMOD::System* kit = Kit();
    int rate = 0;
    if (kit == nullptr || kit->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != FMOD_OK)
        return 0;
    return rate;
}

void AudioSettings_Set_Custom_PropOutputSampleRate(int value)
{
    ApplyConfigurationChange("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                             "Setting AudioSettings.outputSampleRate failed", [value](AudioConfigurationScripting& c) { c.sampleRate = value; });
}

void AudioSettings_CUSTOM_GetDSPBufferSize(int& bufferLength, int& numBuffers)
{
    FMOD::System* kit = Kit();
    if (kit == nullptr)
        return;
    unsigned int length = static_cast<unsigned int>(bufferLength);
    FMOD_RESULT result = kit->getDSPBufferSize(&length, &numBuffers);
    bufferLength = static_cast<int>(length);
    if (result != FMOD_OK)
        LogKitError(result, __LINE__, "GetAudioManager().GetFMODSystem()->getDSPBufferSize((unsigned int*)&bufferLength, &numBuffers)");
}

void AudioSettings_CUSTOM_SetDSPBufferSize(int bufferLength, int)
{
    ApplyConfigurationChange("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                             "SetDSPBufferSize failed", [bufferLength](AudioConfigurationScripting& c) { c.dspBufferSize = bufferLength; });
}

AudioConfigurationScripting AudioSettings_CUSTOM_GetConfiguration()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetConfiguration() : AudioConfigurationScripting{0, 0, 0, 0, 0};
}

ScriptingBool AudioSettings_CUSTOM_INTERNAL_CALL_Reset(const AudioConfigurationScripting& config)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->SetConfiguration(config) ? 1 : 0;
}

// ----------------------------------------------------------------------------
// AudioListener

float AudioListener_Get_Custom_PropVolume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetVolume() : 0.0f;
}

void AudioListener_Set_Custom_PropVolume(float value)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetVolume(value);
}

ScriptingBool AudioListener_Get_Custom_PropPause()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->GetListenerPause() ? 1 : 0;
}

void AudioListener_Set_Custom_PropPause(ScriptingBool value)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPause(value != 0);
}

int AudioListener_Get_Custom_PropVelocityUpdateMode(ListenerArg self)
{
    ORLIM_SELF_OR_RETURN(listener, self, 0);
    return listener->GetVelocityUpdateMode();
}

void AudioListener_Set_Custom_PropVelocityUpdateMode(ListenerArg self, int value)
{
    ORLIM_SELF_OR_RETURN(listener, self);
    listener->SetVelocityUpdateMode(value);
}

void AudioListener_CUSTOM_GetOutputDataHelper(MonoArray* samples, int channel)
{
    FMOD::ChannelGroup* master = ListenerGroupForChannel(channel, "AudioListener.GetOutputDataHelper failed; invalid channel");
    if (master != nullptr)
        master->getWaveData(ArrayStart(samples), ArrayLength(samples), channel);
}

void AudioListener_CUSTOM_GetSpectrumDataHelper(MonoArray* samples, int channel, int window)
{
    FMOD::ChannelGroup* master = ListenerGroupForChannel(channel, "AudioListener.GetSpectrumDataHelper failed; invalid channel");
    if (master != nullptr)
        master->getSpectrum(ArrayStart(samples), ArrayLength(samples), channel, static_cast<FMOD_DSP_FFT_WINDOW>(window));
}

// ----------------------------------------------------------------------------
// AudioSource

#define SOURCE_GETTER(Name, Type, expression)                            \
    Type AudioSource_Get_Custom_Prop##Name(SourceArg self)               \
    {                                                                    \
        ORLIM_SELF_OR_RETURN(source, self, Type());                      \
        return expression;                                               \
    }
#define SOURCE_SETTER(Name, Type, statement)                             \
    void AudioSource_Set_Custom_Prop##Name(SourceArg self, Type value)   \
    {                                                                    \
        ORLIM_SELF_OR_RETURN(source, self);                              \
        statement;                                                       \
    }
#define SOURCE_FLOAT(Name, Getter, Setter) SOURCE_GETTER(Name, float, source->Getter()) SOURCE_SETTER(Name, float, source->Setter(value))
#define SOURCE_BOOL(Name, Getter, Setter) \
    SOURCE_GETTER(Name, ScriptingBool, source->Getter() ? 1 : 0) SOURCE_SETTER(Name, ScriptingBool, source->Setter(value != 0))

SOURCE_FLOAT(Volume, GetVolume, SetVolume)
SOURCE_GETTER(Pitch, float, source->GetPitch())

void AudioSource_Set_Custom_PropPitch(SourceArg self, float value)
{
    // Checked before the receiver: a script that sets a broken pitch hears about it either way.
    if (std::isinf(value))
    {
        DebugStringToFile("Attempt to set pitch to infinite value from script ignored!", 0, __FILE__, __LINE__, kLogScriptWarning, self.GetInstanceID());
        return;
    }
    if (std::isnan(value))
    {
        DebugStringToFile("Attempt to set pitch to NaN value from script ignored!", 0, __FILE__, __LINE__, kLogScriptWarning, self.GetInstanceID());
        return;
    }
    ORLIM_SELF_OR_RETURN(source, self);
    source->SetPitch(value);
}

SOURCE_FLOAT(Time, GetSecPosition, SetSecPosition)
SOURCE_GETTER(TimeSamples, int, static_cast<int>(source->GetSamplePosition()))
SOURCE_SETTER(TimeSamples, int, source->SetSamplePosition(static_cast<unsigned int>(value)))

MonoObject* AudioSource_Get_Custom_PropClip(SourceArg self)
{
    ORLIM_SELF_OR_RETURN(source, self, nullptr);
    return PPtrToScriptingWrapper(PPtr<Object>(source->GetAudioClip() != nullptr ? source->GetAudioClip()->GetInstanceID() : 0));
}

void AudioSource_Set_Custom_PropClip(SourceArg self, ReadOnlyScriptingObjectOfType<AudioClip> value)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->SetAudioClip(value.GetPtr());
}

MonoObject* AudioSource_Get_Custom_PropOutputAudioMixerGroup(SourceArg self)
{
    ORLIM_SELF_OR_RETURN(source, self, nullptr);
    return PPtrToScriptingWrapper(source->GetOutputAudioMixerGroup());
}

void AudioSource_Set_Custom_PropOutputAudioMixerGroup(SourceArg self, ReadOnlyScriptingObjectOfType<AudioMixerGroup> value)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->SetOutputAudioMixerGroup(PPtr<Object>(value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0));
}

void AudioSource_CUSTOM_Play(SourceArg self, unsigned long long delay)
{
    if (delay != 0)
        DebugStringToFile("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0, __FILE__, __LINE__, kLogScriptWarning, self.GetInstanceID());
    ORLIM_SELF_OR_RETURN(source, self);
    source->Play(static_cast<double>(delay) * (-1.0 / 44100.0));
}

void AudioSource_CUSTOM_PlayDelayed(SourceArg self, float delay)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->Play(delay < 0.0f ? 0.0 : -static_cast<double>(delay));
}

void AudioSource_CUSTOM_PlayScheduled(SourceArg self, double time)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->Play(time < 0.0 ? 0.0 : time);
}

void AudioSource_CUSTOM_SetScheduledStartTime(SourceArg self, double time)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->SetScheduledStartTime(time);
}

void AudioSource_CUSTOM_SetScheduledEndTime(SourceArg self, double time)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->SetScheduledEndTime(time);
}

void AudioSource_CUSTOM_Stop(SourceArg self)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->Stop(true);
}

void AudioSource_CUSTOM_INTERNAL_CALL_Pause(SourceArg self)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->Pause();
}

void AudioSource_CUSTOM_INTERNAL_CALL_UnPause(SourceArg self)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->UnPause();
}

SOURCE_GETTER(IsPlaying, ScriptingBool, source->IsPlayingScripting() ? 1 : 0)

void AudioSource_CUSTOM_PlayOneShot(SourceArg self, ReadOnlyScriptingObjectOfType<AudioClip> clip, float volumeScale)
{
    // A clip that is gone is no error: the call returns before looking at the source.
    AudioClip* audioClip = clip.GetPtr();
    if (audioClip == nullptr)
        return;
    ORLIM_SELF_OR_RETURN(source, self);
    source->PlayOneShot(*audioClip, volumeScale);
}

SOURCE_BOOL(Loop, GetLoop, SetLoop)
SOURCE_BOOL(IgnoreListenerVolume, GetIgnoreListenerVolume, SetIgnoreListenerVolume)
SOURCE_BOOL(PlayOnAwake, GetPlayOnAwake, SetPlayOnAwake)
SOURCE_BOOL(IgnoreListenerPause, GetIgnoreListenerPause, SetIgnoreListenerPause)
SOURCE_GETTER(VelocityUpdateMode, int, source->GetVelocityUpdateMode())
SOURCE_SETTER(VelocityUpdateMode, int, source->SetVelocityUpdateMode(value))
SOURCE_FLOAT(PanStereo, GetPan, SetPan)
SOURCE_FLOAT(SpatialBlend, GetPanLevel, SetPanLevel)
SOURCE_FLOAT(ReverbZoneMix, GetReverbZoneMix, SetReverbZoneMix)
SOURCE_BOOL(BypassEffects, GetBypassEffects, SetBypassEffects)
SOURCE_BOOL(BypassListenerEffects, GetBypassListenerEffects, SetBypassListenerEffects)
SOURCE_BOOL(BypassReverbZones, GetBypassReverbZones, SetBypassReverbZones)
SOURCE_FLOAT(DopplerLevel, GetDopplerLevel, SetDopplerLevel)
SOURCE_FLOAT(Spread, GetSpread, SetSpread)
SOURCE_GETTER(Priority, int, source->GetPriority())
SOURCE_SETTER(Priority, int, source->SetPriority(value))
SOURCE_BOOL(Mute, GetMute, SetMute)
SOURCE_FLOAT(MinDistance, GetMinDistance, SetMinDistance)
SOURCE_FLOAT(MaxDistance, GetMaxDistance, SetMaxDistance)
SOURCE_GETTER(RolloffMode, int, source->GetRolloffMode())
SOURCE_SETTER(RolloffMode, int, source->SetRolloffMode(value))

void AudioSource_CUSTOM_GetOutputDataHelper(SourceArg self, MonoArray* samples, int channel)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->GetOutputData(ArrayStart(samples), ArrayLength(samples), channel);
}

void AudioSource_CUSTOM_GetSpectrumDataHelper(SourceArg self, MonoArray* samples, int channel, int window)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->GetSpectrumData(ArrayStart(samples), ArrayLength(samples), channel, window);
}

// Compatibility stubs of settings the rolloff curves replaced; they never look at the source.
float AudioSource_Get_Custom_PropMinVolume(SourceArg) { WarnDeprecatedVolumeCall(kMinVolumeGone); return 0.0f; }
void AudioSource_Set_Custom_PropMinVolume(SourceArg, float) { WarnDeprecatedVolumeCall(kMinVolumeGone); }
float AudioSource_Get_Custom_PropMaxVolume(SourceArg) { WarnDeprecatedVolumeCall(kMaxVolumeGone); return 0.0f; }
void AudioSource_Set_Custom_PropMaxVolume(SourceArg, float) { WarnDeprecatedVolumeCall(kMaxVolumeGone); }
float AudioSource_Get_Custom_PropRolloffFactor(SourceArg) { WarnDeprecatedVolumeCall(kRolloffFactorGone); return 0.0f; }
void AudioSource_Set_Custom_PropRolloffFactor(SourceArg, float) { WarnDeprecatedVolumeCall(kRolloffFactorGone); }

// ----------------------------------------------------------------------------
// Reverb zones and filters: getters read the stored value; setters store it and
// let the component send its values to the kit.

#define COMPONENT_PROPERTY(Class, Name, Type, Getter, Setter)                      \
    Type Class##_Get_Custom_Prop##Name(ReadOnlyScriptingObjectOfType<Class> self)   \
    {                                                                               \
        ORLIM_SELF_OR_RETURN(component, self, Type());                              \
        return static_cast<Type>(component->Getter());                              \
    }                                                                               \
    void Class##_Set_Custom_Prop##Name(ReadOnlyScriptingObjectOfType<Class> self, Type value) \
    {                                                                               \
        ORLIM_SELF_OR_RETURN(component, self);                                      \
        component->Setter(value);                                                   \
    }
#define SIMPLE_PROPERTY(Class, Name, Type) COMPONENT_PROPERTY(Class, Name, Type, Get##Name, Set##Name)

SIMPLE_PROPERTY(AudioReverbZone, MinDistance, float)
SIMPLE_PROPERTY(AudioReverbZone, MaxDistance, float)
SIMPLE_PROPERTY(AudioReverbZone, ReverbPreset, int)
SIMPLE_PROPERTY(AudioReverbZone, Room, int)
SIMPLE_PROPERTY(AudioReverbZone, RoomHF, int)
SIMPLE_PROPERTY(AudioReverbZone, RoomLF, int)
SIMPLE_PROPERTY(AudioReverbZone, DecayTime, float)
SIMPLE_PROPERTY(AudioReverbZone, DecayHFRatio, float)
SIMPLE_PROPERTY(AudioReverbZone, Reflections, int)
SIMPLE_PROPERTY(AudioReverbZone, ReflectionsDelay, float)
SIMPLE_PROPERTY(AudioReverbZone, Reverb, int)
SIMPLE_PROPERTY(AudioReverbZone, ReverbDelay, float)
SIMPLE_PROPERTY(AudioReverbZone, HFReference, float)
SIMPLE_PROPERTY(AudioReverbZone, LFReference, float)
SIMPLE_PROPERTY(AudioReverbZone, RoomRolloffFactor, float)
SIMPLE_PROPERTY(AudioReverbZone, Diffusion, float)
SIMPLE_PROPERTY(AudioReverbZone, Density, float)

SIMPLE_PROPERTY(AudioLowPassFilter, CutoffFrequency, float)
SIMPLE_PROPERTY(AudioLowPassFilter, LowpassResonanceQ, float)
SIMPLE_PROPERTY(AudioHighPassFilter, CutoffFrequency, float)
SIMPLE_PROPERTY(AudioHighPassFilter, HighpassResonanceQ, float)
SIMPLE_PROPERTY(AudioDistortionFilter, DistortionLevel, float)
SIMPLE_PROPERTY(AudioEchoFilter, Delay, float)
SIMPLE_PROPERTY(AudioEchoFilter, DecayRatio, float)
SIMPLE_PROPERTY(AudioEchoFilter, DryMix, float)
SIMPLE_PROPERTY(AudioEchoFilter, WetMix, float)
SIMPLE_PROPERTY(AudioChorusFilter, DryMix, float)
SIMPLE_PROPERTY(AudioChorusFilter, WetMix1, float)
SIMPLE_PROPERTY(AudioChorusFilter, WetMix2, float)
SIMPLE_PROPERTY(AudioChorusFilter, WetMix3, float)
SIMPLE_PROPERTY(AudioChorusFilter, Delay, float)
SIMPLE_PROPERTY(AudioChorusFilter, Rate, float)
SIMPLE_PROPERTY(AudioChorusFilter, Depth, float)

// The chorus has no feedback any more; kept for old scripts, whatever the receiver.
float AudioChorusFilter_Get_Custom_PropFeedback(ReadOnlyScriptingObjectOfType<AudioChorusFilter>) { return 0.0f; }
void AudioChorusFilter_Set_Custom_PropFeedback(ReadOnlyScriptingObjectOfType<AudioChorusFilter>, float) {}

SIMPLE_PROPERTY(AudioReverbFilter, ReverbPreset, int)
SIMPLE_PROPERTY(AudioReverbFilter, DryLevel, float)
SIMPLE_PROPERTY(AudioReverbFilter, Room, float)
SIMPLE_PROPERTY(AudioReverbFilter, RoomHF, float)
SIMPLE_PROPERTY(AudioReverbFilter, RoomRolloff, float)
SIMPLE_PROPERTY(AudioReverbFilter, DecayTime, float)
SIMPLE_PROPERTY(AudioReverbFilter, DecayHFRatio, float)
SIMPLE_PROPERTY(AudioReverbFilter, ReflectionsLevel, float)
SIMPLE_PROPERTY(AudioReverbFilter, ReflectionsDelay, float)
SIMPLE_PROPERTY(AudioReverbFilter, ReverbLevel, float)
SIMPLE_PROPERTY(AudioReverbFilter, ReverbDelay, float)
SIMPLE_PROPERTY(AudioReverbFilter, Diffusion, float)
SIMPLE_PROPERTY(AudioReverbFilter, Density, float)
COMPONENT_PROPERTY(AudioReverbFilter, HfReference, float, GetHFReference, SetHFReference)
SIMPLE_PROPERTY(AudioReverbFilter, RoomLF, float)
COMPONENT_PROPERTY(AudioReverbFilter, LfReference, float, GetLFReference, SetLFReference)
