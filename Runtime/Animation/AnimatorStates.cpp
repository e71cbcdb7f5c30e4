// What an Animator answers about its controller's layers and states, and the requests
// that jump or cross-fade a layer to a state.
#include "Runtime/Animation/Animator.h"

#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

using namespace kinetra;

namespace
{
    // A hash matches a state by its full path, its path or its bare name, so a caller may pass any
    // of the three. Two states that share a bare name both match that name's hash.
    bool StateHasHash(const statemachine::StateConstant& state, uint32_t hash)
    {
        return state.m_FullPathID == hash || state.m_PathID == hash || state.m_NameID == hash;
    }

    // A null machine counts as one without states: the loop condition tests the pointer before it
    // reads the count, so callers need no check of their own.
    bool MachineHasState(const statemachine::StateMachineConstant* machine, uint32_t hash)
    {
        for (uint32_t i = 0; machine != nullptr && i < machine->m_StateConstantCount; ++i)
            if (StateHasHash(*machine->m_StateConstantArray[i], hash))
                return true;
        return false;
    }

    // The first owning layer whose machine holds the state, or -1.
    int SearchLayerForState(const animation::ControllerConstant* controller, uint32_t hash)
    {
        // Layers are walked from index 0 upward, so when two machines hold the hash, the layer
        // with the lower index is returned.
        for (uint32_t i = 0; i < controller->m_LayerCount; ++i)
        {
            const animation::LayerConstant& layer = *controller->m_LayerArray[i];
            // A layer with a non-zero motion set is passed over because ValidateGoToState refuses
            // it as a target. The range test also drops layers whose index is ~0u, which name no
            // machine.
            if (layer.m_StateMachineMotionSetIndex != 0 || layer.m_StateMachineIndex >= controller->m_StateMachineCount)
                continue;
            if (MachineHasState(controller->m_StateMachineArray[layer.m_StateMachineIndex].Get(), hash))
                return int(i);
        }
        return -1;
    }
}

// Callers use this before they index any per-layer array, since LayerStateMachineMemory and the
// weight array do no checking themselves. An Animator that is not initialised fails silently; only
// an index outside 0 to GetLayerCount() - 1 logs an error.
bool Animator::ValidateLayerIndex(int layer) const
{
    if (!IsInitialize())
        return false;
    if (layer < 0 || layer >= GetLayerCount())
    {
        ErrorString("Invalid Layer Index");
        return false;
    }
    return true;
}

int Animator::GetLayerCount() const
{
    // The count is 0 without a bound controller, so every layer index then fails the range tests
    // built on it.
    return IsInitialize() ? int(m_EvaluationDataSet.m_ControllerConstant->m_LayerCount) : 0;
}

// The layer must already be validated, because it indexes m_LayerArray directly. The layer maps to
// a state machine index, so layers that name the same machine get the same memory. Pass nullptr
// for machine when only the memory is wanted; when the result is nullptr, *machine keeps the value
// the caller gave it.
const statemachine::StateMachineMemory* Animator::LayerStateMachineMemory(int layer, const statemachine::StateMachineConstant** machine) const
{
    const animation::ControllerConstant* controller = m_EvaluationDataSet.m_ControllerConstant;
    const uint32_t index = controller->m_LayerArray[uint32_t(layer)]->m_StateMachineIndex;
    const animation::ControllerMemory* memory = m_EvaluationDataSet.m_AvatarMemory->m_ControllerMemory.Get();
    // One index reads both the constant array and the memory array, so it has to lie within both
    // counts.
    if (index >= controller->m_StateMachineCount || index >= memory->m_StateMachineCount)
        return nullptr;
    if (machine != nullptr)
        *machine = controller->m_StateMachineArray[index].Get();
    return memory->m_StateMachineMemory[index].Get();
}

