/*
 * Turns PNG and JPEG bytes into texture pixels, and images back into PNG or JPEG bytes, through
 * libpng and libjpeg-turbo. Giving a decoder its data or read function parses the header at once,
 * so size and error state are known before the caller allocates; DecodePixels then reads the rows
 * and releases the library state. Loading decodes into a private buffer and copies that into the
 * texture under the pixel lock, or shows a small error mark. Encoding streams bytes to a write
 * callback. Both libraries leave on error by longjmp, so frames that call setjmp hold plain data
 * and their callers free the buffers.
 */
#include "Runtime/Graphics/ImageConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <zlib.h>
// The version-62 interface of libjpeg-turbo.
#include <jpeglib.h>
#include <jerror.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FileVFS.h"

// Rows in memory order, bottom row first: the mark stands upright on screen.
#define W 255, 255, 255
#define R 255, 0, 0
// The 192 bytes match an 8 x 8 RGB24 level with no padding between rows, which is how the loader
// copies them in when decoding fails.
const uint8_t kDummyErrorImage[8 * 8 * 3] = {
    W, W, W, R, R, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, W, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, R, R, W, W,
    W, R, R, W, W, R, R, W,
    W, R, R, W, W, R, R, W,
    W, W, R, R, R, R, W, W,
};
#undef W
#undef R

namespace
{
    // Size of one read request for JPEG input. A read that returns less than this is taken as the
    // end of the data.
    const size_t kJpegBufferSize = 65536;
    // Encoded JPEG bytes collect in a buffer of this size and go to the write callback each time
    // it fills.
    const size_t kJpegStagingSize = 65535;
    // 2048 x 2048: a cut-short file of up to this size decodes whatever few bytes it holds.
    const uint64_t kMostJpegPixelsCutShort = 1u << 22;

    // A null return is passed on to libpng, which turns it into its own error or a failed create
    // call.
    png_voidp PngMalloc(png_structp, png_alloc_size_t size)
    {
        return ORLIM_MALLOC_NULL(kMemTexture, size);
    }

    void PngFree(png_structp, png_voidp ptr)
    {
        ORLIM_FREE(kMemTexture, ptr);
    }

    // Replaces libpng's default handler, which prints warnings to stderr.
    void PngIgnoreWarning(png_structp, png_const_charp) {}
}

// ---------------------------------------------------------------------------
// Decoder base

size_t ImageDecoder::MemoryReadFunc(void* userData, void* dest, size_t size)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(userData);
    // Past the end this gives a short count and then 0. With 100 bytes left, a request for 65536
    // returns 100, the next one 0; the PNG reader treats that as an error, the JPEG reader as the
    // end of the file.
    const size_t n = std::min(size, decoder->m_MemorySize);
    if (n != 0)
        std::memcpy(dest, decoder->m_MemoryData, n);
    decoder->m_MemoryData += n;
    decoder->m_MemorySize -= n;
    return n;
}

// Keeps the pointer without copying, so the bytes must stay alive until DecodePixels has returned.
void ImageDecoder::SetData(const void* data, size_t size)
{
    if (data == nullptr)
    {
        SetError();
        return;
    }
    m_MemoryData = static_cast<const uint8_t*>(data);
    m_MemorySize = size;
    m_MemoryTotalSize = size;
    // Comes last because it parses the header straight away, reading through the three members set
    // above.
    SetReadFunc(this, &MemoryReadFunc);
}

// Refuses an empty image, and one whose header claims more pixels than the data could encode,
// before a caller allocates for it. The total size is compared, since m_MemorySize has already
// shrunk by what the header took.
bool ImageDecoder::CanHoldImage(unsigned width, unsigned height, uint64_t leastBytes) const
{
    if (width == 0 || height == 0)
        return false;
    // Only bytes in memory have a known length; a reader fed from elsewhere is not bounded.
    const bool fromMemory = m_Context.read == &MemoryReadFunc && m_Context.userData == this;
    return !fromMemory || m_MemoryTotalSize >= leastBytes;
}

// The context must be in place before InitDecoder, which calls the read function during this call;
// userData has to be ready by then.
void ImageDecoder::SetReadFunc(void* userData, ImageReadFunc read)
{
    m_Context.userData = userData;
    m_Context.read = read;
    InitDecoder();
}

// Clearing the size as well keeps a caller from allocating for an image that failed.
void ImageDecoder::SetError()
{
    m_Error = true;
    m_Width = m_Height = 0;
}

// The buffer must hold GetHeight() rows at rowBytes apart. Check HasError afterwards: a failure
// halfway leaves some rows written.
void ImageDecoder::DecodePixels(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format)
{
    if (!m_Error)
        DecodePixelsImpl(pixels, rowBytes, flip, format);
}

// ---------------------------------------------------------------------------
// PNG

