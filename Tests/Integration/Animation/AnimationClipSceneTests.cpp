// Clips written into a data folder by the clip writer and loaded by the headless player:
// a legacy clip with compressed rotations, a position curve and events, and a clip whose
// muscle clip the clip builder made. Events fire into the scripts of a loaded scene.
// The managed runtime starts once per process, so the scenario is one test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
// Builds a data folder holding a scene and two clips, shuts the writing engine down, then starts
// the player on that folder and checks what comes back. The checks run in a fixed order on shared
// state: the loaded clips first, then event firing, then script field binding, and last the steps
// that empty the clip and switch the receiver off. Scripts report their calls through a managed
// journal that TakeJournal drains, so each check must take its own entries before the next one
// fires. Errors logged on the native side gather in gErrors.
double s_Clock = 0.0;
double FixedClock() { return s_Clock; }
void NoSleep(double) {}

std::vector<std::string> gErrors;
// Null except around the one pass that tests a clip losing its events in mid-flight. While it is
// set, an error entry empties that clip before the message is recorded.
AnimationClip* gClipToEmptyOnError = nullptr;
void RecordEntry(const std::string& message, int, const char*, int, int mode, int, int, LogEntryCallback)
{
    // Stands for an event handler that takes events away from the clip while it fires.
    if ((mode & 1) != 0 && gClipToEmptyOnError != nullptr)
        gClipToEmptyOnError->SetRuntimeEvents(nullptr, 0);
    // The console form ends in a newline; the message itself does not.
    if ((mode & 1) != 0)
        gErrors.push_back(!message.empty() && message.back() == '\n' ? message.substr(0, message.size() - 1) : message);
}
bool Quiet(LogType, const char*, va_list) { return false; }

// Both slopes are 1 although x climbs by 2 in the second, so the curve is not a straight line.
// With cubic Hermite interpolation x at 0.25 is 0.40625 where a line would give 0.5, which lets
// the evaluation checks tell the two apart.
AnimationCurveVec3 WalkPosition()
{
    AnimationCurveVec3 curve;
    curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(2, 1, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    return curve;
}

// Turns about y by 0, 45 and 90 degrees, written as unit quaternions: the middle key holds the
// sine and cosine of 22.5 degrees, half its angle.
AnimationCurveQuat WalkRotation()
{
    AnimationCurveQuat curve;
    curve.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
    curve.AddKey(AnimationCurveQuat::Keyframe(0.5f, Quaternionf(0, 0.38268343f, 0, 0.9238795f)));
    curve.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 0.70710677f, 0, 0.70710677f)));
    return curve;
}

AnimationCurve Breath()
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.0f));
    curve.AddKey(Keyframe(1.0f, 0.5f));
    return curve;
}

AnimationEvent Event(float time, const char* name)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = name;
    return event;
}

// Returns void because gtest's fatal assertions compile only in void functions. The script goes in
// as a shared asset, and the component is then tied to it by instance ID, so the script must exist
// first.
void AddScript(DataFolderWriter& writer, Orlim::GameObject& gameObject, const char* className)
{
    MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
    script->SetName(className);
    script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
    writer.AddSharedAsset(0, *script);
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, gameObject, VezeVezozazuv::GetClassIDStatic()));
    ASSERT_NE(behaviour, nullptr);
    GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
}

