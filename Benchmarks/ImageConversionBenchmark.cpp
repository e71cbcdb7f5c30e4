// PNG and JPG decode and encode of a 1024x1024 image through the engine's decoders and
// encoders beside libpng and libjpeg-turbo called directly in the same run, DXT5
// compression of 1024x1024 beside the block encoder looped directly, and a hit of the
// temporary render-texture pool beside a miss (which makes a texture).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>
#include <jpeglib.h>
#include <png.h>
#include <stb_dxt.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace
{
    // A multiple of four, which the direct DXT5 loop needs: it steps in whole 4x4 blocks and has
    // no case for a partial block at the edge.
    const int kSize = 1024;
    const int kRepeats = 5;

    double BestMilliseconds(const std::function<void()>& work)
    {
        // Times are better when lower, so the minimum is kept, and the huge start value gives way
        // to the first run.
        double best = 1e30;
        for (int i = 0; i < kRepeats; ++i)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            work();
            best = std::min(best, std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count());
        }
        return best;
    }

    void Report(const char* name, double engine, const char* anchorName, double anchor)
    {
        // Speed ratio: anchor time over engine time (1.0 is as fast, above is faster).
        printf("%-34s %9.2f ms   %-26s %9.2f ms   ratio %.3f\n", name, engine, anchorName, anchor, anchor / engine);
    }

    // A photograph-like image: smooth gradients with some grain.
    void Fill(ImageReference& image)
    {
        const int bpp = GetBytesFromTextureFormat(image.GetFormat());
        // The fixed seed makes the grain the same in each call and each run, so file sizes and
        // timings are compared over one image.
        uint32_t noise = 12345;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                noise = noise * 1664525u + 1013904223u;
                uint8_t* p = image.GetRowPtr(y) + x * bpp;
                // The top three bits give a grain of 0 to 7, taken from the high end because the
                // low bits of such a generator repeat after short cycles.
                const int grain = int(noise >> 29);
                // The gradients are scaled to the 1024 range: x / 4 reaches 255, (x + y) / 8
                // reaches 255, and alpha falls from 255 to 128. Grain can carry red and green past
                // 255, where the cast wraps: 255 + 7 is stored as 6.
                const uint8_t values[4] = {uint8_t(x / 4 + grain), uint8_t(y / 4 + grain), uint8_t((x + y) / 8), uint8_t(255 - x / 8)};
                // Only the format's own bytes are copied, so RGB24 takes the first three values
                // and drops the alpha.
                std::memcpy(p, values, size_t(bpp));
            }
    }

    struct Buffer
    {
        std::vector<uint8_t> bytes;
    };

    // Output sink shared by the libpng write callback and the JPEG encoder. userData has to point
    // to a Buffer, since the cast cannot check it, and data is added at the end, so callers clear
    // the buffer between runs.
    void AppendTo(void* userData, const void* data, size_t size)
    {
        std::vector<uint8_t>& out = static_cast<Buffer*>(userData)->bytes;
        out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }

    // libpng straight: rows top-down, the same transformations for an RGBA file.
    struct PngSource
    {
        // The read position, moved forward by DirectPngRead while left shrinks by the same amount.
        // Together they bound each read to the file's bytes.
        const uint8_t* data;
        size_t left;
    };

    void DirectPngRead(png_structp png, png_bytep dest, png_size_t size)
    {
        PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
        // png_error does not return: it jumps back to the setjmp in DirectPngDecode, so the copy
        // below never reads past the end of the file.
        if (size > source->left)
            png_error(png, "short");
        std::memcpy(dest, source->data, size);
        source->data += size;
        source->left -= size;
    }

    // Decodes into pixels, which the caller must have sized to height times the row bytes after
    // the alpha swap; nothing is resized here. On a libpng error the buffer stays as far as it
    // got, and the caller's pixel check reports it.
    void DirectPngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels)
    {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngSource source = {file.data(), file.size()};
        // setjmp returns 0 the first time through. A libpng error comes back here with a non-zero
        // value, skips the block and goes on to the destroy call.
        if (setjmp(png_jmpbuf(png)) == 0)
        {
            png_set_read_fn(png, &source, &DirectPngRead);
            png_read_info(png, info);
            const unsigned height = png_get_image_height(png, info);
            // Turns the file's RGBA order into ARGB, the layout the engine is asked for. It has to
            // come before png_read_update_info, which applies the chosen transformations to the
            // row size read below.
            png_set_swap_alpha(png);
            png_read_update_info(png, info);
            std::vector<png_bytep> rows(height);
            const size_t rowBytes = png_get_rowbytes(png, info);
            // PNG stores the top row first and the engine's image keeps its bottom row first, so
            // the pointers run backwards: of 1024 rows, file row 0 goes to memory row 1023.
            for (unsigned i = 0; i < height; ++i)
                rows[i] = pixels.data() + (height - 1 - i) * rowBytes;
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
    }

    void DirectPngWrite(png_structp png, png_bytep data, png_size_t size)
    {
        // The io pointer is the Buffer handed to png_set_write_fn below, which is the type
        // AppendTo expects.
        AppendTo(png_get_io_ptr(png), data, size);
    }

    void DirectPngEncode(const ImageReference& image, Buffer& out)
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)) == 0)
        {
            // The last argument is the flush callback; the output goes to memory, so none is
            // given.
            png_set_write_fn(png, &out, &DirectPngWrite, nullptr);
            // Level 1 is zlib's fastest setting that still compresses.
            png_set_compression_level(png, 1);
            png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            // Rows go out from last to first, to put the image's top row first in the file;
            // DirectPngDecode undoes this.
            for (int y = image.GetHeight() - 1; y >= 0; --y)
                png_write_row(png, image.GetRowPtr(y));
            png_write_end(png, info);
        }
        png_destroy_write_struct(&png, &info);
    }

    void DirectJpegDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager must be in place before jpeg_create_decompress, which can already
        // report through it. The standard one ends the process on a fatal error, so there is no
        // setjmp path as in the PNG code.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // Set between the two calls on purpose: jpeg_read_header fills in the default output
        // colour space, and jpeg_start_decompress fixes the choice.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const unsigned height = info.output_height;
        while (info.output_scanline < height)
        {
            // output_scanline is advanced by jpeg_read_scanlines, so it serves as both loop
            // counter and row index. The flip puts scanline 0 in row 1023 of 1024, with tightly
            // packed rows of three bytes a pixel.
            JSAMPROW row = pixels.data() + size_t(height - 1 - info.output_scanline) * info.output_width * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }

    void DirectJpegEncode(const ImageReference& image, int quality, Buffer& out)
    {
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        // A null buffer makes jpeg_mem_dest allocate and grow one itself. It then belongs to the
        // caller, hence the free below.
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &bytes, &size);
        info.image_width = JDIMENSION(image.GetWidth());
        info.image_height = JDIMENSION(image.GetHeight());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs in_color_space to be set already, and must come before jpeg_set_quality, whose
        // tables it would otherwise overwrite.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, FALSE);
        jpeg_start_compress(&info, TRUE);
        for (int y = image.GetHeight() - 1; y >= 0; --y)
        {
            JSAMPROW row = image.GetRowPtr(y);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        // bytes and size are final only once jpeg_finish_compress has flushed the last data, so
        // the copy cannot move above it.
        AppendTo(&out, bytes, size);
        free(bytes);
        jpeg_destroy_compress(&info);
    }

    void BenchmarkPNG()
    {
        Image image(kSize, kSize, kTexFormatRGBA32);
        Fill(image);
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        const double engineEncode = BestMilliseconds([&] {
            encoded.clear();
            ConvertImageToPNGBuffer(image, encoded);
        });
        Buffer direct;
        const double directEncode = BestMilliseconds([&] {
            // Without the clear each run would add another whole file behind the last. The vector
            // keeps its capacity, so later runs don't pay for growth again.
            direct.bytes.clear();
            DirectPngEncode(image, direct);
        });
        Report("PNG encode 1024x1024 RGBA32", engineEncode, "libpng directly", directEncode);

        // Both timed decoders read this one file, the engine's, so their times differ by the
        // decoder and not by how the file was compressed.
        std::vector<uint8_t> file(encoded.begin(), encoded.end());
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        const double engineDecode = BestMilliseconds([&] {
            PngDecoder decoder;
            decoder.SetData(file.data(), file.size());
            decoder.DecodePixels(pixels.data(), kSize * 4, true, kTexFormatARGB32);
        });
        // PNG is lossless: both decoders give the image back, its alpha first.
        const auto requireImage = [&](const char* what) {
            // Expects the decoded pixels as A, R, G, B against the image's R, G, B, A, in the same
            // row order, so a missed vertical flip fails as well as a wrong channel.
            long wrong = 0;
            for (size_t i = 0; i < size_t(kSize) * kSize; ++i)
            {
                const uint8_t* in = image.GetImageData() + i * 4;
                const uint8_t* out = pixels.data() + i * 4;
                wrong += out[0] != in[3] || out[1] != in[0] || out[2] != in[1] || out[3] != in[2];
            }
            RequireWork(wrong == 0, "%s: %ld of %d pixels differ from the image", what, wrong, kSize * kSize);
            // Wiped after each check, so the next decoder can't pass on the pixels the previous
            // one left behind.
            std::fill(pixels.begin(), pixels.end(), uint8_t(0));
        };
        requireImage("the engine's PNG decode of its own file");
        const double directDecode = BestMilliseconds([&] { DirectPngDecode(file, pixels); });
        requireImage("libpng's decode of the engine's file");
        // An untimed decode that serves only to check the file the direct encoder wrote.
        DirectPngDecode(direct.bytes, pixels);
        requireImage("libpng's decode of its own file");
        Report("PNG decode 1024x1024 to ARGB32", engineDecode, "libpng directly", directDecode);
    }

    void BenchmarkJPG()
    {
        Image image(kSize, kSize, kTexFormatRGB24);
        Fill(image);
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        const double engineEncode = BestMilliseconds([&] {
            encoded.clear();
            // Both encoders get quality 75; with different values the times would not compare.
            ConvertImageToJPGBuffer(image, encoded, 75);
        });
        Buffer direct;
        const double directEncode = BestMilliseconds([&] {
            direct.bytes.clear();
            DirectJpegEncode(image, 75, direct);
        });
        Report("JPG encode 1024x1024 RGB24", engineEncode, "libjpeg-turbo directly", directEncode);

        std::vector<uint8_t> file(encoded.begin(), encoded.end());
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
        const double engineDecode = BestMilliseconds([&] {
            JpegDecoder decoder;
            decoder.SetData(file.data(), file.size());
            decoder.DecodePixels(pixels.data(), kSize * 3, true, kTexFormatRGB24);
        });
        // JPG at quality 75 gives the image back within a few steps a channel on average.
        const auto requireClose = [&](const char* what) {
            // JPEG is lossy, so the mean absolute difference over all channel bytes is tested
            // instead of equality. Single pixels may be further off, as long as the average stays
            // under 6 steps of 255.
            double error = 0.0;
            for (size_t i = 0; i < pixels.size(); ++i)
                error += std::abs(int(pixels[i]) - int(image.GetImageData()[i]));
            error /= double(pixels.size());
            RequireWork(error < 6.0, "%s: the pixels differ from the image by %.1f a channel", what, error);
            // Zeroed for the same reason as in the PNG benchmark: a decode that wrote nothing
            // would be compared as black and not as the earlier result.
            std::fill(pixels.begin(), pixels.end(), uint8_t(0));
        };
        requireClose("the engine's JPG decode of its own file");
        const double directDecode = BestMilliseconds([&] { DirectJpegDecode(file, pixels); });
        requireClose("libjpeg-turbo's decode of the engine's file");
        DirectJpegDecode(direct.bytes, pixels);
        requireClose("libjpeg-turbo's decode of its own file");
        Report("JPG decode 1024x1024 to RGB24", engineDecode, "libjpeg-turbo directly", directDecode);
    }

    void BenchmarkDXT5()
    {
        Image image(kSize, kSize, kTexFormatRGBA32);
        Fill(image);
        std::vector<uint8_t> blocks(size_t(CalculateImageSize(kSize, kSize, kTexFormatDXT5)));
        const double engine = BestMilliseconds([&] { FastCompressImage(kSize, kSize, image.GetImageData(), blocks.data(), true, false); });
        // A copy, because the direct loop writes into the same blocks vector.
        const std::vector<uint8_t> engineBlocks = blocks;
        std::fill(blocks.begin(), blocks.end(), uint8_t(0));
        const double direct = BestMilliseconds([&] {
            // One 4x4 block of RGBA pixels, 4 * 4 * 4 = 64 bytes, gathered row by row since the
            // encoder wants the block contiguous.
            uint8_t block[64];
            uint8_t* out = blocks.data();
            for (int y = 0; y < kSize; y += 4)
                for (int x = 0; x < kSize; x += 4)
                {
                    for (int r = 0; r < 4; ++r)
                        std::memcpy(block + r * 16, image.GetRowPtr(y + r) + x * 4, 16);
                    // The 1 asks for alpha, which makes the output a 16-byte DXT5 block; without
                    // alpha it would be 8 bytes and the step below would be wrong.
                    stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
                    out += 16;
                }
        });
        Report("DXT5 compress 1024x1024", engine, "stb_dxt looped directly", direct);
        // Both encoded every block, the same way.
        long differing = 0;
        // Blocks were written left to right, then down, so equal offsets mean the same 4x4 area:
        // 1024 * 1024 / 16 = 65536 blocks in all.
        for (size_t b = 0; b < blocks.size(); b += 16)
            differing += std::memcmp(&blocks[b], &engineBlocks[b], 16) != 0;
        RequireWork(differing == 0, "%ld of %zu DXT5 blocks differ from stb_dxt's", differing, blocks.size() / 16);
    }

    // Hits make no render surface; the sampler settings a hit re-applies are the one device call it makes.
    size_t SurfaceCallsOnHits(RenderBufferManager& pool, int hits)
    {
        GfxDeviceRecording* device = new GfxDeviceRecording();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        RenderTexture* warm = pool.GetTempBuffer(256, 256, 2, 0, 0, kRTReadWriteLinear, 1);
        // Making the texture active and inactive again puts any surface creation this causes ahead
        // of ClearLog, so it isn't counted against the hits.
        RenderTexture::SetActive(warm);
        RenderTexture::SetActive(nullptr);
        // Given back before the loop, so that the first request there already finds a free texture
        // with the same settings.
        pool.ReleaseTempBuffer(warm);
        device->ClearLog();
        for (int i = 0; i < hits; ++i)
            pool.ReleaseTempBuffer(pool.GetTempBuffer(256, 256, 2, 0, 0, kRTReadWriteLinear, 1));
        const size_t calls = device->GetCallsStartingWith({"CreateRender", "DestroyRender"}).size();
        // The pool is emptied while the recording device is still set, as its textures were made
        // under it. The caller then gets the pool back empty for its timed part.
        pool.Cleanup();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete device;
        return calls;
    }

    void BenchmarkPool()
    {
        // The capabilities are a global that the benchmark changes, so they are saved here and put
        // back at the end.
        GraphicsCaps saved = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = true;
        RenderBufferManager pool;
        // Calls are counted in a separate pass on the recording device, which keeps the cost of
        // logging out of the timed loop below.
        const size_t surfaceCalls = SurfaceCallsOnHits(pool, 1000);
        GfxDeviceNull* device = new GfxDeviceNull();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // Makes the one texture in advance, so every timed request below is a hit.
        pool.ReleaseTempBuffer(pool.GetTempBuffer(256, 256, 2, 0, 0, kRTReadWriteLinear, 1));
        const int kHits = 200000;
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kHits; ++i)
            pool.ReleaseTempBuffer(pool.GetTempBuffer(256, 256, 2, 0, 0, kRTReadWriteLinear, 1));
        const double hit = NanosecondsPer(start, BenchmarkClock::now(), kHits);
        // The hits gave the one texture back each time: one free, none taken, none made.
        RequireWork(pool.GetTakenCount() == 0 && pool.GetFreeCount() == 1 && surfaceCalls == 0, "after the hits the pool holds %d taken, %d free (%zu surface calls)",
                    pool.GetTakenCount(), pool.GetFreeCount(), surfaceCalls);
        const int kMisses = 2000;
        const BenchmarkClock::time_point missStart = BenchmarkClock::now();
        // Each width from 64 to 2063 is asked for once and nothing is given back, so no request
        // finds a match. The free 256x256 texture doesn't serve width 256 either, as the height
        // here is 64.
        for (int i = 0; i < kMisses; ++i)
            pool.GetTempBuffer(64 + i, 64, 2, 0, 0, kRTReadWriteLinear, 1);
        const double miss = NanosecondsPer(missStart, BenchmarkClock::now(), kMisses);
        RequireWork(pool.GetTakenCount() == kMisses, "the misses took %d of %d new textures", pool.GetTakenCount(), kMisses);
        // The ratio is miss time over hit time: 100 would mean that reusing a texture costs a
        // hundredth of making one.
        printf("%-34s %9.1f ns   %-26s %9.1f ns   ratio %.3f   surface calls in 1000 hits: %zu\n", "pool hit (get and give back)", hit,
               "pool miss (new texture)", miss, miss / hit, surfaceCalls);
        // Same order as in SurfaceCallsOnHits: the pool lets go of its textures first, then the
        // device is unset, and only then deleted.
        pool.Cleanup();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete device;
        gGraphicsCaps = saved;
    }
}

int main()
{
    StartObjectModel();
    BenchmarkPNG();
    BenchmarkJPG();
    BenchmarkDXT5();
    // This stage leaves both global device pointers null, so anything added after it that draws
    // has to set its own device.
    BenchmarkPool();
    return BenchmarkExitStatus();
}
