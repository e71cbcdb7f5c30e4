// A scene of hostile scripts played by the test player through its real frame loop, with the
// device behind its render thread on the headless EGL context, for 300 frames or more: in each
// callback the engine sends, a script destroys the sibling the engine walks beside it,
// adds and removes components, makes a new scripted object and destroys its own game
// object, once with Destroy ("Later") and once with DestroyImmediate ("Now"). The player
// must finish every frame and quit cleanly, log nothing but the engine's own refusals,
// and the objects struck must be gone (Managed/TestScripts/HostileScripts.cs). The script
// also destroys the other's script, its own, and a root of the scene made for its case.
// Where the engine refuses DestroyImmediate (physics contacts and triggers, animation
// events, the Animator's callbacks, a deactivation in progress) both objects of the "Now"
// case stay, and the refusal is the message logged for it.
//
// Callback            | how the engine comes to send it          | the "Other" it destroys
// Awake, OnEnable     | AddComponent of the script               | a sibling made just before
// Start               | the first frame's start walk             | a sibling in the same walk
// Update, LateUpdate  | the frame's behaviour walks              | a sibling in the same walk
// FixedUpdate         | the fixed step's walk                    | a sibling in the same walk
// OnGUI               | the GUI event dispatch                   | another GUI participant
// Invoke              | the invoke queue, 0.1 s after Start      | a sibling with its own invoke
// Coroutine           | the coroutine step, two frames on        | a sibling with its own coroutine
// SendMessage         | the director's SendMessage, frame 20     | a sibling (a receiver too)
// BroadcastMessage    | broadcast from the parent, frame 20      | the sibling before it
// OnTransformParent-  | the parent moved under a new root,       | the sibling before it
//   Changed           | frame 20                                 |
// OnTransformChildren-| a new child given to it, frame 20 (the   | the other parent
//   Changed           | child goes with it)                      |
// OnDisable           | the parent deactivated, frame 20         | the sibling before it
// OnDestroy           | the parent destroyed, frame 20           | the sibling before it
// OnDisable (destroy) | Destroy of the parent disables children  | the sibling before it
// OnCollisionEnter    | a ball falling onto its floor            | the floor (also a receiver)
// OnCollisionStay     | the ball resting on it                   | the floor
// OnCollisionExit     | the ball thrown up at its first contact  | the floor
// OnTriggerEnter      | a ball falling into a trigger box        | the trigger box
// OnTriggerStay,      | the ball falling through it and out of   | the trigger box
// OnTriggerExit       | its bottom                               |
// OnRenderObject      | after the camera's render                | a sibling in the same walk
// OnApplicationQuit   | the quit, after the director's report;   | a sibling in the same walk
//                     | reported from inside it, where Destroy's |
//                     | objects are still there                  |
// OnLevelWasLoaded    | the scene loaded again after the report, | a sibling in the same walk
//                     | reported the same way                    |
// OnBecameVisible     | a cube in the camera's sight             | the cube beside it
// OnBecameInvisible   | the cube moved behind the camera         | the cube beside it
// OnWillRenderObject  | the camera's render of the cube          | the cube beside it
// OnPreCull,          | the render of a camera (a script on it)  | another camera of the
// OnPreRender,        |                                          | frame's camera walk
// OnPostRender        |                                          |
// OnRenderImage       | the camera's image effect, after all     | another camera
// OnRenderImageOpaque | its effect after the opaque objects      | another camera
// RenderToCubemap     | OnPreRender of the first face of a cube  | another camera
//                     | map the camera renders from its Update   |
// OnParticleCollision | a fountain's particles hitting a box;    | the box (also told);
//                     | the script also clears and emits         | the fountain goes too
// AnimationEvent      | a legacy clip's event; the script also   | the other object playing
//                     | removes the playing clip (RemoveClip)    | the same clip
// OnAnimatorMove      | the Animator's root motion; the script   | the other Animator of
//                     | also takes its Animator's controller     | the frame's update
// AnimatorEvent       | the event of the clip an Animator plays  | the other Animator
// OnAudioFilterRead   | the mixer thread's read of a playing     | a plain object; both
//                     | source's filter (refused off the main    | stay, Destroy too;
//                     | thread, with the engine's message)       | it also tries to make,
//                     |                                          | activate, re-parent
//                     |                                          | and load, make
//                     |                                          | scriptable objects,
//                     |                                          | switch itself off and
//                     |                                          | send messages: refused
// OnStateEnter,       | a state-machine behaviour on the state   | the other Animator;
// OnStateUpdate,      | entered (Run), updated or left (Idle);   | the behaviour also
// OnStateExit,        | its script sets "Jump" on frame 10; Move | takes its controller
// OnStateMove         | in place of the root motion (Idle)       |
// OnStateMachineEnter,| "Jump" leading through a sub state       | the other Animator; it
// OnStateMachineExit  | machine's entry or exit selector, under  | also renames the
//                     | an override controller                   | override's clip and
//                     |                                          | gives it an event
// LogMessage          | the log callback, for the director's     | a sibling listening too
//                     | warning on frame 20; at every other      | (there: a victim)
//                     | entry the engine logs, anywhere          |
// OnCollisionEnter2D, | a 2D box falling onto a 2D floor, thrown | the floor, whose
// OnCollisionStay2D,  | up at its first contact for Exit; the    | collider the script
// OnCollisionExit2D   | script also moves both, adds a collider  | also switches off
// OnTriggerEnter2D,   | and destroys its own body and collider   | the trigger box
// OnTriggerStay2D,    | a 2D box falling through a 2D trigger    |
// OnTriggerExit2D     | box and out of its bottom                |
// OnJointBreak        | a body's weak joint to a kinematic body  | the kinematic body;
//                     | breaking under its weight                | the joint goes too
// OnControllerColliderHit | a character controller walked into a | the box; the script
//                     | box from its Update (inside Move)        | also moves it again

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Tools/DataFolderWriter/PhysicsObjectsWriter.h"

