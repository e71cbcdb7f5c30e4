/*
 * Checks arrays whose elements lie in a separate resource image while the stream holds just a
 * count and a byte offset. WriteImageFile makes a small image on disk, ImageWords builds the
 * stream from 32-bit words, and ReadImageBacked joins the two in one read. A valid range must give
 * a view into the image's memory, and a range outside it must give an empty array. Since such a
 * view points into the image, the image has to outlive the value read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // An asset whose sample data lives in the file's resource image.
    struct ImageBacked
    {
        dynamic_array<float> samples;
        std::vector<float> plain = { 9.0f };
        static const char* GetTypeString() { return "ImageBacked"; }
        template<class T> void Transfer(T& t)
        {
            // Selecting the image has to come right before samples: it applies to the next array,
            // and plain is read inline again.
            t.GetCachedReader().SetActiveResourceImage(kResourceImageNotStreamed);
            t.Transfer(samples, "samples");
            t.Transfer(plain, "plain");
        }
    };

    // Element i of the file has the value i and sits at byte 4 * i, 24 bytes in all. The caller
    // must unlink the returned path.
    std::string WriteImageFile()
    {
        // mkstemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char path[] = "/tmp/orlim_resource_image_XXXXXX";
        const int fd = mkstemp(path);
        float values[6] = { 0, 1, 2, 3, 4, 5 };
        EXPECT_EQ(write(fd, values, sizeof(values)), ssize_t(sizeof(values)));
        close(fd);
        return path;
    }

    bool ReadImageBacked(ImageBacked& value, const Bytes& data, ResourceImage& image)
    {
        MemoryCacheReader source(data);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        ResourceImageGroup group;
        group.resourceImages[kResourceImageNotStreamed] = &image;
        cache.InitResourceImages(group);
        value.Transfer(reader);
        // Taken before End, while the cache is still reading this source.
        const bool inBounds = !cache.IsOutOfBounds();
        cache.End();
        return inBounds;
    }

    Bytes ImageWords(std::initializer_list<uint32_t> words)
    {
        Bytes data(kMemTempAlloc);
        for (uint32_t w : words)
            data.insert(data.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
        return data;
    }
}

TEST(ResourceImageArrays, EngineArraysViewTheImageAndOwnNothing)
{
    const std::string path = WriteImageFile();
    ResourceImage image(path, false);
    ASSERT_NE(image.GetData(), nullptr);

    // count 3 at byte offset 8, then the plain vector inline.
    const Bytes data = ImageWords({ 3, 8, 1, 0x40000000u });
    ImageBacked value;
    // Two owned elements are put in first, so the read has to replace existing storage with the
    // view.
    value.samples.resize_initialized(2, 7.0f);
    ASSERT_TRUE(ReadImageBacked(value, data, image));
    ASSERT_EQ(value.samples.size(), 3u);
    EXPECT_FALSE(value.samples.owns_data());
    EXPECT_EQ(value.samples.data(), reinterpret_cast<float*>(image.GetData() + 8));
    // Offset 8 skips two floats, so the view starts at value 2 and its third element is 4.
    EXPECT_EQ(value.samples[2], 4.0f);
    EXPECT_EQ(value.plain, std::vector<float>{ 2.0f }) << "the image serves one array only";
    value.samples = dynamic_array<float>(kMemTempAlloc);
    EXPECT_EQ(reinterpret_cast<float*>(image.GetData())[5], 5.0f) << "releasing the view left the image alone";
    unlink(path.c_str());
}

TEST(ResourceImageArrays, RangesOutsideTheImageLeaveTheArrayEmpty)
{
    ExpectLogged provoked1(LogType_Error, "' is corrupted! Remove it and launch orlim again!");
    const std::string path = WriteImageFile();
    ResourceImage image(path, false);
    struct Case { uint32_t count; uint32_t offset; };
    // The image has 24 bytes. Seven floats need 28; one float at 24 starts exactly at the end;
    // 0xFFFFFFFF * 4 does not fit in 32 bits; and 0x80000000 would be negative as a signed offset.
    const Case kCases[] = { { 7, 0 }, { 1, 24 }, { 0xFFFFFFFFu, 0 }, { 2, 0x80000000u } };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        const Bytes data = ImageWords({ c.count, c.offset, 0 });
        ImageBacked value;
        value.samples.resize_initialized(2, 7.0f);
        ReadImageBacked(value, data, image);
        // The array held two elements before the read, so being empty shows it was cleared and not
        // merely skipped.
        EXPECT_TRUE(value.samples.empty()) << c.count << " at " << c.offset;
    }
    unlink(path.c_str());
}
