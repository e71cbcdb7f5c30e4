/*
 * Plays named clips on a game object: it keeps the clip references, makes a playback state for
 * each usable clip on first need, and turns play, fade, queue and stop calls into weights and
 * enabled flags on those states. Lookups by GetState go through BuildAnimationStates, so a first
 * Play also creates the states and tries to list the component with the animation manager. Queued
 * playback uses clones that stand in the same state list as their originals. With renderer-based
 * culling, visibility events from the renderers in the object's hierarchy decide whether the
 * component is listed.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <limits>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipUtility.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Animation, true)

namespace
{
    const char* const kAnimationNotFoundError =
        "The animation state %s could not be played because it couldn't be found!\n"
        "Please attach an animation clip with the name '%s' or call this function only for existing animations.";
    const char* const kWrongStateError =
        "The animation state %s could not be played because it is not attached to the animation component!\n"
        "You have to provide an animation state that is attached to the same animation component.";
    // Marks the clip references while pointers are remapped.
    const int kAnimationClipReferenceFlag = 2048;
    // CrossFade applies fades up to and including this length at once instead of setting a target
    // over time.
    const float kNoFadeLength = 0.001f;

    // Stored references may name an object of another class: such a clip is no clip.
    AnimationClip* ResolveLegacyClip(const PPtr<AnimationClip>& reference)
    {
        Object* object = PPtrDereference(reference.GetInstanceID());
        return object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr;
    }

    bool SameAnimationName(const std::string& a, const std::string& b) { return a.size() == b.size() && a.compare(b) == 0; }

    // Visits the object itself and then its children, depth first, and takes at most one renderer
    // from each object.
    void CollectContainedRenderers(Transform& transform, std::vector<Renderer*>& renderers)
    {
        if (Orlim::GameObject* gameObject = transform.GetGameObjectPtr())
            if (Renderer* renderer = gameObject->QueryComponent<Renderer>())
                renderers.push_back(renderer);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectContainedRenderers(transform.GetChild(i), renderers);
    }
}

Animation::Animation(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_Visible(false), m_CullingType(kCulling_AlwaysAnimate),
      m_CachedAffectedMask(0), m_BoundCurves(kMemAnimation), m_ValidatedRemovals(~uint64_t(0)), m_UpdateDepth(0), m_StatesGeneration(0), m_ActiveAnimationStateSize(0), m_DirtyMask(0), m_AnimationManagerNode(this)
{
    std::fill(m_ActiveAnimationStates, m_ActiveAnimationStates + kMaxOptimizedStates, nullptr);
}

// Detaching from the renderers comes first, as they hold a pointer to this component for their
// callback. After MainThreadCleanup the lists are already empty and these calls find nothing to
// do.
Animation::~Animation()
{
    ClearContainedRenderers();
    DeleteAllStates();
    FreeBoundCurves();
    m_AnimationManagerNode.RemoveFromList();
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", kAnimationClipReferenceFlag);
    transfer.Transfer(m_Animations, "m_Animations", kAnimationClipReferenceFlag);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    if (transfer.IsOldVersion(2))
    {
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kAnimationClipReferenceFlag);
        transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        transfer.Align();
        // Version 2 stored a single flag in place of the culling type, and stored it ahead of
        // m_PlayAutomatically, which is why the two branches repeat the fields in a different
        // order.
        m_CullingType = onlyIfVisible ? kCulling_BasedOnRenderers : kCulling_AlwaysAnimate;
    }
    else
    {
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kAnimationClipReferenceFlag);
        transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        transfer.Align();
        transfer.Transfer(m_CullingType, "m_CullingType");
    }
    // Older data may hold the two former renderer-based types.
    if (m_CullingType == 2 || m_CullingType == 3)
        m_CullingType = kCulling_BasedOnRenderers;
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Animation)

void Animation::InitializeClass()
{
    AnimationState::InitializeClass();
    AnimationManager::InitializeClass();
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationState::CleanupClass();
    AnimationManager::CleanupClass();
    AnimationBinder::StaticDestroy();
}

// --- Life cycle ----------------------------------------------------------------------

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ClearContainedRenderers();
    // Without states there is nothing to cull yet; BuildAnimationStates collects the renderers
    // itself once it creates them.
    if (m_CullingType == kCulling_BasedOnRenderers && !m_AnimationStates.empty())
    {
        RecomputeContainedRenderers();
        CheckRendererVisibleState();
    }
    // At least one of the bits 1, 4 and 8 must be set in the mode; a mode of 2, for instance, does
    // not start playback.
    const bool loadedOrActivated = (int(mode) & (1 | 4 | 8)) != 0;
    // Looking up the default clip builds the states on the way. Without a default clip the call
    // returns false and logs nothing.
    if (m_PlayAutomatically && loadedOrActivated && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && IsWorldPlaying())
        Play(kStopAll);
}

// The states stay in the list, stopped. Their bindings are dropped, and the dirty bit set by
// FreeBoundCurves asks for new ones.
void Animation::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queued.clear();
    FreeBoundCurves();
}

void Animation::MainThreadCleanup()
{
    // Leaving the manager's list comes first, so that it no longer reaches a component whose
    // states are being deleted.
    m_AnimationManagerNode.RemoveFromList();
    // The destructor may run on a batch-delete thread; the renderers' event lists, the
    // clips' lists of states and the states' script wrappers belong to the main thread.
    ClearContainedRenderers();
    DeleteAllStates();
    FreeBoundCurves();
    Super::MainThreadCleanup();
}

// Drops everything derived from binding curves to targets. The caches, the active state count and
// the removal mask go together because they describe the same bindings; the raised generation
// makes a remembered value stop matching.
void Animation::FreeBoundCurves()
{
    m_BoundCurves.clear();
    m_BoundTargets.clear();
    m_ValidatedRemovals = ~uint64_t(0);
    m_CachedTransformRoots.clear();
    m_ActiveAnimationStateSize = 0;
    m_DirtyMask |= kRebuildBoundCurves;
    ++m_StatesGeneration;
}

// Takes the state out of the list and the queue at once, but frees it only outside an update or
// sample. Within one it is marked as removed and parked in m_RemovedStates until
// DeleteRemovedStates runs. The erase shifts later entries down, so callers loop backwards or
// leave their loop after the call.
void Animation::DeleteState(size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    m_AnimationStates.erase(m_AnimationStates.begin() + std::ptrdiff_t(index));
    // A queue entry never outlives its clone.
    m_Queued.erase(std::remove_if(m_Queued.begin(), m_Queued.end(), [state](const QueuedAnimation& q) { return q.state == state; }), m_Queued.end());
    // The active array holds plain pointers, one of which may be this state, so its entries stop
    // counting before anything is freed.
    m_ActiveAnimationStateSize = 0;
    ++m_StatesGeneration;
    // A script removing a clip during the update or a sample: the pass still holds the state.
    if (m_UpdateDepth > 0)
    {
        state->SetRemoved();
        m_RemovedStates.push_back(state);
        return;
    }
    ORLIM_DELETE(state, kMemAnimation);
}

// Frees at once without looking at m_UpdateDepth, so it belongs to teardown, when no pass still
// holds a state.
void Animation::DeleteAllStates()
{
    for (AnimationState*& state : m_AnimationStates)
        ORLIM_DELETE(state, kMemAnimation);
    m_AnimationStates.clear();
    m_Queued.clear();
    m_ActiveAnimationStateSize = 0;
    ++m_StatesGeneration;
    DeleteRemovedStates();
}

// Must run only when no update or sample is using the parked states, since this is where they are
// freed.
void Animation::DeleteRemovedStates()
{
    for (AnimationState*& state : m_RemovedStates)
        ORLIM_DELETE(state, kMemAnimation);
    m_RemovedStates.clear();
}

// --- Clips and states ----------------------------------------------------------------

AnimationClip* Animation::GetClipLegacyWarning(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    // The caller gets null as well as the warning, and so treats the clip as if there were none.
    WarningStringWithInstanceID(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(), GetName()),
                                clip->GetInstanceID());
    return nullptr;
}

AnimationClip* Animation::GetClipWithNameSerialized(const std::string& name)
{
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = ResolveLegacyClip(reference);
        if (clip != nullptr && SameAnimationName(clip->GetName(), name))
            return clip;
    }
    return nullptr;
}

// Creates the states lazily and does nothing once there is at least one. If every clip is refused
// the list stays empty, and the next lookup tries and warns again.
void Animation::BuildAnimationStates()
{
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    // Read once, so that all states made here start from the same time.
    const double time = GetAnimationGlobalTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = GetClipLegacyWarning(ResolveLegacyClip(reference));
        if (clip == nullptr)
            continue;
        AnimationState* state = ORLIM_NEW(AnimationState, kMemAnimation)();
        // A wrap mode set on the clip wins; 0 on the clip means the component's own mode is used.
        state->Init(clip->GetName(), clip, time, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
        m_AnimationStates.push_back(state);
        ++m_StatesGeneration;
    }
    if (m_CullingType == kCulling_BasedOnRenderers)
    {
        ClearContainedRenderers();
        RecomputeContainedRenderers();
        CheckRendererVisibleState();
    }
    m_DirtyMask |= kRebuildBoundCurves;
    // Has to follow the loop: while the world plays, AddToManager does not list a component
    // without states.
    AddToManager();
}

// Returns the first match in list order. A queued clone carries a suffix in its name, so asking
// for the plain name finds the original.
AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        if (SameAnimationName(state->GetName(), name))
            return state;
    return nullptr;
}

// A clone shares the clip of its original, so several states can match; the first in the list is
// returned.
AnimationState* Animation::GetState(AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

// The pointer is only compared, never followed, so it may belong to another component or to a
// state that is gone; either way a pointer that is not in the list gives null.
AnimationState* Animation::GetState(AnimationState* state)
{
    BuildAnimationStates();
    for (AnimationState* own : m_AnimationStates)
        if (own == state)
            return own;
    return nullptr;
}

void Animation::AddClip(AnimationClip& clip)
{
    // The extreme frame numbers stand for the whole clip, and together with the clip's own name
    // they make the other overload use the clip itself, not a copy.
    AddClip(clip, clip.GetName(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false);
}

void Animation::AddClip(AnimationClip& source, const std::string& name, int firstFrame, int lastFrame, bool addLoopFrame)
{
    if (GetClipLegacyWarning(&source) == nullptr)
        return;
    const bool plain = firstFrame == std::numeric_limits<int>::min() && lastFrame == std::numeric_limits<int>::max() && !addLoopFrame;
    AnimationClip* clip = &source;
    // A new name or a frame range needs a clip of its own, as renaming or cutting the source would
    // change it for its other users.
    if (!plain || !SameAnimationName(name, source.GetName()))
    {
        clip = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        CopySerialized(source, *clip);
        clip->SetName(name.c_str());
        if (!plain)
        {
            // CopySerialized brought over the full curves; they go before ClipAnimation fills in
            // the requested range.
            clip->ClearCurves();
            const float rate = source.GetSampleRate();
            // Frames become seconds through the sample rate: at 30 samples per second, frames 15
            // to 45 give 0.5 to 1.5.
            ClipAnimation(source, *clip, float(firstFrame) / rate, float(lastFrame) / rate, addLoopFrame);
        }
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    bool replaced = false;
    for (PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* existing = ResolveLegacyClip(reference);
        if (existing != nullptr && SameAnimationName(existing->GetName(), name))
        {
            // Replacing in place keeps the clip's position in the list, and a name that was
            // already there does not gain a second entry.
            reference = clip;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(clip);
    // States not built yet will be made from the updated list on the first lookup.
    if (m_AnimationStates.empty())
        return;
    m_DirtyMask |= kRebuildBoundCurves;
    // The old state of that name refers to the replaced clip. Queued clones of it have a name of
    // their own and stay.
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        if (SameAnimationName(m_AnimationStates[i]->GetName(), name))
        {
            DeleteState(i);
            break;
        }
    AnimationState* state = ORLIM_NEW(AnimationState, kMemAnimation)();
    state->Init(name, clip, GetAnimationGlobalTime(), clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
    m_AnimationStates.push_back(state);
    ++m_StatesGeneration;
}

// Removes every reference to the clip and every state that plays it, queued clones included since
// they share the clip. Both loops run backwards because erasing moves the later entries down.
void Animation::RemoveClip(AnimationClip& clip)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (ResolveLegacyClip(m_Animations[i]) == &clip)
        {
            m_Animations.erase(m_Animations.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (m_AnimationStates[i]->GetClip() == &clip)
            DeleteState(i);
    m_DirtyMask |= kRebuildBoundCurves;
}

// Works by name on both lists. A clip that is not in m_Animations leaves the states alone, and a
// queued clone is not matched, because its name has a suffix.
void Animation::RemoveClip(const std::string& name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = ResolveLegacyClip(m_Animations[i]);
        if (clip != nullptr && SameAnimationName(clip->GetName(), name))
        {
            m_Animations.erase(m_Animations.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    }
    if (!removed)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (SameAnimationName(m_AnimationStates[i]->GetName(), name))
            DeleteState(i);
    m_DirtyMask |= kRebuildBoundCurves;
}

// --- Playback ------------------------------------------------------------------------

bool Animation::Play(int mode)
{
    AnimationClip* clip = ResolveLegacyClip(m_Animation);
    if (clip == nullptr)
        return false;
    // States are made from m_Animations only, so a default clip that is missing from that list has
    // no state to play.
    AnimationState* state = GetState(clip);
    if (state == nullptr)
    {
        DEBUG_LOG_WITH_MODE("Default clip could not be found in attached animations list.", kLogMessage, GetInstanceID());
        return false;
    }
    return Play(*state, mode);
}

bool Animation::Play(const std::string& name, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringWithInstanceID(Format(kAnimationNotFoundError, name.c_str(), name.c_str()), GetInstanceID());
        return false;
    }
    return Play(*state, mode);
}

// Playing is a cross fade of length 0. In queue mode a clone waits for the others to complete, and
// stops only its own layer when it starts.
bool Animation::Play(AnimationState& state, int mode)
{
    if (mode == kQueuePlay)
        QueueCrossFade(state, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFade(state, 0.0f, mode, true);
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringWithInstanceID(Format(kAnimationNotFoundError, name.c_str(), name.c_str()), GetInstanceID());
        return;
    }
    CrossFade(*state, fadeLength, mode, true);
}

// Removes waiting clones from the queue, either those in the layer of the given state or, with
// null, all of them. Each is stopped and released for cleanup, since nothing would start it any
// more.
void Animation::StopClonesInQueue(const AnimationState* layerOf)
{
    std::vector<QueuedAnimation> kept;
    for (const QueuedAnimation& queued : m_Queued)
    {
        if (layerOf != nullptr && queued.state->GetLayer() != layerOf->GetLayer())
        {
            kept.push_back(queued);
            continue;
        }
        queued.state->Stop();
        queued.state->SetAutoCleanup();
        queued.state->ForceAutoCleanup();
    }
    m_Queued.swap(kept);
}

// Brings one state to full weight and the others to 0, within its layer or, with kStopAll, in all
// layers. The state must be one of this component's own, clones included; it is searched for in
// the same pass that fades the others. The clearQueue flag decides whether waiting clones are
// dropped too.
void Animation::CrossFade(AnimationState& state, float fadeLength, int mode, bool clearQueue)
{
    bool found = false;
    const bool allLayers = (mode & kStopAll) != 0;
    for (AnimationState* other : m_AnimationStates)
    {
        if (!allLayers && other->GetLayer() != state.GetLayer())
            continue;
        if (other == &state)
        {
            other->SetEnabled(true);
            if (fadeLength > kNoFadeLength)
                other->SetWeightTarget(1.0f, fadeLength, false);
            else
                other->SetWeightTargetImmediate(1.0f, false);
            // The end fade-out of a once state lasts as long as the fade-in.
            other->SetupFadeout(fadeLength);
            found = true;
        }
        else if (fadeLength > kNoFadeLength)
            other->SetWeightTarget(0.0f, fadeLength, true);
        else
        {
            // Without a fade the others stop now, and their weight is set to 0 so that none keeps
            // an old share.
            other->Stop();
            other->SetWeight(0.0f);
        }
    }
    if (clearQueue && !m_Queued.empty())
        StopClonesInQueue(allLayers ? nullptr : &state);
    if (!found)
        ErrorStringWithInstanceID(Format(kWrongStateError, state.GetName().c_str()), GetInstanceID());
}

void Animation::Blend(const std::string& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringWithInstanceID(Format(kAnimationNotFoundError, name.c_str(), name.c_str()), GetInstanceID());
        return;
    }
    Blend(*state, targetWeight, fadeLength);
}

// Unlike CrossFade, this leaves the other states and the queue as they are, so several states can
// be mixed by calling it for each.
void Animation::Blend(AnimationState& state, float targetWeight, float fadeLength)
{
    if (std::find(m_AnimationStates.begin(), m_AnimationStates.end(), &state) == m_AnimationStates.end())
    {
        ErrorStringWithInstanceID(Format(kWrongStateError, state.GetName().c_str()), GetInstanceID());
        return;
    }
    state.SetEnabled(true);
    state.SetWeightTarget(targetWeight, fadeLength, false);
    state.SetupFadeout(fadeLength);
}

// Makes a second state for the same clip, so that a queued run has its own time and weight while
// the original may still be playing. Only a state of this component can be cloned; for null or a
// foreign one the result is null. The component owns the clone.
AnimationState* Animation::CloneAnimation(AnimationState* state)
{
    BuildAnimationStates();
    if (state == nullptr || std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) == m_AnimationStates.end())
        return nullptr;
    AnimationState* clone = ORLIM_NEW(AnimationState, kMemAnimation)();
    clone->Init(state->GetName() + " - Queued Clone", state->GetClip(), GetAnimationGlobalTime(), state->GetWrapMode(), true);
    // Stop and IsPlaying compare this name, so that a clone answers to the name of its original.
    clone->SetParentName(state->GetName());
    clone->SetLayer(state->GetLayer());
    clone->SetClonedCurves(*state);
    // It shares curves that are already bound.
    clone->ClearDirtyMask();
    m_AnimationStates.push_back(clone);
    ++m_StatesGeneration;
    // The clone was appended at the end whatever its layer, so the order has to be established
    // again; the bindings can stay.
    m_DirtyMask |= kResortStates;
    return clone;
}

AnimationState* Animation::QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringWithInstanceID(Format(kAnimationNotFoundError, name.c_str(), name.c_str()), GetInstanceID());
        return nullptr;
    }
    return QueueCrossFade(*state, fadeLength, queueMode, mode);
}

// The clone is created in either mode. With kCompleteOthers it waits in m_Queued together with its
// fade settings, otherwise it starts at once and the original is faded out like the rest of its
// layer.
AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int mode)
{
    AnimationState* clone = CloneAnimation(&state);
    if (clone == nullptr)
    {
        ErrorStringWithInstanceID(Format(kWrongStateError, state.GetName().c_str()), GetInstanceID());
        return nullptr;
    }
    // A clone is meant for one run, so it is marked for removal afterwards. Callers should not
    // hold on to the returned pointer beyond that.
    clone->SetAutoCleanup();
    if (queueMode != kCompleteOthers)
        CrossFade(*clone, fadeLength, mode, true);
    else
        m_Queued.push_back(QueuedAnimation{mode, 0, fadeLength, clone});
    return clone;
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    // Clones that never started would otherwise stay among the states for good.
    for (const QueuedAnimation& queued : m_Queued)
        queued.state->ForceAutoCleanup();
    m_Queued.clear();
}

void Animation::Stop(const std::string& name)
{
    // Clones go by the name of their original, so those already playing stop as well; the second
    // loop takes the waiting ones out of the queue.
    for (AnimationState* state : m_AnimationStates)
        if (SameAnimationName(state->IsClone() ? state->GetParentName() : state->GetName(), name))
            state->Stop();
    std::vector<QueuedAnimation> kept;
    for (const QueuedAnimation& queued : m_Queued)
    {
        if (SameAnimationName(queued.state->GetParentName(), name))
            queued.state->ForceAutoCleanup();
        else
            kept.push_back(queued);
    }
    m_Queued.swap(kept);
}

void Animation::Stop(AnimationState& state)
{
    state.Stop();
    // This overload also returns to the start, whereas the one that takes a name does not set the
    // time itself.
    state.SetTime(0.0f);
}

void Animation::Rewind()
{
    for (AnimationState* state : m_AnimationStates)
        state->SetTime(0.0f);
}

void Animation::Rewind(const std::string& name)
{
    // Avoids building the states just to set a time of 0.
    if (m_AnimationStates.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0f);
}

// Stops the state as well, which the other two overloads do not do.
void Animation::Rewind(AnimationState& state)
{
    state.Stop();
    state.SetTime(0.0f);
}

// Overwrites the mode of the existing states, even where it came from the clip. States made later
// use the new value only if their clip has mode 0.
void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}

bool Animation::IsPlaying()
{
    for (AnimationState* state : m_AnimationStates)
        if (state->GetEnabled())
            return true;
    return false;
}

// Looks at the first original of that name and at any clone made from such a state. It does not
// build states, so before the first lookup the answer is false.
bool Animation::IsPlaying(const std::string& name)
{
    bool firstSeen = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!firstSeen && !state->IsClone() && SameAnimationName(state->GetName(), name))
        {
            firstSeen = true;
            if (state->GetEnabled())
                return true;
        }
        else if (state->IsClone() && SameAnimationName(state->GetParentName(), name) && state->GetEnabled())
            return true;
    }
    return false;
}

bool Animation::IsPlayingLayer(int layer)
{
    for (AnimationState* state : m_AnimationStates)
        if (state->GetEnabled() && state->GetLayer() == layer)
            return true;
    return false;
}

// Keeps the layers sorted and free of duplicates: adding 3 to {1, 4} gives {1, 3, 4}, and adding
// it again changes nothing.
void Animation::SyncLayer(int layer)
{
    auto at = std::lower_bound(m_SyncLayers.begin(), m_SyncLayers.end(), layer);
    if (at == m_SyncLayers.end() || *at != layer)
        m_SyncLayers.insert(at, layer);
}

// Gives all enabled states of a layer the same normalized time and speed, averaged by weight. With
// weights 0.75 and 0.25 and normalized times 0.2 and 0.6 the average is 0.3, so clips of length 1
// and 2 are set to 0.3 and 0.6. Negative weights count as 0.
void Animation::SyncLayerTime(int layer)
{
    float weightSum = 0.0f, timeSum = 0.0f, speedSum = 0.0f;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float w = std::max(state->GetWeight(), 0.0f);
        weightSum += w;
        timeSum += w * state->GetNormalizedTime();
        speedSum += w * state->GetNormalizedSpeed();
    }
    // Guards the division below against a weight sum near 0; written this way, the test also turns
    // away a sum that is not a number.
    if (!(weightSum > 0.0001f))
        return;
    const float T = timeSum / weightSum, V = speedSum / weightSum;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        state->SetSyncedSpeed(V * state->GetLength());
        state->SetTime(T * state->GetLength());
    }
}

// --- Culling and registration --------------------------------------------------------

void Animation::AddToManager()
{
    // Leaving the list first makes this a full new decision: repeated calls never list the
    // component twice, and one that no longer qualifies ends up unlisted.
    m_AnimationManagerNode.RemoveFromList();
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Only a playing world asks for an enabled component with states that culling lets through.
    // Otherwise an active game object is enough, and the physics setting is passed as false.
    if (IsWorldPlaying())
    {
        const bool visibleEnough = m_CullingType == kCulling_AlwaysAnimate || m_Visible;
        if (!GetEnabled() || !visibleEnough || m_AnimationStates.empty())
            return;
        GetAnimationManager().AddAnimation(*this, m_AnimatePhysics);
    }
    else
        GetAnimationManager().AddAnimation(*this, false);
}

void Animation::RemoveFromManager() { m_AnimationManagerNode.RemoveFromList(); }

// AddAnimation takes the flag as an argument, so a listed component has to be added again for the
// change to take effect.
void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    if (m_AnimationManagerNode.IsInList())
    {
        m_AnimationManagerNode.RemoveFromList();
        GetAnimationManager().AddAnimation(*this, animatePhysics);
    }
}

void Animation::SetCullingType(int type)
{
    if (type == 2 || type == 3)
        type = kCulling_BasedOnRenderers;
    // Undoes what the old type had set up before the new one is stored: the manager entry for one,
    // the renderer callbacks for the other. Setting the same type again therefore just rebuilds
    // it.
    if (m_CullingType == kCulling_AlwaysAnimate)
        RemoveFromManager();
    else if (m_CullingType == kCulling_BasedOnRenderers)
        ClearContainedRenderers();
    m_CullingType = type;
    if (type == kCulling_AlwaysAnimate)
    {
        if (!m_AnimationManagerNode.IsInList())
            AddToManager();
    }
    else if (type == kCulling_BasedOnRenderers && !m_AnimationStates.empty())
    {
        ClearContainedRenderers();
        RecomputeContainedRenderers();
        CheckRendererVisibleState();
    }
}

// The callback and user data must be the same pair that RecomputeContainedRenderers registered.
void Animation::ClearContainedRenderers()
{
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->RemoveEvent(&AnimationVisibilityCallback, this);
    m_ContainedRenderers.clear();
}

// Takes a snapshot of the hierarchy, so renderers added below the object later are not noticed
// until the next call. Clearing first avoids registering the callback twice.
void Animation::RecomputeContainedRenderers()
{
    ClearContainedRenderers();
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    CollectContainedRenderers(*transform, m_ContainedRenderers);
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->AddEvent(&AnimationVisibilityCallback, this);
}

void Animation::RegisterAndUpdateWhenVisible()
{
    if (!IsWorldPlaying())
        return;
    // Has to be read before AddToManager, which starts by taking the component off the list.
    const bool wasListed = m_AnimationManagerNode.IsInList();
    AddToManager();
    // A component that just became visible shows its current pose at once.
    if (!wasListed && m_AnimationManagerNode.IsInList())
        UpdateAnimation(GetAnimationGlobalTime());
}

// One visible renderer is enough. With no renderers collected the component counts as invisible.
void Animation::CheckRendererVisibleState()
{
    m_Visible = false;
    for (Renderer* renderer : m_ContainedRenderers)
        if (renderer->IsVisibleInScene())
            m_Visible = true;
    RegisterAndUpdateWhenVisible();
}

void Animation::SetVisibleRenderers(bool visible)
{
    m_Visible = visible;
    RegisterAndUpdateWhenVisible();
}

// Fills the hole with the last entry, so the order of the list is not kept. The event is not
// unregistered, because the renderer is about to be destroyed.
void Animation::RemoveContainedRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < m_ContainedRenderers.size(); ++i)
        if (m_ContainedRenderers[i] == renderer)
        {
            m_ContainedRenderers[i] = m_ContainedRenderers.back();
            m_ContainedRenderers.pop_back();
            return;
        }
}

// One renderer becoming visible settles the question, but one becoming invisible does not, as
// others may still be in view; that case checks them all again. The cast of the sender holds
// because the callback is registered on renderers only.
void AnimationVisibilityCallback(void* userData, Object* sender, int event)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (event)
    {
        case kRendererBecameVisibleEvent: animation.SetVisibleRenderers(true); break;
        case kRendererBecameInvisibleEvent: animation.CheckRendererVisibleState(); break;
        case kWillDestroyEvent: animation.RemoveContainedRenderer(static_cast<Renderer*>(sender)); break;
        default: break;
    }
}

// Null if the reference resolves to nothing or to an object of another class. A clip that is not
// marked as legacy is still returned here.
AnimationClip* Animation::GetDefaultClip() const { return ResolveLegacyClip(m_Animation); }

void RegisterClass_Animation()
{
    RegisterInitializeClassCallback(Animation::GetClassIDStatic(), &Animation::RegisterClass, &Animation::InitializeClass, nullptr, &Animation::CleanupClass);
}
