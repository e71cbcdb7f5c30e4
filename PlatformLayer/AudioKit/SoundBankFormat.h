#pragma once

// The sound bank: one file holding several sub-sounds, each PCM or Ogg Vorbis.
// Little-endian. A 16-byte header ("OSBK", version, sub-sound count, header
// size), then one 32-byte entry per sub-sound, then the data the entries point at.

#include <cstdint>

namespace SoundBank
{
const char kMagic[4] = {'O', 'S', 'B', 'K'};
const uint32_t kVersion = 1;
const uint32_t kHeaderSize = 16;
const uint32_t kEntrySize = 32;
// More sub-sounds than this is a damaged file.
const uint32_t kMaxSubSounds = 65536;

enum Codec : uint32_t
{
    kCodecPCM16 = 1,
    kCodecPCMFloat = 2,
    kCodecVorbis = 3,
};

struct Entry
{
    uint32_t codec;
    uint32_t channels;
    uint32_t frequency;
    uint32_t frames;
    uint64_t dataOffset; // from the start of the bank
    uint64_t dataSize;
};
}
