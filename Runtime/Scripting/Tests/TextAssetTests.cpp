/*
 * Checks how a TextAsset filters text, which bytes it stores and how its type tree describes them.
 * Each test makes its own assets through NewTextAsset and destroys them at the end.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    TextAsset* NewTextAsset()
    {
        return static_cast<TextAsset*>(Object::Produce(TextAsset::GetClassIDStatic(), 0, kMemTextAsset, kObjectCreateRegisterLocked));
    }

    const TypeTreeIterator Child(const TypeTreeIterator& node, const char* name)
    {
        // Looks at direct children only; a missing name gives a null iterator, which callers test
        // before using the node.
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            if (std::string(child.Name()) == name)
                return child;
        return TypeTreeIterator();
    }
}

TEST(TextAsset, SetScriptKeepsUtf8AndRawBytesAndDropsHighBytesOfOtherText)
{
    struct Case { std::string text; bool raw; std::string expected; };
    // The "abc~" case needs a running runtime, because SetScript keeps every byte when there is no
    // domain. Literals are split after \xff since a following "b" would be read as another hex
    // digit.
    const Case kCases[] = {
        { "caf\xc3\xa9 \xe2\x98\xba", false, "caf\xc3\xa9 \xe2\x98\xba" },
        { "a\xff" "b\x80" "c\x7f" "~", false, "abc~" }, // 127 is above 126 too
        { "a\xff" "b", true, "a\xff" "b" },
        { "", false, "" },
    };
    // One asset serves all cases, so each call must also replace the previous text completely.
    TextAsset* asset = NewTextAsset();
    for (const Case& c : kCases)
    {
        asset->SetScript(c.text, c.raw);
        EXPECT_EQ(asset->GetScript(), c.expected) << c.text;
    }
    // 0xfe never occurs in UTF-8 and is above 126, so filtering leaves nothing.
    asset->SetScript(std::string("\xfe"));
    EXPECT_EQ(asset->GetScript(), "") << "the one-argument form is not raw";
    EXPECT_EQ(asset->GetScriptClassName(), "");
    DestroySingleObject(asset);
}

TEST(TextAsset, StoresTheBytesThenThePathEachWithItsCountAndAlignment)
{
    TextAsset* asset = NewTextAsset();
    // The explicit length keeps the embedded zero; without it the string would end after "ab".
    asset->SetScriptDontDirty(std::string("ab\0\xff" "e", 5));
    asset->SetPathName("");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*asset, &bytes, 0);
    // m_Name (empty), m_Script: 5 bytes and 3 of padding, m_PathName: an empty count and no padding.
    const uint8_t expected[] = { 0, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 0, 0xff, 'e', 0, 0, 0, 0, 0, 0, 0 };
    // 4 bytes of name, 4 + 5 + 3 of script and 4 of path make 20. The sizes must agree before
    // memcmp reads that many.
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);

    TextAsset* read = NewTextAsset();
    ReadObjectFromVector(read, bytes, 0);
    EXPECT_EQ(read->GetScript(), asset->GetScript()) << "any bytes, zero included, are kept";
    DestroySingleObject(read);
    DestroySingleObject(asset);
}

TEST(TextAsset, TheTypeTreeMarksTheScriptNodeAndAlignsBothStrings)
{
    TextAsset* asset = NewTextAsset();
    TypeTree tree;
    GenerateTypeTree(*asset, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "TextAsset");
    const TypeTreeIterator script = Child(tree.Root(), "m_Script");
    const TypeTreeIterator path = Child(tree.Root(), "m_PathName");
    ASSERT_FALSE(script.IsNull());
    ASSERT_FALSE(path.IsNull());
    // The 0xC000 bits are masked out to compare the remaining flags; 0x4000 is tested separately
    // on the Array node below.
    EXPECT_EQ(script.GetNode()->m_MetaFlag & ~0xC000u, 0x4000001u);
    EXPECT_EQ(path.GetNode()->m_MetaFlag & ~0xC000u, 0x1u);
    EXPECT_TRUE(Child(script, "Array").GetNode()->m_MetaFlag & 0x4000u);
    EXPECT_STREQ(Child(Child(script, "Array"), "data").Type(), "char");
    EXPECT_LT(script.GetIndex(), path.GetIndex()) << "the bytes come before the path";
    DestroySingleObject(asset);
}