// libpng keeps its chunk CRC private; the reader follows the chunk layout of the bytes
// it hands over and keeps the same running value.
struct PngReadState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Points into the decoder that owns this state, so the state must not outlive it.
    ImageDecoder::UserContext* context = nullptr;
    // The eight signature bytes belong to no chunk and are skipped before the phases start.
    size_t signatureLeft = 8;
    int phase = 0;              // 0 length, 1 type, 2 data, 3 CRC
    // Bytes still to come in the current phase. It is above zero whenever the loop in Follow
    // starts a pass, so each pass consumes at least one byte.
    uint32_t phaseLeft = 4;
    uint32_t chunkLength = 0;
    // Covers a chunk's type and data, not its length or stored CRC. It keeps the value of the last
    // chunk until the next type begins.
    uint32_t crc = 0;

    // Accepts the stream cut at any point, since phase and phaseLeft carry over between calls. An
    // IHDR chunk runs as length bytes 00 00 00 0D giving chunkLength 13, 4 type bytes, 13 data
    // bytes and 4 CRC bytes, 25 in all.
    void Follow(const uint8_t* bytes, size_t size)
    {
        size_t i = 0;
        const size_t skip = std::min(signatureLeft, size);
        signatureLeft -= skip;
        i += skip;
        while (i < size)
        {
            const size_t n = std::min<size_t>(phaseLeft, size - i);
            if (phase == 0)
                for (size_t k = 0; k < n; ++k)
                    chunkLength = (chunkLength << 8) | bytes[i + k];
            else if (phase == 1 || phase == 2)
            {
                // phaseLeft is 4 only at the first type byte, so a type split over two reads does
                // not restart the value.
                if (phase == 1 && phaseLeft == 4)
                    crc = uint32_t(crc32(0, nullptr, 0));
                // n is capped by the 32-bit phaseLeft, so the cast loses nothing.
                crc = uint32_t(crc32(crc, bytes + i, uInt(n)));
            }
            i += n;
            phaseLeft -= uint32_t(n);
            if (phaseLeft != 0)
                continue;
            phase = (phase + 1) % 4;
            // A chunk without data, such as IEND, goes straight to its CRC, which keeps phaseLeft
            // above zero.
            if (phase == 2 && chunkLength == 0)
                phase = 3;
            phaseLeft = phase == 0 ? 4 : phase == 1 ? 4 : phase == 2 ? chunkLength : 4;
            // The length is built by shifting bytes in, so it has to start from zero for each
            // chunk.
            if (phase == 0)
                chunkLength = 0;
        }
    }
};

namespace
{
    // libpng has no notion of a short read: it needs exactly size bytes. png_error does not return
    // but jumps to the setjmp of whichever function is running, PngOpen or PngReadRows.
    void LibpngReadFuncWrapper(png_structp png, png_bytep dest, png_size_t size)
    {
        PngReadState* state = static_cast<PngReadState*>(png_get_io_ptr(png));
        const size_t got = state->context->read(state->context->userData, dest, size);
        state->Follow(dest, got);
        if (got < size)
            png_error(png, "Read Error");
    }

    // Opens the reader and reads the header; false leaves the structures for the caller
    // to destroy. No C++ object lives in this frame: libpng's errors jump back into it.
    bool PngOpen(PngReadState* state, bool computeCrc, unsigned* width, unsigned* height, uint64_t* leastBytes)
    {
        // With no error callback given, libpng's default handler prints the message and jumps
        // through png_jmpbuf. A failure inside the create call itself comes back as null.
        state->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &PngIgnoreWarning, nullptr, &PngMalloc, &PngFree);
        if (state->png == nullptr)
            return false;
        state->info = png_create_info_struct(state->png);
        if (state->info == nullptr)
            return false;
        // Has to be armed before the calls below, since each read can raise an error.
        if (setjmp(png_jmpbuf(state->png)))
            return false;
        png_set_read_fn(state->png, state, &LibpngReadFuncWrapper);
        // Makes libpng use chunks without acting on a wrong CRC. The running value in PngReadState
        // is kept either way.
        if (!computeCrc)
            png_set_crc_action(state->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        // Reads up to the start of the image data, so the transparency and gamma chunks that
        // PngReadRows asks about are known by then.
        png_read_info(state->png, state->info);
        *width = png_get_image_width(state->png, state->info);
        *height = png_get_image_height(state->png, state->info);
        // Deflate packs at most 1032 bytes into one: the rows with their filter bytes.
        *leastBytes = uint64_t(*height) * (uint64_t(png_get_rowbytes(state->png, state->info)) + 1) / 1032;
        return true;
    }