void WriteAnimatedFolder(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        // The inner scope ends the writer's life before CleanupEngine takes down the engine whose
        // objects it works with.
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Animated.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);
        Orlim::GameObject& animated = writer.CreateGameObject(0, "Animated");
        // The order of the two components matters: the expected journals list the receiver's call
        // before the listener's for the same event.
        AddScript(writer, animated, "AnimationEventReceiver");
        AddScript(writer, animated, "AnimationEventListener");

        AnimationClipWriter clips(writer, 0);
        AnimationClip& walk = clips.AddClip("Walk", true);
        // Stores the rotations in packed form, which is why they are compared with a tolerance
        // after loading while the position key is compared exactly.
        walk.SetCompressed(true);
        walk.AddRotationCurve(WalkRotation(), "Hips");
        walk.AddPositionCurve(WalkPosition(), "Hips");
        // Given out of order: the clip keeps them sorted.
        std::vector<AnimationEvent> events = { Event(0.9f, "Walk"), Event(0.1f, "Step"), Event(0.2f, "Land"), Event(0.3f, "Count"),
                                               Event(0.4f, "Gait"), Event(0.5f, "Say"), Event(0.6f, "Show"), Event(0.7f, "Inspect"),
                                               Event(0.8f, "Twice") };
        // These indices follow the order given above, before sorting. "Walk" at 0.9 stands first
        // here and last once sorted, so every other event moves down by one: "Say" is index 5 here
        // and index 4 in the loaded clip.
        events[2].floatParameter = 1.5f;
        events[3].intParameter = 4;
        events[4].intParameter = 2;
        events[5].stringParameter = "hello";
        // The clip refers to itself, which gives the event an object whose name the script can
        // report: the journal shows "Show:Walk".
        events[6].objectReferenceParameter = PPtr<Object>(&walk);
        events[7].intParameter = 9;
        walk.SetRuntimeEvents(events.data(), events.size());

        AnimationClip& breathe = clips.AddClip("Breathe", false);
        breathe.AddPositionCurve(WalkPosition(), "Hips/Spine");
        // The attribute is the name of a muscle, bound on the Animator itself, so the built clip
        // must route this curve through its muscle index table and not through a transform.
        breathe.AddFloatCurve(Breath(), "", ClassID(Animator), "Spine Front-Back");
        // The muscle data has to be built before Write, since the loaded clip is expected to carry
        // it.
        ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(breathe, 0.0f, 1.0f, true));
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    // The engine and the persistent manager that wrote the folder go away here, so that the player
    // starts afresh and has to load the clips from the files.
    CleanupEngine();
    CleanupPersistentManager();
}

// Calls the script's static Take and splits its text at the commas, so an entry must not hold a
// comma itself. "Step,Walk" gives two entries. An empty text gives an empty list, not a list with
// one empty entry, because the loop is not entered; otherwise the loop ends through the break at
// the last entry.
std::vector<std::string> TakeJournal()
{
    ScriptingInvocation take(scripting_class_from_fullname("Assembly-CSharp.dll", "", "Journal"), "Take");
    const std::string all = scripting_cpp_string_for(reinterpret_cast<MonoString*>(take.Invoke()));
    std::vector<std::string> entries;
    size_t start = 0;
    while (!all.empty())
    {
        const size_t comma = all.find(',', start);
        entries.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return entries;
}

AnimationClip* FindClip(const char* name)
{
    std::vector<Object*> clips;
    Object::FindObjectsOfType(AnimationClip::GetClassIDStatic(), &clips);
    for (Object* object : clips)
        if (std::string(object->GetName()) == name)
            return static_cast<AnimationClip*>(object);
    return nullptr;
}

// Both scripts on the game object are components of the same native class, so only the script's
// class name tells the receiver from the listener. Gives null when no such component is loaded.
VezeVezozazuv* FindReceiver()
{
    std::vector<Object*> behaviours;
    Object::FindObjectsOfType(VezeVezozazuv::GetClassIDStatic(), &behaviours);
    for (Object* object : behaviours)
        if (static_cast<VezeVezozazuv*>(object)->GetScriptClassName() == "AnimationEventReceiver")
            return static_cast<VezeVezozazuv*>(object);
    return nullptr;
}

typedef std::vector<std::string> Calls;
}

