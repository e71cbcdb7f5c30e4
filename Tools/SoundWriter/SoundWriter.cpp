/*
 * Builds sound files in memory, byte by byte, and WriteFile puts the finished bytes on disk. The
 * Put helpers append to a growing vector, so the order of the calls is the layout of the file. The
 * WAV variants pack their samples and then share one header writer, differing in the format tag
 * and bit depth they pass to it. WriteSoundBank reuses the Ogg encoder for its compressed entries,
 * while the tracker module is laid out by hand with big-endian words. No function keeps state
 * between calls.
 */
#include "Tools/SoundWriter/SoundWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vorbis/vorbisenc.h>
#include "PlatformLayer/AudioKit/SoundBankFormat.h"

namespace SoundWriter
{
namespace
{
// The low byte goes first whatever the host's byte order: 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>& out, uint32_t v) { out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF); }
void PutU64(std::vector<uint8_t>& out, uint64_t v) { for (int i = 0; i < 8; ++i) out.push_back((v >> (8 * i)) & 0xFF); }
// Copies memory as it lies, so 16-bit and float samples passed here keep the host's byte order;
// the little-endian formats rely on a little-endian host. A size of zero appends nothing.
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

std::vector<uint8_t> WriteWav(const void* data, size_t dataSize, int tag, int bits, int channels, int frequency)
{
    std::vector<uint8_t> out;
    PutBytes(out, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: a 44-byte header less 8 gives 36,
    // plus the samples.
    PutU32(out, static_cast<uint32_t>(36 + dataSize));
    PutBytes(out, "WAVEfmt ", 8);
    PutU32(out, 16);
    PutU16(out, tag);
    PutU16(out, channels);
    PutU32(out, frequency);
    // Bytes per second, multiplied before dividing so that nothing is rounded away: 44100 Hz, 2
    // channels and 16 bits give 176400. The block size that follows is one frame, here 4 bytes.
    PutU32(out, frequency * channels * bits / 8);
    PutU16(out, channels * bits / 8);
    PutU16(out, bits);
    PutBytes(out, "data", 4);
    PutU32(out, static_cast<uint32_t>(dataSize));
    PutBytes(out, data, dataSize);
    return out;
}

void PutBigU16(std::vector<uint8_t>& out, uint32_t v) { out.push_back((v >> 8) & 0xFF); out.push_back(v & 0xFF); }
}

// The phase comes from the frame index rather than a running sum, so rounding does not build up
// over long sounds. A 1000 Hz tone at 48000 Hz reaches its peak at frame 12, a quarter of its
// 48-frame cycle. All channels get the same value.
std::vector<float> MakeSineFloat(uint32_t frames, int channels, int frequency, double toneHz, double amplitude)
{
    // The cast comes before the multiplication, so with a 64-bit size_t a large frame count does
    // not wrap at 32 bits.
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
    {
        float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * toneHz * i / frequency));
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] = v;
    }
    return out;
}

std::vector<int16_t> MakeSinePCM16(uint32_t frames, int channels, int frequency, double toneHz, double amplitude)
{
    std::vector<float> samples = MakeSineFloat(frames, channels, frequency, toneHz, amplitude);
    std::vector<int16_t> out(samples.size());
    // Scaling by 32767 keeps both peaks in range for amplitudes up to 1: 1.0 gives 32767 and -1.0
    // gives -32767. A larger amplitude would not fit in 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(samples[i] * 32767.0));
    return out;
}

std::vector<uint8_t> WriteWavPCM16(const std::vector<int16_t>& interleaved, int channels, int frequency)
{
    return WriteWav(interleaved.data(), interleaved.size() * sizeof(int16_t), 1, 16, channels, frequency);
}

