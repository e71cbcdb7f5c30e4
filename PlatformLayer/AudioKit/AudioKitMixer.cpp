// The software mixer: per-channel gains and pitch from pan, 3D position and
// doppler, and one block of the DSP graph pulled from the sound card unit.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include "PlatformLayer/AudioKit/AudioKitInternal.h"

namespace AudioKit
{
namespace
{
const float kSpeedOfSound = 340.0f;
const float kDegreesPerRadian = 57.29578f;
// A cone as wide as this is no cone; a spread as wide as this is no direction.
const float kFullCircleDegrees = 360.0f;
// A minimum distance of zero would divide the rolloff by zero.
const float kSmallestMinDistance = 1e-6f;
// Doppler: each speed along the line stays within these multiples of the speed of
// sound, and the pitch within these factors.
const float kDopplerSlowestSpeed = -0.9f;
const float kDopplerFastestSpeed = 10.0f;
const float kDopplerLowestPitch = 0.1f;
const float kDopplerHighestPitch = 10.0f;
// Positions of the fast run are fixed point with 32 bits of fraction.
const double kFixedPointOne = 4294967296.0;
const float kFixedPointFraction = 1.0f / 4294967296.0f;
// A reverb room level in millibels: this one and below sends nothing; an amplitude is
// ten to the level over 2000.
const int kReverbRoomOff = -10000;
const float kMillibelsPerAmplitudeDecade = 2000.0f;
// A graph deeper than this is a cycle: the unit's last output stands.
const int kMaxPullDepth = 64;
// Processor usage figures: the last figure's weight and each block's.
const float kUsageKept = 0.9f;
const float kUsageTaken = 0.1f;

float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
FMOD_VECTOR Sub(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(const FMOD_VECTOR& v) { return std::sqrt(Dot(v, v)); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Balance law: the middle plays at full level on both sides.
void PanGains(float pan, float* left, float* right)
{
    *left = std::min(1.0f, 1.0f - pan);
    *right = std::min(1.0f, 1.0f + pan);
}

float ConeGain(const ChannelImpl& ch, const FMOD_VECTOR& toListener, float distance)
{
    if (ch.coneOutside >= kFullCircleDegrees || distance <= 0.0f)
        return 1.0f;
    float orientationLength = Length(ch.coneOrientation);
    if (orientationLength <= 0.0f)
        return 1.0f;
    float cosine = Clamp(Dot(ch.coneOrientation, toListener) / (orientationLength * distance), -1.0f, 1.0f);
    float angle = 2.0f * std::acos(cosine) * kDegreesPerRadian;
    if (angle <= ch.coneInside)
        return 1.0f;
    if (angle >= ch.coneOutside)
        return ch.coneOutsideVolume;
    return Lerp(1.0f, ch.coneOutsideVolume, (angle - ch.coneInside) / (ch.coneOutside - ch.coneInside));
}

// A stream channel's window holds frame index and index + 1.
bool FillStreamWindow(ChannelImpl& ch, uint64_t index)
{
    SoundImpl& sound = *ch.sound;
    const int channels = sound.channels;
    if (index >= ch.streamBase && index + 1 < ch.streamBase + ch.streamValid)
        return true;
    if (index < ch.streamBase)
        return false;
    // Keep what is still ahead, then decode behind it.
    uint64_t keepFrom = index < ch.streamBase + ch.streamValid ? index : ch.streamBase + ch.streamValid;
    uint32_t keep = static_cast<uint32_t>(ch.streamBase + ch.streamValid - keepFrom);
    if (keep > 0)
        std::memmove(ch.streamBuffer, ch.streamBuffer + (keepFrom - ch.streamBase) * channels, keep * channels * sizeof(float));
    ch.streamBase = keepFrom;
    ch.streamValid = keep;
    while (ch.streamValid < ch.streamCapacity && !ch.streamEnded)
    {
        uint32_t got = sound.decoder->Read(ch.streamBuffer + ch.streamValid * channels, ch.streamCapacity - ch.streamValid);
        if (got == 0)
        {
            if (!ch.loop || !sound.decoder->Seek(0))
            {
                ch.streamEnded = true;
                break;
            }
            if (ch.streamValid == 0 && sound.decoder->Read(ch.streamBuffer, 1) == 0)
            {
                ch.streamEnded = true;
                break;
            }
            if (ch.streamValid == 0)
                ch.streamValid = 1;
            continue;
        }
        ch.streamValid += got;
    }
    return index < ch.streamBase + ch.streamValid;
}

// A voice's gains for the block: silent ones mix nothing but still advance.
struct VoiceGains
{
    float left;
    float right;
    float mono;
};

// The two frames a position falls between, and where between them.
struct FramePair
{
    float s0l, s0r, s1l, s1r;
    float frac;
};

// Where a resident sound ends and loops, in frames.
struct ResidentBounds
{
    double length;
    double loopStart;
    double loopEnd;
};

// Frames of a resident voice into stereo, away from its end and loop point, without any
// checks per frame. Returns how many it mixed (0 when pos is too near safeEnd).
unsigned int MixResidentRun(const SoundImpl& sound, double& pos, double step, double safeEnd, unsigned int frames, const VoiceGains& gains, float* o)
{
    if (pos >= safeEnd)
        return 0;
    const double room = (safeEnd - pos) / step;
    const unsigned int count = room < static_cast<double>(frames) ? static_cast<unsigned int>(room) : frames;
    if (count == 0)
        return 0;
    // Fixed point: an integer add per frame instead of a chain of double adds. Both
    // round down, so no frame reads past the safe end.
    uint64_t at = static_cast<uint64_t>(pos * kFixedPointOne);
    const uint64_t by = static_cast<uint64_t>(step * kFixedPointOne);
    const float* data = sound.samples;
    // Copied: the gains would otherwise be read again after every store to the output.
    const float gl = gains.left;
    const float gr = gains.right;
    if (sound.channels == 1)
        for (unsigned int k = 0; k < count; ++k, at += by, o += 2)
        {
            const float* f = data + (at >> 32);
            float frac = static_cast<float>(static_cast<uint32_t>(at)) * kFixedPointFraction;
            float v = f[0] + (f[1] - f[0]) * frac;
            o[0] += v * gl;
            o[1] += v * gr;
        }
    else
        for (unsigned int k = 0; k < count; ++k, at += by, o += 2)
        {
            const float* f = data + (at >> 32) * 2;
            float frac = static_cast<float>(static_cast<uint32_t>(at)) * kFixedPointFraction;
            o[0] += (f[0] + (f[2] - f[0]) * frac) * gl;
            o[1] += (f[1] + (f[3] - f[1]) * frac) * gr;
        }
    pos = static_cast<double>(at) / kFixedPointOne;
    return count;
}

void SetFramePair(const float* f0, const float* f1, int channels, FramePair& pair)
{
    pair.s0l = f0[0];
    pair.s0r = f0[channels - 1];
    pair.s1l = f1[0];
    pair.s1r = f1[channels - 1];
}

// False when the stream has no frame at pos.
bool ReadStreamFrames(ChannelImpl& ch, double pos, FramePair& pair)
{
    const int channels = ch.sound->channels;
    const uint64_t index = static_cast<uint64_t>(pos);
    pair.frac = static_cast<float>(pos - static_cast<double>(index));
    if (!FillStreamWindow(ch, index))
        return false;
    const float* f0 = ch.streamBuffer + (index - ch.streamBase) * channels;
    const float* f1 = index + 1 < ch.streamBase + ch.streamValid ? f0 + channels : f0;
    SetFramePair(f0, f1, channels, pair);
    return true;
}

// Wraps pos at the loop point; false when a voice that does not loop has played out.
bool ReadResidentFrames(const ChannelImpl& ch, const ResidentBounds& bounds, double& pos, FramePair& pair)
{
    const SoundImpl& sound = *ch.sound;
    const int channels = sound.channels;
    uint64_t index = static_cast<uint64_t>(pos);
    pair.frac = static_cast<float>(pos - static_cast<double>(index));
    if (pos >= (ch.loop ? bounds.loopEnd : bounds.length))
    {
        if (!ch.loop || bounds.loopEnd <= bounds.loopStart)
            return false;
        pos = bounds.loopStart + std::fmod(pos - bounds.loopStart, bounds.loopEnd - bounds.loopStart);
        index = static_cast<uint64_t>(pos);
        pair.frac = static_cast<float>(pos - static_cast<double>(index));
    }
    uint64_t next = index + 1;
    if (next >= (ch.loop ? static_cast<uint64_t>(bounds.loopEnd) : sound.frames))
        next = ch.loop ? static_cast<uint64_t>(bounds.loopStart) : index;
    SetFramePair(sound.samples + index * channels, sound.samples + next * channels, channels, pair);
    return true;
}

void MixFramePair(const FramePair& pair, const VoiceGains& gains, int outChannels, float* out, unsigned int i)
{
    float l = pair.s0l + (pair.s1l - pair.s0l) * pair.frac;
    float r = pair.s0r + (pair.s1r - pair.s0r) * pair.frac;
    if (outChannels == 2)
    {
        out[i * 2] += l * gains.left;
        out[i * 2 + 1] += r * gains.right;
    }
    else
        out[i] += 0.5f * (l + r) * gains.mono;
}

// Mixes frames [begin, end) of one channel into out. False when the channel ran out.
bool MixChannel(ChannelImpl& ch, float* out, unsigned int begin, unsigned int end, int outChannels, int outputRate, float groupPitch, bool silent)
{
    SoundImpl& sound = *ch.sound;
    const double step = static_cast<double>(ch.frequency) * ch.pitch * groupPitch / outputRate;
    if (step <= 0.0)
        return true;
    VoiceGains gains;
    gains.left = silent ? 0.0f : ch.gain[0];
    gains.right = silent ? 0.0f : ch.gain[1];
    gains.mono = 0.5f * (gains.left + gains.right);
    const bool stream = sound.isStream;
    const ResidentBounds bounds = { static_cast<double>(sound.frames), static_cast<double>(sound.loopStart), static_cast<double>(sound.loopEnd) + 1.0 };
    const double safeEnd = (ch.loop ? bounds.loopEnd : bounds.length) - 1.0;
    double pos = ch.position;

    for (unsigned int i = begin; i < end; ++i)
    {
        if (!stream && outChannels == 2)
        {
            const unsigned int run = MixResidentRun(sound, pos, step, safeEnd, end - i, gains, out + static_cast<size_t>(i) * 2);
            if (run > 0)
            {
                i += run - 1;
                continue;
            }
        }
        FramePair pair;
        if (!(stream ? ReadStreamFrames(ch, pos, pair) : ReadResidentFrames(ch, bounds, pos, pair)))
        {
            ch.position = pos;
            return false;
        }
        MixFramePair(pair, gains, outChannels, out, i);
        pos += step;
    }
    ch.position = pos;
    // A voice that played its last frame ends with this block, not the next one.
    if (!stream && !ch.loop && pos >= bounds.length)
        return false;
    if (stream && ch.streamEnded && static_cast<uint64_t>(pos) >= ch.streamBase + ch.streamValid)
        return false;
    return true;
}

// A channel playing a unit: the unit processes a block of silence, and what it
// makes is the channel's sound.
bool MixUnitChannel(ChannelImpl& ch, float* out, unsigned int begin, unsigned int end, unsigned int frames, int outChannels, bool silent)
{
    DSPImpl& unit = *ch.dsp;
    const size_t count = static_cast<size_t>(frames) * outChannels;
    std::memset(unit.scratch, 0, count * sizeof(float));
    std::memset(unit.buffer, 0, count * sizeof(float));
    if (unit.description.read != nullptr && !unit.bypass && unit.active)
        unit.description.read(&unit.state, unit.scratch, unit.buffer, frames, outChannels, outChannels);
    if (silent)
        return true;
    for (unsigned int i = begin; i < end; ++i)
    {
        if (outChannels == 2)
        {
            out[i * 2] += unit.buffer[i * 2] * ch.gain[0];
            out[i * 2 + 1] += unit.buffer[i * 2 + 1] * ch.gain[1];
        }
        else
            out[i] += unit.buffer[i] * 0.5f * (ch.gain[0] + ch.gain[1]);
    }
    return true;
}

void ResolveGroup(ChannelGroupImpl& group)
{
    group.effectivePaused = false;
    group.effectivePitch = 1.0f;
    group.effectiveAudibility = 1.0f;
    for (const ChannelGroupImpl* up = &group; up != nullptr; up = up->parent)
    {
        group.effectivePaused = group.effectivePaused || up->paused;
        group.effectivePitch *= up->pitch;
        group.effectiveAudibility *= up->audibilityFactor;
    }
}

float Audibility(const ChannelImpl& ch, const ChannelGroupImpl* master)
{
    const ChannelGroupImpl* group = ch.group != nullptr ? ch.group : master;
    return ch.audibility * group->effectiveAudibility;
}

// Appends frames to a ring of kWaveHistoryFrames frames.
void AppendWaveHistory(float* history, unsigned int& historyEnd, const float* frames, unsigned int count, int channels)
{
    for (unsigned int f = 0; f < count; ++f)
    {
        std::memcpy(history + static_cast<size_t>(historyEnd) * channels, frames + static_cast<size_t>(f) * channels, channels * sizeof(float));
        historyEnd = (historyEnd + 1) % SystemImpl::kWaveHistoryFrames;
    }
}

void AddInto(float* target, const float* source, size_t count, float scale)
{
    for (size_t s = 0; s < count; ++s)
        target[s] += source[s] * scale;
}

// The part of a block a channel plays: from its start delay to its end or pause delay.
struct ChannelBlockRange
{
    unsigned int begin;
    unsigned int end;
    bool endsHere;
    bool pausesHere;
};

// False when the channel starts after the block.
bool GetChannelBlockRange(const ChannelImpl& ch, uint64_t blockStart, unsigned int frames, ChannelBlockRange& range)
{
    const uint64_t blockEnd = blockStart + frames;
    const uint64_t start = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_START];
    const uint64_t stop = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_END];
    const uint64_t pause = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE];
    if (start >= blockEnd)
        return false;
    range.begin = start > blockStart ? static_cast<unsigned int>(start - blockStart) : 0;
    range.end = frames;
    range.endsHere = false;
    range.pausesHere = false;
    if (stop != 0 && stop < blockEnd)
    {
        range.end = stop > blockStart + range.begin ? static_cast<unsigned int>(stop - blockStart) : range.begin;
        range.endsHere = true;
    }
    if (pause != 0 && pause < blockStart + range.end)
    {
        range.end = pause > blockStart + range.begin ? static_cast<unsigned int>(pause - blockStart) : range.begin;
        range.pausesHere = true;
        range.endsHere = false;
    }
    return true;
}

// The real channels are the most important ones; the rest advance silently.
void OrderChannelsForMix(SystemImpl& system)
{
    system.mixOrder.clear();
    for (int i = 0; i < system.maxChannels; ++i)
        if (system.channels[i].state == ChannelImpl::kPlaying && !system.channels[i].paused)
            system.mixOrder.push_back(i);
    if (system.mixOrder.size() <= static_cast<size_t>(system.softwareChannels))
        return;
    std::stable_sort(system.mixOrder.data(), system.mixOrder.data() + system.mixOrder.size(), [&system](int a, int b) {
        const ChannelImpl& ca = system.channels[a];
        const ChannelImpl& cb = system.channels[b];
        if (ca.priority != cb.priority)
            return ca.priority < cb.priority;
        return Audibility(ca, system.master) > Audibility(cb, system.master);
    });
}

float ReverbSend(const SystemImpl& system, const ChannelImpl& ch)
{
    if (system.globalReverb == nullptr || system.channelScratch == nullptr || ch.reverb.Room <= kReverbRoomOff)
        return 0.0f;
    return std::pow(10.0f, ch.reverb.Room / kMillibelsPerAmplitudeDecade);
}

// Mixes one channel's part of the block straight into its group's unit. A channel whose
// output is asked for, or that feeds the global reverb, mixes apart first, then joins
// its group.
void MixChannelIntoGroup(SystemImpl& system, ChannelImpl& ch, bool silent, unsigned int frames, uint64_t blockStart)
{
    ChannelGroupImpl* group = ch.group != nullptr ? ch.group : system.master;
    ChannelBlockRange range;
    if (group->effectivePaused || !GetChannelBlockRange(ch, blockStart, frames, range))
        return;
    const int outChannels = system.outputChannels;
    const size_t count = static_cast<size_t>(frames) * outChannels;
    ch.isVirtual = silent;
    const bool keep = ch.waveArmed && ch.waveHistory != nullptr && system.channelScratch != nullptr;
    const float send = ReverbSend(system, ch);
    const bool apart = keep || send > 0.0f;
    float* target = apart ? system.channelScratch : group->unit->buffer;
    if (apart)
        std::memset(system.channelScratch, 0, count * sizeof(float));
    const bool more = ch.dsp != nullptr ? MixUnitChannel(ch, target, range.begin, range.end, frames, outChannels, silent)
                                        : MixChannel(ch, target, range.begin, range.end, outChannels, system.sampleRate, group->effectivePitch, silent);
    if (apart)
    {
        for (size_t s = 0; s < count; ++s)
            group->unit->buffer[s] += system.channelScratch[s];
        if (send > 0.0f)
            AddInto(system.globalReverb->buffer, system.channelScratch, count, send);
    }
    if (keep)
        AppendWaveHistory(ch.waveHistory, ch.waveHistoryEnd, system.channelScratch, frames, outChannels);
    if (!more || range.endsHere)
        system.EndChannel(ch);
    else if (range.pausesHere)
    {
        ch.paused = true;
        ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
}

// Pulls the graph: every unit sums its inputs, then processes, once a block.
struct GraphPuller
{
    int sampleRate;
    unsigned int frames;
    int outChannels;
    uint64_t visit;

    size_t Count() const { return static_cast<size_t>(frames) * outChannels; }

    void SumInputs(DSPImpl* unit, int depth)
    {
        for (size_t i = 0; i < unit->inputs.size(); ++i)
        {
            // An input linked at level 0 still runs: its state goes on with the clock.
            const float* in = Pull(unit->inputs[i], depth + 1);
            const float mix = unit->inputLinks[i]->mix;
            if (mix == 1.0f)
                for (size_t s = 0; s < Count(); ++s)
                    unit->buffer[s] += in[s];
            else if (mix != 0.0f)
                AddInto(unit->buffer, in, Count(), mix);
        }
    }

    // A group's unit applies the group's level; an effect runs over what came in.
    void Process(DSPImpl* unit)
    {
        if (unit->group != nullptr)
        {
            const ChannelGroupImpl* group = unit->group;
            const float gain = group->mute ? 0.0f : group->volume;
            if (gain != 1.0f)
                for (size_t s = 0; s < Count(); ++s)
                    unit->buffer[s] *= gain;
            return;
        }
        if (unit->description.read == nullptr || unit->bypass)
            return;
        const auto started = std::chrono::steady_clock::now();
        std::memcpy(unit->scratch, unit->buffer, Count() * sizeof(float));
        unit->description.read(&unit->state, unit->scratch, unit->buffer, frames, outChannels, outChannels);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        unit->cpuUsage = kUsageKept * unit->cpuUsage + kUsageTaken * static_cast<float>(100.0 * seconds * sampleRate / frames);
    }

    const float* Pull(DSPImpl* unit, int depth)
    {
        if (depth > kMaxPullDepth || unit->pulledAt == visit)
            return unit->buffer;
        unit->pulledAt = visit;
        if (!unit->active)
        {
            std::memset(unit->buffer, 0, Count() * sizeof(float));
            return unit->buffer;
        }
        SumInputs(unit, depth);
        Process(unit);
        return unit->buffer;
    }
};
}

void SystemImpl::ComputeChannelMix(ChannelImpl& ch)
{
    if (ch.sound == nullptr && ch.dsp == nullptr)
        return;
    float level = ch.mute ? 0.0f : ch.volume;
    float l2, r2;
    PanGains(ch.pan, &l2, &r2);
    float left = l2, right = r2, attenuation = 1.0f;
    ch.pitch = 1.0f;
    if (ch.sound != nullptr && (ch.sound->mode & FMOD_3D))
    {
        FMOD_VECTOR toSource = Sub(ch.pos, listenerPos);
        float distance = Length(toSource);
        float rolloff;
        if (rolloffCallback != nullptr)
            rolloff = rolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(&ch)), distance);
        else
        {
            float minimum = ch.minDistance > 0.0f ? ch.minDistance : kSmallestMinDistance;
            float d = Clamp(distance, minimum, ch.maxDistance);
            rolloff = minimum / (minimum + rolloffScale * (d - minimum));
        }
        FMOD_VECTOR toListener = {-toSource.x, -toSource.y, -toSource.z};
        rolloff *= ConeGain(ch, toListener, distance);