namespace fs = std::filesystem;

namespace
{
    // With Destroy ("Later") both objects are always gone. DestroyImmediate ("Now") is refused,
    // with the engine's message, in physics contacts and triggers, animation events, the
    // Animator's callbacks and while a parent is deactivated: there both stay.
    struct HostileCase
    {
        const char* callback;
        bool goneNow;
        // Off the main thread even Destroy is refused; at quit the objects it destroys are
        // still there when the case reports.
        bool goneLater = true;
        // The case's root of the scene, with DestroyImmediate: -1 as the case's own objects.
        int rootGoneNow = -1;
    };

    const HostileCase kCases[] = {
        {"Awake", true},
        {"OnEnable", true},
        {"Start", true},
        {"Update", true},
        {"LateUpdate", true},
        {"FixedUpdate", true},
        {"OnGUI", true},
        {"Invoke", true},
        {"Coroutine", true},
        {"SendMessage", true},
        {"BroadcastMessage", true},
        {"OnTransformParentChanged", true},
        {"OnTransformChildrenChanged", true},
        // Only the deactivated hierarchy is refused: the root elsewhere goes at once.
        {"OnDisable", false, true, 1},
        {"OnDestroy", true},
        {"OnDisableByDestroy", true},
        {"OnCollisionEnter", false},
        {"OnCollisionStay", false},
        {"OnCollisionExit", false},
        {"OnTriggerEnter", false},
        {"OnTriggerStay", false},
        {"OnTriggerExit", false},
        {"OnRenderObject", true},
        {"OnApplicationQuit", true, false},
        {"OnLevelWasLoaded", true, false},
        {"OnBecameVisible", true},
        {"OnBecameInvisible", true},
        {"OnWillRenderObject", true},
        {"OnPreCull", true},
        {"OnPreRender", true},
        {"OnPostRender", true},
        {"OnRenderImage", true},
        {"OnRenderImageOpaque", true},
        {"RenderToCubemap", true},
        {"OnParticleCollision", true},
        {"AnimationEvent", false},
        {"OnAnimatorMove", false},
        {"AnimatorEvent", false},
        {"OnStateEnter", false},
        {"OnStateUpdate", false},
        {"OnStateExit", false},
        {"OnStateMove", false},
        {"OnStateMachineEnter", false},
        {"OnStateMachineExit", false},
        {"OnAudioFilterRead", false, false},
        {"LogMessage", true},
        // 2D contacts and triggers, joint breaks and controller hits.
        {"OnCollisionEnter2D", false},
        {"OnCollisionStay2D", false},
        {"OnCollisionExit2D", false},
        {"OnTriggerEnter2D", false},
        {"OnTriggerStay2D", false},
        {"OnTriggerExit2D", false},
        {"OnJointBreak", false},
        {"OnControllerColliderHit", false},
    };

