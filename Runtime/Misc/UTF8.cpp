/*
 * Converts text between UTF-8 and UTF-16 and tests whether bytes are valid UTF-8. Two cursor-based
 * converters do the work: they handle one code point at a time and, on failure, step the source
 * back to the start of the sequence that did not fit or was illegal. The bool wrappers call them
 * in lenient mode with a target large enough for the worst case, then report or trim to the length
 * really used. IsStringValidUTF8 decodes by itself and follows looser rules than the converters.
 */
#include "Runtime/Misc/UTF8.h"

namespace
{
const UTF32 kReplacementCharacter = 0xFFFD;
const UTF32 kMaxBMP = 0xFFFF;
const UTF32 kMaxUTF16 = 0x10FFFF;
const UTF32 kSurrogateHighStart = 0xD800;
const UTF32 kSurrogateHighEnd = 0xDBFF;
const UTF32 kSurrogateLowStart = 0xDC00;
const UTF32 kSurrogateLowEnd = 0xDFFF;
// A surrogate pair stores the code point minus 0x10000 as 20 bits, ten in each half, which is what
// the mask and shift below split.
const UTF32 kHalfBase = 0x10000;
const UTF32 kHalfMask = 0x3FF;
const int kHalfShift = 10;

// Continuation bytes announced by each lead byte.
const unsigned char trailingBytesForUTF8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

// Subtracted after summing a sequence: removes the marker bits of its bytes.
const UTF32 offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL, 0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Lead-byte marker by sequence length.
const UTF8 firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Well-formed byte sequences as the standard's table lists them. Unlike the published
// code this also checks the lower bound of the second byte after E0, ED, F0 and F4.
bool IsLegalUTF8(const UTF8* source, int length)
{
    // The table of trailing bytes can announce sequences of five or six bytes; this is where they
    // are refused.
    if (length < 1 || length > 4)
        return false;
    const UTF8 lead = source[0];
    // 80 to BF are continuation bytes, and C0 and C1 could only spell values below 0x80, as C1 BF
    // would spell 0x7F. From F5 on the value passes 0x10FFFF: F5 80 80 80 would be 0x140000.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    for (int i = 1; i < length; ++i)
        if (source[i] < 0x80 || source[i] > 0xBF)
            return false;
    if (length >= 2)
    {
        const UTF8 second = source[1];
        // These leads allow only part of the continuation range. E0 9F BF would be an overlong
        // 0x7FF, ED A0 80 the surrogate 0xD800, F0 8F BF BF an overlong 0xFFFF and F4 90 80 80 the
        // value 0x110000.
        switch (lead)
        {
            case 0xE0: if (second < 0xA0) return false; break;
            case 0xED: if (second > 0x9F) return false; break;
            case 0xF0: if (second < 0x90) return false; break;
            case 0xF4: if (second > 0x8F) return false; break;
            default: break;
        }
    }
    return true;
}

inline bool IsHighSurrogate(UTF32 c) { return c >= kSurrogateHighStart && c <= kSurrogateHighEnd; }
inline bool IsLowSurrogate(UTF32 c) { return c >= kSurrogateLowStart && c <= kSurrogateLowEnd; }
}

