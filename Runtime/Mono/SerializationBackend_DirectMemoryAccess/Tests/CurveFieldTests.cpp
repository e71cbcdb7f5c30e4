// Script fields of the engine's curve and rect offset: their stored bytes, their type
// tree, and every transfer that moves them.
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"

namespace
{
    // Appends the word lowest byte first, or highest first when bigEndian is set. 0x01020304
    // becomes 04 03 02 01 or 01 02 03 04, whatever the byte order of the host.
    void AppendWord(Bytes& bytes, uint32_t word, bool bigEndian)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }
    // Copies the bit pattern instead of converting the value, so floats can sit in the same word
    // list as integers.
    uint32_t Bits(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return bits;
    }

    // before = 3; a curve of one key (time 0.5, value 2, inSlope -1, outSlope 4) that
    // loops before and ping-pongs after it; the offset 1, 2, 3, 4; after = 7.
    Bytes FiftyTwoBytes(bool bigEndian, uint32_t keyCount = 1)
    {
        Bytes bytes(kMemTempAlloc);
        // Thirteen words give 52 bytes: before at 0, the key count at 4, the key at 8, the two
        // infinities at 24, the offset at 32 and after at 48. keyCount changes the count word
        // alone; the data of one key follows whatever it claims.
        const uint32_t words[] = { 3, keyCount, Bits(0.5f), Bits(2.0f), Bits(-1.0f), Bits(4.0f), 1, 0, 1, 2, 3, 4, 7 };
        for (uint32_t word : words)
            AppendWord(bytes, word, bigEndian);
        return bytes;
    }

    // Reads as before, then the two infinities and the keys as time:value:inSlope:outSlope, then
    // the offset, then after.
    const char kFilledDump[] = "3|Loop,PingPong,0.5:2:-1:4|1,2,3,4|7";

}

// Compares against bytes built by hand, so a mistake shared by the writer and the reader can't
// cancel out.
TEST(ScriptFieldCurves, TheFiftyTwoByteLayoutIsReadInEitherByteOrder)
{
    for (bool bigEndian : { false, true })
    {
        SCOPED_TRACE(bigEndian ? "byte-swapped" : "file byte order");
        const Bytes stored = FiftyTwoBytes(bigEndian);
        ASSERT_EQ(stored.size(), 52u);
        ScriptFields read = NewScript("CurveAndOffsetFields");
        // Both numbers are cleared first, so the 3 and the 7 in the dump can only come from the
        // stream.
        Field<int>(read.instance, "before") = 0;
        Field<int>(read.instance, "after") = 0;
        size_t end = 0;
        ASSERT_TRUE(bigEndian ? ReadStream<true>(read, stored, 0, &end) : ReadStream<false>(read, stored, 0, &end));
        EXPECT_EQ(end, 52u) << "the object's bytes are used up exactly";
        EXPECT_EQ(Field<int>(read.instance, "after"), 7) << "the field after the curve and the offset is read from its own bytes";
        EXPECT_EQ(Dump(read.instance), kFilledDump);
    }
}

// Equality with the hand-built bytes pins the format itself; the second write then shows that
// reading lost nothing that writing stores.
TEST(ScriptFieldCurves, WritingStoresTheFiftyTwoBytesAndReadsThemBack)
{
    ScriptFields source = NewScript("CurveAndOffsetFields");
    CallMethod(source.instance, "Fill");
    const Bytes written = WriteStream<false>(source);
    EXPECT_EQ(Hex(written), Hex(FiftyTwoBytes(false)));
    ScriptFields read = NewScript("CurveAndOffsetFields");
    ASSERT_TRUE(ReadStream<false>(read, written));
    EXPECT_EQ(Dump(read.instance), kFilledDump);
    EXPECT_EQ(Hex(WriteStream<false>(read)), Hex(written));
}

