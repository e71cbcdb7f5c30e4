// The mixer, snapshot and group calls as scripts make them, over two mixers built
// from written constants on the kit's loopback output.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Tools/AudioMixerWriter/AudioMixerAssetWriter.h"

namespace
{
// Drives the mixer, group and snapshot calls from the script side and checks both the text that
// comes back and the native state behind it. The fixture wakes an audio manager first, then builds
// two mixers of the same layout, a snapshot that belongs to no mixer, and a wrapper whose mixer is
// already destroyed. Objects made through Produce are remembered by instance ID, and TearDown
// destroys the survivors before the manager. The tests pass wrappers and value addresses through
// Call, then read the mixer runtime or the captured log.
class AudioMixerBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The output type is set before the manager exists and is put back only after it is
        // destroyed, so the manager spends its whole life on the loopback output.
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
        // Made directly rather than through Produce, so its ID is not in m_Objects and TearDown
        // can destroy it after the mixers.
        m_Manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerPtrInContext(kAudioManagerSlot, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Both mixers hold a snapshot named Quiet, so the tests can tell a check on ownership from
        // a check on the name.
        m_Top = Make("Top", 1);
        m_Sub = Make("Sub", 2);
        AudioMixerSnapshot& stray = *static_cast<AudioMixerSnapshot*>(Produce(AudioMixerSnapshot::GetClassIDStatic()));
        stray.SetName("Stray");
        m_Stray = Scripting::ScriptingWrapperFor(&stray);
        m_DeadMixer = DeadWrapper(AudioMixer::GetClassIDStatic());
    }

    // A wrapper whose engine object is gone: what the engine's receiver check sees
    // (a null receiver never leaves the managed side of an instance call).
    MonoObject* DeadWrapper(int classID)
    {
        // The wrapper has to be made while the object is alive. The ID stays in m_Objects after
        // the destroy, and TearDown skips it because the lookup then yields null.
        Object* object = Produce(classID);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        DestroySingleObject(object);
        return wrapper;
    }

    void TearDown() override
    {
        // Reverse order destroys later objects before the earlier ones. Looking up IDs instead of
        // keeping pointers is what lets a test destroy an object early without a second destroy
        // here.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        // The slot is emptied before the manager goes, so the context does not keep a pointer to a
        // destroyed object.
        SetManagerPtrInContext(kAudioManagerSlot, nullptr);
        DestroySingleObject(m_Manager);
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
    }