// Hashes are stored as signed integers with the same bits, so 0xFFFFFFFF shows up as -1. Code that
// compares them with a hash casts back to uint32_t first, as GotoState does.
void Animator::FillStateInfo(const statemachine::StateConstant& state, float time, float length, AnimatorStateInfo& info) const
{
    info.m_Name = int32_t(state.m_NameID);
    info.m_Path = int32_t(state.m_PathID);
    info.m_FullPath = int32_t(state.m_FullPathID);
    info.m_NormalizedTime = time;
    info.m_Length = length;
    info.m_Tag = int32_t(state.m_TagID);
    info.m_Loop = state.m_Loop ? 1 : 0;
}

std::string Animator::GetLayerName(int layer) const
{
    if (!ValidateLayerIndex(layer))
        return std::string();
    // The layer keeps only the hash of its name, the same m_Binding that GetLayerIndex compares
    // against, so the text has to be looked up from it.
    return ResolveHash(m_EvaluationDataSet.m_ControllerConstant->m_LayerArray[uint32_t(layer)]->m_Binding);
}

int Animator::GetLayerIndex(const std::string& name) const
{
    if (!IsInitialize())
        return -1;
    // The name is hashed from a fixed buffer, so at most its first 127 bytes count.
    char buffer[128];
    std::strncpy(buffer, name.c_str(), sizeof(buffer) - 1);
    // strncpy writes no terminator when the name fills the 127 bytes it may copy, so the last byte
    // is set by hand before the buffer is hashed.
    buffer[sizeof(buffer) - 1] = '\0';
    const uint32_t id = processCRC32(buffer);
    const animation::ControllerConstant* controller = m_EvaluationDataSet.m_ControllerConstant;
    // The first layer with the id wins; no match gives -1, the same answer as an Animator that is
    // not initialised.
    for (uint32_t i = 0; i < controller->m_LayerCount; ++i)
        if (controller->m_LayerArray[i]->m_Binding == id)
            return int(i);
    return -1;
}

