// A layer texture the running scene uses, rewritten by a script on the main thread while
// the loading thread reads it through its copy: every read sees one whole write, never
// part of one and part of the next.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Terrain/LoadingThreadTextures.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const int kSide = 64;

    Texture2D& LayerTexture(TerrainTestObjects& objects)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The object is set to its defaults before it gets its size and format, so that the reset
        // cannot undo them.
        texture->Reset();
        texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1);
        objects.Keep(texture);
        return *texture;
    }

    // The whole level in one colour, as a script's one call writes it.
    using Writer = std::function<void(Texture2D&, ColorRGBA32)>;
    void WriteThirtyTwo(Texture2D& texture, ColorRGBA32 color)
    {
        // A full level of one colour in a single call. That makes a torn read visible: a texel of
        // another colour can only come from a different write.
        std::vector<ColorRGBA32> pixels(size_t(kSide) * kSide, color);
        texture.SetPixels32(0, pixels.data(), int(pixels.size()));
    }
    void WriteFloats(Texture2D& texture, ColorRGBA32 color)
    {
        // The colours in use have channels of 0 and 255 only, which become exactly 0 and 1, so the
        // way back to bytes gives the same colour.
        const ColorRGBAf value(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        std::vector<ColorRGBAf> pixels(size_t(kSide) * kSide, value);
        texture.SetPixels(0, 0, kSide, kSide, int(pixels.size()), pixels.data(), 0, 0);
    }
    void WriteRaw(Texture2D& texture, ColorRGBA32 color)
    {
        std::vector<ColorRGBA32> pixels(size_t(kSide) * kSide, color);
        // The size is in bytes here: 64 x 64 texels of 4 bytes are 16384, the texture's one level.
        texture.LoadRawTextureData(pixels.data(), pixels.size() * sizeof(ColorRGBA32));
    }
    // The layer read again from its stored form in that colour: a new block each time.
    void ReadStored(Texture2D& texture, ColorRGBA32 color)
    {
        // One buffer for each colour, red in the first and blue in the second, told apart by the
        // red channel. They are filled once and then reused, so later calls spend their time on
        // the read that is being tested. Only the main thread gets here, through the case table's
        // writers.
        static dynamic_array<uint8_t> stored[2] = { dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc) };
        dynamic_array<uint8_t>& bytes = stored[color.r != 0 ? 0 : 1];
        if (bytes.empty())
        {
            // A separate texture makes the stored bytes, so filling the buffer does not touch the
            // layer that the loader is reading.
            Texture2D* source = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            source->Reset();
            source->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1);
            WriteThirtyTwo(*source, color);
            WriteObjectToVector(*source, &bytes, 0);
            DestroySingleObject(source);
        }
        MemoryCacheReader memory(bytes);
        StreamedBinaryRead<false> read;
        CachedReader& cache = read.Init(0, texture.GetMemoryLabel());
        // The reader works on the buffer while the texture is read, so the buffer has to stay
        // unchanged until End has closed the cache.
        cache.InitRead(memory, 0, bytes.size());
        texture.VirtualRedirectTransfer(read);
        cache.End();
    }
}

