/*
 * Plays an Ogg movie by moving bytes through libogg's sync layer into pages, pages into one stream
 * per codec, and packets into the Theora and Vorbis decoders. A successful LoadMovieData comes
 * first: it parses the headers and sets m_HasVideo and m_HasAudio, which gate the later work. Each
 * Update then refreshes the download's data pointer and runs MovieStreamImage, which decodes,
 * feeds more bytes and shows a frame when GetMovieTime reaches it. At the end of the data Update
 * either rewinds, which is a full reload, or halts playback.
 */
#include "Runtime/Video/MoviePlayback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IDownload.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/TheoraLibrary.h"

// The codec records of the public libogg, libvorbis and libtheora interfaces, kept out
// of the header.
struct MovieCodecs
{
    // Null while no movie is loaded, and when the library cannot be opened: the movie then
    // has no video stream.
    const TheoraLibrary* theora;
    // Lives as long as the player: set up in the constructor, reset by each load and cleared in
    // the destructor, while CleanupCodecs leaves it alone.
    ogg_sync_state sync;
    // The page last taken from sync. It points into the storage of sync, so it must be queued
    // before more bytes are written there.
    ogg_page page;
    ogg_stream_state theoraStream;
    theora_info theoraInfo;
    theora_comment theoraComment;
    theora_state theoraState;
    // Header packets accepted so far. Both codecs put three of them ahead of their data, and
    // ReadHeaders runs until a found stream has all three.
    int theoraHeaders;
    ogg_stream_state vorbisStream;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;
    int vorbisHeaders;
};

namespace
{
// What the kit's stream holds ahead of the listener: 65536 bytes of 16-bit samples.
const double kAudioPlayoutBytes = 65536.0;
// The engine clock moves the movie by at most this much per query.
const double kMaxClockStep = 0.1;
// A game clock that lands on frame times reaches them only to within its rounding (sums
// of steps, a single-precision capture step): a frame this close to the clock is on time,
// neither late nor waiting for the next update.
const double kFrameTimeTolerance = 1e-3;
const int kUnsetVideoBitrate = 500000;

// Scales to 16 bits, rounds to the nearest step and clamps, since decoded Vorbis may overshoot
// full scale: 1.0 gives 32767, while 1.5 comes to 49151 and is cut to 32767.
int16_t ToPCM16(float sample)
{
    float v = sample * 32767.0f + 0.5f;
    // Rounds negative samples toward zero the same way as positive ones.
    if (v < 0.0f)
        v += -0.99999994f;
    const int value = int(v);
    return int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}
}

MoviePlayback::MoviePlayback()
    : m_Codecs(ORLIM_NEW(MovieCodecs, kMemAudio)())
    , m_Started(false)
    , m_VideoFrameReady(false)
    , m_VideoFrameTime(0.0)
    , m_AudioBufferFill(0)
    , m_AudioBufferReady(false)
    , m_AudioBuffer(static_cast<int16_t*>(ORLIM_MALLOC(kMemAudioData, kAudioBufferBytes)))
    , m_AudioSamplePosition(-1)
    , m_AudioDecodeTime(0.0)
    , m_EndOfData(false)
    , m_Data(nullptr)
    , m_DataSize(0)
    , m_ReadPosition(0)
    , m_StartTime(0.0)
    , m_LastMovieTime(0.0)
    , m_IsPlaying(false)
    , m_Loop(false)
    , m_Initialized(false)
    , m_HasAudio(false)
    , m_VorbisStreamFound(false)
    , m_HasVideo(false)
    , m_TheoraStreamFound(false)
    , m_Duration(-1.0f)
    , m_Texture(nullptr)
    , m_AudioClip(nullptr)
    , m_MovieDownload(nullptr)
{
    std::memset(m_Codecs, 0, sizeof(MovieCodecs));
    ogg_sync_init(&m_Codecs->sync);
}

MoviePlayback::~MoviePlayback()
{
    // Must run before the record is deleted, as it reads the codec states from it.
    CleanupCodecs();
    // The clip's record, not GetMovie (which answers null with audio disabled): the clip
    // must never keep naming a decoder that is gone.
    if (m_AudioClip != nullptr && m_AudioClip->GetLegacyData() != nullptr && m_AudioClip->GetLegacyData()->m_MoviePlayback == this)
        m_AudioClip->SetMoviePlayback(nullptr);
    ORLIM_FREE(kMemAudioData, m_AudioBuffer);
    ogg_sync_clear(&m_Codecs->sync);
    ORLIM_DELETE(m_Codecs, kMemAudio);
    if (m_MovieDownload != nullptr)
        m_MovieDownload->Release();
}