    // Sets up libpng's transforms so that 8-bit pixels of four bytes come out in the channel order
    // of format, whatever the file holds. The order of rows is decided by the table the caller
    // built. False can leave part of the rows written.
    bool PngReadRows(PngReadState* state, png_bytepp rows, unsigned height, TextureFormat format, uint32_t* crc)
    {
        png_structp png = state->png;
        png_infop info = state->info;
        // PngOpen has returned, so its jump target is gone; a new one is needed before libpng is
        // called again.
        if (setjmp(png_jmpbuf(png)))
            return false;
        // Both values describe the file as stored, before the transforms below, and the choices
        // that follow rely on that.
        const int colorType = png_get_color_type(png, info);
        const int bitDepth = png_get_bit_depth(png, info);
        if (bitDepth == 16)
            png_set_strip_16(png);
        // Gives each 1-, 2- or 4-bit sample a byte of its own.
        if (bitDepth < 8)
            png_set_packing(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        // Spreads small grey values over the full range: a 1-bit sample of 1 becomes 255, where
        // unpacking alone would leave 1.
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        const bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        // Turns palette transparency or a transparent colour key into a real alpha channel, which
        // is why hasAlpha below counts it.
        if (hasTRNS)
            png_set_tRNS_to_alpha(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        double fileGamma = 0.0;
        // Applies only to files that state a gamma. A file gamma of 0.5 times the screen gamma 2.0
        // is 1.0, so those samples stay as they are.
        if (png_get_gAMA(png, info, &fileGamma))
            png_set_gamma(png, 2.0, fileGamma);
        const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTRNS;
        // Alpha must come first here: an existing channel is moved to the front, and a missing one
        // is filled in as opaque.
        if (format == kTexFormatARGB32)
        {
            if (hasAlpha)
                png_set_swap_alpha(png);
            else
                png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        }
        else
        {
            if (format == kTexFormatBGRA32)
                png_set_bgr(png);
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        // One pass for a plain file, seven for an interlaced one.
        const int passes = png_set_interlace_handling(png);
        // Must follow the last transform: it makes the row size reported below the size after
        // conversion.
        png_read_update_info(png, info);
        // The caller's rows are four bytes per pixel; a wider result would write past them.
        if (png_get_rowbytes(png, info) > png_size_t(png_get_image_width(png, info)) * 4)
            return false;
        // The same row table goes in for each pass, because a later pass fills in pixels between
        // those already there.
        for (int pass = 0; pass < passes; ++pass)
            png_read_rows(png, rows, nullptr, height);
        *crc = state->crc;
        // The CRC is copied out before this call because the chunks read here restart the running
        // value. IEND has no data, so its CRC is the same in every file and would tell nothing
        // about the image.
        png_read_end(png, nullptr);
        return true;
    }
}

PngDecoder::~PngDecoder()
{
    Cleanup();
}

void PngDecoder::Cleanup()
{
    if (m_State == nullptr)
        return;
    // PngOpen can fail before either structure exists, so null is passed for one that was not
    // created.
    png_destroy_read_struct(m_State->png != nullptr ? &m_State->png : nullptr, m_State->info != nullptr ? &m_State->info : nullptr, nullptr);
    ORLIM_DELETE(m_State, kMemTexture);
}

// Starts from a clean state so the decoder can be given new data. The size is published only once
// the header has been read and found plausible.
void PngDecoder::InitDecoder()
{
    Cleanup();
    m_State = ORLIM_NEW(PngReadState, kMemTexture)();
    m_State->context = &m_Context;
    unsigned width = 0, height = 0;
    uint64_t leastBytes = 0;
    // The size check runs only after a successful open, which is what fills in its arguments. A
    // 4096 x 4096 RGBA header needs 4096 * 16385 / 1032 = 65031 bytes, so a file of 1000 bytes is
    // refused here.
    if (!PngOpen(m_State, m_ComputeCrc, &width, &height, &leastBytes) || !CanHoldImage(width, height, leastBytes))
    {
        SetError();
        Cleanup();
        return;
    }
    m_Width = width;
    m_Height = height;
}

// Takes four-byte formats only, because PngReadRows produces nothing else. The reader can go
// through the file once, so it is released on each way out.
void PngDecoder::DecodePixelsImpl(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format)
{
    if (m_State == nullptr || (format != kTexFormatRGBA32 && format != kTexFormatARGB32 && format != kTexFormatBGRA32))
    {
        SetError();
        Cleanup();
        return;
    }
    png_bytepp rows = static_cast<png_bytepp>(ORLIM_MALLOC_NULL(kMemTempAlloc, sizeof(png_bytep) * std::max(m_Height, 1u)));
    if (rows == nullptr)
    {
        SetError();
        Cleanup();
        return;
    }
    // The file stores its top row first. With flip and a height of 4, file row 0 goes to memory
    // row 3. The cast makes the offset signed and pointer-sized before the multiplication.
    for (unsigned i = 0; i < m_Height; ++i)
        rows[i] = pixels + ptrdiff_t(flip ? m_Height - 1 - i : i) * rowBytes;
    uint32_t crc = 0;
    const bool ok = PngReadRows(m_State, rows, m_Height, format, &crc);
    ORLIM_FREE(kMemTempAlloc, rows);
    if (!ok)
        SetError();
    else
        m_Crc = crc;
    // Comes after the row table is freed and the result stored; another decode needs SetData or
    // SetReadFunc again.
    Cleanup();
}

// ---------------------------------------------------------------------------
// JPG

struct JpegErrorManager
{
    // Must stay the first member: JpegErrorExit casts libjpeg's pointer to it back to the whole
    // struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

struct JpegReadState
{
    jpeg_decompress_struct info;
    JpegErrorManager error;
    // Set once the library object exists; Cleanup destroys info only then.
    bool created;
};

namespace
{
    // The library sees only pub, which has to stay first for the casts from info->src. Both the
    // struct and its buffer live in libjpeg's permanent pool and go away with the decompressor.
    struct JpegUserSource
    {
        jpeg_source_mgr pub;
        ImageDecoder::UserContext* context;
        JOCTET* buffer;
    };

    // Nothing to prepare: jpeg_user_src has filled the buffer before the library calls this.
    void JpegInitSource(j_decompress_ptr) {}
    void JpegTermSource(j_decompress_ptr) {}

    // A short count means the end, so a read function must fill the whole request until its data
    // runs out. A file of 100000 bytes arrives as 65536 and then 34464 plus the two marker bytes.
    // Later calls supply just the marker, so the library gets input each time and does not
    // suspend.
    boolean JpegFillInputBuffer(j_decompress_ptr info)
    {
        JpegUserSource* source = reinterpret_cast<JpegUserSource*>(info->src);
        size_t got = source->context->read(source->context->userData, source->buffer, kJpegBufferSize);
        if (got < kJpegBufferSize)
        {
            // The end of the data: an end-of-image marker lets cut-short files finish.
            source->buffer[got] = 0xFF;
            source->buffer[got + 1] = JPEG_EOI;
            got += 2;
        }
        source->pub.next_input_byte = source->buffer;
        source->pub.bytes_in_buffer = got;
        return TRUE;
    }

    void JpegSkipInputData(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        JpegUserSource* source = reinterpret_cast<JpegUserSource*>(info->src);
        // The skip may reach beyond the buffered bytes, so whole buffers are dropped first. Past
        // the end each refill still gives two bytes, so the loop finishes.
        while (count > long(source->pub.bytes_in_buffer))
        {
            count -= long(source->pub.bytes_in_buffer);
            JpegFillInputBuffer(info);
        }
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= size_t(count);
    }

    // Takes the place of libjpeg's handler, which would end the process. It must not return; it
    // jumps to the setjmp last armed in this struct, for reading and writing alike.
    void JpegErrorExit(j_common_ptr info)
    {
        (*info->err->output_message)(info);
        longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
    }

    void jpeg_user_src(j_decompress_ptr info, ImageDecoder::UserContext* context)
    {
        // Allocated once per decompressor: permanent pool memory is not given back until the
        // object is destroyed.
        if (info->src == nullptr)
        {
            JpegUserSource* source = static_cast<JpegUserSource*>(
                (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegUserSource)));
            // Two bytes past the chunk for the end-of-image marker.
            source->buffer = static_cast<JOCTET*>(
                (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kJpegBufferSize + 2));
            info->src = &source->pub;
        }
        JpegUserSource* source = reinterpret_cast<JpegUserSource*>(info->src);
        source->context = context;
        source->pub.init_source = &JpegInitSource;
        source->pub.fill_input_buffer = &JpegFillInputBuffer;
        source->pub.skip_input_data = &JpegSkipInputData;
        source->pub.resync_to_restart = &jpeg_resync_to_restart;
        source->pub.term_source = &JpegTermSource;
        // The first read happens here, before jpeg_read_header asks for input, so the context must
        // already work.
        JpegFillInputBuffer(info);
    }

    // Reads the header and works out the fewest bytes the image could take. For 4000 x 3000 pixels
    // that is 500 * 375 = 187500 blocks, at one bit each 23437 bytes.
    bool JpegOpen(JpegReadState* state, ImageDecoder::UserContext* context, unsigned* width, unsigned* height, uint64_t* leastBytes)
    {
        // The error handler and jump target come before jpeg_create_decompress, which can itself
        // fail through them.
        state->info.err = jpeg_std_error(&state->error.pub);
        state->error.pub.error_exit = &JpegErrorExit;
        if (setjmp(state->error.jump))
            return false;
        jpeg_create_decompress(&state->info);
        state->created = true;
        jpeg_user_src(&state->info, context);
        if (jpeg_read_header(&state->info, TRUE) != JPEG_HEADER_OK || state->info.image_height == 0)
            return false;
        *width = state->info.image_width;
        *height = state->info.image_height;
        // Huffman coding spends at least one bit on each 8x8 block of the first scan; a
        // shorter file is cut short and would decode as a whole image of nothing.
        // Arithmetic coding can go below that: only the size limit holds it.
        const uint64_t blocks = ((uint64_t(*width) + 7) / 8) * ((uint64_t(*height) + 7) / 8);
        *leastBytes = state->info.arith_code ? 0 : blocks / 8;
        return true;
    }

    bool JpegReadRows(JpegReadState* state, uint8_t* pixels, int rowBytes, bool flip, J_COLOR_SPACE space)
    {
        // The jump target set by JpegOpen died with its frame, so it is armed again here.
        if (setjmp(state->error.jump))
            return false;
        // The output colour space counts only if set between reading the header and starting to
        // decompress.
        state->info.out_color_space = space;
        jpeg_start_decompress(&state->info);
        // output_height is not valid until jpeg_start_decompress has run.
        const unsigned height = state->info.output_height;
        // The library advances output_scanline itself, so it is both the loop condition and the
        // index of the row being written.
        while (state->info.output_scanline < height)
        {
            const unsigned i = state->info.output_scanline;
            JSAMPROW row = pixels + ptrdiff_t(flip ? height - 1 - i : i) * rowBytes;
            jpeg_read_scanlines(&state->info, &row, 1);
        }
        jpeg_finish_decompress(&state->info);
        return true;
    }
}

JpegDecoder::~JpegDecoder()
{
    Cleanup();
}

void JpegDecoder::Cleanup()
{
    if (m_State == nullptr)
        return;
    // Destroying the decompressor also frees its pools, with the source struct and input buffer in
    // them.
    if (m_State->created)
        jpeg_destroy_decompress(&m_State->info);
    ORLIM_FREE(kMemTexture, m_State);
    // Makes a repeated call, such as the destructor's after a decode, return at once.
    m_State = nullptr;
}

void JpegDecoder::InitDecoder()
{
    Cleanup();
    m_State = static_cast<JpegReadState*>(ORLIM_MALLOC(kMemTexture, sizeof(JpegReadState)));
    // Zeroing leaves created false and the source pointer null before anything can fail; no
    // constructor runs on this memory.
    std::memset(static_cast<void*>(m_State), 0, sizeof(JpegReadState));
    unsigned width = 0, height = 0;
    uint64_t leastBytes = 0;
    const bool opened = JpegOpen(m_State, &m_Context, &width, &height, &leastBytes);
    // A file cut short has lost its end-of-image marker and decodes the rows it still
    // holds, however few bytes per block they leave; only a header claiming more than a
    // modest image is held to what a whole file would need. One that ends as a whole file
    // must hold what it declares.
    const bool fromMemory = m_Context.read == &MemoryReadFunc && m_Context.userData == this;
    // Reading moves the pointer forward and shrinks the size by the same amount, so their sum is
    // the end of the data however much the header took.
    const uint8_t* end = m_MemoryData + m_MemorySize;
    // The order of the tests matters: the last two bytes are looked at only for data in memory
    // that is at least two bytes long.
    const bool cutShort = fromMemory && (m_MemoryTotalSize < 2 || end[-2] != 0xFF || end[-1] != 0xD9);
    // 2048 x 2048 is exactly the limit and passes. A cut-short 4000 x 3000 file is over it and
    // must still hold 23437 bytes.
    if (opened && cutShort && uint64_t(width) * height <= kMostJpegPixelsCutShort)
        leastBytes = 0;
    if (!opened || !CanHoldImage(width, height, leastBytes))
    {
        SetError();
        Cleanup();
        return;
    }
    m_Width = width;
    m_Height = height;
}

// The extended colour spaces of libjpeg-turbo write the channel order directly and fill alpha with
// 255, so no second conversion is needed. Other formats end as an error without touching the
// pixels.
void JpegDecoder::DecodePixelsImpl(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format)
{
    J_COLOR_SPACE space;
    switch (format)
    {
        case kTexFormatRGB24: space = JCS_RGB; break;
        case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
        case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
        case kTexFormatBGR24: space = JCS_EXT_BGR; break;
        case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
        default: space = JCS_UNKNOWN; break;
    }
    if (m_State == nullptr || space == JCS_UNKNOWN || !JpegReadRows(m_State, pixels, rowBytes, flip, space))
        SetError();
    Cleanup();
}

// ---------------------------------------------------------------------------
// Loading into textures

namespace
{
    // The pixels a decoder gave, in a buffer of their own: level 0 in the texture's format,
    // or, to compress, the compressed chain.
    struct DecodedImage
    {
        int width = 0, height = 0;
        TextureFormat format = kTexFormatARGB32;
        uint8_t* bytes = nullptr;
        size_t size = 0;
        // DecodeImage passes ownership by storing its buffer in bytes; it is freed here when the
        // image goes out of scope.
        ~DecodedImage() { ORLIM_FREE(kMemTempAlloc, bytes); }
    };

    // Runs a decoder from data to finished pixels. On false, image is not to be used, though its
    // fields may be partly set. The temporary pixels belong to this function until they are stored
    // in image.bytes.
    bool DecodeImage(ImageDecoder& decoder, const void* data, size_t size, TextureFormat format, bool mipMap, LoadImageCompression compression,
                     DecodedImage& image)
    {
        decoder.SetData(data, size);
        if (decoder.HasError())
            return false;
        const unsigned width = decoder.GetWidth(), height = decoder.GetHeight();
        // The limit also keeps the sizes below small: a row of 16384 four-byte pixels is 65536
        // bytes, well inside an int.
        if (width > 16384 || height > 16384 || width == 0 || height == 0)
            return false;
        const bool compress = compression != kLoadImageUncompressed;
        // The compressor is fed RGBA32, so the requested format matters only when nothing is
        // compressed.
        const TextureFormat decoded = compress ? kTexFormatRGBA32 : format;
        // When compressing with mipmaps the buffer has room for the whole RGBA32 chain, since the
        // smaller levels are built in place behind level 0. Otherwise it is one level: 640 x 480
        // in RGB24 takes 921600 bytes.
        const int64_t decodedSize = compress && mipMap ? int64_t(CalculateImageMipMapSize(int(width), int(height), kTexFormatRGBA32))
                                                       : int64_t(width) * height * GetBytesFromTextureFormat(decoded);
        uint8_t* pixels = static_cast<uint8_t*>(ORLIM_MALLOC_NULL(kMemTempAlloc, size_t(decodedSize)));
        if (pixels == nullptr)
            return false;
        // Flipped, because texture rows are kept bottom first while the file starts at the top.
        decoder.DecodePixels(pixels, int(width) * GetBytesFromTextureFormat(decoded), true, decoded);
        if (decoder.HasError())
        {
            ORLIM_FREE(kMemTempAlloc, pixels);
            return false;
        }
        image.width = int(width);
        image.height = int(height);
        if (!compress)
        {
            image.format = format;
            image.bytes = pixels;
            image.size = size_t(decodedSize);
            return true;
        }
        image.format = kTexFormatDXT5;
        image.size = size_t(mipMap ? CalculateImageMipMapSize(image.width, image.height, kTexFormatDXT5) : CalculateImageSize(image.width, image.height, kTexFormatDXT5));
        image.bytes = static_cast<uint8_t*>(ORLIM_MALLOC_NULL(kMemTempAlloc, image.size));
        if (image.bytes == nullptr)
        {
            ORLIM_FREE(kMemTempAlloc, pixels);
            return false;
        }
        const bool dither = compression == kLoadImageDXTCompressDithered;
        FastCompressImage(image.width, image.height, pixels, image.bytes, true, dither);
        if (mipMap)
        {
            // Builds the smaller levels from the uncompressed level 0, so they do not inherit
            // compression errors.
            CreateMipMap(pixels, image.width, image.height, 1, kTexFormatRGBA32);
            const int levels = CalculateMipMapCount3D(image.width, image.height, 1);
            // Level 0 is already compressed above. Source and target offsets are computed
            // separately because a level takes a different number of bytes in each format.
            for (int level = 1; level < levels; ++level)
                FastCompressImage(CalculateMipLevelSide(image.width, level), CalculateMipLevelSide(image.height, level),
                                  pixels + CalculateMipMapOffset(image.width, image.height, kTexFormatRGBA32, level),
                                  image.bytes + CalculateMipMapOffset(image.width, image.height, kTexFormatDXT5, level), true, dither);
        }
        ORLIM_FREE(kMemTempAlloc, pixels);
        return true;
    }
}

// Returns true even when the data could not be decoded: the texture then holds the 8 x 8 error
// mark. False means that not even the mark was accepted, and the pixels are left alone.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const void* data, size_t size, LoadImageCompression compression, bool markNonReadable)
{
    // Without hardware support the image is kept uncompressed rather than refused.
    if (!gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5])
        compression = kLoadImageUncompressed;
    // Decoded and compressed before the pixel lock, which covers only the swap and the copy
    // in: nothing under it logs, and a loading thread's copy waits for no decode.
    DecodedImage image;
    bool loaded = false;
    if (data != nullptr && size > 0)
    {
        // The first byte picks the decoder: 0xFF begins a JPEG start marker, 0x89 the PNG
        // signature. Anything else leaves loaded false and ends in the error mark.
        const uint8_t first = *static_cast<const uint8_t*>(data);
        if (first == 0xFF)
        {
            JpegDecoder decoder;
            loaded = DecodeImage(decoder, data, size, kTexFormatRGB24, texture.HasMipMap(), compression, image);
        }
        else if (first == 0x89)
        {
            PngDecoder decoder;
            loaded = DecodeImage(decoder, data, size, kTexFormatARGB32, texture.HasMipMap(), compression, image);
        }
    }
    // The pixels are overwritten in full at level 0, so clearing them first would be wasted work.
    const int flags = (texture.HasMipMap() ? kTextureInitMipMap : 0) | kTextureInitNoInitialize;
    // Asked before the lock, so a size or format the texture refuses falls back to the mark while
    // its old pixels are still in place.
    loaded = loaded && texture.CheckInitTexture(image.width, image.height, image.format, flags, 1);
    if (!loaded && !texture.CheckInitTexture(8, 8, kTexFormatRGB24, 0, 1))
        return false;
    {
        Mutex::AutoLock lock(Texture2D::GetPixelWriteMutex());
        texture.UnshareTextureData();
        if (loaded)
        {
            const SharedTextureData* current = texture.GetSharedTextureData();
            // Storage that already has this size and format is kept and written over; otherwise it
            // is set up anew.
            if (current == nullptr || current->GetWidth() != image.width || current->GetHeight() != image.height || current->GetFormat() != image.format)
                texture.InitTexture(image.width, image.height, image.format, flags, 1);
            // image.size spans the whole chain when there are mipmaps, so one copy fills every
            // level.
            if (image.format == kTexFormatDXT5)
                std::memcpy(texture.GetWritableImageData(0), image.bytes, image.size);
            else
            {
                ImageReference target;
                texture.GetWriteImageReference(&target, 0, 0);
                // The decoded rows are packed without padding. The blit takes the row size of each
                // side, so the target's rows may be longer.
                const int rowBytes = image.width * GetBytesFromTextureFormat(image.format);
                target.BlitImage(ImageReference(image.width, image.height, rowBytes, image.format, image.bytes));
            }
        }
        else
        {
            texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1);
            std::memcpy(texture.GetWritableImageData(0), kDummyErrorImage, sizeof(kDummyErrorImage));
        }
    }
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    // A compressed load brought its smaller levels along; an uncompressed one filled level 0
    // alone. The error mark is RGB24 and takes the second way.
    if (texture.GetTextureFormat() == kTexFormatDXT5)
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    return true;
}

// ---------------------------------------------------------------------------
// Encoding

namespace
{
    struct PngWriteContext
    {
        void* userData;
        ImageWriteFunc write;
    };

