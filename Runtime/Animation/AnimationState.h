#pragma once

// The playback state of one clip inside one legacy Animation component: local and
// wrapped time, speed, weight with its fade, wrap mode, layer, blend mode, the
// transforms it is limited to, and the cursor that fires the clip's events as time
// passes. Not an engine object and never stored; scripts reach it through a wrapper
// whose handle is the first field. Main thread only.

#include <map>
#include <string>
#include <utility>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LinkedList.h"

class Animation;
class AnimationClip;
class AnimationState;
class Transform;
typedef List<AnimationState> AnimationStateList;

// The clip time mapped into [start, end) by a wrap mode.
float WrapTime(float time, const std::pair<float, float>& range, int wrapMode);

// The time manager's current time; 0 while there is none (tools, tests).
double GetAnimationGlobalTime();

class AnimationState : public Scripting::TrackedReferenceBase
{
public:
    enum WrapMode { kDefaultWrap = 0, kOnce = 1, kLoop = 2, kPingPong = 4, kClampForever = 8 };
    enum BlendMode { kBlend = 0, kAdditive = 1 };
    enum EventState { kEventIndexValid = 0, kSeekEvent = 1, kNoEventFound = 2, kHaltedOnEvent = 3 };
    enum DirtyBits { kRebindDirty = 1, kLayerDirty = 2 };
    typedef std::map<PPtr<Transform>, bool> MixingTransforms;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);

    // Playback
    void SetTime(float time);
    void SetSpeed(float speed);
    void SetWrapMode(int mode);
    void SetEnabled(bool on);
    void SetupStopTime();
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetWeightTargetImmediate(float weight, bool stopWhenFaded);
    void SetupFadeout(float length) { m_FadeOutLength = length; }
    void Stop();

    // True when the state stopped during this update.
    bool UpdateAnimationState(double globalTime, Animation& component);
    bool UpdateFading(float deltaTime);
    bool UpdateBlendingWeight(float deltaTime, bool snapToTarget);
    // False when a handler moved the time or reversed the direction.
    bool FireEvents(float targetTime, bool forward, Animation& component, float offset, double timeBase, bool reverse);

    void SetupUnstoppedState();
    void CleanupUnstoppedState();

    // Mixing transforms
    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;

    // The per-bound-curve slots; each points at the clip curve that drives that target.
    void AllocateCurves(int count);
    void CleanupCurves();
    void SetClonedCurves(AnimationState& other);
    void** GetCurves() const { return m_Curves; }
    int GetCurveCount() const { return m_CurveCount; }
    // The slot's curve, or null (also past the end of an array made for fewer curves).
    void* GetCurve(int index) const { return m_Curves != nullptr && index < m_CurveCount ? m_Curves[index] : nullptr; }

    static void DidModifyAnimationClip(AnimationClip* clip, AnimationStateList& states);
    static void InitializeClass();
    static void CleanupClass();

    // Accessors scripts and the component use
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    float GetNormalizedTime() const { return float(m_Time) / m_Range.second; }
    void SetNormalizedTime(float time) { SetTime(time * m_Range.second); }
    float GetSpeed() const { return m_Speed; }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    float GetNormalizedSpeed() const { return m_Speed / m_Range.second; }
    void SetNormalizedSpeed(float speed) { m_Speed = m_SyncedSpeed = speed * m_Range.second; }
    float GetLength() const { return m_Range.second; }
    const std::pair<float, float>& GetRange() const { return m_Range; }
    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; m_DirtyMask |= kLayerDirty; }
    int GetWrapMode() const { return m_WrapMode; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    bool GetEnabled() const { return m_Enabled; }
    bool IsFading() const { return m_Fading; }
    float GetWeightTarget() const { return m_WeightTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetStopTime() const { return m_StopTime; }
    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    bool IsClone() const { return m_IsClone; }
    void SetAutoCleanup() { m_AutoCleanup = true; }
    bool ShouldAutoCleanup() const { return m_AutoCleanup; }
    void ForceAutoCleanup() { m_ShouldCleanup = true; }
    bool ShouldCleanup() const { return m_ShouldCleanup; }
    // Removed from its component while the component's update was running: kept alive until
    // the update is over, it fires no more events.
    void SetRemoved() { m_Removed = true; }
    bool IsRemoved() const { return m_Removed; }
    int GetEventState() const { return m_EventState; }
    int GetEventIndex() const { return m_EventIndex; }
    int GetDirtyMask() const { return m_DirtyMask; }
    void SetDirtyMask(int mask) { m_DirtyMask = mask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }

private:
    void SeekEvent(bool forward);
    void StopWithRecord();
    void StartFade(float target, float length, bool stopWhenFaded);

    void** m_Curves;
    int m_CurveCount;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int m_Layer;
    float m_Speed;
    float m_SyncedSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_WeightTarget;
    bool m_Fading : 1;
    bool m_Enabled : 1;
    bool m_StopWhenFadedOut : 1;
    bool m_AutoCleanup : 1;
    bool m_OwnsCurves : 1;
    bool m_FadeOutAtEnd : 1;
    bool m_ShouldCleanup : 1;
    bool m_HasEvents : 1;
    bool m_IsClone : 1;
    bool m_Removed : 1;
    unsigned m_EventState : 2;
    int m_EventIndex;
    int m_DirtyMask;
    int m_WrapMode;
    int m_BlendMode;
    float m_FadeSpeed;
    float m_StoppedWrappedTime;
    float m_SavedWeight;
    std::pair<float, float> m_Range;
    AnimationClip* m_Clip;
    ListNode<AnimationState> m_ClipNode;
    std::string m_Name;
    std::string m_ParentName;
    MixingTransforms m_MixingTransforms;
};
