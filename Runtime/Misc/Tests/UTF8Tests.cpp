/*
 * Checks the UTF-8 and UTF-16 converters and the validity test against fixed tables, an
 * independent encoder and random bytes. The helpers ToUTF16 and ToUTF8 run the cursor-based
 * converters on vectors and turn the moved cursors into a result code, the output written and the
 * number of input elements consumed. The table tests compare all three, because a failed
 * conversion must also leave its cursors in the right place. Later tests cover full targets, a
 * round trip over the code points, the lenient wrappers and the cases where the validity test and
 * the converters differ.
 */
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Misc/UTF8.h"

namespace
{
typedef std::vector<UTF8> Bytes;
typedef std::vector<UTF16> Units;

struct Utf8Result
{
    ConversionResult result;
    Units written;
    size_t consumed;
};

Utf8Result ToUTF16(const Bytes& bytes, ConversionFlags flags, size_t room = 64)
{
    // A room of 0 still allocates one element, so target points at real storage. The end pointer
    // passed below uses room itself, so the converter sees no space.
    Units out(room ? room : 1);
    const UTF8* source = bytes.data();
    UTF16* target = out.data();
    ConversionResult result = ConvertUTF8toUTF16(&source, bytes.data() + bytes.size(), &target, out.data() + room, flags);
    // The target cursor tells how many units were written; trimming to it lets a whole-vector
    // comparison catch missing and surplus units alike.
    out.resize(size_t(target - out.data()));
    return {result, out, size_t(source - bytes.data())};
}

struct Utf16Result
{
    ConversionResult result;
    Bytes written;
    size_t consumed;
};

Utf16Result ToUTF8(const Units& units, ConversionFlags flags, size_t room = 64)
{
    Bytes out(room ? room : 1);
    const UTF16* source = units.data();
    UTF8* target = out.data();
    ConversionResult result = ConvertUTF16toUTF8(&source, units.data() + units.size(), &target, out.data() + room, flags);
    out.resize(size_t(target - out.data()));
    return {result, out, size_t(source - units.data())};
}

// Straightforward encoder used to check the converters over every code point.
Bytes EncodeUTF8(UTF32 cp)
{
    // Built from shifts alone, without the converters' tables, so a wrong table entry cannot
    // cancel itself out. For 0x20AC the third case gives 0xE2, 0x82, 0xAC. Surrogates are not
    // rejected here; the caller has to skip them.
    if (cp < 0x80)
        return {UTF8(cp)};
    if (cp < 0x800)
        return {UTF8(0xC0 | (cp >> 6)), UTF8(0x80 | (cp & 0x3F))};
    if (cp < 0x10000)
        return {UTF8(0xE0 | (cp >> 12)), UTF8(0x80 | ((cp >> 6) & 0x3F)), UTF8(0x80 | (cp & 0x3F))};
    return {UTF8(0xF0 | (cp >> 18)), UTF8(0x80 | ((cp >> 12) & 0x3F)), UTF8(0x80 | ((cp >> 6) & 0x3F)), UTF8(0x80 | (cp & 0x3F))};
}
}

