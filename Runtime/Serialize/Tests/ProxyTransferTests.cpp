/*
 * Checks the type trees that ProxyTransfer builds when a value's Transfer method runs through it:
 * names, types, byte sizes, flags, indices and offsets. Small structs with known layouts go
 * through GenerateTree, which resets the tree, opens the root "Base", runs Transfer and closes the
 * root again. The result is then compared as a whole text dump, or node by node through dotted
 * paths handed to Child. The last two tests instead drive the proxy by hand and build the tree of
 * an engine GameObject.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    struct OneString
    {
        std::string m_Text;
        static const char* GetTypeString() { return "OneString"; }
        template<class T> void Transfer(T& t) { t.Transfer(m_Text, "m_Text"); }
    };

    struct IntFloat
    {
        int i = 0;
        float f = 0;
        std::vector<int> list;
        bool withList = false;
        static const char* GetTypeString() { return "IntFloat"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(i, "i");
            t.Transfer(f, "f");
            // The condition is evaluated while the tree is built, so two values of this one type
            // can give two different trees.
            if (withList)
                t.Transfer(list, "list");
        }
    };

    struct Inner
    {
        int value = 0;
        static const char* GetTypeString() { return "Inner"; }
        template<class T> void Transfer(T& t) { t.Transfer(value, "value", kHideInEditorMask); }
    };

    struct Flagged
    {
        Inner inner;
        int numbered = 0;
        int unnumbered = 0;
        int after = 0;
        bool flag = false;
        Vector3f position;
        PPtr<Object> pointer;
        static const char* GetTypeString() { return "Flagged"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(inner, "inner", kDontAnimate);
            t.Transfer(numbered, "numbered");
            t.Transfer(unnumbered, "unnumbered", kTransferUsingFlowMappingStyle);
            t.Transfer(after, "after");
            t.Transfer(flag, "flag");
            // Align marks the field transferred just before it, so it has to stay directly behind
            // flag.
            t.Align();
            t.Transfer(position, "position");
            t.Transfer(pointer, "pointer");
        }
    };

    // Array levels are spelled out in the path, as in "list.Array". A path that leads nowhere
    // gives an iterator whose IsNull() is true, so test that before using GetNode() on a field
    // that may be absent.
    TypeTreeIterator Child(const TypeTreeIterator& it, const char* path) { return FindAttributeInTypeTreeNoArrays(it, path); }
}

TEST(ProxyTransfer, DumpOfAOneStringClass)
{
    OneString value;
    TypeTree tree;
    GenerateTree(value, tree);
    // 32768 is 0x8000, which passes up from an aligned descendant; 16385 is 0x4001, the align bit
    // plus 0x1. The length of a string varies, so it and the nodes above it have size -1, while
    // data has the size of one char.
    EXPECT_EQ(tree.DebugText(),
              "Base Type:OneString ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
              "\tm_Text Type:string ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
              "\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 2)\n"
              "\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 3)\n"
              "\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 4)\n");
    EXPECT_EQ(tree.GetNode(0).m_Index, 0);
    EXPECT_EQ(tree.GetNode(0).m_MetaFlag, 0x8000u) << "the root has only what alignment gave it";
}

TEST(ProxyTransfer, ByteSizesAddUpUntilSomethingVaries)
{
    IntFloat fixed;
    TypeTree tree;
    GenerateTree(fixed, tree);
    EXPECT_EQ(tree.GetNode(0).m_ByteSize, 8);
    IntFloat withList;
    withList.withList = true;
    // The tree is reset before it is filled, so it can be reused. One array of unknown length is
    // enough to turn the root's 4 + 4 = 8 bytes into -1.
    GenerateTree(withList, tree);
    EXPECT_EQ(tree.GetNode(0).m_ByteSize, -1);
    EXPECT_EQ(Child(tree.Root(), "list").GetNode()->m_ByteSize, -1);
    EXPECT_EQ(Child(tree.Root(), "list.Array").GetNode()->m_IsArray, 1);
}

TEST(ProxyTransfer, FlagsNumbersOffsetsAndAlignment)
{
    Flagged value;
    TypeTree tree;
    GenerateTree(value, tree, kDontNumberFlaggedFields);
    const TypeTreeIterator root = tree.Root();
    // Masks add up on the way down: 0x800 from kDontAnimate on inner, plus 0x1 from
    // kHideInEditorMask on value itself.
    EXPECT_EQ(Child(root, "inner.value").GetNode()->m_MetaFlag, 0x801u);

    struct Case { const char* path; int index; };
    // Numbers run depth first from the root's 0. The flow mapping flag on unnumbered gives it -1
    // under kDontNumberFlaggedFields, and it uses up no number, so after gets 4 and not 5.
    const Case kIndices[] = { { "inner", 1 }, { "inner.value", 2 }, { "numbered", 3 }, { "unnumbered", -1 }, { "after", 4 } };
    for (const Case& c : kIndices)
        EXPECT_EQ(Child(root, c.path).GetNode()->m_Index, c.index) << c.path;

    const TypeTreeIterator flag = Child(root, "flag");
    EXPECT_EQ(flag.GetNode()->m_ByteSize, 1);
    EXPECT_EQ(flag.GetNode()->m_MetaFlag, uint32_t(kAlignBytesFlag));
    EXPECT_TRUE(root.GetNode()->m_MetaFlag & kAnyChildUsesAlignBytesFlag);

    // Flagged passes no mask for position, so this bit comes from the transfer of the vector
    // itself.
    EXPECT_EQ(Child(root, "position").GetNode()->m_MetaFlag, 0x200000u);
    const TypeTreeIterator pointer = Child(root, "pointer");
    EXPECT_STREQ(pointer.Type(), "PPtr<Object>");
    // The stored form counts here: 4 bytes of m_FileID plus 8 bytes of m_PathID.
    EXPECT_EQ(pointer.GetNode()->m_ByteSize, 12);
    EXPECT_STREQ(Child(root, "pointer.m_FileID").Type(), "int");
    EXPECT_STREQ(Child(root, "pointer.m_PathID").Type(), "SInt64");
    EXPECT_EQ(Child(root, "pointer.m_PathID").GetNode()->m_MetaFlag, 0x1u);

    // The index member holds an expected byte offset this time. y lies one float behind the start
    // of position, hence the + 4. m_FileID has no place in the object's memory, and its -1
    // compares as 0xFFFFFFFF.
    const Case kOffsets[] = {
        { "inner", int(offsetof(Flagged, inner)) }, { "after", int(offsetof(Flagged, after)) },
        { "position.y", int(offsetof(Flagged, position) + 4) }, { "pointer.m_FileID", -1 },
    };
    for (const Case& c : kOffsets)
        EXPECT_EQ(Child(root, c.path).ByteOffset(), uint32_t(c.index)) << c.path;
}

TEST(ProxyTransfer, TypelessBlock)
{
    TypeTree tree;
    // No object stands behind this tree, so the address is null and the size 0, and the root must
    // be opened and closed here by hand.
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.BeginTransfer("Base", "Block", nullptr, 0);
    unsigned count = 0;
    proxy.TransferTypeless(&count, "image", kHideInEditorMask);
    proxy.EndTransfer();
    // A typeless block has no Array child as the string has: image is the array node itself,
    // directly above size and data.
    EXPECT_EQ(tree.DebugText(),
              "Base Type:Block ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
              "\timage Type:TypelessData ByteSize:-1 MetaFlag:16385 IsArray (node index: 1)\n"
              "\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 2)\n"
              "\t\tdata Type:UInt8 ByteSize:1 MetaFlag:1 (node index: 3)\n");
}

TEST(ProxyTransfer, GameObjectTree)
{
    Object* object = Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ASSERT_NE(object, nullptr);
    TypeTree tree;
    GenerateTypeTree(*object, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "GameObject");
    EXPECT_EQ(root.GetNode()->m_Version, 4);
    // The list holds pairs, so the path passes the array, its element and then the pair's second
    // half, which is the pointer.
    const TypeTreeIterator component = Child(root, "m_Component.Array.data.second");
    ASSERT_FALSE(component.IsNull());
    EXPECT_STREQ(component.Type(), "PPtr<Component>");
    // Masking first demands the bits 0x10000, 0x40 and 0x1 together but lets the node carry
    // others.
    EXPECT_EQ(component.GetNode()->m_MetaFlag & 0x10041u, 0x10041u);
    EXPECT_STREQ(Child(root, "m_Name").Type(), "string");
    EXPECT_EQ(Child(root, "m_Layer").ByteOffset() != 0xFFFFFFFFu, true) << "fields inside the object have offsets";

    TypeTree copyTree;
    GenerateTypeTree(*object, copyTree, kIgnoreGameObjectComponentLinks);
    EXPECT_TRUE(Child(copyTree.Root(), "m_Component").IsNull());
    DestroySingleObject(object);
}
