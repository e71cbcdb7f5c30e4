/*
 * Checks type trees from building through storing, reading, comparing and navigating. Most tests
 * build a tree with GenerateTree from Empty or Sample, or by hand with AddChild, then write it
 * with BlobWrite and read it back. Older stored forms are produced by LegacyWriter, so the reader
 * is tested against bytes laid out here and not against its own writer. The rejection tests damage
 * or cut such data and use a TestLogCapture declared just before the read, so the count covers
 * that one case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // A type without fields gives a tree of the root alone, which lets the string test count exact
    // bytes.
    struct Empty
    {
        static const char* GetTypeString() { return "Empty"; }
        template<class T> void Transfer(T&) {}
    };

    // Mixes a fixed-size field with a string and a vector, so its tree has both nodes of known
    // size and nested array nodes.
    struct Sample
    {
        int count = 0;
        std::string label;
        std::vector<float> weights;
        int meta = 0;
        // Not a field of the tree: it is handed over as the flags of "meta", so a test can change
        // that node's flags without changing the layout.
        int metaFlags = 0;
        static const char* GetTypeString() { return "Sample"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(count, "count");
            t.Transfer(label, "label");
            t.Transfer(weights, "weights");
            t.Transfer(meta, "meta", metaFlags);
        }
    };

    // Writes nodes in the legacy stored form, one call per node, children after.
    struct LegacyWriter
    {
        // The form depends on version: 2 has an extra integer after the byte size, and 3 leaves
        // out the index and meta flags. After its two strings a node thus takes 28 bytes in
        // version 2, 16 in version 3 and 24 in version 9. The caller must write as many child
        // nodes as it announced, unless the mismatch is what it tests.
        Bytes data{ kMemTempAlloc };
        int version;
        bool swap;

        void Int(int32_t v)
        {
            // Works on the unsigned value, so that negative numbers such as -1 keep their bit
            // pattern through the swap.
            uint32_t u = uint32_t(v);
            if (swap)
                u = __builtin_bswap32(u);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&u);
            data.insert(data.end(), p, p + 4);
        }
        // The + 1 stores the terminating zero, which marks where the string ends, as no length is
        // written.
        void Text(const char* s) { data.insert(data.end(), reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s) + strlen(s) + 1); }
        void Node(const char* type, const char* name, int byteSize, int index, bool isArray, int nodeVersion, int metaFlags, int children)
        {
            Text(type);
            Text(name);
            Int(byteSize);
            if (version == 2)
                Int(0);
            if (version != 3)
                Int(index);
            Int(isArray ? 1 : 0);
            Int(nodeVersion);
            if (version != 3)
                Int(metaFlags);
            Int(children);
        }
    };

    // Counts messages, not occurrences: a message holding the text twice adds one.
    int CountContaining(const TestLogCapture& log, const std::string& text)
    {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(text) != std::string::npos;
        return count;
    }

    const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";
}

// A tree is not empty after construction. The root exists with byte size and index -1, and its
// byte offset of 0xFFFFFFFF stands for no recorded position in an object.
TEST(TypeTree, NewTreeHasOneDefaultRoot)
{
    TypeTree tree;
    ASSERT_EQ(tree.GetNodeCount(), 1);
    const TypeTreeNode& root = tree.GetNode(0);
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    EXPECT_STREQ(tree.Root().Name(), "");
    EXPECT_TRUE(tree.Root().Children().IsNull());
    EXPECT_TRUE(tree.Root().Father().IsNull());
    EXPECT_EQ(tree.Root().ByteOffset(), 0xFFFFFFFFu);
}

// A string offset with the top bit set points into the shared common strings, one without it into
// the tree's own buffer. "int" is common, so its offset is 0x80000000 | 222, while "Empty" sits at
// 0 in the own buffer.
TEST(TypeTree, StringsComeFromTheCommonBufferOrOnceFromTheTreesOwn)
{
    Empty empty;
    TypeTree tree;
    GenerateTree(empty, tree);
    Bytes blob(kMemTempAlloc);
    tree.BlobWrite(blob, false);
    // 8 header bytes, 24 for the node and 6 for "Empty" with its terminator make 38.
    EXPECT_EQ(blob.size(), 8u + 24u + 6u) << "one node, \"Empty\" in the own buffer, \"Base\" common";

    TypeTreeIterator a = tree.AddChild(tree.Root());
    TypeTreeIterator b = tree.AddChild(tree.Root());
    tree.AssignTypeString(a, "int");
    tree.AssignTypeString(b, "Empty");
    tree.AssignNameString(a, "Uncommon");
    tree.AssignNameString(b, "Uncommon");
    EXPECT_EQ(tree.GetNode(a.GetIndex()).m_TypeStrOffset, 0x80000000u | 222u);
    EXPECT_EQ(tree.GetNode(b.GetIndex()).m_TypeStrOffset, 0u) << "the root's type string is reused";
    EXPECT_EQ(tree.GetNode(a.GetIndex()).m_NameStrOffset, tree.GetNode(b.GetIndex()).m_NameStrOffset);
    // "Empty" takes 6 bytes and "Uncommon" 9. Assigning either a second time adds nothing, so the
    // buffer ends at 15.
    EXPECT_EQ(tree.GetStringBuffer().size(), 6u + 9u);
}

TEST(TypeTree, BlobFormRoundTripsInBothByteOrders)
{
    Sample sample;
    TypeTree tree;
    GenerateTree(sample, tree);
    for (bool swap : { false, true })
    {
        Bytes blob(kMemTempAlloc);
        tree.BlobWrite(blob, swap);
        const uint8_t* cursor = blob.data();
        TypeTree read;
        // Version 15 makes ReadTypeTree take the blob form; the tests below use 2, 3 and 9 for the
        // node-by-node form.
        ASSERT_TRUE(ReadTypeTree(read, cursor, blob.data() + blob.size(), 15, swap)) << swap;
        // The reader must stop exactly at the end of the blob, because a caller goes on reading
        // from the cursor.
        EXPECT_EQ(cursor, blob.data() + blob.size());
        EXPECT_EQ(read.DebugText(), tree.DebugText()) << swap;
        EXPECT_TRUE(IsStreamedBinaryCompatibleAndIndices(read.Root(), tree.Root()));
    }
    Bytes native(kMemTempAlloc), swapped(kMemTempAlloc);
    tree.BlobWrite(native, false);
    tree.BlobWrite(swapped, true);
    // The last byte of a swapped 32-bit value equals the first byte of the native one. Node data
    // begins at byte 8 with a 16-bit version, followed by the level at offset 2, which has no byte
    // order to swap.
    EXPECT_EQ(swapped[3], native[0]) << "the node count is stored big-endian";
    EXPECT_EQ(swapped[8 + 1], native[8 + 0]) << "versions swap as 16-bit values";
    EXPECT_EQ(swapped[8 + 2], native[8 + 2]) << "levels are single bytes";
}

// A failed read must leave both the cursor and the tree as they were. Data that is too short fails
// silently, while data that is long enough but inconsistent also logs the header error.
TEST(TypeTree, BlobReadRejectsShortOrMalformedData)
{
    ExpectLogged provoked1(LogType_Error, "Fatal error while reading file. Header is invalid!");
    Sample sample;
    TypeTree tree;
    GenerateTree(sample, tree);
    Bytes blob(kMemTempAlloc);
    tree.BlobWrite(blob, false);
    const size_t stringsStart = 8 + size_t(tree.GetNodeCount()) * 24;

    // One byte at offset is replaced by value, and length is how much of the data the reader is
    // told about. The offsets follow the layout: 8 + 24 + 2 is byte 34, the level of the second
    // node.
    struct Case { const char* what; size_t offset; int value; size_t length; bool logs; }; // value -1: unchanged
    // For the huge count, byte 3 is the top byte of the little-endian node count, so 0x40 adds
    // 0x40000000 nodes. Times 24 that is a multiple of 2^32, so a size computed in 32 bits would
    // wrap back to the real one and seem to fit.
    const Case kCases[] = {
        { "truncated", 0, -1, blob.size() - 1, false },
        { "no header", 0, -1, 7, false },
        { "root below level 0", 8 + 2, 1, blob.size(), true },
        { "level jumps by two", 8 + 24 + 2, 2, blob.size(), true },
        { "second root", 8 + 24 + 2, 0, blob.size(), true },
        { "unterminated strings", blob.size() - 1, 'x', blob.size(), true },
        { "huge node count", 3, 0x40, blob.size(), false },
    };
    for (const Case& c : kCases)
    {
        Bytes damaged(blob, kMemTempAlloc);
        if (c.value >= 0)
            damaged[c.offset] = uint8_t(c.value);
        TypeTree read;
        const std::string before = read.DebugText();
        const uint8_t* cursor = damaged.data();
        TestLogCapture log;
        EXPECT_FALSE(read.BlobRead(cursor, damaged.data() + c.length, 15, false)) << c.what;
        EXPECT_EQ(cursor, damaged.data()) << c.what;
        EXPECT_EQ(read.DebugText(), before) << c.what << ": the tree is unchanged";
        EXPECT_EQ(CountContaining(log, kHeaderInvalid), c.logs ? 1 : 0) << c.what;
    }
    // Shows that the blob has string bytes after its nodes, so the case that overwrites the last
    // byte really hits a string terminator.
    EXPECT_GT(blob.size(), stringsStart);
}

// Building and writing accept both shapes, and the limits are applied on reading. The chain puts
// its last node at level kMaxDepth + 1, counting the root as 0, and the flat tree gives the root
// one child more than kMaxChildren.
TEST(TypeTree, BlobReadRejectsTreesDeeperOrWiderThanAllowed)
{
    ExpectLogged provoked1(LogType_Error, "Fatal error while reading file. Header is invalid!");
    for (int shape = 0; shape < 2; ++shape)
    {
        TypeTree tree;
        if (shape == 0)
        {
            TypeTreeIterator it = tree.Root();
            for (int depth = 0; depth < TypeTree::kMaxDepth + 1; ++depth)
                it = tree.AddChild(it);
        }
        else
        {
            for (int i = 0; i < TypeTree::kMaxChildren + 1; ++i)
                tree.AddChild(tree.Root());
        }
        Bytes blob(kMemTempAlloc);
        tree.BlobWrite(blob, false);
        const uint8_t* cursor = blob.data();
        TypeTree read;
        TestLogCapture log;
        EXPECT_FALSE(read.BlobRead(cursor, blob.data() + blob.size(), 15, false)) << shape;
        EXPECT_EQ(CountContaining(log, kHeaderInvalid), 1);
    }
}

// Reads the same three nodes in three versions and two byte orders, six runs in all. The old type
// names SInt32 and UInt32 come back as "int" and "unsigned int".
TEST(TypeTree, LegacyFormsByVersion)
{
    for (int version : { 2, 3, 9 })
    {
        for (bool swap : { false, true })
        {
            LegacyWriter w{ Bytes(kMemTempAlloc), version, swap };
            w.Node("Legacy", "Base", 8, 0, false, 2, 0x8000, 2);
            w.Node("SInt32", "count", 4, 1, false, 1, 0x4001, 0);
            w.Node("UInt32", "mask", 4, 2, false, 1, 0x10, 0);
            const uint8_t* cursor = w.data.data();
            TypeTree tree;
            ASSERT_TRUE(ReadTypeTree(tree, cursor, w.data.data() + w.data.size(), version, swap)) << version;
            EXPECT_EQ(cursor, w.data.data() + w.data.size());
            ASSERT_EQ(tree.GetNodeCount(), 3);
            EXPECT_STREQ(TypeTreeIterator(&tree, 1).Type(), "int");
            EXPECT_STREQ(TypeTreeIterator(&tree, 2).Type(), "unsigned int");
            EXPECT_EQ(tree.GetNode(0).m_Version, 2);
            // Version 3 stores neither index nor meta flags, so the node keeps the defaults -1 and
            // 0.
            EXPECT_EQ(tree.GetNode(1).m_Index, version == 3 ? -1 : 1) << version;
            EXPECT_EQ(tree.GetNode(1).m_MetaFlag, version == 3 ? 0u : 0x4001u) << version;
        }
    }
}

TEST(TypeTree, LegacyReadStopsAtDepthWidthAndEndOfData)
{
    ExpectLogged provoked1(LogType_Error, "Fatal error while reading file. Header is invalid!");
    // A chain of depth nodes with one child each is followed by a leaf that announces children,
    // and cut bytes are dropped from the end.
    struct Case { const char* what; int depth; int children; size_t cut; bool logs; };
    const Case kCases[] = {
        { "deeper than 50", 51, 0, 0, true },
        { "5001 children", 0, 5001, 0, true },
        { "negative child count", 0, -1, 0, true },
        { "cut inside a name", 3, 0, 3, false },
    };
    for (const Case& c : kCases)
    {
        LegacyWriter w{ Bytes(kMemTempAlloc), 9, false };
        for (int i = 0; i < c.depth; ++i)
            w.Node("Level", "n", -1, i, false, 1, 0, 1);
        w.Node("Level", "leaf", -1, 0, false, 1, 0, c.children);
        // At most 10 of the announced children are written. With 5001 announced, the reader must
        // refuse the count itself: running out of data would fail without the logged error.
        for (int i = 0; i < c.children && i < 10; ++i)
            w.Node("int", "x", 4, 0, false, 1, 0, 0);
        // A version 9 node ends with its child count, so a cut of 3 leaves one byte of the leaf's
        // last integer.
        const size_t length = w.data.size() - c.cut;
        const uint8_t* cursor = w.data.data();
        TypeTree tree;
        TestLogCapture log;
        EXPECT_FALSE(ReadTypeTree(tree, cursor, w.data.data() + length, 9, false)) << c.what;
        EXPECT_EQ(CountContaining(log, kHeaderInvalid), c.logs ? 1 : 0) << c.what;
        // Reading may stop with part of the tree built, but not with more than the root and
        // kMaxDepth levels below it.
        EXPECT_LE(tree.GetNodeCount(), TypeTree::kMaxDepth + 1) << c.what;
    }
}

// This form puts the version in front of the nodes, so the reader learns the layout from the data
// and not from an argument.
TEST(TypeTree, VersionedVectorForm)
{
    LegacyWriter w{ Bytes(kMemTempAlloc), 9, false };
    w.Int(9);
    w.Node("Thing", "Base", 0, 0, false, 1, 0, 0);
    const uint8_t* cursor = w.data.data();
    TypeTree tree;
    EXPECT_TRUE(ReadVersionedTypeTreeFromVector(tree, cursor, w.data.data() + w.data.size(), false));
    EXPECT_STREQ(tree.Root().Type(), "Thing");
    // The first read left the cursor at the end, so this range is empty. The call fails and also
    // clears what the first read put in the tree.
    EXPECT_FALSE(ReadVersionedTypeTreeFromVector(tree, cursor, cursor, false)) << "at the end of the data";
    EXPECT_EQ(tree.GetNodeCount(), 1);
    EXPECT_STREQ(tree.Root().Type(), "") << "reset to a default node";
}

// Alignment changes where the following bytes lie in a stream, so it must match. A flag such as
// kDontAnimate leaves the layout alone and is ignored.
TEST(TypeTree, CompatibilityComparesAlignmentButNotOtherMetaBits)
{
    Sample a, b, c;
    b.metaFlags = kDontAnimate;
    TypeTree ta, tb, tc;
    GenerateTree(a, ta);
    GenerateTree(b, tb);
    EXPECT_TRUE(IsStreamedBinaryCompatible(ta.Root(), tb.Root()));
    GenerateTree(c, tc);
    // The flag is set on the finished tree, so alignment is the one difference between ta and tc.
    tc.GetNode(FindAttributeInTypeTreeNoArrays(tc.Root(), "meta").GetIndex()).m_MetaFlag |= kAlignBytesFlag;
    EXPECT_FALSE(IsStreamedBinaryCompatible(ta.Root(), tc.Root()));

    LegacyWriter w{ Bytes(kMemTempAlloc), 9, false };
    w.Node("Pair", "Base", 8, 0, false, 1, 0, 2);
    w.Node("SInt32", "count", 4, 1, false, 1, 0, 0);
    w.Node("float", "f", 4, 2, false, 1, 0, 0);
    const uint8_t* cursor = w.data.data();
    TypeTree legacy;
    ASSERT_TRUE(ReadTypeTree(legacy, cursor, w.data.data() + w.data.size(), 9, false));
    TypeTree generated;
    TypeTreeIterator count = generated.AddChild(generated.Root());
    TypeTreeIterator f = generated.AddChild(generated.Root());
    generated.AssignTypeString(generated.Root(), "Pair");
    generated.AssignNameString(generated.Root(), "Base");
    generated.AssignTypeString(count, "int");
    generated.AssignNameString(count, "count");
    generated.AssignTypeString(f, "float");
    generated.AssignNameString(f, "f");
    // Sizes are set by hand to equal those of the legacy nodes: 4 + 4 = 8 for the root.
    generated.GetNode(0).m_ByteSize = 8;
    generated.GetNode(1).m_ByteSize = 4;
    generated.GetNode(2).m_ByteSize = 4;
    EXPECT_TRUE(IsStreamedBinaryCompatible(legacy.Root(), generated.Root())) << "a stored SInt32 is an int";
}

// In node order the levels are 0, 1, 2, 1, 2. A search from inner for the next node of level 2
// must stop at second, whose level 1 ends the subtree, and not run on to cousin.
TEST(TypeTree, NavigationStaysUnderItsParent)
{
    TypeTree tree;
    TypeTreeIterator first = tree.AddChild(tree.Root());
    TypeTreeIterator inner = tree.AddChild(first);
    TypeTreeIterator second = tree.AddChild(tree.Root());
    TypeTreeIterator cousin = tree.AddChild(second);
    EXPECT_TRUE(inner.Next().IsNull()) << "the later node at the same level has another parent";
    EXPECT_EQ(first.Next(), second);
    EXPECT_EQ(cousin.Father(), second);
    EXPECT_EQ(first.Last(), second);
    EXPECT_EQ(GetTypeChildrenCount(tree.Root()), 2);
    EXPECT_TRUE(TypeTreeIterator().Next().IsNull());
}

TEST(TypeTree, Utilities)
{
    Sample sample;
    TypeTree tree;
    GenerateTree(sample, tree);
    // Gives the position of the first dot, or the length of the string when there is none.
    EXPECT_EQ(FindTypeTreeSeperator("a.b"), 1);
    EXPECT_EQ(FindTypeTreeSeperator("abc"), 3);
    EXPECT_STREQ(FindAttributeInTypeTreeNoArrays(tree.Root(), "label.Array.size").Type(), "int");
    EXPECT_TRUE(FindAttributeInTypeTreeNoArrays(tree.Root(), "labe").IsNull()) << "names match in full";
    EXPECT_STREQ(GetContainerElementType(FindAttributeInTypeTreeNoArrays(tree.Root(), "weights")).Type(), "float");
    EXPECT_TRUE(GetContainerElementType(FindAttributeInTypeTreeNoArrays(tree.Root(), "count")).IsNull());
    const int32_t stored = 17;
    // The size is taken from the start of the given data, where a stored container keeps its
    // element count.
    EXPECT_EQ(GetContainerArraySize(tree.Root(), &stored), 17);

    // A "$" after the bracket marks a script class. Each extractor returns an empty string for the
    // other's kind, for an empty name and for a type that is no PPtr.
    struct Case { const char* type; const char* cls; const char* mono; };
    const Case kCases[] = {
        { "PPtr<Texture>", "Texture", "" }, { "PPtr<$Enemy>", "", "Enemy" }, { "PPtr<>", "", "" },
        { "PPtr<$>", "", "" }, { "int", "", "" }, { "PPtr<A>", "A", "" },
    };
    for (const Case& c : kCases)
    {
        TypeTree t;
        t.AssignTypeString(t.Root(), c.type);
        EXPECT_EQ(ExtractPPtrClassName(t.Root()), c.cls) << c.type;
        EXPECT_EQ(ExtractMonoPPtrClassName(t.Root()), c.mono) << c.type;
    }

    std::string path;
    GetTypePath(FindAttributeInTypeTreeNoArrays(tree.Root(), "label.Array"), path);
    EXPECT_NE(path.find("label (string)"), std::string::npos) << path;
}

// The range is half open: 1 to 3 takes children 1 and 2, "label" and "weights", with everything
// below them. The root's type comes along too.
TEST(TypeTree, AppendChildrenRangeCopiesSubTreesAndRenumbers)
{
    Sample sample;
    TypeTree source;
    GenerateTree(sample, source);
    TypeTree copy;
    copy.AppendChildrenRange(source.Root(), 1, 3, true);
    EXPECT_STREQ(copy.Root().Type(), "Sample");
    ASSERT_EQ(GetTypeChildrenCount(copy.Root()), 2);
    EXPECT_STREQ(copy.Root().Children().Name(), "label");
    EXPECT_STREQ(copy.Root().Children().Next().Name(), "weights");
    EXPECT_EQ(copy.GetNode(0).m_ByteSize, -1);
    // In the source "count" comes before "label", so copied numbers would no longer match
    // positions. With renumbering, "label" gets 1.
    for (int i = 0; i < copy.GetNodeCount(); ++i)
        EXPECT_EQ(copy.GetNode(i).m_Index, i);

    TypeTree all;
    all.AppendChildren(source.Root());
    // The source root takes the place of the default root. Were it added below, there would be one
    // node more.
    EXPECT_EQ(all.GetNodeCount(), source.GetNodeCount());
}
