#pragma once

// The legacy animation component: a default clip and a list of clips, one state per
// legacy clip built on first use, and the play operations scripts call. The animation
// manager updates it once per frame (or per physics step): states advance, queued
// plays start, and the clips are sampled onto the transforms and properties below
// its game object. It may animate only while one of its renderers is visible.

#include <string>
#include <utility>
#include <vector>
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

class AnimationClip;
class AnimationState;
class Renderer;
class Transform;

class Animation : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Animation, Behaviour, 111)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum PlayMode { kStopSameLayer = 0, kQueuePlay = 1, kStopAll = 4 };
    enum QueueMode { kCompleteOthers = 0, kPlayNow = 2 };
    enum CullingType { kCulling_AlwaysAnimate = 0, kCulling_BasedOnRenderers = 1 };
    enum DirtyBits { kRebuildBoundCurves = 1, kResortStates = 2 };
    enum { kMaxOptimizedStates = 32 };

    struct QueuedAnimation
    {
        int mode;
        int queue;
        float fadeTime;
        AnimationState* state;
    };

    typedef std::vector<AnimationState*> AnimationStates;
    typedef std::vector<PPtr<AnimationClip> > Animations;

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Clips and states
    void SetClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    PPtr<AnimationClip> GetClip() const { return m_Animation; }
    // The default clip when the reference names one.
    AnimationClip* GetDefaultClip() const;
    void SetClips(const Animations& clips) { m_Animations = clips; }
    const Animations& GetClips() const { return m_Animations; }
    int GetClipCount() const { return int(m_Animations.size()); }
    AnimationClip* GetClipWithNameSerialized(const std::string& name);
    void AddClip(AnimationClip& clip);
    void AddClip(AnimationClip& clip, const std::string& name, int firstFrame, int lastFrame, bool addLoopFrame);
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const std::string& name);
    void BuildAnimationStates();
    AnimationState* GetState(const std::string& name);
    AnimationState* GetState(AnimationClip* clip);
    AnimationState* GetState(AnimationState* state);
    AnimationClip* GetClipLegacyWarning(AnimationClip* clip);
    const AnimationStates& GetAnimationStates() const { return m_AnimationStates; }

    // Playback
    bool Play(int mode = kStopSameLayer);
    bool Play(const std::string& name, int mode = kStopSameLayer);
    bool Play(AnimationState& state, int mode = kStopSameLayer);
    void CrossFade(const std::string& name, float fadeLength, int mode = kStopSameLayer);
    void CrossFade(AnimationState& state, float fadeLength, int mode, bool clearQueue);
    void Blend(const std::string& name, float targetWeight, float fadeLength);
    void Blend(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int mode);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int mode);
    AnimationState* CloneAnimation(AnimationState* state);
    void Stop();
    void Stop(const std::string& name);
    void Stop(AnimationState& state);
    void Rewind();
    void Rewind(const std::string& name);
    void Rewind(AnimationState& state);
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    bool IsPlaying();
    bool IsPlaying(const std::string& name);
    bool IsPlayingLayer(int layer);
    void SyncLayer(int layer);
    void SyncLayerTime(int layer);
    const std::vector<QueuedAnimation>& GetQueued() const { return m_Queued; }

    // Per-update work and sampling. The writes call scripts, which may destroy this component:
    // then these leave at once, and their callers touch nothing of it afterwards.
    void UpdateAnimation(double globalTime);
    void Sample();
    bool SampleDefaultClip(double time);
    // False when the component went during the pass.
    bool SampleInternal();
    void RebuildStateForEverything();
    void ValidateBoundCurves();
    bool RebuildBoundStateMask();
    // kBlendCut when a script called by a write changed the states or the bound curves: the
    // rest of the pass is left to the next sample, which rebuilds. kBlendGone when it
    // destroyed the component.
    enum BlendOutcome { kBlendDone, kBlendCut, kBlendGone };
    BlendOutcome BlendOptimized();
    BlendOutcome BlendGeneric();
    // Told by the component's instance ID and address, as the component may be gone.
    static BlendOutcome AfterScriptWrite(const Animation* self, int selfID, uint32_t generation, uint64_t removals);
    static BlendOutcome EndBlend(const Animation* self, int selfID, int lastGeneric, uint32_t generation, uint64_t removals, BlendOutcome outcome);
    void BlendAdditive();
    void SortAnimationStates();
    void UpdateQueuedAnimations(bool& needsUpdate);
    void SendTransformChangedToCachedTransform();
    const BoundCurves& GetBoundCurves() const { return m_BoundCurves; }
    int GetActiveStateCount() const { return m_ActiveAnimationStateSize; }

    // Culling and registration
    void SetCullingType(int type);
    int GetCullingType() const { return m_CullingType; }
    void SetAnimatePhysics(bool animatePhysics);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    bool IsInManagerList() const { return m_AnimationManagerNode.IsInList(); }
    bool IsVisible() const { return m_Visible; }
    void RecomputeContainedRenderers();
    void CheckRendererVisibleState();
    void RemoveContainedRenderer(Renderer* renderer);
    void SetVisibleRenderers(bool visible);
    void SetVisibleInternal(bool visible) { SetVisibleRenderers(visible); }
    void SetVisibleBounds(bool visible) { SetVisibleRenderers(visible); }
    const std::vector<Renderer*>& GetContainedRenderers() const { return m_ContainedRenderers; }
    ListNode<Animation>& GetManagerNode() { return m_AnimationManagerNode; }

private:
    void DeleteState(size_t index);
    void DeleteAllStates();
    void DeleteRemovedStates();
    void ClearContainedRenderers();
    void StopClonesInQueue(const AnimationState* layerOf);
    void RegisterAndUpdateWhenVisible();
    void FreeBoundCurves();

    int m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int m_CullingType;
    std::vector<Transform*> m_CachedTransformRoots;
    int m_CachedAffectedMask;
    std::vector<Renderer*> m_ContainedRenderers;
    BoundCurves m_BoundCurves;
    // Each bound target once, with the instance ID it had when bound.
    std::vector<std::pair<int, Object*> > m_BoundTargets;
    // The instance-ID map's removal count when they were last found alive.
    uint64_t m_ValidatedRemovals;
    AnimationStates m_AnimationStates;
    // While the update runs (its events call scripts), removed states wait here to be deleted.
    int m_UpdateDepth;
    AnimationStates m_RemovedStates;
    // Bumped whenever states come or go, are re-sorted or rebound, or the bound curves go.
    uint32_t m_StatesGeneration;
    AnimationState* m_ActiveAnimationStates[kMaxOptimizedStates];
    int m_ActiveAnimationStateSize;
    int m_DirtyMask;
    ListNode<Animation> m_AnimationManagerNode;
    std::vector<int> m_SyncLayers;
    PPtr<AnimationClip> m_Animation;
    Animations m_Animations;
    std::vector<QueuedAnimation> m_Queued;
};

void AnimationVisibilityCallback(void* userData, Object* sender, int event);
