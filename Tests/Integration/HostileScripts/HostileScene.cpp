// The scene file's part of the hostile scene: the objects whose animation, particles and
// state machines the director gives their scripts (Managed/TestScripts/HostileScripts.cs).
#include "Tests/Integration/HostileScripts/HostileScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Tools/DataFolderWriter/PhysicsObjectsWriter.h"

namespace
{
    // A clip moving its object from x to x + 1 along X in a second, sending "Hit" at 0.3 s
    // (with the given text) when event is set.
    AnimationClip& AddLineClip(AnimationClipWriter& clips, const std::string& name, bool legacy, float x, bool event, const std::string& text = "")
    {
        AnimationClip& clip = clips.AddClip(name, legacy);
        AnimationCurveVec3 line;
        // Both slopes equal the rise of 1 over the one second between the keys, so the curve is a
        // straight line at constant speed. With x = 50 the object stands at 50.3 when the event at
        // 0.3 s comes due.
        line.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(x, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        line.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(x + 1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        // The empty path binds the curve to the very object that carries the Animation or
        // Animator, not to a child. The curve sets the local position outright, so wherever the
        // object was created, playing the clip puts it at x.
        clip.AddPositionCurve(line, "");
        if (event)
        {
            AnimationEvent hit;
            hit.time = 0.3f;
            hit.functionName = "Hit";
            // Callers that pass no text send "Hit" with an empty string parameter; the legacy
            // pairs pass the clip's name here.
            hit.stringParameter = text;
            clip.SetRuntimeEvents(&hit, 1);
        }
        return clip;
    }

    // Per mode: two objects whose legacy Animation plays one clip that moves them and sends
    // "Hit" at 0.3 s, with the clip's name; the director gives both their script.
    void AddAnimationEventPairs(DataFolderWriter& writer)
    {
        AnimationClipWriter clips(writer, 0);
        // Each mode gets its own stretch of the X axis: "Later" runs from 50 to 51 and "Now" from
        // 60 to 61. The two objects of a pair share a clip and therefore move on top of each
        // other.
        float x = 50;
        for (const char* mode : {"Later", "Now"})
        {
            // The object names are put together from case, mode and role, for example
            // "AnimationEvent.Later.Other". The other helpers keep to the same pattern, so a
            // change here has to be matched wherever the objects are looked up by name.
            const std::string kase = std::string("AnimationEvent.") + mode;
            const std::string clipName = "Hostile" + std::string(mode);
            // An Animation component plays legacy clips, hence the true. One clip serves both
            // objects, so both receive "Hit" at the same clip time and with the same text, such as
            // "HostileLater".
            AnimationClip& clip = AddLineClip(clips, clipName, true, x, true, clipName);
            for (const char* role : {".Other", ".Self"})
            {
                Orlim::GameObject& gameObject = writer.CreateGameObject(0, kase + role);
                Animation* animation = static_cast<Animation*>(writer.AddComponent(0, gameObject, Animation::GetClassIDStatic()));
                // A failed ASSERT leaves only this helper, which is also why the helpers that
                // assert return void. The caller goes on with the next helper, so later cases are
                // still written although the test has failed.
                ASSERT_NE(animation, nullptr);
                animation->SetClip(&clip);
                // The default clip is listed among the component's clips too, and it is the
                // default one that automatic playing starts.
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
                // An Animator plays no legacy clips, so this one is made with false. Its "Hit"
                // carries no text.
                AnimationClip& clip = AddLineClip(clips, "Move" + name, false, x, true);
                // The Animator evaluates the muscle clip rather than the curves themselves, so
                // this has to follow the adding of the curves. The range of 0 to 1 s is that of
                // the two keys.
                ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f));
                AnimatorControllerShape shape;
                // With a single state, one clip is enough for the controller; the controllers made
                // without a shape further down are given four.
                shape.singleState = true;
                // Both objects of the pair play this same controller. That works because nothing
                // is added to it per object, unlike the controllers that carry a behaviour.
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
        // Each call makes a script asset and a behaviour of its own, even for a class that was
        // asked for before, so no two controllers share a behaviour.
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName(className);
        // The assembly name has to be the game assembly's name as InstallHostileScenePlayer lists
        // it, or the class would be sought in an assembly the player was not told of.
        script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.Create(VezeVezozazuv::GetClassIDStatic()));
        // The behaviour refers to its script by instance ID, so the script must exist and be set
        // up before this call.
        GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
        writer.AddSharedAsset(0, *behaviour);
        // The behaviour sits on no game object; it takes effect only once the caller puts it in a
        // controller's behaviour list and gives it a range.
        return behaviour;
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
        // The number stands for the sub state machine in two places, the key of the behaviour's
        // range and the call that builds the selector. Both must use the same value, or the
        // behaviour would belong to no machine.
        const uint32_t kSubMachine = 777;
        // A selector of -1 marks a case about a state, whose path is then hashed. 0 or 1 marks a
        // case about the sub state machine: state is null there and must not be read, and the
        // value says whether the selector is built for the exit (0) or the entry (1).
        struct StateCase { const char* kase; const char* behaviour; const char* state; int selector = -1; };
        // The state is the one where the callback can occur: Run is entered and Idle is left on
        // "Jump", while update and move already come in Idle, where the controller starts.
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
                // This clip has no event. In the two selector cases "Hit" comes from the clip that
                // replaces it, and the state cases need none.
                AnimationClip& clip = AddLineClip(clips, "Walk" + name, true, x, false);
                ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f));
                const PPtr<AnimationClip> walk(&clip);
                for (const char* role : {".Other", ".Self"})
                {
                    // Each object needs its own controller, since a behaviour is added to it
                    // below. All four places hold the same clip, so the object moves along the
                    // same line whichever state plays.
                    AnimatorController& controller = controllers.AddController("Walk" + name + role, {walk, walk, walk, walk});
                    VezeVezozazuv* behaviour = AddStateMachineBehaviour(writer, c.behaviour);
                    controller.GetBehaviourList().push_back(PPtr<VezeVezozazuv>(behaviour));
                    // The lookup has two steps: the range under a state's key covers entries of
                    // the index list, and each entry is a position in the behaviour list. Here
                    // range (0, 1) covers the single entry 0, which is the behaviour just pushed.
                    // This holds as long as the lists start empty; a second behaviour would need
                    // index 1 and a wider range.
                    controller.GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(0);
                    // States are keyed by the CRC32 of their full path, layer name included, so
                    // "Run" alone would not match "Base.Run". The second half of the key below is
                    // the layer, 0.
                    const uint32_t key = c.selector >= 0 ? kSubMachine : kinetra::processCRC32(c.state);
                    controller.GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(std::make_pair(StateKey(key, 0), StateRange(0, 1)));
                    // Held as the common base type, so that the Animator can be given either the
                    // controller itself or the override controller over it.
                    RuntimeAnimatorController* played = &controller;
                    if (c.selector >= 0)
                    {
                        // The last argument is true for OnStateMachineEnter (selector 1) and false
                        // for OnStateMachineExit (selector 0).
                        AnimatorControllerWriter::LeadAnyStateThroughSelector(controller, kSubMachine, c.selector != 0);
                        // Selectors tell their behaviours from a machine evaluated on the main thread.
                        controller.SetMultiThreadedStateMachine(false);
                        // The replacement follows the same line from the same x as the walk clip
                        // and differs in sending "Hit".
                        AnimationClip& swap = AddLineClip(clips, "Swap" + name + role, true, x, true);
                        ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(swap, 0.0f, 1.0f));
                        AnimatorOverrideController* over = static_cast<AnimatorOverrideController*>(writer.Create(AnimatorOverrideController::GetClassIDStatic()));
                        over->SetName(("Over" + name + role).c_str());
                        over->SetAnimatorController(PPtr<RuntimeAnimatorController>(&controller));
                        // The override is keyed by the clip it replaces. As the walk clip fills
                        // all four places of the controller, this one pair covers every state.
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

    // Per case and mode: two humanoids (a skeleton of scene objects and its avatar) whose
    // Animator holds an upright pose with its base layer's IK pass on; for the state's IK,
    // a state-machine behaviour on Idle. The director gives both their script.
    void AddHumanoidPairs(DataFolderWriter& writer)
    {
        AnimationClipWriter clips(writer, 0);
        AnimatorControllerWriter controllers(writer, 0);
        struct IKCase { const char* kase; const char* behaviour; };
        const IKCase kIKCases[] = {{"OnAnimatorIK", nullptr}, {"OnStateIK", "HostileOnStateIK"}};
        float x = 250;
        for (const IKCase& c : kIKCases)
            for (const char* mode : {"Later", "Now"})
            {
                const std::string name = std::string(c.kase) + "." + mode;
                AnimationClip& clip = clips.AddClip("Stand" + name, false);
                // The body stands one unit up with the identity rotation (w = 1), which makes the
                // pose upright.
                const std::pair<const char*, float> upright[] = {{"RootT.x", 0}, {"RootT.y", 1}, {"RootT.z", 0}, {"RootQ.x", 0}, {"RootQ.y", 0}, {"RootQ.z", 0}, {"RootQ.w", 1}};
                for (const auto& channel : upright)
                {
                    AnimationCurve curve;
                    // Two equal keys hold the channel at one value for the whole second.
                    curve.AddKey(KeyframeTpl<float>(0.0f, channel.second));
                    curve.AddKey(KeyframeTpl<float>(1.0f, channel.second));
                    clip.AddFloatCurve(curve, "", Animator::GetClassIDStatic(), channel.first);
                }
                ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f, false, true));
                const PPtr<AnimationClip> stand(&clip);
                for (const char* role : {".Other", ".Self"})
                {
                    Orlim::GameObject& hero = writer.CreateGameObject(0, name + role);
                    Transform& root = *hero.QueryComponent<Transform>();
                    // The step of 3 is taken per object, not per mode, so these pairs stand side
                    // by side: "OnAnimatorIK.Later.Other" at 250, its ".Self" at 253 and the next
                    // mode's first at 256.
                    root.SetLocalPosition(Vector3f(x, 0, 0));
                    // This hierarchy is only a pattern for names, positions and the avatar's
                    // description; the bones that are stored in the scene are created from it
                    // below.
                    HumanoidHierarchy model(root.GetName(), false);
                    std::vector<Transform*> bones(model.bones.size());
                    for (size_t b = 0; b < bones.size(); ++b)
                    {
                        const int parent = HumanTrait::GetParent(int(b));
                        // A bone without a parent (a negative number) hangs from the hero. For the
                        // others the parent's entry must be filled already, so the loop relies on
                        // parents having lower numbers than their children. The names are those of
                        // the pattern, because the description handed to BuildAvatar was made for
                        // it.
                        Orlim::GameObject& bone = writer.CreateGameObject(0, model.bones[b]->GetName(), parent < 0 ? &root : bones[size_t(parent)]);
                        bones[b] = bone.QueryComponent<Transform>();
                        bones[b]->SetLocalPosition(model.bones[b]->GetLocalPosition());
                    }
                    Avatar* avatar = static_cast<Avatar*>(writer.Create(Avatar::GetClassIDStatic()));
                    AvatarBuilder::Options options;
                    options.avatarType = AvatarBuilder::kHumanoid;
                    options.useSkeletonFilter = true;
                    // The avatar is built from the hero's own objects, so the whole skeleton has
                    // to be in place first. Each humanoid gets an avatar of its own for that
                    // reason.
                    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, hero, model.description, options), "");
                    avatar->SetName((name + role).c_str());
                    writer.AddSharedAsset(0, *avatar);
                    AnimatorController& controller = controllers.AddController("Stand" + name + role, {stand, stand, stand, stand});
                    // IK callbacks are sent only for a layer with its IK pass on. Without this
                    // neither OnAnimatorIK nor OnStateIK would be called.
                    controller.GetAsset()->m_LayerArray[0]->m_IKPass = true;
                    // OnAnimatorIK goes to the script on the object itself, so that case has no
                    // behaviour; only OnStateIK needs one in the controller.
                    if (c.behaviour != nullptr)
                    {
                        controller.GetBehaviourList().push_back(PPtr<VezeVezozazuv>(AddStateMachineBehaviour(writer, c.behaviour)));
                        controller.GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(0);
                        // Tied to Idle on layer 0, the state the controller starts in, so no
                        // "Jump" is needed before the callback comes.
                        controller.GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(
                            std::make_pair(StateKey(kinetra::processCRC32("Base.Idle"), 0), StateRange(0, 1)));
                    }
                    Animator* animator = static_cast<Animator*>(writer.AddComponent(0, hero, Animator::GetClassIDStatic()));
                    ASSERT_NE(animator, nullptr);
                    // The muscle channels of the clip reach the bones only through the avatar.
                    animator->SetAvatar(avatar);
                    animator->SetController(&controller);
                    x += 3;
                }
            }
    }

    // Per mode, far from the other cases: a box whose top is at y = 0 and above it a fountain
    // opening downwards whose particles collide with the world and send collision messages.
    // The director gives both their script.
    void AddParticleCollisionPairs(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        // The other cases lie at positive x. The boxes are 10 wide and 30 apart, so they cover
        // -205 to -195 and -175 to -165, and neither fountain reaches the other's box.
        float x = -200;
        for (const char* mode : {"Later", "Now"})
        {
            const std::string kase = std::string("OnParticleCollision.") + mode;
            // The box is 1 high and centred at -0.5, which puts its top at 0. Here the pair is not
            // two objects alike: the box is ".Other" and the particle system is ".Self".
            AddStaticBox(writer, 0, kase + ".Other", Vector3f(x, -0.5f, -200), Vector3f(10, 1, 10));
            ParticleSystemWriter particles(writer, 0);
            ParticleSystemSettings fountain;
            // A particle starts 1 above the box at speed 3 and so lands after about a third of a
            // second, well within its lifetime of 3. At 20 degrees it drifts about 0.36 sideways
            // on the way, far less than the box's half width of 5.
            fountain.rate = 40.0f;
            fountain.startLifetime = 3.0f;
            fountain.startSpeed = 3.0f;
            fountain.worldSpace = true;
            fountain.shape = true;
            fountain.coneAngle = 20.0f;
            fountain.coneRadius = 0.2f;
            // A fixed seed makes the fountain emit the same way in each run.
            fountain.randomSeed = 5;
            ParticleSystem& system = particles.AddSystem(kase + ".Self", Vector3f(x, 1, -200), fountain);
            // The cone opens along the object's local Z axis; a quarter turn about X points that
            // axis straight down at the box.
            system.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), float(M_PI) * 0.5f));
            CollisionModule& collision = system.GetCollisionModule();
            collision.SetEnabled(true);
            collision.SetType(kCollisionTypeWorld);
            collision.SetQuality(kCollisionQualityHigh);
            // Collisions alone only bounce the particles. The scripts hear of them through
            // OnParticleCollision because of this setting.
            collision.SetUsesCollisionMessages(true);
            x += 30;
        }
        // GeneratedMainData takes a single function for adding objects, so this one also calls the
        // helpers for the remaining cases.
        AddAnimationEventPairs(writer);
        AddAnimatorPairs(writer);
        AddStateMachineBehaviourPairs(writer);
        AddHumanoidPairs(writer);
    }

}