float Animator::GetLayerWeight(int layer) const
{
    // A failed check still gives a usable weight: layer 0 answers 1 even before the Animator is
    // initialised, and any other index answers 0.
    if (!ValidateLayerIndex(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_EvaluationDataSet.m_AvatarMemory->m_ControllerMemory->m_LayerWeights[uint32_t(layer)];
}

// The weight is stored as given, without clamping. An invalid layer leaves the weights untouched.
void Animator::SetLayerWeight(int layer, float weight)
{
    if (ValidateLayerIndex(layer))
        m_EvaluationDataSet.m_AvatarMemory->m_ControllerMemory->m_LayerWeights[uint32_t(layer)] = weight;
}

bool Animator::IsInTransition(int layer) const
{
    return ValidateLayerIndex(layer) && IsInTransitionInternal(layer);
}

// Makes the same checks as ValidateLayerIndex but logs nothing, so it suits callers that may ask
// about a layer that does not exist.
bool Animator::IsInTransitionInternal(int layer) const
{
    if (!IsInitialize() || layer < 0 || layer >= GetLayerCount())
        return false;
    const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(layer, nullptr);
    return memory != nullptr && memory->m_InTransition;
}

// The selector which takes 0 for the current state, 1 for the next one and 2 for the exit state.
// On a false return info is left as the caller passed it, because it is filled only after the last
// check.
bool Animator::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const statemachine::StateMachineConstant* machine = nullptr;
    const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(layer, &machine);
    if (memory == nullptr)
        return false;
    uint32_t index;
    float time, length;
    // The next state is offered only during a transition, so which == 1 fails outside one. The
    // exit state has no stored time here and is reported at normalised time 1, its end.
    if (which == 0)
        index = memory->m_CurrentStateIndex, time = memory->m_CurrentStatePreviousTime, length = memory->m_CurrentStateDuration;
    else if (which == 1 && memory->m_InTransition)
        index = memory->m_NextStateIndex, time = memory->m_NextStatePreviousTime, length = memory->m_NextStateDuration;
    else if (which == 2)
        index = memory->m_ExitStateIndex, time = 1.0f, length = memory->m_ExitStateDuration;
    else
        return false;
    // The index comes from runtime memory, so it is checked against the constant's state count
    // before it is used to read the array.
    if (index >= machine->m_StateConstantCount)
        return false;
    FillStateInfo(*machine->m_StateConstantArray[index], time, length, info);
    return true;
}

// Looks for a full path hash among the layer's current, next and exit states, and logs nothing for
// a bad layer. The next state is considered even outside a transition.
bool Animator::FindAnimatorStateInfo(int layer, uint32_t fullPathHash, AnimatorStateInfo& info) const
{
    if (!IsInitialize() || layer < 0 || layer >= GetLayerCount())
        return false;
    const statemachine::StateMachineConstant* machine = nullptr;
    const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(layer, &machine);
    if (memory == nullptr)
        return false;
    const uint32_t indices[] = {memory->m_CurrentStateIndex, memory->m_NextStateIndex, memory->m_ExitStateIndex};
    const float times[] = {memory->m_CurrentStatePreviousTime, memory->m_NextStatePreviousTime, 1.0f};
    const float lengths[] = {memory->m_CurrentStateDuration, memory->m_NextStateDuration, memory->m_ExitStateDuration};
    bool matched = false;
    // The order is current, next, exit, and the loop stops at the first match. Thus a state that
    // is both current and next, as when it blends into itself, is reported with its current time
    // and length.
    for (int which = 0; which < 3 && !matched; ++which)
    {
        if (indices[which] >= machine->m_StateConstantCount)
            continue;
        const statemachine::StateConstant& state = *machine->m_StateConstantArray[indices[which]];
        // info is filled before the comparison, so after a false return it holds the last
        // candidate whose index was in range, if there was one. The return value is what tells a
        // match from such a leftover.
        FillStateInfo(state, times[which], lengths[which], info);
        // Only the full path counts here, unlike StateHasHash, so the hash of a bare name does not
        // match.
        matched = state.m_FullPathID == fullPathHash;
    }
    return matched;
}

bool Animator::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const statemachine::StateMachineConstant* machine = nullptr;
    const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(layer, &machine);
    if (memory == nullptr || !memory->m_InTransition)
        return false;
    // A layer can be in transition without a transition constant behind it. The other branch then
    // reports zero hashes and type 0, and sets the any-state mark, since no source state can be
    // named.
    if (const statemachine::TransitionConstant* transition = statemachine::GetTransitionConstant(machine, memory))
    {
        info.m_FullPath = int32_t(transition->m_FullPathID);
        info.m_UserName = int32_t(transition->m_UserID);
        info.m_Name = int32_t(transition->m_ID);
        info.m_AnyState = statemachine::IsCurrentTransitionAnyState(memory) ? 1 : 0;
        info.m_TransitionType = int32_t(memory->m_TransitionType);
    }
    else
    {
        info.m_FullPath = info.m_UserName = info.m_Name = 0;
        info.m_AnyState = 1;
        info.m_TransitionType = 0;
    }
    // The progress comes from the runtime memory, so it is valid in both cases above.
    info.m_NormalizedTime = memory->m_TransitionTime;
    return true;
}