TEST(ScriptFieldCurves, TheTypeTreeDescribesTheCurveAndTheOffset)
{
    ScriptFields fields = NewScript("CurveAndOffsetFields");
    TypeTree tree;
    GenerateScriptTree(fields, tree);
    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator curve = Child(root, "curve");
    ASSERT_FALSE(curve.IsNull());
    // The curve has size -1 because its key count varies, while a Keyframe is a fixed 16 bytes,
    // four floats of 4.
    ExpectNode(curve, { "curve", "AnimationCurve", -1, 0x800 });
    EXPECT_EQ(curve.GetNode()->m_Version, 2);
    const TypeTreeIterator keys = Child(curve, "m_Curve");
    ASSERT_FALSE(keys.IsNull());
    ExpectNode(keys, { "m_Curve", "vector", -1, 0x801 });
    const TypeTreeIterator array = Child(keys, "Array");
    ASSERT_FALSE(array.IsNull());
    EXPECT_TRUE(array.GetNode()->m_IsArray);
    ExpectNode(Child(array, "size"), { "size", "int", 4, 0x801 });
    const TypeTreeIterator key = Child(array, "data");
    ASSERT_FALSE(key.IsNull());
    ExpectNode(key, { "data", "Keyframe", 16, 0x801 });
    for (const char* name : { "time", "value", "inSlope", "outSlope" })
        ExpectNode(Child(key, name), { name, "float", 4, 0x801 });
    ExpectNode(Child(curve, "m_PreInfinity"), { "m_PreInfinity", "int", 4, 0x801 });
    ExpectNode(Child(curve, "m_PostInfinity"), { "m_PostInfinity", "int", 4, 0x801 });

    const TypeTreeIterator offset = Child(root, "offset");
    ASSERT_FALSE(offset.IsNull());
    ExpectNode(offset, { "offset", "RectOffset", 16, 0x800 });
    EXPECT_EQ(offset.GetNode()->m_Version, 1);
    const char* const kSides[] = { "m_Left", "m_Right", "m_Top", "m_Bottom" };
    int index = 0;
    // Walks the children in order, so swapped sides fail as well as missing ones. The assertion on
    // index stops a fifth child from reading past kSides, and the check after the loop catches
    // fewer than four.
    for (TypeTreeIterator side = offset.Children(); !side.IsNull(); side = side.Next(), ++index)
    {
        ASSERT_LT(index, 4);
        ExpectNode(side, { kSides[index], "int", 4, 0x800 });
        EXPECT_STREQ(side.Name(), kSides[index]);
    }
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(Child(root, "after").IsNull());
    EXPECT_EQ(root.GetNode()->m_ByteSize, -1) << "a curve makes the script's size variable";
}

// Here the stored layout is taken from a generated tree instead of from the class. Clearing after
// first shows that the reader gets past the variable-sized curve to the field behind it.
TEST(ScriptFieldCurves, TheTypeTreeDrivenReadKeepsTheCurveAndTheOffset)
{
    ScriptFields source = NewScript("CurveAndOffsetFields");
    CallMethod(source.instance, "Fill");
    TypeTree tree;
    GenerateScriptTree(source, tree);
    const Bytes data = WriteStream<false>(source);
    ScriptFields read = NewScript("CurveAndOffsetFields");
    Field<int>(read.instance, "after") = 0;
    ASSERT_TRUE(SafeRead(read, tree, data));
    EXPECT_EQ(Dump(read.instance), kFilledDump);
}

TEST(ScriptFieldCurves, CollectionsOfCurvesAndOffsetsRoundTripWithNullElementsAsDefaults)
{
    ScriptFields source = NewScript("CurveCollections");
    CallMethod(source.instance, "Fill");
    // The expected size adds up to 140 bytes: 4 for the curve count, 60 for the curve of three
    // keys, 12 for each of the two empty ones, 4 for the offset count and 48 for three offsets.
    const Bytes written = WriteStream<false>(source);
    // Three curves (3 keys, none, none) with their infinities, then three offsets.
    EXPECT_EQ(written.size(), 4u + (4 + 3 * 16 + 8) + 2 * (4 + 8) + 4 + 3 * 16);
    // Both readers must give the same result from the same bytes.
    for (bool typeTree : { false, true })
    {
        SCOPED_TRACE(typeTree ? "type-tree-driven read" : "streamed read");
        ScriptFields read = NewScript("CurveCollections");
        if (typeTree)
        {
            TypeTree tree;
            GenerateScriptTree(source, tree);
            ASSERT_TRUE(SafeRead(read, tree, written));
        }
        else
            ASSERT_TRUE(ReadStream<false>(read, written));
        // The middle curve and the middle offset are plain defaults, and they come back as
        // objects, not as null. The third curve has no keys but a Loop after it, which shows that
        // the infinities of an empty curve are kept too.
        EXPECT_EQ(Dump(read.instance), "ClampForever,ClampForever,0:1:0.5:-1,1:3:1.5:-3,2:-5:-2.5:5;ClampForever,ClampForever;ClampForever,Loop;"
                                       "|5,6,7,8;0,0,0,0;-1,0,0,9;");
        EXPECT_EQ(Hex(WriteStream<false>(read)), Hex(written));
    }
}

TEST(ScriptFieldCurves, ACloneKeepsTheCurveAndTheOffset)
{
    ScriptFieldWriter fields("CurveAndOffsetFields");
    ASSERT_TRUE(fields.IsValid());
    CallMethod(fields.GetBehaviour()->GetInstance(), "Fill");
    // CloneObject returns a general object, and the cast gives null if the clone isn't a script
    // component, which the next assertion catches.
    VezeVezozazuv* clone = dynamic_cast<VezeVezozazuv*>(CloneObject(*fields.GetBehaviour()));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetInstance(), nullptr);
    EXPECT_EQ(Dump(clone->GetInstance()), kFilledDump);
    EXPECT_NE(ObjectField(clone->GetInstance(), "curve"), ObjectField(fields.GetBehaviour()->GetInstance(), "curve"))
        << "the clone has a curve of its own";
    DestroySingleObject(clone);
}