    void PngWriteToMemoryFunc(png_structp png, png_bytep data, png_size_t size)
    {
        PngWriteContext* context = static_cast<PngWriteContext*>(png_get_io_ptr(png));
        context->write(context->userData, data, size);
    }

    // Must be passed although it does nothing: given null, libpng would use its own flush, which
    // treats the context as a FILE.
    void PngFlushFunc(png_structp) {}

    // Grows by half at least, so many small writes do not reallocate each time. With 4000 bytes in
    // a capacity of 4096, adding 200 needs 4200 and reserves 6144. The data must not lie inside
    // the array, whose storage may move.
    void AppendToArray(void* userData, const void* data, size_t size)
    {
        dynamic_array<uint8_t>& out = *static_cast<dynamic_array<uint8_t>*>(userData);
        const size_t needed = out.size() + size;
        if (needed > out.capacity())
            out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
        const size_t at = out.size();
        out.resize_uninitialized(needed);
        std::memcpy(out.data() + at, data, size);
    }

    // Expects packed 8-bit pixels, three bytes with rgb set and four without. Bytes reach the
    // callback as they are produced, so a failure can leave a partial file with the receiver.
    bool PngWriteRows(png_structp png, png_infop info, const uint8_t* pixels, int width, int height, int rowBytes, bool rgb,
                      PngWriteContext* context)
    {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_write_fn(png, context, &PngWriteToMemoryFunc, &PngFlushFunc);
        // Level 1 favours speed over size.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Memory holds the bottom row first and a PNG the top, so the rows are written from last
        // to first.
        for (int y = height - 1; y >= 0; --y)
            png_write_row(png, const_cast<png_bytep>(pixels + ptrdiff_t(y) * rowBytes));
        png_write_end(png, info);
        return true;
    }