TEST(AnimationClipScene, WrittenClipsLoadAndFireTheirEventsIntoScripts)
{
    // The process ID in the name keeps test processes running side by side out of each other's
    // folders, and the removal below clears what an earlier process with the same ID left.
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Animation-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteAnimatedFolder(data);
    // The log handlers go in after the folder is written and before the player starts, so gErrors
    // holds entries of the player's run and none from the writing.
    SetLogEntryHandler(&Quiet);
    RegisterLogToConsole(&RecordEntry);
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &FixedClock, &NoSleep));

    // The legacy clip: rotations within the compression's precision, positions exact, events sorted.
    AnimationClip* walk = FindClip("Walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(walk->IsLegacy());
    ASSERT_EQ(walk->GetRotationCurves().size(), 1u);
    AnimationCurveQuat& rotation = walk->GetRotationCurves()[0].curve;
    const AnimationCurveQuat expectedRotation = WalkRotation();
    ASSERT_EQ(rotation.GetKeyCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(rotation.GetKey(i).time, expectedRotation.GetKey(i).time);
        // Comparing component by component is stricter than comparing rotations: a quaternion and
        // its negation turn alike, but a flipped sign would fail here.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rotation.GetKey(i).value[c], expectedRotation.GetKey(i).value[c], 0.002f);
    }
    ASSERT_EQ(walk->GetPositionCurves().size(), 1u);
    EXPECT_EQ(walk->GetPositionCurves()[0].curve.GetKey(1).value, Vector3f(2, 1, 0));
    ASSERT_EQ(walk->GetEvents().size(), 9u);
    // The nine times all differ, so a correct sort gives a strictly rising sequence.
    for (size_t i = 1; i < walk->GetEvents().size(); ++i)
        EXPECT_LT(walk->GetEvents()[i - 1].time, walk->GetEvents()[i].time);
    EXPECT_EQ(walk->GetRuntimeAsset(), nullptr) << "stored without muscle data";
    EXPECT_FLOAT_EQ(walk->GetLength(), 1.0f) << "the end of its range";

    // The built clip: its muscle clip evaluates to the builder's inputs.
    AnimationClip* breathe = FindClip("Breathe");
    ASSERT_NE(breathe, nullptr);
    const kinetra::animation::ClipMuscleConstant* constant = breathe->GetRuntimeAsset();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(breathe->GetClipAllocator().GetBlockCount(), 1u);
    ASSERT_EQ(breathe->GetBindingConstant().genericBindings.size(), 2u);
    const int32_t muscle = kinetra::animation::FindMuscleIndex(kinetra::animation::crc32("Spine Front-Back"));
    ASSERT_NE(muscle, -1) << "the muscle tables are built at start-up";
    // The position curve fills values 0 to 2 with x, y and z, so the muscle's value lands at index
    // 3. The same index is read from the evaluated output below.
    EXPECT_EQ(constant->m_IndexArray[muscle], 3) << "the muscle curve follows the streamed position's three";
    EXPECT_EQ(breathe->GetBindingConstant().genericBindings[1].customType, 8);
    kinetra::memory::KinetraAllocator heap(kMemTempAlloc);
    // The evaluation memory is kept from one time to the next, and the times run forward from one
    // end of the clip to the other. Memory and output both come from this allocator and must be
    // given back to it.
    kinetra::animation::ClipMemory* memory = kinetra::animation::CreateClipMemory(constant->m_Clip.Get(), heap);
    kinetra::animation::ClipOutput* output = kinetra::animation::CreateClipOutput(constant->m_Clip.Get(), heap);
    AnimationCurveVec3 position = WalkPosition();
    AnimationCurve breath = Breath();
    for (float t : { 0.0f, 0.25f, 0.6f, 1.0f })
    {
        kinetra::animation::ClipInput input;
        input.m_Time = t;
        kinetra::animation::EvaluateClip(constant->m_Clip.Get(), &input, memory, output);
        const Vector3f p = position.Evaluate(t);
        EXPECT_NEAR(output->m_Values[0], p.x, 1e-4f) << t;
        EXPECT_NEAR(output->m_Values[1], p.y, 1e-4f) << t;
        EXPECT_NEAR(output->m_Values[3], breath.Evaluate(t), 1e-4f) << t;
    }
    kinetra::animation::DestroyClipOutput(output, heap);
    kinetra::animation::DestroyClipMemory(memory, heap);

    // Events reach every script that has the method, with the argument its parameter asks for.
    VezeVezozazuv* receiver = FindReceiver();
    ASSERT_NE(receiver, nullptr);
    // Throws away the calls and errors gathered while the player started, so that the exact
    // comparisons below see this pass alone.
    TakeJournal();
    gErrors.clear();
    {
        // Names the start of the message only; the full text, with its second line, is compared
        // through gErrors after the pass.
        ExpectLogged twoParameters(LogType_Error, "Failed to call AnimationEvent Twice of class AnimationEventReceiver.");
        walk->FireAnimationEvents(0.0f, 1.0f, *receiver, nullptr, nullptr, false, false);
    }
    // Nine events give ten entries. "Step" reaches both scripts, while "Twice" reaches the
    // listener alone because the receiver's method has a signature that cannot be called. The
    // integer 2 of "Gait" arrives as the enum value Sprint. The outer parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(TakeJournal(), (Calls{ "Step", "Listener.Step", "Land:1.5", "Count:4", "Gait:Sprint", "Say:hello", "Show:Walk", "Inspect:Inspect@0.7:9",
                                     "Listener.Twice", "Walk" }));
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0], "Failed to call AnimationEvent Twice of class AnimationEventReceiver.\nThe function must have either 0 or 1 parameters and the "
                          "parameter can only be: string, float, int, enum, Object and AnimationEvent.");

    // The script form carries every stored field there and back.
    AnimationEvent back;
    AnimationEventFromMono(AnimationEventToMono(walk->GetEvents()[4]), back);
    EXPECT_EQ(back.functionName, "Say");
    EXPECT_EQ(back.stringParameter, "hello");
    EXPECT_FLOAT_EQ(back.time, 0.5f);
    // The same object is filled a second time, now from "Show", and the reference is compared by
    // instance ID because the event refers to the clip itself.
    AnimationEventFromMono(AnimationEventToMono(walk->GetEvents()[5]), back);
    EXPECT_EQ(back.objectReferenceParameter.GetInstanceID(), walk->GetInstanceID());

    struct Case { float from, to; bool startInclusive, reverse; Calls calls; };
    // The end of a range counts, and its start counts only when startInclusive is set: from 0.2 to
    // 0.3 "Land" at 0.2 is left out unless asked for. A forward range whose end lies before its
    // start wraps round the clip: 0.85 to 0.15 fires "Walk" at 0.9, then "Step" at 0.1. Reverse
    // ranges fire from the later time to the earlier. A range of no length fires nothing, even
    // with an inclusive start.
    const Case kCases[] = {
        { 0.85f, 0.15f, false, false, { "Walk", "Step", "Listener.Step" } },
        { 0.2f, 0.3f, false, false, { "Count:4" } },
        { 0.2f, 0.3f, true, false, { "Land:1.5", "Count:4" } },
        { 0.35f, 0.15f, false, true, { "Count:4", "Land:1.5" } },
        { 0.3f, 0.2f, true, true, { "Count:4", "Land:1.5" } },
        { 0.3f, 0.3f, true, false, {} },
    };
    for (const Case& c : kCases)
    {
        walk->FireAnimationEvents(c.from, c.to, *receiver, nullptr, nullptr, c.startInclusive, c.reverse);
        EXPECT_EQ(TakeJournal(), c.calls) << c.from << " to " << c.to << (c.reverse ? " reversed" : "");
    }

    // Script fields bind through the script's own table, rebuilt after a domain reload.
    using namespace OrlimEngine::Animation;
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    Transform& transform = *receiver->GetGameObject().QueryComponent<Transform>();
    // The expected value type is what binding returns, with -1 for a refusal. The last row asks
    // for "speed", a float, as an object reference and must be refused even though the field
    // exists.
    struct FieldCase { const char* field; bool pptr; int valueType; };
    const FieldCase kFields[] = { { "speed", false, kBindValueTypeFloat }, { "grounded", false, kBindValueTypeBool },
                                  { "target", true, ClassID(Transform) }, { "anything", true, -1 }, { "speed", true, -1 } };
    BoundCurve fields[3];
    for (size_t i = 0; i < std::size(kFields); ++i)
    {
        GenericBinding key;
        // The key carries the script besides the class, because every script component shares one
        // native class and the fields differ from script to script.
        cache.CreateGenericBinding("", ClassID(VezeVezozazuv), receiver->GetScript(), kFields[i].field, kFields[i].pptr, key);
        BoundCurve bound;
        const int result = kFields[i].pptr ? cache.BindPPtrGeneric(key, transform, bound) : cache.BindGeneric(key, transform, bound);
        EXPECT_EQ(result, kFields[i].valueType) << kFields[i].field;
        // The first three rows are the ones that bind; they are kept in the order speed, grounded,
        // target for the reads and writes below.
        if (i < 3)
            fields[i] = bound;
    }
    // The value the script itself gave the field, read straight through the binding.
    EXPECT_EQ(GetBoundCurveFloatValue(fields[0]), 1.5f);
    // The setters tell whether the stored value changed. For the bool, 0.001 still counts as false
    // and changes nothing, while 0.5 turns it true; writing the same object a second time gives
    // false.
    EXPECT_TRUE(SetBoundCurveFloatValue(fields[0], 3.0f));
    EXPECT_FALSE(SetBoundCurveFloatValue(fields[1], 0.001f)) << "still false";
    EXPECT_TRUE(SetBoundCurveFloatValue(fields[1], 0.5f));
    EXPECT_TRUE(SetBoundCurveIntValue(fields[2], transform.GetInstanceID()));
    EXPECT_FALSE(SetBoundCurveIntValue(fields[2], transform.GetInstanceID()));
    EXPECT_EQ(GetBoundCurveIntValue(fields[2]), transform.GetInstanceID());
    // Lets the script read its own fields, which shows that the writes reached the managed object
    // and not just a native copy.
    ScriptingInvocation report(receiver->GetInstance(), "ReportFields");
    report.Invoke();
    EXPECT_EQ(TakeJournal(), Calls{ "Fields:3:True:Animated" });
    // Five lookups against one script, refused ones included, share a single table. The reload
    // drops it, and the next binding builds it anew.
    EXPECT_EQ(cache.GetScriptTableCount(), 1u);
    GenericAnimationBindingCache::DidReloadDomain();
    EXPECT_EQ(cache.GetScriptTableCount(), 0u);
    GenericBinding again;
    cache.CreateGenericBinding("", ClassID(VezeVezozazuv), receiver->GetScript(), "speed", false, again);
    BoundCurve rebound;
    EXPECT_EQ(cache.BindGeneric(again, transform, rebound), kBindValueTypeFloat);
    EXPECT_EQ(cache.GetScriptTableCount(), 1u) << "built again for the reloaded script";

    // A handler that empties the clip while it fires ends the pass: nothing past the
    // live end of the events is read.
    gClipToEmptyOnError = walk;
    {
        ExpectLogged twoParameters(LogType_Error, "Failed to call AnimationEvent Twice of class AnimationEventReceiver.");
        walk->FireAnimationEvents(0.75f, 1.0f, *receiver, nullptr, nullptr, false, false);
    }
    gClipToEmptyOnError = nullptr;
    EXPECT_EQ(TakeJournal(), Calls{ "Listener.Twice" }) << "the second script still gets the event being fired";
    EXPECT_TRUE(walk->GetEvents().empty());

    receiver->GetGameObject().SetSelfActive(false);
    walk->FireAnimationEvents(0.0f, 1.0f, *receiver, nullptr, nullptr, false, false);
    EXPECT_EQ(TakeJournal(), Calls{}) << "an inactive game object gets no calls";

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(true));
    RegisterLogToConsole(nullptr);
    SetLogEntryHandler(nullptr);
    SetIsBatchmode(false);
    // The working directory is put back before the scratch folder is deleted.
    File::SetCurrentDirectory(savedDirectory);
    fs::remove_all(root);
}