        FMOD_VECTOR right3 = Cross(listenerUp, listenerForward);
        float rightLength = Length(right3);
        float side = distance > 0.0f && rightLength > 0.0f ? Dot(toSource, right3) / (distance * rightLength) : 0.0f;
        side *= 1.0f - ch.spread / kFullCircleDegrees;
        float l3, r3;
        PanGains(Clamp(side, -1.0f, 1.0f), &l3, &r3);

        const float blend = Clamp(ch.panLevel, 0.0f, 1.0f);
        left = Lerp(l2, l3, blend);
        right = Lerp(r2, r3, blend);
        attenuation = Lerp(1.0f, rolloff, blend);

        if (distance > 0.0f && ch.dopplerLevel > 0.0f && dopplerScale > 0.0f && blend > 0.0f)
        {
            // Speeds along the line between them; positive moves the source away.
            float scale = ch.dopplerLevel * dopplerScale;
            float c = kSpeedOfSound * distanceFactor;
            float sourceAway = Dot(ch.vel, toSource) / distance * scale;
            float listenerToward = Dot(listenerVel, toSource) / distance * scale;
            sourceAway = Clamp(sourceAway, kDopplerSlowestSpeed * c, kDopplerFastestSpeed * c);
            listenerToward = Clamp(listenerToward, kDopplerSlowestSpeed * c, kDopplerFastestSpeed * c);
            ch.pitch = Clamp((c + listenerToward) / (c + sourceAway), kDopplerLowestPitch, kDopplerHighestPitch);
        }
    }
    ch.gain[0] = level * attenuation * left;
    ch.gain[1] = level * attenuation * right;
    ch.audibility = level * attenuation;
}