// A count read from the stream has to be checked against the bytes that remain before anything is
// allocated or read for it. The read must fail, name the field and the class in the log, stay
// within the object and leave an empty curve behind.
TEST(ScriptFieldBadInput, ACurveWithMoreKeysThanTheObjectHoldsIsRefusedByName)
{
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!", 8);
    // After the count the 52-byte object has 44 bytes left: two keys would fit, three not.
    struct Case { uint32_t keyCount; const char* reason; };
    // A key takes 16 bytes, so 3 keys need 48 of the 44 left. The two large counts cover the ends
    // of the range: 0x7FFFFFFF times 16 doesn't fit in 32 bits, and 0xFFFFFFFF is -1 as a signed
    // int, which a plain "greater than" test on signed values would let through.
    const Case kCases[] = {
        { 3, "The AnimationCurve field 'curve' in class 'CurveAndOffsetFields' holds 3 keys, more than the 44 bytes left of the object can hold" },
        { 0x7FFFFFFF, "The AnimationCurve field 'curve' in class 'CurveAndOffsetFields' holds 2147483647 keys, more than the 44 bytes left of the object can hold" },
        { 0xFFFFFFFF, "The AnimationCurve field 'curve' in class 'CurveAndOffsetFields' holds -1 keys, more than the 44 bytes left of the object can hold" },
    };
    for (const Case& c : kCases)
    {
        for (bool bigEndian : { false, true })
        {
            SCOPED_TRACE(std::to_string(c.keyCount) + (bigEndian ? " byte-swapped" : ""));
            const Bytes stored = FiftyTwoBytes(bigEndian, c.keyCount);
            ScriptFields read = NewScript("CurveAndOffsetFields");
            MonoLogCapture log;
            size_t end = 0;
            EXPECT_FALSE(bigEndian ? ReadStream<true>(read, stored, 0, &end) : ReadStream<false>(read, stored, 0, &end));
            EXPECT_LE(end, stored.size()) << "nothing is read past the object's end";
            EXPECT_EQ(log.Count(std::string("is corrupted! Remove it and launch orlim again!\n[") + c.reason + "]"), 1)
                << (log.Entries().empty() ? std::string("nothing logged") : log.Entries()[0].text);
            // A refused curve still leaves an object in the field, not null.
            MonoObject* curve = ObjectField(read.instance, "curve");
            ASSERT_NE(curve, nullptr);
            // The prefix is 28 characters long and ends at the bar after the infinities, so it
            // matches only if no keys are listed. The offset and after are left unchecked, since
            // the read stopped before them.
            EXPECT_EQ(Dump(read.instance).substr(0, 28), "3|ClampForever,ClampForever|") << "the refused curve is read as empty";
        }
    }

    // The type-tree-driven read measures the count against the stored key size as well.
    ScriptFields source = NewScript("CurveAndOffsetFields");
    TypeTree tree;
    GenerateScriptTree(source, tree);
    ScriptFields read = NewScript("CurveAndOffsetFields");
    MonoLogCapture log;
    // The tree is valid and only the count in the data is wrong, so the failure comes from the
    // count check and not from a layout mismatch.
    EXPECT_FALSE(SafeRead(read, tree, FiftyTwoBytes(false, 3)));
    EXPECT_GE(log.Count("is corrupted"), 1);
    ASSERT_NE(ObjectField(read.instance, "curve"), nullptr);
    EXPECT_EQ(Dump(read.instance).substr(0, 28), "3|ClampForever,ClampForever|");
}

TEST(ScriptFieldBadInput, ACurveOfACollectionRefusedByCountLeavesItAndTheCurvesAfterItEmpty)
{
    // Three stored curves, as many bytes as three empty ones at least: one of a key, then one
    // that claims more keys than the stream holds.
    Bytes stored(kMemTempAlloc);
    // The outer count of 3 has to pass for the inner check to be reached. After it come 40 bytes,
    // and three empty curves need at least 3 * 12 = 36. The first curve uses 28 of them, then the
    // second claims 0x7FFFFFFF keys with 8 bytes left.
    const uint32_t words[] = { 3, 1, Bits(0.5f), Bits(2.0f), Bits(-1.0f), Bits(4.0f), 1, 0, 0x7FFFFFFF, 0, 0 };
    for (uint32_t word : words)
        AppendWord(stored, word, false);
    // Read into curves already there, as a second read into the same instance finds them.
    ScriptFields read = NewScript("CurveCollections");
    // Fill gives the first curve three keys and the third a Loop, so a curve the failed read left
    // alone would show its old values in the dump.
    CallMethod(read.instance, "Fill");
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!", 1);
    EXPECT_FALSE(ReadStream<false>(read, stored));
    EXPECT_GE(log.Count("is corrupted"), 1);
    const std::string dump = Dump(read.instance);
    // The text before the bar holds the curves alone. The first keeps what was read before the
    // failure; the refused one and the one after it are both reset.
    EXPECT_EQ(dump.substr(0, dump.find('|')), "Loop,PingPong,0.5:2:-1:4;ClampForever,ClampForever;ClampForever,ClampForever;");
}