    // What the engine itself says when a script asks for what it refuses, and of a machine
    // without a sound card: the only entries the run may log.
    const char* const kSystemMessages[] = {
        "Sound is off: no audio output device could be opened",
        "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
        "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
        // OnDisable while the parent is deactivated, with DestroyImmediate.
        "Cannot destroy GameObject while it is being activated or deactivated.",
        "Cannot destroy Component while GameObject is being activated or deactivated.",
        // OnDestroy: components added to, and DestroyImmediate of, the object going.
        "Can't add component to object that is being destroyed.",
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.",
        // OnAudioFilterRead, on the mixer thread.
        "Function Object.Destroy may only be called from main thread!",
        "Function Object.DestroyImmediate may only be called from main thread!",
        // The director's own entry, which the log callback case strikes on.
        "Hostile log probe",
        "Function GameObject.Internal_CreateGameObject may only be called from main thread!",
        "Function GameObject.AddComponent may only be called from main thread!",
        "Function GameObject.CreatePrimitive may only be called from main thread!",
        "Function Object.Instantiate may only be called from main thread!",
        "Function GameObject.SetActive may only be called from main thread!",
        "Function Transform.set_parent may only be called from main thread!",
        "Function Transform.SetParent may only be called from main thread!",
        "Function Resources.Load may only be called from main thread!",
        "Function Resources.UnloadUnusedAssets may only be called from main thread!",
        "Function ScriptableObject.CreateInstance may only be called from main thread!",
        "Function Behaviour.set_enabled may only be called from main thread!",
        "Function GameObject.SendMessage may only be called from main thread!",
        "Function GameObject.BroadcastMessage may only be called from main thread!",
        "Function GameObject.SendMessageUpwards may only be called from main thread!",
        "Function Component.SendMessage may only be called from main thread!",
        "Function Component.BroadcastMessage may only be called from main thread!",
        "Function Component.SendMessageUpwards may only be called from main thread!",
    };

