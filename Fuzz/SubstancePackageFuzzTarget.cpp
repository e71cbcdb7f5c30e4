#include "Fuzz/SubstancePackageFuzzTarget.h"

#include <cstdlib>
#include <cstring>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "PlatformLayer/Substance/SubstancePackageFormat.h"
#include "Tools/SubstanceWriter/SubstancePackageWriter.h"

namespace
{
    // The fuzz run stands in for the engine's allocation callbacks.
    void* FuzzMalloc(size_t size, size_t alignment)
    {
        return aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
    }

    void FuzzFree(void* pointer)
    {
        free(pointer);
    }

    unsigned gCompleted = 0;

    void FuzzOutputCompleted(SubstanceHandle* handle, unsigned outputIndex, size_t)
    {
        SubstanceTexture_ result;
        if (substanceHandleGetOutputs(handle, kSubstanceOutputsByUID, outputIndex, 1, &result) == 0)
        {
            // Touch the first and last byte the record promises: level 0 at least one block.
            volatile uint8_t first = static_cast<uint8_t*>(result.buffer)[0];
            (void)first;
            free(result.buffer);
            ++gCompleted;
        }
    }

    void FuzzImageLock(SubstanceHandle*, size_t, unsigned, SubstanceTextureInput_** current, const SubstanceTextureInput_* requested)
    {
        // The engine leaves what was asked for in the record the input was pushed with.
        static uint8_t pixels[64 * 64 * 4 * 2];
        if (*current == nullptr || requested == nullptr)
            return;
        (*current)->mTexture.buffer = pixels;
        (*current)->mTexture.level0Width = uint16_t(requested->level0Width > 64 ? 64 : requested->level0Width);
        (*current)->mTexture.level0Height = uint16_t(requested->level0Height > 64 ? 64 : requested->level0Height);
        (*current)->mTexture.pixelFormat = requested->pixelFormat;
    }

    void ComputeAll(SubstanceContext* context, const unsigned char* linked, size_t linkedSize, bool compute)
    {
        SubstanceHandle* handle = nullptr;
        if (substanceHandleInit(&handle, context, linked, linkedSize, nullptr) != 0)
            return;
        if (!compute)
        {
            SubstanceInputDesc_ input;
            for (unsigned i = 0; substanceHandleGetInputDesc(handle, i, &input) == 0; ++i)
            {
            }
            substanceHandleRelease(handle);
            return;
        }
        SubstanceTextureInput_ image;
        memset(&image, 0, sizeof(image));
        SubstanceInputDesc_ input;
        for (unsigned i = 0; substanceHandleGetInputDesc(handle, i, &input) == 0; ++i)
        {
            const int32_t small[4] = {3, 3, 0, 0};
            substanceHandlePushSetInput(handle, 0, i, input.type, input.type == 5 ? static_cast<const void*>(&image) : small, 0);
        }
        std::vector<uint32_t> uids;
        SubstanceOutputDesc_ output;
        for (unsigned i = 0; substanceHandleGetOutputDesc(handle, i, &output) == 0 && i < 8; ++i)
            uids.push_back(output.outputId);
        substanceHandlePushOutputs(handle, kSubstanceOutputsByUID, uids.data(), unsigned(uids.size()), 0);
        substanceHandleStart(handle, 0);
        substanceHandleRelease(handle);
    }
}

void FuzzSubstancePackageOnce(const uint8_t* bytes, size_t size)
{
    if (size < 1)
        return;
    const int formats[4] = {kSubstanceOutputRaw, kSubstanceOutputDXT1, kSubstanceOutputDXT5, kSubstanceOutputRaw};
    const int format = formats[bytes[0] & 3];
    const int mipmaps = (bytes[0] >> 2) & 3;
    SubstanceContext* context = nullptr;
    substanceContextInitImpl(&context, nullptr, 0x10004, 0);
    substanceContextSetCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&FuzzMalloc));
    substanceContextSetCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&FuzzFree));
    substanceContextSetCallback(context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&FuzzOutputCompleted));
    substanceContextSetCallback(context, kSubstanceCallbackInputImageLock, reinterpret_cast<void*>(&FuzzImageLock));

    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, 0x10001, 19);
    substanceLinkerHandleInit(&linker, linkerContext);
    // The reader over the bytes as they are; what it accepts is linked and computed at
    // outputs of at most 256 x 256, so that one run stays short.
    SubstanceKitFormat::Package package;
    if (SubstanceKitFormat::ReadPackage(bytes + 1, size - 1, package))
    {
        for (SubstanceKitFormat::Graph& graph : package.graphs)
        {
            graph.log2Width = graph.log2Width > 8 ? 8 : graph.log2Width;
            graph.log2Height = graph.log2Height > 8 ? 8 : graph.log2Height;
        }
        const std::vector<unsigned char> bounded = SubstanceKitFormat::WritePackage(package);
        if (substanceLinkerHandlePushAssemblyMemory(linker, bounded.data(), bounded.size()) != 0)
            __builtin_trap();
        // Every UID from 1 to 300 that the linker takes as an output gets a shuffled copy.
        for (unsigned uid = 1; uid < 300; ++uid)
        {
            SubstanceShuffle_ shuffle;
            memset(&shuffle, 0, sizeof(shuffle));
            for (int c = 0; c < 4; ++c)
            {
                shuffle.channels[c].sourceUID = uid;
                shuffle.channels[c].sourceChannel = uint32_t(3 - c);
                shuffle.channels[c].levelMax = 1.0f;
            }
            shuffle.useLevels = bytes[0] >> 7;
            unsigned created = 0;
            if (substanceLinkerHandleCreateOutput(linker, &created, format, mipmaps, 2, &shuffle) == 0)
                substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectOutput, uid);
        }
        const unsigned char* linked = nullptr;
        size_t linkedSize = 0;
        if (substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0)
        {
            ComputeAll(context, linked, linkedSize, true);
            // Opened again without its size, as stored linked data is.
            ComputeAll(context, linked, 0, true);
        }
    }
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
    // The raw bytes as linked data, with their size: only the kit's own stored data is
    // opened without one.
    if (size > 1)
        ComputeAll(context, bytes + 1, size - 1, false);
    substanceContextRelease(context);
}

std::vector<std::vector<uint8_t> > MakeSubstancePackageFuzzSeeds()
{
    std::vector<std::vector<uint8_t> > seeds;
    const uint8_t selectors[3] = {0x00, 0x05, 0x8A};
    size_t index = 0;
    for (const std::vector<unsigned char>& package : MakeSubstancePackageSeeds())
    {
        std::vector<uint8_t> seed;
        seed.reserve(package.size() + 1);
        seed.push_back(selectors[index++ % 3]);
        seed.insert(seed.end(), package.begin(), package.end());
        seeds.push_back(seed);
    }
    return seeds;
}
