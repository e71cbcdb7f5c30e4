#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Interfaces/IDownload.h"
#include "Runtime/Video/MovieTexture.h"

void AudioModule::SetListenerPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPause(pause);
}

void AudioModule::SetApplicationPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetApplicationPause(pause);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

void AudioModule::StopVideoTextures()
{
    BaseVideoTexture::StopVideoTextures();
}

void AudioModule::UpdateVideoTextures()
{
    BaseVideoTexture::UpdateVideoTextures();
}

void AudioModule::PauseVideoTextures()
{
    BaseVideoTexture::PauseVideoTextures();
}

void AudioModule::SuspendVideoTextures()
{
    BaseVideoTexture::SuspendVideoTextures();
}

void AudioModule::ResumeVideoTextures()
{
    BaseVideoTexture::ResumeVideoTextures();
}

MovieTexture* AudioModule::CreateMovieTextureFromWWW(IDownload& download)
{
    MovieTexture* texture = static_cast<MovieTexture*>(Object::Produce(MovieTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->InitStream(&download);
    return texture;
}

AudioCustomFilter* AudioModule::CreateAudioCustomFilter(VezeVezozazuv* behaviour)
{
    if (behaviour == nullptr)
        return nullptr;
    AudioCustomFilter* filter = ORLIM_NEW(AudioCustomFilter, kMemAudio)(behaviour);
    filter->Init();
    return filter;
}

void AudioModule::DeleteAudioCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        ORLIM_DELETE(filter, kMemAudio);
}

FMOD::DSP* AudioModule::GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

FMOD::DSP* AudioModule::GetDSPFromAudioCustomFilter(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

AudioClip* AudioModule::CreateAudioClipFromWWW(IDownload& download, bool stream, bool compressed, int audioType)
{
    AudioClip* clip = ORLIM_NEW(AudioClip, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
    Object::AllocateAndAssignInstanceID(clip);
    if (download.GetSecurityPolicy() != 1)
        clip->SetAllowedByDownloadPolicy(false);
    clip->EnableLegacyMode();
    clip->Reset();
    if (!clip->InitStream(&download, nullptr, stream, compressed, audioType))
    {
        DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

bool AudioModule::IsFormatSupportedByPlatform(const char* extension)
{
    return AudioClip::IsFormatSupportedByPlatform(extension != nullptr ? std::string(extension) : std::string());
}

void AudioModule::SetBypassOnDSP(FMOD::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        FMOD_ASSERT(dsp->setBypass(bypass));
}

void AudioModule::AudioManagerAwakeFromLoad(AwakeFromLoadMode mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeFromLoad(mode);
}

IAudio* InitializeAudioModule()
{
    AudioModule* module = ORLIM_NEW_ALIGNED(AudioModule, kMemAudio, 16)();
    SetIAudio(module);
    return module;
}

void CleanupAudioModule()
{
    AudioModule* module = static_cast<AudioModule*>(GetIAudio());
    SetIAudio(nullptr);
    ORLIM_DELETE(module, kMemAudio);
}