TEST(UTF8, UTF8ToUTF16Cases)
{
    struct Case { Bytes in; ConversionFlags flags; ConversionResult result; Units written; size_t consumed; };
    // Consumed stops at the lead byte of the sequence that failed, and written holds what came
    // before it: 41 E2 82 gives one unit and one byte consumed. The length check precedes the
    // legality check, so a lone FF counts as exhausted while a complete F5 80 80 80 is illegal.
    // For the largest code point, F4 8F BF BF, subtracting 0x10000 leaves 0xFFFFF, whose two
    // ten-bit halves give DBFF and DFFF.
    const Case kCases[] = {
        {{0x41, 0xC3, 0xA9}, strictConversion, conversionOK, {0x41, 0xE9}, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, strictConversion, conversionOK, {0xD83D, 0xDE00}, 4},
        {{0xED, 0x41, 0x80}, lenientConversion, sourceIllegal, {}, 0},
        {{0x41, 0xE2, 0x82}, lenientConversion, sourceExhausted, {0x41}, 1},
        {{0xC0, 0x80}, lenientConversion, sourceIllegal, {}, 0},
        {{0xC1, 0xBF}, lenientConversion, sourceIllegal, {}, 0},
        {{0x80}, lenientConversion, sourceIllegal, {}, 0},
        {{0xE0, 0x9F, 0xBF}, lenientConversion, sourceIllegal, {}, 0},   // overlong three-byte form
        {{0xE0, 0x41, 0x80}, lenientConversion, sourceIllegal, {}, 0},
        {{0xED, 0xA0, 0x80}, lenientConversion, sourceIllegal, {}, 0},   // encoded surrogate
        {{0xF0, 0x8F, 0xBF, 0xBF}, lenientConversion, sourceIllegal, {}, 0},
        {{0xF4, 0x90, 0x80, 0x80}, lenientConversion, sourceIllegal, {}, 0}, // above 0x10FFFF
        {{0xF4, 0x8F, 0xBF, 0xBF}, strictConversion, conversionOK, {0xDBFF, 0xDFFF}, 4},
        {{0xF5, 0x80, 0x80, 0x80}, lenientConversion, sourceIllegal, {}, 0},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, lenientConversion, sourceIllegal, {}, 0},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, lenientConversion, sourceIllegal, {}, 0},
        {{0xFF}, lenientConversion, sourceExhausted, {}, 0},                // announces five more bytes
        {{0x61, 0xEF, 0xBF, 0xBD, 0x62}, strictConversion, conversionOK, {0x61, 0xFFFD, 0x62}, 5},
        {{}, strictConversion, conversionOK, {}, 0},
        {{0x61, 0x00, 0x62}, strictConversion, conversionOK, {0x61, 0x00, 0x62}, 3},
    };
    for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    {
        const Case& c = kCases[i];
        Utf8Result r = ToUTF16(c.in, c.flags);
        // The index is streamed because the cases have no names; it is the zero-based row in the
        // table.
        EXPECT_EQ(r.result, c.result) << "case " << i;
        EXPECT_EQ(r.written, c.written) << "case " << i;
        EXPECT_EQ(r.consumed, c.consumed) << "case " << i;
    }
}

TEST(UTF8, UTF8ToUTF16RewindsWhenTheTargetIsFull)
{
    // One unit for 0x41, then a four-byte sequence that needs two units, so three are needed in
    // all.
    const Bytes text = {0x41, 0xF0, 0x9F, 0x98, 0x80};
    Utf8Result r = ToUTF16(text, strictConversion, 2); // room for 'A' and half a pair
    EXPECT_EQ(r.result, targetExhausted);
    EXPECT_EQ(r.written, (Units{0x41}));
    EXPECT_EQ(r.consumed, 1u);
    // With room for one unit the target is already full when the second sequence starts. That
    // takes a different exit from the half-pair case above, but must rewind to the same byte.
    r = ToUTF16(text, strictConversion, 1);
    EXPECT_EQ(r.result, targetExhausted);
    EXPECT_EQ(r.consumed, 1u);
    r = ToUTF16(text, strictConversion, 3);
    EXPECT_EQ(r.result, conversionOK);
}

