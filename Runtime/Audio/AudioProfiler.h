#pragma once

// A snapshot of the audio kit's mixing tree for one frame: every channel group and
// every playing kit channel with its levels, 3D distance, position, state and the
// engine objects behind it, as flat records whose names sit in one shared buffer.

#include <cstdint>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKit.h"

// Sixteen 32-bit words; a group's record uses only some of them (see the capture).
struct AudioProfilerInfo
{
    int32_t assetInstanceId;
    int32_t objectInstanceId;
    int32_t assetNameOffset;
    int32_t objectNameOffset;
    uint32_t parentId;
    uint32_t uniqueId;
    uint32_t flags;
    uint32_t playCount;
    float distanceToListener;
    float volume;
    float audibility;
    float minDist;
    float maxDist;
    float time;
    float duration;
    float frequency;
};
static_assert(sizeof(AudioProfilerInfo) == 64, "sixteen words");

class AudioProfiler
{
public:
    enum
    {
        kGroupFlag = 0x40,
        kGroupMuted = 0x08,
        kGroupPaused = 0x04,
        // Channel flag byte 1.
        kChannelPositional = 0x01,
        kChannelPaused = 0x04,
        kChannelMuted = 0x08,
        kChannelVirtual = 0x10,
        kChannelOneShot = 0x20,
        kChannelStream = 0x80,
        // Channel flag byte 2.
        kSoundCompressed = 0x01,
        kSoundLooping = 0x02,
        kSoundOpenMemory = 0x04,
        kSoundOpenMemoryPoint = 0x08,
        kSoundOpenUser = 0x10,
        kSoundNonBlocking = 0x20,
    };
    // Offset of the name of an object the capture could not identify.
    static const int32_t kUnknownNameOffset = 1;

    struct CaptureChannelGroupContext
    {
        std::vector<AudioProfilerInfo>& infos;
        std::vector<char>& names;
        FMOD_VECTOR listenerPosition;
    };

    // Fills both arrays for the current frame; they start empty.
    static void CaptureFrame(std::vector<AudioProfilerInfo>& infos, std::vector<char>& names);
    // The records of a group and its subtree; returns how many channel records it added.
    static int CaptureChannelGroup(FMOD::ChannelGroup* group, CaptureChannelGroupContext& context, uint32_t parentId);
};
