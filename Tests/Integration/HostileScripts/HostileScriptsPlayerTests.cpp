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
// OnAnimatorIK,       | a humanoid's IK pass, its Animator's and | the other humanoid;
// OnStateIK           | its Idle state's                         | "Self" also takes its
//                     |                                          | state's controller
// OnStateMachineEnter,| "Jump" leading through a sub state       | the other Animator; it
// OnStateMachineExit  | machine's entry or exit selector, under  | also renames the
//                     | an override controller                   | override's clip and
//                     |                                          | gives it an event
// LogMessage          | the log callback, for the director's     | a sibling listening too
//                     | warning on frame 20; at every other      | (there: a victim)
//                     | entry the engine logs, anywhere; an      | (on the mixer thread:
//                     | entry of the mixer thread reaches it     | a victim that stays,
//                     | only once registered as thread-safe,     | Destroy being refused
//                     | and there on that thread                 | there)
// OnApplicationPause, | in a window, the test takes the focus    | a sibling in the same
// OnApplicationFocus  | away: the engine tells every object      | walk
//                     | (focus lost, then paused) and gives it   |
//                     | back                                     |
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

#include <algorithm>
#include <chrono>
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

#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/HostileScripts/HostileScene.h"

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
        // Raised only by a window's loss of focus.
        bool windowOnly = false;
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
        {"OnAnimatorIK", false},
        {"OnStateIK", false},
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
        {"OnApplicationPause", true, true, -1, true},
        {"OnApplicationFocus", true, true, -1, true},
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
        // The director's own entry, which the log callback case strikes on, and the two the
        // mixer thread logs.
        "Hostile log probe",
        "Hostile mixer log probe",
        "Hostile threaded mixer log probe",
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

    // Every case of the run struck, every struck object gone, nothing logged but the system's
    // own messages. A headless run has no focus to lose.
    void ExpectTheSceneWhole(const Result& result, const std::string& log, bool windowed)
    {
        ASSERT_EQ(result.status, 0) << log;
        EXPECT_NE(log.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log;
        const size_t frames = log.find(" frames ");
        ASSERT_NE(frames, std::string::npos) << log;
        EXPECT_GE(std::atoi(log.c_str() + frames + 8), 300) << "the director's report comes after its frames";

        for (const HostileCase& entry : kCases)
            for (const char* mode : {"Later", "Now"})
            {
                if (entry.windowOnly && !windowed)
                    continue;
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
        // Each strike also cleared, rewrote, replaced and destroyed a mesh, a texture and a
        // material that the frame draws and skins through the render thread.
        const size_t assets = log.find("Hostile assets struck ");
        ASSERT_NE(assets, std::string::npos) << log;
        int assetsStruck = 0, attacks = 0;
        std::sscanf(log.c_str() + assets, "Hostile assets struck %d of %d attacks", &assetsStruck, &attacks);
        EXPECT_GE(attacks, 80);
        EXPECT_EQ(assetsStruck, attacks);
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
        // The mixer thread's entry reached the console but not the callback registered for the
        // main thread, neither there nor later on the main thread; once registered as
        // thread-safe the callback heard the next one there, where its victim was not destroyed.
        EXPECT_NE(log.find("Hostile mixer log probe"), std::string::npos) << log;
        EXPECT_NE(log.find("Hostile threaded mixer log probe"), std::string::npos) << log;
        EXPECT_NE(log.find("Hostile mixer log heard 0 threaded 1 off the main thread 1 victim alive"), std::string::npos) << log;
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
    }
}

TEST(HostileScriptsPlayer, EveryCallbackThatDestroysWhatTheEngineWalksLeavesTheFramesWholeAndTheStruckObjectsGone)
{
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Hostile-" + std::to_string(getpid()));
    const fs::path player = InstallHostileScenePlayer(root);
    const fs::path logFile = root / "player.log";
    const Result result = PlayHostileScene(player, logFile);
    const std::string log = ReadWholeFile(logFile) + result.output;
    ExpectTheSceneWhole(result, log, false);
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    else
        fs::remove_all(root);
}

namespace
{
    // The first line a shell command prints.
    std::string FirstLineOf(const std::string& command)
    {
        const std::string text = RunCommand(command);
        return text.substr(0, text.find('\n'));
    }

    // The director's "Hostile director focus|pause <bool>" lines, in order, as "focus False".
    std::vector<std::string> FocusAndPauseHeard(const std::string& output)
    {
        std::vector<std::string> heard;
        for (const std::string& line : Lines(output))
            if (line.compare(0, 17, "Hostile director ") == 0)
                heard.push_back(line.substr(17));
        return heard;
    }
}

TEST(HostileScriptsPlayer, PauseAndFocusCallbacksThatDestroyWhatTheEngineWalksInAWindowLeaveTheFramesWholeAndTheStruckObjectsGone)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("HostileWindow-" + std::to_string(getpid()));
    const fs::path player = InstallHostileScenePlayer(root);
    const fs::path logFile = root / "player.log";
    const std::string xdotool = "DISPLAY=" + server.Display() + " timeout 20 xdotool ";
    // On the director's cue the player's window is given the focus and then loses it to the
    // desktop; once the director heard the pause (or after ten seconds) it gets it back.
    int step = 0;
    std::string window;
    std::chrono::steady_clock::time_point awayAt;
    // The scripts' console is the log file.
    const Result result = PlayHostileSceneInWindow(player, logFile, server.Display(), [&](const std::string&, int pid) {
        if (step == 2)
            return;
        const std::string output = ReadWholeFile(logFile);
        if (step == 0 && output.find("Hostile focus cue") != std::string::npos)
        {
            window = FirstLineOf(xdotool + "search --sync --onlyvisible --pid " + std::to_string(pid));
            std::system((xdotool + "windowfocus --sync " + window).c_str());
            std::system((xdotool + "windowfocus --sync " + FirstLineOf(xdotool + "search --maxdepth 0 --name ''")).c_str());
            awayAt = std::chrono::steady_clock::now();
            step = 1;
        }
        else if (step == 1 && (output.find("Hostile director pause True") != std::string::npos ||
                               std::chrono::steady_clock::now() - awayAt > std::chrono::seconds(10)))
        {
            std::system((xdotool + "windowfocus --sync " + window).c_str());
            step = 2;
        }
    });
    const std::string log = ReadWholeFile(logFile) + result.output;
    ASSERT_FALSE(window.empty()) << log;
    ExpectTheSceneWhole(result, log, true);
    // The player's order: the loss of focus tells every object, the next tick pauses the
    // player; its return resumes the player, then tells of the focus.
    const std::vector<std::string> heard = FocusAndPauseHeard(log);
    const auto lost = std::find(heard.begin(), heard.end(), "focus False");
    ASSERT_NE(lost, heard.end()) << log;
    EXPECT_EQ(std::vector<std::string>(lost, heard.end()), (std::vector<std::string>{"focus False", "pause True", "pause False", "focus True"})) << log;
    // A paused player runs no frames but the one of the tick that paused it.
    EXPECT_NE(log.find("Hostile while paused ran 1\n"), std::string::npos) << log;
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    else
        fs::remove_all(root);
}
