/*
 * Puts texts on the clipboard and reads them back byte for byte, including multi-byte UTF-8 and a
 * newline.
 */
#include "PlatformDependent/OSX/CopyBuffer.h"
#include <gtest/gtest.h>
#include <cstdlib>

// The headless video driver keeps the clipboard inside the process.
TEST(CopyBufferTest, TextRoundTripsByteForByte)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const char* const kTexts[] = { "plain", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "two\nlines", "" };
    for (const char* text : kTexts)
    {
        SetCopyBuffer(text);
        EXPECT_EQ(GetCopyBuffer(), text);
    }
    // The explicit length 12 keeps the zero byte; reading stops there.
    SetCopyBuffer(std::string("before\0after", 12));
    EXPECT_EQ(GetCopyBuffer(), "before");
}