    // Per mode: two objects whose legacy Animation plays one clip that moves them and sends
    // "Hit" at 0.3 s, with the clip's name; the director gives both their script.
    void AddAnimationEventPairs(DataFolderWriter& writer)
    {
        AnimationClipWriter clips(writer, 0);
        float x = 50;
        for (const char* mode : {"Later", "Now"})
        {
            const std::string kase = std::string("AnimationEvent.") + mode;
            AnimationClip& clip = clips.AddClip("Hostile" + std::string(mode), true);
            AnimationCurveVec3 line;
            line.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(x, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
            line.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(x + 1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
            clip.AddPositionCurve(line, "");
            AnimationEvent hit;
            hit.time = 0.3f;
            hit.functionName = "Hit";
            hit.stringParameter = clip.GetName();
            clip.SetRuntimeEvents(&hit, 1);
            for (const char* role : {".Other", ".Self"})
            {
                Orlim::GameObject& gameObject = writer.CreateGameObject(0, kase + role);
                Animation* animation = static_cast<Animation*>(writer.AddComponent(0, gameObject, Animation::GetClassIDStatic()));
                ASSERT_NE(animation, nullptr);
                animation->SetClip(&clip);
                animation->SetClips({PPtr<AnimationClip>(&clip)});
                animation->SetPlayAutomatically(true);
            }
            x += 10;
        }
    }

    // Per case and mode: two objects whose Animator plays a one-state controller over a clip
    // that moves them and sends "Hit" at 0.3 s; the director gives both their script.
    void AddAnimatorPairs(DataFolderWriter& writer)
    {
        AnimationClipWriter clips(writer, 0);
        AnimatorControllerWriter controllers(writer, 0);
        float x = 100;
        for (const char* kase : {"OnAnimatorMove", "AnimatorEvent"})
            for (const char* mode : {"Later", "Now"})
            {
                const std::string name = std::string(kase) + "." + mode;
                AnimationClip& clip = clips.AddClip("Move" + name, false);
                AnimationCurveVec3 line;
                line.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(x, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
                line.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(x + 1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
                clip.AddPositionCurve(line, "");
                AnimationEvent hit;
                hit.time = 0.3f;
                hit.functionName = "Hit";
                clip.SetRuntimeEvents(&hit, 1);
                ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f));
                AnimatorControllerShape shape;
                shape.singleState = true;
                AnimatorController& controller = controllers.AddController("Play" + name, {PPtr<AnimationClip>(&clip)}, shape);
                for (const char* role : {".Other", ".Self"})
                {
                    Orlim::GameObject& gameObject = writer.CreateGameObject(0, name + role);
                    Animator* animator = static_cast<Animator*>(writer.AddComponent(0, gameObject, Animator::GetClassIDStatic()));
                    ASSERT_NE(animator, nullptr);
                    animator->SetController(&controller);
                }
                x += 10;
            }
    }

    // A behaviour asset of the script class, for a controller's behaviour list.
    VezeVezozazuv* AddStateMachineBehaviour(DataFolderWriter& writer, const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName(className);
        script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.Create(VezeVezozazuv::GetClassIDStatic()));
        GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
        writer.AddSharedAsset(0, *behaviour);
        return behaviour;
    }

    // The locomotion controller's any-state transition (on "Jump") made to lead into a
    // selector of the sub state machine "pathID", entry or exit, which goes on to Run.
    void LeadJumpThroughSelector(AnimatorController& controller, uint32_t pathID, bool entry)
    {
        using namespace kinetra::statemachine;
        kinetra::memory::ChainedAllocator& allocator = controller.GetAllocator();
        StateMachineConstant& machine = *controller.GetAsset()->m_StateMachineArray[0];
        SelectorTransitionConstant* toRun = CreateSelectorTransitionConstant(nullptr, 0, 1, allocator);
        OffsetPtr<SelectorStateConstant>* selectors = kinetra::memory::ConstructArray<OffsetPtr<SelectorStateConstant> >(allocator, 1);
        selectors[0].Set(CreateSelectorStateConstant(&toRun, 1, pathID, entry, allocator));
        machine.m_SelectorStateConstantCount = 1;
        machine.m_SelectorStateConstantArray.Set(selectors);
        machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState = kSelectorStateEncoding;
    }

    // Per case and mode: two objects whose Animator plays the locomotion controller (Idle,
    // then Run on "Jump", which their script sets), with a state-machine behaviour on the
    // state the case names; the director gives both their script. For the sub state
    // machine's entry and exit the Animator plays an override controller over it, whose
    // clip (with an event "Hit") the behaviour renames and gives a new event.
    void AddStateMachineBehaviourPairs(DataFolderWriter& writer)
    {
        AnimationClipWriter clips(writer, 0);
        AnimatorControllerWriter controllers(writer, 0);
        const uint32_t kSubMachine = 777;
        struct StateCase { const char* kase; const char* behaviour; const char* state; int selector = -1; };
        const StateCase kStateCases[] = {
            {"OnStateEnter", "HostileOnStateEnter", "Base.Run"},
            {"OnStateUpdate", "HostileOnStateUpdate", "Base.Idle"},
            {"OnStateExit", "HostileOnStateExit", "Base.Idle"},
            {"OnStateMove", "HostileOnStateMove", "Base.Idle"},
            {"OnStateMachineEnter", "HostileOnStateMachineEnter", nullptr, 1},
            {"OnStateMachineExit", "HostileOnStateMachineExit", nullptr, 0},
        };
        float x = 150;
        for (const StateCase& c : kStateCases)
            for (const char* mode : {"Later", "Now"})
            {
                const std::string name = std::string(c.kase) + "." + mode;
                AnimationClip& clip = clips.AddClip("Walk" + name, true);
                AnimationCurveVec3 line;
                line.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(x, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
                line.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(x + 1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
                clip.AddPositionCurve(line, "");
                ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f));
                const PPtr<AnimationClip> walk(&clip);
                for (const char* role : {".Other", ".Self"})
                {
                    AnimatorController& controller = controllers.AddController("Walk" + name + role, {walk, walk, walk, walk});
                    VezeVezozazuv* behaviour = AddStateMachineBehaviour(writer, c.behaviour);
                    controller.GetBehaviourList().push_back(PPtr<VezeVezozazuv>(behaviour));
                    controller.GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(0);
                    const uint32_t key = c.selector >= 0 ? kSubMachine : kinetra::processCRC32(c.state);
                    controller.GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(std::make_pair(StateKey(key, 0), StateRange(0, 1)));
                    RuntimeAnimatorController* played = &controller;
                    if (c.selector >= 0)
                    {
                        LeadJumpThroughSelector(controller, kSubMachine, c.selector != 0);
                        // Selectors tell their behaviours from a machine evaluated on the main thread.
                        controller.SetMultiThreadedStateMachine(false);
                        AnimationClip& swap = clips.AddClip("Swap" + name + role, true);
                        swap.AddPositionCurve(line, "");
                        AnimationEvent hit;
                        hit.time = 0.3f;
                        hit.functionName = "Hit";
                        swap.SetRuntimeEvents(&hit, 1);
                        ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(swap, 0.0f, 1.0f));
                        AnimatorOverrideController* over = static_cast<AnimatorOverrideController*>(writer.Create(AnimatorOverrideController::GetClassIDStatic()));
                        over->SetName(("Over" + name + role).c_str());
                        over->SetAnimatorController(PPtr<RuntimeAnimatorController>(&controller));
                        over->SetClip(walk, PPtr<AnimationClip>(&swap));
                        writer.AddSharedAsset(0, *over);
                        played = over;
                    }
                    Orlim::GameObject& gameObject = writer.CreateGameObject(0, name + role);
                    Animator* animator = static_cast<Animator*>(writer.AddComponent(0, gameObject, Animator::GetClassIDStatic()));
                    ASSERT_NE(animator, nullptr);
                    animator->SetController(played);
                }
                x += 10;
            }
    }

