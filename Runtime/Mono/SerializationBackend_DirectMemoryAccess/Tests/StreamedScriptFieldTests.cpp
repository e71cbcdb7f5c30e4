/*
 * Sends managed script instances through streamed writes and reads, and checks exact bytes,
 * managed field values, callbacks and log messages. The usual path is NewScript, Write, then
 * ReadStream into a second instance whose fields or Dump are compared. Reading into a fresh
 * instance matters, since constructors set defaults that could hide a value that was not read. Log
 * expectations are declared before the call that provokes them. Transfer commands are rebuilt for
 * each transfer unless a test gives the instance a cache, which decides how often a build-time
 * error is reported.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandHandlers.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Takes the fields by mutable reference because writing can change the instance: callbacks
    // run, and null nested objects are created. The bytes are not swapped.
    Bytes Write(ScriptFields& fields, int flags = 0) { return WriteStream<false>(fields, flags); }

    // The full text, for counting in the log; the expectations in the tests use a shortened start
    // of it.
    const char kDepthMessage[] = "Serialization depth limit exceeded at 'CycleB'. There may be an object composition cycle in one or more of your serialized classes.";
}

TEST(ScriptFieldStreamedWrite, StoresTheSmallExampleInTwentyEightBytes)
{
    // Four fields in 28 bytes: the bool and 3 padding bytes, the int 0x01020304 low byte first,
    // the string as count 2, "ab" and 2 padding bytes, and the array as count 5, its 5 bytes and 3
    // padding bytes, so 4 + 4 + 8 + 12.
    ScriptFields fields = NewScript("SmallFields");
    const Bytes expected = BytesOf({ 1, 0, 0, 0, 4, 3, 2, 1, 2, 0, 0, 0, 'a', 'b', 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0 });
    const Bytes written = Write(fields);
    EXPECT_EQ(Hex(written), Hex(expected));

    ScriptFields read = NewScript("SmallFields");
    // The constructor has already set the expected values, so they are cleared to prove that the
    // read puts them back.
    Field<bool>(read.instance, "b") = false;
    Field<int>(read.instance, "i") = 0;
    ObjectField(read.instance, "s") = nullptr;
    ObjectField(read.instance, "a") = nullptr;
    size_t end = 0;
    ASSERT_TRUE(ReadStream<false>(read, written, 0, &end));
    // The read must use up every byte, including the padding after the last array.
    EXPECT_EQ(end, written.size());
    EXPECT_TRUE(Field<bool>(read.instance, "b"));
    EXPECT_EQ(Field<int>(read.instance, "i"), 0x01020304);
    EXPECT_EQ(StringField(read.instance, "s"), "ab");
    MonoArray* bytes = reinterpret_cast<MonoArray*>(ObjectField(read.instance, "a"));
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(mono_array_length(bytes), 5u);
    EXPECT_EQ(memcmp(mono_array_addr_with_size(bytes, 1, 0), "\1\2\3\4\5", 5), 0);
}

TEST(ScriptFieldStreamedWrite, EveryFieldKindRoundTripsAndWritesTheSameBytesAgain)
{
    Object* target = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ScriptFields source = NewScript("AllKinds");
    CallMethod(source.instance, "Fill");
    ScriptingInvocation setReference(source.instance, "SetReference");
    // SetReference takes an argument, so it needs its own invocation; CallMethod passes none. The
    // wrapper refers to a live engine object, which has to exist until the last dump.
    setReference.Arguments().AddObject(Scripting::ScriptingWrapperFor(target));
    setReference.InvokeChecked();
    const Bytes written = Write(source);

    ScriptFields read = NewScript("AllKinds");
    size_t end = 0;
    ASSERT_TRUE(ReadStream<false>(read, written, 0, &end));
    EXPECT_EQ(end, written.size());
    EXPECT_EQ(Dump(read.instance), Dump(source.instance));
    // Equal dumps would also result if both references were null, so the target's instance ID has
    // to appear in the text as well.
    EXPECT_NE(Dump(read.instance).find("|" + std::to_string(target->GetInstanceID()) + "|"), std::string::npos);
    // Writing the copy again catches a value that the dump does not print but the stream holds.
    EXPECT_EQ(Hex(Write(read)), Hex(written));
    DestroySingleObject(target);
}

TEST(ScriptFieldRules, OnlySerializableFieldsAreStoredInDeclarationOrder)
{
    MonoLogCapture log;
    // The enum field is refused while the transfer commands are built, so the expectation has to
    // stand before the first write.
    ExpectLogged provoked1(LogType_Error, "Unsupported enum type 'LongEnum' used for field 'longEnum' in class 'FieldRules'", 1);
    ScriptFields rules = NewScript("FieldRules");
    // publicField, the private [SerializeField], the self-referencing nested object
    // (its own-class field cut), then last; everything else is left out.
    EXPECT_EQ(Hex(Write(rules)), Hex(BytesOf({ 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0 })));
    EXPECT_EQ(log.Count("Unsupported enum type 'LongEnum' used for field 'longEnum' in class 'FieldRules'"), 1);
    // The nested object's field of its own class is dropped as a rule, before any nesting builds
    // up, so the depth limit does not come into play.
    EXPECT_EQ(log.Count("depth limit"), 0);

    ScriptFields privateVariables = NewScript("PrivateVariables");
    EXPECT_EQ(Hex(Write(privateVariables)), Hex(BytesOf({ 4, 0, 0, 0 })));
    ScriptFields derived = NewScript("DerivedScript");
    EXPECT_EQ(Hex(Write(derived)), Hex(BytesOf({ 1, 0, 0, 0, 2, 0, 0, 0 })));
}

TEST(ScriptFieldRules, CurvesAndRectOffsetsAreStoredInStreamAndTreeAlike)
{
    // A null curve is written as the empty curve that clamps at both ends, a null
    // offset as four zeros; the fields stay null until they are read.
    ScriptFields source = NewScript("CurveAndOffsetFields");
    const Bytes written = Write(source);
    // In order: before = 3, the curve as key count 0 and the two wrap modes 2 and 2, the offset as
    // 16 zero bytes, and after = 7, 36 bytes in all.
    EXPECT_EQ(Hex(written), Hex(BytesOf({ 3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0 })));
    // Unlike a null nested object, a null curve or offset is not created by writing.
    EXPECT_EQ(ObjectField(source.instance, "curve"), nullptr);
    EXPECT_EQ(ObjectField(source.instance, "offset"), nullptr);
    TypeTree tree;
    // The tree is built from the same instance, whose curve and offset are still null, so the
    // nodes have to come from the field types and not from the values.
    GenerateScriptTree(source, tree);
    for (const char* name : { "before", "curve", "offset", "after" })
        EXPECT_FALSE(Child(tree.Root(), name).IsNull()) << name;

    ScriptFields read = NewScript("CurveAndOffsetFields");
    // The constructor sets 7 here; clearing it shows that the stream position after the curve and
    // the offset is right.
    Field<int>(read.instance, "after") = 0;
    size_t end = 0;
    ASSERT_TRUE(ReadStream<false>(read, written, 0, &end));
    EXPECT_EQ(end, written.size());
    EXPECT_EQ(Field<int>(read.instance, "after"), 7) << "the field after them is read from its own bytes";
    EXPECT_EQ(Dump(read.instance), "3|ClampForever,ClampForever|0,0,0,0|7") << "reading leaves new wrappers in the fields";
}

TEST(ScriptFieldRules, ACompositionCycleIsCutAtDepthEightWithOneMessagePerBuild)
{
    ScriptFields holder = NewScript("CycleHolder");
    // With a cache the commands built by one transfer serve the next. Without it each write would
    // build them again and report the cycle again.
    holder.cache = FindOrCreateMonoScriptCache(holder.klass, nullptr);
    // Has to exist before the first write, since the report carries the instance ID of this
    // script.
    MonoScript* cycleScript = CreateMonoScriptFromScriptingType(TestScriptClass("CycleB"));
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Serialization depth limit exceeded at 'CycleB'. There may be an object composition cycle in one or m", 1);
    // CycleA at odd depths (a, s, b: 12 bytes), CycleB at even ones (b, numbers:
    // 8 bytes); at depth 8 CycleB keeps only its int.
    const Bytes first = Write(holder);
    // CycleA stands at depths 1, 3, 5 and 7, CycleB at 2, 4 and 6, and the cut CycleB at 8: 48 +
    // 24 + 4 = 76 bytes.
    EXPECT_EQ(first.size(), 4u * 12 + 3u * 8 + 4);
    const Bytes second = Write(holder);
    EXPECT_EQ(Hex(second), Hex(first));
    ASSERT_EQ(log.Count(kDepthMessage), 1) << "the five cached builds share one report";
    EXPECT_EQ(log.Find(kDepthMessage)->instanceID, cycleScript->GetInstanceID()) << "the message names the declaring class's script";

    ScriptFields read = NewScript("CycleHolder");
    // Shares the cache of the writer, so the read adds no second message although it needs
    // commands of its own.
    read.cache = holder.cache;
    ASSERT_TRUE(ReadStream<false>(read, first));
    EXPECT_EQ(log.Count(kDepthMessage), 1);
    DestroySingleObject(cycleScript);
}

TEST(ScriptFieldCallbacks, RunOncePerWriteAndOncePerReadAfterTheNestedFields)
{
    ScriptFields source = NewScript("CallbackCounter");
    const Bytes written = Write(source);
    // A write runs the callback before serialization and leaves the one after deserialization
    // alone.
    EXPECT_EQ(Field<int>(source.instance, "before"), 1);
    EXPECT_EQ(Field<int>(source.instance, "after"), 0);
    MonoObject* nested = ObjectField(source.instance, "nested");
    ASSERT_NE(nested, nullptr) << "a null nested object is created when written";
    // The nested object was created during this write, and its callback still ran on it.
    EXPECT_EQ(Field<int>(nested, "before"), 1);

    ScriptFields read = NewScript("CallbackCounter");
    ASSERT_TRUE(ReadStream<false>(read, written));
    // The reading instance has counters of its own, and a read runs the after callback alone.
    EXPECT_EQ(Field<int>(read.instance, "before"), 0);
    EXPECT_EQ(Field<int>(read.instance, "after"), 1);
    // The outer callback recorded the nested object's count at the moment it ran. A 1 means the
    // nested callback had finished; a 0 would mean the outer one came first.
    EXPECT_EQ(Field<int>(read.instance, "nestedAfterSeenAtAfter"), 1) << "the nested object's fields and callback come first";
    EXPECT_EQ(Field<int>(ObjectField(read.instance, "nested"), "x"), 3);
}

TEST(ScriptFieldCallbacks, AThrowingCallbackIsLoggedAndTheFieldsStillTransfer)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: before", 1);
    ExpectLogged provoked2(LogType_Exception, "InvalidOperationException: after", 1);
    ScriptFields source = NewScript("ThrowingCallback");
    // A value other than the default in the last field shows that the transfer goes on past the
    // exception instead of stopping at the first field.
    Field<int>(source.instance, "second") = 5;
    const Bytes written = Write(source);
    EXPECT_EQ(Hex(written), Hex(BytesOf({ 1, 0, 0, 0, 5, 0, 0, 0 })));
    ScriptFields read = NewScript("ThrowingCallback");
    ASSERT_TRUE(ReadStream<false>(read, written));
    EXPECT_EQ(Field<int>(read.instance, "second"), 5);
    EXPECT_EQ(log.Count("before"), 1);
    EXPECT_EQ(log.Count("after"), 1);
}

TEST(ScriptFieldCollections, ArraysAndListsAreReusedReplacedOrCreatedAsTheirStoredLength)
{
    ScriptFields source = NewScript("Collections");
    const Bytes empty = Write(source);
    EXPECT_EQ(ObjectField(source.instance, "ints"), nullptr) << "writing stores nothing into a null array";
    EXPECT_EQ(ObjectField(source.instance, "list"), nullptr);
    // Each null collection is stored as a zero count of 4 bytes, 28 in all, just like an empty
    // one, so null and empty cannot be told apart after reading.
    EXPECT_EQ(empty.size(), 7u * 4) << "seven empty collections";

    ScriptFields read = NewScript("Collections");
    ASSERT_TRUE(ReadStream<false>(read, empty));
    for (const char* name : { "ints", "list", "bytes", "strings", "nested", "nestedList" })
        EXPECT_NE(ObjectField(read.instance, name), nullptr) << name;

    // Same length: the old array object stays; another length: a new one.
    MonoArray* ints = NewScriptingArray(mono_get_int32_class(), 3);
    ObjectField(source.instance, "ints") = reinterpret_cast<MonoObject*>(ints);
    *reinterpret_cast<int*>(mono_array_addr_with_size(ints, 4, 2)) = 17;
    // The stored ints are now 0, 0 and 17.
    const Bytes three = Write(source);
    MonoArray* sameLength = NewScriptingArray(mono_get_int32_class(), 3);
    ObjectField(read.instance, "ints") = reinterpret_cast<MonoObject*>(sameLength);
    ASSERT_TRUE(ReadStream<false>(read, three));
    // Compares the object itself, not its contents: other managed references to the array stay
    // valid when the length does not change.
    EXPECT_EQ(ObjectField(read.instance, "ints"), reinterpret_cast<MonoObject*>(sameLength));
    EXPECT_EQ(*reinterpret_cast<int*>(mono_array_addr_with_size(sameLength, 4, 2)), 17);
    ObjectField(read.instance, "ints") = reinterpret_cast<MonoObject*>(NewScriptingArray(mono_get_int32_class(), 5));
    ASSERT_TRUE(ReadStream<false>(read, three));
    // The array of 5 cannot shrink, so a new one of 3 has to replace it in the field.
    EXPECT_EQ(mono_array_length(reinterpret_cast<MonoArray*>(ObjectField(read.instance, "ints"))), 3u);
}

TEST(ScriptFieldCollections, AListIsWrittenWithItsCountAndReadWithBackingArrayAndCount)
{
    ScriptFields source = NewScript("Collections");
    ScriptFields read = NewScript("Collections");
    // A list of capacity 8 holding 3 elements.
    MonoClass* listClass = mono_class_from_mono_type(mono_field_get_type(mono_class_get_field_from_name(source.klass, "list")));
    MonoObject* list = CreateScriptingObjectWithConstructor(listClass);
    MonoArray* backing = NewScriptingArray(mono_get_int32_class(), 8);
    for (int i = 0; i < 3; ++i)
        *reinterpret_cast<int*>(mono_array_addr_with_size(backing, 4, i)) = 10 + i;
    // Fills in by hand the description of the list field that the transfer code normally builds;
    // the members not set stay zero.
    StaticTransferFieldInfo arguments = {};
    arguments.field = mono_class_get_field_from_name(source.klass, "list");
    arguments.fieldClass = listClass;
    arguments.fieldOffset = mono_field_get_offset(arguments.field);
    arguments.collection = LinearCollectionLayoutFor(listClass);
    // The list has to be in the field before SetArray, which is given the instance and the field's
    // offset but not the list.
    ObjectField(source.instance, "list") = list;
    // The count is passed apart from the array: 3 elements in a backing array of 8. get_Count
    // checks that the managed list agrees.
    LinearCollectionField(GeneralMonoObject::Object(source.instance, source.klass), arguments).SetArray({ backing, 3 });
    EXPECT_EQ(MonoObjectToInt(CallMethod(list, "get_Count")), 3);

    const Bytes written = Write(source);
    const Bytes expectedList = BytesOf({ 3, 0, 0, 0, 10, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0 });
    // Two hex digits stand for one byte, so 8 skips the 4-byte zero count of ints, and 32 covers
    // the list's 16 bytes: its count and three elements, without the five spare slots.
    EXPECT_EQ(Hex(written).substr(8, 32), Hex(expectedList)) << "after the empty ints";
    ASSERT_TRUE(ReadStream<false>(read, written));
    MonoObject* readList = ObjectField(read.instance, "list");
    ASSERT_NE(readList, nullptr);
    // Asks the managed list itself, so both the backing array and the private count must have been
    // set.
    EXPECT_EQ(MonoObjectToInt(CallMethod(readList, "get_Count")), 3);
}

TEST(ScriptFieldCollections, SmallElementsAndStringsAlignAsStored)
{
    ScriptFields source = NewScript("StringHolder");
    MonoArray* texts = NewScriptingArray(mono_get_string_class(), 2);
    Scripting::SetScriptingArrayObjectElementImpl(texts, 0, reinterpret_cast<MonoObject*>(Utf8ToScriptingString("ab")));
    Scripting::SetScriptingArrayObjectElementImpl(texts, 1, reinterpret_cast<MonoObject*>(Utf8ToScriptingString("c")));
    ObjectField(source.instance, "texts") = reinterpret_cast<MonoObject*>(texts);
    // The null string is written empty; each element string aligns on its own.
    EXPECT_EQ(Hex(Write(source)), Hex(BytesOf({ 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 1, 0, 0, 0, 'c', 0, 0, 0 })));
    ScriptFields read = NewScript("StringHolder");
    ASSERT_TRUE(ReadStream<false>(read, Write(source)));
    // Null is not kept: the field comes back as an empty string object.
    EXPECT_NE(ObjectField(read.instance, "text"), nullptr);
    EXPECT_EQ(StringField(read.instance, "text"), "");
}

namespace
{
// The stored form of ValueArrays after Fill: each collection is its count and then its
// elements as the engine's own value types store them (a matrix row by row, m01 second);
// the 16-bit numbers align.
Bytes FilledValueArraysBytes()
{
    Bytes bytes(kMemTempAlloc);
    // Appends the bytes of a value as they lie in memory, which matches an unswapped stream when
    // the host has the stream's byte order.
    auto put = [&bytes](const void* value, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(value);
        bytes.insert(bytes.end(), p, p + size);
    };
    auto count = [&put](int32_t n) { put(&n, 4); };
    auto floats = [&put](std::initializer_list<float> values) { for (float v : values) put(&v, 4); };
    count(2); floats({ 1, 2, -3, 4.5f });
    count(1); floats({ 1, 2, 3, 4 });
    count(1); floats({ 0.5f, 0, 0, 1 });
    count(1); floats({ 1, 2, 3, 4 });
    // Sixteen floats per matrix. The 3 at index 1 is m01 and the 2 at index 4 is m10; stored
    // column by column, the two would change places.
    count(1); floats({ 1, 3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 });
    count(1); floats({ 1, 2, 3, 4, 5, 6 });
    count(1); floats({ 0.25f, 0.5f, 0.75f, 1 });
    count(2); const uint8_t colours[] = { 1, 2, 3, 4, 0, 0, 0, 255 }; put(colours, 8);
    count(1); const uint32_t mask = 0x55; put(&mask, 4);
    count(1); const double d = 2.25; put(&d, 8);
    count(1); const int64_t l = -2; put(&l, 8);
    // Chosen above the signed maximum of 2147483647, so going through a signed number would show
    // in the dump; the 64-bit value below does the same for its width.
    count(1); const uint32_t u = 4000000000u; put(&u, 4);
    count(1); const uint64_t ul = 18000000000000000000ull; put(&ul, 8);
    // Three numbers take 6 bytes, and 2 bytes of padding bring the collection to 8.
    count(3); const uint16_t shorts[] = { 60000, 2, 3 }; put(shorts, 6); const uint16_t pad = 0; put(&pad, 2);
    return bytes;
}

// The managed dump of the same values. It prints part of the larger types, such as four of the six
// floats 1 to 6, so the byte comparison is needed beside it.
const char kFilledValueArrays[] = "[1,2;-3,4.5]|[1,2,3,4]|[0.5,0,0,1]|[1,2,3,4]|[1,2,3,0,16]|[1,3,4,6]|[0.25,0.5,0.75,1]|"
                                  "[1,2,3,4;0,0,0,255]|[85]|[2.25]|[-2]|[4000000000]|[18000000000000000000]|[60000;2;3]";
}

TEST(ScriptFieldCollections, EveryValueTypeAndWideNumberCollectionIsStoredAsItsCountAndElements)
{
    ScriptFields source = NewScript("ValueArrays");
    CallMethod(source.instance, "Fill");
    // Checks Fill first, so a mistake in the test script is not taken for one in the writer.
    ASSERT_EQ(Dump(source.instance), kFilledValueArrays);
    const Bytes stored = FilledValueArraysBytes();
    EXPECT_EQ(Hex(Write(source)), Hex(stored));

    ScriptFields read = NewScript("ValueArrays");
    size_t end = 0;
    // Reads the hand-built bytes and not the writer's output, so an error made alike in writing
    // and reading cannot cancel out.
    ASSERT_TRUE(ReadStream<false>(read, stored, 0, &end));
    EXPECT_EQ(end, stored.size());
    EXPECT_EQ(Dump(read.instance), kFilledValueArrays);
}

TEST(ScriptFieldStrings, EmbeddedZerosAndNonAsciiTextRoundTrip)
{
    // The explicit lengths keep the zeros: built from a plain literal, the first string would end
    // after "a" and the second would be empty. The last case has 302 bytes, more than one byte can
    // count.
    const std::string kCases[] = { std::string("a\0b\0", 4), std::string("\0", 1), "caf\xc3\xa9 \xe2\x98\xba", std::string(300, 'x') + std::string("\0y", 2) };
    for (const std::string& text : kCases)
    {
        ScriptFields source = NewScript("StringHolder");
        ObjectField(source.instance, "text") = reinterpret_cast<MonoObject*>(Utf8ToScriptingString(text));
        const Bytes written = Write(source);
        ScriptFields read = NewScript("StringHolder");
        ASSERT_TRUE(ReadStream<false>(read, written));
        EXPECT_EQ(StringField(read.instance, "text"), text) << Hex(written);
    }
}

TEST(ScriptFieldBadInput, HostileCountsAndLengthsReadAsEmptyAndReportTheCorruptedFile)
{
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!", 8);
    struct Case { const char* script; Bytes data; const char* field; };
    // The text lengths are 0x7FFFFFF0 with four bytes behind it and 0xFFFFFFFF, which is -1 as a
    // signed number. 0x3FFFFFFF ints would need 4294967292 bytes. In the last case zero counts
    // fill the collections before nested, so the bad count meets that field.
    const Case kCases[] = {
        { "StringHolder", BytesOf({ 0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b', 0, 0 }), "text" },
        { "StringHolder", BytesOf({ 0xFF, 0xFF, 0xFF, 0xFF }), "text" },
        { "Collections", BytesOf({ 0xFF, 0xFF, 0xFF, 0x3F, 1, 0, 0, 0 }), "ints" },
        { "Collections", BytesOf({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F }), "nested" },
    };
    for (const Case& c : kCases)
    {
        // A new capture for each case, so a report from an earlier case cannot satisfy the check
        // for this one.
        MonoLogCapture log;
        ScriptFields read = NewScript(c.script);
        EXPECT_FALSE(ReadStream<false>(read, c.data)) << c.script << " " << c.field;
        EXPECT_GE(log.Count("is corrupted"), 1) << "the damaged file is reported";
        MonoObject* value = ObjectField(read.instance, c.field);
        // A refused count still leaves an empty object in the field, so scripts do not meet a null
        // there.
        ASSERT_NE(value, nullptr) << c.field;
        if (std::string(c.field) == "text")
            EXPECT_EQ(StringField(read.instance, c.field), "");
        else
            EXPECT_EQ(mono_array_length(reinterpret_cast<MonoArray*>(value)), 0u) << c.field;
    }
}

// Rect offsets are read one by one, each into a native offset: a count the bytes left
// cannot hold is refused as a whole, not allocated and read as zeros.
TEST(ScriptFieldBadInput, ARectOffsetCountBeyondTheBytesLeftReadsAsEmpty)
{
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!", 3);
    // The first four bytes are an empty collection in front of the offsets. Then come a count of
    // 0x0FFFFFFF, one with the sign bit set, and a count of 2 that needs 32 bytes where 20 are
    // left. The first offset of the last case would fit, yet none is made.
    const Bytes kCases[] = {
        BytesOf({ 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0, 0 }),
        BytesOf({ 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80 }),
        BytesOf({ 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0 }),
    };
    for (const Bytes& data : kCases)
    {
        SCOPED_TRACE(Hex(data));
        MonoLogCapture log;
        ScriptFields read = NewScript("CurveCollections");
        EXPECT_FALSE(ReadStream<false>(read, data));
        EXPECT_GE(log.Count("is corrupted"), 1) << "the damaged file is reported";
        EXPECT_EQ(Dump(read.instance), "|") << "no offset is made from bytes that are not there";
    }
}

TEST(ScriptFieldBadInput, DataEndingEarlyReadsZerosAndEmptyValues)
{
    ScriptFields source = NewScript("SmallFields");
    Bytes written = Write(source);
    // Six bytes keep the bool with its padding and the first two bytes of the int; the string and
    // the array have nothing left at all.
    written.resize_initialized(6);
    ScriptFields read = NewScript("SmallFields");
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!", 2);
    EXPECT_FALSE(ReadStream<false>(read, written));
    EXPECT_GE(log.Count("is corrupted"), 1);
    EXPECT_TRUE(Field<bool>(read.instance, "b"));
    // Checks the upper half of the int, whose bytes lie past the end. The full value would have
    // 0x0102 there.
    EXPECT_EQ(Field<int>(read.instance, "i") & 0xFFFF0000, 0);
    EXPECT_EQ(StringField(read.instance, "s"), "");
    EXPECT_EQ(mono_array_length(reinterpret_cast<MonoArray*>(ObjectField(read.instance, "a"))), 0u);
}

TEST(ScriptFieldReferences, StoredInstanceIDsBecomeWrappersOnlyWhenTheClassFits)
{
    Object* gameObject = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(gameObject);
    ScriptFields source = NewScript("References");
    ObjectField(source.instance, "anything") = wrapper;
    ObjectField(source.instance, "target") = wrapper;
    // A reference stored for a Transform field that names a game object.
    Bytes written = Write(source);
    const int id = gameObject->GetInstanceID();
    const int transformFileID = 24;
    // Overwrites the ID stored for the null transform field, which gives a reference of the wrong
    // class that the managed field could not hold itself.
    memcpy(&written[transformFileID], &id, 4);

    ScriptFields read = NewScript("References");
    ASSERT_TRUE(ReadStream<false>(read, written));
    // Compares wrapper addresses: the read has to find the object's existing wrapper and not make
    // a second one.
    EXPECT_EQ(ObjectField(read.instance, "anything"), wrapper);
    EXPECT_EQ(ObjectField(read.instance, "target"), wrapper);
    EXPECT_EQ(ObjectField(read.instance, "transform"), nullptr) << "a game object is no Transform";
    EXPECT_EQ(mono_array_length(reinterpret_cast<MonoArray*>(ObjectField(read.instance, "gameObjects"))), 0u);

    DestroySingleObject(gameObject);
    // Reads the same bytes once more. The stored ID now names no object, so the field stays null
    // and does not get the old wrapper.
    ScriptFields afterDestroy = NewScript("References");
    ASSERT_TRUE(ReadStream<false>(afterDestroy, written));
    EXPECT_EQ(ObjectField(afterDestroy.instance, "anything"), nullptr);
}

TEST(ScriptFieldByteSwappedRead, ReversesMultiByteValuesButNotBytesColoursOrText)
{
    const Bytes bigEndian = BytesOf({
        1, 2, 3, 4, 5, 6, 7, 8,                 // big
        0x0A, 0x0B, 0x0C, 0x0D,                 // c32
        0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, // color
        0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, // s
        1, 2, 0, 0,                             // sh, align
        0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2,     // arr
    });
    ScriptFields read = NewScript("SwappedFields");
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Serialization depth limit exceeded at 'CycleB'. There may be an object composition cycle in one or m", 5);
    ExpectLogged provoked2(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!", 8);
    ReadStream<true>(read, bigEndian);
    EXPECT_EQ(Field<long long>(read.instance, "big"), 0x0102030405060708LL);
    // The four colour channels are single bytes and keep their order; swapped as one number they
    // would read 0D 0C 0B 0A.
    EXPECT_EQ(memcmp(FieldAddress(read.instance, "c32"), "\x0A\x0B\x0C\x0D", 4), 0);
    // 3F 80 00 00 is 1.0f high byte first, and 40 00 00 00 in the fourth channel is 2.0f, so each
    // channel is swapped by itself.
    EXPECT_EQ(Field<float>(read.instance, "color"), 1.0f);
    EXPECT_EQ(static_cast<float*>(FieldAddress(read.instance, "color"))[3], 2.0f);
    EXPECT_EQ(StringField(read.instance, "s"), "hello");
    EXPECT_EQ(Field<short>(read.instance, "sh"), 0x0102);
    MonoArray* arr = reinterpret_cast<MonoArray*>(ObjectField(read.instance, "arr"));
    ASSERT_EQ(mono_array_length(arr), 2u);
    EXPECT_EQ(*reinterpret_cast<int*>(mono_array_addr_with_size(arr, 4, 1)), 2);

    // The plain read takes the same colour bytes, but not the float colour.
    ScriptFields plain = NewScript("SwappedFields");
    // Without swapping, the text length 00 00 00 05 reads as 0x05000000, far more than the bytes
    // left, so this read is expected to report a corrupted file.
    ReadStream<false>(plain, bigEndian);
    EXPECT_EQ(memcmp(FieldAddress(plain.instance, "c32"), "\x0A\x0B\x0C\x0D", 4), 0);
    EXPECT_NE(Field<float>(plain.instance, "color"), 1.0f);

    // Never cached: each swapped read builds its commands and reports the depth limit again.
    const int before = log.Count(kDepthMessage);
    ScriptFields again = NewScript("SwappedFields");
    again.cache = FindOrCreateMonoScriptCache(again.klass, nullptr);
    ReadStream<true>(again, bigEndian);
    ReadStream<true>(again, bigEndian);
    // Both swapped reads report although the instance has a cache, and the builds kept in the
    // cache add one shared report.
    EXPECT_EQ(log.Count(kDepthMessage) - before, 2 + 1) << "two swapped reads, and the cached builds' one";
    bool reported = false;
    // Looks for the swapped read under its own key and finds no commands; the flag is an output
    // the call requires and is not checked here.
    EXPECT_EQ(FindCommandsInCache(again.cache, { kTransferRequestStreamedReadSwapped, 0 }, reported), nullptr);
}

TEST(ScriptFieldNativeClasses, GradientsPassThroughTheirNativeValueAndNullOnesGetNewWrappers)
{
    ScriptFields source = NewScript("GradientHolder");
    const Bytes defaults = Write(source);
    EXPECT_EQ(ObjectField(source.instance, "gradient"), nullptr) << "writing a null gradient stores nothing";
    // The null gradient is stored as a full default one of 68 bytes, and the null array as its
    // zero count.
    EXPECT_EQ(defaults.size(), 68u + 4) << "a default gradient, then an empty array";

    MonoObject* gradient = CreateScriptingObjectWithConstructor(FieldTypeOf(mono_class_get_field_from_name(source.klass, "gradient")));
    GradientNEW* native = Converter_SimpleNativeClass<GradientNEW>::NativeOf(gradient);
    ASSERT_NE(native, nullptr) << "the wrapper's constructor makes its native gradient";
    // Key and time are changed through the native object, so the managed wrapper has to lead the
    // writer to that same object.
    native->GetKey(1) = ColorRGBA32(1, 2, 3, 4);
    native->GetColorTime(1) = 0x1234;
    ObjectField(source.instance, "gradient") = gradient;
    MonoArray* gradients = NewScriptingArray(mono_object_get_class(gradient), 2);
    // Element 1 stays null on purpose. Element 0 is the same wrapper as the gradient field, and
    // its value is stored in both places.
    Scripting::SetScriptingArrayObjectElementImpl(gradients, 0, gradient);
    ObjectField(source.instance, "gradients") = reinterpret_cast<MonoObject*>(gradients);
    const Bytes written = Write(source);

    ScriptFields read = NewScript("GradientHolder");
    ASSERT_TRUE(ReadStream<false>(read, written));
    GradientNEW* readNative = Converter_SimpleNativeClass<GradientNEW>::NativeOf(ObjectField(read.instance, "gradient"));
    ASSERT_NE(readNative, nullptr);
    EXPECT_EQ(readNative->GetColorTime(1), 0x1234);
    EXPECT_EQ(readNative->GetKey(1).b, 3);
    MonoArray* readArray = reinterpret_cast<MonoArray*>(ObjectField(read.instance, "gradients"));
    ASSERT_EQ(mono_array_length(readArray), 2u);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(Converter_SimpleNativeClass<GradientNEW>::NativeOf(Scripting::GetScriptingArrayObjectElementNoRefImpl(readArray, i)), nullptr)
            << "a null element holds a new gradient after reading";
    // The first element must carry the changed time, so the array did not get default gradients
    // throughout.
    EXPECT_EQ(Converter_SimpleNativeClass<GradientNEW>::NativeOf(Scripting::GetScriptingArrayObjectElementNoRefImpl(readArray, 0))->GetColorTime(1), 0x1234);
    // The null element was stored as a default gradient and is now a real one, which writes the
    // same bytes.
    EXPECT_EQ(Hex(Write(read)), Hex(written));
}
