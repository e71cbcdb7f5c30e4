/*
 * Encodes generated frames and a sine tone in memory and returns the finished Ogg stream as bytes.
 * Header pages go to two buffers, because Ogg wants the first page of every stream ahead of all
 * other pages. The data pages of both streams collect in one list, each with a time in seconds,
 * and a stable sort by that time interleaves them. The encoder states are locals of the entry
 * function, so their destructors release the libraries' memory on early returns too.
 */
#include "Tools/MovieWriter/MovieWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

namespace MovieWriter
{
namespace
{
// A finished page with the time it is sorted by. The bytes are copied because an ogg_page only
// points into its stream's buffers, which later calls on that stream reuse.
struct TimedPage
{
    double time;
    int stream;
    std::vector<uint8_t> bytes;
};

// A page on which no packet ends has no time of its own: it goes with the page before it.
void PushPage(std::vector<TimedPage>& pages, double time, int stream, const ogg_page& page, double& lastTime)
{
    // lastTime belongs to the caller, one for each stream. Page times of 0.5, -1 and 1.0 are
    // stored as 0.5, 0.5 and 1.0, so the stable sort cannot move a page ahead of an earlier one of
    // its stream.
    if (time >= 0.0)
        lastTime = time;
    TimedPage timed;
    timed.time = lastTime;
    timed.stream = stream;
    timed.bytes.assign(page.header, page.header + page.header_len);
    timed.bytes.insert(timed.bytes.end(), page.body, page.body + page.body_len);
    pages.push_back(std::move(timed));
}

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Header pages: each stream's first packet alone on its first page, the rest flushed after.
void FlushHeaders(ogg_stream_state& stream, std::vector<uint8_t>& out)
{
    ogg_page page;
    // ogg_stream_flush gives out a page even when it is only partly filled, where
    // ogg_stream_pageout would wait for more data. Emptying the stream here also makes the next
    // packet start on a new page.
    while (ogg_stream_flush(&stream, &page) > 0)
        AppendPage(out, page);
}

struct TheoraEncoding
{
    th_info info;
    th_comment comment;
    th_enc_ctx* encoder = nullptr;
    ogg_stream_state stream;
    bool streamReady = false;

    TheoraEncoding()
    {
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~TheoraEncoding()
    {
        if (encoder != nullptr)
            th_encode_free(encoder);
        th_comment_clear(&comment);
        th_info_clear(&info);
        if (streamReady)
            ogg_stream_clear(&stream);
    }
};

struct VorbisEncoding
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    bool dspReady = false;
    bool streamReady = false;

