#pragma once

// Makes animator controllers for data folders and tests, their constant built in the
// controller's own allocator with the engine's constructors:
//   parameters  "Speed" (float, default 0), "Jump" (trigger), then `extraBools` bools
//               "Flag0".. with alternating defaults, then `extraInts` ints "Count0".. with
//               defaults 0, 1, ..
//   layer "Base" (0)   state machine 0: "Idle", a 1D tree on Speed over clips 0
//                      (threshold 0) and 1 (threshold 1); "Run" plays clip 2;
//                      Idle -> Run when Speed > 0.5 (0.25 s); any state -> Run on Jump;
//                      then `chainStates` states "Chain0".. playing clip 2, each
//                      leading on to the next when Speed < 0.25
//   layer "Upper" (1)  state machine 1: "Wave" plays clip 3; weight 0.5, skeleton mask
//                      of path "Hips" weight 1
// The clip list is in leaf order (the clip indices the states use): clips 0, 1, 2, 2
// per chain state, 3.
// With `singleState` the controller is only layer "Base" whose state "Play" plays clip 0
// (no parameters); its clip list is clip 0.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"

class AnimationClip;
class AnimatorController;
class DataFolderWriter;

struct AnimatorControllerShape
{
    unsigned chainStates = 0;
    unsigned extraBools = 0;
    unsigned extraInts = 0;
    bool singleState = false;
};

class AnimatorControllerWriter
{
public:
    AnimatorControllerWriter(DataFolderWriter& writer, int sceneIndex) : m_Writer(writer), m_SceneIndex(sceneIndex) {}

    // A controller over the four clips in the scene's shared assets; the writer owns it.
    AnimatorController& AddController(const std::string& name, const std::vector<PPtr<AnimationClip> >& clips,
                                      const AnimatorControllerShape& shape = AnimatorControllerShape());

    // Fills a controller made elsewhere (tests, benchmarks).
    static void BuildController(AnimatorController& controller, const std::vector<PPtr<AnimationClip> >& clips,
                                const AnimatorControllerShape& shape = AnimatorControllerShape());

    // A built controller's any-state transition made to lead into the selector of the sub
    // state machine "pathID", its entry or its exit, which goes on to the second state.
    static void LeadAnyStateThroughSelector(AnimatorController& controller, uint32_t pathID, bool entry);

private:
    DataFolderWriter& m_Writer;
    int m_SceneIndex;
};
