// Sounds, channels, channel groups and units.

#include <cmath>
#include <cstring>
#include "PlatformLayer/AudioKit/AudioKitInternal.h"

using namespace AudioKit;

#define KIT_ENTRY(name) \
    do { FMOD_RESULT entryFailure_; if (EntryFails(name, &entryFailure_)) return entryFailure_; } while (0)

namespace
{
SoundImpl* Impl(FMOD::Sound* sound) { return static_cast<SoundImpl*>(sound); }
ChannelImpl* Impl(FMOD::Channel* channel) { return static_cast<ChannelImpl*>(channel); }
ChannelGroupImpl* Impl(FMOD::ChannelGroup* group) { return static_cast<ChannelGroupImpl*>(group); }
DSPImpl* Impl(FMOD::DSP* dsp) { return static_cast<DSPImpl*>(dsp); }
DSPConnectionImpl* Impl(FMOD::DSPConnection* connection) { return static_cast<DSPConnectionImpl*>(connection); }

bool IsFinite(const FMOD_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}

namespace AudioKit
{
// The newest count frames of one speaker of a ring of kept output, oldest first.
static void ReadWaveHistory(const float* ring, unsigned int end, int outChannels, int channel, int count, float* out)
{
    unsigned int frame = (end + SystemImpl::kWaveHistoryFrames - static_cast<unsigned int>(count)) % SystemImpl::kWaveHistoryFrames;
    for (int i = 0; i < count; ++i, frame = (frame + 1) % SystemImpl::kWaveHistoryFrames)
        out[i] = ring[static_cast<size_t>(frame) * outChannels + channel];
}

void SystemImpl::EndChannel(ChannelImpl& channel)
{
    if (channel.state == ChannelImpl::kPlaying)
    {
        channel.state = ChannelImpl::kEnded;
        channelsEnded.store(true, std::memory_order_release);
    }
}

// End callbacks run outside the lock, on the thread that updates or stops, and
// the slot is reused only after its callback returned.
void SystemImpl::DeliverEndedChannels()
{
    // A channel that ends during the walk sets the flag again for the next one.
    if (!channelsEnded.exchange(false, std::memory_order_acq_rel))
        return;
    for (int i = 0; i < maxChannels; ++i)
    {
        ChannelImpl* channel = nullptr;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            if (i >= maxChannels || channels[i].state != ChannelImpl::kEnded)
                continue;
            channel = &channels[i];
            callback = channel->callback;
            channel->callback = nullptr;
        }
        if (callback != nullptr)
            callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(channel)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (i < maxChannels && channel->state == ChannelImpl::kEnded)
        {
            channel->state = ChannelImpl::kFree;
            channel->sound = nullptr;
            channel->userData = nullptr;
        }
    }
}
}

