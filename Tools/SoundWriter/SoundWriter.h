#pragma once

// Writers of the sounds tests, benchmarks and the sample game play: WAV files,
// Ogg Vorbis streams, sound banks of PCM and Vorbis sub-sounds, and a one-note
// tracker module. Everything is made here, from generated samples.

#include <cstdint>
#include <vector>

namespace SoundWriter
{
// Interleaved 16-bit samples of a sine: amplitude in 0..1 of full scale.
std::vector<int16_t> MakeSinePCM16(uint32_t frames, int channels, int frequency, double toneHz, double amplitude);
std::vector<float> MakeSineFloat(uint32_t frames, int channels, int frequency, double toneHz, double amplitude);

std::vector<uint8_t> WriteWavPCM16(const std::vector<int16_t>& interleaved, int channels, int frequency);
// 24-bit values in the low three bytes of each element, sign-extended.
std::vector<uint8_t> WriteWavPCM24(const std::vector<int32_t>& interleaved, int channels, int frequency);
std::vector<uint8_t> WriteWavPCM8(const std::vector<int8_t>& interleaved, int channels, int frequency);
std::vector<uint8_t> WriteWavFloat(const std::vector<float>& interleaved, int channels, int frequency);

// Empty when the encoder refuses the input.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels, int frequency, float quality);

struct BankSubSound
{
    enum Codec { kPCM16 = 1, kPCMFloat = 2, kVorbis = 3 };
    Codec codec;
    int channels;
    int frequency;
    std::vector<int16_t> pcm16;   // kPCM16
    std::vector<float> samples;   // kPCMFloat, and the source of kVorbis
};
std::vector<uint8_t> WriteSoundBank(const std::vector<BankSubSound>& subSounds);

// A four-channel module: one sample (8-bit, a square wave) played once on channel 1.
std::vector<uint8_t> WriteTrackerModule();

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes);
}