double MoviePlayback::RealTime() const
{
    return GetTimeManager().GetRealtime();
}

void MoviePlayback::CleanupCodecs()
{
    // Codec states exist only after a load has set them up, so a repeated call, or one before the
    // first load, does nothing.
    if (!m_Initialized)
        return;
    MovieCodecs& c = *m_Codecs;
    if (m_HasAudio)
    {
        // Users go before what they use: the block refers to the DSP state, and that state and the
        // Theora decoder refer to their info records, which are therefore cleared last.
        vorbis_block_clear(&c.vorbisBlock);
        vorbis_dsp_clear(&c.vorbisDsp);
    }
    if (m_VorbisStreamFound)
        ogg_stream_clear(&c.vorbisStream);
    if (m_HasVideo)
        c.theora->theora_clear(&c.theoraState);
    if (m_TheoraStreamFound)
        ogg_stream_clear(&c.theoraStream);
    vorbis_comment_clear(&c.vorbisComment);
    vorbis_info_clear(&c.vorbisInfo);
    if (c.theora != nullptr)
    {
        c.theora->theora_comment_clear(&c.theoraComment);
        c.theora->theora_info_clear(&c.theoraInfo);
    }
    m_TheoraStreamFound = false;
    m_Initialized = false;
    m_HasAudio = false;
    m_VorbisStreamFound = false;
    m_HasVideo = false;
}

// Copies the next step of the movie into the sync layer and returns its size, 0 when nothing could
// be added. A 10000 byte movie arrives as 4096, 4096 and 1808 bytes. Only the offset
// m_ReadPosition carries over between calls, so m_Data may move as long as the bytes before that
// offset are the same.
int MoviePlayback::ReadBufferIntoOggStream()
{
    // Data replaced by a shorter block leaves nothing to read rather than a wrapped count.
    if (m_Data == nullptr || m_ReadPosition >= m_DataSize)
        return 0;
    char* buffer = ogg_sync_buffer(&m_Codecs->sync, kReadStepBytes);
    if (buffer == nullptr)
        return 0;
    const int count = int(std::min<int64_t>(m_DataSize - m_ReadPosition, kReadStepBytes));
    std::memcpy(buffer, m_Data + m_ReadPosition, size_t(count));
    ogg_sync_wrote(&m_Codecs->sync, count);
    m_ReadPosition += count;
    return count;
}

// Offers the page to both streams without looking at its owner: libogg refuses a page whose serial
// number is not the stream's, so only the right one takes it.
void MoviePlayback::QueueOggPageIntoStream()
{
    if (m_TheoraStreamFound)
        ogg_stream_pagein(&m_Codecs->theoraStream, &m_Codecs->page);
    if (m_VorbisStreamFound)
        ogg_stream_pagein(&m_Codecs->vorbisStream, &m_Codecs->page);
}

bool MoviePlayback::QueueBufferedPages()
{
    bool queued = false;
    while (ogg_sync_pageout(&m_Codecs->sync, &m_Codecs->page) > 0)
    {
        QueueOggPageIntoStream();
        // Fresh pages mean there is more to decode, as when a download grows after its arrived
        // part had run out.
        m_EndOfData = false;
        queued = true;
    }
    return queued;
}

