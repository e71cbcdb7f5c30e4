// Movie decoding: a written 640x480 Theora movie played frame by frame through the
// movie decoder into a movie texture's buffer, in frames per second beside libtheora
// decoding the same packets bare (no conversion), the two alternating in the same run
// (medians); and the Y'CbCr to
// RGB conversion of one 640x480 frame in MB/s of written pixels beside memcpy of as
// many bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/MovieWriter/MovieWriter.h"

namespace
{
const int kWidth = 640;
const int kHeight = 480;
const int kFrames = 48;
const int kRepeats = 7;
double gNow = 0.0;

std::vector<uint8_t> WriteBenchmarkMovie()
{
    MovieWriter::MovieDescription d;
    d.width = kWidth;
    d.height = kHeight;
    d.frames = kFrames;
    d.quality = 40;
    // Moving diagonal bands and a slow colour drift: every frame differs from the last.
    d.luma = [](int frame, int x, int y) { return uint8_t(32 + ((x + 2 * y + 7 * frame) & 0x9F)); };
    d.cb = [](int frame, int x, int) { return uint8_t(96 + ((x + frame) & 0x3F)); };
    d.cr = [](int frame, int, int y) { return uint8_t(96 + ((y + 2 * frame) & 0x3F)); };
    return MovieWriter::WriteOggMovie(d);
}

// Every frame through the decoder and shown.
double EngineFramesPerSecond(MovieTexture& texture)
{
    gNow = 0.0;
    GetTimeManager().SetTime(0.0);
    texture.Stop();
    texture.Play();
    int shown = 0;
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    // Two updates a frame: a clock landing on a frame's time (to the last bit or not)
    // shows it one update late, never a frame late, so every frame is shown.
    for (int step = 0; step < kFrames * 4 && texture.IsPlaying(); ++step)
    {
        gNow = (step + 1) / 50.0;
        GetTimeManager().SetTime(gNow);
        shown += texture.GetMoviePlayback().Update() ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    RequireWork(shown == kFrames, "%d of the %d frames shown", shown, kFrames);
    return shown / seconds;
}

// libtheora alone over the same bytes: pages, packets, decode and the YUV buffer.
double BareTheoraFramesPerSecond(const std::vector<uint8_t>& movie)
{
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    theora_info info;
    theora_comment comment;
    theora_state state;
    theora_info_init(&info);
    theora_comment_init(&comment);
    int headers = 0, frames = 0;
    bool streamMade = false;
    size_t position = 0;
    ogg_page page;
    ogg_packet packet;
    volatile int sink = 0;
    while (position < movie.size())
    {
        const size_t count = std::min<size_t>(4096, movie.size() - position);
        char* buffer = ogg_sync_buffer(&sync, long(count));
        memcpy(buffer, movie.data() + position, count);
        ogg_sync_wrote(&sync, long(count));
        position += count;
        while (ogg_sync_pageout(&sync, &page) > 0)
        {
            if (!streamMade)
            {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                streamMade = true;
            }
            ogg_stream_pagein(&stream, &page);
            while (ogg_stream_packetout(&stream, &packet) > 0)
            {
                if (headers < 3)
                {
                    theora_decode_header(&info, &comment, &packet);
                    if (++headers == 3)
                        theora_decode_init(&state, &info);
                    continue;
                }
                theora_decode_packetin(&state, &packet);
                yuv_buffer yuv;
                theora_decode_YUVout(&state, &yuv);
                sink = sink + yuv.y[0];
                ++frames;
            }
        }
    }
    theora_clear(&state);
    ogg_stream_clear(&stream);
    theora_comment_clear(&comment);
    theora_info_clear(&info);
    ogg_sync_clear(&sync);
    const double seconds = std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    RequireWork(frames == kFrames, "libtheora decoded %d of the %d frames", frames, kFrames);
    return frames / seconds;
}

// The picture's pixels in the texture's buffer left as marked: a frame written there keeps
// their alpha and replaces their colour, which is hardly ever the mark's. The buffer's
// rows may be wider than the picture.
const uint8_t kMark[4] = {0xFF, 0x12, 0x34, 0x56};
long ClearedPixels(MovieTexture& texture)
{
    const uint32_t* pixels = texture.GetImageBuffer();
    if (pixels == nullptr || texture.GetBufferWidth() < kWidth || texture.GetBufferHeight() < kHeight)
        return long(kWidth) * kHeight;
    uint32_t mark;
    memcpy(&mark, kMark, 4);
    long cleared = 0;
    for (int row = 0; row < kHeight; ++row)
        cleared += long(std::count(pixels + size_t(row) * texture.GetBufferWidth(), pixels + size_t(row) * texture.GetBufferWidth() + kWidth, mark));
    return cleared;
}

void ClearPixels(MovieTexture& texture)
{
    uint32_t mark;
    memcpy(&mark, kMark, 4);
    if (uint32_t* pixels = texture.GetImageBuffer())
        std::fill(pixels, pixels + size_t(texture.GetBufferWidth()) * texture.GetBufferHeight(), mark);
}

double BestMegabytesPerSecond(size_t bytes, const std::function<void()>& work)
{
    double best = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int j = 0; j < 10; ++j)
            work();
        const double seconds = std::chrono::duration<double>(BenchmarkClock::now() - start).count();
        best = std::max(best, 10.0 * double(bytes) / (1024.0 * 1024.0) / seconds);
    }
    return best;
}
}

