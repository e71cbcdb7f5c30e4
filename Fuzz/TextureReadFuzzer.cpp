// libFuzzer entry point over the stored-texture readers; built by scripts/fuzz with clang.
#include <cstdio>
#include <fstream>
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/TextureReadFuzzTarget.h"

namespace
{
    bool WriteTextureReadSeeds(const std::string& folder)
    {
        const std::vector<std::vector<uint8_t> > seeds = MakeTextureReadSeeds();
        bool written = !seeds.empty();
        for (size_t i = 0; i < seeds.size(); ++i)
        {
            char name[32];
            snprintf(name, sizeof(name), "/seed-%zu", i);
            std::ofstream file(folder + name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
            written &= bool(file);
        }
        return written;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteTextureReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTextureReadOnce(data, size);
    return 0;
}
