/*
 * Checks rich text parsing from the smallest step up: recognising one tag, converting a colour
 * value, turning a whole string into a list of format changes, and applying that list to a format
 * stack. A change holds where its tag starts, how many characters to skip, flags for the fields it
 * sets and their values; a closing tag is a change with kFormatPop. The list follows the order of
 * the text, so pushing its entries one after another opens and closes formats correctly.
 */
#include <gtest/gtest.h>

#include <string>
#include "Runtime/TextRendering/TextFormatting.h"
#include "Runtime/TextRendering/UTF16String.h"

using namespace TextRenderingPrivate;

namespace
{
// Packs red into the top byte and alpha into the lowest, so opaque red reads as 0xff0000ff. The
// casts come before the shifts because a byte promoted to int could be shifted into the sign bit.
uint32_t RGBA(ColorRGBA32 c)
{
    return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | c.a;
}

// An empty result can mean text without tags or markup that was rejected; the list alone doesn't
// tell them apart.
TextFormatChanges Parse(const char* text)
{
    TextFormatChanges changes;
    GetFormatString(UTF16String(text), changes);
    return changes;
}
}

TEST(RichText, ColorTagAndItsPop)
{
    // "<color=red>" takes characters 0 to 10, "a" is 11, and "</color>" starts at 12 and is 8
    // long.
    TextFormatChanges changes = Parse("<color=red>a</color>b");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].startPosition, 0);
    EXPECT_EQ(changes[0].skipCharacters, 11);
    EXPECT_EQ(changes[0].flags, kFormatColor);
    EXPECT_EQ(RGBA(changes[0].format.color), 0xff0000ffu);
    EXPECT_EQ(changes[1].startPosition, 12);
    EXPECT_EQ(changes[1].skipCharacters, 8);
    EXPECT_EQ(changes[1].flags, kFormatPop | kFormatColor);

    // Neither tag names nor colour names depend on case, and an opening and closing tag may differ
    // in it.
    TextFormatChanges upper = Parse("<COLOR=RED>a</Color>");
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(RGBA(upper[0].format.color), 0xff0000ffu);
}

// Three or four digits are doubled one by one, so "#f008" becomes ff 00 00 88 and "#ff00" is red,
// green, blue 0, alpha 0. Without alpha digits the colour is opaque. A wrong digit count, an
// unknown name or an empty value gives opaque white, and "redd" shows that a name has to match in
// full.
TEST(RichText, HTMLColors)
{
    struct Case { const char* value; uint32_t expected; };
    const Case kCases[] = {
        {"#f00", 0xff0000ff}, {"#f008", 0xff000088}, {"#ff000080", 0xff000080}, {"#ff00", 0xffff0000},
        {"#ff000", 0xffffffff}, {"#00FF00", 0x00ff00ff}, {"DarkBlue", 0x0000a0ff}, {"magenta", 0xff00ffff},
        {"nocolor", 0xffffffff}, {"", 0xffffffff}, {"redd", 0xffffffff},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RGBA(ParseHTMLColor(c.value)), c.expected) << c.value;
}

TEST(RichText, QuotedValues)
{
    TextFormatChanges quoted = Parse("<color='blue'>x</color>");
    ASSERT_EQ(quoted.size(), 2u);
    EXPECT_EQ(RGBA(quoted[0].format.color), 0x0000ffffu);
    // Empty quotes still make a valid tag with its pop; the colour falls back to white.
    TextFormatChanges empty = Parse("<color=''>x</color>");
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(RGBA(empty[0].format.color), 0xffffffffu);
}

// On success the position moves to the character that ended the name: the ">" at 2 in "<b>", the
// "=" at 6 in "<color=", the space at 5 in "<quad ". On failure it must stay 0. A space after the
// name passes for quad but not for b, and a closing tag may not carry a value.
TEST(RichText, TagRecognition)
{
    struct Case { const char* text; int expectedTag; int endPosition; };
    const Case kCases[] = {
        {"<b>", 0, 2}, {"</b>", 0, 3}, {"<color=#ff0000>", 2, 6}, {"<quad x=0>", 5, 5}, {"<size=12 >", 3, 5},
        {"<br>", -1, 0}, {"<b >", -1, 0}, {"</color=red>", -1, 0}, {"< b>", -1, 0}, {"<b", -1, 0}, {"<", -1, 0},
        {"<b=1>", 0, 2}, {"<X>", 6, 2},
    };
    for (const Case& c : kCases)
    {
        UTF16String text(c.text);
        int position = 0;
        bool closing = false;
        EXPECT_EQ(GetTag(text, position, closing), c.expectedTag) << c.text;
        EXPECT_EQ(position, c.endPosition) << c.text;
    }
}

