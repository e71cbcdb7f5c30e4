#pragma once

// Linked data: what the linker writes and a handle computes from. Self-delimiting, so a
// handle can be opened on stored linked data without its size:
//   "OSBL", u32 total byte count,
//   u32 input count,  inputs:  u32 UID, u8 type, u8 constant, u8 role, u8 pad, f32[4] value
//   u32 base count,   bases:   u32 UID, u8 generator, u8 log2 width, u8 log2 height,
//                              u8 image format, i32 input A, f32[4] A, i32 input B, f32[4] B,
//                              u32 parameter, i32 image input, i32 size input, i32 seed input
//   u32 output count, outputs: u32 UID, u8 format, u8 mipmaps, u16 pad,
//                              4 x (i32 base, u32 channel, f32 low, f32 high), u32 levels
// Input references are indices into the inputs, -1 for none.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SubstanceKitLinked
{
    enum InputRole
    {
        kRolePlain = 0,
        kRoleOutputSize = 1,
        kRoleRandomSeed = 2,
    };

    struct Input
    {
        uint32_t uid = 0;
        uint8_t type = 0;
        uint8_t constant = 0;
        uint8_t role = kRolePlain;
        float value[4] = {0, 0, 0, 0};
    };

    struct Base
    {
        uint32_t uid = 0;
        uint8_t generator = 0;
        uint8_t log2Width = 8;
        uint8_t log2Height = 8;
        uint8_t imageFormat = 0;
        int32_t inputA = -1;
        float a[4] = {0, 0, 0, 1};
        int32_t inputB = -1;
        float b[4] = {0, 0, 0, 1};
        uint32_t parameter = 0;
        int32_t imageInput = -1;
        int32_t sizeInput = -1;
        int32_t seedInput = -1;
    };

    struct Channel
    {
        int32_t base = -1;
        uint32_t channel = 0;
        float low = 0.0f;
        float high = 1.0f;
    };

    struct Output
    {
        uint32_t uid = 0;
        uint8_t format = 0;
        uint8_t mipmaps = 1;
        Channel channels[4];
        uint32_t levels = 0;
    };

    struct Data
    {
        std::vector<Input> inputs;
        std::vector<Base> bases;
        std::vector<Output> outputs;
    };

    std::vector<unsigned char> Write(const Data& data);
    // size 0 trusts the byte count the data starts with. False for anything malformed,
    // including references out of range.
    bool Read(const unsigned char* bytes, size_t size, Data& data);
}
