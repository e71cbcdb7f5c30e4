#pragma once

// The movie decoder: an Ogg movie in memory or arriving through a download, with at most
// one Theora video stream and one Vorbis audio stream. Frames are converted into a video
// texture's buffer when the movie clock reaches them (late ones are decoded and dropped);
// audio is decoded into 16-bit blocks queued on the movie's clip, whose kit stream pulls
// them. The clock follows the decoded audio while the movie's voice plays, the engine's
// clock otherwise. Main thread only.

#include <cstdint>
#include "Runtime/Audio/sound/SoundChannel.h"

class AudioClip;
class BaseVideoTexture;
class IDownload;
struct MovieCodecs;

class MoviePlayback
{
public:
    enum
    {
        kAudioBufferBytes = 0x4000,
        // A download is not parsed before this many bytes have arrived.
        kMinDownloadBytes = 0x4000,
        kReadStepBytes = 4096,
    };

    MoviePlayback();
    ~MoviePlayback();

    bool LoadMovieData(const uint8_t* data, int64_t size);
    bool LoadMovieData(IDownload* download);
    void ChangeMovieData(const uint8_t* data, int64_t size);

    // True when a new frame is in the texture's buffer.
    bool Update();
    // One decode pass; true when it converted a frame.
    bool MovieStreamImage();

    void Play();
    void Pause();
    void PauseAudio();
    void Stop();
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    bool IsPlaying() const { return m_IsPlaying; }
    void SetAudioChannel(const SoundChannel& channel);
    const SoundChannel& GetAudioChannel() const { return m_AudioChannel; }

    int GetMovieWidth() const;
    int GetMovieHeight() const;
    int GetMovieAudioRate() const;
    int GetMovieAudioChannelCount() const;
    bool MovieHasAudio() const { return m_HasAudio; }
    bool MovieHasVideo() const { return m_HasVideo; }
    // Bits per second: the Theora target (500000 when unset) plus the nominal Vorbis rate.
    int GetMovieBitrate() const;
    double GetMovieTime(bool useAudioClock);
    float GetMovieDuration() const { return m_Duration; }
    void SetMovieDuration(float duration) { m_Duration = duration; }

    int ReadBufferIntoOggStream();
    void QueueOggPageIntoStream();

    void SetMovieTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    BaseVideoTexture* GetMovieTexture() const { return m_Texture; }
    void SetMovieAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    AudioClip* GetMovieAudioClip() const { return m_AudioClip; }
    IDownload* GetMovieDownload() const { return m_MovieDownload; }
    bool IsStarted() const { return m_Started; }
    bool IsEndOfData() const { return m_EndOfData; }

private:
    bool InitStreams();
    // Hands every whole page the sync layer holds to the streams; true when there was one.
    bool QueueBufferedPages();
    bool ReadHeaders();
    void CleanupCodecs();
    bool AudioPlaying();
    void DecodeAudio(bool audioPlaying);
    bool DecodeVideo(bool audioPlaying);
    void ShowFrame();
    double RealTime() const;

    MovieCodecs* m_Codecs;
    bool m_Started;
    bool m_VideoFrameReady;
    double m_VideoFrameTime;
    int m_AudioBufferFill;
    bool m_AudioBufferReady;
    int16_t* m_AudioBuffer;
    int64_t m_AudioSamplePosition;
    double m_AudioDecodeTime;
    bool m_EndOfData;
    const uint8_t* m_Data;
    int64_t m_DataSize;
    int64_t m_ReadPosition;
    double m_StartTime;
    double m_LastMovieTime;
    bool m_IsPlaying;
    bool m_Loop;
    bool m_Initialized;
    bool m_HasAudio;
    bool m_VorbisStreamFound;
    bool m_HasVideo;
    bool m_TheoraStreamFound;
    float m_Duration;
    BaseVideoTexture* m_Texture;
    AudioClip* m_AudioClip;
    IDownload* m_MovieDownload;
    SoundChannel m_AudioChannel;
};