// Works on local copies of the cursors and stores them on each way out, failures included. A
// caller that gets targetExhausted can continue from the stored source with a new target, since no
// sequence is ever left half converted.
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart, UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd)
    {
        const int extraBytes = trailingBytesForUTF8[*source];
        // Must come before the legality check, which reads all the announced bytes. With E2 82 two
        // more bytes are announced and two remain including the lead, so the input is exhausted.
        if (extraBytes >= sourceEnd - source)
        {
            result = sourceExhausted;
            break;
        }
        if (!IsLegalUTF8(source, extraBytes + 1))
        {
            result = sourceIllegal;
            break;
        }
        const UTF8* lead = source;
        UTF32 ch = 0;
        // Bytes are summed with their marker bits still in place, and one subtraction removes them
        // all. For C3 A9: 0xC3 shifted by six is 0x30C0, plus 0xA9 is 0x3169, minus 0x3080 is
        // 0xE9.
        for (int i = 0; i < extraBytes; ++i)
        {
            ch += *source++;
            ch <<= 6;
        }
        ch += *source++;
        ch -= offsetsFromUTF8[extraBytes];

        // By now source is past the whole sequence, so it has to return to the lead byte or the
        // character would be lost on resuming.
        if (target >= targetEnd)
        {
            source = lead;
            result = targetExhausted;
            break;
        }
        if (ch <= kMaxBMP)
        {
            if (ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd)
            {
                if (flags == strictConversion)
                {
                    source = lead;
                    result = sourceIllegal;
                    break;
                }
                *target++ = UTF16(kReplacementCharacter);
            }
            else
                *target++ = UTF16(ch);
        }
        else if (ch > kMaxUTF16)
        {
            if (flags == strictConversion)
            {
                source = lead;
                result = sourceIllegal;
                break;
            }
            *target++ = UTF16(kReplacementCharacter);
        }
        else
        {
            // A pair is written whole or not at all; half of one would leave an unpaired surrogate
            // at the end of the target.
            if (targetEnd - target < 2)
            {
                source = lead;
                result = targetExhausted;
                break;
            }
            // For 0x1F600 this leaves 0xF600. The upper ten bits, 0x3D, give 0xD83D and the lower
            // ten, 0x200, give 0xDE00.
            ch -= kHalfBase;
            *target++ = UTF16((ch >> kHalfShift) + kSurrogateHighStart);
            *target++ = UTF16((ch & kHalfMask) + kSurrogateLowStart);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart, UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF16* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd)
    {
        const UTF16* unitStart = source;
        UTF32 ch = *source++;
        if (IsHighSurrogate(ch))
        {
            // A high surrogate that ends the input is written by itself.
            if (source < sourceEnd)
            {
                // The next unit is only looked at here and is consumed once it proves to be a low
                // surrogate. Otherwise lenient mode encodes the high one alone and the next unit
                // gets its own turn in the loop.
                UTF32 ch2 = *source;
                if (IsLowSurrogate(ch2))
                {
                    // D83D DE00 gives 0x3D shifted by ten, 0xF400, plus 0x200 plus 0x10000, which
                    // is 0x1F600.
                    ch = ((ch - kSurrogateHighStart) << kHalfShift) + (ch2 - kSurrogateLowStart) + kHalfBase;
                    ++source;
                }
                else if (flags == strictConversion)
                {
                    source = unitStart;
                    result = sourceIllegal;
                    break;
                }
            }
        }
        else if (flags == strictConversion && IsLowSurrogate(ch))
        {
            source = unitStart;
            result = sourceIllegal;
            break;
        }

        // Unpaired surrogates that got this far lie below 0x10000 and take three bytes.
        int bytesToWrite = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (targetEnd - target < bytesToWrite)
        {
            // Returns to the first unit read, so a pair that does not fit is read again as a pair.
            source = unitStart;
            result = targetExhausted;
            break;
        }
        // Last byte first: continuation bytes carry six bits each, the lead byte the rest.
        target += bytesToWrite;
        // For 0x20AC the loop writes 0xAC, then 0x82, and leaves 2, which joins the mark 0xE0 to
        // make the lead byte 0xE2.
        UTF8* out = target;
        for (int i = 1; i < bytesToWrite; ++i)
        {
            *--out = UTF8((ch & 0x3F) | 0x80);
            ch >>= 6;
        }
        *--out = UTF8(ch | firstByteMark[bytesToWrite]);
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool ConvertUTF8toUTF16(const char* source, int byteLength, UTF16* output, int& outUnitCount)
{
    // Set before anything can fail, so illegal input reports 0 units even though output may
    // already hold the part converted before it.
    outUnitCount = 0;
    if (byteLength <= 0)
        return true;
    const UTF8* from = reinterpret_cast<const UTF8*>(source);
    UTF16* to = output;
    // Never more units than bytes, so the target cannot run out.
    ConversionResult result = ConvertUTF8toUTF16(&from, from + byteLength, &to, output + byteLength, lenientConversion);
    if (result == sourceIllegal)
        return false;
    outUnitCount = int(to - output);
    return true;
}

bool ConvertUTF8toUTF16(const std::string& source, dynamic_array<UTF16, 2>& output)
{
    // Sized for the worst case of one unit per byte and cut to the real count afterwards: the
    // seven bytes of 61 C3 A9 F0 9F 98 80 end up as four units.
    output.resize_uninitialized(source.size());
    int count = 0;
    if (!ConvertUTF8toUTF16(source.data(), int(source.size()), output.data(), count))
    {
        output.clear();
        return false;
    }
    output.resize_uninitialized(size_t(count));
    return true;
}

bool ConvertUTF16toUTF8(const UTF16* source, int unitCount, char* output, int& outByteCount)
{
    outByteCount = 0;
    if (unitCount <= 0)
        return true;
    const UTF16* from = source;
    UTF8* begin = reinterpret_cast<UTF8*>(output);
    UTF8* to = begin;
    // Never more than four bytes per unit, so the target cannot run out.
    ConversionResult result = ConvertUTF16toUTF8(&from, source + unitCount, &to, begin + 4 * size_t(unitCount), lenientConversion);
    if (result == sourceIllegal)
        return false;
    outByteCount = int(to - begin);
    return true;
}

bool ConvertUTF16toUTF8(const UTF16* source, int unitCount, std::string& output)
{
    // Four bytes per unit is more than is used, as a single unit takes at most three and a pair
    // four for its two units. A count of zero or less empties the string.
    output.resize(unitCount > 0 ? 4 * size_t(unitCount) : 0);
    int count = 0;
    if (!ConvertUTF16toUTF8(source, unitCount, output.data(), count))
    {
        output.clear();
        return false;
    }
    output.resize(size_t(count));
    return true;
}

bool ConvertUTF16toUTF8(const dynamic_array<UTF16, 2>& source, std::string& output)
{
    return ConvertUTF16toUTF8(source.data(), int(source.size()), output);
}

bool ConvertUTF16toUTF8(UTF16 unit, std::string& output)
{
    // The wrapper treats four bytes as available for one unit, so the buffer may not be smaller
    // than that.
    char buffer[5];
    int count = 0;
    bool ok = ConvertUTF16toUTF8(&unit, 1, buffer, count);
    // Assigning by count replaces the old content and keeps a zero unit as a one-byte string. A
    // lone high surrogate ends its input, so it comes out as three bytes.
    output.assign(buffer, size_t(count));
    return ok;
}

// Unlike the converters this accepts encoded surrogates and four-byte values up to 0x1FFFFF;
// unlike the lenient wrappers it refuses a truncated tail. A true result therefore does not
// promise that a conversion will succeed.
bool IsStringValidUTF8(const char* text, int byteLength)
{
    const UTF8* p = reinterpret_cast<const UTF8*>(text);
    // A length of zero or less makes the range empty, so nothing is read and the text counts as
    // valid.
    const UTF8* end = p + (byteLength > 0 ? byteLength : 0);
    while (p < end)
    {
        const UTF8 lead = *p;
        int length;
        UTF32 value;
        if (lead < 0x80)
        {
            ++p;
            continue;
        }
        else if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; }
        else
            return false;
        // Checked before the loop below reads the continuation bytes, which could otherwise run
        // past the end.
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i)
        {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // Indexed by sequence length; a smaller value means that a shorter form exists. C0 80
        // decodes to 0, which is below 0x80, and is refused as overlong.
        static const UTF32 kSmallestValue[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallestValue[length])
            return false;
        p += length;
    }
    return true;
}
