/*
 * Checks the string helpers: comparison, number parsing and printing, version packing, hex,
 * formatting, splitting, escaping, XOR coding and conversion to and from CFString. Many tests walk
 * a local table of cases, so a new edge case is usually one more row. Expected values are exact,
 * including what happens to malformed, empty and oversized input, so they record behaviour that
 * callers can rely on.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "PlatformLayer/CoreFoundation/CFString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Reduces a comparison result to -1, 0 or 1, because only its sign is compared: 32 gives 1 - 0 = 1
// and -5 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }
}

TEST(Word, ComparisonsFoldOnlyAsciiLetters)
{
    struct Case { const char* a; const char* b; int cmp; int icmp; };
    const Case kCases[] = {
        {"ABC", "abd", -1, -1},
        {"abc", "ABC", 1, 0},
        {"", "", 0, 0},
        {"a", "", 1, 1},
        {"", "a", -1, -1},
        {"\xC3\x84", "\xC3\xA4", -1, -1},   // A-umlaut against a-umlaut: raw bytes
        {"[", "{", -1, -1},                  // 0x5B and 0x7B are not letters
        {"\xFF", "a", 1, 1},                 // bytes compare unsigned
        {"-BatchMode", "-batchmode", -1, 0},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Sign(StrCmp(c.a, c.b)), c.cmp) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(StrICmp(c.a, c.b)), c.icmp) << c.a << " / " << c.b;
    }
    // A limit of 3 stops before the characters that differ; a limit of 4 reaches them, and the
    // folded x sorts before y.
    EXPECT_EQ(StrNICmp("abcX", "ABCy", 3), 0);
    EXPECT_LT(StrNICmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(StrNICmp("ab", "AB", 10), 0); // stops at the common terminator
    EXPECT_GT(StrNICmp("abc", "AB", 10), 0);
}

TEST(Word, PrefixesAndSuffixes)
{
    EXPECT_TRUE(BeginsWith("player.log", ""));
    EXPECT_TRUE(BeginsWith("player.log", "player"));
    EXPECT_FALSE(BeginsWith("player.log", "Player"));
    EXPECT_FALSE(BeginsWith("pl", "player")); // stops at the text's terminator
    EXPECT_TRUE(BeginsWithCaseInsensitive("player.log", "PLAYER"));
    EXPECT_FALSE(BeginsWithCaseInsensitive("pl", "PLAYER"));

    // Both lengths come from the caller. A suffix longer than its text, 4 against 3 for "txt",
    // must give false, since a comparison would have to start before the text.
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    EXPECT_FALSE(EndsWith("txt", 3, ".txt", 4));
    EXPECT_FALSE(EndsWith("file.TXT", 8, ".txt", 4));
    EXPECT_TRUE(EndsWith("file", 4, "", 0));
    EXPECT_TRUE(EndsWithCaseInsensitive("file.TXT", 8, ".txt", 4));
    EXPECT_FALSE(EndsWithCaseInsensitive("txt", 3, ".txt", 4));
}

TEST(Word, IsStringNumber)
{
    struct Case { const char* text; bool expected; };
    // A number here is an optional single sign, digits and at most one separator, either a point
    // or a comma, with at least one digit somewhere. The separator may come first or last, but
    // blanks and exponents are refused.
    const Case kCases[] = {
        {"12", true}, {"-.5", true}, {"1.5", true}, {"3,", true}, {"12,5", true}, {"+7", true},
        {"-", false}, {".", false}, {"", false}, {"1.2.3", false}, {"1.2,3", false}, {" 1", false},
        {"1e5", false}, {"1-", false}, {"1/2", false}, {"\xC3\xA9", false}, {"--1", false},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(IsStringNumber(c.text), c.expected) << c.text;
        EXPECT_EQ(IsStringNumber(std::string(c.text)), c.expected) << c.text;
    }
    // The explicit length 3 keeps the NUL inside the string; without it the text would end at "1"
    // and count as a number. The literal is split because \0 followed directly by 2 would be read
    // as one octal escape.
    EXPECT_FALSE(IsStringNumber(std::string("1\0" "2", 3))); // an inner NUL is not a digit
}

TEST(Word, TextToNumbers)
{
    struct Case { const char* text; int value; };
    // Leading blanks and one sign are taken, and parsing stops at the first character that is no
    // digit. In "- 3" the blank after the sign ends the number before it starts, which gives 0.
    const Case kCases[] = {{"  42", 42}, {"-17abc", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"- 3", 0}};
    for (const Case& c : kCases)
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
    EXPECT_EQ(StringToUInt64("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(StringToUInt64("12x"), 12u);
    EXPECT_EQ(StringToUInt64("x"), 0u);
}

TEST(Word, SimpleStringToFloat)
{
    struct Case { const char* text; float value; int used; };
    // The third column is how many characters were consumed. A lone "-" consumes its sign although
    // the value is 0, and "1e5" stops at the e after one character, as exponents are not read.
    const Case kCases[] = {
        {"-2.5x", -2.5f, 4}, {"7.", 7.0f, 2}, {"+0.25", 0.25f, 5}, {"abc", 0.0f, 0}, {"", 0.0f, 0},
        {"-", 0.0f, 1}, {"1e5", 1.0f, 1}, {".5", 0.5f, 2}, {"123456", 123456.0f, 6},
    };
    for (const Case& c : kCases)
    {
        // Starts at -1, which is no valid count, so a call that leaves it unwritten fails even
        // where 0 is expected.
        int used = -1;
        EXPECT_FLOAT_EQ(SimpleStringToFloat(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_FLOAT_EQ(SimpleStringToFloat("3.75", nullptr), 3.75f);
}

TEST(Word, NumbersToText)
{
    // The minimum is written as a subtraction because 2147483648 does not fit an int, and the
    // minus sign is applied only after the literal has its type.
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(UnsignedIntToString(4294967295u), "4294967295");
    EXPECT_EQ(Int64ToString(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(UnsignedInt64ToString(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(DoubleToString(1.5), "1.500000");
    // In full the text would be 301 digits, a point and 6 decimals, 308 characters; the buffer
    // keeps 254 and a terminator.
    EXPECT_EQ(DoubleToString(1e300).size(), 254u); // cut at the 255-byte buffer
    EXPECT_EQ(FloatToString(0.5f, "%.2f"), "0.50");
    // Infinities and NaN have fixed names whatever the format says, as printf's own spelling can
    // differ between C libraries.
    EXPECT_EQ(FloatToString(-INFINITY, "%.2f"), "-Infinity");
    EXPECT_EQ(FloatToString(INFINITY, "%g"), "Infinity");
    EXPECT_EQ(FloatToString(std::nanf(""), "%g"), "NaN");
}

TEST(Word, GetNumericVersion)
{
    struct Case { const char* text; uint32_t expected; };
    // Each hex digit of the result holds one decimal digit of the text: two for the major version,
    // one for the minor, one for the patch, one for the release type and three for the build. So
    // "10.2.3a12" becomes 10, 2, 3, 4, 012. The types are d 2, a 4, b 6, f 8 and p A in either
    // case; r and a missing type count as 8, and x as 0. Of a longer build number the first three
    // digits stay: B1234 gives 6123.
    const Case kCases[] = {
        {"5.1.1f1", 0x5118001}, {"4.6.0b3", 0x4606003}, {"5.1.1", 0x5118000}, {"", 0},
        {"10.2.3a12", 0x10234012}, {"5.1.1p123", 0x511A123}, {"5.1.1r2", 0x5118002},
        {"5.1.1d4", 0x5112004}, {"5.1.1x7", 0x5110007}, {"5", 0x5008000}, {"5.", 0x5008000},
        {"5.1", 0x5108000}, {"5.1.", 0x5108000}, {"5.1.1F", 0x5118000}, {"5.1.1B1234", 0x5116123},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(GetNumericVersion(c.text), c.expected) << c.text;
    // '9' is never a second major digit.
    EXPECT_EQ(GetNumericVersion("19.1.1f1") >> 24, 0x01u);
    // Digits are not checked, but a stray byte stays within its own field.
    EXPECT_EQ(GetNumericVersion("5.Z.1f1"), 0x5A18001u);
}

TEST(Word, HexConversions)
{
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(BytesToHexString(bytes, 4), "000fa5ff");
    // Filled with x so that anything written past the six digits of three bytes would show.
    char out[9] = "xxxxxxxx";
    BytesToHexString(bytes, 3, out);
    EXPECT_STREQ(out, "000fa5xx"); // no terminator written

    unsigned char back[4] = {};
    // The count is in bytes written, not digits read, and upper and lower case may mix.
    HexStringToBytes("000FA5fF", 4, back);
    EXPECT_EQ(memcmp(back, bytes, 4), 0);

    unsigned char digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = (unsigned char)(i * 13);
    // Byte i is i * 13. The MD5 form prints the first 16 bytes, ending in 15 * 13 = 195 = c3; the
    // SHA1 form prints all 20, ending in 19 * 13 = 247 = f7.
    EXPECT_EQ(MD5ToString(digest), "000d1a2734414e5b6875828f9ca9b6c3");
    EXPECT_EQ(SHA1ToString(digest).size(), 40u);
    EXPECT_EQ(SHA1ToString(digest).substr(32), "d0ddeaf7");
}

TEST(Word, FormatBytes)
{
    struct Case { int64_t count; const char* text; };
    // The unit changes at half of the next one, so 512 bytes are already 0.5 KB. Just below a
    // change, rounding shows the full half: 524287 / 1024 = 511.999 prints as 512.0 KB. Gigabytes
    // get two decimals, the smaller units one.
    const Case kCases[] = {
        {-1, "Unknown"}, {0, "0 B"}, {511, "511 B"}, {512, "0.5 KB"}, {524287, "512.0 KB"},
        {524288, "0.5 MB"}, {536870911, "512.0 MB"}, {536870912, "0.50 GB"}, {1073741824LL * 3, "3.00 GB"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FormatBytes(c.count), c.text) << c.count;
}

namespace
{
int LengthOf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = VFormatLength(format, args);
    // The caller's list is still usable afterwards.
    char buffer[64];
    int written = VFormatBuffer(buffer, sizeof(buffer), format, args);
    va_end(args);
    // Neither count includes the terminator: 123 and "abcd" give 3 + 4 = 7.
    EXPECT_EQ(written, length);
    return length;
}
}

TEST(Word, FormatCutsAtItsBuffer)
{
    EXPECT_EQ(Format("%s-%d", "a", 7), "a-7");
    std::string longText(20000, 'x');
    // The result is cut without an error at 10239 characters, which with the terminator makes
    // 10240 bytes.
    EXPECT_EQ(Format("%s", longText.c_str()).size(), 10239u);
    EXPECT_EQ(LengthOf("%d%s", 123, "abcd"), 7);
    EXPECT_EQ(LengthOf(""), 0);
}

TEST(Word, FormatOrdered)
{
    struct Case { std::string format; std::vector<const char*> texts; std::string expected; };
    // A placeholder is chosen by the single digit after its brace, so {12} inserts text 1. An
    // index without a text, or a name, inserts nothing. Double braces around an index come out as
    // single ones, while a bare {{ stays as it is.
    const Case kCases[] = {
        {"{1}-{0}", {"a", "b"}, "b-a"},
        {"{{0}}", {"a"}, "{0}"},
        {"{5}", {"a"}, ""},
        {"{{", {}, "{{"},
        {"{12}", {"a", "b"}, "b"},
        {"x{name}y", {"a"}, "xy"},
        {"x{0", {"a"}, "xa"},       // no closing brace: the rest is dropped
        {"a}b", {"z"}, "a}b"},
        {"{0}{0}{0}{0}", {"long text"}, "long textlong textlong textlong text"},
        {"{9}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "9"},
    };
    for (const Case& c : kCases)
    {
        // Slots that a case does not fill stay null, and a null is what ends the list of texts.
        const char* t[12] = {};
        for (size_t i = 0; i < c.texts.size(); ++i)
            t[i] = c.texts[i];
        EXPECT_EQ(FormatOrdered(c.format.c_str(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]), c.expected) << c.format;
    }
    // Eleven texts without the end marker: only ten are read.
    EXPECT_EQ(FormatOrdered("{0}{9}", "a", "1", "2", "3", "4", "5", "6", "7", "8", "j", "k"), "aj");
}

TEST(Word, AppendConcatAndTrim)
{
    EXPECT_EQ(Append("ab", std::string("cd")), "abcd");
    EXPECT_EQ(Append("ab", "cd"), "abcd");
    EXPECT_EQ(Append(std::string("ab"), ""), "ab");
    EXPECT_EQ(ConcatWithSeparator("a", ", ", "b"), "a, b");
    // The separator goes in only when both sides hold text.
    EXPECT_EQ(ConcatWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(ConcatWithSeparator("a", ", ", ""), "a");

    struct Case { const char* text; const char* set; const char* expected; };
    // The second string is a set of characters, stripped from the ends only: the blank inside "a
    // b" stays. An empty set strips nothing, and a text made up of the set alone becomes empty.
    const Case kCases[] = {{"  x  ", " ", "x"}, {"   ", " ", ""}, {"", " ", ""}, {"\t a b\n", " \t\n", "a b"}, {"xx", "", "xx"}};
    for (const Case& c : kCases)
        EXPECT_EQ(Trim(c.text, c.set), c.expected) << c.text;
}

TEST(Word, Split)
{
    struct Case { const char* text; int maxParts; std::vector<std::string> expected; };
    // Empty parts are dropped, and a limit of 0 or less means no limit. With a limit, the last
    // part is the unsplit rest, which starts right after one separator: "a,,b,c" in 2 parts gives
    // "a" and ",b,c". A dropped empty part does not use up the limit, so ",a,b" in 2 parts still
    // gives both letters.
    const Case kCases[] = {
        {"a,,b,c", 2, {"a", ",b,c"}},
        {",,", -1, {}},
        {"a,,b,c", 0, {"a", "b", "c"}},
        {",a,b,", 0, {"a", "b"}},
        {"a,b,c", 1, {"a,b,c"}},
        {",a,b", 2, {"a", "b"}},
        {"", 0, {}},
        {"abc", 0, {"abc"}},
    };
    for (const Case& c : kCases)
    {
        // The existing element shows that Split appends to the vector and does not clear it.
        std::vector<std::string> parts{"kept"};
        Split(c.text, ',', parts, c.maxParts);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(parts, expected) << c.text << " " << c.maxParts;
    }
    std::vector<std::string> parts;
    // Here the second argument is a set in which each character separates.
    Split("a b;c;;d", " ;", parts, 3);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c;;d"}));
}

TEST(Word, NewlineEscapesRoundTrip)
{
    struct Case { std::string decoded; std::string encoded; };
    // The backslash itself is escaped too; otherwise a text holding a backslash and an n would
    // decode to a newline.
    const Case kCases[] = {
        {"a\nb", "a\\nb"}, {"a\r\nb", "a\\r\\nb"}, {"back\\slash", "back\\\\slash"}, {"", ""}, {"plain", "plain"},
    };
    for (const Case& c : kCases)
    {
        std::string s = c.decoded;
        EncodeStringWithNewlines(s);
        EXPECT_EQ(s, c.encoded);
        DecodeStringWithNewlines(s);
        EXPECT_EQ(s, c.decoded);
    }

    struct DecodeCase { std::string in; std::string out; };
    // Decoding reads pairs from left to right. An unknown escape loses its backslash, but one at
    // the end or before a NUL is kept.
    const DecodeCase kDecode[] = {
        {"a\\qb", "aqb"}, {"ends\\", "ends\\"}, {"\\", "\\"},
        {std::string("a\\\0b", 4), std::string("a\\\0b", 4)}, {"\\\\\\n", "\\\n"},
    };
    for (const DecodeCase& c : kDecode)
    {
        std::string s = c.in;
        DecodeStringWithNewlines(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(Word, XORObfuscationRoundTrips)
{
    const unsigned char key[] = {1, 2};
    const unsigned char input[] = {0, 0, 0, 0xFF};
    unsigned char output[4];
    XORCrypt(key, 2, input, 4, output);
    // Each input byte is XORed with the sum of its key byte and its index. The sums are 1 + 0, 2 +
    // 1, 1 + 2 and 2 + 3, with the key starting over at index 2.
    const unsigned char expected[] = {1, 3, 3, 0xFF ^ 5};
    EXPECT_EQ(memcmp(output, expected, 4), 0);

    std::string hex, back;
    XOREncryptToHexString("key", "secret text", hex);
    EXPECT_EQ(hex.size(), 22u);
    XORDecryptFromHexString("key", hex, back);
    EXPECT_EQ(back, "secret text");
    XORDecryptFromHexString("key", ToUpper(hex) + "f", back); // upper case and an odd digit
    EXPECT_EQ(back, "secret text");

    // The index takes part modulo 256, and an empty key does not divide by zero.
    std::string longText(300, 'a');
    XOREncryptToHexString("", longText, hex);
    XORDecryptFromHexString("", hex, back);
    EXPECT_EQ(back, longText);
}

TEST(Word, PlatformStringsRoundTrip)
{
    struct Case { std::string text; std::string back; };
    // The last row holds C0 80, an overlong form of NUL that is not valid UTF-8, so the whole text
    // comes back empty, without its readable start.
    const Case kCases[] = {
        {"", ""}, {"plain", "plain"}, {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {std::string(3000, 'z').append("\xE2\x82\xAC"), std::string(3000, 'z').append("\xE2\x82\xAC")}, // past the stack buffer
        {"bad\xC0\x80", ""},
    };
    for (const Case& c : kCases)
    {
        CFStringRef string = StringToCFString(c.text);
        EXPECT_EQ(CFStringToString(string), c.back) << c.text.substr(0, 20);
        // The test owns the string it made. CFRelease must not be given null, hence the check.
        if (string)
            CFRelease(string);
    }
    EXPECT_EQ(CFStringToString(nullptr), "");
}
