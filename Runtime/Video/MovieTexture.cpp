/*
 * Plays a movie into a video texture from the stored bytes or from a download. LoadMovie hands one
 * of the two to the decoder, and a successful load is followed by InitVideoMemory, because the
 * picture size is known only from the parsed movie. Update then runs the decoder and uploads when
 * it reports a new frame. Loading happens on awake or, for a download, on the first ReadyToPlay or
 * Play. The clip and the decoder point at each other, and BindAudioClip sets both ends.
 */
#include "Runtime/Video/MovieTexture.h"

#include <cmath>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Interfaces/IDownload.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(MovieTexture, false)

void RegisterClass_MovieTexture()
{
    RegisterInitializeClassCallback(MovieTexture::GetClassIDStatic(), &MovieTexture::RegisterClass, nullptr, nullptr, nullptr);
}

MovieTexture::MovieTexture(MemLabelId label, ObjectCreationMode mode)
    : BaseVideoTexture(label, mode)
    , m_MovieData(kMemTexture)
    , m_SourceDownload(nullptr)
{
    m_MoviePlayback.SetMovieTexture(this);
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

MovieTexture::~MovieTexture()
{
    // Gives back the reference that InitStream took with Retain.
    if (m_SourceDownload != nullptr)
        m_SourceDownload->Release();
    m_SourceDownload = nullptr;
}

// The order of the fields is the stored format, so a field that moves makes existing data
// unreadable.
template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The decoder owns the loop flag, so it travels through a local and is put back after a read.
    bool loop = m_MoviePlayback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    transfer.Align();
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        m_MoviePlayback.SetLoop(loop);
    transfer.Transfer(m_AudioClip, "m_AudioClip", kNotEditableMask);
    // What follows is plain bytes and a number, with no object reference to remap.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_MovieData, "m_MovieData");
    transfer.Align();
    // A read into a loaded texture replaced the bytes the decoder reads.
    if constexpr (TransferFunction::IsReading())
        if (IsLoaded())
            m_MoviePlayback.ChangeMovieData(m_MovieData.data(), int64_t(m_MovieData.size()));
    // The enum is stored as an int, which fixes its type in the stored form.
    int colorSpace = m_ColorSpace;
    transfer.Transfer(colorSpace, "m_ColorSpace");
    if constexpr (TransferFunction::IsReading())
        m_ColorSpace = TextureColorSpace(colorSpace);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MovieTexture)

void MovieTexture::BindAudioClip(AudioClip* clip)
{
    if (clip != nullptr)
        clip->SetMoviePlayback(&m_MoviePlayback);
    m_MoviePlayback.SetMovieAudioClip(clip);
}

bool MovieTexture::LoadMovie()
{
    // A download wins over the stored bytes.
    if (m_SourceDownload != nullptr)
        m_MoviePlayback.LoadMovieData(m_SourceDownload);
    else
        m_MoviePlayback.LoadMovieData(m_MovieData.data(), int64_t(m_MovieData.size()));
    // Sound alone counts as loaded, because IsLoaded asks for either stream.
    return IsLoaded();
}

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioClip* clip = m_AudioClip)
        BindAudioClip(clip);
    TryLoadMovie();
}

void MovieTexture::TryLoadMovie()
{
    if (LoadMovie())
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
}

void MovieTexture::InitStream(IDownload* download)
{
    if (m_SourceDownload != nullptr)
        m_SourceDownload->Release();
    m_SourceDownload = download;
    if (download == nullptr)
    {
        // Without a download both the stored reference and the decoder's link to the clip are
        // dropped.
        m_AudioClip = nullptr;
        m_MoviePlayback.SetMovieAudioClip(nullptr);
        return;
    }
    download->Retain();
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (clip == nullptr)
        return;
    m_AudioClip = clip;
    // Nothing is parsed here: the clip is tied to the decoder before the movie's format is known.
    clip->InitStream(nullptr, &m_MoviePlayback, false, false, 0);
    m_MoviePlayback.SetMovieAudioClip(clip);
}

