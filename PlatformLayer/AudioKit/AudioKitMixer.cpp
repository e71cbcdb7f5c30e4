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
    if (ch.coneOutside >= 360.0f || distance <= 0.0f)
        return 1.0f;
    float orientationLength = Length(ch.coneOrientation);
    if (orientationLength <= 0.0f)
        return 1.0f;
    float cosine = Clamp(Dot(ch.coneOrientation, toListener) / (orientationLength * distance), -1.0f, 1.0f);
    float angle = 2.0f * std::acos(cosine) * 57.29578f;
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

// Mixes frames [begin, end) of one channel into out. False when the channel ran out.
bool MixChannel(ChannelImpl& ch, float* out, unsigned int begin, unsigned int end, int outChannels, int outputRate, float groupPitch, bool silent)
{
    SoundImpl& sound = *ch.sound;
    const int channels = sound.channels;
    const double step = static_cast<double>(ch.frequency) * ch.pitch * groupPitch / outputRate;
    if (step <= 0.0)
        return true;
    const float gl = silent ? 0.0f : ch.gain[0];
    const float gr = silent ? 0.0f : ch.gain[1];
    const float mono = 0.5f * (gl + gr);
    const bool stream = sound.isStream;
    const double length = static_cast<double>(sound.frames);
    const double loopStart = sound.loopStart;
    const double loopEnd = static_cast<double>(sound.loopEnd) + 1.0;
    double pos = ch.position;

    for (unsigned int i = begin; i < end; ++i)
    {
        // Away from the end and the loop point, frames run without any checks.
        if (!stream && outChannels == 2)
        {
            const double safe = (ch.loop ? loopEnd : length) - 1.0;
            if (pos < safe)
            {
                double room = (safe - pos) / step;
                unsigned int count = room < static_cast<double>(end - i) ? static_cast<unsigned int>(room) : end - i;
                if (count > 0)
                {
                    // Fixed point with 32 bits of fraction: an integer add per frame instead of a
                    // chain of double adds. Both round down, so no frame reads past the safe end.
                    const double unit = 4294967296.0;
                    uint64_t at = static_cast<uint64_t>(pos * unit);
                    const uint64_t by = static_cast<uint64_t>(step * unit);
                    const float* data = sound.samples;
                    float* o = out + static_cast<size_t>(i) * 2;
                    if (channels == 1)
                        for (unsigned int k = 0; k < count; ++k, at += by, o += 2)
                        {
                            const float* f = data + (at >> 32);
                            float frac = static_cast<float>(static_cast<uint32_t>(at)) * (1.0f / 4294967296.0f);
                            float v = f[0] + (f[1] - f[0]) * frac;
                            o[0] += v * gl;
                            o[1] += v * gr;
                        }
                    else
                        for (unsigned int k = 0; k < count; ++k, at += by, o += 2)
                        {
                            const float* f = data + (at >> 32) * 2;
                            float frac = static_cast<float>(static_cast<uint32_t>(at)) * (1.0f / 4294967296.0f);
                            o[0] += (f[0] + (f[2] - f[0]) * frac) * gl;
                            o[1] += (f[1] + (f[3] - f[1]) * frac) * gr;
                        }
                    pos = static_cast<double>(at) / unit;
                    i += count - 1;
                    continue;
                }
            }
        }
        uint64_t index = static_cast<uint64_t>(pos);
        float frac = static_cast<float>(pos - static_cast<double>(index));
        float s0l, s0r, s1l, s1r;
        if (stream)
        {
            if (!FillStreamWindow(ch, index))
            {
                ch.position = pos;
                return false;
            }
            const float* f0 = ch.streamBuffer + (index - ch.streamBase) * channels;
            const float* f1 = index + 1 < ch.streamBase + ch.streamValid ? f0 + channels : f0;
            s0l = f0[0]; s0r = f0[channels - 1];
            s1l = f1[0]; s1r = f1[channels - 1];
        }
        else
        {
            if (pos >= (ch.loop ? loopEnd : length))
            {
                if (!ch.loop || loopEnd <= loopStart)
                {
                    ch.position = pos;
                    return false;
                }
                pos = loopStart + std::fmod(pos - loopStart, loopEnd - loopStart);
                index = static_cast<uint64_t>(pos);
                frac = static_cast<float>(pos - static_cast<double>(index));
            }
            const float* f0 = sound.samples + index * channels;
            uint64_t next = index + 1;
            if (next >= (ch.loop ? static_cast<uint64_t>(loopEnd) : sound.frames))
                next = ch.loop ? static_cast<uint64_t>(loopStart) : index;
            const float* f1 = sound.samples + next * channels;
            s0l = f0[0]; s0r = f0[channels - 1];
            s1l = f1[0]; s1r = f1[channels - 1];
        }
        float l = s0l + (s1l - s0l) * frac;
        float r = s0r + (s1r - s0r) * frac;
        if (outChannels == 2)
        {
            out[i * 2] += l * gl;
            out[i * 2 + 1] += r * gr;
        }
        else
        {
            out[i] += 0.5f * (l + r) * mono;
        }
        pos += step;
    }
    ch.position = pos;
    // A voice that played its last frame ends with this block, not the next one.
    if (!stream && !ch.loop && pos >= length)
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
            float minimum = ch.minDistance > 0.0f ? ch.minDistance : 1e-6f;
            float d = Clamp(distance, minimum, ch.maxDistance);
            rolloff = minimum / (minimum + rolloffScale * (d - minimum));
        }
        FMOD_VECTOR toListener = {-toSource.x, -toSource.y, -toSource.z};
        rolloff *= ConeGain(ch, toListener, distance);

        FMOD_VECTOR right3 = Cross(listenerUp, listenerForward);
        float rightLength = Length(right3);
        float side = distance > 0.0f && rightLength > 0.0f ? Dot(toSource, right3) / (distance * rightLength) : 0.0f;
        side *= 1.0f - ch.spread / 360.0f;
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
            sourceAway = Clamp(sourceAway, -0.9f * c, 10.0f * c);
            listenerToward = Clamp(listenerToward, -0.9f * c, 10.0f * c);
            ch.pitch = Clamp((c + listenerToward) / (c + sourceAway), 0.1f, 10.0f);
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

    for (size_t g = 0; g < groups.size(); ++g)
        ResolveGroup(*groups[g]);

    // The real channels are the most important ones; the rest advance silently.
    mixOrder.clear();
    for (int i = 0; i < maxChannels; ++i)
        if (channels[i].state == ChannelImpl::kPlaying && !channels[i].paused)
            mixOrder.push_back(i);
    if (mixOrder.size() > static_cast<size_t>(softwareChannels))
        std::stable_sort(mixOrder.data(), mixOrder.data() + mixOrder.size(), [this](int a, int b) {
            const ChannelImpl& ca = channels[a];
            const ChannelImpl& cb = channels[b];
            if (ca.priority != cb.priority)
                return ca.priority < cb.priority;
            return Audibility(ca, master) > Audibility(cb, master);
        });
    for (size_t u = 0; u < dsps.size(); ++u)
        std::memset(dsps[u]->buffer, 0, static_cast<size_t>(frames) * outChannels * sizeof(float));

    // Channels mix straight into their group's unit.
    for (size_t k = 0; k < mixOrder.size(); ++k)
    {
        ChannelImpl& ch = channels[mixOrder[k]];
        ChannelGroupImpl* group = ch.group != nullptr ? ch.group : master;
        if (group->effectivePaused)
            continue;
        uint64_t start = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_START];
        uint64_t stop = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_END];
        uint64_t pause = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE];
        if (start >= blockEnd)
            continue;
        unsigned int begin = start > blockStart ? static_cast<unsigned int>(start - blockStart) : 0;
        unsigned int end = frames;
        bool endsHere = false, pausesHere = false;
        if (stop != 0 && stop < blockEnd)
        {
            end = stop > blockStart + begin ? static_cast<unsigned int>(stop - blockStart) : begin;
            endsHere = true;
        }
        if (pause != 0 && pause < blockStart + end)
        {
            end = pause > blockStart + begin ? static_cast<unsigned int>(pause - blockStart) : begin;
            pausesHere = true;
            endsHere = false;
        }
        bool silent = k >= static_cast<size_t>(softwareChannels);
        ch.isVirtual = silent;
        // A channel whose output is asked for, or that feeds the global reverb,
        // mixes apart first, then joins its group.
        const bool keep = ch.waveArmed && ch.waveHistory != nullptr && channelScratch != nullptr;
        const float send = globalReverb != nullptr && channelScratch != nullptr && ch.reverb.Room > -10000 ? std::pow(10.0f, ch.reverb.Room / 2000.0f) : 0.0f;
        const bool apart = keep || send > 0.0f;
        float* target = apart ? channelScratch : group->unit->buffer;
        if (apart)
            std::memset(channelScratch, 0, static_cast<size_t>(frames) * outChannels * sizeof(float));
        bool more = ch.dsp != nullptr ? MixUnitChannel(ch, target, begin, end, frames, outChannels, silent)
                                      : MixChannel(ch, target, begin, end, outChannels, sampleRate, group->effectivePitch, silent);
        if (apart)
        {
            const size_t count = static_cast<size_t>(frames) * outChannels;
            for (size_t s = 0; s < count; ++s)
                group->unit->buffer[s] += channelScratch[s];
            if (send > 0.0f)
                for (size_t s = 0; s < count; ++s)
                    globalReverb->buffer[s] += channelScratch[s] * send;
        }
        if (keep)
        {
            for (unsigned int f = 0; f < frames; ++f)
            {
                std::memcpy(ch.waveHistory + static_cast<size_t>(ch.waveHistoryEnd) * outChannels, channelScratch + static_cast<size_t>(f) * outChannels,
                            outChannels * sizeof(float));
                ch.waveHistoryEnd = (ch.waveHistoryEnd + 1) % kWaveHistoryFrames;
            }
        }
        if (!more || endsHere)
            EndChannel(ch);
        else if (pausesHere)
        {
            ch.paused = true;
            ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
        }
    }

    // Pull the graph: every unit sums its inputs, then processes.
    struct Puller
    {
        SystemImpl& system;
        unsigned int frames;
        int outChannels;
        uint64_t visit;
        const float* Pull(DSPImpl* unit, int depth)
        {
            const size_t count = static_cast<size_t>(frames) * outChannels;
            if (depth > 64 || unit->pulledAt == visit)
                return unit->buffer;
            unit->pulledAt = visit;
            if (!unit->active)
            {
                std::memset(unit->buffer, 0, count * sizeof(float));
                return unit->buffer;
            }
            for (size_t i = 0; i < unit->inputs.size(); ++i)
            {
                // An input linked at level 0 still runs: its state goes on with the clock.
                const float* in = Pull(unit->inputs[i], depth + 1);
                const float mix = unit->inputLinks[i]->mix;
                if (mix == 1.0f)
                    for (size_t s = 0; s < count; ++s)
                        unit->buffer[s] += in[s];
                else if (mix != 0.0f)
                    for (size_t s = 0; s < count; ++s)
                        unit->buffer[s] += in[s] * mix;
            }
            if (unit->group != nullptr)
            {
                ChannelGroupImpl* group = unit->group;
                float gain = group->mute ? 0.0f : group->volume;
                if (gain != 1.0f)
                    for (size_t s = 0; s < count; ++s)
                        unit->buffer[s] *= gain;
            }
            else if (unit->description.read != nullptr && !unit->bypass)
            {
                const auto started = std::chrono::steady_clock::now();
                std::memcpy(unit->scratch, unit->buffer, count * sizeof(float));
                unit->description.read(&unit->state, unit->scratch, unit->buffer, frames, outChannels, outChannels);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                unit->cpuUsage = 0.9f * unit->cpuUsage + 0.1f * static_cast<float>(100.0 * seconds * system.sampleRate / frames);
            }
            return unit->buffer;
        }
    };
    Puller puller{*this, frames, outChannels, blockEnd};
    const float* mixed = root != nullptr ? puller.Pull(root, 0) : dsps[0]->buffer;
    std::memcpy(out, mixed, static_cast<size_t>(frames) * outChannels * sizeof(float));
    if (waveHistory != nullptr)
    {
        for (unsigned int i = 0; i < frames; ++i)
        {
            std::memcpy(waveHistory + static_cast<size_t>(waveHistoryEnd) * outChannels, mixed + static_cast<size_t>(i) * outChannels, outChannels * sizeof(float));
            waveHistoryEnd = (waveHistoryEnd + 1) % kWaveHistoryFrames;
        }
    }
    dspClock.store(blockEnd, std::memory_order_release);

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    float usage = static_cast<float>(100.0 * seconds * sampleRate / frames);
    cpuUsage.store(0.9f * cpuUsage.load() + 0.1f * usage);
}
}
