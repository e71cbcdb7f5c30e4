/*
 * Checks how object references in script fields are remapped: each reference goes through a
 * functor that may return another instance ID, and the read-back switch decides whether the answer
 * is written into the field. TableFunctor answers from a table and logs its calls, so a test can
 * check both the fields and what was asked. Remap runs one such pass over a script instance. The
 * cases cover cloning with read-back, a pass without it, and scripts that hold no references.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include <map>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

namespace
{
    // Maps source IDs to clone IDs, records every call.
    class TableFunctor : public PPtrRemapFunctor
    {
    public:
        std::map<int, int> table;
        // Pairs of instance ID and meta flags in call order, with repeated and null references
        // included.
        std::vector<std::pair<int, int> > calls;

        // An ID that isn't in the table is returned unchanged, which is how references to objects
        // outside the clone survive.
        int GenerateInstanceID(int instanceID, int metaFlags) override
        {
            calls.push_back({ instanceID, metaFlags });
            auto found = table.find(instanceID);
            return found != table.end() ? found->second : instanceID;
        }
    };

    void Remap(ScriptFields& fields, TableFunctor& functor, int flags, bool readBack)
    {
        RemapPPtrTransfer remap(flags, readBack);
        // The transfer gets the functor by address and lives only for this call, so the caller's
        // functor outlasts it.
        remap.SetGenerateIDFunctor(&functor);
        fields.Transfer(remap);
    }

    Object* NewGameObject() { return Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked); }
}

TEST(ScriptFieldRemap, ACloneReferencesTheClonedSiblingAndKeepsOutsideReferences)
{
    Object* sibling = NewGameObject();
    Object* asset = NewGameObject();
    Object* siblingClone = NewGameObject();
    ScriptFields source = NewScript("References");
    ObjectField(source.instance, "target") = Scripting::ScriptingWrapperFor(sibling);
    ObjectField(source.instance, "anything") = Scripting::ScriptingWrapperFor(asset);
    // Only element 0 is set, so element 1 tests that a null reference stays null after being
    // remapped.
    MonoArray* array = NewScriptingArray(mono_object_get_class(Scripting::ScriptingWrapperFor(sibling)), 2);
    Scripting::SetScriptingArrayObjectElementImpl(array, 0, Scripting::ScriptingWrapperFor(sibling));
    ObjectField(source.instance, "gameObjects") = reinterpret_cast<MonoObject*>(array);

    // As cloning does: write, read into the clone, then remap through the clone table.
    ScriptFields clone = NewScript("References");
    ASSERT_TRUE(ReadStream<false>(clone, WriteStream<false>(source, kIgnoreGameObjectComponentLinks), kIgnoreGameObjectComponentLinks | kCloneReadsBack));
    TableFunctor functor;
    // The asset is left out of the table on purpose: its field must still point to the same object
    // afterwards.
    functor.table[sibling->GetInstanceID()] = siblingClone->GetInstanceID();
    Remap(clone, functor, kIgnoreGameObjectComponentLinks, true);

    EXPECT_EQ(ObjectField(clone.instance, "target"), Scripting::ScriptingWrapperFor(siblingClone));
    EXPECT_EQ(ObjectField(clone.instance, "anything"), Scripting::ScriptingWrapperFor(asset));
    MonoArray* cloneArray = reinterpret_cast<MonoArray*>(ObjectField(clone.instance, "gameObjects"));
    ASSERT_EQ(mono_array_length(cloneArray), 2u);
    EXPECT_EQ(Scripting::GetScriptingArrayObjectElementNoRefImpl(cloneArray, 0), Scripting::ScriptingWrapperFor(siblingClone));
    EXPECT_EQ(Scripting::GetScriptingArrayObjectElementNoRefImpl(cloneArray, 1), nullptr);
    EXPECT_EQ(ObjectField(source.instance, "target"), Scripting::ScriptingWrapperFor(sibling)) << "the source is untouched";

    // Every reference passes, null ones too, with the script field flag on the caller's.
    for (const auto& call : functor.calls)
        EXPECT_EQ(call.second, 0x800);
    EXPECT_EQ(functor.calls.size(), 6u) << "anything, gameObject, transform, two elements, nested.reference";
    for (Object* object : { sibling, asset, siblingClone })
        DestroySingleObject(object);
}

TEST(ScriptFieldRemap, WithoutReadBackReferencesStayAndDestroyedObjectsBecomeNull)
{
    Object* kept = NewGameObject();
    Object* destroyed = NewGameObject();
    ScriptFields fields = NewScript("References");
    ObjectField(fields.instance, "target") = Scripting::ScriptingWrapperFor(kept);
    ObjectField(fields.instance, "anything") = Scripting::ScriptingWrapperFor(destroyed);
    // Destroyed after the field was set, so the field still holds a wrapper whose engine object is
    // gone when the remap runs.
    DestroySingleObject(destroyed);
    TableFunctor functor;
    // The functor answers 12345 for the kept object. The field must not change, which shows that
    // the answer is dropped without read-back.
    functor.table[kept->GetInstanceID()] = 12345;
    Remap(fields, functor, 0, false);
    EXPECT_EQ(ObjectField(fields.instance, "target"), Scripting::ScriptingWrapperFor(kept));
    EXPECT_EQ(ObjectField(fields.instance, "anything"), nullptr);
    EXPECT_EQ(ObjectField(fields.instance, "gameObjects"), nullptr) << "no read-back: a null array stays null";
    EXPECT_NE(ObjectField(fields.instance, "nested"), nullptr) << "a null nested object is filled whatever the switch";
    DestroySingleObject(kept);
}

// Uses an empty call log to show that the functor isn't consulted for plain numbers. The null
// holder stays null here, unlike the nested object in the test above, whose class does contain a
// reference.
TEST(ScriptFieldRemap, ScriptsWithoutReferencesAreLeftUntouched)
{
    ScriptFields fields = NewScript("NumbersOnly");
    TableFunctor functor;
    Remap(fields, functor, 0, true);
    EXPECT_TRUE(functor.calls.empty());
    EXPECT_EQ(ObjectField(fields.instance, "holder"), nullptr) << "a nested class of numbers has no remapping block";

    ScriptFields callbacks = NewScript("CallbackCounter");
    Remap(callbacks, functor, 0, false);
    EXPECT_EQ(Field<int>(callbacks.instance, "before"), 1);
    EXPECT_EQ(Field<int>(callbacks.instance, "after"), 0);
    // The pass without read-back left after at 0; the one with it raises after to 1, so that
    // counter depends on the switch.
    Remap(callbacks, functor, 0, true);
    EXPECT_EQ(Field<int>(callbacks.instance, "after"), 1);
}
