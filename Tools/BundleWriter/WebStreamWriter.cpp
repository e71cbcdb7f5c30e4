/*
 * Assembles a web stream from the inside out: directory and file contents form one block, the
 * block is optionally LZMA-compressed, and a header describing both sizes goes in front. Header
 * and directory numbers are big-endian and strings end in a zero byte, while the size field inside
 * the LZMA data is little-endian.
 */
#include "Tools/BundleWriter/WebStreamWriter.h"

#include <cstdlib>
extern "C" {
#include <lzma/LzmaEnc.h>
}

namespace
{
    void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(value >> shift));
    }

    void PutString(std::vector<uint8_t>& bytes, const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }

    void* ToolAlloc(void*, size_t size) { return size != 0 ? malloc(size) : nullptr; }
    void ToolFree(void*, void* address) { free(address); }
    ISzAlloc s_Allocator = { ToolAlloc, ToolFree };
}

// Offsets count from the start of this block, so the directory's size must be known before the
// first entry is written. It is 4 bytes for the count plus path, zero byte and two 4-byte numbers
// per file: a single file named "a" starts at 4 + 1 + 1 + 8 = 14.
std::vector<uint8_t> MakeWebStreamData(const std::vector<WebStreamFile>& files)
{
    size_t directorySize = 4;
    for (const WebStreamFile& file : files)
        directorySize += file.path.size() + 1 + 8;
    std::vector<uint8_t> data;
    PutU32(data, uint32_t(files.size()));
    uint32_t offset = uint32_t(directorySize);
    for (const WebStreamFile& file : files)
    {
        PutString(data, file.path);
        PutU32(data, offset);
        PutU32(data, uint32_t(file.bytes.size()));
        offset += uint32_t(file.bytes.size());
    }
    for (const WebStreamFile& file : files)
        data.insert(data.end(), file.bytes.begin(), file.bytes.end());
    return data;
}

std::vector<uint8_t> LzmaCompress(const std::vector<uint8_t>& data, uint32_t dictionarySize, int level)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = dictionarySize;
    // Incompressible input can grow, so the buffer gets a third more plus 1024 bytes: 3000 bytes
    // of data reserve 13 + 3000 + 1000 + 1024 = 5037.
    std::vector<uint8_t> out(13 + data.size() + data.size() / 3 + 1024);
    SizeT propsSize = LZMA_PROPS_SIZE;
    // Goes in as the room available and comes back as the compressed length.
    SizeT destLength = out.size() - 13;
    if (LzmaEncode(out.data() + 13, &destLength, data.data(), data.size(), &props, out.data(), &propsSize, 0, nullptr, &s_Allocator, &s_Allocator) != SZ_OK)
        return std::vector<uint8_t>();
    // The encoder is told to write no end mark, so a decoder relies on this size to know where to
    // stop.
    const uint64_t size = data.size();
    for (int i = 0; i < 8; ++i)
        out[5 + size_t(i)] = uint8_t(size >> (8 * i));
    out.resize(13 + destLength);
    return out;
}

std::vector<uint8_t> WriteWebStream(const std::vector<WebStreamFile>& files, const WebStreamWriterOptions& options)
{
    const std::vector<uint8_t> data = MakeWebStreamData(files);
    const std::vector<uint8_t> stored = options.compressed ? LzmaCompress(data, options.dictionarySize, options.level) : data;
    // The block has at least its four count bytes, so an empty result here means that compression
    // failed.
    if (stored.empty())
        return stored;
    std::vector<uint8_t> header;
    PutString(header, options.compressed ? "OrlimWeb" : "OrlimRaw");
    PutU32(header, options.formatVersion);
    PutString(header, "5.x.x");
    PutString(header, "5.1.1f1");
    PutU32(header, 0);
    // The header's size is known only once its last field is in, so a zero holds the place and is
    // overwritten below. With the default options this field is at 31 and the finished header is
    // 59 bytes long.
    const size_t headerSizeAt = header.size();
    PutU32(header, 0);
    PutU32(header, 1); // levels needed
    PutU32(header, 1); // level count
    PutU32(header, uint32_t(stored.size()));
    PutU32(header, uint32_t(data.size()));
    const size_t completeSizeAt = header.size();
    if (options.formatVersion >= 2)
        PutU32(header, 0);
    if (options.formatVersion >= 3)
        PutU32(header, 0);
    const uint32_t headerSize = uint32_t(header.size());
    for (int i = 0; i < 4; ++i)
        header[headerSizeAt + size_t(i)] = uint8_t(headerSize >> (24 - 8 * i));
    if (options.formatVersion >= 2)
    {
        const uint32_t complete = headerSize + uint32_t(stored.size());
        for (int i = 0; i < 4; ++i)
            header[completeSizeAt + size_t(i)] = uint8_t(complete >> (24 - 8 * i));
    }
    header.insert(header.end(), stored.begin(), stored.end());
    return header;
}
