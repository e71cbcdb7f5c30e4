#pragma once

// Decoders of the audio kit. Each reads from bytes held in memory, checks every
// length against them, and yields interleaved float frames of one or two channels
// (more source channels are folded into two).

#include <cstddef>
#include <cstdint>
#include "PlatformLayer/AudioKit/AudioKit.h"

class AudioKitDecoder
{
public:
    virtual ~AudioKitDecoder() {}
    // Frames read into out (channels floats each); 0 at the end.
    virtual uint32_t Read(float* out, uint32_t frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;

    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int bits = 0;
    int sourceChannels = 0; // as stored
    int channels = 0;       // as decoded: 1 or 2
    int frequency = 0;
    uint64_t frames = 0;    // length; 0 when unknown
    int musicChannels = 0;  // tracker modules only
};

// One sub-sound of a bank, or the sound of a plain file.
struct AudioKitSubSoundInfo
{
    FMOD_SOUND_FORMAT format;
    int channels;
    int frequency;
    uint64_t frames;
    const uint8_t* data;
    size_t size;
    uint32_t codec;
};

// The decoders keep pointers into bytes, which must outlive them.
// Each returns null (and sets result) for bytes it does not understand.
AudioKitDecoder* CreateWavDecoder(const uint8_t* bytes, size_t size, FMOD_RESULT* result);
AudioKitDecoder* CreateVorbisDecoder(const uint8_t* bytes, size_t size, FMOD_RESULT* result);
AudioKitDecoder* CreateTrackerDecoder(const uint8_t* bytes, size_t size, int outputRate, FMOD_RESULT* result);
AudioKitDecoder* CreateRawDecoder(const uint8_t* bytes, size_t size, FMOD_SOUND_FORMAT format, int channels, int frequency, FMOD_RESULT* result);
AudioKitDecoder* CreateBankSubSoundDecoder(const AudioKitSubSoundInfo& info, FMOD_RESULT* result);
void DestroyAudioKitDecoder(AudioKitDecoder* decoder);

bool IsSoundBank(const uint8_t* bytes, size_t size);
// Reads the bank's table; false (result 25 or 19) for a damaged bank.
bool ReadSoundBankTable(const uint8_t* bytes, size_t size, AudioKitSubSoundInfo* entries, uint32_t capacity, uint32_t* count, FMOD_RESULT* result);
uint32_t GetSoundBankSubSoundCount(const uint8_t* bytes, size_t size);
