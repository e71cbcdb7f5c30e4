/*
 * Keeps one list of call names for the whole program and can point the slots of the frame loop's
 * callback table at small functions that append their slot's name to it. A test installs the
 * recorders, runs a frame and compares the list with the order it wants. RecordingGUIManager
 * writes to the same list, so GUI calls and hook calls come out in one sequence. Nothing here
 * clears the list; a test has to do that before the frame it looks at.
 */
#pragma once

// What the frame-loop tests record: one list of calls, the hook table filled with
// recorders named after their slots, and a GUI that records its frame calls.

#include <string>
#include <utility>
#include <vector>
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Interfaces/IGUIManager.h"

namespace PlayerLoopRecording
{
    // The list is built on the first call, so a global in another source file can bind to it
    // during start-up. Being inline, the function shares one list among the files that include it.
    inline std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }

    struct HookName { PlayerLoopCallback PlayerLoopCallbacks::*slot; const char* name; };
// The member pointer and the text come from the same token, so a recorded name cannot differ from
// its slot.
#define PLAYER_LOOP_HOOK(name) { &PlayerLoopCallbacks::name, #name }
    inline const HookName kHooks[] = {
        PLAYER_LOOP_HOOK(AIUpdate), PLAYER_LOOP_HOOK(AIUpdatePostScript), PLAYER_LOOP_HOOK(AnimatorFixedUpdateRetargetIKWrite),
        PLAYER_LOOP_HOOK(AnimatorUpdateRetargetIKWrite), PLAYER_LOOP_HOOK(AnimatorUpdateFKMove), PLAYER_LOOP_HOOK(AnimatorFixedUpdateFKMove),
        PLAYER_LOOP_HOOK(PhysicsFixedUpdate), PLAYER_LOOP_HOOK(PhysicsUpdate), PLAYER_LOOP_HOOK(PhysicsRefreshWhenPaused),
        PLAYER_LOOP_HOOK(PhysicsSkinnedClothUpdate), PLAYER_LOOP_HOOK(PhysicsResetInterpolatedTransformPosition), PLAYER_LOOP_HOOK(Physics2DUpdate),
        PLAYER_LOOP_HOOK(Physics2DFixedUpdate), PLAYER_LOOP_HOOK(LegacyFixedAnimationUpdate), PLAYER_LOOP_HOOK(LegacyAnimationUpdate),
        PLAYER_LOOP_HOOK(CanvasManagerEmitWorldGeometry), PLAYER_LOOP_HOOK(CanvasmanagerEmitScreenSpaceCameraGeometry),
        PLAYER_LOOP_HOOK(CanvasManagerRenderOverlays), PLAYER_LOOP_HOOK(UpdateCanvasRectTransform), PLAYER_LOOP_HOOK(AlignCanvasRectTransformWithCamera),
        PLAYER_LOOP_HOOK(WillRenderCanvases), PLAYER_LOOP_HOOK(FrameStartUpdateLate), PLAYER_LOOP_HOOK(FrameStartUpdateEarly),
        PLAYER_LOOP_HOOK(TextRenderingGarbageCollect), PLAYER_LOOP_HOOK(ParticleSystemBeginUpdateAll), PLAYER_LOOP_HOOK(ParticleSystemEndUpdateAll),
        PLAYER_LOOP_HOOK(ParticlesLegacyUpdateAllParticleSystems), PLAYER_LOOP_HOOK(WindUpdate), PLAYER_LOOP_HOOK(GISceneManagerUpdate),
        PLAYER_LOOP_HOOK(CloudWebServicesUpdate), PLAYER_LOOP_HOOK(NScreenUpdate), PLAYER_LOOP_HOOK(Reserved), PLAYER_LOOP_HOOK(VRBeginFrame),
        PLAYER_LOOP_HOOK(VREarlyUpdate), PLAYER_LOOP_HOOK(VRUpdate), PLAYER_LOOP_HOOK(VREndFrame),
    };
#undef PLAYER_LOOP_HOOK
    constexpr int kHookCount = sizeof(kHooks) / sizeof(kHooks[0]);

    // A slot takes a function without arguments, so the index is a template argument instead:
    // RecordHook<0> appends "AIUpdate", the first entry of kHooks.
    template<int N> void RecordHook() { Calls().push_back(kHooks[N].name); }

    // The fold makes one assignment per index, 0 to kHookCount - 1, and overwrites whatever each
    // slot held.
    template<int... N> void InstallAll(std::integer_sequence<int, N...>)
    {
        ((gPlayerLoopCallbacks.*kHooks[N].slot = &RecordHook<N>), ...);
    }

    inline void InstallAllHooks() { InstallAll(std::make_integer_sequence<int, kHookCount>()); }

    // The GUI as the frame loop sees it: the event dispatch, the repaint and the mouse-used flag.
    class RecordingGUIManager : public IGUIManager
    {
    public:
        void InitGUIManager() override {}
        void CleanupGUIManager() override {}
        void AddGUIScript(ListNode<VezeVezozazuv>&) override {}
        void SendQueuedEvents() override { Calls().push_back("SendQueuedEvents"); }
        void Repaint() override { Calls().push_back("Repaint"); }
        bool GetMouseUsed() const override { return m_MouseUsed; }
        bool HasModalWindow() const override { return false; }
        ObjectGUIState* CreateObjectGUIState() override { return nullptr; }
        void DestroyObjectGUIState(ObjectGUIState*) override {}
        void BeginOnGUI(ObjectGUIState&) override {}
        void EndOnGUI(bool) override {}
        bool EndGUIFromException(MonoException*) override { return false; }
        bool IsCurrentEventUsed() const override { return false; }

        // Set by the test before a frame; GetMouseUsed hands it to the loop.
        bool m_MouseUsed = false;
    };
}
