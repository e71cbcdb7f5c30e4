// The system object: configuration, start and close, sounds, groups, units and
// channel allocation.

#include <cstring>
#include "PlatformLayer/AudioKit/AudioKitInternal.h"
#include "PlatformLayer/AudioKit/AudioKitOutput.h"

using namespace AudioKit;

// Stands first in an entry point, ahead of SYSTEM_LOCK, so a call that EntryFails refuses returns
// without having taken the lock or written its out parameters.
#define KIT_ENTRY(name) \
    do { FMOD_RESULT entryFailure_; if (EntryFails(name, &entryFailure_)) return entryFailure_; } while (0)

namespace
{
SystemImpl* Impl(FMOD::System* system) { return static_cast<SystemImpl*>(system); }

// Largest block, in frames. The mix, unit and scratch buffers are allocated for this many stereo
// frames whatever length is set, 8192 * 2 floats or 65536 bytes, which is why setDSPBufferSize
// refuses more.
const unsigned int kMaxBufferLength = 8192;

// Reads a file, or the part of it that exinfo marks by offset and length, into one block. On
// success the caller owns *bytes and must free it with the same memory type, and *size tells how
// much was read; on failure the two outputs are left as they were and the block is freed.
FMOD_RESULT ReadWholeFile(SystemImpl& system, const char* name, const FMOD_CREATESOUNDEXINFO* exinfo, FMOD_MEMORY_TYPE type, uint8_t** bytes, size_t* size)
{
    FMOD_FILE_OPENCALLBACK open = system.fileOpen;
    FMOD_FILE_CLOSECALLBACK close = system.fileClose;
    FMOD_FILE_READCALLBACK read = system.fileRead;
    FMOD_FILE_SEEKCALLBACK seek = system.fileSeek;
    // The sound's own callbacks replace the system's as a set, and only when it brings both open
    // and read, so a handle opened by one set is not passed to the other.
    if (exinfo != nullptr && exinfo->useropen != nullptr && exinfo->userread != nullptr)
    {
        open = exinfo->useropen;
        close = exinfo->userclose;
        read = exinfo->userread;
        seek = exinfo->userseek;
    }
    unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    unsigned int wanted = exinfo != nullptr ? exinfo->length : 0;

    if (open == nullptr || read == nullptr)
    {
        FILE* file = std::fopen(name, "rb");
        if (file == nullptr)
            return FMOD_ERR_FILE_NOTFOUND;
        std::fseek(file, 0, SEEK_END);
        long fileSize = std::ftell(file);
        if (fileSize < 0 || static_cast<unsigned long>(fileSize) < offset)
        {
            std::fclose(file);
            return FMOD_ERR_FILE_BAD;
        }
        // A wanted length of 0 means up to the end, and one that is too long is cut to what the
        // file has: a 1000-byte file with offset 200 and length 900 gives 800 bytes.
        size_t count = static_cast<size_t>(fileSize) - offset;
        if (wanted != 0 && wanted < count)
            count = wanted;
        // Asks for at least one byte, so that a file with nothing left after the offset still gets
        // a block and comes back with size 0 instead of being taken for a lack of memory.
        uint8_t* data = static_cast<uint8_t*>(AudioKitAlloc(count > 0 ? count : 1, type));
        if (data == nullptr)
        {
            std::fclose(file);
            return FMOD_ERR_MEMORY;
        }
        std::fseek(file, static_cast<long>(offset), SEEK_SET);
        size_t got = std::fread(data, 1, count, file);
        std::fclose(file);
        *bytes = data;
        *size = got;
        return FMOD_OK;
    }

    unsigned int fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    FMOD_RESULT result = open(name, 0, &fileSize, &handle, &userData);
    if (result != FMOD_OK)
        return result;
    if (offset > fileSize)
    {
        if (close != nullptr)
            close(handle, userData);
        return FMOD_ERR_FILE_BAD;
    }
    size_t count = fileSize - offset;
    if (wanted != 0 && wanted < count)
        count = wanted;
    uint8_t* data = static_cast<uint8_t*>(AudioKitAlloc(count > 0 ? count : 1, type));
    if (data == nullptr)
    {
        if (close != nullptr)
            close(handle, userData);
        return FMOD_ERR_MEMORY;
    }
    // A freshly opened handle stands at the start, so offset 0 needs no seek, and a file system
    // without a seek callback still serves whole files.
    if (offset != 0)
    {
        result = seek != nullptr ? seek(handle, offset, userData) : FMOD_ERR_FILE_COULDNOTSEEK;
        if (result != FMOD_OK)
        {
            AudioKitFree(data, type);
            if (close != nullptr)
                close(handle, userData);
            return result;
        }
    }
    size_t done = 0;
    while (done < count)
    {
        // Asks for at most 1 MiB at a time: a file of 2.5 MiB takes two full reads and one of 512
        // KiB.
        unsigned int chunk = count - done > (1u << 20) ? (1u << 20) : static_cast<unsigned int>(count - done);
        unsigned int got = 0;
        result = read(handle, data + done, chunk, &got, userData);
        done += got;
        // An end of file keeps what has been gathered so far, with the bytes of this last call
        // already counted in done.
        if (result == FMOD_ERR_FILE_EOF || got == 0)
            break;
        if (result != FMOD_OK)
        {
            AudioKitFree(data, type);
            if (close != nullptr)
                close(handle, userData);
            return result;
        }
    }
    if (close != nullptr)
        close(handle, userData);
    *bytes = data;
    *size = done;
    return FMOD_OK;
}

// A user stream: frames come from the creator's PCM read callback.
class UserStreamDecoder : public AudioKitDecoder
{
public:
    // Turns the length in bytes into frames of the declared format: 192000 bytes of 16-bit stereo
    // are 192000 / (2 * 2) = 48000 frames. What is not PCM16 is taken as 32-bit float;
    // CreateSoundInternal lets no third format through to a sound with a reader.
    UserStreamDecoder(SoundImpl* sound, FMOD_SOUND_FORMAT sampleFormat, int channelCount, int rate, unsigned int lengthBytes)
        : m_Sound(sound)
    {
        type = FMOD_SOUND_TYPE_USER;
        format = sampleFormat;
        bits = sampleFormat == FMOD_SOUND_FORMAT_PCM16 ? 16 : 32;
        sourceChannels = channels = channelCount;
        frequency = rate;
        frames = lengthBytes / (static_cast<unsigned>(bits / 8) * channelCount);
    }