// Sorts out the opening pages, which each begin one stream, and keeps the first Theora and the
// first Vorbis stream. Fails when the data runs out before a page that begins no stream. Both
// found flags must be false on entry, which CleanupCodecs sees to.
bool MoviePlayback::InitStreams()
{
    MovieCodecs& c = *m_Codecs;
    m_ReadPosition = 0;
    for (;;)
    {
        if (ReadBufferIntoOggStream() == 0)
            return false;
        while (ogg_sync_pageout(&c.sync, &c.page) > 0)
        {
            // The first page that begins no stream ends the list of streams.
            if (!ogg_page_bos(&c.page))
            {
                QueueOggPageIntoStream();
                return true;
            }
            // The codec is known only from the first packet, so each stream is opened on trial
            // under the page's serial number and then either adopted or cleared.
            ogg_stream_state trial;
            if (ogg_stream_init(&trial, ogg_page_serialno(&c.page)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&trial, &c.page) != 0 || ogg_stream_packetout(&trial, &packet) != 1)
            {
                ogg_stream_clear(&trial);
                return false;
            }
            if (!m_TheoraStreamFound && c.theora != nullptr && c.theora->theora_decode_header(&c.theoraInfo, &c.theoraComment, &packet) >= 0)
            {
                // The struct copy hands over the buffers trial owns, so trial must not be cleared
                // on this path. Its first header packet is already consumed, hence the count of 1.
                c.theoraStream = trial;
                m_TheoraStreamFound = true;
                c.theoraHeaders = 1;
            }
            else if (!m_VorbisStreamFound && vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) >= 0)
            {
                c.vorbisStream = trial;
                m_VorbisStreamFound = true;
                c.vorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&trial);
        }
    }
}

