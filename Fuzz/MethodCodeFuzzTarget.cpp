#include "Fuzz/MethodCodeFuzzTarget.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include "Fuzz/FuzzSeeds.h"
#include "Runtime/Mono/AssemblyMetadataCheck.h"
#include "Runtime/Mono/MethodCodeCheck.h"

namespace
{
    const uint32_t kRows = 64;

    // Tables of a fixed size; a call token's row number gives the callee's shape, so that
    // the calls of a body take and leave stacks of every depth.
    class FixedMetadata final : public MethodCodeMetadata
    {
    public:
        uint32_t Rows(int table) const override { return table >= 0 && table < 64 ? kRows : 0; }
        uint32_t UserStringHeapSize() const override { return 4096; }
        bool CallShape(uint32_t token, MethodShape& shape) const override
        {
            const uint32_t row = token & 0xFFFFFF;
            if (row == 0 || row > kRows || row % 7 == 0)
                return false;
            shape.parameters = row % 5;
            shape.hasThis = (row & 8) != 0;
            shape.instance = shape.hasThis;
            shape.returnsValue = (row & 16) != 0;
            return true;
        }
        bool LocalCount(uint32_t token, uint32_t& count) const override
        {
            const uint32_t row = token & 0xFFFFFF;
            if (row == 0 || row > kRows)
                return false;
            count = row % 9;
            return true;
        }
    };
}

bool FuzzMethodCodeOnce(const uint8_t* bytes, size_t size)
{
    if (size < 2)
        return false;
    MethodShape shape;
    shape.parameters = bytes[0] & 7;
    shape.hasThis = (bytes[0] & 8) != 0;
    shape.instance = shape.hasThis;
    shape.returnsValue = (bytes[0] & 16) != 0;
    // The body in memory of its own size, so that a read past it is caught.
    const std::vector<uint8_t> body(bytes + 1, bytes + size);
    const FixedMetadata metadata;
    uint32_t offset = 0;
    std::string why;
    // Where the body lies in its file, modulo the four bytes its exception sections align to.
    const uint64_t bodyAt = (bytes[0] >> 5) & 3;
    const bool passed = CheckMethodCode(body.data(), body.size(), bodyAt, shape, metadata, offset, why);
    // An assembly's bodies share one checker: one that has just checked another body (the
    // same bytes reversed) must give the same verdict, at the same place, for the same reason.
    const std::vector<uint8_t> other(body.rbegin(), body.rend());
    MethodCodeChecker shared;
    uint32_t otherOffset = 0;
    std::string otherWhy;
    shared.Check(other.data(), other.size(), bodyAt, shape, metadata, otherOffset, otherWhy);
    uint32_t sharedOffset = 0;
    std::string sharedWhy;
    if (shared.Check(body.data(), body.size(), bodyAt, shape, metadata, sharedOffset, sharedWhy) != passed || sharedOffset != offset || sharedWhy != why)
        __builtin_trap();
    return passed;
}

bool WriteMethodCodeSeeds(const std::string& folder)
{
    const char* const kAssemblies[] = { ORLIM_SAMPLE_SCRIPTS_DLL, ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll" };
    std::vector<std::vector<uint8_t> > seeds;
    for (const char* path : kAssemblies)
    {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<MethodBodyPlace> places;
        if (bytes.empty() || !ListMethodBodies(bytes, places))
            return false;
        for (const MethodBodyPlace& place : places)
        {
            // The body with what follows it in the file, up to 64 bytes of its exception sections.
            const uint64_t end = std::min<uint64_t>(bytes.size(), place.offset + place.headerSize + place.codeSize + 64);
            std::vector<uint8_t> seed(size_t(end - place.offset) + 1);
            seed[0] = uint8_t(0x08 | (place.offset & 3) << 5);
            memcpy(seed.data() + 1, bytes.data() + place.offset, size_t(end - place.offset));
            seeds.push_back(seed);
        }
    }
    return WriteSeedFiles(folder, seeds);
}
