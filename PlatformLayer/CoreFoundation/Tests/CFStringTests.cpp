/*
 * Exercises creation, buffer limits and reference counting through the public calls alone. Byte
 * sequences are spelled as hex escapes, so the expected unit and byte counts can be worked out
 * from the literals.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "PlatformLayer/CoreFoundation/CFString.h"

namespace
{
// Reads into a buffer of the stated size and gives an empty string on failure, so callers look at
// ok to tell that from empty text.
std::string Read(CFStringRef string, CFIndex size, CFStringEncoding encoding, bool* ok)
{
    // Holds at least one byte even for size 0, while the call itself still gets the size asked
    // for. The 'x' filling would show up in the result if the terminator were missing.
    std::string buffer(size_t(size > 0 ? size : 1), 'x');
    *ok = CFStringGetCString(string, buffer.data(), size, encoding);
    return *ok ? std::string(buffer.c_str()) : std::string();
}
}

TEST(CFString, CreatesFromValidTextOnly)
{
    // For a case that must fail, length is 0, which is what the length call answers for null.
    struct Case { const char* text; CFStringEncoding encoding; bool created; CFIndex length; };
    const Case kCases[] = {
        {"", kCFStringEncodingUTF8, true, 0},
        {"plain", kCFStringEncodingASCII, true, 5},
        {"caf\xC3\xA9", kCFStringEncodingUTF8, true, 4},
        {"caf\xC3\xA9", kCFStringEncodingASCII, false, 0},
        {"\xF0\x9F\x98\x80", kCFStringEncodingUTF8, true, 2}, // one pair of units
        {"bad\xC0\x80", kCFStringEncodingUTF8, false, 0},
        {"cut\xE2\x82", kCFStringEncodingUTF8, false, 0},
        {"x", 0x0100, false, 0},                              // an encoding the layer does not know
    };
    for (const Case& c : kCases)
    {
        CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, c.text, c.encoding);
        EXPECT_EQ(string != nullptr, c.created) << c.text;
        EXPECT_EQ(CFStringGetLength(string), c.length) << c.text;
        // Runs for the null results as well, since releasing null does nothing.
        CFRelease(string);
    }
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFString, WritesIntoBuffersThatFit)
{
    // One, two and four bytes make seven in UTF-8. In UTF-16 the three characters take one, one
    // and two units.
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, "a\xC3\xA9\xF0\x9F\x98\x80", kCFStringEncodingUTF8);
    ASSERT_NE(string, nullptr);
    // The bound is three bytes for each of the four units, hence 12, more than the seven really
    // needed.
    CFIndex maximum = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8);
    EXPECT_EQ(maximum, 12);
    bool ok = false;
    EXPECT_EQ(Read(string, maximum + 1, kCFStringEncodingUTF8, &ok), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(ok);
    Read(string, 8, kCFStringEncodingUTF8, &ok); // exactly the seven bytes and the terminator
    EXPECT_TRUE(ok);
    Read(string, 7, kCFStringEncodingUTF8, &ok); // no room for the terminator
    EXPECT_FALSE(ok);
    // The buffer is ample here, so the failure comes from the characters outside ASCII.
    Read(string, 64, kCFStringEncodingASCII, &ok);
    EXPECT_FALSE(ok);
    Read(string, 0, kCFStringEncodingUTF8, &ok);
    EXPECT_FALSE(ok);
    CFRelease(string);

    CFStringRef ascii = CFStringCreateWithCString(kCFAllocatorDefault, "yes", kCFStringEncodingASCII);
    EXPECT_EQ(Read(ascii, 4, kCFStringEncodingASCII, &ok), "yes");
    EXPECT_TRUE(ok);
    Read(ascii, 3, kCFStringEncodingASCII, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(3, kCFStringEncodingASCII), 3);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(3, 0x0100), kCFNotFound);
    CFRelease(ascii);
}

TEST(CFString, RetainAndReleaseBalanceAcrossThreads)
{
    // This first reference is held until after the joins, so the count cannot reach zero while the
    // threads run.
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, "shared", kCFStringEncodingUTF8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([string] {
            for (int i = 0; i < 10000; ++i)
            {
                // Each thread retains before it releases, so its pairs cancel out and only the
                // first reference is left at the end.
                CFRetain(string);
                CFRelease(string);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CFStringGetLength(string), 6);
    CFRelease(string); // the last reference: freed, as the sanitizer build checks
    CFRelease(nullptr);
}
