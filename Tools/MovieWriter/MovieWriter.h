#pragma once

// Writes Ogg movies for tests, benchmarks and fuzz seeds: one Theora video stream of
// generated 4:2:0 frames and one Vorbis stream of a sine tone, either of them optional,
// pages interleaved by time as a player reads them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MovieWriter
{
struct MovieDescription
{
    // The picture; the coded frame is the next multiple of 16, the picture at offsetX, offsetY in it.
    bool video = true;
    int width = 64;
    int height = 48;
    int offsetX = 0;
    int offsetY = 0;
    int frameRateNumerator = 25;
    int frameRateDenominator = 1;
    int frames = 25;
    // 0..63; the target bit rate, when set, replaces the quality.
    int quality = 63;
    int targetBitrate = 0;
    // Per pixel of the picture, frame by frame; the chroma planes at half size.
    std::function<uint8_t(int frame, int x, int y)> luma = [](int, int, int) { return uint8_t(235); };
    std::function<uint8_t(int frame, int x, int y)> cb = [](int, int, int) { return uint8_t(128); };
    std::function<uint8_t(int frame, int x, int y)> cr = [](int, int, int) { return uint8_t(128); };

    // No audio stream with 0 channels.
    int audioChannels = 0;
    int audioRate = 44100;
    double toneHz = 440.0;
    double amplitude = 0.5;
    // Seconds of sound; the length of the video when negative.
    double audioSeconds = -1.0;
    float audioQuality = 0.4f;

    // "TAG=value" entries of each stream's comment header.
    std::vector<std::string> theoraComments;
    std::vector<std::string> vorbisComments;
};

// Empty when an encoder refuses the description.
std::vector<uint8_t> WriteOggMovie(const MovieDescription& description);
}
