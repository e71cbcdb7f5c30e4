/*
 * Turns sound data held in memory into interleaved float frames through one decoder interface,
 * with implementations for PCM, Ogg Vorbis and tracker modules. The Create functions check the
 * input, build a decoder in kit memory and return it, or return null with the reason in result.
 * The PCM and Vorbis decoders read straight from the caller's bytes, which must outlive them. Read
 * advances a position that Seek sets, and sources with more than two channels are folded to stereo
 * on the way. For a bank, ReadSoundBankTable fills the entries from which
 * CreateBankSubSoundDecoder makes decoders.
 */
#include "PlatformLayer/AudioKit/AudioKitDecoders.h"

#include <cstring>
#include <libopenmpt/libopenmpt.h>
#include <vorbis/vorbisfile.h>
#include "PlatformLayer/AudioKit/AudioKitMemory.h"
#include "PlatformLayer/AudioKit/SoundBankFormat.h"

namespace
{
// Assembles little-endian values byte by byte, so neither alignment nor the host's byte order
// matters: 10 27 00 00 in hex gives 10000. The top byte is made unsigned first because shifting it
// as an int could reach the sign bit. The caller must make sure the four bytes exist.
uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint64_t ReadU64(const uint8_t* p) { return ReadU32(p) | (static_cast<uint64_t>(ReadU32(p + 4)) << 32); }

// Zero means the format has no fixed sample size, as with Vorbis. ValidPCM relies on that to
// refuse such formats.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return 1;
        case FMOD_SOUND_FORMAT_PCM16: return 2;
        case FMOD_SOUND_FORMAT_PCM24: return 3;
        case FMOD_SOUND_FORMAT_PCM32:
        case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
        default: return 0;
    }
}

// Scales integer samples by their full negative range, so the lowest value becomes exactly -1 and
// the highest stays just below 1.
float SampleToFloat(const uint8_t* p, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        // Eight-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
        // gives about 0.992.
        case FMOD_SOUND_FORMAT_PCM8: return (static_cast<int>(p[0]) - 128) / 128.0f;
        case FMOD_SOUND_FORMAT_PCM16: return static_cast<int16_t>(ReadU16(p)) / 32768.0f;
        case FMOD_SOUND_FORMAT_PCM24:
        {
            // The three bytes go into the upper part of the word so that the sample's sign lands
            // in bit 31, and the shift back down extends it. Bytes 00 00 80 become 0x80000000,
            // then -8388608, which scales to -1.
            int32_t v = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) >> 8;
            return v / 8388608.0f;
        }
        case FMOD_SOUND_FORMAT_PCM32: return static_cast<int32_t>(ReadU32(p)) / 2147483648.0f;
        case FMOD_SOUND_FORMAT_PCMFLOAT:
        {
            // The bit pattern is copied rather than read through a float pointer, which would
            // break alignment and aliasing rules. Float samples are not clamped and may lie beyond
            // 1.
            uint32_t bits = ReadU32(p);
            float v;
            std::memcpy(&v, &bits, sizeof(v));
            return v;
        }
        default: return 0.0f;
    }
}

// Must agree with what FoldFrame writes: one sample per frame for mono, two for everything else.
int DecodedChannels(int sourceChannels) { return sourceChannels >= 2 ? 2 : 1; }

// Folds n source samples of one frame into one or two output samples.
void FoldFrame(const float* in, int sourceChannels, float* out)
{
    if (sourceChannels <= 2)
    {
        for (int c = 0; c < sourceChannels; ++c)
            out[c] = in[c];
        return;
    }
    float left = 0.0f, right = 0.0f;
    int leftCount = 0, rightCount = 0;
    for (int c = 0; c < sourceChannels; ++c)
    {
        // Even channels go left and odd ones right. With five channels, left is the mean of 0, 2
        // and 4, and right is the mean of 1 and 3.
        if (c % 2 == 0) { left += in[c]; ++leftCount; }
        else { right += in[c]; ++rightCount; }
    }
    // More than two channels are present here, so neither count is zero. Taking the mean keeps the
    // result within the range of the inputs.
    out[0] = left / leftCount;
    out[1] = right / rightCount;
}