std::filesystem::path InstallHostileScenePlayer(const std::filesystem::path& root)
{
    GeneratedMainData content;
    // The order is engine, editor, game. The game's assembly must keep the third place and the
    // name that AddStateMachineBehaviour gives its scripts.
    content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
    // The director is the only script stored with an object of its own; it hands out the others
    // while the game runs.
    content.scripts = {"HostileDirector"};
    // No filler objects: the first scene needs just the director and what the function below adds.
    content.sceneObjects = 0;
    content.contentsFolder = root.string();
    content.addSceneObjects = &AddParticleCollisionPairs;
    return InstallScriptedPlayer(root, content, "OrlimTestPlayer");
}

namespace
{
    std::vector<std::pair<std::string, std::string>> HostileSceneEnvironment(const std::filesystem::path& root, bool calm, const std::string& display)
    {
        // The home folder lies under the root, so what the player writes for its user stays in the
        // test's folder. Only DISPLAY and the calm switch differ between the runs.
        return {{"HOME", (root / "home").string()}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"ORLIM_TEST_QUIT_AFTER_FRAMES", "100000"},
                // A mixer without a sound card, so that audio filters run.
                {"ALSOFT_DRIVERS", "null"}, {"ORLIM_HOSTILE_CALM", calm ? "1" : "0"}};
    }

    std::vector<std::string> HostileSceneArguments(const std::filesystem::path& logFile)
    {
        return {"-force-gfx-mt", "-logfile", logFile.string(), "-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120"};
    }
}