namespace FMOD
{
// Sound ----------------------------------------------------------------------

#define SOUND_LOCK(name) \
    KIT_ENTRY(name); \
    SoundImpl& self = *Impl(this); \
    std::lock_guard<std::recursive_mutex> guard_(self.system->lock)

FMOD_RESULT Sound::release()
{
    KIT_ENTRY("Sound::release");
    SoundImpl& self = *Impl(this);
    SystemImpl* system = self.system;
    if (self.parent != nullptr)
        return FMOD_ERR_SUBSOUNDS;
    {
        std::lock_guard<std::recursive_mutex> guard(system->lock);
        system->DestroySound(&self);
    }
    system->DeliverEndedChannels();
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    SOUND_LOCK("Sound::getSystemObject");
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = self.system;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving)
{
    SOUND_LOCK("Sound::getOpenState");
    if (openstate != nullptr)
        *openstate = self.openState;
    if (percentbuffered != nullptr)
        *percentbuffered = self.openState == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = false;
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    SOUND_LOCK("Sound::getNumSubSounds");
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self.openState != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    *numsubsounds = static_cast<int>(self.subSounds.size());
    return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    SOUND_LOCK("Sound::getSubSound");
    if (subsound == nullptr || index < 0 || static_cast<size_t>(index) >= self.subSounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = self.subSounds[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    SOUND_LOCK("Sound::getLength");
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self.openState != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    switch (lengthtype)
    {
        case FMOD_TIMEUNIT_PCM: *length = static_cast<unsigned int>(self.frames); return FMOD_OK;
        case FMOD_TIMEUNIT_MS: *length = self.defaultFrequency > 0 ? static_cast<unsigned int>(self.frames * 1000.0 / self.defaultFrequency) : 0; return FMOD_OK;
        case FMOD_TIMEUNIT_PCMBYTES: *length = static_cast<unsigned int>(self.frames * self.sourceChannels * (self.bits / 8)); return FMOD_OK;
        case FMOD_TIMEUNIT_RAWBYTES: *length = static_cast<unsigned int>(self.byteCount); return FMOD_OK;
        default: return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    SOUND_LOCK("Sound::getFormat");
    if (type) *type = self.type;
    if (format) *format = self.format;
    if (channels) *channels = self.sourceChannels;
    if (bits) *bits = self.bits;
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SOUND_LOCK("Sound::getDefaults");
    if (frequency) *frequency = self.defaultFrequency;
    if (volume) *volume = self.defaultVolume;
    if (pan) *pan = self.defaultPan;
    if (priority) *priority = self.defaultPriority;
    return FMOD_OK;
}

FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    SOUND_LOCK("Sound::setDefaults");
    if (!(frequency > 0.0f) || priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    self.defaultFrequency = frequency;
    self.defaultVolume = volume;
    self.defaultPan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
    self.defaultPriority = priority;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMusicNumChannels(int* numchannels)
{
    SOUND_LOCK("Sound::getMusicNumChannels");
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numchannels = self.musicChannels;
    return self.musicChannels > 0 ? FMOD_OK : FMOD_ERR_FORMAT;
}

FMOD_RESULT Sound::getMemoryInfo(unsigned int, unsigned int, unsigned int* memoryused, void*)
{
    SOUND_LOCK("Sound::getMemoryInfo");
    if (memoryused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    size_t total = self.memoryUsed + sizeof(SoundImpl);
    for (size_t i = 0; i < self.subSounds.size(); ++i)
        total += self.subSounds[i]->memoryUsed + sizeof(SoundImpl);
    *memoryused = static_cast<unsigned int>(total);
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    SOUND_LOCK("Sound::setMode");
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    if (mode & loopBits)
        self.mode = (self.mode & ~loopBits) | (mode & loopBits);
    if (mode & (FMOD_2D | FMOD_3D))
        self.mode = (self.mode & ~(FMOD_2D | FMOD_3D)) | (mode & (FMOD_2D | FMOD_3D));
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    SOUND_LOCK("Sound::getMode");
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = self.mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    SOUND_LOCK("Sound::setLoopPoints");
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM || loopstart > loopend)
        return FMOD_ERR_INVALID_PARAM;
    // Bank sub-sounds ask for points past a short sound: the end is kept inside it.
    uint32_t last = self.frames > 0 ? static_cast<uint32_t>(self.frames - 1) : 0;
    self.loopStart = loopstart < last ? loopstart : 0;
    self.loopEnd = loopend < last ? loopend : last;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT, unsigned int* loopend, FMOD_TIMEUNIT)
{
    SOUND_LOCK("Sound::getLoopPoints");
    if (loopstart) *loopstart = self.loopStart;
    if (loopend) *loopend = self.loopEnd;
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    SOUND_LOCK("Sound::setUserData");
    self.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    SOUND_LOCK("Sound::getUserData");
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self.userData;
    return FMOD_OK;
}

namespace
{
int LockSampleBytes(FMOD_SOUND_FORMAT format)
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

// The held floats of samples [first, first + count) in the sound's format.
void EncodeSamples(const float* in, uint32_t count, FMOD_SOUND_FORMAT format, uint8_t* out)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        float v = in[i] < -1.0f ? -1.0f : in[i] > 1.0f ? 1.0f : in[i];
        switch (format)
        {
            case FMOD_SOUND_FORMAT_PCM8: out[i] = static_cast<uint8_t>(static_cast<int8_t>(v >= 1.0f ? 127 : static_cast<int>(v * 128.0f))); break;
            case FMOD_SOUND_FORMAT_PCM16:
            {
                int16_t s = static_cast<int16_t>(v >= 1.0f ? 32767 : static_cast<int>(v * 32768.0f));
                std::memcpy(out + i * 2, &s, 2);
                break;
            }
            case FMOD_SOUND_FORMAT_PCM24:
            {
                uint32_t s = static_cast<uint32_t>(v >= 1.0f ? 8388607 : static_cast<int>(v * 8388608.0f));
                out[i * 3] = static_cast<uint8_t>(s);
                out[i * 3 + 1] = static_cast<uint8_t>(s >> 8);
                out[i * 3 + 2] = static_cast<uint8_t>(s >> 16);
                break;
            }
            case FMOD_SOUND_FORMAT_PCM32:
            {
                int32_t s = v >= 1.0f ? 2147483647 : static_cast<int32_t>(static_cast<double>(v) * 2147483648.0);
                std::memcpy(out + i * 4, &s, 4);
                break;
            }
            default: std::memcpy(out + i * 4, &in[i], 4); break;
        }
    }
}

void DecodeSamples(const uint8_t* in, uint32_t count, FMOD_SOUND_FORMAT format, float* out)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        switch (format)
        {
            case FMOD_SOUND_FORMAT_PCM8: out[i] = static_cast<int8_t>(in[i]) / 128.0f; break;
            case FMOD_SOUND_FORMAT_PCM16:
            {
                int16_t s;
                std::memcpy(&s, in + i * 2, 2);
                out[i] = s / 32768.0f;
                break;
            }
            case FMOD_SOUND_FORMAT_PCM24:
            {
                int32_t s = (in[i * 3 + 2] << 16) | (in[i * 3 + 1] << 8) | in[i * 3];
                if (s & 0x800000)
                    s -= 0x1000000;
                out[i] = s / 8388608.0f;
                break;
            }
            case FMOD_SOUND_FORMAT_PCM32:
            {
                int32_t s;
                std::memcpy(&s, in + i * 4, 4);
                out[i] = static_cast<float>(s / 2147483648.0);
                break;
            }
            default: std::memcpy(&out[i], in + i * 4, 4); break;
        }
    }
}
}

FMOD_RESULT Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2)
{
    SOUND_LOCK("Sound::lock");
    // Samples are held as floats; a lock hands out the range in the sound's own
    // format, and a range past the end continues at the start in the second part.
    const int sampleBytes = LockSampleBytes(self.format);
    if (self.samples == nullptr || sampleBytes == 0 || self.channels != self.sourceChannels || ptr1 == nullptr || len1 == nullptr ||
        self.lockBuffer != nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const uint64_t total = self.frames * static_cast<uint64_t>(self.channels) * static_cast<uint64_t>(sampleBytes);
    if (offset >= total || offset % static_cast<unsigned int>(sampleBytes) != 0)
        return FMOD_ERR_INVALID_PARAM;
    uint64_t wanted = length < total ? length : total;
    wanted -= wanted % static_cast<unsigned int>(sampleBytes);
    const uint32_t first = static_cast<uint32_t>(wanted < total - offset ? wanted : total - offset);
    const uint32_t second = (ptr2 != nullptr && len2 != nullptr) ? static_cast<uint32_t>(wanted - first) : 0;
    self.lockBuffer = static_cast<uint8_t*>(AudioKitAlloc(first + second + 1, FMOD_MEMORY_NORMAL));
    if (self.lockBuffer == nullptr)
        return FMOD_ERR_MEMORY;
    self.lockOffset = offset;
    self.lockFirst = first;
    self.lockSecond = second;
    EncodeSamples(self.samples + offset / static_cast<unsigned int>(sampleBytes), first / static_cast<unsigned int>(sampleBytes), self.format, self.lockBuffer);
    EncodeSamples(self.samples, second / static_cast<unsigned int>(sampleBytes), self.format, self.lockBuffer + first);
    *ptr1 = self.lockBuffer;
    *len1 = first;
    if (ptr2) *ptr2 = second > 0 ? self.lockBuffer + first : nullptr;
    if (len2) *len2 = second;
    return FMOD_OK;
}

FMOD_RESULT Sound::unlock(void* ptr1, void*, unsigned int, unsigned int)
{
    SOUND_LOCK("Sound::unlock");
    if (self.lockBuffer == nullptr || ptr1 != self.lockBuffer)
        return FMOD_ERR_INVALID_PARAM;
    const unsigned int sampleBytes = static_cast<unsigned int>(LockSampleBytes(self.format));
    DecodeSamples(self.lockBuffer, self.lockFirst / sampleBytes, self.format, self.samples + self.lockOffset / sampleBytes);
    DecodeSamples(self.lockBuffer + self.lockFirst, self.lockSecond / sampleBytes, self.format, self.samples);
    AudioKitFree(self.lockBuffer, FMOD_MEMORY_NORMAL);
    self.lockBuffer = nullptr;
    return FMOD_OK;
}

// Channel --------------------------------------------------------------------

// A voice the mixer ended keeps its handle until the update that reports its end: a
// caller may still set and read it in between, to no audible effect.
#define CHANNEL_LOCK(name) \
    KIT_ENTRY(name); \
    ChannelImpl& self = *Impl(this); \
    std::lock_guard<std::recursive_mutex> guard_(self.system->lock); \
    if (self.state == ChannelImpl::kFree) return FMOD_ERR_INVALID_HANDLE

FMOD_RESULT Channel::stop()
{
    KIT_ENTRY("Channel::stop");
    ChannelImpl& self = *Impl(this);
    SystemImpl* system = self.system;
    {
        std::lock_guard<std::recursive_mutex> guard(system->lock);
        if (self.state == ChannelImpl::kFree)
            return FMOD_ERR_INVALID_HANDLE;
        // A voice the mixer ended is still valid until its end is reported: stopping it
        // reports it now.
        system->EndChannel(self);
    }
    // The end is reported before stop returns.
    system->DeliverEndedChannels();
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    CHANNEL_LOCK("Channel::setPaused");
    self.paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    CHANNEL_LOCK("Channel::getPaused");
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = self.paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume)
{
    CHANNEL_LOCK("Channel::setVolume");
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    self.volume = volume < 0.0f ? 0.0f : volume;
    self.system->ComputeChannelMix(self);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    CHANNEL_LOCK("Channel::getVolume");
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = self.volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    CHANNEL_LOCK("Channel::setFrequency");
    if (!std::isfinite(frequency))
        return FMOD_ERR_INVALID_PARAM;
    self.frequency = frequency < 0.0f ? 0.0f : frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    CHANNEL_LOCK("Channel::getFrequency");
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *frequency = self.frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    CHANNEL_LOCK("Channel::setPan");
    if (!std::isfinite(pan))
        return FMOD_ERR_INVALID_PARAM;
    self.pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
    self.system->ComputeChannelMix(self);
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    CHANNEL_LOCK("Channel::setMute");
    self.mute = mute;
    self.system->ComputeChannelMix(self);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    CHANNEL_LOCK("Channel::setPriority");
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    self.priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    CHANNEL_LOCK("Channel::setCallback");
    // An ended voice's end is reported, or being reported, to the callback it had.
    if (self.state != ChannelImpl::kPlaying)
        return FMOD_ERR_INVALID_HANDLE;
    self.callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    CHANNEL_LOCK("Channel::setChannelGroup");
    self.group = channelgroup != nullptr ? Impl(channelgroup) : self.system->master;
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    CHANNEL_LOCK("Channel::getChannelGroup");
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = self.group;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    CHANNEL_LOCK("Channel::setMode");
    if (mode & FMOD_LOOP_OFF)
        self.loop = false;
    else if (mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI))
        self.loop = true;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    CHANNEL_LOCK("Channel::setPosition");
    // A channel playing a unit has no position to move.
    if (self.sound == nullptr)
        return FMOD_OK;
    double frame;
    if (postype == FMOD_TIMEUNIT_PCM)
        frame = position;
    else if (postype == FMOD_TIMEUNIT_MS)
        frame = position * static_cast<double>(self.sound->defaultFrequency) / 1000.0;
    else
        return FMOD_ERR_INVALID_PARAM;
    if (self.sound->frames > 0 && frame >= static_cast<double>(self.sound->frames))
        return FMOD_ERR_INVALID_POSITION;
    if (self.sound->isStream)
    {
        if (!self.sound->decoder->Seek(static_cast<uint64_t>(frame)))
            return FMOD_ERR_INVALID_POSITION;
        self.streamBase = static_cast<uint64_t>(frame);
        self.streamValid = 0;
        self.streamEnded = false;
    }
    self.position = frame;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    CHANNEL_LOCK("Channel::getPosition");
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self.sound == nullptr)
    {
        *position = 0;
        return FMOD_OK;
    }
    double frame = self.position;
    if (self.sound->frames > 0)
        frame = std::fmod(frame, static_cast<double>(self.sound->frames));
    if (postype == FMOD_TIMEUNIT_PCM)
        *position = static_cast<unsigned int>(frame);
    else if (postype == FMOD_TIMEUNIT_MS)
        *position = static_cast<unsigned int>(frame * 1000.0 / self.sound->defaultFrequency);
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    CHANNEL_LOCK("Channel::setReverbProperties");
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    self.reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    CHANNEL_LOCK("Channel::getReverbProperties");
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *prop = self.reverb;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    CHANNEL_LOCK("Channel::setDelay");
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    self.delay[delaytype] = (static_cast<uint64_t>(delayhi) << 32) | delaylo;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    CHANNEL_LOCK("Channel::getDelay");
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi) *delayhi = static_cast<unsigned int>(self.delay[delaytype] >> 32);
    if (delaylo) *delaylo = static_cast<unsigned int>(self.delay[delaytype]);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    CHANNEL_LOCK("Channel::set3DAttributes");
    if (self.sound == nullptr || !(self.sound->mode & FMOD_3D))
        return FMOD_ERR_NEEDS3D;
    if ((pos != nullptr && !IsFinite(*pos)) || (vel != nullptr && !IsFinite(*vel)))
        return FMOD_ERR_INVALID_PARAM;
    if (pos) self.pos = *pos;
    if (vel) self.vel = *vel;
    self.system->ComputeChannelMix(self);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    CHANNEL_LOCK("Channel::set3DConeOrientation");
    if (orientation == nullptr || !IsFinite(*orientation))
        return FMOD_ERR_INVALID_PARAM;
    self.coneOrientation = *orientation;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    CHANNEL_LOCK("Channel::set3DConeSettings");
    if (!(insideconeangle >= 0.0f && insideconeangle <= outsideconeangle && outsideconeangle <= 360.0f) || !(outsidevolume >= 0.0f && outsidevolume <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    self.coneInside = insideconeangle;
    self.coneOutside = outsideconeangle;
    self.coneOutsideVolume = outsidevolume;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    CHANNEL_LOCK("Channel::set3DDopplerLevel");
    if (!(level >= 0.0f && level <= 5.0f))
        return FMOD_ERR_INVALID_PARAM;
    self.dopplerLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    CHANNEL_LOCK("Channel::set3DMinMaxDistance");
    if (!(mindistance >= 0.0f && maxdistance >= mindistance) || !std::isfinite(maxdistance))
        return FMOD_ERR_INVALID_PARAM;
    self.minDistance = mindistance;
    self.maxDistance = maxdistance;
    self.system->ComputeChannelMix(self);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    CHANNEL_LOCK("Channel::set3DPanLevel");
    if (!(level >= 0.0f && level <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    self.panLevel = level;
    self.system->ComputeChannelMix(self);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    CHANNEL_LOCK("Channel::set3DSpread");
    if (!(angle >= 0.0f && angle <= 360.0f))
        return FMOD_ERR_INVALID_PARAM;
    self.spread = angle;
    self.system->ComputeChannelMix(self);
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    KIT_ENTRY("Channel::setUserData");
    ChannelImpl& self = *Impl(this);
    std::lock_guard<std::recursive_mutex> guard(self.system->lock);
    // Allowed while the end is being reported, so the callback can clear it.
    if (self.state == ChannelImpl::kFree)
        return FMOD_ERR_INVALID_HANDLE;
    self.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    KIT_ENTRY("Channel::getUserData");
    ChannelImpl& self = *Impl(this);
    std::lock_guard<std::recursive_mutex> guard(self.system->lock);
    if (self.state == ChannelImpl::kFree)
        return FMOD_ERR_INVALID_HANDLE;
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self.userData;
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    KIT_ENTRY("Channel::isPlaying");
    ChannelImpl& self = *Impl(this);
    std::lock_guard<std::recursive_mutex> guard(self.system->lock);
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = self.state == ChannelImpl::kPlaying;
    return self.state == ChannelImpl::kFree ? FMOD_ERR_INVALID_HANDLE : FMOD_OK;
}

FMOD_RESULT Channel::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    CHANNEL_LOCK("Channel::getWaveData");
    SystemImpl& system = *self.system;
    if (wavearray == nullptr || numvalues < 0 || numvalues > static_cast<int>(SystemImpl::kWaveHistoryFrames) || channeloffset < 0 ||
        channeloffset >= system.outputChannels)
        return FMOD_ERR_INVALID_PARAM;
    const size_t bytes = static_cast<size_t>(SystemImpl::kWaveHistoryFrames) * 2 * sizeof(float);
    if (self.waveHistory == nullptr)
        self.waveHistory = static_cast<float*>(AudioKitAlloc(bytes, FMOD_MEMORY_DSP_BUFFER));
    if (self.waveHistory == nullptr)
        return FMOD_ERR_MEMORY;
    if (!self.waveArmed)
    {
        std::memset(self.waveHistory, 0, bytes);
        self.waveHistoryEnd = 0;
        self.waveArmed = true;
    }
    ReadWaveHistory(self.waveHistory, self.waveHistoryEnd, system.outputChannels, channeloffset, numvalues, wavearray);
    return FMOD_OK;
}

FMOD_RESULT Channel::getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype)
{
    CHANNEL_LOCK("Channel::getSpectrum");
    if (!self.waveArmed)
    {
        // The first question starts keeping the channel's output.
        float none = 0.0f;
        FMOD_RESULT armed = getWaveData(&none, 0, 0);
        if (armed != FMOD_OK)
            return armed;
    }
    return ComputeSpectrum(self.waveHistory, SystemImpl::kWaveHistoryFrames, self.waveHistoryEnd, self.system->outputChannels, channeloffset, numvalues,
                           windowtype, spectrumarray);
}

FMOD_RESULT Channel::getMute(bool* mute)
{
    CHANNEL_LOCK("Channel::getMute");
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mute = self.mute;
    return FMOD_OK;
}

// The sound's mode with the channel's own looping.
FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    CHANNEL_LOCK("Channel::getMode");
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_MODE value = self.sound != nullptr ? self.sound->mode : FMOD_MODE(0);
    value &= ~FMOD_MODE(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI);
    *mode = value | (self.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    CHANNEL_LOCK("Channel::get3DAttributes");
    if (pos) *pos = self.pos;
    if (vel) *vel = self.vel;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    CHANNEL_LOCK("Channel::get3DMinMaxDistance");
    if (mindistance) *mindistance = self.minDistance;
    if (maxdistance) *maxdistance = self.maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DPanLevel(float* level)
{
    CHANNEL_LOCK("Channel::get3DPanLevel");
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = self.panLevel;
    return FMOD_OK;
}

FMOD_RESULT Channel::getAudibility(float* audibility)
{
    CHANNEL_LOCK("Channel::getAudibility");
    if (audibility == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *audibility = self.audibility;
    return FMOD_OK;
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    CHANNEL_LOCK("Channel::isVirtual");
    if (isvirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isvirtual = self.isVirtual;
    return FMOD_OK;
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_LOCK("Channel::getCurrentSound");
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = self.sound;
    return FMOD_OK;
}

// ChannelGroup -----------------------------------------------------------------

#define GROUP_LOCK(name) \
    KIT_ENTRY(name); \
    ChannelGroupImpl& self = *Impl(this); \
    std::lock_guard<std::recursive_mutex> guard_(self.system->lock)

FMOD_RESULT ChannelGroup::release()
{
    GROUP_LOCK("ChannelGroup::release");
    SystemImpl& system = *self.system;
    if (&self == system.master)
        return FMOD_ERR_INVALID_HANDLE;
    ChannelGroupImpl* parent = self.parent != nullptr ? self.parent : system.master;
    // Channels and child groups fall back to the master group.
    for (int i = 0; i < system.maxChannels; ++i)
        if (system.channels[i].group == &self)
            system.channels[i].group = system.master;
    while (!self.children.empty())
    {
        ChannelGroupImpl* child = self.children[self.children.size() - 1];
        self.children.erase_at(self.children.size() - 1);
        MoveGroupLinks(*child, self.unit, system.master->unit);
        child->parent = system.master;
        system.master->children.push_back(child);
    }
    if (self.parent != nullptr)
    {
        parent->children.remove(&self);
        DisconnectUnits(parent->unit, self.head);
    }
    // Units added to the group stay with whoever made them: they only leave the chain.
    while (self.head != self.unit)
    {
        DSPImpl* top = self.head;
        self.head = top->inputs.empty() ? self.unit : top->inputs[0];
        while (!top->inputs.empty())
            DisconnectUnits(top, top->inputs[0]);
        while (!top->outputs.empty())
            DisconnectUnits(top->outputs[0], top);
    }
    system.DestroyUnit(self.unit);
    system.groups.remove(&self);
    AudioKitDelete(&self, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    GROUP_LOCK("ChannelGroup::addGroup");
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupImpl* child = Impl(group);
    for (ChannelGroupImpl* up = &self; up != nullptr; up = up->parent)
        if (up == child)
            return FMOD_ERR_INVALID_PARAM;
    // The chain's links move with it, so a level set on one of them stays.
    bool linked = false;
    if (child->parent != nullptr)
    {
        child->parent->children.remove(child);
        linked = MoveGroupLinks(*child, child->parent->unit, self.unit);
    }
    else
        linked = ConnectUnits(self.unit, child->head);
    child->parent = &self;
    if (!self.children.push_back(child) || !linked)
        return FMOD_ERR_MEMORY;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    GROUP_LOCK("ChannelGroup::getParentGroup");
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = self.parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    GROUP_LOCK("ChannelGroup::setVolume");
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    self.volume = volume < 0.0f ? 0.0f : volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    GROUP_LOCK("ChannelGroup::getVolume");
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = self.volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    GROUP_LOCK("ChannelGroup::setPaused");
    self.paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    GROUP_LOCK("ChannelGroup::setMute");
    self.mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    GROUP_LOCK("ChannelGroup::getMute");
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mute = self.mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused)
{
    GROUP_LOCK("ChannelGroup::getPaused");
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = self.paused;
    return FMOD_OK;
}

// The unit goes on top of the group's chain: it processes what the group mixed.
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    GROUP_LOCK("ChannelGroup::addDSP");
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* unit = Impl(dsp);
    if (!unit->inputs.empty() || !unit->outputs.empty())
        return FMOD_ERR_DSP_CONNECTION;
    DSPImpl* oldHead = self.head;
    AudioKitArray<DSPImpl*> above;
    for (size_t i = 0; i < oldHead->outputs.size(); ++i)
        above.push_back(oldHead->outputs[i]);
    for (size_t i = 0; i < above.size(); ++i)
    {
        DisconnectUnits(above[i], oldHead);
        ConnectUnits(above[i], unit);
    }
    ConnectUnits(unit, oldHead);
    self.head = unit;
    if (connection != nullptr)
        *connection = FindLink(unit, oldHead);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    GROUP_LOCK("ChannelGroup::getDSPHead");
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = self.head;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    GROUP_LOCK("ChannelGroup::getName");
    if (name == nullptr || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    std::strncpy(name, self.name, static_cast<size_t>(namelen) - 1);
    name[namelen - 1] = '\0';
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    GROUP_LOCK("ChannelGroup::getNumChannels");
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int count = 0;
    for (int i = 0; i < self.system->maxChannels; ++i)
        count += self.system->channels[i].state == ChannelImpl::kPlaying && self.system->channels[i].group == &self;
    *numchannels = count;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    GROUP_LOCK("ChannelGroup::getChannel");
    if (channel == nullptr || index < 0)
        return FMOD_ERR_INVALID_PARAM;
    for (int i = 0; i < self.system->maxChannels; ++i)
    {
        ChannelImpl& candidate = self.system->channels[i];
        if (candidate.state == ChannelImpl::kPlaying && candidate.group == &self && index-- == 0)
        {
            *channel = &candidate;
            return FMOD_OK;
        }
    }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    GROUP_LOCK("ChannelGroup::getNumGroups");
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numgroups = static_cast<int>(self.children.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GROUP_LOCK("ChannelGroup::getGroup");
    if (group == nullptr || index < 0 || static_cast<size_t>(index) >= self.children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self.children[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    GROUP_LOCK("ChannelGroup::setPitch");
    if (!std::isfinite(pitch) || pitch < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    self.pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    GROUP_LOCK("ChannelGroup::getPitch");
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pitch = self.pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    GROUP_LOCK("ChannelGroup::setAudibilityFactor");
    if (!std::isfinite(factor) || factor < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    self.audibilityFactor = factor;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    GROUP_LOCK("ChannelGroup::getWaveData");
    SystemImpl& system = *self.system;
    if (&self != system.master)
        return FMOD_ERR_UNSUPPORTED;
    if (wavearray == nullptr || numvalues < 0 || numvalues > static_cast<int>(SystemImpl::kWaveHistoryFrames) || channeloffset < 0 ||
        channeloffset >= system.outputChannels || system.waveHistory == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ReadWaveHistory(system.waveHistory, system.waveHistoryEnd, system.outputChannels, channeloffset, numvalues, wavearray);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype)
{
    GROUP_LOCK("ChannelGroup::getSpectrum");
    SystemImpl& system = *self.system;
    if (&self != system.master)
        return FMOD_ERR_UNSUPPORTED;
    return ComputeSpectrum(system.waveHistory, SystemImpl::kWaveHistoryFrames, system.waveHistoryEnd, system.outputChannels, channeloffset, numvalues,
                           windowtype, spectrumarray);
}

// DSP ----------------------------------------------------------------------------

#define DSP_LOCK(name) \
    KIT_ENTRY(name); \
    DSPImpl& self = *Impl(this); \
    std::lock_guard<std::recursive_mutex> guard_(self.system->lock)

FMOD_RESULT DSP::release()
{
    DSP_LOCK("DSP::release");
    if (self.group != nullptr || &self == self.system->root)
        return FMOD_ERR_INVALID_HANDLE;
    remove();
    if (self.system->globalReverb == &self)
        self.system->globalReverb = nullptr;
    self.system->DestroyUnit(&self);
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    DSP_LOCK("DSP::setBypass");
    self.bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    DSP_LOCK("DSP::getBypass");
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = self.bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    DSP_LOCK("DSP::setUserData");
    self.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    DSP_LOCK("DSP::getUserData");
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self.userData;
    return FMOD_OK;
}

FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSP_LOCK("DSP::getInfo");
    if (name != nullptr)
    {
        std::memcpy(name, self.description.name, sizeof(self.description.name));
        name[sizeof(self.description.name) - 1] = '\0';
    }
    if (version) *version = self.description.version;
    if (channels) *channels = self.description.channels;
    if (configwidth) *configwidth = 0;
    if (configheight) *configheight = 0;
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    DSP_LOCK("DSP::getNumInputs");
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numinputs = static_cast<int>(self.inputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    DSP_LOCK("DSP::getNumOutputs");
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numoutputs = static_cast<int>(self.outputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    DSP_LOCK("DSP::getSystemObject");
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = self.system;
    return FMOD_OK;
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    DSP_LOCK("DSP::getInput");
    if (input == nullptr || index < 0 || static_cast<size_t>(index) >= self.inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    *input = self.inputs[static_cast<size_t>(index)];
    if (inputconnection) *inputconnection = self.inputLinks[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    DSP_LOCK("DSP::getOutput");
    if (output == nullptr || index < 0 || static_cast<size_t>(index) >= self.outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    *output = self.outputs[static_cast<size_t>(index)];
    if (outputconnection) *outputconnection = FindLink(self.outputs[static_cast<size_t>(index)], &self);
    return FMOD_OK;
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    DSP_LOCK("DSP::addInput");
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!ConnectUnits(&self, Impl(target)))
        return FMOD_ERR_DSP_CONNECTION;
    if (connection) *connection = FindLink(&self, Impl(target));
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectFrom(DSP* target)
{
    DSP_LOCK("DSP::disconnectFrom");
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DisconnectUnits(&self, Impl(target));
    DisconnectUnits(Impl(target), &self);
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    DSP_LOCK("DSP::disconnectAll");
    while (inputs && !self.inputs.empty())
        DisconnectUnits(&self, self.inputs[0]);
    while (outputs && !self.outputs.empty())
        DisconnectUnits(self.outputs[0], &self);
    return FMOD_OK;
}

// Leaves the graph, joining its inputs to its outputs.
FMOD_RESULT DSP::remove()
{
    DSP_LOCK("DSP::remove");
    // The head of a group's chain hands the head to the unit below it.
    for (size_t g = 0; g < self.system->groups.size(); ++g)
        if (self.system->groups[g]->head == &self)
            self.system->groups[g]->head = self.inputs.empty() ? self.system->groups[g]->unit : self.inputs[0];
    AudioKitArray<DSPImpl*> ins, outs;
    for (size_t i = 0; i < self.inputs.size(); ++i) ins.push_back(self.inputs[i]);
    for (size_t i = 0; i < self.outputs.size(); ++i) outs.push_back(self.outputs[i]);
    disconnectAll(true, true);
    for (size_t o = 0; o < outs.size(); ++o)
        for (size_t i = 0; i < ins.size(); ++i)
            ConnectUnits(outs[o], ins[i]);
    return FMOD_OK;
}

FMOD_RESULT DSP::getCPUUsage(float* usage)
{
    DSP_LOCK("DSP::getCPUUsage");
    if (usage == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *usage = self.cpuUsage;
    return FMOD_OK;
}

FMOD_RESULT DSP::reset()
{
    DSP_LOCK("DSP::reset");
    return self.description.reset != nullptr ? self.description.reset(&self.state) : FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    DSP_LOCK("DSP::setActive");
    self.active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    DSP_LOCK("DSP::getActive");
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = self.active;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    DSP_LOCK("DSP::setParameter");
    if (index < 0 || index >= self.description.numparameters || self.description.setparameter == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return self.description.setparameter(&self.state, index, value);
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    DSP_LOCK("DSP::getParameter");
    if (index < 0 || index >= self.description.numparameters || self.description.getparameter == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    char text[32] = {};
    float v = 0.0f;
    FMOD_RESULT result = self.description.getparameter(&self.state, index, &v, text);
    if (value != nullptr)
        *value = v;
    if (valuestr != nullptr && valuestrlen > 0)
    {
        std::strncpy(valuestr, text, static_cast<size_t>(valuestrlen) - 1);
        valuestr[valuestrlen - 1] = '\0';
    }
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* numparams)
{
    DSP_LOCK("DSP::getNumParameters");
    if (numparams == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numparams = self.description.numparameters;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionlen, float* min, float* max)
{
    DSP_LOCK("DSP::getParameterInfo");
    if (index < 0 || index >= self.description.numparameters || self.description.paramdesc == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_DSP_PARAMETERDESC& p = self.description.paramdesc[index];
    if (name != nullptr)
    {
        std::memcpy(name, p.name, sizeof(p.name));
        name[sizeof(p.name) - 1] = '\0';
    }
    if (label != nullptr)
    {
        std::memcpy(label, p.label, sizeof(p.label));
        label[sizeof(p.label) - 1] = '\0';
    }
    if (description != nullptr && descriptionlen > 0)
    {
        std::strncpy(description, p.description != nullptr ? p.description : "", static_cast<size_t>(descriptionlen) - 1);
        description[descriptionlen - 1] = '\0';
    }
    if (min != nullptr) *min = p.min;
    if (max != nullptr) *max = p.max;
    return FMOD_OK;
}

// Reverb -------------------------------------------------------------------------

#define REVERB_LOCK(name) \
    KIT_ENTRY(name); \
    ReverbImpl& self = *static_cast<ReverbImpl*>(this); \
    std::lock_guard<std::recursive_mutex> guard_(self.system->lock)

FMOD_RESULT Reverb::release()
{
    REVERB_LOCK("Reverb::release");
    SystemImpl& system = *self.system;
    system.reverbs.remove(&self);
    system.UpdateGlobalReverb();
    AudioKitDelete(&self, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}

FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    REVERB_LOCK("Reverb::set3DAttributes");
    if ((position != nullptr && !IsFinite(*position)) || !std::isfinite(mindistance) || !std::isfinite(maxdistance))
        return FMOD_ERR_INVALID_PARAM;
    if (position != nullptr)
        self.position = *position;
    self.minDistance = mindistance;
    self.maxDistance = maxdistance;
    self.system->UpdateGlobalReverb();
    return FMOD_OK;
}

FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    REVERB_LOCK("Reverb::get3DAttributes");
    if (position) *position = self.position;
    if (mindistance) *mindistance = self.minDistance;
    if (maxdistance) *maxdistance = self.maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    REVERB_LOCK("Reverb::setProperties");
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    self.properties = *properties;
    self.system->UpdateGlobalReverb();
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    REVERB_LOCK("Reverb::getProperties");
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = self.properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setActive(bool active)
{
    REVERB_LOCK("Reverb::setActive");
    self.active = active;
    self.system->UpdateGlobalReverb();
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active)
{
    REVERB_LOCK("Reverb::getActive");
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = self.active;
    return FMOD_OK;
}

#define CONNECTION_LOCK(name) \
    KIT_ENTRY(name); \
    DSPConnectionImpl& self = *Impl(this); \
    std::lock_guard<std::recursive_mutex> guard_(self.system->lock); \
    if (self.output == nullptr) \
        return FMOD_ERR_INVALID_HANDLE

FMOD_RESULT DSPConnection::setMix(float volume)
{
    CONNECTION_LOCK("DSPConnection::setMix");
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    self.mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    CONNECTION_LOCK("DSPConnection::getMix");
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = self.mix;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    CONNECTION_LOCK("DSPConnection::getInput");
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *input = self.input;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    CONNECTION_LOCK("DSPConnection::getOutput");
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = self.output;
    return FMOD_OK;
}
}