    struct JpegWriteDestination
    {
        // Stays first, as the callbacks cast info->dest back to this struct.
        jpeg_destination_mgr pub;
        JOCTET* buffer;
        size_t bufferSize;
        size_t* written;
        size_t overflows;
        void* userData;
        ImageWriteFunc flush;
    };

    void JpegInitDestination(j_compress_ptr info)
    {
        JpegWriteDestination* dest = reinterpret_cast<JpegWriteDestination*>(info->dest);
        dest->pub.next_output_byte = dest->buffer;
        dest->pub.free_in_buffer = dest->bufferSize;
        dest->overflows = 0;
        if (dest->written != nullptr)
            *dest->written = 0;
    }

    boolean JpegEmptyOutputBuffer(j_compress_ptr info)
    {
        JpegWriteDestination* dest = reinterpret_cast<JpegWriteDestination*>(info->dest);
        // The full buffer size is handed over whatever free_in_buffer says; libjpeg calls this
        // with the entire buffer due and expects both fields reset afterwards.
        if (dest->flush != nullptr)
            dest->flush(dest->userData, dest->buffer, dest->bufferSize);
        else
            ++dest->overflows;
        dest->pub.next_output_byte = dest->buffer;
        dest->pub.free_in_buffer = dest->bufferSize;
        return TRUE;
    }