TEST(UTF8, UTF16ToUTF8Cases)
{
    struct Case { Units in; ConversionFlags flags; ConversionResult result; Bytes written; size_t consumed; };
    // Strict mode rejects a high surrogate followed by something other than a low one, and a low
    // one without a high one before it. Lenient mode writes each as three bytes, so DC00 becomes
    // ED B0 80. The row from 0x7F to 0xFFFF sits on the edges where the encoded length changes
    // from one to two and from two to three bytes.
    const Case kCases[] = {
        {{0x41, 0xE9, 0x20AC}, strictConversion, conversionOK, {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, 3},
        {{0xD83D, 0xDE00}, strictConversion, conversionOK, {0xF0, 0x9F, 0x98, 0x80}, 2},
        {{0xD800}, strictConversion, conversionOK, {0xED, 0xA0, 0x80}, 1},       // a final high surrogate stands alone
        {{0xD800, 0x41}, strictConversion, sourceIllegal, {}, 0},
        {{0x41, 0xDC00}, strictConversion, sourceIllegal, {0x41}, 1},
        {{0xD800, 0x41}, lenientConversion, conversionOK, {0xED, 0xA0, 0x80, 0x41}, 2},
        {{0xDC00, 0xD800}, lenientConversion, conversionOK, {0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80}, 2},
        {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, strictConversion, conversionOK,
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}, 5},
        {{}, strictConversion, conversionOK, {}, 0},
    };
    for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    {
        const Case& c = kCases[i];
        Utf16Result r = ToUTF8(c.in, c.flags);
        EXPECT_EQ(r.result, c.result) << "case " << i;
        EXPECT_EQ(r.written, c.written) << "case " << i;
        EXPECT_EQ(r.consumed, c.consumed) << "case " << i;
    }

    // 0x41 takes one of the four bytes, leaving three for a pair that needs four.
    Utf16Result full = ToUTF8({0x41, 0xD83D, 0xDE00}, strictConversion, 4);
    EXPECT_EQ(full.result, targetExhausted);
    EXPECT_EQ(full.written, (Bytes{0x41}));
    EXPECT_EQ(full.consumed, 1u); // back at the start of the pair
}

TEST(UTF8, EveryCodePointRoundTrips)
{
    for (UTF32 cp = 0; cp <= 0x10FFFF; ++cp)
    {
        // Strict conversion refuses encoded surrogates, so they have no round trip.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        Bytes bytes = EncodeUTF8(cp);
        // The rooms of 2 units here and 4 bytes below are the largest a single code point needs,
        // so a converter that demanded spare space would fail.
        Utf8Result wide = ToUTF16(bytes, strictConversion, 2);
        // ASSERT stops at the first bad code point; EXPECT could report more than a million.
        ASSERT_EQ(wide.result, conversionOK) << cp;
        ASSERT_EQ(wide.written.size(), cp < 0x10000 ? 1u : 2u) << cp;
        Utf16Result back = ToUTF8(wide.written, strictConversion, 4);
        ASSERT_EQ(back.result, conversionOK) << cp;
        ASSERT_EQ(back.written, bytes) << cp;
        ASSERT_TRUE(IsStringValidUTF8(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()))) << cp;
    }
}

