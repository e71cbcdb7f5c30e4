// A controller with two layers, a 1D blend tree and a trigger, written with its clips by
// the project's writers into a data folder and loaded by the headless player: what it
// loads is the controller that was written, evaluates as it does, and writes the same bytes.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/ControllerEvaluation.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;
using namespace kinetra;
using namespace kinetra::animation;

namespace
{
    // The time the player reads through FixedClock. The test sets it to 0 before the player starts
    // and never advances it, so how fast the machine runs cannot affect what is loaded or
    // compared.
    double s_Clock = 0.0;
    double FixedClock() { return s_Clock; }
    void NoSleep(double) {}

    // The end position carries the clip's number in x: the caller passes i + 1, so Idle ends at
    // (1, 1, 0) and Wave at (4, 1, 0). Four clips with equal curves would let a mixed-up clip
    // reference go unnoticed.
    AnimationCurveVec3 Move(float to)
    {
        AnimationCurveVec3 curve;
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 0, 0)));
        curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(to, 1, 0)));
        return curve;
    }

    AnimationCurve Line(float to)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(1.0f, to));
        return curve;
    }

    // Runs a short-lived engine of its own to write the folder and shuts it down before returning
    // success, so the player in the test starts from the files alone. The result is true only when
    // the data folder and the built-in resources were both written.
    bool WriteControllerFolder(const fs::path& data)
    {
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        // Declared outside the block because the writers must be destroyed at its end, before
        // CleanupEngine runs, while the result is still needed after it.
        bool written = false;
        {
            DataFolderWriter writer(data.string());
            writer.AddScene("Assets/Controller.scene");
            AnimationClipWriter clips(writer, 0);
            std::vector<PPtr<AnimationClip> > references;
            const char* names[] = {"Idle", "Walk", "Run", "Wave"};
            for (int i = 0; i < 4; ++i)
            {
                AnimationClip& clip = clips.AddClip(names[i], false);
                clip.AddPositionCurve(Move(float(i + 1)), "Hips");
                // The empty path with the Animator class binds the curve to a float of the
                // Animator itself, not to a child as "Hips" does. Its end values are 10, 20, 30
                // and 40.
                clip.AddFloatCurve(Line(float(10 * (i + 1))), "", ClassID(Animator), "Lean");
                if (!AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f))
                    return false;
                // The order of the references matters: the controller is built from this list, and
                // the test builds its own copy from clips listed in the same order.
                references.push_back(PPtr<AnimationClip>(&clip));
            }
            AnimatorControllerWriter controllers(writer, 0);
            controllers.AddController("Locomotion", references);
            written = writer.Write();
        }
        // The built-in resources a built game carries beside its data.
        written = written && WriteBuiltinResources((data.parent_path() / "Contents").string());
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    // Compares names exactly and returns the first match, or null when there is none. The cast
    // holds because the search is limited to T's own class ID.
    template<class T>
    T* FindNamed(const char* name)
    {
        std::vector<Object*> objects;
        Object::FindObjectsOfType(T::GetClassIDStatic(), &objects);
        for (Object* object : objects)
            if (std::string(object->GetName()) == name)
                return static_cast<T*>(object);
        return nullptr;
    }

    // The sizes are compared first so that memcmp cannot read past the shorter buffer, and empty
    // buffers skip it because data() may then be null.
    bool SameBytes(const Bytes& a, const Bytes& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
}

