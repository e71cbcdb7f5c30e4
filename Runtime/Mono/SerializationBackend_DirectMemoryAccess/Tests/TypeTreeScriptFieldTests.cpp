/*
 * Checks the type tree generated for script fields, then uses such trees to read serialized data
 * back by field name. The layout tests walk a generated tree and compare names, types, sizes and
 * flags with literal values. The reading tests write one script instance as a plain stream,
 * describe those bytes with the writer's own tree, and read them into a second instance, which may
 * be of another class. Number converters are shared state, so a test that relies on them asks for
 * them before it reads.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

namespace
{
    void EnsureStdConverters()
    {
        // One converter stands for the whole set: if int to float is found, registration has
        // already run and is not repeated.
        if (FindConverter("int", "float") == nullptr)
            InitializeStdConverters();
    }

    // Written by one script class with its tree, read into an instance of another.
    void ReadAcrossVersions(ScriptFields& source, ScriptFields& target)
    {
        TypeTree tree;
        // The tree has to come from the source, since it describes the bytes written next. A
        // failed read is recorded without ending the calling test.
        GenerateScriptTree(source, tree);
        const Bytes data = WriteStream<false>(source);
        EXPECT_TRUE(SafeRead(target, tree, data));
    }
}

TEST(ScriptFieldTypeTree, DescribesEachFieldKindWithItsTypeSizeFlagsAndOffset)
{
    ScriptFields fields = NewScript("SmallFields");
    TypeTree tree;
    GenerateScriptTree(fields, tree);
    const TypeTreeIterator root = tree.Root();
    // A size of -1 marks a node without a fixed length; the root has it because a string and an
    // array are among its fields.
    EXPECT_EQ(root.GetNode()->m_ByteSize, -1);
    EXPECT_TRUE(root.GetNode()->m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    ExpectNode(Child(root, "b"), { "b", "UInt8", 1, 0x900 | kAlignBytesFlag });
    ExpectNode(Child(root, "i"), { "i", "int", 4, 0x800 });
    // The expected value is the field's distance from the start of the instance with the top bit
    // set: a field 24 bytes in gives 0x80000018.
    EXPECT_EQ(Child(root, "i").ByteOffset(), uint32_t(static_cast<char*>(FieldAddress(fields.instance, "i")) - reinterpret_cast<char*>(fields.instance)) | 0x80000000u);
    const TypeTreeIterator text = Child(root, "s");
    ExpectNode(text, { "s", "string", -1, 0x800 | kAnyChildUsesAlignBytesFlag });
    ExpectNode(Child(text, "Array"), { "Array", "Array", -1, 0x801 | kAlignBytesFlag });
    const TypeTreeIterator bytes = Child(root, "a");
    // Unlike the string above, whose alignment flag sits only on its Array child, this field
    // carries the flag on its own node as well.
    ExpectNode(bytes, { "a", "vector", -1, 0x800 | kAlignBytesFlag | kAnyChildUsesAlignBytesFlag });
    const TypeTreeIterator array = Child(bytes, "Array");
    EXPECT_TRUE(array.GetNode()->m_IsArray);
    EXPECT_TRUE(array.GetNode()->m_MetaFlag & kAlignBytesFlag);
    ExpectNode(Child(array, "data"), { "data", "UInt8", 1, 0x800 });
}

TEST(ScriptFieldTypeTree, ReferencesNestedObjectsAndCollectionsOfThem)
{
    ScriptFields fields = NewScript("AllKinds");
    CallMethod(fields.instance, "Fill");
    TypeTree tree;
    GenerateScriptTree(fields, tree);
    const TypeTreeIterator root = tree.Root();
    ExpectNode(Child(root, "letter"), { "letter", "UInt16", 2, 0x2000800 | kAlignBytesFlag });
    ExpectNode(Child(root, "v3"), { "v3", "Vector3f", 12, 0x200800 });
    EXPECT_EQ(Child(Child(root, "v3"), "z").GetNode()->m_MetaFlag, 0x200800u);
    ExpectNode(Child(root, "mask"), { "mask", "BitField", 4, 0x800 });
    EXPECT_EQ(Child(root, "mask").GetNode()->m_Version, 2);
    ExpectNode(Child(root, "reference"), { "reference", "PPtr<$Object>", 12, 0x800 });
    ExpectNode(Child(Child(root, "reference"), "m_PathID"), { "m_PathID", "SInt64", 8, 0x801 });
    ExpectNode(Child(root, "nestedStruct"), { "nestedStruct", "NestedStruct", 8, 0x800 });
    // A struct is described in place: its fields carry offsets inside the instance.
    EXPECT_EQ(Child(Child(root, "nestedStruct"), "y").ByteOffset() & 0x80000000u, 0x80000000u);
    ExpectNode(Child(root, "nestedClass"), { "nestedClass", "NestedClass", -1, 0x800 | kAnyChildUsesAlignBytesFlag });
    const TypeTreeIterator references = Child(root, "references");
    EXPECT_STREQ(Child(Child(references, "Array"), "data").Type(), "PPtr<$Object>");
    const TypeTreeIterator nestedList = Child(root, "nestedArray");
    // The class name stands on the collection's node; the element node below has a general type
    // name, so the class cannot be learned from it.
    EXPECT_STREQ(nestedList.Type(), "NestedClass");
    const TypeTreeIterator element = Child(Child(nestedList, "Array"), "data");
    EXPECT_STREQ(element.Type(), "Generic Mono");
    EXPECT_FALSE(Child(element, "name").IsNull());

    // Two instances of one class give the same tree.
    ScriptFields other = NewScript("AllKinds");
    TypeTree second;
    GenerateScriptTree(other, second);
    // The first instance was filled and this one was not, so equal text shows that the tree
    // follows the class and not the values held.
    EXPECT_EQ(second.DebugText(), tree.DebugText());
    EXPECT_NE(ObjectField(other.instance, "nestedClass"), nullptr) << "a null nested class field is filled";
}

TEST(ScriptFieldTypeTreeRead, DataOfTheFirstVersionConvertsAndKeepsDefaultsInTheSecond)
{
    EnsureStdConverters();
    ScriptFields first = NewScript("SettingsVersion1");
    ScriptFields second = NewScript("SettingsVersion2");
    ReadAcrossVersions(first, second);
    EXPECT_EQ(Field<float>(second.instance, "speed"), 3.0f) << "int to float converts";
    // A missing converter does not fail the read: SafeRead still returned true, and the field
    // keeps the -1 it held before.
    EXPECT_EQ(Field<int>(second.instance, "ratio"), -1) << "float to int has no converter";
    EXPECT_EQ(Field<double>(second.instance, "count"), -1.0) << "int to double has no converter";
    EXPECT_EQ(Field<int>(second.instance, "big"), -1) << "nothing converts from SInt64";
    EXPECT_TRUE(Field<bool>(second.instance, "flagged"));
    EXPECT_EQ(StringField(second.instance, "title"), "one");
    MonoArray* values = reinterpret_cast<MonoArray*>(ObjectField(second.instance, "values"));
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(mono_array_length(values), 3u);
    EXPECT_EQ(*reinterpret_cast<float*>(mono_array_addr_with_size(values, 4, 2)), 3.0f);
    EXPECT_EQ(Field<int>(second.instance, "added"), 42) << "a field the data lacks keeps its initial value";
    EXPECT_EQ(StringField(second.instance, "label"), "") << "a mistyped string becomes empty";

    // The same class reads itself back unchanged, into the same arrays.
    ScriptFields again = NewScript("SettingsVersion1");
    MonoObject* oldValues = ObjectField(again.instance, "values");
    // A fresh instance has speed 3, as the converted 3.0 above shows, so 8 can only arrive through
    // the stream.
    Field<int>(first.instance, "speed") = 8;
    ReadAcrossVersions(first, again);
    EXPECT_EQ(Field<int>(again.instance, "speed"), 8);
    EXPECT_EQ(ObjectField(again.instance, "values"), oldValues);
}

TEST(ScriptFieldTypeTreeRead, NestedObjectsAndCollectionsAreReadByName)
{
    EnsureStdConverters();
    Object* target = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ScriptFields source = NewScript("AllKinds");
    CallMethod(source.instance, "Fill");
    ScriptingInvocation setReference(source.instance, "SetReference");
    setReference.Arguments().AddObject(Scripting::ScriptingWrapperFor(target));
    setReference.InvokeChecked();
    ScriptFields read = NewScript("AllKinds");
    ReadAcrossVersions(source, read);
    EXPECT_EQ(Dump(read.instance), Dump(source.instance));
    // Destroyed only after the read, because the stored reference is an ID that must still lead to
    // a live object then.
    DestroySingleObject(target);
}

TEST(ScriptFieldTypeTreeRead, CollectionsOfEveryValueTypeAndWideNumberAreReadByName)
{
    ScriptFields source = NewScript("ValueArrays");
    CallMethod(source.instance, "Fill");
    ScriptFields read = NewScript("ValueArrays");
    ReadAcrossVersions(source, read);
    // Spelled out instead of dumped from the source, so a value lost before writing shows too.
    // 4000000000 is above the signed 32-bit maximum of 2147483647, and 18000000000000000000 above
    // the 64-bit one, so reading either as signed at that width would give a negative number.
    EXPECT_EQ(Dump(read.instance), "[1,2;-3,4.5]|[1,2,3,4]|[0.5,0,0,1]|[1,2,3,4]|[1,2,3,0,16]|[1,3,4,6]|[0.25,0.5,0.75,1]|"
                                   "[1,2,3,4;0,0,0,255]|[85]|[2.25]|[-2]|[4000000000]|[18000000000000000000]|[60000;2;3]");
}