TEST(UTF8, LenientWrappers)
{
    // The label is given here and checked after the conversion, so the wrapper has to fill the
    // caller's array without changing where it allocates.
    dynamic_array<UTF16, 2> wide(kMemString);
    EXPECT_TRUE(ConvertUTF8toUTF16(std::string("a\xC3\xA9\xF0\x9F\x98\x80"), wide));
    EXPECT_EQ(std::vector<UTF16>(wide.begin(), wide.end()), (Units{0x61, 0xE9, 0xD83D, 0xDE00}));
    EXPECT_EQ(wide.get_memory_label(), kMemString);

    std::string narrow;
    EXPECT_TRUE(ConvertUTF16toUTF8(wide, narrow));
    EXPECT_EQ(narrow, "a\xC3\xA9\xF0\x9F\x98\x80");

    // The two letters before the illegal C0 80 must not survive, nor the four units left by the
    // earlier call.
    EXPECT_FALSE(ConvertUTF8toUTF16(std::string("ok\xC0\x80"), wide));
    EXPECT_TRUE(wide.empty());

    EXPECT_TRUE(ConvertUTF8toUTF16(std::string("ab\xE2\x82"), wide)); // truncated tail: what came before
    EXPECT_EQ(std::vector<UTF16>(wide.begin(), wide.end()), (Units{0x61, 0x62}));

    UTF16 units[8];
    // Starting at -1 shows that the failing call really stores 0.
    int count = -1;
    EXPECT_FALSE(ConvertUTF8toUTF16("\xED\x41\x80", 3, units, count));
    EXPECT_EQ(count, 0);
    // The length decides, not the terminator: two of the three letters are converted. A negative
    // length below counts as empty input and succeeds.
    EXPECT_TRUE(ConvertUTF8toUTF16("abc", 2, units, count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(ConvertUTF8toUTF16("abc", -5, units, count));
    EXPECT_EQ(count, 0);

    const UTF16 text[] = {0x20AC, 0xD800, 0x41};
    // Four bytes for each of the three units, the size the raw wrapper requires; the text itself
    // uses 3 + 3 + 1 = 7.
    char bytes[12];
    EXPECT_TRUE(ConvertUTF16toUTF8(text, 3, bytes, count));
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    EXPECT_EQ(std::string(bytes, size_t(count)), "\xE2\x82\xAC\xED\xA0\x80" "A");
    EXPECT_TRUE(ConvertUTF16toUTF8(text, 0, narrow));
    EXPECT_TRUE(narrow.empty());

    struct Unit { UTF16 unit; std::string expected; };
    // The zero unit must give one zero byte. The expected string is built with an explicit length,
    // as a plain literal would end at that byte and compare as empty.
    const Unit kUnits[] = {{0xD800, "\xED\xA0\x80"}, {0x41, "A"}, {0xFFFF, "\xEF\xBF\xBF"}, {0, std::string(1, '\0')}};
    for (const Unit& u : kUnits)
    {
        // Old content shows that the result replaces the string and is not appended to it.
        narrow = "previous";
        EXPECT_TRUE(ConvertUTF16toUTF8(u.unit, narrow));
        EXPECT_EQ(narrow, u.expected) << u.unit;
    }
}

TEST(UTF8, IsStringValidUTF8)
{
    struct Case { std::string bytes; bool valid; };
    // ED A0 80 (a surrogate), F4 90 80 80 (0x110000) and F7 BF BF BF (0x1FFFFF) are valid here
    // although the converters refuse them. Overlong forms, stray continuation bytes and truncated
    // tails are not.
    const Case kCases[] = {
        {"", true}, {"plain", true}, {"\xC3\xA9", true}, {"\xC0\x80", false}, {"\xED\xA0\x80", true},
        {"\xE0\x9F\xBF", false}, {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x90\x80\x80", true}, {"\xF7\xBF\xBF\xBF", true},
        {"\xF8\x88\x80\x80\x80", false}, {"\x80", false}, {"\xC3", false}, {"\xE2\x82", false}, {"\xC3\x41", false},
        {"\xC3\xC3", false}, {"a\xF0\x9F\x98\x80z", true}, {"\xFF", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IsStringValidUTF8(c.bytes.data(), int(c.bytes.size())), c.valid) << testing::PrintToString(c.bytes);
    // A lone C3 would be invalid if it were read, so true shows that zero and negative lengths
    // read nothing.
    EXPECT_TRUE(IsStringValidUTF8("\xC3", 0));
    EXPECT_TRUE(IsStringValidUTF8("\xC3", -1));
}

TEST(UTF8, RandomBytesNeverOverrunAndAgreeWithTheValidityTest)
{
    // A fixed seed repeats the same inputs on each run, so a failing round can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round)
    {
        // Exactly sized heap copies so that any overrun shows under the sanitizer build.
        size_t length = random() % 8;
        std::unique_ptr<char[]> bytes(new char[length ? length : 1]);
        // About three quarters of the bytes are 0x80 or above, so multi-byte leads and
        // continuations are frequent.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = char(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
        std::unique_ptr<UTF16[]> units(new UTF16[length ? length : 1]);
        int count = 0;
        bool converted = ConvertUTF8toUTF16(bytes.get(), int(length), units.get(), count);
        ASSERT_LE(count, int(length));
        const UTF8* source = reinterpret_cast<const UTF8*>(bytes.get());
        UTF16* target = units.get();
        // The strict pass reuses the same exactly sized buffer, since a unit takes at least one
        // byte of input.
        ConversionResult strict = ConvertUTF8toUTF16(&source, source + length, &target, units.get() + length, strictConversion);
        bool valid = IsStringValidUTF8(bytes.get(), int(length));
        // The validity test also lets surrogates and values past 0x10FFFF by, so it accepts more.
        if (strict == conversionOK)
        {
            ASSERT_TRUE(valid);
        }
        // The legality check does not depend on the flags, so both modes refuse the same input. A
        // truncated tail is sourceExhausted in strict mode and success in the wrapper, hence the
        // comparison with sourceIllegal and not with conversionOK.
        ASSERT_EQ(converted, strict != sourceIllegal);
    }
}