// One fault discards the changes of the whole string: in "<b>a</b><x>" the correct bold pair is
// lost as well, because the x is left open. Crossed tags count as a fault, while the same two tags
// properly nested give four changes.
TEST(RichText, InvalidMarkupLeavesTheStringLiteral)
{
    const char* const kInvalid[] = { "<b>x", "x</b>", "<b><i>x</b></i>", "<b>a</b><x>", "<width=3>", "</i>" };
    for (const char* text : kInvalid)
        EXPECT_TRUE(Parse(text).empty()) << text;
    EXPECT_TRUE(Parse("").empty());
    EXPECT_TRUE(Parse("plain text").empty());
    EXPECT_EQ(Parse("<b><i>x</i></b>").size(), 4u);
}

TEST(RichText, SizeMaterialAndOpenEquals)
{
    TextFormatChanges changes = Parse("<size=12 >a</size><material=abc>b</material><b=c</b>");
    // An opening tag and its pop make two entries each, so the openings are at 0, 2 and 4.
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[0].format.size, 12);
    EXPECT_EQ(changes[0].skipCharacters, 10);
    EXPECT_EQ(changes[2].flags, kFormatMaterial);
    // "abc" is no number, so the material stays 0 while the tag itself is still accepted.
    EXPECT_EQ(changes[2].format.material, 0);
    // "<b=" is a bold tag that ends at its "=".
    EXPECT_EQ(changes[4].flags, kFormatBold);
    EXPECT_EQ(changes[4].skipCharacters, 3);
}

// A quad has no closing tag, so the parser adds the pop itself. It carries the same flags plus
// kFormatPop and skips nothing, as the 63 characters of the tag belong to the first change. The x,
// y and width values add no flag of their own.
TEST(RichText, ImageQuadClosesItself)
{
    TextFormatChanges changes = Parse("a<quad material=2 size=40 color=#00ff00 x=0.25 y=0.5 maxwidth=2>");
    ASSERT_EQ(changes.size(), 2u);
    const TextFormatChange& image = changes[0];
    EXPECT_EQ(image.startPosition, 1);
    EXPECT_EQ(image.flags, kFormatImage | kFormatMaterial | kFormatSize | kFormatColor);
    EXPECT_EQ(image.format.material, 2);
    EXPECT_EQ(image.format.size, 40);
    EXPECT_EQ(RGBA(image.format.color), 0x00ff00ffu);
    EXPECT_FLOAT_EQ(image.format.imageRect.x, 0.25f);
    EXPECT_FLOAT_EQ(image.format.imageRect.y, 0.5f);
    EXPECT_FLOAT_EQ(image.format.imageRect.width, 2.0f);
    // No height is given, so it keeps its default of 1.
    EXPECT_FLOAT_EQ(image.format.imageRect.height, 1.0f);
    EXPECT_EQ(image.skipCharacters, 63);
    EXPECT_EQ(changes[1].flags, image.flags | kFormatPop);
    EXPECT_EQ(changes[1].skipCharacters, 0);

    // A value that does not convert leaves the field as it was.
    TextFormatChanges bad = Parse("<quad width=abc>");
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_FLOAT_EQ(bad[0].format.imageRect.width, 1.0f);
}

// PushFormat takes openings and pops alike, so the ten changes can be fed in as they come. Fields
// a tag doesn't set are inherited: after the fifth push the innermost format has style 3, from
// bold and italic together, as well as the colour, size and material.
TEST(RichText, FormatStackAppliesAndPops)
{
    FormatStack stack(0, ColorRGBA32(1, 2, 3, 4), 0);
    TextFormatChanges changes = Parse("<b><i><color=red><size=20><material=3>x</material></size></color></i></b>");
    ASSERT_EQ(changes.size(), 10u);
    for (size_t i = 0; i < 5; ++i)
        stack.PushFormat(changes[i]);
    EXPECT_EQ(stack.Current().style, 3);
    EXPECT_EQ(RGBA(stack.Current().color), 0xff0000ffu);
    EXPECT_EQ(stack.Current().size, 20);
    EXPECT_EQ(stack.Current().material, 3);
    for (size_t i = 5; i < 10; ++i)
        stack.PushFormat(changes[i]);
    // Depth 1 is the base format given to the constructor, which the pops must leave in place.
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Current().style, 0);
    EXPECT_EQ(RGBA(stack.Current().color), 0x01020304u);
}