    VorbisEncoding()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~VorbisEncoding()
    {
        // The block goes before the dsp state it was set up on, and info goes after both because
        // the dsp state keeps a pointer to it. dspReady covers the block as well: StartVorbis sets
        // it once both are initialised.
        if (dspReady)
        {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        if (streamReady)
            ogg_stream_clear(&stream);
    }
};

bool StartTheora(const MovieDescription& d, TheoraEncoding& t, std::vector<uint8_t>& firstPages, std::vector<uint8_t>& headerPages)
{
    // Theora codes whole 16 x 16 macroblocks, so the size is rounded up: an offset of 4 and a
    // width of 50 give 69 & ~15 = 64.
    t.info.frame_width = uint32_t((d.offsetX + d.width + 15) & ~15);
    t.info.frame_height = uint32_t((d.offsetY + d.height + 15) & ~15);
    t.info.pic_width = uint32_t(d.width);
    t.info.pic_height = uint32_t(d.height);
    t.info.pic_x = uint32_t(d.offsetX);
    t.info.pic_y = uint32_t(d.offsetY);
    t.info.fps_numerator = uint32_t(d.frameRateNumerator);
    t.info.fps_denominator = uint32_t(d.frameRateDenominator);
    t.info.aspect_numerator = 1;
    t.info.aspect_denominator = 1;
    t.info.colorspace = TH_CS_UNSPECIFIED;
    t.info.pixel_fmt = TH_PF_420;
    t.info.target_bitrate = d.targetBitrate;
    t.info.quality = d.targetBitrate > 0 ? 0 : d.quality;
    t.encoder = th_encode_alloc(&t.info);
    if (t.encoder == nullptr)
        return false;
    for (const std::string& entry : d.theoraComments)
        th_comment_add(&t.comment, const_cast<char*>(entry.c_str()));
    // The serial number tells a demuxer which stream a page belongs to, so it has to differ from
    // the one in StartVorbis.
    if (ogg_stream_init(&t.stream, 0x7E0A) != 0)
        return false;
    t.streamReady = true;
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(t.encoder, &t.comment, &packet) > 0)
    {
        ogg_stream_packetin(&t.stream, &packet);
        if (first)
        {
            FlushHeaders(t.stream, firstPages);
            first = false;
        }
    }
    FlushHeaders(t.stream, headerPages);
    return true;
}

bool StartVorbis(const MovieDescription& d, VorbisEncoding& v, std::vector<uint8_t>& firstPages, std::vector<uint8_t>& headerPages)
{
    if (vorbis_encode_init_vbr(&v.info, d.audioChannels, d.audioRate, d.audioQuality) != 0)
        return false;
    for (const std::string& entry : d.vorbisComments)
        vorbis_comment_add(&v.comment, entry.c_str());
    if (vorbis_analysis_init(&v.dsp, &v.info) != 0)
        return false;
    vorbis_block_init(&v.dsp, &v.block);
    v.dspReady = true;
    if (ogg_stream_init(&v.stream, 0x50A1) != 0)
        return false;
    v.streamReady = true;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&v.dsp, &v.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&v.stream, &identification);
    FlushHeaders(v.stream, firstPages);
    ogg_stream_packetin(&v.stream, &comments);
    ogg_stream_packetin(&v.stream, &codebooks);
    FlushHeaders(v.stream, headerPages);
    return true;
}

void EncodeVideo(const MovieDescription& d, TheoraEncoding& t, std::vector<TimedPage>& pages)
{
    const int frameWidth = int(t.info.frame_width);
    const int frameHeight = int(t.info.frame_height);
    // Black in video range. The coded frame can be larger than the picture, and the loops below
    // write only the picture's area, so the border keeps these values in every frame.
    std::vector<uint8_t> y(size_t(frameWidth) * frameHeight, 16), cb(size_t(frameWidth / 2) * (frameHeight / 2), 128),
        cr(size_t(frameWidth / 2) * (frameHeight / 2), 128);
    th_ycbcr_buffer buffer;
    buffer[0] = {frameWidth, frameHeight, frameWidth, y.data()};
    buffer[1] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, cb.data()};
    buffer[2] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, cr.data()};
    ogg_packet packet;
    ogg_page page;
    double lastTime = 0.0;
    for (int frame = 0; frame < d.frames; ++frame)
    {
        for (int row = 0; row < d.height; ++row)
            for (int x = 0; x < d.width; ++x)
                y[size_t(d.offsetY + row) * frameWidth + size_t(d.offsetX + x)] = d.luma(frame, x, row);
        for (int row = 0; row < (d.height + 1) / 2; ++row)
            for (int x = 0; x < (d.width + 1) / 2; ++x)
            {
                // Chroma has half the luma resolution both ways, so the offsets are halved too.
                // With a frame 64 wide and the picture at (4, 2), the first chroma sample lands at
                // 1 * 32 + 2 = 34.
                const size_t at = size_t(d.offsetY / 2 + row) * size_t(frameWidth / 2) + size_t(d.offsetX / 2 + x);
                cb[at] = d.cb(frame, x, row);
                cr[at] = d.cr(frame, x, row);
            }
        th_encode_ycbcr_in(t.encoder, buffer);
        // The flag on the last frame makes Theora mark its packet as the end of the stream.
        // ogg_stream_packetin copies the packet, so the encoder may reuse that memory for the next
        // one.
        while (th_encode_packetout(t.encoder, frame == d.frames - 1, &packet) > 0)
            ogg_stream_packetin(&t.stream, &packet);
        while (ogg_stream_pageout(&t.stream, &page) > 0)
            PushPage(pages, th_granule_time(t.encoder, ogg_page_granulepos(&page)), 0, page, lastTime);
    }
    while (ogg_stream_flush(&t.stream, &page) > 0)
        PushPage(pages, th_granule_time(t.encoder, ogg_page_granulepos(&page)), 0, page, lastTime);
}