    // Per mode, far from the other cases: a box whose top is at y = 0 and above it a fountain
    // opening downwards whose particles collide with the world and send collision messages.
    // The director gives both their script.
    void AddParticleCollisionPairs(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        float x = -200;
        for (const char* mode : {"Later", "Now"})
        {
            const std::string kase = std::string("OnParticleCollision.") + mode;
            AddStaticBox(writer, 0, kase + ".Other", Vector3f(x, -0.5f, -200), Vector3f(10, 1, 10));
            ParticleSystemWriter particles(writer, 0);
            ParticleSystemSettings fountain;
            fountain.rate = 40.0f;
            fountain.startLifetime = 3.0f;
            fountain.startSpeed = 3.0f;
            fountain.worldSpace = true;
            fountain.shape = true;
            fountain.coneAngle = 20.0f;
            fountain.coneRadius = 0.2f;
            fountain.randomSeed = 5;
            ParticleSystem& system = particles.AddSystem(kase + ".Self", Vector3f(x, 1, -200), fountain);
            system.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), float(M_PI) * 0.5f));
            CollisionModule& collision = system.GetCollisionModule();
            collision.SetEnabled(true);
            collision.SetType(kCollisionTypeWorld);
            collision.SetQuality(kCollisionQualityHigh);
            collision.SetUsesCollisionMessages(true);
            x += 30;
        }
        AddAnimationEventPairs(writer);
        AddAnimatorPairs(writer);
        AddStateMachineBehaviourPairs(writer);
    }

    std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string ReadWholeFile(const fs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

TEST(HostileScriptsPlayer, EveryCallbackThatDestroysWhatTheEngineWalksLeavesTheFramesWholeAndTheStruckObjectsGone)
{
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Hostile-" + std::to_string(getpid()));
    GeneratedMainData content;
    content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
    content.scripts = {"HostileDirector"};
    content.sceneObjects = 0;
    content.contentsFolder = root.string();
    content.addSceneObjects = &AddParticleCollisionPairs;
    const fs::path player = InstallScriptedPlayer(root, content, "OrlimTestPlayer");
    const fs::path logFile = root / "player.log";

    const Result result = RunPlayer(player, {"-force-gfx-mt", "-logfile", logFile.string(), "-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120"},
                                    nullptr, {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"ORLIM_TEST_QUIT_AFTER_FRAMES", "100000"},
                                     // A mixer without a sound card, so that audio filters run.
                                     {"ALSOFT_DRIVERS", "null"}});
    const std::string log = ReadWholeFile(logFile) + result.output;
    ASSERT_EQ(result.status, 0) << log;
    EXPECT_NE(log.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log;
    const size_t frames = log.find(" frames ");
    ASSERT_NE(frames, std::string::npos) << log;
    EXPECT_GE(std::atoi(log.c_str() + frames + 8), 300) << "the director's report comes after its frames";

    for (const HostileCase& entry : kCases)
        for (const char* mode : {"Later", "Now"})
        {
            const std::string kase = std::string(entry.callback) + "." + mode;
            const size_t at = log.find("Hostile " + kase + " ");
            ASSERT_NE(at, std::string::npos) << kase << "\n" << log;
            const std::string line = log.substr(at, log.find('\n', at) - at);
            std::istringstream fields(line);
            std::string word, self, other, spawn, caseRoot;
            int struck = -1;
            fields >> word >> word >> word >> struck >> word >> word >> word >> self >> word >> other >> word >> spawn >> word >> caseRoot;
            EXPECT_EQ(struck, 1) << "the callback was sent, once: " << line;
            const bool later = std::string(mode) == "Later";
            const char* const expected = (later ? entry.goneLater : entry.goneNow) ? "gone" : "alive";
            EXPECT_EQ(self, expected) << line;
            EXPECT_EQ(other, expected) << line;
            const bool rootGone = later ? entry.goneLater : entry.rootGoneNow < 0 ? entry.goneNow : entry.rootGoneNow == 1;
            EXPECT_EQ(caseRoot, rootGone ? "gone" : "alive") << "the case's root of the scene: " << line;
            EXPECT_EQ(spawn, "alive") << "what the script made lives on: " << line;
        }
    EXPECT_NE(log.find("bystander updates some"), std::string::npos) << "the spawned objects join the frame's walks\n" << log;
    EXPECT_NE(log.find("Hostile renamed 4 override clips"), std::string::npos) << "each sub state machine case renamed its override's clip";
    // Each entry the engine logged on the main thread, from inside whichever walk, was heard
    // by the log callback, which destroyed a victim there.
    const size_t sites = log.find("Hostile log sites heard ");
    ASSERT_NE(sites, std::string::npos) << log;
    int heard = 0, destroyed = 0, left = 0;
    std::sscanf(log.c_str() + sites, "Hostile log sites heard %d destroyed %d victims left %d", &heard, &destroyed, &left);
    EXPECT_GE(heard, 50);
    EXPECT_EQ(destroyed, heard);
    EXPECT_GT(left, 0);
    // The mixer thread's filter read also tried to make, activate and re-parent objects.
    for (const char* mode : {"Later", "Now"})
        EXPECT_NE(log.find(std::string("Off the main thread OnAudioFilterRead.") + mode + " made 0 changed no"), std::string::npos) << mode;
    for (const char* message : kSystemMessages)
    {
        if (std::string(message).compare(0, 9, "Function ") == 0)
        {
            EXPECT_NE(log.find(message), std::string::npos) << "refused on the mixer thread: " << message;
        }
    }

    // Nothing logged but the system's own messages: each entry of the log (the line above
    // its source line) is one of them, and no exception reached the log anywhere.
    const std::vector<std::string> lines = Lines(log);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].find("Exception"), std::string::npos) << lines[i];
        if (lines[i].compare(0, 10, "(Filename:") != 0 || i < 2)
            continue;
        const std::string& entry = lines[i - 2];
        bool expected = false;
        for (const char* message : kSystemMessages)
            expected = expected || entry.compare(0, std::string(message).size(), message) == 0;
        EXPECT_TRUE(expected) << "logged: " << entry;
    }
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    else
        fs::remove_all(root);
}