// Only an invalid layer returns false. True with an empty list means that the layer exists but has
// no clips to report, for example when the next state is asked for outside a transition.
bool Animator::GetAnimatorClipInfo(int layer, bool current, dynamic_array<AnimatorClipInfo>& clips)
{
    if (!ValidateLayerIndex(layer))
        return false;
    const animation::ControllerConstant* controller = m_EvaluationDataSet.m_ControllerConstant;
    const animation::LayerConstant& constant = *controller->m_LayerArray[uint32_t(layer)];
    const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(layer, nullptr);
    const animation::ControllerWorkspace* workspace = m_EvaluationDataSet.m_AvatarWorkspace->m_ControllerWorkspace;
    // The list is emptied before the early returns, so entries from an earlier call do not survive
    // them.
    clips.resize_uninitialized(0);
    if (memory == nullptr || workspace == nullptr || constant.m_StateMachineIndex >= workspace->m_StateMachineCount)
        return true;
    const statemachine::StateMachineOutput& output = *workspace->m_StateMachineOutput[constant.m_StateMachineIndex];
    // An exit message on the left node means that its state was left in this evaluation, so the
    // right node now holds the state that plays.
    const bool completed = output.m_Left.m_Message != statemachine::kStateMachineMessageNone && (output.m_Left.m_Message & statemachine::kOnStateExit) != 0;
    const statemachine::BlendNode* node = nullptr;
    float factor = 0.0f;
    if (current)
    {
        // With a blend factor of 0.25 and no exit, the current state reads the left node at 0.75
        // and the next state reads the right node at 0.25. After an exit both questions are
        // answered from the right node, scaled by the blend factor itself.
        node = completed ? &output.m_Right : &output.m_Left;
        factor = completed ? output.m_BlendFactor : 1.0f - output.m_BlendFactor;
    }
    else if (memory->m_InTransition || completed)
    {
        node = &output.m_Right;
        factor = output.m_BlendFactor;
    }
    // Layers that share a machine share its output too; the motion set picks the leaves that
    // belong to this layer.
    const uint32_t motionSet = constant.m_StateMachineMotionSetIndex;
    if (node == nullptr || node->m_Layers == nullptr || motionSet >= output.m_MotionSetCount)
        return true;
    const statemachine::BlendNodeLayer& leaves = node->m_Layers[motionSet];
    const dynamic_array<AnimationClip*>& cache = GetAnimationClips();
    clips.resize_uninitialized(leaves.m_OutputCount);
    for (uint32_t i = 0; i < leaves.m_OutputCount; ++i)
    {
        const int32_t clipIndex = leaves.m_ClipIndexArray[i];
        // A clip index outside the cache, or an empty cache slot, keeps its entry with instance id
        // 0, so the list has one entry per leaf.
        AnimationClip* clip = clipIndex >= 0 && size_t(clipIndex) < cache.size() ? cache[size_t(clipIndex)] : nullptr;
        clips[i].m_ClipInstanceID = clip != nullptr ? clip->GetInstanceID() : 0;
        // A leaf's weight counts within its own state, so it is scaled by that state's share of
        // the blend: 0.5 in a state at 0.25 gives 0.125. The layer weight is not included.
        clips[i].m_Weight = leaves.m_WeightArray[i] * factor;
    }
    return true;
}

void Animator::GetRootBlendTreeConstantAndWorkspace(int layer, uint32_t stateHash, const animation::BlendTreeNodeConstant*& node,
                                                    animation::BlendTreeWorkspace*& workspace) const
{
    // On this and the later early return, and when no state matches, node and workspace are left
    // alone. The caller has to set both to null beforehand to be able to tell.
    if (!ValidateLayerIndex(layer))
        return;
    const animation::ControllerConstant* controller = m_EvaluationDataSet.m_ControllerConstant;
    const animation::LayerConstant& constant = *controller->m_LayerArray[uint32_t(layer)];
    const animation::ControllerWorkspace* controllerWorkspace = m_EvaluationDataSet.m_AvatarWorkspace->m_ControllerWorkspace;
    if (constant.m_StateMachineIndex >= controller->m_StateMachineCount || controllerWorkspace == nullptr ||
        constant.m_StateMachineIndex >= controllerWorkspace->m_StateMachineCount)
        return;
    const statemachine::StateMachineConstant* machine = controller->m_StateMachineArray[constant.m_StateMachineIndex].Get();
    const statemachine::StateMachineWorkspace* machineWorkspace = controllerWorkspace->m_StateMachineWorkspace[constant.m_StateMachineIndex];
    const uint32_t motionSet = constant.m_StateMachineMotionSetIndex;
    for (uint32_t i = 0; machine != nullptr && i < machine->m_StateConstantCount; ++i)
    {
        const statemachine::StateConstant& state = *machine->m_StateConstantArray[i];
        // The motion set is the layer's slot in the state's tree list; a matching state without
        // that slot is passed over, not reported as null.
        if (!StateHasHash(state, stateHash) || motionSet >= state.m_BlendTreeCount)
            continue;
        // The last state with the hash wins.
        const int32_t tree = state.m_BlendTreeConstantIndexArray[motionSet];
        // The slot may hold a negative or out-of-range tree index, for a state without a tree on
        // this layer. That gives a null node, just as an empty tree does; otherwise the root is
        // node 0.
        const animation::BlendTreeConstant* constantTree =
            tree >= 0 && uint32_t(tree) < state.m_BlendTreeConstantCount ? state.m_BlendTreeConstantArray[uint32_t(tree)].Get() : nullptr;
        node = constantTree != nullptr && constantTree->m_NodeCount > 0 ? constantTree->m_NodeArray[0].Get() : nullptr;
        // One state workspace serves every state of the machine.
        const statemachine::StateWorkspace* stateWorkspace = machineWorkspace != nullptr ? machineWorkspace->m_StateWorkspace : nullptr;
        workspace = stateWorkspace != nullptr && motionSet < stateWorkspace->m_MotionSetCount ? stateWorkspace->m_BlendTreeWorkspaceArray[motionSet] : nullptr;
    }
}