void EncodeAudio(const MovieDescription& d, VorbisEncoding& v, std::vector<TimedPage>& pages)
{
    const double seconds = d.audioSeconds >= 0.0 ? d.audioSeconds : double(d.frames) * d.frameRateDenominator / d.frameRateNumerator;
    // 25 frames at 25/1 last 1.0 second, which at 44100 Hz is 44100 samples: 43 blocks of 1024 and
    // one of 68.
    const long total = long(std::lround(seconds * d.audioRate));
    const long block = 1024;
    ogg_packet packet;
    ogg_page page;
    double lastTime = 0.0;
    for (long written = 0; written <= total; written += block)
    {
        const long count = std::min(block, total - written);
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&v.dsp, int(count));
            for (long i = 0; i < count; ++i)
            {
                // The phase comes from the sample's index in the whole stream, not in the block,
                // so the tone runs on across block borders without a jump. An amplitude of 1.0 is
                // full scale.
                const float sample = float(d.amplitude * std::sin(2.0 * M_PI * d.toneHz * double(written + i) / d.audioRate));
                for (int c = 0; c < d.audioChannels; ++c)
                    buffer[c][i] = sample;
            }
        }
        vorbis_analysis_wrote(&v.dsp, int(std::max(count, 0L)));
        while (vorbis_analysis_blockout(&v.dsp, &v.block) == 1)
        {
            // With a null packet the result stays in the block. The bitrate manager takes it from
            // there and hands back packets when it has them ready.
            vorbis_analysis(&v.block, nullptr);
            vorbis_bitrate_addblock(&v.block);
            while (vorbis_bitrate_flushpacket(&v.dsp, &packet) == 1)
                ogg_stream_packetin(&v.stream, &packet);
        }
        while (ogg_stream_pageout(&v.stream, &page) > 0)
            PushPage(pages, vorbis_granule_time(&v.dsp, ogg_page_granulepos(&page)), 1, page, lastTime);
        if (count <= 0)
            break;
    }
    while (ogg_stream_flush(&v.stream, &page) > 0)
        PushPage(pages, vorbis_granule_time(&v.dsp, ogg_page_granulepos(&page)), 1, page, lastTime);
}
}

// Both streams are encoded completely before the first byte goes to out, so a refused description
// returns an empty vector. Video pages are pushed first, and the stable sort relies on that to put
// them before sound pages of equal time.
std::vector<uint8_t> WriteOggMovie(const MovieDescription& description)
{
    std::vector<uint8_t> firstPages, headerPages, out;
    std::vector<TimedPage> pages;
    TheoraEncoding theora;
    VorbisEncoding vorbis;
    if (description.video && !StartTheora(description, theora, firstPages, headerPages))
        return out;
    if (description.audioChannels > 0 && !StartVorbis(description, vorbis, firstPages, headerPages))
        return out;
    if (description.video)
        EncodeVideo(description, theora, pages);
    if (description.audioChannels > 0)
        EncodeAudio(description, vorbis, pages);
    // Data pages by the time they end at, video before sound at equal times.
    std::stable_sort(pages.begin(), pages.end(), [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
    out = firstPages;
    out.insert(out.end(), headerPages.begin(), headerPages.end());
    for (const TimedPage& page : pages)
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
    return out;
}
}
