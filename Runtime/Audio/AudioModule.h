#pragma once

// The audio module's one implementation of the engine's audio interface: each
// operation forwards to the audio manager, the sound manager or the kit.

#include "Runtime/Interfaces/IAudio.h"

class AudioModule : public IAudio
{
public:
    void SetListenerPause(bool pause) override;
    void SetApplicationPause(bool pause) override;
    void FixedUpdate() override;
    void Update() override;
    void StopVideoTextures() override;
    void UpdateVideoTextures() override;
    void PauseVideoTextures() override;
    void SuspendVideoTextures() override;
    void ResumeVideoTextures() override;
    MovieTexture* CreateMovieTextureFromWWW(IDownload& download) override;
    AudioClip* CreateAudioClipFromWWW(IDownload& download, bool stream, bool compressed, int audioType) override;
    bool IsFormatSupportedByPlatform(const char* extension) override;
    FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(VezeVezozazuv* behaviour) override;
    void DeleteAudioCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override;
    void SetBypassOnDSP(FMOD::DSP* dsp, bool bypass) override;
    void AudioManagerAwakeFromLoad(AwakeFromLoadMode mode) override;
};

IAudio* InitializeAudioModule();
void CleanupAudioModule();