// Collects the remaining header packets of the found streams. Queued packets are used first, then
// pages already in the sync layer, and only then are more bytes read. With neither stream found
// there is nothing to wait for and it succeeds, leaving a movie with no audio and no video.
bool MoviePlayback::ReadHeaders()
{
    MovieCodecs& c = *m_Codecs;
    ogg_packet packet;
    while ((m_TheoraStreamFound && c.theoraHeaders < 3) || (m_VorbisStreamFound && c.vorbisHeaders < 3))
    {
        while (m_TheoraStreamFound && c.theoraHeaders < 3)
        {
            const int result = ogg_stream_packetout(&c.theoraStream, &packet);
            // The next header is not complete yet: leave this loop to fetch another page.
            if (result == 0)
                break;
            if (result < 0 || c.theora->theora_decode_header(&c.theoraInfo, &c.theoraComment, &packet) != 0)
            {
                printf("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++c.theoraHeaders;
        }
        while (m_VorbisStreamFound && c.vorbisHeaders < 3)
        {
            const int result = ogg_stream_packetout(&c.vorbisStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) != 0)
            {
                printf("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++c.vorbisHeaders;
        }
        if ((!m_TheoraStreamFound || c.theoraHeaders >= 3) && (!m_VorbisStreamFound || c.vorbisHeaders >= 3))
            break;
        if (ogg_sync_pageout(&c.sync, &c.page) > 0)
            QueueOggPageIntoStream();
        else if (ReadBufferIntoOggStream() == 0)
        {
            fprintf(stderr, "End of file while searching for codec headers.\n");
            return false;
        }
    }
    return true;
}

// Keeps a reference on the download until another one replaces it or the player is destroyed;
// passing the same one again takes no second reference. False can also mean that too little has
// arrived, in which case a later call may succeed.
bool MoviePlayback::LoadMovieData(IDownload* download)
{
    if (download != m_MovieDownload)
    {
        if (m_MovieDownload != nullptr)
            m_MovieDownload->Release();
        m_MovieDownload = download;
        if (download != nullptr)
            download->Retain();
    }
    if (download == nullptr)
        return false;
    // A finished download shorter than the threshold is the whole movie: waiting for
    // more would keep it from ever playing.
    const bool done = download->IsDone();
    download->LockPartialData();
    if (download->GetPartialSize() < size_t(kMinDownloadBytes) && !done)
    {
        download->UnlockPartialData();
        return false;
    }
    // The pointer stored by this call is used under the lock only: Update and Rewind fetch it
    // again before they read.
    const bool loaded = LoadMovieData(download->GetPartialData(), int64_t(download->GetPartialSize()));
    download->UnlockPartialData();
    return loaded;
}

// The data is not copied: m_Data points into the caller's block, which must stay alive until
// another load or ChangeMovieData replaces it.
bool MoviePlayback::LoadMovieData(const uint8_t* data, int64_t size)
{
    CleanupCodecs();
    if (data == nullptr)
    {
        ErrorString("LoadMoveData got NULL!");
        return false;
    }
    MovieCodecs& c = *m_Codecs;
    // A second load starts from the first byte: what an earlier attempt left in the sync
    // layer would otherwise come before it.
    ogg_sync_reset(&c.sync);
    c.theora = GetTheoraLibrary();
    if (c.theora != nullptr)
    {
        c.theora->theora_info_init(&c.theoraInfo);
        c.theora->theora_comment_init(&c.theoraComment);
    }
    vorbis_info_init(&c.vorbisInfo);
    vorbis_comment_init(&c.vorbisComment);
    c.theoraHeaders = 0;
    c.vorbisHeaders = 0;
    m_Initialized = true;
    // Set before the parsing below, which reads through m_Data and m_DataSize; InitStreams puts
    // the read position back to 0.
    m_Data = data;
    m_DataSize = size;

    if (!InitStreams() || !ReadHeaders())
    {
        CleanupCodecs();
        return false;
    }

    // A stream can be found and still fail to start its decoder. It then counts as absent for
    // playback, while its found flag stays set so that CleanupCodecs frees the stream.
    if (m_TheoraStreamFound && c.theora->theora_decode_init(&c.theoraState, &c.theoraInfo) == 0)
    {
        if (const char* duration = c.theora->theora_comment_query(&c.theoraComment, const_cast<char*>("DURATION"), 0))
            sscanf(duration, "%f", &m_Duration);
        m_HasVideo = true;
    }
    if (m_VorbisStreamFound && vorbis_synthesis_init(&c.vorbisDsp, &c.vorbisInfo) == 0)
    {
        vorbis_block_init(&c.vorbisDsp, &c.vorbisBlock);
        // A DURATION entry here replaces the one from the video stream. Text that is not a number
        // leaves m_Duration as it was, so a value set earlier survives.
        for (int i = 0; i < c.vorbisComment.comments; ++i)
        {
            const char* comment = c.vorbisComment.user_comments[i];
            if (comment != nullptr && std::strncmp(comment, "DURATION=", 9) == 0)
            {
                sscanf(comment + 9, "%f", &m_Duration);
                break;
            }
        }
        m_HasAudio = true;
    }

    // Back to the unstarted state: MovieStreamImage primes both decoders again before it starts
    // the clock.
    m_Started = false;
    m_VideoFrameReady = false;
    m_AudioBufferReady = false;
    m_AudioBufferFill = 0;
    m_AudioSamplePosition = -1;
    m_VideoFrameTime = 0.0;
    m_EndOfData = false;
    m_LastMovieTime = 0.0;
    m_AudioDecodeTime = 0.0;

    // A reload while playing (a loop) gives the clip a new kit sound for the new data.
    if (m_AudioClip != nullptr && m_AudioChannel.IsValid())
    {
        m_AudioClip->SetMoviePlayback(this);
        return m_AudioClip->ReadyToPlay();
    }
    return true;
}

// Swaps the block under a running movie without touching the read position or the decoders, so the
// new block must hold the same movie from its first byte, for example a larger copy.
void MoviePlayback::ChangeMovieData(const uint8_t* data, int64_t size)
{
    m_Data = data;
    m_DataSize = size;
}

int MoviePlayback::GetMovieWidth() const
{
    return m_HasVideo ? int(m_Codecs->theoraInfo.frame_width) : 0;
}

int MoviePlayback::GetMovieHeight() const
{
    return m_HasVideo ? int(m_Codecs->theoraInfo.frame_height) : 0;
}

int MoviePlayback::GetMovieAudioRate() const
{
    return m_HasAudio ? int(m_Codecs->vorbisInfo.rate) : 0;
}

int MoviePlayback::GetMovieAudioChannelCount() const
{
    return m_HasAudio ? m_Codecs->vorbisInfo.channels : 0;
}

int MoviePlayback::GetMovieBitrate() const
{
    int64_t bitrate = 0;
    if (m_HasVideo)
    {
        // Video without a target rate and audio at a nominal 128000 add up to 628000. Audio
        // without a nominal rate counts its upper limit, or nothing when that is negative.
        const int target = int(m_Codecs->theoraInfo.target_bitrate);
        bitrate += target != 0 ? target : kUnsetVideoBitrate;
    }
    if (m_HasAudio)
    {
        const vorbis_info& info = m_Codecs->vorbisInfo;
        if (info.bitrate_nominal > 0)
            bitrate += info.bitrate_nominal;
        else if (info.bitrate_upper >= 0)
            bitrate += info.bitrate_upper;
    }
    return int(std::min<int64_t>(bitrate, 0x7FFFFFFF));
}

// Seconds into the movie. This is more than a getter: it records the result in m_LastMovieTime and
// may shift m_StartTime, so each query affects the next.
double MoviePlayback::GetMovieTime(bool useAudioClock)
{
    double time;
    if (m_HasAudio && useAudioClock)
    {
        if (!m_Started)
            return 0.0;
        const double rate = double(m_Codecs->vorbisInfo.rate);
        const double channels = double(m_Codecs->vorbisInfo.channels);
        // The end of the decoded audio, less what is still queued ahead of the listener, plus the
        // real time since the moment in m_AudioDecodeTime. For 44100 Hz stereo the queue is 65536
        // / 176400, about 0.37 s, so at sample 88200 and 0.05 s later the clock reads about 1.68.
        // It can be negative early on.
        time = std::max(0.0, double(m_AudioSamplePosition) / rate) - kAudioPlayoutBytes / (2.0 * rate * channels) +
               (RealTime() - m_StartTime - m_AudioDecodeTime);
    }
    else
    {
        TimeManager& timeManager = GetTimeManager();
        // With a capture frame rate set, the movie follows game time, so its frames match the
        // captured ones however long each takes to render.
        time = timeManager.GetCaptureFramerate() > 0 ? timeManager.GetCurTime() : timeManager.GetRealtime();
        time -= m_StartTime;
        // A hitch, or a clock that went back, moves the movie by one step only.
        if (time > m_LastMovieTime + kMaxClockStep || time < m_LastMovieTime)
        {
            // Moving the start keeps later queries continuous: with 1.0 as the last time and 3.0
            // on the clock, the start moves by 1.9 and both this query and the next read 1.1.
            m_StartTime += time - m_LastMovieTime - kMaxClockStep;
            time = m_LastMovieTime + kMaxClockStep;
        }
    }
    m_LastMovieTime = time;
    return time;
}

bool MoviePlayback::AudioPlaying()
{
    bool playing = false;
    if (m_AudioClip != nullptr && m_AudioChannel.IsValid())
        m_AudioChannel->isPlaying(&playing);
    return playing;
}

// Fills one block of interleaved samples and stops when it is full or the packets run out. A
// partial block is kept and continued by the next call. Nothing is decoded while the voice is
// silent.
void MoviePlayback::DecodeAudio(bool audioPlaying)
{
    MovieCodecs& c = *m_Codecs;
    const int channels = c.vorbisInfo.channels;
    while (m_HasAudio && audioPlaying && !m_AudioBufferReady)
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm);
        if (available > 0)
        {
            // Whole frames that still fit: an empty block takes 4096 stereo frames. Frames beyond
            // that stay in the decoder for the next block.
            const int room = ((kAudioBufferBytes - m_AudioBufferFill) / 2) / channels;
            const int frames = std::min(available, room);
            int16_t* out = m_AudioBuffer + m_AudioBufferFill / 2;
            for (int i = 0; i < frames; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    *out++ = ToPCM16(pcm[ch][i]);
            vorbis_synthesis_read(&c.vorbisDsp, frames);
            m_AudioBufferFill += frames * channels * 2;
            // A channel count that does not divide the block leaves room for no whole frame
            // short of its end: the block is then as full as it gets.
            if (m_AudioBufferFill == kAudioBufferBytes || room == 0 || (kAudioBufferBytes - m_AudioBufferFill) / 2 < channels)
                m_AudioBufferReady = true;
            // The granule position marks the end of all decoded samples, so those not yet taken
            // are subtracted: at 10000 with 1024 available and 600 taken, the position is 9576.
            // While it is unknown (negative), the taken frames are simply counted.
            if (c.vorbisDsp.granulepos >= 0)
                m_AudioSamplePosition = c.vorbisDsp.granulepos - available + frames;
            else
                m_AudioSamplePosition += frames;
            m_AudioDecodeTime = RealTime() - m_StartTime;
            continue;
        }
        ogg_packet packet;
        if (ogg_stream_packetout(&c.vorbisStream, &packet) <= 0)
            return;
        // A packet that fails to decode is passed over and the loop goes on with the next one.
        if (vorbis_synthesis(&c.vorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&c.vorbisDsp, &c.vorbisBlock);
    }
}

// Decodes until a frame is due now or later; false when the packets run out first. With the clock
// at 2.0, frames at 1.92 and 1.96 are passed over and the one at 2.0 is kept.
bool MoviePlayback::DecodeVideo(bool audioPlaying)
{
    MovieCodecs& c = *m_Codecs;
    while (m_HasVideo && !m_VideoFrameReady)
    {
        ogg_packet packet;
        if (ogg_stream_packetout(&c.theoraStream, &packet) <= 0)
            return false;
        const int result = c.theora->theora_decode_packetin(&c.theoraState, &packet);
        m_VideoFrameTime = c.theora->theora_granule_time(&c.theoraState, c.theoraState.granulepos);
        if (result < 0)
            continue;
        // Late frames are decoded (later frames depend on them) but never converted.
        if (m_VideoFrameTime + kFrameTimeTolerance >= GetMovieTime(audioPlaying))
            m_VideoFrameReady = true;
    }
    return true;
}

// Converts the decoder's current picture at once, because its planes belong to the decoder and the
// next packet may overwrite them. Without a texture or an image buffer the frame is dropped
// silently.
void MoviePlayback::ShowFrame()
{
    MovieCodecs& c = *m_Codecs;
    yuv_buffer yuv;
    if (m_Texture == nullptr || m_Texture->GetImageBuffer() == nullptr || c.theora->theora_decode_YUVout(&c.theoraState, &yuv) != 0)
        return;
    YuvFrame frame;
    frame.y = yuv.y;
    frame.u = yuv.u;
    frame.v = yuv.v;
    frame.width = int(c.theoraInfo.frame_width);
    frame.height = int(c.theoraInfo.frame_height);
    frame.yStride = yuv.y_stride;
    frame.uvStride = yuv.uv_stride;
    // Theora codes whole 16 pixel blocks, so a picture 1080 high sits in a coded frame 1088 high;
    // the offsets locate the visible part.
    frame.offsetX = int(c.theoraInfo.offset_x);
    frame.offsetY = int(c.theoraInfo.offset_y);
    frame.uvStep = 1;
    m_Texture->YuvToRgb(frame);
}

bool MoviePlayback::MovieStreamImage()
{
    if (m_Data == nullptr && !m_HasAudio && !m_HasVideo)
        return false;
    // Read once, so that one pass uses the same clock and the same decoding choice throughout.
    const bool audioPlaying = AudioPlaying();
    bool frameShown = false;
    for (;;)
    {
        DecodeAudio(audioPlaying);
        DecodeVideo(audioPlaying);

        const bool audioWanted = m_HasAudio && audioPlaying && !m_AudioBufferReady;
        // Nothing is left to show or queue and every available byte has been read.
        if (!m_VideoFrameReady && !(m_AudioBufferReady && audioPlaying) && m_ReadPosition >= m_DataSize)
        {
            // The last read step can leave whole pages in the sync layer (all of them for
            // a movie shorter than one step): the data ends only once they are decoded.
            if (QueueBufferedPages())
                continue;
            // For a download this means only the end of what has arrived; Update also asks whether
            // the download is done.
            m_EndOfData = true;
            return false;
        }
        bool starved = false;
        // One read step per turn, and only while a decoder lacks data, so the streams do not fill
        // up far ahead of the clock. Pages still in the sync layer count as progress even when no
        // byte could be read.
        if ((!m_VideoFrameReady && m_HasVideo) || audioWanted)
        {
            if (ReadBufferIntoOggStream() == 0)
                starved = true;
            if (QueueBufferedPages())
                starved = false;
        }

        if (m_Started)
        {
            // A block the clip refuses stays ready and is offered again on a later turn; until
            // then DecodeAudio adds nothing to it.
            if (m_HasAudio && audioPlaying && m_AudioBufferReady && m_AudioClip->QueueAudioData(m_AudioBuffer, unsigned(m_AudioBufferFill)))
            {
                m_AudioBufferFill = 0;
                m_AudioBufferReady = false;
            }
            if (m_VideoFrameReady && m_VideoFrameTime <= GetMovieTime(audioPlaying) + kFrameTimeTolerance)
            {
                ShowFrame();
                m_VideoFrameReady = false;
                frameShown = true;
            }
        }
        else
        {
            const bool videoPrimed = !m_HasVideo || m_VideoFrameReady;
            const bool audioPrimed = !m_HasAudio || !audioPlaying || m_AudioBufferReady;
            // The clock starts once the first frame and the first audio block are both ready, so
            // neither runs ahead. A movie too short to fill a block starts when all its bytes are
            // read.
            if ((videoPrimed && audioPrimed) || m_ReadPosition >= m_DataSize)
            {
                m_StartTime = RealTime();
                m_Started = true;
            }
        }

        if (frameShown)
            return true;
        // A frame and a block are both in hand, or their stream is absent or silent: only the
        // clock or the clip can move things on, so the pass ends.
        if (m_Started && !(m_HasAudio && audioPlaying && !m_AudioBufferReady) && !(m_HasVideo && !m_VideoFrameReady))
            return frameShown;
        // Everything arrived is read and a frame waits for its time: the next pass shows it,
        // instead of this one spinning until the clock gets there.
        if (starved && m_Started)
            return false;
    }
}

bool MoviePlayback::Update()
{
    if ((!m_HasAudio && !m_HasVideo) || !m_IsPlaying)
        return false;
    if (m_MovieDownload != nullptr)
    {
        // The lock spans the whole decode pass, since m_Data points into the download's storage,
        // which may move as more arrives.
        m_MovieDownload->LockPartialData();
        m_Data = m_MovieDownload->GetPartialData();
        m_DataSize = int64_t(m_MovieDownload->GetPartialSize());
    }
    const bool newFrame = MovieStreamImage() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    // Taken before Rewind, whose reload clears m_EndOfData.
    bool atEnd = m_EndOfData;
    if (m_MovieDownload != nullptr)
    {
        m_MovieDownload->UnlockPartialData();
        atEnd = atEnd && m_MovieDownload->IsDone();
    }
    if (atEnd)
    {
        if (m_Loop)
            Rewind();
        else
        {
            // The voice is paused rather than stopped and the read position stays at the end, so
            // playing from the top again needs Rewind or Stop.
            m_IsPlaying = false;
            if (m_AudioChannel.IsValid())
            {
                m_AudioChannel->m_Paused = true;
                m_AudioChannel->UpdatePauseState();
            }
            if (m_AudioClip != nullptr)
                m_AudioClip->ClearQueue();
        }
    }
    return newFrame;
}

// Resumes where decoding stood, without loading or rewinding. On the engine clock a long pause
// costs at most one step, because GetMovieTime limits how far it jumps.
void MoviePlayback::Play()
{
    m_IsPlaying = true;
    if (m_AudioClip != nullptr && m_AudioChannel.IsValid())
    {
        m_AudioChannel->m_Paused = false;
        m_AudioChannel->UpdatePauseState();
    }
}

void MoviePlayback::Pause()
{
    m_IsPlaying = false;
    PauseAudio();
}

void MoviePlayback::PauseAudio()
{
    if (m_AudioChannel.IsValid())
    {
        m_AudioChannel->m_Paused = true;
        m_AudioChannel->UpdatePauseState();
    }
}

void MoviePlayback::Stop()
{
    m_IsPlaying = false;
    if (m_AudioChannel.IsValid())
    {
        m_AudioChannel->Stop();
        // Detached before the rewind: the reload gives the clip a new kit sound only while the
        // channel is valid. Sound after a stop needs a new SetAudioChannel call.
        m_AudioChannel.Detach();
    }
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
    Rewind();
}

// There is no seeking: the movie is loaded again from its first byte, headers included.
// m_IsPlaying is left alone, so a loop carries on by itself.
void MoviePlayback::Rewind()
{
    CleanupCodecs();
    ogg_sync_reset(&m_Codecs->sync);
    if (m_MovieDownload != nullptr)
    {
        // Held through the reload: the bytes must not move while the headers are read.
        m_MovieDownload->LockPartialData();
        LoadMovieData(m_MovieDownload->GetPartialData(), int64_t(m_MovieDownload->GetPartialSize()));
        m_MovieDownload->UnlockPartialData();
    }
    else if (m_Data != nullptr)
        LoadMovieData(m_Data, m_DataSize);
    // Holds only until MovieStreamImage has primed the decoders and sets the start time again.
    m_StartTime = GetTimeManager().GetCurTime();
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_AudioChannel.IsValid())
        m_AudioChannel->SetLoop(loop);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_AudioChannel = channel;
    // SetLoop reaches only the channel attached at the time, so a new one is given the current
    // setting here.
    if (m_AudioChannel.IsValid())
        m_AudioChannel->SetLoop(m_Loop);
}
