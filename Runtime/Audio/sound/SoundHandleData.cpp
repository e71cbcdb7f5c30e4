// Scripts' access to the samples of a loaded sound, converted between floats and
// the sound's own PCM format through the kit's lock of its sample memory.
#include "Runtime/Audio/sound/SoundHandle.h"

#include <cstring>
#include <string>
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Zero marks a format that can't be converted here, such as compressed data. Callers must refuse
// it before converting, because both converters divide by this value.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return 1;
        case FMOD_SOUND_FORMAT_PCM16: return 2;
        case FMOD_SOUND_FORMAT_PCM24: return 3;
        case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
        default: return 0;
    }
}

// Scales by the size of the negative range, so the results run from -1.0 to just under 1.0: 16 bit
// -32768 gives -1.0 and 32767 gives about 0.99997. The output needs room for bytes / step floats;
// a partial sample at the end is dropped.
void ToFloat(const uint8_t* in, unsigned int bytes, FMOD_SOUND_FORMAT format, float* out)
{
    const int step = BytesPerSample(format);
    const unsigned int count = bytes / static_cast<unsigned int>(step);
    for (unsigned int i = 0; i < count; ++i, in += step)
    {
        switch (format)
        {
            case FMOD_SOUND_FORMAT_PCM8: out[i] = static_cast<int8_t>(in[0]) * (1.0f / 128.0f); break;
            case FMOD_SOUND_FORMAT_PCM16:
            {
                int16_t v;
                // Copied bytewise, since the kit's pointer need not be aligned for the wider type.
                std::memcpy(&v, in, 2);
                out[i] = v * (1.0f / 32768.0f);
                break;
            }
            case FMOD_SOUND_FORMAT_PCM24:
            {
                // Three bytes, lowest first, make a 24 bit number whose sign is bit 23. FF FF FF
                // gives 16777215, and taking off 0x1000000 turns that into -1.
                int32_t v = (in[2] << 16) | (in[1] << 8) | in[0];
                if (v & 0x800000)
                    v -= 0x1000000;
                out[i] = v * (1.0f / 8388608.0f);
                break;
            }
            default: std::memcpy(&out[i], in, 4); break;
        }
    }
}

// Full scale maps to the format's largest value: +1.0 must not wrap to the most negative.
int32_t ToInteger(float value, float scale, int32_t lowest, int32_t highest)
{
    // At 16 bits, 1.0 scales to 32768 and is cut to 32767, while 0.5 becomes 16384. Values between
    // the limits are truncated toward zero.
    const float scaled = value * scale;
    // Written as a negated test so that NaN, which fails every comparison, ends up at the lowest
    // value and never reaches the integer cast, where it would be undefined.
    if (!(scaled > static_cast<float>(lowest)))
        return lowest;
    if (scaled >= static_cast<float>(highest))
        return highest;
    return static_cast<int32_t>(scaled);
}

// The reverse of ToFloat: bytes counts the output, and the input must hold bytes / step floats.
// Integer formats clamp out-of-range input, but the float format copies it unchanged.
void FromFloat(const float* in, unsigned int bytes, FMOD_SOUND_FORMAT format, uint8_t* out)
{
    const int step = BytesPerSample(format);
    const unsigned int count = bytes / static_cast<unsigned int>(step);
    for (unsigned int i = 0; i < count; ++i, out += step)
    {
        switch (format)
        {
            case FMOD_SOUND_FORMAT_PCM8: out[0] = static_cast<uint8_t>(static_cast<int8_t>(ToInteger(in[i], 128.0f, -128, 127))); break;
            case FMOD_SOUND_FORMAT_PCM16:
            {
                const int16_t v = static_cast<int16_t>(ToInteger(in[i], 32768.0f, -32768, 32767));
                std::memcpy(out, &v, 2);
                break;
            }
            case FMOD_SOUND_FORMAT_PCM24:
            {
                // As an unsigned value the shifts pick out the two's complement bytes: -1 becomes
                // FF FF FF, which ToFloat reads back as -1.
                const uint32_t v = static_cast<uint32_t>(ToInteger(in[i], 8388608.0f, -8388608, 8388607));
                out[0] = static_cast<uint8_t>(v);
                out[1] = static_cast<uint8_t>(v >> 8);
                out[2] = static_cast<uint8_t>(v >> 16);
                break;
            }
            default: std::memcpy(out, &in[i], 4); break;
        }
    }
}

Object* ClipObject(const SoundHandle::Instance& instance)
{
    if (instance.m_Clip == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instance.m_Clip))
        return object;
    // Only an id above zero is looked up in the persistent manager, so this call can load the
    // clip; other ids without a live object give null.
    return instance.m_Clip > 0 ? ReadObjectFromPersistentManager(instance.m_Clip) : nullptr;
}

int ContextID(const SoundHandle::Instance& instance)
{
    Object* clip = ClipObject(instance);
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

const char* ClipName(const SoundHandle::Instance& instance)
{
    Object* clip = ClipObject(instance);
    return clip != nullptr ? clip->GetName() : "";
}

// The sound's format, as the kit reports it. A frame holds one sample for each channel: 16 bit
// stereo has sampleBytes 2 and frameBytes 4.
struct SampleLayout
{
    FMOD_SOUND_FORMAT format;
    int channels;
    int sampleBytes;
    unsigned int frameBytes;
    unsigned int frames;
};

// False (logged) for formats scripts cannot touch.
bool ReadLayout(SoundHandle::Instance& instance, const char* refusal, SampleLayout* layout)
{
    // Starting from no format and zero channels means that a failed query ends in the refusal
    // below.
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0, bits = 0;
    FMOD_ASSERT(instance.m_Sound->getFormat(nullptr, &format, &channels, &bits));
    layout->sampleBytes = BytesPerSample(format);
    if (layout->sampleBytes == 0 || channels <= 0)
    {
        ErrorStringWithInstanceID(refusal, ContextID(instance));
        return false;
    }
    layout->format = format;
    layout->channels = channels;
    layout->frameBytes = static_cast<unsigned int>(channels * (bits / 8));
    // If the length query fails, zero frames remain and the callers' clamp reduces the request to
    // nothing.
    layout->frames = 0;
    FMOD_ASSERT(instance.m_Sound->getLength(&layout->frames, FMOD_TIMEUNIT_PCM));
    return true;
}
}

