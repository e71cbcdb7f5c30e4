#pragma once

// The texture asset that plays an Ogg Theora movie with its Vorbis sound: it owns the
// movie's bytes (stored with the asset) or the download that delivers them, the decoder
// that turns them into frames and samples, and a reference to the clip an audio source
// plays the sound through.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MoviePlayback.h"

class AudioClip;
class IDownload;

class MovieTexture : public BaseVideoTexture
{
    ORLIM_DECLARE_OBJECT_CLASS(MovieTexture, BaseVideoTexture, 152)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    MovieTexture(MemLabelId label, ObjectCreationMode mode);
    ~MovieTexture() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return false; }

    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;

    void InitStream(IDownload* download);
    bool ReadyToPlay();
    void Rewind();
    void SetMovieData(const uint8_t* bytes, size_t length);
    const dynamic_array<uint8_t>& GetMovieData() const { return m_MovieData; }
    void SetMovieAudioClip(AudioClip* clip);
    AudioClip* GetMovieAudioClip() const;
    PPtr<AudioClip> GetAudioClipPPtr() const { return m_AudioClip; }
    void TryLoadMovie();

    bool GetLoop() const { return m_MoviePlayback.GetLoop(); }
    void SetLoop(bool loop) { m_MoviePlayback.SetLoop(loop); }
    float GetMovieDuration() const { return m_MoviePlayback.GetMovieDuration(); }
    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }
    bool IsLoaded() const { return m_MoviePlayback.MovieHasAudio() || m_MoviePlayback.MovieHasVideo(); }

private:
    bool LoadMovie();
    void BindAudioClip(AudioClip* clip);

    dynamic_array<uint8_t> m_MovieData;
    MoviePlayback m_MoviePlayback;
    PPtr<AudioClip> m_AudioClip;
    IDownload* m_SourceDownload;
};