TEST(LoadingThreadTextures, ACopyReadWhileTheSceneRewritesTheLayerHoldsOneWholeWrite)
{
    struct Case { const char* what; Writer write; };
    const Case kCases[] = { { "SetPixels32", &WriteThirtyTwo }, { "SetPixels", &WriteFloats }, { "LoadRawTextureData", &WriteRaw },
                            { "read from its stored form", &ReadStored } };
    // The two colours differ in both red and blue, and a third colour is itself a sign of a torn
    // read.
    const ColorRGBA32 red(255, 0, 0, 255), blue(0, 0, 255, 255);
    for (const Case& c : kCases)
    {
        TerrainTestObjects objects;
        Texture2D& layer = LayerTexture(objects);
        // Written before the loader starts, so that even its first copy holds one of the two known
        // colours.
        c.write(layer, red);
        // The loader is given the id, not the pointer, and looks the texture up for itself in each
        // round.
        const int id = layer.GetInstanceID();
        std::atomic<bool> reading{true};
        std::atomic<int> reads{0}, torn{0}, missing{0};
        std::thread loader([&] {
            std::vector<ColorRGBA32> texels(size_t(kSide) * kSide);
            for (int i = 0; i < 300; ++i)
            {
                // Made before Resolve and ended with the round, so the 300 rounds do not share one
                // holder.
                LoadingThreadTextures holder;
                Texture2D* copy = LoadingThreadTextures::Resolve(id);
                if (copy == nullptr || !copy->GetPixels32(0, texels.data(), int(texels.size())))
                {
                    // A failed lookup or read is counted apart from torn ones; the texel buffer
                    // would still hold the round before.
                    missing.fetch_add(1);
                    continue;
                }
                const ColorRGBA32 first = texels[0];
                // A read is whole when its first texel is one of the two colours and the others
                // all equal it. Checking only that the texels agree would let a uniform wrong
                // colour pass.
                if (!(first == red || first == blue) || std::any_of(texels.begin(), texels.end(), [&](ColorRGBA32 t) { return !(t == first); }))
                    torn.fetch_add(1);
                reads.fetch_add(1);
            }
            // Ends the writing loop below, which keeps on rewriting for as long as the loader has
            // rounds left.
            reading = false;
        });
        // Starts with blue because the layer is red already, so each write changes all texels.
        for (int i = 0; reading.load(); ++i)
            c.write(layer, (i & 1) != 0 ? red : blue);
        // The join comes before the counters are read and before the layer and the counters, which
        // the thread holds by reference, go out of scope.
        loader.join();
        EXPECT_EQ(missing.load(), 0) << c.what;
        EXPECT_EQ(torn.load(), 0) << c.what << ": of " << reads.load() << " reads";
    }
}

namespace
{
    // The log callback is a plain function without an argument for its own data, so the counter
    // reaches it through this pointer. It is set before the callback is registered and cleared
    // once the loader has been joined.
    std::atomic<int>* s_LoaderLookups = nullptr;

    // A log console's handler: it waits until the loader has started another lookup,
    // then makes and destroys an object of its own.
    void MakeAnObjectPerLine(const std::string&, const std::string&, int)
    {
        // Waiting for the count to change means a lookup began after this handler was entered. If
        // the write that logged still held something that lookup needs, neither thread could go
        // on.
        const int seen = s_LoaderLookups->load();
        while (s_LoaderLookups->load() == seen)
            std::this_thread::yield();
        Object* line = Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        DestroySingleObject(line);
    }

    void WriteWhileALogHandlerMakesObjects()
    {
        // A hang is the failure: the watchdog ends the child.
        alarm(20);
        TerrainTestObjects objects;
        Texture2D& layer = LayerTexture(objects);
        Texture2D& compressed = LayerTexture(objects);
        // The second texture gets a compressed format and takes the single-pixel writes; the
        // loader looks up the first one.
        compressed.InitTexture(kSide, kSide, kTexFormatDXT1, 0, 1);
        const int id = layer.GetInstanceID();
        std::atomic<int> lookups{0};
        std::atomic<bool> writing{true};
        s_LoaderLookups = &lookups;
        std::thread loader([&] {
            while (writing.load())
            {
                LoadingThreadTextures holder;
                // Counted before the lookup, not after it, so the handler wakes while the lookup
                // is still ahead or running.
                lookups.fetch_add(1);
                LoadingThreadTextures::Resolve(id);
            }
        });
        RegisterLogCallback(&MakeAnObjectPerLine, false);
        for (int i = 0; i < 200; ++i)
            compressed.SetPixel(0, 1, 1, ColorRGBAf(1, 0, 0, 1));
        // The handler has to go before the loader is told to stop. A handler called after that
        // would wait for a count that no longer changes.
        RegisterLogCallback(nullptr, false);
        writing = false;
        loader.join();
        s_LoaderLookups = nullptr;
        // Reaching this line is the success the parent waits for. The process ends here with code
        // 0, without running destructors or exit handlers.
        std::_Exit(0);
    }
}

TEST(LoadingThreadTexturesDeathTest, AWriteThatLogsLetsTheLogHandlerMakeObjectsWhileTheLoaderCopies)
{
    // In this style the child starts the test program afresh and runs only this test, which suits
    // a body that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child ended by the alarm dies from a signal and does not exit with 0, so a hang fails the
    // test.
    EXPECT_EXIT(WriteWhileALogHandlerMakesObjects(), ::testing::ExitedWithCode(0), "");
}
