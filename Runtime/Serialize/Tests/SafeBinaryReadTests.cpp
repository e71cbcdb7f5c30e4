/*
 * Exercises SafeBinaryRead, which reads stored bytes with the help of the type tree they were
 * written with, so the reading type may differ from the stored one. Most tests build a Stored pair
 * with Store and read it through SafeRead into a struct whose fields are reordered, renamed,
 * missing or of another type. Paired structs return the same type string, so that the root matches
 * and only the fields differ. The last tests call the reader's own methods directly, where each
 * successful BeginTransfer needs its EndTransfer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/Tests/SerializeTestTypes.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Stored data of one layout: its bytes and its tree, as a file holds them.
    struct Stored
    {
        TypeTree tree;
        Bytes data{ kMemTempAlloc };
    };

    // Tree and bytes come from the same value, because what Transfer does can depend on the value,
    // as the version in Versioned does. swap affects the bytes alone; the reader must then be
    // given kSwapEndianess.
    template<class T>
    void Store(T& value, Stored& stored, bool swap = false)
    {
        GenerateTree(value, stored.tree);
        stored.data = swap ? WriteStream<true>(value) : WriteStream<false>(value);
    }

    struct ABC
    {
        int a = 1, b = 2, c = 3;
        static const char* GetTypeString() { return "Fields"; }
        template<class T> void Transfer(T& t) { t.Transfer(a, "a"); t.Transfer(b, "b"); t.Transfer(c, "c"); }
    };

    struct ACThenB
    {
        // d is not in the stored layout, and 99 is there to show whether the read touched it.
        int a = 0, b = 0, c = 0, d = 99;
        static const char* GetTypeString() { return "Fields"; }
        template<class T> void Transfer(T& t) { t.Transfer(a, "a"); t.Transfer(c, "c"); t.Transfer(d, "d"); t.Transfer(b, "b"); }
    };

    struct OldName
    {
        float m_Speed = 4.5f;
        static const char* GetTypeString() { return "RenameTest"; }
        // The member is called m_Speed but is stored as "m_Velocity"; the string is what the tree
        // records and what a rename has to name.
        template<class T> void Transfer(T& t) { t.Transfer(m_Speed, "m_Velocity"); }
    };

    struct NewName
    {
        float m_Speed = 0;
        static const char* GetTypeString() { return "RenameTest"; }
        template<class T> void Transfer(T& t) { t.Transfer(m_Speed, "m_Speed"); }
    };

    // The same fields under a type no rename is registered for: the global table outlives
    // a test, so this is what an unregistered read is checked with.
    struct NewNameOfAnotherType : NewName
    {
        // Hides the inherited function, while Transfer is still the one from NewName.
        static const char* GetTypeString() { return "RenameTestUnregistered"; }
    };

    template<class V>
    struct One
    {
        V v{};
        static const char* GetTypeString() { return "One"; }
        template<class T> void Transfer(T& t) { t.Transfer(v, "v"); }
    };

    // Stores one field as From and reads it back as To. Where no converter exists the field is
    // left alone and initial comes back, so pass an initial that differs from the converted
    // result: with 42, a stored 5 that returns 42 was not converted.
    template<class From, class To>
    To Convert(From stored, To initial)
    {
        One<From> source;
        source.v = stored;
        Stored s;
        Store(source, s);
        One<To> target;
        target.v = initial;
        EXPECT_TRUE(SafeRead(target, s.tree, s.data));
        return target.v;
    }

    struct Aligned
    {
        bool flag = true;
        int after = 0x1234;
        static const char* GetTypeString() { return "Aligned"; }
        template<class T> void Transfer(T& t) { t.Transfer(flag, "flag"); t.Align(); t.Transfer(after, "after"); }
    };

    // Leaves out flag, so the reader has to get past the bool and its padding by the tree alone to
    // find after.
    struct OnlyAfter
    {
        int after = 0;
        static const char* GetTypeString() { return "Aligned"; }
        template<class T> void Transfer(T& t) { t.Transfer(after, "after"); }
    };

    struct Versioned
    {
        int version = 1;
        int value = 0;
        bool smallerOrEqual2 = false;
        bool old1 = false;
        bool current = false;
        static const char* GetTypeString() { return "Versioned"; }
        template<class T> void Transfer(T& t)
        {
            // The version is set before the queries, since they compare the stored version with
            // it.
            t.SetVersion(version);
            t.Transfer(value, "value");
            smallerOrEqual2 = t.IsVersionSmallerOrEqual(2);
            old1 = t.IsOldVersion(1);
            current = t.IsCurrentVersion();
        }
    };

    struct Arrays
    {
        std::vector<std::string> names;
        std::vector<Vector3f> points;
        std::vector<int> ints;
        static const char* GetTypeString() { return "Arrays"; }
        template<class T> void Transfer(T& t) { t.Transfer(names, "names"); t.Transfer(points, "points"); t.Transfer(ints, "ints"); }
    };

    struct ArraysAsFloats
    {
        std::vector<std::string> names;
        std::vector<Vector3f> points;
        std::vector<float> ints;
        static const char* GetTypeString() { return "Arrays"; }
        template<class T> void Transfer(T& t) { t.Transfer(names, "names"); t.Transfer(points, "points"); t.Transfer(ints, "ints"); }
    };

}

TEST(SafeBinaryRead, FieldsInAnotherOrderAndMissingFields)
{
    ABC source;
    source.a = 10;
    source.b = 20;
    source.c = 30;
    Stored s;
    Store(source, s);
    // Stored order is a, b, c but the reads ask for a, c, d, b. The last one lies behind the
    // current position, so a forward search alone would miss it.
    ACThenB read;
    ASSERT_TRUE(SafeRead(read, s.tree, s.data));
    EXPECT_EQ(read.a, 10);
    EXPECT_EQ(read.c, 30) << "b is walked over";
    EXPECT_EQ(read.b, 20) << "found again by the full search";
    EXPECT_EQ(read.d, 99) << "a field the stored tree lacks keeps its value";
}

TEST(SafeBinaryRead, SameLayoutReadsAsTheStreamedReaderInBothByteOrders)
{
    Everything source = MakeEverything();
    for (bool swap : { false, true })
    {
        Stored s;
        Store(source, s, swap);
        Everything read;
        ASSERT_TRUE(SafeRead(read, s.tree, s.data, swap ? kSwapEndianess : 0)) << swap;
        // The struct has no equality operator, so both values are written again unswapped and
        // their bytes compared. A field that was lost or swapped wrongly changes the hex text.
        EXPECT_EQ(Hex(WriteStream<false>(read)), Hex(WriteStream<false>(source))) << swap;
    }
}

TEST(SafeBinaryRead, RenamedFieldsThroughTheAllowedNames)
{
    OldName source;
    Stored s;
    Store(source, s);
    // This goes into the global table and stays there for the rest of the program.
    RegisterAllowNameConversion("RenameTest", "m_Velocity", "m_Speed");
    NewNameOfAnotherType unregistered;
    ASSERT_TRUE(SafeRead(unregistered, s.tree, s.data));
    EXPECT_EQ(unregistered.m_Speed, 0.0f) << "a rename counts only for the type it is registered for";
    NewName after;
    ASSERT_TRUE(SafeRead(after, s.tree, s.data));
    EXPECT_EQ(after.m_Speed, 4.5f);

    AllowNameConversions* own = CreateAllowNameConversions();
    std::string oldName = "m_Old";
    // The old name is passed from a buffer that changes below, which shows that this table keeps
    // its own copy of the text. Registering the same pair a second time must not add an entry.
    RegisterAllowNameConversion(own, "RenameTest", oldName.c_str(), "m_Speed");
    RegisterAllowNameConversion(own, "RenameTest", "m_Old", "m_Speed");
    oldName = "changed";
    const AllowNameConversions::OldNames* names = GetAllowNameConversions(own, "RenameTest", "m_Speed");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->size(), 1u) << "an owning table keeps one copy";
    EXPECT_STREQ(*names->begin(), "m_Old");
    EXPECT_EQ(GetAllowNameConversions(nullptr, "RenameTest", "m_Speed"), nullptr);
    // names points into this table and must not be used from here on.
    DestroyAllowNameConversions(own);
}

TEST(SafeBinaryRead, RenamesRegisteredForDerivedClasses)
{
    RegisterAllowNameConversionInDerivedTypes("Component", "m_OldLink", "m_NewLink");
    // The class named in the call gets the rename as well, while GameObject and NamedObject, which
    // do not derive from Component, get none.
    EXPECT_NE(GetAllowNameConversions(GetGlobalAllowNameConversions(), "Component", "m_NewLink"), nullptr);
    EXPECT_EQ(GetAllowNameConversions(GetGlobalAllowNameConversions(), "GameObject", "m_NewLink"), nullptr);
    EXPECT_EQ(GetAllowNameConversions(GetGlobalAllowNameConversions(), "NamedObject", "m_NewLink"), nullptr);
}

TEST(SafeBinaryRead, StandardConversions)
{
    EXPECT_EQ((Convert<int32_t, float>(7, -1.0f)), 7.0f);
    EXPECT_EQ((Convert<int64_t, int32_t>(5, 42)), 42) << "no converter from SInt64";
    // The bit pattern is kept: 0x80 is 128 unsigned and -128 signed.
    EXPECT_EQ((Convert<uint8_t, int8_t>(0x80, 0)), -128);
    // Any nonzero value must count as true; 0x80 would come out false if only the lowest bit were
    // looked at.
    EXPECT_EQ((Convert<uint8_t, bool>(0x80, false)), true);
    // Narrowing keeps the low 16 bits, so -1 becomes 0xFFFF.
    EXPECT_EQ((Convert<int32_t, uint16_t>(-1, 0)), 65535);
    EXPECT_EQ((Convert<bool, int32_t>(true, 0)), 1);
    EXPECT_EQ((Convert<int16_t, int64_t>(-3, 0)), -3) << "widening keeps the sign";
    // An unsigned source is filled up with zeros; extending its top bit as a sign would give all
    // ones.
    EXPECT_EQ((Convert<uint32_t, uint64_t>(0xFFFFFFFFu, 0)), 0xFFFFFFFFull);
    EXPECT_EQ((Convert<float, double>(0.5f, 0.0)), 0.5);
    EXPECT_EQ((Convert<double, float>(0.25, 0.0f)), 0.25f);
    EXPECT_EQ((Convert<float, int32_t>(3.0f, 9)), 9) << "no converter from float to integers";
    EXPECT_EQ((Convert<double, int32_t>(3.0, 9)), 9);
}

TEST(SafeBinaryRead, AlignedBoolIsWalkedAsFourBytes)
{
    Aligned source;
    Stored s;
    Store(source, s);
    int position = 0;
    SafeBinaryRead walker;
    // The walker gets no byte source through InitRead: passing a field of fixed size takes just
    // the tree.
    walker.Init(s.tree.Root(), 0, int(s.data.size()), 0, kMemTempAlloc);
    walker.Walk(FindAttributeInTypeTreeNoArrays(s.tree.Root(), "flag"), &position);
    // The bool itself has one byte, and its align flag rounds the position up from 1 to 4, where
    // after begins.
    EXPECT_EQ(position, 4);
    OnlyAfter read;
    ASSERT_TRUE(SafeRead(read, s.tree, s.data));
    EXPECT_EQ(read.after, 0x1234);
}

TEST(SafeBinaryRead, VersionQueriesSeeTheStoredVersion)
{
    struct Case { int stored; bool smallerOrEqual2; bool old1; };
    // The reading side is at version 3. IsVersionSmallerOrEqual(2) holds for stored 1 and 2,
    // IsOldVersion(1) for exactly 1, and IsCurrentVersion for 3.
    const Case kCases[] = { { 1, true, true }, { 2, true, false }, { 3, false, false } };
    for (const Case& c : kCases)
    {
        Versioned source;
        source.version = c.stored;
        Stored s;
        Store(source, s);
        Versioned read;
        // Must be set before the read, because Transfer passes it to SetVersion.
        read.version = 3;
        ASSERT_TRUE(SafeRead(read, s.tree, s.data));
        EXPECT_EQ(read.smallerOrEqual2, c.smallerOrEqual2) << c.stored;
        EXPECT_EQ(read.old1, c.old1) << c.stored;
        EXPECT_EQ(read.current, c.stored == 3) << c.stored;
    }
}

TEST(SafeBinaryRead, ArraysOfVariableAndFixedElementsAndConvertedElements)
{
    Arrays source;
    // Lengths cycle from 0 to 6, so elements differ in size, some are empty, and many need
    // padding. The start of an element therefore depends on the ones before it.
    for (int i = 0; i < 50; ++i)
        source.names.push_back(std::string(size_t(i % 7), char('a' + i % 26)));
    source.points = { Vector3f(1, 2, 3), Vector3f(4, 5, 6) };
    source.ints = { 1, -2, 300 };
    Stored s;
    Store(source, s);

    Arrays read;
    ASSERT_TRUE(SafeRead(read, s.tree, s.data));
    EXPECT_EQ(read.names, source.names);
    ASSERT_EQ(read.points.size(), 2u);
    EXPECT_EQ(read.points[1].y, 5.0f);
    EXPECT_EQ(read.ints, source.ints);

    // Only the element type of ints differs from the stored layout, so those are converted one by
    // one while names and points still match.
    ArraysAsFloats converted;
    ASSERT_TRUE(SafeRead(converted, s.tree, s.data));
    EXPECT_EQ(converted.ints, (std::vector<float>{ 1.0f, -2.0f, 300.0f }));
    EXPECT_EQ(converted.names.size(), 50u);
}

TEST(SafeBinaryRead, RootNameMismatchIsLoggedAndReadingGoesOn)
{
    // Declares the error this test provokes as expected.
    ExpectLogged provoked1(LogType_Error, "name != m_OldBaseType.Name ()");
    ABC source;
    source.a = 5;
    Stored s;
    Store(source, s);
    MemoryCacheReader memory(s.data);
    SafeBinaryRead reader;
    reader.Init(s.tree.Root(), 0, int(s.data.size()), 0, kMemTempAlloc).InitRead(memory, 0, s.data.size());
    TestLogCapture log;
    // The stored root is called "Base". The wrong name costs a log entry, but the result depends
    // on the type, which matches.
    ASSERT_EQ(reader.BeginTransfer("Other", "Fields", nullptr, true), SafeBinaryRead::kMatchesType);
    ABC read;
    read.a = 0;
    read.Transfer(reader);
    reader.EndTransfer();
    EXPECT_EQ(read.a, 5);
    // Exactly one message: the fields read after the root must not log anything more.
    ASSERT_EQ(log.Messages().size(), 1u);
    // rfind with position 0 tests for a prefix, so text following the message does not matter.
    EXPECT_EQ(log.Messages()[0].rfind("name != m_OldBaseType.Name ()", 0), 0u);
}

TEST(SafeBinaryRead, ReaderOfTheCurrentField)
{
    Arrays source;
    source.ints = { 4, 5 };
    Stored s;
    Store(source, s);
    MemoryCacheReader memory(s.data);
    SafeBinaryRead reader;
    reader.Init(s.tree.Root(), 0, int(s.data.size()), 0, kMemTempAlloc).InitRead(memory, 0, s.data.size());
    ASSERT_GT(reader.BeginTransfer("Base", "Arrays", nullptr, true), 0);
    ASSERT_GT(reader.BeginTransfer("ints", "vector", nullptr, true), 0);
    SafeBinaryRead child;
    // The second reader takes its root from the field the first one has open, so "ints" must be
    // begun in reader before this call.
    child.Init(reader);
    std::vector<int> ints;
    ConversionFunction* converter;
    // ints is begun again here, since it is the root for child; a result above 0 means the field
    // can be read.
    ASSERT_GT(child.BeginTransfer("ints", "vector", &converter, true), 0);
    child.TransferSTLStyleArray(ints, 0);
    child.EndTransfer();
    EXPECT_EQ(ints, source.ints);
    // Closes ints first and then Base, the reverse of how they were opened.
    reader.EndTransfer();
    reader.EndTransfer();
}