// Ready means that the rest of the download should arrive before playback needs it. Loads the
// movie first if that has not happened.
bool MovieTexture::ReadyToPlay()
{
    if (!IsLoaded())
    {
        if (!LoadMovie())
            return false;
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
        if (!IsLoaded())
            return false;
    }
    if (m_SourceDownload == nullptr)
        return true;

    float duration = m_MoviePlayback.GetMovieDuration();
    // An unknown duration is -1; the negated test sends a NaN this way too.
    if (!(duration > 0.0f))
    {
        // Progress and byte count are read under one lock so that they describe the same moment.
        m_SourceDownload->LockPartialData();
        const float progress = m_SourceDownload->GetProgress();
        const size_t received = m_SourceDownload->GetPartialSize();
        m_SourceDownload->UnlockPartialData();
        const int bitrate = m_MoviePlayback.GetMovieBitrate();
        // Without progress or a bit rate the length cannot be told from the bytes: the
        // movie is ready once all of it has arrived.
        if (!(progress > 0.0f) || bitrate <= 0)
            return m_SourceDownload->IsDone();
        // With 1,000,000 bytes received at progress 0.5 the whole is 2,000,000 bytes; at 800,000
        // bit/s, or 100,000 bytes/s, that lasts 20 s.
        const float estimate = float(received) / progress;
        // Converting a float beyond the int range is undefined, so larger estimates are capped.
        const int estimatedSize = estimate < 2147483647.0f ? int(estimate) : 0x7FFFFFFF;
        duration = float(estimatedSize) / (float(bitrate) * 0.125f);
        // The decoder keeps the estimate, so later calls find a positive duration and skip this
        // block.
        m_MoviePlayback.SetMovieDuration(duration);
    }
    // A tenth is allowed on top of the length: a 20 s movie is ready once less than 22 s of
    // download remain.
    return m_SourceDownload->GetETA() < double(duration) * 1.1;
}

void MovieTexture::Play()
{
    if (!IsLoaded())
    {
        if (!LoadMovie())
            return;
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
        if (!IsLoaded())
            return;
    }
    m_MoviePlayback.Play();
    BaseVideoTexture::Play();
}

void MovieTexture::Pause()
{
    if (!IsLoaded())
        return;
    m_MoviePlayback.Pause();
    BaseVideoTexture::Pause();
}

void MovieTexture::Stop()
{
    if (!IsLoaded())
        return;
    m_MoviePlayback.Stop();
    BaseVideoTexture::Stop();
}

void MovieTexture::Rewind()
{
    if (IsLoaded())
        m_MoviePlayback.Rewind();
}

bool MovieTexture::IsPlaying() const
{
    return IsLoaded() && m_MoviePlayback.IsPlaying();
}

void MovieTexture::Update()
{
    if (IsLoaded() && m_MoviePlayback.Update())
        UploadTextureData();
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    // Only the device texture goes; the image buffer stays, so UploadToGfxDevice can build the
    // texture again from it.
    if (!IsLoaded())
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!IsLoaded())
        return;
    // The buffer is reused only while it still has the movie's size; otherwise the video memory is
    // made anew.
    if (m_ImageBuffer != nullptr && m_MoviePlayback.GetMovieWidth() == GetDataWidth() && m_MoviePlayback.GetMovieHeight() == GetDataHeight())
        CreateGfxTextureAndUploadData(false);
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    }
    UploadTextureData();
}

void MovieTexture::SetMovieData(const uint8_t* bytes, size_t length)
{
    // The bytes are copied, so the caller's may go after the call. The decoder is given a pointer
    // into this array, which assign may reallocate. The texture is not resized here; TryLoadMovie
    // does that.
    m_MovieData.assign(bytes, bytes + length);
    // The decoder must never read the bytes this replaced.
    m_MoviePlayback.ChangeMovieData(m_MovieData.data(), int64_t(m_MovieData.size()));
}

void MovieTexture::SetMovieAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
    BindAudioClip(clip);
}

AudioClip* MovieTexture::GetMovieAudioClip() const
{
    return m_AudioClip;
}