// Interleaved integer or float PCM in memory: WAV data, raw data, bank PCM.
class PCMDecoder : public AudioKitDecoder
{
public:
    // The arguments must have passed ValidPCM, because the frame size computed here is used as a
    // divisor.
    PCMDecoder(const uint8_t* data, size_t size, FMOD_SOUND_FORMAT sampleFormat, int sourceChannelCount, int rate)
        : m_Data(data), m_FrameBytes(BytesPerSample(sampleFormat) * sourceChannelCount), m_Position(0)
    {
        format = sampleFormat;
        bits = BytesPerSample(sampleFormat) * 8;
        sourceChannels = sourceChannelCount;
        channels = DecodedChannels(sourceChannelCount);
        frequency = rate;
        // An incomplete last frame is dropped: 10 bytes of 16-bit stereo make 2 frames, and the
        // remaining 2 bytes are never read.
        frames = size / m_FrameBytes;
    }

    // Returns fewer frames than asked near the end and 0 at the end. The buffer needs room for
    // count times channels floats.
    uint32_t Read(float* out, uint32_t count) override
    {
        // Cannot wrap, since Seek refuses positions beyond frames and Read stops there.
        uint64_t available = frames - m_Position;
        uint32_t n = available < count ? static_cast<uint32_t>(available) : count;
        const int sampleBytes = m_FrameBytes / sourceChannels;
        // Sized for the 16 channels that ValidPCM allows at most; raising that limit means
        // enlarging this array.
        float frame[16];
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint8_t* p = m_Data + (m_Position + i) * m_FrameBytes;
            for (int c = 0; c < sourceChannels; ++c)
                frame[c] = SampleToFloat(p + c * sampleBytes, format);
            FoldFrame(frame, sourceChannels, out + i * channels);
        }
        m_Position += n;
        return n;
    }

    bool Seek(uint64_t frame) override
    {
        // The position just behind the last frame is accepted, and the next Read then returns 0.
        if (frame > frames)
            return false;
        m_Position = frame;
        return true;
    }

private:
    // Borrowed from the caller and never freed here.
    const uint8_t* m_Data;
    int m_FrameBytes;
    uint64_t m_Position;
};

// The gate in front of PCMDecoder. The sample size and channel checks keep its frame size from
// being zero, and the upper channel limit matches its frame buffer.
bool ValidPCM(FMOD_SOUND_FORMAT format, int channels, int rate)
{
    return BytesPerSample(format) != 0 && channels >= 1 && channels <= 16 && rate >= 1000 && rate <= 384000;
}

// Ogg Vorbis through vorbisfile, reading from memory.
class VorbisDecoder : public AudioKitDecoder
{
public:
    VorbisDecoder(const uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_Offset(0), m_Open(false) {}
    // The file structure is uninitialised until opening succeeds, so it is cleared only then.
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }

    // Must succeed before Read or Seek is used. On failure the caller deletes the decoder, which
    // CheckOpened does.
    FMOD_RESULT Open()
    {
        // The close callback is null because the bytes belong to the caller. The decoder passes
        // itself as the data source, so it must stay at the same address while the stream is open.
        ov_callbacks callbacks = {&ReadBytes, &SeekBytes, nullptr, &TellBytes};
        if (ov_open_callbacks(this, &m_File, nullptr, 0, callbacks) != 0)
            return FMOD_ERR_FORMAT;
        // Set before the checks below, so that a stream refused by them is still cleared in the
        // destructor.
        m_Open = true;
        vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->channels < 1 || info->channels > 16 || info->rate < 1000 || info->rate > 384000)
            return FMOD_ERR_FORMAT;
        type = FMOD_SOUND_TYPE_OGGVORBIS;
        format = FMOD_SOUND_FORMAT_VORBIS;
        bits = 16;
        sourceChannels = info->channels;
        channels = DecodedChannels(info->channels);
        frequency = static_cast<int>(info->rate);
        // Asking for link -1 gives the length of all chained streams together. An error comes back
        // negative and is stored as 0 frames.
        ogg_int64_t total = ov_pcm_total(&m_File, -1);
        frames = total > 0 ? static_cast<uint64_t>(total) : 0;
        return FMOD_OK;
    }

    // vorbisfile hands out at most what it has decoded, often less than requested, so the loop
    // goes on until the buffer is full or the stream stops.
    uint32_t Read(float* out, uint32_t count) override
    {
        uint32_t done = 0;
        while (done < count)
        {
            float** pcm = nullptr;
            int section = 0;
            long got = ov_read_float(&m_File, &pcm, static_cast<int>(count - done), &section);
            // Zero is the end of the stream and a negative value an error; both end this call with
            // the frames gathered so far.
            if (got <= 0)
                break;
            // Looks up the format of the link these samples came from, which may differ from that
            // of the first one.
            vorbis_info* info = ov_info(&m_File, section);
            // A chained stream that changes its channel count ends here.
            if (info == nullptr || info->channels != sourceChannels)
                break;
            float frame[16];
            for (long i = 0; i < got; ++i)
            {
                // vorbisfile delivers one array per channel, so the samples of one frame are
                // collected before folding.
                for (int c = 0; c < sourceChannels; ++c)
                    frame[c] = pcm[c][i];
                FoldFrame(frame, sourceChannels, out + (done + i) * channels);
            }
            done += static_cast<uint32_t>(got);
        }
        return done;
    }

    bool Seek(uint64_t frame) override { return ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0; }

private:
    // Follows the contract of fread: copies what is left at most and returns whole items, not
    // bytes. Zero tells vorbisfile that the data has ended.
    static size_t ReadBytes(void* buffer, size_t size, size_t count, void* source)
    {
        VorbisDecoder* self = static_cast<VorbisDecoder*>(source);
        size_t wanted = size * count;
        // Cannot wrap, because SeekBytes keeps the offset within the size.
        size_t left = self->m_Size - self->m_Offset;
        size_t n = wanted < left ? wanted : left;
        std::memcpy(buffer, self->m_Data + self->m_Offset, n);
        self->m_Offset += n;
        return size == 0 ? 0 : n / size;
    }
    // Follows the contract of fseek. With 1000 bytes, an offset of -100 from the end leads to 900.
    // A target outside the data returns -1 and leaves the offset as it was, while the very end is
    // allowed.
    static int SeekBytes(void* source, ogg_int64_t offset, int whence)
    {
        VorbisDecoder* self = static_cast<VorbisDecoder*>(source);
        ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(self->m_Offset) : static_cast<ogg_int64_t>(self->m_Size);
        ogg_int64_t target = base + offset;
        if (target < 0 || target > static_cast<ogg_int64_t>(self->m_Size))
            return -1;
        self->m_Offset = static_cast<size_t>(target);
        return 0;
    }
    static long TellBytes(void* source) { return static_cast<long>(static_cast<VorbisDecoder*>(source)->m_Offset); }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset;
    OggVorbis_File m_File;
    bool m_Open;
};

// Tracker modules rendered by libopenmpt at the output rate, always stereo.
class TrackerDecoder : public AudioKitDecoder
{
public:
    ~TrackerDecoder() override
    {
        // The module is still null when Open refused the data at the header or could not load it.
        if (m_Module != nullptr)
            openmpt_module_destroy(m_Module);
    }