std::vector<uint8_t> WriteWavPCM24(const std::vector<int32_t>& interleaved, int channels, int frequency)
{
    std::vector<uint8_t> packed;
    packed.reserve(interleaved.size() * 3);
    // The top byte is only a copy of the sign and is dropped: -2 is 0xFFFFFFFE and is stored as FE
    // FF FF. Shifting the unsigned copy keeps the bit pattern well defined.
    for (int32_t value : interleaved)
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        packed.push_back(static_cast<uint8_t>(bits));
        packed.push_back(static_cast<uint8_t>(bits >> 8));
        packed.push_back(static_cast<uint8_t>(bits >> 16));
    }
    return WriteWav(packed.data(), packed.size(), 1, 24, channels, frequency);
}

std::vector<uint8_t> WriteWavPCM8(const std::vector<int8_t>& interleaved, int channels, int frequency)
{
    // The stored form of 8-bit data is unsigned, centred on 128.
    std::vector<uint8_t> biased(interleaved.size());
    // The sum is done in int, so it cannot overflow: -128 becomes 0, 0 becomes 128 and 127 becomes
    // 255.
    for (size_t i = 0; i < interleaved.size(); ++i)
        biased[i] = static_cast<uint8_t>(interleaved[i] + 128);
    return WriteWav(biased.data(), biased.size(), 1, 8, channels, frequency);
}

std::vector<uint8_t> WriteWavFloat(const std::vector<float>& interleaved, int channels, int frequency)
{
    // Format tag 3 marks IEEE float samples; the integer variants pass 1.
    return WriteWav(interleaved.data(), interleaved.size() * sizeof(float), 3, 32, channels, frequency);
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels, int frequency, float quality)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // On refusal only the info struct has been set up, so it is the only one to clear before
    // returning the empty result.
    if (vorbis_encode_init_vbr(&info, channels, frequency, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the three header packets out at once, because Vorbis in Ogg requires the
    // audio to begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        PutBytes(out, page.header, page.header_len);
        PutBytes(out, page.body, page.body_len);
    }
    // Samples left over after the last whole frame are not encoded: 5 stereo samples make 2
    // frames.
    const size_t frames = interleaved.size() / channels;
    const size_t kChunk = 1024;
    // Feeds the encoder up to 1024 frames at a time: 2500 frames go in as 1024, 1024, 452 and then
    // 0. The last, empty write tells the encoder that the stream has ended, so the loop leaves
    // only after making it and draining the blocks it releases.
    for (size_t done = 0;;)
    {
        size_t n = frames - done < kChunk ? frames - done : kChunk;
        if (n > 0)
        {
            // The encoder wants one array per channel, so the interleaved samples are split here.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = interleaved[(done + i) * channels + c];
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        done += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                // Only pages that are ready come out here; the flush after the loop writes what is
                // still held back.
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    PutBytes(out, page.header, page.header_len);
                    PutBytes(out, page.body, page.body_len);
                }
            }
        }
        if (n == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        PutBytes(out, page.header, page.header_len);
        PutBytes(out, page.body, page.body_len);
    }
    // The structs are cleared in dependency order: the block and the encoder state refer to the
    // info, so it goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Payloads are made before anything is written, because the entry table precedes them and needs