    // Asks the creator's callback for up to 1024 frames at a time and hands them on as floats. The
    // count returned can fall short of the request: a callback that fails ends the read with the
    // frames gathered before it, which may be 0. The declared length is not looked at here, so it
    // is the callback that decides when the sound ends.
    uint32_t Read(float* out, uint32_t count) override
    {
        const int sampleBytes = bits / 8;
        const uint32_t kChunk = 1024;
        // Room for 1024 frames of two channels at 4 bytes, 8192 bytes. This is enough because
        // CreateSoundInternal limits user sounds to two channels.
        uint8_t chunk[kChunk * 2 * 4];
        uint32_t done = 0;
        while (done < count)
        {
            uint32_t n = count - done < kChunk ? count - done : kChunk;
            unsigned int bytes = n * channels * sampleBytes;
            // Zeroed before each call, so whatever the callback leaves unwritten plays as silence
            // and not as the chunk before it.
            std::memset(chunk, 0, bytes);
            const FMOD_RESULT result = m_Sound->pcmRead(reinterpret_cast<FMOD_SOUND*>(m_Sound), chunk, bytes);
            // A reader with nothing ready yet starves the stream: it plays silence and goes on.
            const bool starving = result == FMOD_ERR_NOTREADY;
            if (result != FMOD_OK && !starving)
                break;
            for (uint32_t i = 0; i < n * channels; ++i)
            {
                if (format == FMOD_SOUND_FORMAT_PCM16)
                    out[done * channels + i] = reinterpret_cast<int16_t*>(chunk)[i] / 32768.0f;
                else
                    out[done * channels + i] = reinterpret_cast<float*>(chunk)[i];
            }
            // The silent frames of a starving reader are counted as well. Left out, a reader with
            // nothing ready for its first chunk would make this return 0, which reads as the end
            // of the sound.
            done += n;
            if (starving)
                break;
        }
        return done;
    }
    // The frames come in the callback's own order, so there is nothing to move. Answering true
    // lets the stream be started again from wherever the callback stands.
    bool Seek(uint64_t) override { return true; }

private:
    SoundImpl* m_Sound;
};

// Carries the decoder's format over to the sound and settles who owns the decoder. A stream keeps
// it in order to read from it later; for a sample the data is decoded to floats here and the
// decoder destroyed, on the failure paths too. A caller must not touch its decoder pointer
// afterwards.
FMOD_RESULT DecodeAll(SoundImpl* sound, AudioKitDecoder* decoder)
{
    // A type set beforehand wins: the subsounds of a bank are marked FMOD_SOUND_TYPE_FSB before
    // they get here.
    sound->type = sound->type == FMOD_SOUND_TYPE_UNKNOWN ? decoder->type : sound->type;
    sound->format = decoder->format;
    sound->bits = decoder->bits;
    sound->sourceChannels = decoder->sourceChannels;
    sound->channels = decoder->channels;
    sound->musicChannels = decoder->musicChannels;
    sound->defaultFrequency = static_cast<float>(decoder->frequency);
    if (sound->isStream)
    {
        sound->decoder = decoder;
        sound->frames = decoder->frames;
    }
    else
    {
        // A decoder that reports 0 frames does not know its length and starts with room for 65536.
        // The block then doubles when full: 100000 frames fill the first 65536 and end up in a
        // block of 131072.
        uint64_t capacity = decoder->frames > 0 ? decoder->frames : 65536;
        float* samples = static_cast<float*>(AudioKitAlloc(capacity * decoder->channels * sizeof(float) + sizeof(float), FMOD_MEMORY_SAMPLEDATA));
        if (samples == nullptr)
        {
            DestroyAudioKitDecoder(decoder);
            return FMOD_ERR_MEMORY;
        }
        uint64_t done = 0;
        for (;;)
        {
            if (done == capacity)
            {
                // Lengths a decoder does not know in advance grow the block.
                if (decoder->frames > 0)
                    break;
                capacity *= 2;
                float* grown = static_cast<float*>(AudioKitRealloc(samples, capacity * decoder->channels * sizeof(float) + sizeof(float), FMOD_MEMORY_SAMPLEDATA));
                // The old block is still held when growing it fails, so it has to be freed here
                // together with the decoder.
                if (grown == nullptr)
                {
                    AudioKitFree(samples, FMOD_MEMORY_SAMPLEDATA);
                    DestroyAudioKitDecoder(decoder);
                    return FMOD_ERR_MEMORY;
                }
                samples = grown;
            }
            uint64_t want = capacity - done;
            // Capped at 65536 frames a call, which also makes the 64-bit remainder fit Read's
            // 32-bit count.
            uint32_t n = decoder->Read(samples + done * decoder->channels, want > 65536 ? 65536 : static_cast<uint32_t>(want));
            if (n == 0)
                break;
            done += n;
        }
        DestroyAudioKitDecoder(decoder);
        sound->samples = samples;
        // Counts what was really decoded, which can be less than the decoder announced; loopEnd
        // below follows from it.
        sound->frames = done;
        // Decoded whole, a sample not asked to stay compressed holds plain samples, which
        // lock hands out as 16-bit ones.
        if (sound->format == FMOD_SOUND_FORMAT_VORBIS && (sound->mode & FMOD_CREATECOMPRESSEDSAMPLE) == 0)
            sound->format = FMOD_SOUND_FORMAT_PCM16;
        sound->memoryUsed += static_cast<size_t>(done * sound->channels * sizeof(float));
    }
    sound->loopStart = 0;
    // loopEnd names the last frame, not the one after it: 48000 frames give 47999. An empty sound
    // gets 0, where the bare subtraction would wrap to a huge value.
    sound->loopEnd = sound->frames > 0 ? static_cast<uint32_t>(sound->frames - 1) : 0;
    return FMOD_OK;
}

// Subsounds are decoded while their parent is being opened, so the flag that puts an opening off
// is taken out of their mode. The rest of the mode, and whether they stream, comes from the
// parent.
void InitSubSoundSkeleton(SoundImpl* sub, SoundImpl* parent)
{
    sub->system = parent->system;
    sub->parent = parent;
    sub->mode = parent->mode & ~FMOD_NONBLOCKING;
    sub->isStream = parent->isStream;
}
}

namespace AudioKit
{
// Does the opening for both createSound and update, which call it with the system lock released,
// on a sound that cannot be played yet. The file bytes, samples and subsounds it makes hang on the
// sound, so after a failure it simply returns: createSound then destroys the sound, while update
// keeps it listed as failed.
FMOD_RESULT SystemImpl::CreateSoundInternal(SoundImpl* sound, const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    sound->isStream = (mode & FMOD_CREATESTREAM) != 0;
    if (exinfo != nullptr && exinfo->decodebuffersize != 0)
        sound->decodeBufferFrames = exinfo->decodebuffersize;

    if (mode & FMOD_OPENUSER)
    {
        // The range check on the format also bounds the index into kBits below. With a reader the
        // choice narrows to the two formats that UserStreamDecoder converts.
        if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 2 || exinfo->defaultfrequency <= 0 ||
            exinfo->format < FMOD_SOUND_FORMAT_PCM8 || exinfo->format > FMOD_SOUND_FORMAT_PCMFLOAT ||
            (exinfo->pcmreadcallback != nullptr && exinfo->format != FMOD_SOUND_FORMAT_PCM16 && exinfo->format != FMOD_SOUND_FORMAT_PCMFLOAT))
            return FMOD_ERR_INVALID_PARAM;
        if (exinfo->pcmreadcallback == nullptr)
        {
            // A user sound without a reader is silence of the given length, to be filled by lock.
            sound->isStream = false;
            sound->channels = sound->sourceChannels = exinfo->numchannels;
            sound->format = exinfo->format;
            static const int kBits[] = {0, 8, 16, 24, 32, 32};
            sound->bits = kBits[exinfo->format];
            sound->type = FMOD_SOUND_TYPE_USER;
            sound->defaultFrequency = static_cast<float>(exinfo->defaultfrequency);
            // The length is given in bytes of the declared format, while the samples are held as
            // floats: 96000 bytes of 16-bit mono are 48000 frames and take 192000 bytes. The one
            // float added on top keeps the allocation above zero for an empty sound.
            sound->frames = exinfo->length / (sound->bits / 8 * exinfo->numchannels);
            sound->samples = static_cast<float*>(AudioKitAlloc(sound->frames * sound->channels * sizeof(float) + sizeof(float), FMOD_MEMORY_SAMPLEDATA));
            if (sound->samples == nullptr)
                return FMOD_ERR_MEMORY;
            std::memset(sound->samples, 0, sound->frames * sound->channels * sizeof(float));
            sound->loopEnd = sound->frames > 0 ? static_cast<uint32_t>(sound->frames - 1) : 0;
            return FMOD_OK;
        }
        sound->pcmRead = exinfo->pcmreadcallback;
        // A sound with a reader is a stream whatever the mode asked for, since its frames come
        // into being when the callback is run.
        sound->isStream = true;
        UserStreamDecoder* decoder = AudioKitNew<UserStreamDecoder>(FMOD_MEMORY_NORMAL, sound, exinfo->format, exinfo->numchannels, exinfo->defaultfrequency, exinfo->length);
        if (decoder == nullptr)
            return FMOD_ERR_MEMORY;
        return DecodeAll(sound, decoder);
    }