    FMOD_RESULT Open(const uint8_t* data, size_t size, int rate)
    {
        int error = 0;
        // Whatever is neither a wave nor a Vorbis stream ends up here: bytes no module
        // format claims are refused from their header, without the module's whole set-up.
        if (openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data, size, size, &openmpt_log_func_silent, nullptr, nullptr, nullptr,
                                      &error, nullptr) == OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE)
            return FMOD_ERR_FORMAT;
        m_Module = openmpt_module_create_from_memory2(data, size, &openmpt_log_func_silent, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
        if (m_Module == nullptr)
            return FMOD_ERR_FORMAT;
        // The returned string belongs to the library's allocator and has to go back through
        // openmpt_free_string once compared.
        const char* kind = openmpt_module_get_metadata(m_Module, "type");
        type = FMOD_SOUND_TYPE_MOD;
        if (kind != nullptr)
        {
            // Module kinds other than these three keep the general MOD type set above.
            if (std::strcmp(kind, "it") == 0) type = FMOD_SOUND_TYPE_IT;
            else if (std::strcmp(kind, "s3m") == 0) type = FMOD_SOUND_TYPE_S3M;
            else if (std::strcmp(kind, "xm") == 0) type = FMOD_SOUND_TYPE_XM;
            openmpt_free_string(kind);
        }
        format = FMOD_SOUND_FORMAT_PCMFLOAT;
        bits = 32;
        sourceChannels = channels = 2;
        // Rendering, length and seeking all use this one rate, so frame numbers mean the same in
        // each of them.
        frequency = rate;
        // A damaged module may state no length (an infinite or negative duration): it is refused.
        const double length = openmpt_module_get_duration_seconds(m_Module) * rate;
        // Written as a negated range so that a NaN, for which every comparison is false, is
        // refused as well. The upper bound keeps the conversion to an integer defined. A module of
        // 120 seconds at 48000 Hz has 5760000 frames.
        if (!(length >= 0.0 && length < 9.0e18))
            return FMOD_ERR_FORMAT;
        frames = static_cast<uint64_t>(length);
        musicChannels = openmpt_module_get_num_channels(m_Module);
        return FMOD_OK;
    }

    uint32_t Read(float* out, uint32_t count) override
    {
        return static_cast<uint32_t>(openmpt_module_read_interleaved_float_stereo(m_Module, frequency, count, out));
    }

    bool Seek(uint64_t frame) override
    {
        // The library positions by time: frame 96000 at 48000 Hz is 2 seconds.
        openmpt_module_set_position_seconds(m_Module, static_cast<double>(frame) / frequency);
        return true;
    }

private:
    openmpt_module* m_Module = nullptr;
};

// Takes over a decoder whose Open has already run: returns it on success, and otherwise deletes it
// so that the Create functions cannot leak it. The result code is passed on either way.
template<class T>
T* CheckOpened(T* decoder, FMOD_RESULT opened, FMOD_RESULT* result)
{
    *result = opened;
    if (opened == FMOD_OK)
        return decoder;
    AudioKitDelete(decoder, FMOD_MEMORY_NORMAL);
    return nullptr;
}
}

AudioKitDecoder* CreateRawDecoder(const uint8_t* bytes, size_t size, FMOD_SOUND_FORMAT format, int channels, int frequency, FMOD_RESULT* result)
{
    // Has to come before construction, since PCMDecoder divides by the frame size these values
    // produce.
    if (!ValidPCM(format, channels, frequency))
    {
        *result = FMOD_ERR_FORMAT;
        return nullptr;
    }
    PCMDecoder* decoder = AudioKitNew<PCMDecoder>(FMOD_MEMORY_NORMAL, bytes, size, format, channels, frequency);
    if (decoder != nullptr)
        decoder->type = FMOD_SOUND_TYPE_RAW;
    *result = decoder != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
    return decoder;
}