namespace
{
    // The refusals the hostile scripts provoke on purpose: destroying immediately inside a
    // callback, destroying during activation, destroying twice, and the engine's calls made
    // from the scripts' own threads.
    struct ProvokedRefusals
    {
        // The texts are fragments: those that begin with a space leave out the part of the message
        // that varies, such as the name of the call. As members, the allowances last exactly as
        // long as the object that holds them.
        AllowLogged immediate{ LogType_Error, " immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead." };
        AllowLogged whileActivating{ LogType_Error, " while GameObject is being activated or deactivated." };
        AllowLogged whileItActivates{ LogType_Error, "Cannot destroy GameObject while it is being activated or deactivated." };
        AllowLogged twice{ LogType_Error, "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy." };
        AllowLogged offTheMainThread{ LogType_Error, " may only be called from main thread!" };
    };
}

Result PlayHostileScene(const std::filesystem::path& player, const std::filesystem::path& logFile, bool calm)
{
    // Declared outside the condition so that the allowances last until the player has finished;
    // made inside the if, they would end before it started. A calm run gets none, so there such a
    // message counts as unexpected.
    std::optional<ProvokedRefusals> provoked;
    if (!calm)
        provoked.emplace();
    return RunPlayer(player, HostileSceneArguments(logFile), nullptr, HostileSceneEnvironment(player.parent_path(), calm, ""));
}

Result PlayHostileSceneInWindow(const std::filesystem::path& player, const std::filesystem::path& logFile, const std::string& display,
                                const std::function<void(const std::string& output, int pid)>& watch)
{
    // This run is never calm, so the allowances are made unconditionally. They stay in force while
    // the player runs and watch is being called.
    const ProvokedRefusals provoked;
    return RunPlayerWatched(player, HostileSceneArguments(logFile), HostileSceneEnvironment(player.parent_path(), false, display), watch);
}