// their sizes and offsets. The PCM and Vorbis frame counts divide by the channel count, which must
// not be zero.
std::vector<uint8_t> WriteSoundBank(const std::vector<BankSubSound>& subSounds)
{
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint32_t> frames;
    for (const BankSubSound& sub : subSounds)
    {
        std::vector<uint8_t> data;
        uint32_t count = 0;
        if (sub.codec == BankSubSound::kPCM16)
        {
            PutBytes(data, sub.pcm16.data(), sub.pcm16.size() * sizeof(int16_t));
            count = static_cast<uint32_t>(sub.pcm16.size() / sub.channels);
        }
        else if (sub.codec == BankSubSound::kPCMFloat)
        {
            PutBytes(data, sub.samples.data(), sub.samples.size() * sizeof(float));
            count = static_cast<uint32_t>(sub.samples.size() / sub.channels);
        }
        else
        {
            data = EncodeOggVorbis(sub.samples, sub.channels, sub.frequency, 0.4f);
            count = static_cast<uint32_t>(sub.samples.size() / sub.channels);
        }
        payloads.push_back(data);
        frames.push_back(count);
    }
    std::vector<uint8_t> out;
    PutBytes(out, SoundBank::kMagic, 4);
    PutU32(out, SoundBank::kVersion);
    PutU32(out, static_cast<uint32_t>(subSounds.size()));
    PutU32(out, SoundBank::kHeaderSize);
    // Offsets count from the start of the file and payloads follow each other without gaps: after
    // a payload of 100 bytes the next offset is 100 higher. Each entry written below takes 32
    // bytes, which kEntrySize has to match.
    uint64_t offset = SoundBank::kHeaderSize + SoundBank::kEntrySize * subSounds.size();
    for (size_t i = 0; i < subSounds.size(); ++i)
    {
        PutU32(out, subSounds[i].codec);
        PutU32(out, subSounds[i].channels);
        PutU32(out, subSounds[i].frequency);
        PutU32(out, frames[i]);
        PutU64(out, offset);
        PutU64(out, payloads[i].size());
        offset += payloads[i].size();
    }
    for (const std::vector<uint8_t>& payload : payloads)
        PutBytes(out, payload.data(), payload.size());
    return out;
}

std::vector<uint8_t> WriteTrackerModule()
{
    std::vector<uint8_t> out;
    // The text has 17 characters; the rest of the fixed 20-byte field is zero-filled by the
    // initialiser.
    char title[20] = "orlim test module";
    PutBytes(out, title, 20);
    const uint32_t sampleBytes = 2048;
    // The layout has 31 sample slots whether used or not, so the empty ones are written too.
    for (int s = 0; s < 31; ++s)
    {
        char name[22] = {};
        if (s == 0)
            std::strncpy(name, "square", sizeof(name));
        PutBytes(out, name, 22);
        // Sizes are stored in 16-bit words: 2048 bytes are written as 1024.
        PutBigU16(out, s == 0 ? sampleBytes / 2 : 0); // length in words
        out.push_back(0);                            // finetune
        out.push_back(s == 0 ? 64 : 0);              // volume
        PutBigU16(out, 0);                           // loop start
        PutBigU16(out, 1);                           // loop length 1: no loop
    }
    out.push_back(1);   // song length
    out.push_back(127);
    // The order table has a fixed 128 entries; all of them name pattern 0.
    for (int i = 0; i < 128; ++i)
        out.push_back(0);
    PutBytes(out, "M.K.", 4);
    // One pattern, 64 rows of 4 cells: sample 1 at period 428 on row 0 of channel 1.
    for (int row = 0; row < 64; ++row)
        for (int channel = 0; channel < 4; ++channel)
        {
            if (row == 0 && channel == 0)
            {
                const uint32_t period = 428, sample = 1;
                // The sample number is split around the 12-bit period: period 428 is 0x1AC, so
                // with sample 1 the cell is 01 AC 10 00.
                out.push_back(static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F)));
                out.push_back(static_cast<uint8_t>(period & 0xFF));
                out.push_back(static_cast<uint8_t>((sample & 0x0F) << 4));
                out.push_back(0);
            }
            else
                for (int b = 0; b < 4; ++b)
                    out.push_back(0);
        }
    // Sixteen bytes at 96 and sixteen at -96 make one 32-byte cycle, so the sample holds 64
    // cycles.
    for (uint32_t i = 0; i < sampleBytes; ++i)
        out.push_back(static_cast<uint8_t>((i / 16) % 2 == 0 ? 96 : static_cast<uint8_t>(-96)));
    return out;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure since
    // buffered bytes may be lost there. An empty vector succeeds and leaves an empty file.
    return std::fclose(file) == 0 && ok;
}
}