// Walks the chunks for the format and the sample data, which may come in either order with others
// in between. The result starts as a format error, so the early returns need not set it.
AudioKitDecoder* CreateWavDecoder(const uint8_t* bytes, size_t size, FMOD_RESULT* result)
{
    *result = FMOD_ERR_FORMAT;
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return nullptr;
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t offset = 12;
    // A full chunk header must remain, which also keeps the subtraction for left from wrapping.
    while (offset + 8 <= size)
    {
        uint32_t chunkSize = ReadU32(bytes + offset + 4);
        const uint8_t* body = bytes + offset + 8;
        size_t left = size - offset - 8;
        if (std::memcmp(bytes + offset, "fmt ", 4) == 0)
        {
            // The fields read after the loop reach 16 bytes into this chunk, so a shorter or
            // truncated one is refused.
            if (chunkSize < 16 || chunkSize > left)
                return nullptr;
            fmt = body;
        }
        else if (std::memcmp(bytes + offset, "data", 4) == 0)
        {
            // A writer that stopped early leaves a data size past the end: take what is there.
            data = body;
            dataSize = chunkSize < left ? chunkSize : left;
        }
        // A chunk that runs past the end can only be the last, so the walk stops with whatever was
        // found.
        if (chunkSize > left)
            break;
        // Chunks start at even offsets: a body of 5 bytes is followed by one of padding, so the
        // step is 8 + 5 + 1 = 14.
        offset += 8 + static_cast<size_t>(chunkSize) + (chunkSize & 1);
    }
    if (fmt == nullptr || data == nullptr)
        return nullptr;
    uint16_t tag = ReadU16(fmt);
    int channels = ReadU16(fmt + 2);
    int rate = static_cast<int>(ReadU32(fmt + 4));
    int bits = ReadU16(fmt + 14);
    if (tag == 0xFFFE && ReadU32(fmt + 16) >= 22)
        tag = ReadU16(fmt + 24);
    // A combination of tag and bit depth not listed below leaves the format at NONE, whose sample
    // size of zero makes ValidPCM refuse it.
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    if (tag == 1)
        format = bits == 8 ? FMOD_SOUND_FORMAT_PCM8 : bits == 16 ? FMOD_SOUND_FORMAT_PCM16 : bits == 24 ? FMOD_SOUND_FORMAT_PCM24 : bits == 32 ? FMOD_SOUND_FORMAT_PCM32 : FMOD_SOUND_FORMAT_NONE;
    else if (tag == 3 && bits == 32)
        format = FMOD_SOUND_FORMAT_PCMFLOAT;
    // A stated rate too large for an int turns negative in the cast above and fails the lower
    // limit here.
    if (!ValidPCM(format, channels, rate))
        return nullptr;
    PCMDecoder* decoder = AudioKitNew<PCMDecoder>(FMOD_MEMORY_NORMAL, data, dataSize, format, channels, rate);
    if (decoder == nullptr)
    {
        *result = FMOD_ERR_MEMORY;
        return nullptr;
    }
    decoder->type = FMOD_SOUND_TYPE_WAV;
    *result = FMOD_OK;
    return decoder;
}

AudioKitDecoder* CreateVorbisDecoder(const uint8_t* bytes, size_t size, FMOD_RESULT* result)
{
    // The signature is compared first, so other data is turned away without allocating a decoder.
    if (size < 4 || std::memcmp(bytes, "OggS", 4) != 0)
    {
        *result = FMOD_ERR_FORMAT;
        return nullptr;
    }
    VorbisDecoder* decoder = AudioKitNew<VorbisDecoder>(FMOD_MEMORY_NORMAL, bytes, size);
    if (decoder == nullptr)
    {
        *result = FMOD_ERR_MEMORY;
        return nullptr;
    }
    return CheckOpened(decoder, decoder->Open(), result);
}

// Modules have no common signature to compare, so the decision is left to the probe in Open. The
// output rate becomes the decoder's frequency.
AudioKitDecoder* CreateTrackerDecoder(const uint8_t* bytes, size_t size, int outputRate, FMOD_RESULT* result)
{
    TrackerDecoder* decoder = AudioKitNew<TrackerDecoder>(FMOD_MEMORY_NORMAL);
    if (decoder == nullptr)
    {
        *result = FMOD_ERR_MEMORY;
        return nullptr;
    }
    return CheckOpened(decoder, decoder->Open(bytes, size, outputRate), result);
}

// Expects an entry filled by ReadSoundBankTable. Channel count and rate are not checked there, so
// the PCM path depends on CreateRawDecoder to do it. For Vorbis the stream's own header supplies
// format and length, and the table's values are not used.
AudioKitDecoder* CreateBankSubSoundDecoder(const AudioKitSubSoundInfo& info, FMOD_RESULT* result)
{
    switch (info.codec)
    {
        case SoundBank::kCodecPCM16:
        case SoundBank::kCodecPCMFloat:
        {
            AudioKitDecoder* decoder = CreateRawDecoder(info.data, info.size, info.format, info.channels, info.frequency, result);
            if (decoder != nullptr)
            {
                decoder->type = FMOD_SOUND_TYPE_FSB;
                // The table's length holds where it is shorter than the data.
                if (info.frames < decoder->frames)
                    decoder->frames = info.frames;
            }
            return decoder;
        }
        case SoundBank::kCodecVorbis:
        {
            AudioKitDecoder* decoder = CreateVorbisDecoder(info.data, info.size, result);
            if (decoder != nullptr)
                decoder->type = FMOD_SOUND_TYPE_FSB;
            return decoder;
        }
        default:
            *result = FMOD_ERR_FORMAT;
            return nullptr;
    }
}