    uint8_t* bytes = nullptr;
    size_t size = 0;
    // Noted on the sound because the block must later be freed with the memory type it was
    // allocated with.
    sound->bytesType = sound->isStream ? FMOD_MEMORY_STREAM_FILE : FMOD_MEMORY_NORMAL;
    if (mode & FMOD_OPENMEMORY)
    {
        if (name == nullptr || exinfo == nullptr || exinfo->length == 0)
            return FMOD_ERR_INVALID_PARAM;
        size = exinfo->length;
        bytes = static_cast<uint8_t*>(AudioKitAlloc(size, sound->bytesType));
        if (bytes == nullptr)
            return FMOD_ERR_MEMORY;
        // With FMOD_OPENMEMORY name is the data itself, length bytes of it. It is copied, so the
        // caller's buffer may go once the call has returned.
        std::memcpy(bytes, name, size);
    }
    else
    {
        if (name == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        FMOD_RESULT result = ReadWholeFile(*this, name, exinfo, sound->bytesType, &bytes, &size);
        if (result != FMOD_OK)
            return result;
    }
    // From here on the sound owns the bytes, so the returns below do not free them. They are kept
    // for the sound's lifetime, as the decoders are made over them.
    sound->bytes = bytes;
    sound->byteCount = size;
    sound->memoryUsed += size;

    FMOD_SOUND_TYPE hint = exinfo != nullptr ? exinfo->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_RESULT result = FMOD_ERR_FORMAT;
    AudioKitDecoder* decoder = nullptr;

    // Raw data has no header to recognise, so the format, channel count and rate have to come from
    // exinfo, and the other decoders are not tried.
    if (mode & FMOD_OPENRAW)
    {
        if (exinfo == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        decoder = CreateRawDecoder(bytes, size, exinfo->format, exinfo->numchannels, exinfo->defaultfrequency, &result);
        return decoder != nullptr ? DecodeAll(sound, decoder) : result;
    }

    if (IsSoundBank(bytes, size))
    {
        if (hint != FMOD_SOUND_TYPE_UNKNOWN && hint != FMOD_SOUND_TYPE_FSB)
            return FMOD_ERR_FORMAT;
        uint32_t count = GetSoundBankSubSoundCount(bytes, size);
        // The count is read from the data, so it is bounded before it decides the size of the
        // table.
        if (count > 65536)
            return FMOD_ERR_FORMAT;
        AudioKitSubSoundInfo* table = static_cast<AudioKitSubSoundInfo*>(AudioKitAlloc(sizeof(AudioKitSubSoundInfo) * (count > 0 ? count : 1), FMOD_MEMORY_NORMAL));
        if (table == nullptr)
            return FMOD_ERR_MEMORY;
        uint32_t read = 0;
        if (!ReadSoundBankTable(bytes, size, table, count, &read, &result))
        {
            AudioKitFree(table, FMOD_MEMORY_NORMAL);
            return result;
        }
        sound->type = FMOD_SOUND_TYPE_FSB;
        result = FMOD_OK;
        for (uint32_t i = 0; i < read && result == FMOD_OK; ++i)
        {
            SoundImpl* sub = AudioKitNew<SoundImpl>(FMOD_MEMORY_NORMAL);
            // Listed on the parent before it is filled, so that if a later step fails, destroying
            // the parent takes along the subsounds made so far.
            if (sub == nullptr || !sound->subSounds.push_back(sub))
            {
                AudioKitDelete(sub, FMOD_MEMORY_NORMAL);
                result = FMOD_ERR_MEMORY;
                break;
            }
            InitSubSoundSkeleton(sub, sound);
            sub->type = FMOD_SOUND_TYPE_FSB;
            // A failure is reported through result and ends the loop, so one subsound that cannot
            // be decoded fails the whole bank.
            AudioKitDecoder* subDecoder = CreateBankSubSoundDecoder(table[i], &result);
            if (subDecoder != nullptr)
                result = DecodeAll(sub, subDecoder);
        }
        AudioKitFree(table, FMOD_MEMORY_NORMAL);
        return result;
    }
    // A bank was asked for and this is something else: the caller may ask again without the hint.
    if (hint == FMOD_SOUND_TYPE_FSB)
        return FMOD_ERR_FORMAT;

    // FMOD_ERR_FORMAT means that a decoder does not know the data, and only then is the next one
    // tried: WAV, then Vorbis, then tracker music. Another error, such as a lack of memory, is
    // returned as it is and not covered up by what the next decoder would say.
    if ((decoder = CreateWavDecoder(bytes, size, &result)) == nullptr && result == FMOD_ERR_FORMAT)
        if ((decoder = CreateVorbisDecoder(bytes, size, &result)) == nullptr && result == FMOD_ERR_FORMAT)
            decoder = CreateTrackerDecoder(bytes, size, sampleRate, &result);
    if (decoder == nullptr)
        return result;
    return DecodeAll(sound, decoder);
}

// Ends whatever still uses the sound, then frees it with its subsounds. The caller has to hold the
// system lock, or the record thread could write into samples that are being freed. It also takes
// sounds that are half made or not yet listed, which is how createSound gets rid of a failed one.
void SystemImpl::DestroySound(SoundImpl* sound)
{
    // Comes first, while the samples still exist to be written. This call takes a null sound for
    // every recording, so sound must not be null.
    StopRecordingsInto(*this, sound);
    for (size_t i = 0; i < sound->subSounds.size(); ++i)
        DestroySound(sound->subSounds[i]);
    sound->subSounds.clear();
    // A channel left holding the sound would go on to read samples or a decoder that no longer
    // exist.
    for (int i = 0; i < maxChannels; ++i)
        if (channels[i].state != ChannelImpl::kFree && channels[i].sound == sound)
            EndChannel(channels[i]);
    // The decoder was made over bytes, so it has to go before them.
    if (sound->decoder != nullptr)
        DestroyAudioKitDecoder(sound->decoder);
    AudioKitFree(sound->samples, FMOD_MEMORY_SAMPLEDATA);
    AudioKitFree(sound->lockBuffer, FMOD_MEMORY_NORMAL);
    sound->lockBuffer = nullptr;
    AudioKitFree(sound->bytes, sound->bytesType);
    AudioKitFree(sound->pendingName, FMOD_MEMORY_NORMAL);
    sounds.remove(sound);
    AudioKitDelete(sound, FMOD_MEMORY_NORMAL);
}

// Makes a unit that is linked to nothing and lists it in dsps. The description is copied, so the
// caller's own may go afterwards. Null comes back when memory runs out and also when the unit's
// create callback refuses, without telling which it was.
DSPImpl* SystemImpl::CreateUnit(const FMOD_DSP_DESCRIPTION* description)
{
    DSPImpl* unit = AudioKitNew<DSPImpl>(FMOD_MEMORY_NORMAL);
    if (unit == nullptr)
        return nullptr;
    unit->system = this;
    if (description != nullptr)
        unit->description = *description;
    // The callbacks are handed this state, so the way back to the unit and the creator's data are
    // filled in before create is called below.
    unit->state.instance = reinterpret_cast<FMOD_DSP*>(static_cast<FMOD::DSP*>(unit));
    unit->state.plugindata = unit->description.userdata;
    unit->userData = unit->description.userdata;
    unit->buffer = static_cast<float*>(AudioKitAlloc(kMaxBufferLength * 2 * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    unit->scratch = static_cast<float*>(AudioKitAlloc(kMaxBufferLength * 2 * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    // A unit that did not get into dsps is taken apart by hand. Its create callback has not run
    // yet, so release is not called either.
    if (unit->buffer == nullptr || unit->scratch == nullptr || !dsps.push_back(unit))
    {
        AudioKitFree(unit->buffer, FMOD_MEMORY_DSP_BUFFER);
        AudioKitFree(unit->scratch, FMOD_MEMORY_DSP_BUFFER);
        AudioKitDelete(unit, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    if (unit->description.create != nullptr && unit->description.create(&unit->state) != FMOD_OK)
    {
        // A unit whose creation failed is released without its release callback.
        unit->description.release = nullptr;
        DestroyUnit(unit);
        return nullptr;
    }
    return unit;
}

// A fresh voice in the slot; the slot's buffers stay with it.
void SystemImpl::ResetChannelSlot(ChannelImpl& ch)
{
    // Four values are carried across the destructor and the placement new. Without that the slot's
    // buffers would be lost, and playSound would have to allocate a stream buffer for each start.
    float* streamBuffer = ch.streamBuffer;
    uint32_t streamCapacity = ch.streamCapacity;
    float* waveHistory = ch.waveHistory;
    int index = ch.index;
    ch.~ChannelImpl();
    new (&ch) ChannelImpl();
    ch.system = this;
    ch.index = index;
    ch.streamBuffer = streamBuffer;
    ch.streamCapacity = streamCapacity;
    ch.waveHistory = waveHistory;
}

void SystemImpl::DestroyUnit(DSPImpl* unit)
{
    // A channel playing the unit ends with it.
    for (int i = 0; i < maxChannels; ++i)
        if (channels[i].dsp == unit)
        {
            // Cleared first, so that EndChannel meets a channel that no longer points at the unit
            // being destroyed.
            channels[i].dsp = nullptr;
            EndChannel(channels[i]);
        }
    // Disconnecting takes the entry out of the list, so index 0 is another neighbour at each turn
    // until none is left.
    while (!unit->inputs.empty())
        DisconnectUnits(unit, unit->inputs[0]);
    while (!unit->outputs.empty())
        DisconnectUnits(unit->outputs[0], unit);
    // Runs when the unit is out of the graph but still whole: its buffers and state are freed
    // after this, so the callback can still use them.
    if (unit->description.release != nullptr)
        unit->description.release(&unit->state);
    dsps.remove(unit);
    AudioKitFree(unit->buffer, FMOD_MEMORY_DSP_BUFFER);
    AudioKitFree(unit->scratch, FMOD_MEMORY_DSP_BUFFER);
    AudioKitDelete(unit, FMOD_MEMORY_NORMAL);
}

// Makes a group and its mixing unit but links them to nothing. init links the master group into
// the root, and createChannelGroup links the groups made later into the master.
ChannelGroupImpl* SystemImpl::CreateGroup(const char* name)
{
    ChannelGroupImpl* group = AudioKitNew<ChannelGroupImpl>(FMOD_MEMORY_NORMAL);
    if (group == nullptr)
        return nullptr;
    group->system = this;
    std::strncpy(group->name, name != nullptr ? name : "", sizeof(group->name) - 1);
    // Zeroed as a whole, so copying at most one byte less than the name's size leaves it ended by
    // a zero, and the callbacks are null.
    FMOD_DSP_DESCRIPTION description = {};
    std::strncpy(description.name, "ChannelGroup", sizeof(description.name) - 1);
    group->unit = CreateUnit(&description);
    if (group->unit == nullptr || !groups.push_back(group))
    {
        if (group->unit != nullptr)
            DestroyUnit(group->unit);
        AudioKitDelete(group, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    group->unit->group = group;
    // head and unit are the two ends of the group's own chain, and the same unit at first. Links
    // out of the group start at head, while child groups play into unit.
    group->head = group->unit;
    return group;
}

namespace
{
// True when input is fed, through any path, by output: linking it as an input would loop.
bool FedBy(DSPImpl* input, DSPImpl* output)
{
    // Walks from output along the outputs, that is, towards the root, looking for input. No
    // visited list is needed, since the graph has no loops as long as ConnectUnits refuses to make
    // one; a unit reached by two paths is merely looked at twice.
    AudioKitArray<DSPImpl*> stack;
    stack.push_back(output);
    while (!stack.empty())
    {
        DSPImpl* unit = stack[stack.size() - 1];
        stack.erase_at(stack.size() - 1);
        if (unit == input)
            return true;
        for (size_t i = 0; i < unit->outputs.size(); ++i)
            stack.push_back(unit->outputs[i]);
    }
    return false;
}

// connections holds the link objects until Shutdown, and freeConnections names those of them not
// in use, so linking and unlinking in turn reuses objects instead of allocating. A reused link may
// still carry an old mix, hence the reset to 1.
DSPConnectionImpl* NewLink(SystemImpl& system)
{
    DSPConnectionImpl* link = nullptr;
    if (!system.freeConnections.empty())
    {
        link = system.freeConnections[system.freeConnections.size() - 1];
        system.freeConnections.erase_at(system.freeConnections.size() - 1);
    }
    else
    {
        link = AudioKitNew<DSPConnectionImpl>(FMOD_MEMORY_NORMAL);
        if (link == nullptr || !system.connections.push_back(link))
        {
            AudioKitDelete(link, FMOD_MEMORY_NORMAL);
            return nullptr;
        }
    }
    link->system = &system;
    link->mix = 1.0f;
    return link;
}

// Hangs an existing link object under output; false (nothing changed) when out of memory.
bool Attach(DSPImpl* output, DSPImpl* input, DSPConnectionImpl* link)
{
    // inputs and inputLinks run side by side: inputLinks[i] is the link to inputs[i]. They must
    // change together, so a push that fails takes back the pushes before it.
    if (!output->inputs.push_back(input))
        return false;
    if (!output->inputLinks.push_back(link))
    {
        output->inputs.erase_at(output->inputs.size() - 1);
        return false;
    }
    if (!input->outputs.push_back(output))
    {
        output->inputs.erase_at(output->inputs.size() - 1);
        output->inputLinks.erase_at(output->inputLinks.size() - 1);
        return false;
    }
    link->input = input;
    link->output = output;
    return true;
}

// Takes the link off both units and hands its object back.
DSPConnectionImpl* Detach(DSPImpl* output, DSPImpl* input)
{
    for (size_t i = 0; i < output->inputs.size(); ++i)
        if (output->inputs[i] == input)
        {
            // Fetched before the erase, as the same index names another link afterwards.
            DSPConnectionImpl* link = output->inputLinks[i];
            output->inputs.erase_at(i);
            output->inputLinks.erase_at(i);
            input->outputs.remove(output);
            return link;
        }
    return nullptr;
}

// Null is let through, so disconnecting two units that are not linked does nothing. The object
// stays listed in connections, which is where Shutdown frees it.
void Recycle(DSPConnectionImpl* link)
{
    if (link == nullptr)
        return;
    link->input = nullptr;
    link->output = nullptr;
    link->system->freeConnections.push_back(link);
}
}

// Makes input play into output with a mix of 1. It refuses to link a unit to itself, to link the
// same two twice, and to close a loop: when a group already plays into the master, linking the
// master into that group fails, because the master is reached from the group's outputs. After a
// failure the graph is as it was.
bool ConnectUnits(DSPImpl* output, DSPImpl* input)
{
    if (output == input || output->inputs.contains(input) || FedBy(input, output))
        return false;
    DSPConnectionImpl* link = NewLink(*output->system);
    if (link == nullptr)
        return false;
    if (Attach(output, input, link))
        return true;
    Recycle(link);
    return false;
}

void DisconnectUnits(DSPImpl* output, DSPImpl* input)
{
    Recycle(Detach(output, input));
}

DSPConnectionImpl* FindLink(DSPImpl* output, DSPImpl* input)
{
    for (size_t i = 0; i < output->inputs.size(); ++i)
        if (output->inputs[i] == input)
            return output->inputLinks[i];
    return nullptr;
}

// Takes the group's links into the unit from and hangs them under the unit to, leaving alone what
// others feed into from. The link objects are moved as they are, so they keep their mix. When one
// cannot be hung there, its link is recycled and the result is false, but the remaining ones are
// still moved.
bool MoveGroupLinks(ChannelGroupImpl& group, DSPImpl* from, DSPImpl* to)
{
    // The group's own units: its chain from the head down to and with its mixing unit.
    AudioKitArray<DSPImpl*> chain;
    AudioKitArray<DSPImpl*> stack;
    stack.push_back(group.head);
    while (!stack.empty())
    {
        DSPImpl* unit = stack[stack.size() - 1];
        stack.erase_at(stack.size() - 1);
        // A unit can be reached by more than one path, and is to be listed and followed once.
        if (chain.contains(unit))
            continue;
        chain.push_back(unit);
        // The walk stops here because what feeds the mixing unit, such as child groups, is not
        // part of the group's own chain.
        if (unit == group.unit)
            continue;
        for (size_t i = 0; i < unit->inputs.size(); ++i)
            stack.push_back(unit->inputs[i]);
    }
    // Taken first: moving to the same unit appends to the list being read.
    AudioKitArray<DSPImpl*> moving;
    for (size_t i = 0; i < from->inputs.size(); ++i)
        if (chain.contains(from->inputs[i]))
            moving.push_back(from->inputs[i]);
    bool moved = true;
    for (size_t i = 0; i < moving.size(); ++i)
    {
        DSPImpl* input = moving[i];
        DSPConnectionImpl* link = Detach(from, input);
        // Checked after the detach, so when from and to are the same unit the link just taken off
        // does not count as a duplicate.
        if (to->inputs.contains(input) || FedBy(input, to) || !Attach(to, input, link))
        {
            Recycle(link);
            moved = false;
        }
    }
    return moved;
}

// Takes the system down to where init can build it again: the settings, such as rate, block size
// and callbacks, are not cleared. init also calls it when a later step of its own fails, so it has
// to cope with a graph that is only partly there, which the loops do by running over empty lists.
void SystemImpl::Shutdown()
{
    // Must come before guard is taken, as it joins the record thread, and that thread needs the
    // lock to see that it should quit.
    ShutdownRecording(*this);
    StopOutput();
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (int i = 0; i < maxChannels; ++i)
        if (channels[i].state != ChannelImpl::kFree)
            EndChannel(channels[i]);
    while (!sounds.empty())
    {
        SoundImpl* sound = sounds[sounds.size() - 1];
        // Removes the sound from the list itself, which is what brings this loop to its end.
        DestroySound(sound);
    }
    while (!groups.empty())
    {
        ChannelGroupImpl* group = groups[groups.size() - 1];
        groups.erase_at(groups.size() - 1);
        // Just the group object goes here. Its mixing unit is listed in dsps and is destroyed with
        // the other units below.
        AudioKitDelete(group, FMOD_MEMORY_NORMAL);
    }
    while (!reverbs.empty())
    {
        AudioKitDelete(reverbs[reverbs.size() - 1], FMOD_MEMORY_NORMAL);
        reverbs.erase_at(reverbs.size() - 1);
    }
    globalReverb = nullptr;
    // The root, the master's unit and the global reverb are in this list too. Destroying units
    // hands their links back to freeConnections, so the link objects can be deleted only once this
    // loop is done.
    while (!dsps.empty())
        DestroyUnit(dsps[dsps.size() - 1]);
    while (!connections.empty())
    {
        AudioKitDelete(connections[connections.size() - 1], FMOD_MEMORY_NORMAL);
        connections.erase_at(connections.size() - 1);
    }
    // Its entries pointed at objects just deleted through connections, so the list is emptied
    // without deleting again.
    freeConnections.clear();
    for (int i = 0; i < maxChannels; ++i)
    {
        // The slots were built in place in one block, so each is destroyed by hand before the
        // block is freed. The buffers that ResetChannelSlot carried from voice to voice end here.
        AudioKitFree(channels[i].streamBuffer, FMOD_MEMORY_STREAM_DECODE);
        AudioKitFree(channels[i].waveHistory, FMOD_MEMORY_DSP_BUFFER);
        channels[i].~ChannelImpl();
    }
    AudioKitFree(channels, FMOD_MEMORY_NORMAL);
    channels = nullptr;
    // With a count of 0 the loops over channels do nothing, so DestroySound can still run for a
    // createSound that comes back to find the system closed.
    maxChannels = 0;
    AudioKitFree(mixBuffer, FMOD_MEMORY_DSP_BUFFER);
    mixBuffer = nullptr;
    AudioKitFree(waveHistory, FMOD_MEMORY_DSP_BUFFER);
    waveHistory = nullptr;
    AudioKitFree(channelScratch, FMOD_MEMORY_DSP_BUFFER);
    channelScratch = nullptr;
    waveHistoryEnd = 0;
    master = nullptr;
    root = nullptr;
    mixOrder.clear();
    dspClock.store(0);
    initialized = false;
}
}

// Makes the object alone: the channels, mixing buffers and graph come with init. System::release
// is the counterpart and deletes it with the same persistent memory type.
FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    KIT_ENTRY("FMOD_System_Create");
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* impl = AudioKitNew<SystemImpl>(FMOD_MEMORY_PERSISTENT);
    if (impl == nullptr)
        return FMOD_ERR_MEMORY;
    *system = impl;
    return FMOD_OK;
}

namespace FMOD
{
// Holds the lock until the calling function returns. Entry points that need to run some of their
// work without the lock, such as update and createSound, spell out self and their own guard
// instead.
#define SYSTEM_LOCK SystemImpl& self = *Impl(this); std::lock_guard<std::recursive_mutex> guard_(self.lock)

// Takes no lock: Shutdown has to be entered without it, and a guard here would unlock a mutex that
// was destroyed along with the object.
FMOD_RESULT System::release()
{
    KIT_ENTRY("System::release");
    SystemImpl* self = Impl(this);
    if (self->initialized)
        self->Shutdown();
    AudioKitDelete(self, FMOD_MEMORY_PERSISTENT);
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    KIT_ENTRY("System::setOutput");
    SYSTEM_LOCK;
    if (self.initialized)
        return FMOD_ERR_INITIALIZED;
    if (output != FMOD_OUTPUTTYPE_AUTODETECT && output != FMOD_OUTPUTTYPE_NOSOUND && output != FMOD_OUTPUTTYPE_NOSOUND_NRT &&
        output != FMOD_OUTPUTTYPE_OPENAL && output != FMOD_OUTPUTTYPE_LOOPBACK)
        return FMOD_ERR_INVALID_PARAM;
    self.output = output;
    return FMOD_OK;
}

// Before init this is the type that was asked for, which may be autodetect; once running it is the
// output in use.
FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    KIT_ENTRY("System::getOutput");
    SYSTEM_LOCK;
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = self.initialized ? self.activeOutput : self.output;
    return FMOD_OK;
}

// The type asked for is resolved first, so that autodetect counts the drivers of the output it
// comes down to.
FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    KIT_ENTRY("System::getNumDrivers");
    SYSTEM_LOCK;
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = CountOutputDrivers(ResolveOutput(self.output));
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen)
{
    KIT_ENTRY("System::getDriverInfo");
    SYSTEM_LOCK;
    return GetOutputDriverName(ResolveOutput(self.output), id, name, namelen) ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

// Gives the same answer for each id from 0 up: no caps, 48000 Hz and stereo. The device is not
// asked, and an id without a driver behind it is not refused.
FMOD_RESULT System::getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    KIT_ENTRY("System::getDriverCaps");
    SYSTEM_LOCK;
    if (id < 0)
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = 0;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = 48000;
    // The mixer writes mono or stereo; a device offers stereo.
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

// Accepted before and after init, but just stored: an output that is already running is not
// switched from here.
FMOD_RESULT System::setDriver(int driver)
{
    KIT_ENTRY("System::setDriver");
    SYSTEM_LOCK;
    if (driver < 0)
        return FMOD_ERR_INVALID_PARAM;
    self.driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    KIT_ENTRY("System::getDriver");
    SYSTEM_LOCK;
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = self.driver;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    KIT_ENTRY("System::setSoftwareChannels");
    SYSTEM_LOCK;
    if (self.initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    self.softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

// The checks come before the first store, so a refused call changes nothing. A numoutputchannels
// of 0 keeps the present count. setSpeakerMode writes that count as well, so the later of the two
// calls decides it.
FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod)
{
    KIT_ENTRY("System::setSoftwareFormat");
    SYSTEM_LOCK;
    if (self.initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000 || numoutputchannels < 0 || numoutputchannels > 2 || maxinputchannels < 0 || maxinputchannels > 16)
        return FMOD_ERR_INVALID_PARAM;
    if (format != FMOD_SOUND_FORMAT_PCMFLOAT && format != FMOD_SOUND_FORMAT_PCM16)
        return FMOD_ERR_FORMAT;
    self.sampleRate = samplerate;
    self.softwareFormat = format;
    if (numoutputchannels != 0)
        self.outputChannels = numoutputchannels;
    self.maxInputChannels = maxinputchannels;
    self.resampler = resamplemethod;
    return FMOD_OK;
}

// A null pointer means that the caller does not want that value. bits follows from the format, 16
// for PCM16 and otherwise 32, since setSoftwareFormat accepts just PCM16 and float.
FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    KIT_ENTRY("System::getSoftwareFormat");
    SYSTEM_LOCK;
    if (samplerate) *samplerate = self.sampleRate;
    if (format) *format = self.softwareFormat;
    if (numoutputchannels) *numoutputchannels = self.outputChannels;
    if (maxinputchannels) *maxinputchannels = self.maxInputChannels;
    if (resamplemethod) *resamplemethod = self.resampler;
    if (bits) *bits = self.softwareFormat == FMOD_SOUND_FORMAT_PCM16 ? 16 : 32;
    return FMOD_OK;
}

// The length is in frames and need not be a power of two. 1024 frames at 48000 Hz last about 21
// ms, and four such buffers about 85 ms.
FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    KIT_ENTRY("System::setDSPBufferSize");
    SYSTEM_LOCK;
    if (self.initialized)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength < 64 || bufferlength > kMaxBufferLength || numbuffers < 2 || numbuffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    self.bufferLength = bufferlength;
    self.numBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    KIT_ENTRY("System::getDSPBufferSize");
    SYSTEM_LOCK;
    if (bufferlength) *bufferlength = self.bufferLength;
    if (numbuffers) *numbuffers = self.numBuffers;
    return FMOD_OK;
}

// Applies to files read from now on, including non-blocking sounds that still wait for update.
// Passing null for open or read brings back reading through the C library. The two asynchronous
// callbacks and the last argument are ignored.
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                  FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK, int)
{
    KIT_ENTRY("System::setFileSystem");
    SYSTEM_LOCK;
    self.fileOpen = useropen;
    self.fileClose = userclose;
    self.fileRead = userread;
    self.fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    KIT_ENTRY("System::setSpeakerMode");
    SYSTEM_LOCK;
    if (self.initialized)
        return FMOD_ERR_INITIALIZED;
    if (speakermode != FMOD_SPEAKERMODE_MONO && speakermode != FMOD_SPEAKERMODE_STEREO)
        return FMOD_ERR_OUTPUT_FORMAT;
    self.speakerMode = speakermode;
    self.outputChannels = speakermode == FMOD_SPEAKERMODE_MONO ? 1 : 2;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    KIT_ENTRY("System::getSpeakerMode");
    SYSTEM_LOCK;
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *speakermode = self.speakerMode;
    return FMOD_OK;
}

// update calls it, on its own thread and outside the lock, when the device list has changed. Null
// turns it off.
FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    KIT_ENTRY("System::setCallback");
    SYSTEM_LOCK;
    self.systemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    KIT_ENTRY("System::set3DRolloffCallback");
    SYSTEM_LOCK;
    self.rolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    KIT_ENTRY("System::setStreamBufferSize");
    SYSTEM_LOCK;
    if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES && filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES))
        return FMOD_ERR_INVALID_PARAM;
    self.streamBufferSize = filebuffersize;
    return FMOD_OK;
}

// Allocates the channel slots and mixing buffers, builds the smallest graph, which is the master
// group playing into the root, and starts the output last, when there is something to mix. From
// here until close the rate, block size, speaker mode and output type can no longer be changed.
FMOD_RESULT System::init(int maxchannels, uint32_t flags, void*)
{
    KIT_ENTRY("System::init");
    SYSTEM_LOCK;
    if (self.initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    // This kit has no network profiler to serve.
    if (flags & FMOD_INIT_ENABLE_PROFILE)
        return FMOD_ERR_NET_SOCKET_ERROR;

    self.channels = static_cast<ChannelImpl*>(AudioKitAlloc(sizeof(ChannelImpl) * maxchannels, FMOD_MEMORY_NORMAL));
    self.mixBuffer = static_cast<float*>(AudioKitAlloc(kMaxBufferLength * 2 * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    // Zeroed: frames not mixed yet read as silence.
    self.waveHistory = static_cast<float*>(AudioKitAlloc(SystemImpl::kWaveHistoryFrames * 2 * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    if (self.waveHistory != nullptr)
        std::memset(self.waveHistory, 0, SystemImpl::kWaveHistoryFrames * 2 * sizeof(float));
    self.waveHistoryEnd = 0;
    self.channelScratch = static_cast<float*>(AudioKitAlloc(kMaxBufferLength * 2 * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    if (self.channels == nullptr || self.mixBuffer == nullptr || !self.mixOrder.reserve(maxchannels))
    {
        AudioKitFree(self.channels, FMOD_MEMORY_NORMAL);
        AudioKitFree(self.mixBuffer, FMOD_MEMORY_DSP_BUFFER);
        self.channels = nullptr;
        self.mixBuffer = nullptr;
        return FMOD_ERR_MEMORY;
    }
    for (int i = 0; i < maxchannels; ++i)
    {
        // The block is raw memory, so each slot is constructed in place before its fields are set.
        new (&self.channels[i]) ChannelImpl();
        self.channels[i].system = &self;
        self.channels[i].index = i;
    }
    // Set once the slots exist: DestroyUnit and Shutdown walk up to this count and would otherwise
    // read memory that holds no channels.
    self.maxChannels = maxchannels;

    FMOD_DSP_DESCRIPTION rootDescription = {};
    std::strncpy(rootDescription.name, "SoundCard Unit", sizeof(rootDescription.name) - 1);
    self.root = self.CreateUnit(&rootDescription);
    self.master = self.CreateGroup("master");
    // The root is where the graph ends. What else should be heard beside the master group, as the
    // global reverb is, gets linked to it in the same way.
    if (self.root == nullptr || self.master == nullptr || !ConnectUnits(self.root, self.master->head))
    {
        self.Shutdown();
        return FMOD_ERR_MEMORY;
    }
    self.dspClock.store(0);
    // Set ahead of StartOutput; if that fails, Shutdown clears it again and the caller may try
    // another output.
    self.initialized = true;
    FMOD_RESULT result = self.StartOutput();
    if (result != FMOD_OK)
    {
        self.Shutdown();
        return result;
    }
    return FMOD_OK;
}

// Takes no lock itself. The mutex is recursive, so a lock held here would outlast the one inside
// Shutdown, and the record thread being joined could not get it to finish. A second close does
// nothing.
FMOD_RESULT System::close()
{
    KIT_ENTRY("System::close");
    SystemImpl* self = Impl(this);
    if (self->initialized)
        self->Shutdown();
    return FMOD_OK;
}

// Finishes pending opens and brings the reverb and channel mixes up to date under the lock, then
// lets go of it for the last steps. The system callback is the caller's own code, and while it ran
// under the lock the record thread would have to wait for it.
FMOD_RESULT System::update()
{
    KIT_ENTRY("System::update");
    SystemImpl& self = *Impl(this);
    {
        std::unique_lock<std::recursive_mutex> guard(self.lock);
        if (!self.initialized)
            return FMOD_ERR_UNINITIALIZED;
        // Non-blocking opens finish here, on the thread that updates the kit, and read and
        // decode without the lock as createSound does. Only this thread releases sounds,
        // and a loading sound cannot play, so the one being opened stays alone meanwhile.
        for (size_t i = 0; i < self.sounds.size(); ++i)
        {
            // The list is indexed afresh at each turn and its size read again, because createSound
            // on another thread may list more sounds while the lock is released.
            SoundImpl* sound = self.sounds[i];
            if (sound->openState != FMOD_OPENSTATE_LOADING)
                continue;
            guard.unlock();
            FMOD_RESULT result = self.CreateSoundInternal(sound, sound->pendingName, sound->mode, sound->hasPendingInfo ? &sound->pendingInfo : nullptr);
            guard.lock();
            // The error code itself is not kept. A failed sound stays in the list, and playSound
            // answers FMOD_ERR_FORMAT for it whatever went wrong.
            sound->openState = result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
        }
        self.UpdateGlobalReverb();
        self.ComputePlayingChannelMixes();
        // With this output a block is mixed for each update, so sound advances with the calls and
        // not with the clock: 100 updates of 1024 frames make 102400 frames, however fast they
        // follow one another.
        if (self.activeOutput == FMOD_OUTPUTTYPE_NOSOUND_NRT)
        {
            self.MixBlock(self.mixBuffer, self.bufferLength);
        }
    }
    self.DeliverEndedChannels();
    bool deviceChanged = false;
    SignalledDeviceChange(&deviceChanged);
    if (deviceChanged && self.systemCallback != nullptr)
        self.systemCallback(reinterpret_cast<FMOD_SYSTEM*>(static_cast<FMOD::System*>(&self)), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    KIT_ENTRY("System::set3DSettings");
    SYSTEM_LOCK;
    // The doppler and rolloff scales may be 0, while the distance factor has to be above it.
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    self.dopplerScale = dopplerscale;
    self.distanceFactor = distancefactor;
    self.rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    KIT_ENTRY("System::get3DSettings");
    SYSTEM_LOCK;
    if (dopplerscale) *dopplerscale = self.dopplerScale;
    if (distancefactor) *distancefactor = self.distanceFactor;
    if (rolloffscale) *rolloffscale = self.rolloffScale;
    return FMOD_OK;
}

// There is one listener, number 0. A null vector keeps its present value, so the position can be
// moved without giving the orientation again.
FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    KIT_ENTRY("System::set3DListenerAttributes");
    SYSTEM_LOCK;
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos) self.listenerPos = *pos;
    if (vel) self.listenerVel = *vel;
    if (forward) self.listenerForward = *forward;
    if (up) self.listenerUp = *up;
    // As a channel's own 3D attributes do, the listener's apply from the next block: a
    // voice started before the listener was placed is not heard from the old place until
    // the next update.
    self.ComputePlayingChannelMixes();
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    KIT_ENTRY("System::get3DListenerAttributes");
    SYSTEM_LOCK;
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos) *pos = self.listenerPos;
    if (vel) *vel = self.listenerVel;
    if (forward) *forward = self.listenerForward;
    if (up) *up = self.listenerUp;
    return FMOD_OK;
}

// Reads one value without the lock, so the caller does not wait for other work on the system.
// Stream, geometry and update costs are not measured apart and read 0, and total is the same
// number as dsp.
FMOD_RESULT System::getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total)
{
    KIT_ENTRY("System::getCPUUsage");
    SystemImpl& self = *Impl(this);
    float usage = self.cpuUsage.load();
    if (dsp) *dsp = usage;
    if (stream) *stream = 0.0f;
    if (geometry) *geometry = 0.0f;
    if (update) *update = 0.0f;
    if (total) *total = usage;
    return FMOD_OK;
}

// The clock is loaded once, so both halves belong to the same moment: 4294967301 gives hi 1 and lo
// 5. init and Shutdown set it back to 0.
FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    KIT_ENTRY("System::getDSPClock");
    SystemImpl& self = *Impl(this);
    uint64_t clock = self.dspClock.load();
    if (hi) *hi = static_cast<unsigned int>(clock >> 32);
    if (lo) *lo = static_cast<unsigned int>(clock);
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int* count)
{
    KIT_ENTRY("System::getChannelsPlaying");
    SYSTEM_LOCK;
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Paused channels are counted too, since playSound marks a slot kPlaying whatever paused says.
    int playing = 0;
    for (int i = 0; i < self.maxChannels; ++i)
        playing += self.channels[i].state == ChannelImpl::kPlaying;
    *count = playing;
    return FMOD_OK;
}

// Opens a sound at once or, for a file with FMOD_NONBLOCKING, lists it for update to open. *sound
// is cleared early, so the failures after that leave it null. A non-blocking success says nothing
// yet about the file: whether it could be read shows in the open state after an update.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    KIT_ENTRY("System::createSound");
    SystemImpl& self = *Impl(this);
    std::unique_lock<std::recursive_mutex> guard(self.lock);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    // cbsize tells which layout of the struct the caller was built with. With another size its
    // fields could not be read at the offsets used here.
    if (exinfo != nullptr && exinfo->cbsize != static_cast<int>(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* impl = AudioKitNew<SoundImpl>(FMOD_MEMORY_NORMAL);
    if (impl == nullptr)
        return FMOD_ERR_MEMORY;
    impl->system = &self;
    impl->mode = mode;
    impl->userData = exinfo != nullptr ? exinfo->userdata : nullptr;

    // Opening a name from a file later needs a copy of it; memory and user sounds open now.
    if ((mode & FMOD_NONBLOCKING) && !(mode & (FMOD_OPENMEMORY | FMOD_OPENUSER)))
    {
        // Goes into the list because that is where update looks for pending sounds. The lock is
        // held to the end of this branch, so nobody meets the sound before its name and state are
        // set.
        if (!self.sounds.push_back(impl))
        {
            AudioKitDelete(impl, FMOD_MEMORY_NORMAL);
            return FMOD_ERR_MEMORY;
        }
        size_t length = name_or_data != nullptr ? std::strlen(name_or_data) : 0;
        impl->pendingName = static_cast<char*>(AudioKitAlloc(length + 1, FMOD_MEMORY_NORMAL));
        if (impl->pendingName == nullptr || name_or_data == nullptr)
        {
            self.DestroySound(impl);
            return name_or_data == nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_ERR_MEMORY;
        }
        std::memcpy(impl->pendingName, name_or_data, length + 1);
        // Copied by value, as the caller's struct may be gone when update opens the sound;
        // hasPendingInfo tells a copy from no exinfo at all.
        if (exinfo != nullptr)
        {
            impl->pendingInfo = *exinfo;
            impl->hasPendingInfo = true;
        }
        impl->openState = FMOD_OPENSTATE_LOADING;
        *sound = impl;
        return FMOD_OK;
    }

    // Reading and decoding run without the lock, so the mixer keeps the output fed
    // however long they take; the sound is listed, and reachable, only once made.
    guard.unlock();
    FMOD_RESULT result = self.CreateSoundInternal(impl, name_or_data, mode, exinfo);
    guard.lock();
    // The system may have been closed while the lock was released. Shutdown could not destroy this
    // sound, as it was not listed, so that is done here.
    if (result == FMOD_OK && !self.initialized)
        result = FMOD_ERR_UNINITIALIZED;
    if (result == FMOD_OK && !self.sounds.push_back(impl))
        result = FMOD_ERR_MEMORY;
    if (result != FMOD_OK)
    {
        self.DestroySound(impl);
        return result;
    }
    *sound = impl;
    return FMOD_OK;
}

// Has no KIT_ENTRY of its own, so the call is checked, and can be refused, under the name of
// createSound.
FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    KIT_ENTRY("System::createDSP");
    SYSTEM_LOCK;
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    // The new unit plays into nothing until it is linked or handed to playDSP. A lack of memory
    // and a create callback that refuses both come back as FMOD_ERR_MEMORY, with *dsp null.
    DSPImpl* unit = self.CreateUnit(description);
    *dsp = unit;
    return unit != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    KIT_ENTRY("System::createDSPByType");
    SYSTEM_LOCK;
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    // Null means that the kit has no built-in unit of this type.
    const FMOD_DSP_DESCRIPTION* description = BuiltInUnitDescription(type);
    if (description == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    DSPImpl* unit = self.CreateUnit(description);
    *dsp = unit;
    return unit != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
}

// The Reverb objects share one global unit. The first call makes it and links it to the root, and
// later calls just add an object, which starts with the properties from ReverbPropertiesOff. If
// that object cannot be made, the unit stays and serves the next call.
FMOD_RESULT System::createReverb(Reverb** reverb)
{
    KIT_ENTRY("System::createReverb");
    SYSTEM_LOCK;
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    // The global reverb mixes in beside the master group until someone moves it.
    if (self.globalReverb == nullptr)
    {
        DSPImpl* unit = self.CreateUnit(BuiltInUnitDescription(FMOD_DSP_TYPE_SFXREVERB));
        if (unit == nullptr || !ConnectUnits(self.root, unit))
        {
            if (unit != nullptr)
                self.DestroyUnit(unit);
            return FMOD_ERR_MEMORY;
        }
        self.globalReverb = unit;
    }
    ReverbImpl* made = AudioKitNew<ReverbImpl>(FMOD_MEMORY_NORMAL);
    if (made == nullptr || !self.reverbs.push_back(made))
    {
        if (made != nullptr)
            AudioKitDelete(made, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    made->system = &self;
    made->properties = ReverbPropertiesOff();
    self.UpdateGlobalReverb();
    *reverb = made;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    KIT_ENTRY("System::createChannelGroup");
    SYSTEM_LOCK;
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    ChannelGroupImpl* group = self.CreateGroup(name);
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    // A new group plays into the master group until it is added elsewhere.
    group->parent = self.master;
    self.master->children.push_back(group);
    // Links the group's head, the outer end of its chain, into the master's mixing unit, the inner
    // end of the master's. For a new group the head is still the mixing unit itself.
    ConnectUnits(self.master->unit, group->head);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    KIT_ENTRY("System::getMasterChannelGroup");
    SYSTEM_LOCK;
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    *channelgroup = self.master;
    return FMOD_OK;
}

// Starts a sound in a slot. A negative channelid takes the first free slot, and no playing voice
// is pushed out to make room; an id in range takes that slot and ends what plays there. The voice
// starts in the master group with the sound's default frequency, volume, pan and priority.
FMOD_RESULT System::playSound(int channelid, Sound* sound, bool paused, Channel** channel)
{
    KIT_ENTRY("System::playSound");
    SYSTEM_LOCK;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    SoundImpl* impl = static_cast<SoundImpl*>(sound);
    // update fills a loading sound with the lock released, so its samples and decoder must not be
    // touched until it is ready.
    if (impl->openState == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (impl->openState == FMOD_OPENSTATE_ERROR)
        return FMOD_ERR_FORMAT;
    // A bank's parent has subsounds but no frames of its own, so one of the subsounds has to be
    // played instead.
    if (!impl->subSounds.empty() && impl->frames == 0)
        return FMOD_ERR_SUBSOUNDS;

    ChannelImpl* slot = nullptr;
    if (channelid >= 0)
    {
        if (channelid >= self.maxChannels)
            return FMOD_ERR_INVALID_PARAM;
        slot = &self.channels[channelid];
        if (slot->state != ChannelImpl::kFree)
            self.EndChannel(*slot);
    }
    else
    {
        for (int i = 0; i < self.maxChannels && slot == nullptr; ++i)
            if (self.channels[i].state == ChannelImpl::kFree)
                slot = &self.channels[i];
    }
    if (slot == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    // A stream has one decoder: a second play takes it over from the first.
    if (impl->isStream)
        for (int i = 0; i < self.maxChannels; ++i)
            if (self.channels[i].state == ChannelImpl::kPlaying && self.channels[i].sound == impl)
                self.EndChannel(self.channels[i]);

    ChannelImpl& ch = *slot;
    self.ResetChannelSlot(ch);
    if (impl->isStream)
    {
        // The buffer has room for two channels whatever the stream has. A slot keeps its buffer
        // from earlier voices and trades it only for a larger one: with 402 frames wanted, a slot
        // that holds 1026 keeps what it has.
        uint32_t wanted = impl->decodeBufferFrames + 2;
        if (ch.streamCapacity < wanted)
        {
            AudioKitFree(ch.streamBuffer, FMOD_MEMORY_STREAM_DECODE);
            ch.streamBuffer = static_cast<float*>(AudioKitAlloc(wanted * 2 * sizeof(float), FMOD_MEMORY_STREAM_DECODE));
            // After a failed allocation the capacity is 0, so the next stream in this slot
            // allocates again and does not write through a null buffer.
            ch.streamCapacity = ch.streamBuffer != nullptr ? wanted : 0;
            if (ch.streamBuffer == nullptr)
                return FMOD_ERR_MEMORY;
        }
        // The decoder is shared by one play after another and stands where the last voice left it.
        impl->decoder->Seek(0);
    }
    // Set after the last step that can fail, so an early return leaves no half-started voice in
    // the slot.
    ch.state = ChannelImpl::kPlaying;
    ch.sound = impl;
    ch.group = self.master;
    ch.paused = paused;
    ch.loop = (impl->mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
    ch.frequency = impl->defaultFrequency;
    ch.volume = impl->defaultVolume;
    ch.pan = impl->defaultPan;
    ch.priority = impl->defaultPriority;
    ch.panLevel = 1.0f;
    // Worked out before the lock is released, so the voice does not have to wait for the next
    // update to get its mix.
    self.ComputeChannelMix(ch);
    if (channel != nullptr)
        *channel = &ch;
    return FMOD_OK;
}

// Plays a unit like an endless sound at the mixer's own rate. Unlike in playSound, an id past the
// last slot is not refused: it falls back to the first free slot, as a negative one does.
FMOD_RESULT System::playDSP(int channelid, DSP* dsp, bool paused, Channel** channel)
{
    KIT_ENTRY("System::playDSP");
    SYSTEM_LOCK;
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    ChannelImpl* slot = nullptr;
    if (channelid >= 0 && channelid < self.maxChannels)
        slot = &self.channels[channelid];
    for (int i = 0; i < self.maxChannels && slot == nullptr; ++i)
        if (self.channels[i].state == ChannelImpl::kFree)
            slot = &self.channels[i];
    if (slot == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    if (slot->state != ChannelImpl::kFree)
        self.EndChannel(*slot);
    // The channel is going to drive the unit, so it is first taken out of the chain it may sit in;
    // otherwise it would be heard there as well.
    dsp->remove();
    ChannelImpl& ch = *slot;
    self.ResetChannelSlot(ch);
    ch.state = ChannelImpl::kPlaying;
    ch.dsp = static_cast<DSPImpl*>(dsp);
    ch.group = self.master;
    ch.paused = paused;
    ch.loop = true;
    ch.frequency = static_cast<float>(self.sampleRate);
    self.ComputeChannelMix(ch);
    if (channel != nullptr)
        *channel = &ch;
    return FMOD_OK;
}

// Hands out the slot whether or not something plays in it. After close there are no slots, so
// every id is refused.
FMOD_RESULT System::getChannel(int channelid, Channel** channel)
{
    KIT_ENTRY("System::getChannel");
    SYSTEM_LOCK;
    if (channel == nullptr || channelid < 0 || channelid >= self.maxChannels)
        return FMOD_ERR_INVALID_PARAM;
    *channel = &self.channels[channelid];
    return FMOD_OK;
}

// Neither this nor getUserData passes through KIT_ENTRY, so both work whatever EntryFails would
// answer.
FMOD_RESULT System::setUserData(void* userdata)
{
    SYSTEM_LOCK;
    self.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userdata)
{
    SYSTEM_LOCK;
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self.userData;
    return FMOD_OK;
}
}