int main()
{
    StartObjectModel();
    SetLogEntryHandler([](LogType, const char*, va_list) { return false; });
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    time->SetTimeSource([] { return gNow; });
    time->m_RealZeroTime = 0.0;
    SetManagerPtrInContext(kTimeManagerSlot, time);

    const std::vector<uint8_t> movie = WriteBenchmarkMovie();
    MovieTexture* texture = static_cast<MovieTexture*>(Object::Produce(MovieTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->SetMovieData(movie.data(), movie.size());
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!RequireWork(texture->IsLoaded(), "the written movie did not load"))
        return BenchmarkExitStatus();

    PrintLoad("before");
    std::vector<double> engine, bare, ratios;
    for (int repeat = 0; repeat < kRepeats; ++repeat)
    {
        ClearPixels(*texture);
        engine.push_back(EngineFramesPerSecond(*texture));
        RequireWork(ClearedPixels(*texture) < kWidth * kHeight / 1000, "the played frames left %ld of the texture's pixels unwritten", ClearedPixels(*texture));
        bare.push_back(BareTheoraFramesPerSecond(movie));
        ratios.push_back(engine.back() / bare.back());
    }
    printf("640x480 Theora, %d frames (%zu bytes), medians of %d alternating runs\n", kFrames, movie.size(), kRepeats);
    printf("  MoviePlayback into the texture buffer %8.1f frames/s   libtheora decoding bare %8.1f frames/s   ratio %.3f\n", MedianOf(engine),
           MedianOf(bare), MedianOf(ratios));

    // One frame's planes, converted into the texture's buffer again and again.
    std::vector<uint8_t> luma(size_t(kWidth) * kHeight), chroma(size_t(kWidth / 2) * (kHeight / 2));
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = uint8_t(16 + (i * 7) % 220);
    for (size_t i = 0; i < chroma.size(); ++i)
        chroma[i] = uint8_t(64 + (i * 13) % 128);
    YuvFrame frame{luma.data(), chroma.data(), chroma.data(), kWidth, kHeight, kWidth, kWidth / 2, 0, 0, 1};
    const size_t pixelBytes = size_t(kWidth) * kHeight * 4;
    ClearPixels(*texture);
    const double convert = BestMegabytesPerSecond(pixelBytes, [&] { texture->YuvToRgb(frame); asm volatile("" ::: "memory"); });
    RequireWork(ClearedPixels(*texture) < kWidth * kHeight / 1000, "the conversion left %ld of the texture's pixels unwritten", ClearedPixels(*texture));
    std::vector<uint8_t> from(pixelBytes, 0x5A), to(pixelBytes);
    const double copy = BestMegabytesPerSecond(pixelBytes, [&] { memcpy(to.data(), from.data(), pixelBytes); asm volatile("" ::: "memory"); });
    RequireWork(to == from, "the memcpy did not copy the bytes");
    printf("  Y'CbCr to RGB, 640x480                %8.0f MB/s      memcpy of the same bytes %8.0f MB/s       ratio %.3f\n", convert, copy,
           convert / copy);

    PrintLoad("after");
    DestroySingleObject(texture);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    return BenchmarkExitStatus();
}