    void JpegTermDestination(j_compress_ptr info)
    {
        JpegWriteDestination* dest = reinterpret_cast<JpegWriteDestination*>(info->dest);
        // Counts only the bytes since the last flush, which are still in the buffer. For 150000
        // bytes of output two flushes take 131070, and 18930 remain for the caller to write.
        if (dest->written != nullptr)
            *dest->written += dest->bufferSize - dest->pub.free_in_buffer;
    }

    // Borrows the buffer; the caller frees it after the compressor is done. Setting the fields
    // calls nothing yet: jpeg_start_compress triggers the init callback.
    void jpeg_memory_dest(j_compress_ptr info, JOCTET* buffer, size_t bufferSize, size_t* written, void* userData, ImageWriteFunc flush)
    {
        if (info->dest == nullptr)
            info->dest = static_cast<jpeg_destination_mgr*>(
                (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegWriteDestination)));
        JpegWriteDestination* dest = reinterpret_cast<JpegWriteDestination*>(info->dest);
        dest->pub.init_destination = &JpegInitDestination;
        dest->pub.empty_output_buffer = &JpegEmptyOutputBuffer;
        dest->pub.term_destination = &JpegTermDestination;
        dest->buffer = buffer;
        dest->bufferSize = bufferSize;
        dest->written = written;
        dest->userData = userData;
        dest->flush = flush;
    }