void DestroyAudioKitDecoder(AudioKitDecoder* decoder)
{
    // The memory type must match the one given to AudioKitNew in the Create functions.
    AudioKitDelete(decoder, FMOD_MEMORY_NORMAL);
}

bool IsSoundBank(const uint8_t* bytes, size_t size)
{
    return size >= SoundBank::kHeaderSize && std::memcmp(bytes, SoundBank::kMagic, 4) == 0;
}

// Gives the count as the header states it, or 0 when the data is no bank. Limits on it are applied
// in ReadSoundBankTable.
uint32_t GetSoundBankSubSoundCount(const uint8_t* bytes, size_t size)
{
    return IsSoundBank(bytes, size) ? ReadU32(bytes + 8) : 0;
}

// Reports a format error for a wrong version, an excessive count or an unknown codec, and a bad
// file when the table or a sub-sound runs past the end. The count is written only on success;
// after a failure, leading entries may already be filled.
bool ReadSoundBankTable(const uint8_t* bytes, size_t size, AudioKitSubSoundInfo* entries, uint32_t capacity, uint32_t* count, FMOD_RESULT* result)
{
    *result = FMOD_ERR_FORMAT;
    if (!IsSoundBank(bytes, size) || ReadU32(bytes + 4) != SoundBank::kVersion)
        return false;
    uint32_t n = ReadU32(bytes + 8);
    uint32_t headerSize = ReadU32(bytes + 12);
    if (n > SoundBank::kMaxSubSounds || n > capacity || headerSize < SoundBank::kHeaderSize || headerSize > size)
        return false;
    // Dividing the space that is left avoids a multiplication that could overflow with a large
    // count.
    if ((size - headerSize) / SoundBank::kEntrySize < n)
    {
        *result = FMOD_ERR_FILE_BAD;
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint8_t* p = bytes + headerSize + static_cast<size_t>(i) * SoundBank::kEntrySize;
        uint32_t codec = ReadU32(p);
        uint64_t offset = ReadU64(p + 16);
        uint64_t dataSize = ReadU64(p + 24);
        // The offset is tested first so that the subtraction cannot wrap. In a bank of 1000 bytes,
        // an offset of 900 leaves 100, so a size of 200 is refused.
        if (offset > size || dataSize > size - offset)
        {
            *result = FMOD_ERR_FILE_BAD;
            return false;
        }
        AudioKitSubSoundInfo& entry = entries[i];
        entry.codec = codec;
        // The masks keep both values from turning negative as int; whether they are usable is
        // decided when a decoder is created.
        entry.channels = static_cast<int>(ReadU32(p + 4) & 0xFFFF);
        entry.frequency = static_cast<int>(ReadU32(p + 8) & 0x7FFFFFFF);
        entry.frames = ReadU32(p + 12);
        // Points into the bank itself, so the bank's bytes must stay in place as long as the entry
        // or a decoder made from it is in use.
        entry.data = bytes + offset;
        entry.size = static_cast<size_t>(dataSize);
        entry.format = codec == SoundBank::kCodecPCM16 ? FMOD_SOUND_FORMAT_PCM16
                     : codec == SoundBank::kCodecPCMFloat ? FMOD_SOUND_FORMAT_PCMFLOAT
                     : codec == SoundBank::kCodecVorbis ? FMOD_SOUND_FORMAT_VORBIS : FMOD_SOUND_FORMAT_NONE;
        // One unknown codec rejects the whole bank, with the format error set at the top.
        if (entry.format == FMOD_SOUND_FORMAT_NONE)
            return false;
    }
    *count = n;
    *result = FMOD_OK;
    return true;
}