    Object* Produce(int classID)
    {
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    AudioMixerAssets Make(const char* name, uint32_t seed)
    {
        // The asset writer creates its objects through this callback, which puts them in m_Objects
        // for TearDown.
        AudioMixerAssets assets = CreateAudioMixerAssets(name, ThreeLevelAudioMixer(seed), [this](int classID) { return Produce(classID); });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
        // return the assets.
        EXPECT_TRUE(assets.constantAccepted);
        assets.mixer->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The tests dereference GetRuntime() without a null check, so the runtime has to exist
        // before the assets are handed out.
        EXPECT_TRUE(assets.mixer->EnsureValidRuntime());
        return assets;
    }

    static MonoObject* Wrap(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

    // An empty vector gives an array of length zero, not a null array. Callers that want null pass
    // nullptr themselves, and null wrappers become null elements.
    static MonoArray* Snapshots(const std::vector<MonoObject*>& wrappers)
    {
        MonoClass* snapshotClass = GetScriptingManager().ClassIDToScriptingClass(AudioMixerSnapshot::GetClassIDStatic());
        MonoArray* array = scripting_array_new(snapshotClass, sizeof(MonoObject*), wrappers.size());
        for (size_t i = 0; i < wrappers.size(); ++i)
            Scripting::SetScriptingArrayObjectElementImpl(array, static_cast<int>(i), wrappers[i]);
        return array;
    }

    // Floats are written straight into the array's storage, so the element size given at creation
    // and the one used for the element address must both be sizeof(float).
    static MonoArray* Weights(const std::vector<float>& weights)
    {
        MonoArray* array = scripting_array_new(mono_get_single_class(), sizeof(float), weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            *static_cast<float*>(scripting_array_element_ptr(array, static_cast<int>(i), sizeof(float))) = weights[i];
        return array;
    }

    // A null result becomes "<null>", which keeps it apart from a script case that returns the
    // word "null". Exceptions arrive as text too, so an expected "NullReferenceException:" also
    // requires that nothing follows the colon.
    static std::string Call(const char* method, void** arguments, int count)
    {
        MonoObject* result = InvokeScriptCase("AudioMixerBindingCases", method, arguments, count);
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : "<null>";
    }

    AudioManager* m_Manager = nullptr;
    AudioMixerAssets m_Top;
    AudioMixerAssets m_Sub;
    MonoObject* m_Stray = nullptr;
    MonoObject* m_DeadMixer = nullptr;
    // Instance IDs in creation order, some of which may belong to objects already destroyed.
    std::vector<int> m_Objects;
};
}

TEST_F(AudioMixerBindings, GroupsAndSnapshotsAreFoundByNameAndNameTheirMixer)
{
    struct Case { MonoObject* mixer; const char* subPath; const char* expected; };
    // The expected text holds the array type and then the names in order. "/Master/SFX" yields SFX
    // together with Steps, a null path yields all four groups, and a path without a match yields
    // an empty array rather than null.
    const Case kGroups[] = {
        {Wrap(m_Top.mixer), "/Master/SFX", "AudioMixerGroup[]:SFX,Steps"},
        {Wrap(m_Top.mixer), "", "AudioMixerGroup[]:Master,SFX,Steps,Music"},
        {Wrap(m_Top.mixer), nullptr, "AudioMixerGroup[]:Master,SFX,Steps,Music"},
        {Wrap(m_Top.mixer), "/Nowhere", "AudioMixerGroup[]:"},
        {m_DeadMixer, "/Master", "NullReferenceException:"},
    };
    for (const Case& c : kGroups)
    {
        void* arguments[] = {c.mixer, c.subPath != nullptr ? TestString(c.subPath) : nullptr};
        EXPECT_EQ(Call("FindMatchingGroups", arguments, 2), c.expected) << (c.subPath != nullptr ? c.subPath : "(null)");
    }

    struct SnapshotCase { MonoObject* mixer; const char* name; const char* expected; };
    // An unknown or null name is an ordinary miss and gives null, while a destroyed mixer raises
    // the exception.
    const SnapshotCase kSnapshots[] = {
        {Wrap(m_Top.mixer), "Quiet", "Quiet:True"},
        {Wrap(m_Top.mixer), "Unknown", "null"},
        {Wrap(m_Top.mixer), nullptr, "null"},
        {m_DeadMixer, "Quiet", "NullReferenceException:"},
    };
    for (const SnapshotCase& c : kSnapshots)
    {
        void* arguments[] = {c.mixer, c.name != nullptr ? TestString(c.name) : nullptr};
        EXPECT_EQ(Call("FindSnapshot", arguments, 2), c.expected) << (c.name != nullptr ? c.name : "(null)");
    }

    void* group[] = {Wrap(m_Sub.groups[2])};
    EXPECT_EQ(Call("GroupMixer", group, 1), "Sub");
    void* deadGroup[] = {DeadWrapper(AudioMixerGroup::GetClassIDStatic())};
    EXPECT_EQ(Call("GroupMixer", deadGroup, 1), "NullReferenceException:");
}

TEST_F(AudioMixerBindings, AMixerIsRoutedIntoAnotherMixersGroupAndNotIntoItsOwnChain)
{
    void* into[] = {Wrap(m_Sub.mixer), Wrap(m_Top.groups[1])};
    EXPECT_EQ(Call("RouteInto", into, 2), "SFX:Top");
    // Reads the native side as well, so the script getter is not the only witness that the route
    // was stored.
    EXPECT_EQ(m_Sub.mixer->GetOutputAudioMixerGroup(), PPtr<AudioMixerGroup>(m_Top.groups[1]));

    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Cannot set Output Mixer for AudioMixer: Top, creates curcular routing.", 1);
    // Depends on the route made above: Sub already feeds Top's SFX group, so sending Top into a
    // Sub group would close the loop Top, Sub, Top. The call is refused with an error and Top's
    // output stays null.
    void* circular[] = {Wrap(m_Top.mixer), Wrap(m_Sub.groups[0])};
    EXPECT_EQ(Call("RouteInto", circular, 2), "null");
    EXPECT_NE(log.Find("Cannot set Output Mixer for AudioMixer: Top, creates curcular routing."), nullptr);

    // Passing null removes the route, so this has to come after the circular case that needs it.
    void* clear[] = {Wrap(m_Sub.mixer), nullptr};
    EXPECT_EQ(Call("RouteInto", clear, 2), "null");
    EXPECT_TRUE(m_Sub.mixer->GetOutputAudioMixerGroup().IsNull());
    void* dead[] = {m_DeadMixer, Wrap(m_Top.groups[1])};
    EXPECT_EQ(Call("RouteInto", dead, 2), "NullReferenceException:");
}

TEST_F(AudioMixerBindings, WeightedMixesTakeOnlyTheReceiversSnapshotsWithOneWeightEach)
{
    // The last argument matches the number of cases that provoke the message. Two cases reach the
    // count error, "three weights for two" and "the count is checked before the receiver"; a new
    // case that logs one of these texts must raise its number.
    ExpectLogged provoked1(LogType_Error, "Number of items in name and weight lists don't match!", 2);
    ExpectLogged provoked2(LogType_Error, "Snapshot 'Quiet' passed to AudioMixer.SetWeightedMix is not a snapshot from AudioMixer 'Top'", 1);
    ExpectLogged provoked3(LogType_Error, "A snapshot passed to AudioMixer.SetWeightedMix is null or no longer exists (AudioMixer 'Top')", 1);
    ExpectLogged provoked4(LogType_Error, "Snapshot 'Stray' passed to AudioMixer.SetWeightedMix is not a snapshot from AudioMixer 'Top'", 1);
    MonoObject* top = Wrap(m_Top.mixer);
    MonoObject* loud = Wrap(m_Top.snapshots[0]);
    MonoObject* quiet = Wrap(m_Top.snapshots[1]);
    // Has the same name as Top's own Quiet, so only a check of the owning mixer can reject it.
    MonoObject* foreign = Wrap(m_Sub.snapshots[1]);
    // The loop compares c.error with this pointer, not with the text, so cases that expect the
    // count error must use this variable and not repeat the literal.
    const char* kCountError = "Number of items in name and weight lists don't match!";
    const char* kForeignError = "Snapshot 'Quiet' passed to AudioMixer.SetWeightedMix is not a snapshot from AudioMixer 'Top'";
    struct Case
    {
        const char* what;
        MonoObject* mixer;
        std::vector<MonoObject*> snapshots;
        bool nullSnapshots;
        std::vector<float> weights;
        bool nullWeights;
        const char* result;
        const char* error;
        // Whether a weighted mix is running in Top's runtime after the call.
        bool mixes;
    };
    // The cases pin the order of the checks. Two snapshots with one weight, one of them foreign,
    // log the ownership error and not the count error, so snapshots are checked first. A destroyed
    // receiver with no snapshots and one weight logs the count error, and raises only once the
    // counts match. The "one in four quiet" case must stay last, because the target read after the
    // loop is its result: (3 * 0 + 1 * -80) / 4 = -20.
    const Case kCases[] = {
        {"three weights for two", top, {loud, quiet}, false, {1, 3, 1}, false, "none", kCountError, false},
        {"another mixer's snapshot, before the count", top, {loud, foreign}, false, {1}, false, "none", kForeignError, false},
        {"a null element", top, {loud, nullptr}, false, {1, 1}, false, "none", "is null or no longer exists", false},
        {"a snapshot of no mixer", top, {m_Stray}, false, {1}, false, "none",
         "Snapshot 'Stray' passed to AudioMixer.SetWeightedMix is not a snapshot from AudioMixer 'Top'", false},
        {"nothing to mix", top, {}, true, {}, true, "none", nullptr, true},
        {"nothing, no weights", top, {}, false, {}, true, "none", nullptr, true},
        {"a dead receiver is found out by the snapshot", m_DeadMixer, {loud}, false, {1}, false, "NullReferenceException:", nullptr, false},
        {"the count is checked before the receiver", m_DeadMixer, {}, false, {1}, false, "none", kCountError, false},
        {"a dead receiver with a matching count", m_DeadMixer, {}, false, {}, false, "NullReferenceException:", nullptr, false},
        {"one in four quiet", top, {loud, quiet}, false, {3, 1}, false, "none", nullptr, true},
    };
    audio::mixer::AudioMixerMemory& runtime = *m_Top.mixer->GetRuntime();
    for (const Case& c : kCases)
    {
        // A transition of zero length ends the mix left by the previous case; otherwise a refused
        // call would still find weightedMixActive set.
        audio::mixer::TransitionToSnapshot(runtime, 0, 0.0f);
        ASSERT_FALSE(runtime.weightedMixActive);
        BindingLogCapture log;
        float time = 2.0f;
        void* arguments[] = {c.mixer, c.nullSnapshots ? nullptr : Snapshots(c.snapshots), c.nullWeights ? nullptr : Weights(c.weights), &time};
        EXPECT_EQ(Call("Blend", arguments, 4), c.result) << c.what;
        if (c.error != nullptr)
        {
            const BindingLogEntry* entry = nullptr;
            for (const BindingLogEntry& e : log.entries)
                if (e.text.find(c.error) != std::string::npos)
                    entry = &e;
            ASSERT_NE(entry, nullptr) << c.what;
            // These errors carry no object, unlike the exposed name warning, which carries the
            // mixer's ID.
            EXPECT_EQ(entry->instanceID, 0) << c.what;
        }
        // Holds in both directions: the count error appears where it is expected and does not
        // follow another error.
        EXPECT_EQ(log.Find(kCountError) != nullptr, c.error == kCountError) << c.what << ": one error at most";
        EXPECT_EQ(runtime.weightedMixActive, c.mixes) << c.what;
        if (c.mixes)
        {
            EXPECT_FLOAT_EQ(runtime.transitionDuration, 2.0f) << c.what;
        }
    }
    // The last mix: three parts 0 dB, one part -80 dB.
    EXPECT_FLOAT_EQ(runtime.weightedMixTarget[2], -20.0f);
}

TEST_F(AudioMixerBindings, ASnapshotMovesItsOwnMixerAndExposedValuesAreSetReadAndCleared)
{
    audio::mixer::AudioMixerMemory& sub = *m_Sub.mixer->GetRuntime();
    float time = 0.5f;
    void* move[] = {Wrap(m_Sub.snapshots[1]), &time};
    EXPECT_EQ(Call("TransitionTo", move, 2), "none");
    EXPECT_EQ(sub.currentSnapshot, 1);
    EXPECT_FLOAT_EQ(sub.transitionDuration, 0.5f);
    // Top was never moved, so it still sits on snapshot 0 while Sub is on 1.
    EXPECT_EQ(m_Top.mixer->GetRuntime()->currentSnapshot, 0) << "only the snapshot's own mixer moves";
    void* stray[] = {m_Stray, &time};
    EXPECT_EQ(Call("TransitionTo", stray, 2), "none") << "a snapshot without a mixer does nothing";
    void* dead[] = {DeadWrapper(AudioMixerSnapshot::GetClassIDStatic()), &time};
    EXPECT_EQ(Call("TransitionTo", dead, 2), "NullReferenceException:");

    MonoObject* top = Wrap(m_Top.mixer);
    // The live value follows a set or a clear at the next update.
    struct Case { const char* name; const char* action; float value; bool update; const char* expected; };
    // The rows run in order and build on each other: -6.5 is set, read back after an update,
    // cleared, and read as 0 after another update. Moving a row or dropping an update flag changes
    // what the next get sees.
    const Case kCases[] = {
        {"Volume", "get", 0, false, "True:0"},
        {"Volume", "set", -6.5f, true, "True"},
        {"Volume", "get", 0, false, "True:-6.5"},
        {"Volume", "clear", 0, true, "True"},
        {"Volume", "get", 0, false, "True:0"},
        {"Unknown", "get", 0, false, "False:7"},
        {"Unknown", "set", 1, false, "False"},
        {"Unknown", "clear", 0, false, "False"},
    };
    for (const Case& c : kCases)
    {
        BindingLogCapture log;
        // A mutable copy, since the argument array holds non-const pointers and the case is const.
        float value = c.value;
        void* arguments[] = {top, TestString(c.name), TestString(c.action), &value};
        EXPECT_EQ(Call("Exposed", arguments, 4), c.expected) << c.name << " " << c.action;
        const BindingLogEntry* warning = log.Find(std::string("Exposed name does not exist: ") + c.name);
        EXPECT_EQ(warning != nullptr, std::string(c.name) == "Unknown") << c.name << " " << c.action;
        if (warning != nullptr)
        {
            EXPECT_EQ(warning->instanceID, m_Top.mixer->GetInstanceID());
        }
        // Zero elapsed time is enough for the set or cleared value to become the live one.
        if (c.update)
            m_Top.mixer->Update(0.0f);
    }
    // The time variable only fills the value slot here, as the call is expected to raise.
    void* deadMixer[] = {m_DeadMixer, TestString("Volume"), TestString("get"), &time};
    EXPECT_EQ(Call("Exposed", deadMixer, 4), "NullReferenceException:");
}