// Synchronised layers are answered too, through the machine they share, so true does not mean that
// GotoState will accept the layer.
bool Animator::HasState(int layer, uint32_t hash) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const statemachine::StateMachineConstant* machine = nullptr;
    return LayerStateMachineMemory(layer, &machine) != nullptr && MachineHasState(machine, hash);
}

// Asking for the next state outside a transition gives an empty string, as does any failed check.
// The name is resolved from the path hash, not the full path.
std::string Animator::GetAnimatorStateName(int layer, bool current) const
{
    if (!ValidateLayerIndex(layer))
        return std::string();
    const statemachine::StateMachineConstant* machine = nullptr;
    const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(layer, &machine);
    if (memory == nullptr)
        return std::string();
    uint32_t index;
    if (current)
        index = memory->m_CurrentStateIndex;
    else if (memory->m_InTransition)
        index = memory->m_NextStateIndex;
    else
        return std::string();
    if (index >= machine->m_StateConstantCount)
        return std::string();
    return ResolveHash(machine->m_StateConstantArray[index]->m_PathID);
}

// Turns a request's layer into one that can take it. The parameter is a reference so that -1,
// meaning any layer, is replaced with the layer found, and the caller must go on with that value.
bool Animator::ValidateGoToState(int& layer, uint32_t hash) const
{
    if (!IsInitialize())
        return false;
    const animation::ControllerConstant* controller = m_EvaluationDataSet.m_ControllerConstant;
    if (layer == -1)
    {
        // Hash 0 names no state to search for, so it goes to layer 0. A failed search leaves -1,
        // which the layer check below then rejects.
        layer = hash == 0 ? 0 : SearchLayerForState(controller, hash);
        if (layer == -1)
            ErrorString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const animation::LayerConstant& constant = *controller->m_LayerArray[uint32_t(layer)];
    // ~0u marks a layer without a state machine and is refused quietly. The test must come before
    // the range test, which ~0u would also fail, but with an error.
    if (constant.m_StateMachineIndex == ~0u)
        return false;
    if (constant.m_StateMachineIndex >= controller->m_StateMachineCount)
    {
        ErrorString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    // Such a layer plays its own motions for a machine that another layer owns, so a jump has to
    // be requested on the owning layer.
    if (constant.m_StateMachineMotionSetIndex != 0)
    {
        ErrorString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

// Nothing moves yet: the call writes a request into the avatar input, which is handed to the state
// machine evaluation. A second call for the same layer before that overwrites the first.
void Animator::GotoState(int layer, uint32_t hash, float normalizedTime, float transitionDuration, float transitionTime)
{
    if (!ValidateGoToState(layer, hash))
        return;
    statemachine::StateMachineMemory* memory = const_cast<statemachine::StateMachineMemory*>(LayerStateMachineMemory(layer, nullptr));
    if (memory == nullptr)
        return;
    if (normalizedTime == -INFINITY)
    {
        // Minus infinity: leave a state that already plays alone.
        AnimatorStateInfo info;
        // The layer is resolved by now, even if the caller passed -1, so this asks about the layer
        // that would really jump. The hash is tried in the same three forms as in StateHasHash.
        if (GetAnimatorStateInfo(layer, 0, info) && (uint32_t(info.m_FullPath) == hash || uint32_t(info.m_Path) == hash || uint32_t(info.m_Name) == hash))
            return;
        normalizedTime = 0.0f;
    }
    // The flag is raised only after the last early return, so a refused or needless request leaves
    // the machine's memory as it was.
    memory->m_ActiveGotoState = true;
    statemachine::GotoStateInfo& request = m_EvaluationDataSet.m_AvatarInput->m_GotoStateRequests[layer];
    request.m_StateID = int32_t(hash);
    request.m_NormalizedTime = normalizedTime;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
    request.m_FixedDuration = false;
}

// The counterpart of GotoState for a start time that is not a fraction of the state's length.
// Checks and storage are the same; m_FixedDuration tells the two kinds of request apart.
void Animator::GotoStateInFixedTime(int layer, uint32_t hash, float fixedTime, float transitionDuration, float transitionTime)
{
    if (!ValidateGoToState(layer, hash))
        return;
    statemachine::StateMachineMemory* memory = const_cast<statemachine::StateMachineMemory*>(LayerStateMachineMemory(layer, nullptr));
    if (memory == nullptr)
        return;
    // Minus infinity only means a start at 0 here. Unlike GotoState, there is no look at the
    // current state, so a state that already plays is requested again.
    if (fixedTime == -INFINITY)
        fixedTime = 0.0f;
    memory->m_ActiveGotoState = true;
    statemachine::GotoStateInfo& request = m_EvaluationDataSet.m_AvatarInput->m_GotoStateRequests[layer];
    request.m_StateID = int32_t(hash);
    request.m_NormalizedTime = 0.0f;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
    // The start goes into the time offset while the normalised time stays 0, so the two do not add
    // up.
    request.m_TimeOffset = fixedTime;
    request.m_FixedDuration = true;
}

// Sums over the Animator's clip list, so a clip that is listed twice is counted twice. An Animator
// that is not initialised gives zeros.
AnimationClipStats Animator::GetClipStats()
{
    AnimationClipStats total = {};
    if (!IsInitialize())
        return total;
    for (AnimationClip* clip : GetAnimationClips())
    {
        if (clip == nullptr)
            continue;
        // Zeroed for each clip, so no count from the clip before can leak into the sum.
        AnimationClipStats one = {};
        clip->GetStats(one);
        total.size += one.size;
        total.positionCurves += one.positionCurves;
        total.rotationCurves += one.rotationCurves;
        total.scaleCurves += one.scaleCurves;
        total.muscleCurves += one.muscleCurves;
        total.genericCurves += one.genericCurves;
        total.pptrCurves += one.pptrCurves;
        total.totalCurves += one.totalCurves;
        total.constantCurves += one.constantCurves;
        total.denseCurves += one.denseCurves;
        total.streamCurves += one.streamCurves;
    }
    return total;
}

std::string Animator::GetStats()
{
    // A behaviour copy's Awake while binding may destroy this Animator.
    if ((!IsInitialize() && !CreateObject()) || !IsInitialize())
        return "Not initialized";
    const AnimationClipStats stats = GetClipStats();
    const float total = float(stats.totalCurves);
    // Without curves every share is 0 instead of a division by zero; 50 of 200 curves give 25.0.
    auto percent = [&](int count) { return total < 1.0f ? 0.0f : float(count) / total * 100.0f; };
    std::string text = Format("Clip Count: %d\n", int(GetAnimationClips().size()));
    text += Format("Curves Pos: %d Rot: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", stats.positionCurves, stats.rotationCurves, stats.scaleCurves,
                   stats.muscleCurves, stats.genericCurves, stats.pptrCurves);
    text += Format("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", stats.totalCurves, stats.constantCurves,
                   double(percent(stats.constantCurves)), stats.denseCurves, double(percent(stats.denseCurves)), stats.streamCurves,
                   double(percent(stats.streamCurves)));
    return text;
}

// Unlike GetStats this does not bind on demand, so an unbound Animator stays unbound and says so.
std::string Animator::GetPerformanceHints() const
{
    if (m_EvaluationDataSet.m_GenericBindings == nullptr)
        return "Not initialized";
    return "Instance memory: " + FormatBytes(GetRuntimeMemorySize());
}
