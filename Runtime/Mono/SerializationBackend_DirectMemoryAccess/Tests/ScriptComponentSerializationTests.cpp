/*
 * Takes whole script components, engine data plus script fields, through memory and through files,
 * and checks the values that come back. The memory tests write a component to bytes and read them
 * into one without a class, which must find its script through the stored reference. The file
 * tests write a script and its component under chosen file IDs, load the file through a persistent
 * manager and look the objects up by instance ID. The last two tests cover the field writer used
 * to fill components and the animation binding of the enabled state.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Mono/VezeVezozazuvAnimationBinding.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    // With a null class the component has no script yet, which is what a read that must resolve
    // the script itself starts from. The caller destroys the result.
    VezeVezozazuv* NewBehaviour(MonoClass* klass)
    {
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (klass != nullptr)
            behaviour->SetClass(klass);
        return behaviour;
    }

    // Gives file tests a persistent manager on top of the test file system. Tests put the instance
    // IDs they load into m_Loaded so that TearDown can unload them.
    class ScriptComponentFileTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            FileSystemTest::SetUp();
            // The async read manager is started before the persistent manager is created, and
            // TearDown takes them down in reverse.
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
        }
        void TearDown() override
        {
            // Loaded objects go before the manager they came from. An ID may have no object, for
            // instance when a test stopped before loading, so each one is looked up first.
            for (int id : m_Loaded)
                if (Object* object = Object::IDToPointer(id))
                    UnloadObject(object);
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        PathNamePersistentManager* m_Persistent = nullptr;
        // IDs instead of pointers, because an ID can still be looked up after its object is gone.
        std::vector<int> m_Loaded;
    };

    // Overrides nothing; the binding test needs only a non-null animation interface to register.
    struct NoAnimation : IAnimation {};
}

TEST(ScriptComponentTransfer, TheScriptFieldsFollowTheEngineDataAndRoundTrip)
{
    // The script object has to stay alive until copy has been read, since copy gets its class from
    // it. The next test destroys it first and gets no instance.
    MonoScript* script = CreateMonoScriptFromScriptingType(TestScriptClass("AllKinds"));
    VezeVezozazuv* source = NewBehaviour(TestScriptClass("AllKinds"));
    ASSERT_NE(source->GetInstance(), nullptr);
    CallMethod(source->GetInstance(), "Fill");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*source, &bytes, 0);

    // Starts without a class, so its instance can come only from the script reference in the
    // bytes.
    VezeVezozazuv* copy = NewBehaviour(nullptr);
    ReadObjectFromVector(copy, bytes, 0);
    ASSERT_NE(copy->GetInstance(), nullptr) << "the instance is built before the fields are read";
    EXPECT_EQ(Dump(copy->GetInstance()), Dump(source->GetInstance()));

    // The component's type tree carries the script fields, offsets inside the instance.
    TypeTree tree;
    GenerateTypeTree(*copy, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "VezeVezozazuv");
    const TypeTreeIterator s32 = Child(tree.Root(), "s32");
    ASSERT_FALSE(s32.IsNull());
    // The expected value is the field's distance from the start of the managed object with the top
    // bit set: a field 24 bytes in would give 0x80000018.
    EXPECT_EQ(s32.ByteOffset(), uint32_t(static_cast<char*>(FieldAddress(copy->GetInstance(), "s32")) - reinterpret_cast<char*>(copy->GetInstance())) | 0x80000000u);
    EXPECT_FALSE(Child(tree.Root(), "m_Script").IsNull());
    DestroySingleObject(copy);
    DestroySingleObject(source);
    DestroySingleObject(script);
}

TEST(ScriptComponentTransfer, AComponentWhoseScriptDoesNotResolveReadsNoFields)
{
    MonoScript* script = CreateMonoScriptFromScriptingType(TestScriptClass("SmallFields"));
    VezeVezozazuv* source = NewBehaviour(TestScriptClass("SmallFields"));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*source, &bytes, 0);
    DestroySingleObject(source);
    // With the script gone, the reference stored in the bytes leads to nothing. The read must
    // still return, leaving the component without an instance.
    DestroySingleObject(script);

    VezeVezozazuv* copy = NewBehaviour(nullptr);
    ReadObjectFromVector(copy, bytes, 0);
    EXPECT_EQ(copy->GetInstance(), nullptr);
    DestroySingleObject(copy);
}

TEST_F(ScriptComponentFileTest, AScriptComponentWithFieldValuesIsWrittenIntoAFileAndLoadedBack)
{
    const std::string path = PathOf("level0");
    {
        // The inner scope ends the writer and its component before the load, so the values checked
        // later come from the file.
        ScriptFieldWriter settings("GameSettings");
        settings.SetString("playerName", "Ada");
        settings.SetInt("lives", 3);
        settings.SetFloat("speed", 2.5f);
        settings.SetVector3("spawnPoint", 1, 2, 3);
        settings.SetIntArray("levels", { 4, 5, 6 });
        SerializedFileWriter writer(path);
        // The script is file ID 1 and the component file ID 2; the lookups by file ID below rely
        // on these numbers.
        writer.AddObject(*settings.GetScript(), 1);
        writer.AddObject(*settings.GetBehaviour(), 2);
        ASSERT_TRUE(writer.WriteToFile(path));
    }
    const int id = m_Persistent->GetInstanceIDFromPathAndFileID(path, 2);
    // Recorded before the load is asserted, so TearDown also cleans up when the load fails
    // halfway.
    m_Loaded = { id, m_Persistent->GetInstanceIDFromPathAndFileID(path, 1) };
    // As a scene load: the whole file, the script asset first.
    ASSERT_EQ(m_Persistent->LoadFileCompletely(path), 0);
    VezeVezozazuv* loaded = dynamic_cast<VezeVezozazuv*>(Object::IDToPointer(id));
    ASSERT_NE(loaded, nullptr);
    MonoObject* instance = loaded->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(loaded->GetClass(), TestScriptClass("GameSettings"));
    EXPECT_EQ(StringField(instance, "playerName"), "Ada");
    EXPECT_EQ(Field<int>(instance, "lives"), 3);
    EXPECT_EQ(Field<float>(instance, "speed"), 2.5f);
    // Index 2 is the z of the vector, its last component, so a vector cut short would be noticed.
    EXPECT_EQ(static_cast<float*>(FieldAddress(instance, "spawnPoint"))[2], 3.0f);
    MonoArray* levels = reinterpret_cast<MonoArray*>(ObjectField(instance, "levels"));
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(mono_array_length(levels), 3u);
    // Elements are 4 bytes wide, so index 2 is 8 bytes into the data and holds the last of 4, 5,
    // 6.
    EXPECT_EQ(*reinterpret_cast<int*>(mono_array_addr_with_size(levels, 4, 2)), 6);
}

// Two scripts with different fields share one file, so fields read with the other script's layout
// would give wrong values.
TEST_F(ScriptComponentFileTest, ComponentsOfDifferentScriptsInOneFileEachLoadTheirOwnFields)
{
    const std::string path = PathOf("level0");
    {
        // The first script component's fields must not be the layout the second is read with.
        ScriptFieldWriter small("SmallFields");
        ASSERT_TRUE(small.SetInt("i", 42));
        ASSERT_TRUE(small.SetString("s", "zz"));
        ScriptFieldWriter settings("GameSettings");
        ASSERT_TRUE(settings.SetInt("lives", 7));
        ASSERT_TRUE(settings.SetFloat("speed", 1.5f));
        SerializedFileWriter writer(path);
        writer.AddObject(*small.GetScript(), 1);
        writer.AddObject(*small.GetBehaviour(), 2);
        writer.AddObject(*settings.GetScript(), 3);
        writer.AddObject(*settings.GetBehaviour(), 4);
        ASSERT_TRUE(writer.WriteToFile(path));
    }
    // File IDs start at 1 and the vector at 0, so m_Loaded[1] is the component with file ID 2 and
    // m_Loaded[3] the one with file ID 4.
    for (int64_t fileID = 1; fileID <= 4; ++fileID)
        m_Loaded.push_back(m_Persistent->GetInstanceIDFromPathAndFileID(path, fileID));
    ASSERT_EQ(m_Persistent->LoadFileCompletely(path), 0);
    VezeVezozazuv* small = dynamic_cast<VezeVezozazuv*>(Object::IDToPointer(m_Loaded[1]));
    VezeVezozazuv* settings = dynamic_cast<VezeVezozazuv*>(Object::IDToPointer(m_Loaded[3]));
    ASSERT_TRUE(small != nullptr && small->GetInstance() != nullptr);
    ASSERT_TRUE(settings != nullptr && settings->GetInstance() != nullptr);
    EXPECT_EQ(Field<int>(small->GetInstance(), "i"), 42);
    EXPECT_EQ(StringField(small->GetInstance(), "s"), "zz");
    EXPECT_EQ(Field<int>(settings->GetInstance(), "lives"), 7);
    EXPECT_EQ(Field<float>(settings->GetInstance(), "speed"), 1.5f);
}

TEST_F(ScriptComponentFileTest, CurveAndOffsetFieldsLoadFromFilesWithAndWithoutTypeTrees)
{
    for (bool typeTrees : { true, false })
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        // The persistent manager lives through both passes, so each pass gets a path of its own
        // and can't pick up the IDs of the other's file.
        const std::string path = PathOf(typeTrees ? "level0" : "level1");
        {
            ScriptFieldWriter fields("CurveAndOffsetFields");
            CallMethod(fields.GetBehaviour()->GetInstance(), "Fill");
            SerializedFileWriterOptions options;
            options.typeTrees = typeTrees;
            SerializedFileWriter writer(path, options);
            writer.AddObject(*fields.GetScript(), 1);
            writer.AddObject(*fields.GetBehaviour(), 2);
            ASSERT_TRUE(writer.WriteToFile(path));
        }
        const int id = m_Persistent->GetInstanceIDFromPathAndFileID(path, 2);
        m_Loaded.push_back(id);
        m_Loaded.push_back(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1));
        // Capturing starts after the file is written, so the log check covers the load and nothing
        // before it.
        MonoLogCapture log;
        ASSERT_EQ(m_Persistent->LoadFileCompletely(path), 0);
        VezeVezozazuv* loaded = dynamic_cast<VezeVezozazuv*>(Object::IDToPointer(id));
        ASSERT_TRUE(loaded != nullptr && loaded->GetInstance() != nullptr);
        EXPECT_EQ(Dump(loaded->GetInstance()), "3|Loop,PingPong,0.5:2:-1:4|1,2,3,4|7");
        // The message is evaluated only when the check fails, and then there is at least one entry
        // to index.
        EXPECT_EQ(log.Entries().size(), 0u) << log.Entries()[0].text;
    }
}

// A setter must find the field by name and also match its type. A refusal is reported as false, so
// callers have to check the result.
TEST(ScriptComponentFieldWriter, SetsOnlyFieldsOfTheNamedKind)
{
    VezeVezozazuv* behaviour = NewBehaviour(TestScriptClass("GameSettings"));
    ScriptFieldWriter fields(*behaviour);
    EXPECT_TRUE(fields.SetInt("lives", 9));
    EXPECT_FALSE(fields.SetInt("speed", 1)) << "a float field";
    EXPECT_FALSE(fields.SetString("missing", "x"));
    EXPECT_TRUE(fields.SetFloatArray("levels", { 1.0f }) == false) << "an int array";
    EXPECT_EQ(Field<int>(behaviour->GetInstance(), "lives"), 9);
    // An unknown script name doesn't fail in the constructor; IsValid is the way to find out.
    EXPECT_FALSE(ScriptFieldWriter("NoSuchScript").IsValid());
    DestroySingleObject(behaviour);
}

TEST(ScriptComponentAnimationBinding, DrivesTheEnabledStateOnlyThroughMEnabled)
{
    // Clears any binding registered earlier in the process, so the null check below depends on
    // this test alone.
    CleanupVezeVezozazuvAnimationBindingInterface();
    InitializeVezeVezozazuvAnimationBindingInterface();
    EXPECT_EQ(GetIAnimationBinding(kVezeVezozazuvCustomBindingType), nullptr) << "no binding without the animation module";
    NoAnimation animation;
    SetIAnimation(&animation);
    // Setting the animation interface doesn't register the binding by itself; initialization has
    // to run again once the interface is there.
    InitializeVezeVezozazuvAnimationBindingInterface();
    IAnimationBinding* binding = GetIAnimationBinding(kVezeVezozazuvCustomBindingType);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(GetIAnimationBindingClassID(kVezeVezozazuvCustomBindingType), 114);

    GenericBinding generic;
    // Both the attribute name and the flag count: m_Enabled is refused when the flag is true, and
    // so is another name when it is false.
    EXPECT_TRUE(binding->GenerateBinding("m_Enabled", false, generic));
    EXPECT_FALSE(binding->GenerateBinding("m_Enabled", true, generic));
    EXPECT_FALSE(binding->GenerateBinding("speed", false, generic));

    VezeVezozazuv* behaviour = NewBehaviour(nullptr);
    BoundCurve bound;
    EXPECT_EQ(binding->BindValue(*behaviour, generic, bound), kBindValueTypeBool);
    // The bound curve is pointed at the component here, before values are set and read through it.
    bound.targetObject = behaviour;
    struct Case { float value; bool enabled; };
    // A value enables the component when its magnitude is above 0.001. Exactly 0.001 still
    // disables it, 0.0011 enables it, and -0.5 does too because the sign doesn't matter.
    const Case kCases[] = { { 1.0f, true }, { 0.001f, false }, { -0.001f, false }, { 0.0f, false }, { 0.0011f, true }, { -0.5f, true } };
    for (const Case& c : kCases)
    {
        binding->SetFloatValue(bound, c.value);
        EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
        // Reading gives back the state and not the value that was set: after 0.0011 the result is
        // 1.
        EXPECT_EQ(binding->GetFloatValue(bound), c.enabled ? 1.0f : 0.0f);
    }
    EXPECT_EQ(binding->GetPPtrValue(bound), 0);
    DestroySingleObject(behaviour);
    CleanupVezeVezozazuvAnimationBindingInterface();
    EXPECT_EQ(GetIAnimationBinding(kVezeVezozazuvCustomBindingType), nullptr);
    // The animation object is a local of this test, so the global pointer to it must be cleared
    // before it goes out of scope.
    SetIAnimation(nullptr);
}