// Writes the folder, starts the player on it, then builds the same controller again from the clips
// the player loaded. The two are compared three ways: the bytes of the constant, the evaluated
// frames, and the bytes of the whole object.
TEST(AnimatorControllerScene, AWrittenControllerLoadsEvaluatesAndRewritesAsTheOneInMemory)
{
    // The process ID keeps runs in parallel apart, and the removal below clears what an earlier
    // process with the same ID may have left.
    const fs::path root = fs::temp_directory_path() / ("OrlimController-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data");
    ASSERT_TRUE(WriteControllerFolder(root / "Data"));

    // Restored at the end before the scratch folder is removed, so that the process does not stay
    // in a directory that is gone.
    const std::string savedDirectory = File::GetCurrentDirectory();
    s_Clock = 0.0;
    SetIsBatchmode(true);
    ASSERT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    SwitchToBatchmode();
    // The time source and sleep function are replaced before the first scene loads, so the scene
    // never sees real time.
    GetTimeManager().SetTimeSource(&FixedClock);
    GetTimeManager().SetSleepFunction(&NoSleep);
    PlayerLoadFirstScene();
    PlayerInitState();

    AnimatorController* loaded = FindNamed<AnimatorController>("Locomotion");
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetAsset(), nullptr) << "the constant passed its checks";
    ASSERT_NE(loaded->GetAnimationSetBindings(), nullptr) << "awake built the binding set";
    std::vector<PPtr<AnimationClip> > clips;
    // Same order as the names in WriteControllerFolder; another order would give the controller
    // built below different clip references and fail the comparison.
    for (const char* name : {"Idle", "Walk", "Run", "Wave"})
    {
        AnimationClip* clip = FindNamed<AnimationClip>(name);
        ASSERT_NE(clip, nullptr) << name;
        clips.push_back(PPtr<AnimationClip>(clip));
    }
    EXPECT_EQ(4u, loaded->GetClipDependencies().size()) << "linked to its clips";

    // The same controller built in memory over the loaded clips.
    AnimatorController* built = static_cast<AnimatorController*>(Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    built->SetName("Locomotion");
    // The constant has to exist before AwakeFromLoad, and the evaluation further down reads the
    // binding set of this controller as well as that of the loaded one.
    AnimatorControllerWriter::BuildController(*built, clips);
    built->AwakeFromLoad(kDefaultAwakeFromLoad);

    // Field by field: every field of the constant is in its stored form.
    const ControllerConstant& a = *loaded->GetAsset();
    const ControllerConstant& b = *built->GetAsset();
    // WriteStream takes a reference that is not const, hence the casts. The checks after this one
    // repeat single values so that a failure names the field, and so that some are held against
    // literals and not just against the other copy.
    EXPECT_TRUE(SameBytes(WriteStream<false>(const_cast<ControllerConstant&>(a)), WriteStream<false>(const_cast<ControllerConstant&>(b))));
    ASSERT_EQ(2u, a.m_LayerCount);
    EXPECT_EQ(b.m_LayerArray[1]->m_DefaultWeight, a.m_LayerArray[1]->m_DefaultWeight);
    // The layer stores its name as an ID, so this also shows that the loaded controller can turn
    // the ID back into text.
    EXPECT_EQ("Upper", loaded->StringFromID(a.m_LayerArray[1]->m_Binding));
    EXPECT_EQ(b.m_StateMachineArray[0]->m_StateConstantCount, a.m_StateMachineArray[0]->m_StateConstantCount);
    EXPECT_EQ(kValueTypeTrigger, a.m_Values->m_ValueArray[1].m_Type);
    EXPECT_EQ(1.0f, a.m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1]);

    const std::vector<float> fromFile = EvaluateControllerFrames(a, *loaded->GetAnimationSetBindings()->animationSet);
    const std::vector<float> fromMemory = EvaluateControllerFrames(b, *built->GetAnimationSetBindings()->animationSet);
    // Two empty results would compare equal, and back() needs at least one element.
    ASSERT_FALSE(fromFile.empty());
    // Exact float equality is meant: the same evaluation over the same bytes leaves no room for a
    // tolerance.
    EXPECT_EQ(fromMemory, fromFile);
    EXPECT_EQ(1.0f, fromFile.back()) << "the run state after the speed rose and Jump fired";

    const Bytes rewritten = WriteStream<false>(*loaded);
    EXPECT_TRUE(SameBytes(WriteStream<false>(*built), rewritten)) << "the loaded controller writes what the one in memory writes";
    // Writing the object a second time shows that the first write did not change it.
    EXPECT_TRUE(SameBytes(rewritten, WriteStream<false>(*loaded)));

    // The test produced this controller itself, so it destroys it before the player shuts down.
    DestroySingleObject(built);
    EXPECT_TRUE(PlayerCleanup(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    fs::remove_all(root);
}
