#pragma once

// The kit's package format, which the package writer of Tools/ writes and the linker
// reads. Little-endian:
//   "OSBK", u32 version (1), u32 graph count, graphs
//   graph:  str name, u8 default log2 width, u8 default log2 height,
//           u32 input count, inputs, u32 output count, outputs
//   input:  u32 UID, u8 kit type, str identifier, f32[4] default value
//   output: u32 UID, u8 generator, colour A, colour B, u32 parameter,
//           u32 image input UID (0 none), u8 requested image pixel format
//   colour: u32 input UID (0: the constant), f32[4] constant
//   str:    u16 byte count, bytes
// Integer inputs keep their values as floats, as the engine stores them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SubstanceKitFormat
{
    const uint32_t kPackageMagic = 0x4B42534Fu; // "OSBK"
    const uint32_t kLinkedMagic = 0x4C42534Fu;  // "OSBL"
    const uint32_t kPackageVersion = 1;
    // Outputs are at most 2048 texels a side.
    const int kMaxLog2Size = 11;
    const uint32_t kMaxGraphs = 256;
    const uint32_t kMaxInputs = 1024;
    const uint32_t kMaxOutputs = 1024;

    enum Generator
    {
        kGeneratorFill = 0,
        kGeneratorGradient = 1,
        kGeneratorChecker = 2,
        kGeneratorNoise = 3,
        kGeneratorImage = 4,
        kGeneratorCount
    };

    struct ColourSource
    {
        uint32_t inputUID = 0;
        float constant[4] = {0, 0, 0, 1};
    };

    struct Input
    {
        uint32_t uid = 0;
        uint8_t type = 0;
        std::string identifier;
        float defaults[4] = {0, 0, 0, 0};
    };

    struct Output
    {
        uint32_t uid = 0;
        uint8_t generator = kGeneratorFill;
        ColourSource a;
        ColourSource b;
        // Checker: cell size in texels; noise: seed.
        uint32_t parameter = 0;
        uint32_t imageInputUID = 0;
        uint8_t imageFormat = 0;
    };

    struct Graph
    {
        std::string name;
        uint8_t log2Width = 8;
        uint8_t log2Height = 8;
        std::vector<Input> inputs;
        std::vector<Output> outputs;
    };

    struct Package
    {
        std::vector<Graph> graphs;
    };

    // False for bytes that are not a whole package of this version.
    bool ReadPackage(const unsigned char* data, size_t size, Package& package);
    std::vector<unsigned char> WritePackage(const Package& package);
}
