// The native side of the audio settings, listener and source calls of scripts.
#include "generated/common/modules/AudioBindings.h"

#include <cmath>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<AudioSource> SourceArg;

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

void AudioSettings_Set_Custom_PropSpeakerMode(int value)
{
    ApplyConfigurationChange("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                             "Setting AudioSettings.speakerMode failed", [value](AudioConfigurationScripting& c) { c.speakerMode = value; });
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

// ----------------------------------------------------------------------------
// AudioListener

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

MonoObject* AudioSource_Get_Custom_PropClip(SourceArg self)
{
    ORLIM_SELF_OR_RETURN(source, self, nullptr);
    return PPtrToScriptingWrapper(PPtr<Object>(source->GetAudioClip() != nullptr ? source->GetAudioClip()->GetInstanceID() : 0));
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

void AudioSource_CUSTOM_Stop(SourceArg self)
{
    ORLIM_SELF_OR_RETURN(source, self);
    source->Stop(true);
}

void AudioSource_CUSTOM_PlayOneShot(SourceArg self, ReadOnlyScriptingObjectOfType<AudioClip> clip, float volumeScale)
{
    // A clip that is gone is no error: the call returns before looking at the source.
    AudioClip* audioClip = clip.GetPtr();
    if (audioClip == nullptr)
        return;
    ORLIM_SELF_OR_RETURN(source, self);
    source->PlayOneShot(*audioClip, volumeScale);
}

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

// The chorus has no feedback any more; kept for old scripts, whatever the receiver.
float AudioChorusFilter_Get_Custom_PropFeedback(ReadOnlyScriptingObjectOfType<AudioChorusFilter>) { return 0.0f; }
void AudioChorusFilter_Set_Custom_PropFeedback(ReadOnlyScriptingObjectOfType<AudioChorusFilter>, float) {}

// ----------------------------------------------------------------------------
// Audio clips

namespace
{
typedef ReadOnlyScriptingObjectOfType<AudioClip> ClipArg;

// Scripts see four load states; the sound handle keeps five.
int ScriptLoadState(int handleState)
{
    switch (handleState)
    {
        case 0: return 0;
        case 1: return 1;
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        default: return 0;
    }
}
}

int AudioClip_Get_Custom_PropLoadType(ClipArg self)
{
    ORLIM_SELF_OR_RETURN(clip, self, 0);
    return clip->GetLoadType();
}

int AudioClip_Get_Custom_PropLoadState(ClipArg self)
{
    ORLIM_SELF_OR_RETURN(clip, self, 0);
    if (clip->IsLegacyClip())
        return clip->ReadyToPlay() ? 2 : 0;
    return ScriptLoadState(clip->GetLoadState());
}

ScriptingBool AudioClip_Get_Custom_PropLoadInBackground(ClipArg self)
{
    ORLIM_SELF_OR_RETURN(clip, self, 0);
    return clip->GetLoadInBackground() ? 1 : 0;
}

ScriptingBool AudioClip_CUSTOM_GetData(ClipArg self, MonoArray* data, int offsetSamples)
{
    ORLIM_SELF_OR_RETURN(clip, self, 0);
    const int channels = clip->GetChannelCount();
    if (channels <= 0)
    {
        ErrorStringWithInstanceID(Format("AudioClip.GetData failed; AudioClip %s contains no data", clip->GetName()), clip->GetInstanceID());
        return 0;
    }
    return clip->GetData(ArrayStart(data), ArrayLength(data) / channels, offsetSamples) ? 1 : 0;
}

ScriptingBool AudioClip_CUSTOM_SetData(ClipArg self, MonoArray* data, int offsetSamples)
{
    ORLIM_SELF_OR_RETURN(clip, self, 0);
    const int channels = clip->GetChannelCount();
    if (channels <= 0)
    {
        ErrorStringWithInstanceID(Format("AudioClip.SetData failed; AudioClip %s contains no data", clip->GetName()), clip->GetInstanceID());
        return 0;
    }
    if (offsetSamples < 0 || static_cast<unsigned int>(offsetSamples) >= clip->GetSampleCount())
    {
        RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
        return 0;
    }
    if (ArrayLength(data) == 0)
    {
        RaiseArgumentException("AudioClip.SetData failed; invalid data");
        return 0;
    }
    return clip->SetData(ArrayStart(data), ArrayLength(data) / channels, offsetSamples) ? 1 : 0;
}

MonoObject* AudioClip_CUSTOM_Construct_Internal()
{
    AudioClip* clip = ORLIM_NEW(AudioClip, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
    Object::AllocateAndAssignInstanceID(clip);
    return Scripting::ScriptingWrapperFor(clip);
}

void AudioClip_CUSTOM_Init_Internal(ClipArg self, ICallString name, int lengthSamples, int channels, int frequency, ScriptingBool stream)
{
    ORLIM_SELF_OR_RETURN(clip, self);
    clip->CreateUserSound(name.AsUTF8(), static_cast<uint32_t>(lengthSamples), static_cast<int16_t>(channels), static_cast<uint32_t>(frequency), stream != 0);
}

// Microphones: each call names its device, which resolves to a driver (the first
// one when no device has the name).
namespace
{
int MicrophoneDevice(AudioManager& manager, const ICallString& deviceName)
{
    return manager.GetMicrophoneDeviceIDFromName(deviceName.IsNull() ? std::string() : deviceName.AsUTF8());
}
}

MonoObject* Microphone_CUSTOM_Start(ICallString deviceName, ScriptingBool loop, int lengthSec, int frequency)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const int clip = manager->StartRecord(MicrophoneDevice(*manager, deviceName), loop != 0, lengthSec, frequency);
    return clip != 0 ? Scripting::ScriptingWrapperFor(Object::IDToPointer(clip)) : nullptr;
}

void Microphone_CUSTOM_End(ICallString deviceName)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->EndRecord(MicrophoneDevice(*manager, deviceName));
}

MonoArray* Microphone_Get_Custom_PropDevices()
{
    AudioManager* manager = GetAudioManagerPtr();
    return StringsToScripting(manager != nullptr ? manager->GetRecordDevices() : std::vector<std::string>());
}

ScriptingBool Microphone_CUSTOM_IsRecording(ICallString deviceName)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->IsRecording(MicrophoneDevice(*manager, deviceName)) ? 1 : 0;
}

int Microphone_CUSTOM_GetPosition(ICallString deviceName)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? static_cast<int>(manager->GetRecordPosition(MicrophoneDevice(*manager, deviceName))) : 0;
}

void Microphone_CUSTOM_GetDeviceCaps(ICallString deviceName, int& minFreq, int& maxFreq)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetDeviceCaps(MicrophoneDevice(*manager, deviceName), &minFreq, &maxFreq);
}