bool SoundHandle::Instance::GetData(float* destination, int count, int offset)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (m_Sound == nullptr || destination == nullptr || count < 0 || offset < 0)
        return false;
    if (m_Mode & FMOD_CREATESTREAM)
    {
        ErrorStringWithInstanceID("Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow modification of the data.", ContextID(*this));
        return false;
    }
    SampleLayout layout;
    if (!ReadLayout(*this, "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.", &layout))
        return false;
    unsigned int frames = static_cast<unsigned int>(count);
    // Compared with the whole length, not with what is left after the offset, because the lock
    // wraps. For 1000 frames, 200 frames from offset 900 pass uncut.
    if (layout.frames < frames)
    {
        WarningStringWithInstanceID(Format("Data longer than the AudioClip: %s. %i sample(s) copied", ClipName(*this), layout.frames), ContextID(*this));
        frames = layout.frames;
    }
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstBytes = 0, secondBytes = 0;
    const unsigned int wanted = frames * layout.frameBytes;
    // The kit returns a second block when the range runs past the end. With 1000 mono 16 bit
    // frames, 200 from offset 900 ask for 400 bytes at byte 1800: 200 come in the first block and
    // 200 from the start in the second.
    FMOD_RESULT result = m_Sound->lock(static_cast<unsigned int>(offset) * layout.frameBytes, wanted, &first, &second, &firstBytes, &secondBytes);
    if (result != FMOD_OK)
    {
        LogFMODError(result, __FILE__, __LINE__, "m_Sound->lock(offset * frameBytes, count * frameBytes, &ptr1, &ptr2, &len1, &len2)");
        return false;
    }
    bool copied = true;
    if (second == nullptr)
    {
        ToFloat(static_cast<uint8_t*>(first), firstBytes, layout.format, destination);
    }
    else if (firstBytes + secondBytes > wanted)
    {
        // Nothing was copied, so the caller must not take the array for data.
        WarningStringWithInstanceID(Format("Array can not hold the number of samples (%d)", static_cast<int>(firstBytes + secondBytes - wanted)), ContextID(*this));
        copied = false;
    }
    else
    {
        ToFloat(static_cast<uint8_t*>(first), firstBytes, layout.format, destination);
        // The second block continues where the first ended, counted in samples: 200 bytes of 16
        // bit data move the destination on by 100 floats.
        ToFloat(static_cast<uint8_t*>(second), secondBytes, layout.format, destination + firstBytes / static_cast<unsigned int>(layout.sampleBytes));
    }
    // Runs for the refused copy too, since a successful lock has to be paired with an unlock using
    // the same pointers and lengths.
    FMOD_ASSERT(m_Sound->unlock(first, second, firstBytes, secondBytes));
    return copied;
}

bool SoundHandle::Instance::SetData(const float* source, int count, int offset)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (m_Sound == nullptr || source == nullptr || count < 0 || offset < 0)
        return false;
    if (m_Mode & FMOD_CREATESTREAM)
    {
        ErrorStringWithInstanceID("Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow modification of the data.", ContextID(*this));
        return false;
    }
    // GetHandle gives a shared record to several users, so writing here would change the sound for
    // each of them.
    if (m_Flags & SoundHandle::kFlagShared)
    {
        ErrorStringWithInstanceID("Cannot set data on shared sample", ContextID(*this));
        return false;
    }
    SampleLayout layout;
    if (!ReadLayout(*this, "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.", &layout))
        return false;
    unsigned int frames = static_cast<unsigned int>(count);
    if (layout.frames < frames)
    {
        WarningStringWithInstanceID(Format("Data too long to fit the audioclip: %s. %i sample(s) discarded", ClipName(*this), static_cast<int>(frames - layout.frames)), ContextID(*this));
        frames = layout.frames;
    }
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstBytes = 0, secondBytes = 0;
    FMOD_RESULT result = m_Sound->lock(static_cast<unsigned int>(offset) * layout.frameBytes, frames * layout.frameBytes, &first, &second, &firstBytes, &secondBytes);
    if (result != FMOD_OK)
    {
        LogFMODError(result, __FILE__, __LINE__, "m_Sound->lock(offset * frameBytes, count * frameBytes, &ptr1, &ptr2, &len1, &len2)");
        return false;
    }
    if (second == nullptr)
    {
        // The smaller of the request and the locked block bounds the write, so neither the source
        // array nor the sample memory is overrun.
        const unsigned int bytes = frames * static_cast<unsigned int>(layout.channels) * static_cast<unsigned int>(layout.sampleBytes);
        FromFloat(source, bytes < firstBytes ? bytes : firstBytes, layout.format, static_cast<uint8_t*>(first));
    }
    else
    {
        FromFloat(source, firstBytes, layout.format, static_cast<uint8_t*>(first));
        FromFloat(source + firstBytes / static_cast<unsigned int>(layout.sampleBytes), secondBytes, layout.format, static_cast<uint8_t*>(second));
    }
    // Completes the write: the kit may take over changed samples only at the unlock.
    FMOD_ASSERT(m_Sound->unlock(first, second, firstBytes, secondBytes));
    return true;
}
