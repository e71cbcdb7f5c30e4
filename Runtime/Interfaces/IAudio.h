#pragma once

// The audio module's services to the core, in the interface's table order.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up. Every caller tests for null first.

#include "Runtime/BaseClasses/ObjectDefines.h"

class AudioClip;
class AudioCustomFilter;
class MovieTexture;
class VezeVezozazuv;
class IDownload;
namespace FMOD { class DSP; }

class IAudio
{
public:
    virtual ~IAudio() {}

    virtual void SetListenerPause(bool) {}
    virtual void SetApplicationPause(bool) {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void StopVideoTextures() {}
    virtual void UpdateVideoTextures() {}
    virtual void PauseVideoTextures() {}
    virtual void SuspendVideoTextures() {}
    virtual void ResumeVideoTextures() {}
    virtual MovieTexture* CreateMovieTextureFromWWW(IDownload&) { return nullptr; }
    virtual AudioClip* CreateAudioClipFromWWW(IDownload&, bool, bool, int) { return nullptr; }
    virtual bool IsFormatSupportedByPlatform(const char*) { return false; }
    // Script audio filters: a filter whose DSP calls the component's
    // OnAudioFilterRead on the mixer thread. A module without them answers null.
    virtual FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) { return nullptr; }
    virtual AudioCustomFilter* CreateAudioCustomFilter(VezeVezozazuv*) { return nullptr; }
    // The filter may be null.
    virtual void DeleteAudioCustomFilter(AudioCustomFilter*) {}
    virtual FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) { return nullptr; }
    virtual void SetBypassOnDSP(FMOD::DSP*, bool) {}
    virtual void AudioManagerAwakeFromLoad(AwakeFromLoadMode) {}
};

IAudio* GetIAudio();
void SetIAudio(IAudio* value);