void SystemImpl::ComputePlayingChannelMixes()
{
    for (int i = 0; i < maxChannels; ++i)
        if (channels[i].state == ChannelImpl::kPlaying)
            ComputeChannelMix(channels[i]);
}

void SystemImpl::MixBlock(float* out, unsigned int frames)
{
    auto started = std::chrono::steady_clock::now();
    const uint64_t blockStart = dspClock.load(std::memory_order_relaxed);
    const uint64_t blockEnd = blockStart + frames;
    const int outChannels = outputChannels;
    const size_t count = static_cast<size_t>(frames) * outChannels;

    for (size_t g = 0; g < groups.size(); ++g)
        ResolveGroup(*groups[g]);
    OrderChannelsForMix(*this);
    for (size_t u = 0; u < dsps.size(); ++u)
        std::memset(dsps[u]->buffer, 0, count * sizeof(float));
    for (size_t k = 0; k < mixOrder.size(); ++k)
        MixChannelIntoGroup(*this, channels[mixOrder[k]], k >= static_cast<size_t>(softwareChannels), frames, blockStart);

    GraphPuller puller{sampleRate, frames, outChannels, blockEnd};
    const float* mixed = root != nullptr ? puller.Pull(root, 0) : dsps[0]->buffer;
    std::memcpy(out, mixed, count * sizeof(float));
    if (waveHistory != nullptr)
        AppendWaveHistory(waveHistory, waveHistoryEnd, mixed, frames, outChannels);
    dspClock.store(blockEnd, std::memory_order_release);

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    float usage = static_cast<float>(100.0 * seconds * sampleRate / frames);
    cpuUsage.store(kUsageKept * cpuUsage.load() + kUsageTaken * usage);
}
}
