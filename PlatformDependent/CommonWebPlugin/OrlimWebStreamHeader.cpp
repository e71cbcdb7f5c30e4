/*
 * Parses the start of a web stream from a byte range that may still be growing. No position is
 * kept between calls, so a caller told that more bytes are needed passes a longer range from the
 * same beginning. Two bounded readers move a cursor along, and running out inside a field gives
 * that same answer. Fields read before a failure stay written, so they count only once complete is
 * set.
 */
#include "PlatformDependent/CommonWebPlugin/OrlimWebStreamHeader.h"
#include <cstring>

namespace
{
    // Both signatures must have the same length: nine bytes, closing zero included, are compared
    // and skipped whichever one matched.
    const char kCompressedSignature[] = "OrlimWeb";
    const char kStoredSignature[] = "OrlimRaw";

    bool ReadU32(const uint8_t*& at, const uint8_t* end, uint32_t& value)
    {
        if (end - at < 4)
            return false;
        // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not
        // fit a signed int. Bytes 00 02 00 00 give 131072.
        value = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
        at += 4;
        return true;
    }

    bool ReadString(const uint8_t*& at, const uint8_t* end, std::string& text)
    {
        // An empty rest may be a null range: nothing to search.
        const void* terminator = at < end ? memchr(at, 0, size_t(end - at)) : nullptr;
        if (terminator == nullptr)
            return false;
        text.assign(reinterpret_cast<const char*>(at), static_cast<const uint8_t*>(terminator) - at);
        at = static_cast<const uint8_t*>(terminator) + 1;
        return true;
    }
}

int ParseStreamHeader(OrlimWebStreamHeader& header, const uint8_t* begin, const uint8_t* end)
{
    const uint8_t* at = begin;
    header.complete = false;
    // The signature decides from its nine bytes alone: a body of another kind is never
    // searched for the end of a text it does not have.
    const size_t available = size_t(end - begin);
    const size_t signatureBytes = available < sizeof(kCompressedSignature) ? available : sizeof(kCompressedSignature);
    // A prefix such as "Orl" fits both kinds, so this choice is provisional until all nine bytes
    // are there.
    const bool compressed = signatureBytes == 0 || memcmp(begin, kCompressedSignature, signatureBytes) == 0;
    if (!compressed && memcmp(begin, kStoredSignature, signatureBytes) != 0)
        return kWebStreamHeaderInvalid;
    if (signatureBytes < sizeof(kCompressedSignature))
        return kWebStreamHeaderNeedsMoreBytes;
    header.signature = compressed ? "OrlimWeb" : "OrlimRaw";
    at += sizeof(kCompressedSignature);
    header.compressed = header.signature == "OrlimWeb";
    uint32_t ignored, levelCount;
    if (!ReadU32(at, end, header.formatVersion) || !ReadString(at, end, header.firstVersion) || !ReadString(at, end, header.secondVersion)
        || !ReadU32(at, end, ignored) || !ReadU32(at, end, header.headerSize))
        return kWebStreamHeaderNeedsMoreBytes;
    // A size beyond the range is not called invalid; the caller has to decide when to stop
    // waiting.
    if (header.headerSize > uint64_t(end - begin))
        return kWebStreamHeaderNeedsMoreBytes;
    if (!ReadU32(at, end, header.levelsNeeded) || !ReadU32(at, end, levelCount))
        return kWebStreamHeaderNeedsMoreBytes;
    if (levelCount < header.levelsNeeded)
        return kWebStreamHeaderInvalid;
    // The level entries must all be there before the list is sized.
    if (uint64_t(levelCount) * 8 > uint64_t(end - at))
        return kWebStreamHeaderNeedsMoreBytes;
    // The check above multiplies in 64 bits: in 32 bits, 0x20000000 levels times 8 would wrap to 0
    // and let a huge list through.
    header.levels.assign(levelCount, std::make_pair(0u, 0u));
    for (uint32_t i = 0; i < levelCount; ++i)
        if (!ReadU32(at, end, header.levels[i].first) || !ReadU32(at, end, header.levels[i].second))
            return kWebStreamHeaderNeedsMoreBytes;
    header.completeFileSize = 0;
    if (header.formatVersion >= 2 && !ReadU32(at, end, header.completeFileSize))
        return kWebStreamHeaderNeedsMoreBytes;
    // These four bytes must be present but are not read.
    if (header.formatVersion >= 3 && end - at < 4)
        return kWebStreamHeaderNeedsMoreBytes;
    header.complete = true;
    return kWebStreamHeaderParsed;
}