    struct JpegWriteState
    {
        jpeg_compress_struct info;
        JpegErrorManager error;
        bool created;
    };

    // Expects RGB24 pixels and writes them from the last row to the first, so that the picture
    // starts at its top. The final part of the output stays in staging, its length in written.
    bool JpegWriteRows(JpegWriteState* state, const uint8_t* pixels, int width, int height, int rowBytes, int quality, JOCTET* staging,
                       size_t* written, void* userData, ImageWriteFunc write)
    {
        state->info.err = jpeg_std_error(&state->error.pub);
        state->error.pub.error_exit = &JpegErrorExit;
        if (setjmp(state->error.jump))
            return false;
        jpeg_create_compress(&state->info);
        state->created = true;
        jpeg_memory_dest(&state->info, staging, kJpegStagingSize, written, userData, write);
        state->info.image_width = JDIMENSION(width);
        state->info.image_height = JDIMENSION(height);
        state->info.input_components = 3;
        state->info.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set before; they also choose a
        // quality, so the requested one is set after.
        jpeg_set_defaults(&state->info);
        // libjpeg clamps the quality to 1 to 100. FALSE permits quantisation steps above 255 at
        // very low qualities.
        jpeg_set_quality(&state->info, quality, FALSE);
        jpeg_start_compress(&state->info, TRUE);
        for (int y = height - 1; y >= 0; --y)
        {
            JSAMPROW row = const_cast<JSAMPROW>(pixels + ptrdiff_t(y) * rowBytes);
            jpeg_write_scanlines(&state->info, &row, 1);
        }
        jpeg_finish_compress(&state->info);
        return true;
    }
}

