/*
 * Checks who owns the characters of a UTF16String as it is borrowed, copied, converted, replaced
 * or handed a buffer. A borrowed string points into the script string's memory, while an owned one
 * has its own buffer, and the owns flag tells them apart. The helpers compare contents, buffer
 * alignment and the empty state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace
{
// Null text reads as an empty string here, so tests that care about the null pointer use
// ExpectEmpty.
std::u16string Units(const UTF16String& s)
{
    return s.text ? std::u16string(reinterpret_cast<const char16_t*>(s.text), size_t(s.length)) : std::u16string();
}

// The low four address bits are zero for a multiple of 16.
bool IsAligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

// The expected flag is a parameter because an empty string can be in either state: one built from
// "" owns nothing, one emptied by UTF8ToUTF16String still counts as owner.
void ExpectEmpty(const UTF16String& s, bool owns)
{
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.owns, owns);
}
}

TEST(UTF16String, BorrowsScriptCharactersWithoutCopying)
{
    MonoString* script = scripting_string_new("abc");
    UTF16String borrowed(script);
    EXPECT_FALSE(borrowed.owns);
    EXPECT_EQ(borrowed.length, 3);
    // The same address, not just equal characters, shows that nothing was copied.
    EXPECT_EQ(borrowed.text, reinterpret_cast<uint16_t*>(mono_string_chars(script)));

    ExpectEmpty(UTF16String(static_cast<MonoString*>(nullptr)), false);
    ExpectEmpty(UTF16String(scripting_string_new("")), false);
}

TEST(UTF16String, CopyOfBorrowedStringOwnsItsOwnUnits)
{
    MonoString* script = scripting_string_new("xyz");
    UTF16String borrowed(script);
    UTF16String copy(borrowed);
    ASSERT_TRUE(copy.owns);
    EXPECT_NE(copy.text, borrowed.text);
    EXPECT_TRUE(IsAligned16(copy.text));
    // The script string's characters are overwritten, as when the object dies.
    mono_string_chars(script)[0] = u'Q';
    EXPECT_EQ(Units(copy), u"xyz");
}

// The three input bytes become two units, since C3 A9 encodes the single character U+00E9.
TEST(UTF16String, ConvertsUTF8IntoAnOwnedBuffer)
{
    UTF16String s("h\xc3\xa9");
    EXPECT_TRUE(s.owns);
    EXPECT_EQ(s.length, 2);
    EXPECT_TRUE(IsAligned16(s.text));
    EXPECT_EQ(Units(s), u"h\u00e9");

    ExpectEmpty(UTF16String(""), false);

    // Illegal UTF-8 leaves an owned buffer with no units.
    UTF16String illegal("a\xc0\x80" "b");
    // C0 80 is an overlong form that UTF-8 forbids, and the valid "a" before it is dropped as
    // well. The literal is split because "b" would otherwise be read as another hex digit of the
    // escape.
    EXPECT_TRUE(illegal.owns);
    EXPECT_EQ(illegal.length, 0);
}

TEST(UTF16String, UTF8ToUTF16StringReplacesTheTarget)
{
    UTF16String target("old");
    UTF8ToUTF16String("new!", target);
    EXPECT_TRUE(target.owns);
    EXPECT_EQ(Units(target), u"new!");

    UTF8ToUTF16String("", target);
    ExpectEmpty(target, true);
}

// One string passes through the owned, empty, owned and borrowed states, each call replacing what
// it held before.
TEST(UTF16String, CopyStringOfEmptySourceFreesTheOldBuffer)
{
    UTF16String s("value");
    s.CopyString(UTF16String());
    ExpectEmpty(s, false);

    UTF16String other("abc");
    s.CopyString(other);
    EXPECT_TRUE(s.owns);
    EXPECT_EQ(Units(s), u"abc");

    s.BorrowString(scripting_string_new("borrowed"));
    EXPECT_FALSE(s.owns);
    EXPECT_EQ(Units(s), u"borrowed");
}

TEST(UTF16String, TakesOverAPreAllocatedBuffer)
{
    UTF16String s("replaced");
    uint16_t* buffer = AllocateUTF16Memory(4);
    EXPECT_TRUE(IsAligned16(buffer));
    buffer[0] = 'o';
    buffer[1] = 'k';
    // The string becomes the buffer's owner, so the test does not free it. The length is the count
    // passed in, 2, not the 4 units allocated.
    UTF16String_TakeOverPreAllocatedUTF16Bytes(&s, buffer, 2);
    EXPECT_EQ(s.text, buffer);
    EXPECT_TRUE(s.owns);
    EXPECT_EQ(Units(s), u"ok");
}

TEST(UTF16String, GetScriptingString)
{
    // A string without text gives a null script string, not an empty one.
    EXPECT_EQ(UTF16String().GetScriptingString(), nullptr);

    UTF16String text("hello");
    EXPECT_EQ(MonoStringToCpp(text.GetScriptingString()), "hello");

    // A 0 unit in the middle ends the script string there.
    UTF16String withZero("abcd");
    withZero.text[2] = 0;
    EXPECT_EQ(MonoStringToCpp(withZero.GetScriptingString()), "ab");
}

TEST(GUIContent, StartsEmpty)
{
    GUIContent content;
    ExpectEmpty(content.text, false);
    ExpectEmpty(content.tooltip, false);
    EXPECT_EQ(content.image, 0);
}