// Any format other than RGB24 is read as four-byte RGBA, so the caller must have converted to one
// of the two.
bool ConvertBufferToPNGBuffer(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format, void* userData,
                              ImageWriteFunc write)
{
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &PngIgnoreWarning, nullptr, &PngMalloc, &PngFree);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (info != nullptr)
    {
        PngWriteContext context = {userData, write};
        ok = PngWriteRows(png, info, pixels, width, height, rowBytes, format == kTexFormatRGB24, &context);
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return ok;
}

bool ConvertBufferToJPGBuffer(const uint8_t* pixels, int width, int height, int rowBytes, int quality, void* userData, ImageWriteFunc write)
{
    JOCTET* staging = static_cast<JOCTET*>(ORLIM_MALLOC(kMemMallocFree, kJpegStagingSize));
    JpegWriteState* state = static_cast<JpegWriteState*>(ORLIM_MALLOC(kMemTexture, sizeof(JpegWriteState)));
    // Leaves created false, so a failure before the compressor exists skips its destruction below.
    std::memset(static_cast<void*>(state), 0, sizeof(JpegWriteState));
    size_t written = 0;
    const bool ok = JpegWriteRows(state, pixels, width, height, rowBytes, quality, staging, &written, userData, write);
    // Writes the tail left in staging. When the output ended exactly on a full buffer it has been
    // flushed already and written is 0.
    if (ok && written != 0)
        write(userData, staging, written);
    if (state->created)
        jpeg_destroy_compress(&state->info);
    ORLIM_FREE(kMemTexture, state);
    ORLIM_FREE(kMemMallocFree, staging);
    return ok;
}

// Appends to output without clearing it. Block-compressed formats and views without pixels are
// refused.
bool ConvertImageToPNGBuffer(const ImageReference& image, dynamic_array<uint8_t>& output)
{
    if (IsBlockTextureFormat(image.GetFormat()) || image.GetImageData() == nullptr)
        return false;
    // Images without alpha are written with three channels, which saves a constant fourth one.
    const TextureFormat encoded = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    output.reserve(std::max<size_t>(output.capacity(), 4096));
    bool ok;
    if (image.GetFormat() == encoded)
        ok = ConvertBufferToPNGBuffer(image.GetImageData(), image.GetWidth(), image.GetHeight(), image.GetRowBytes(), encoded, &output,
                                      &AppendToArray);
    else
    {
        // Other layouts are converted in a temporary copy; the source is left as it is.
        Image converted;
        converted.SetImage(image.GetWidth(), image.GetHeight(), encoded, true);
        converted.BlitImage(image, ImageReference::BLIT_COPY);
        ok = ConvertBufferToPNGBuffer(converted.GetImageData(), converted.GetWidth(), converted.GetHeight(), converted.GetRowBytes(), encoded,
                                      &output, &AppendToArray);
    }
    return ok && !output.empty();
}

// Encodes in memory first, so a failed encode does not touch the file.
bool ConvertImageToPNGFile(const ImageReference& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!ConvertImageToPNGBuffer(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

// Appends to output like the PNG version. JPEG has no alpha, so that channel is lost in the
// conversion to RGB24.
bool ConvertImageToJPGBuffer(const ImageReference& image, dynamic_array<uint8_t>& output, int quality)
{
    if (IsBlockTextureFormat(image.GetFormat()) || image.GetImageData() == nullptr)
        return false;
    bool ok;
    if (image.GetFormat() == kTexFormatRGB24)
        ok = ConvertBufferToJPGBuffer(image.GetImageData(), image.GetWidth(), image.GetHeight(), image.GetRowBytes(), quality, &output,
                                      &AppendToArray);
    else
    {
        Image converted;
        converted.SetImage(image.GetWidth(), image.GetHeight(), kTexFormatRGB24, true);
        converted.BlitImage(image, ImageReference::BLIT_COPY);
        ok = ConvertBufferToJPGBuffer(converted.GetImageData(), converted.GetWidth(), converted.GetHeight(), converted.GetRowBytes(), quality,
                                      &output, &AppendToArray);
    }
    return ok && !output.empty();
}
