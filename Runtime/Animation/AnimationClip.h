/*
 * Declares a clip that carries two forms of motion side by side: lists of keyframed curves, and a
 * muscle clip with its size and binding constant. Each curve record pairs its keys with the path,
 * and where needed the attribute, class and script, that say what it drives. The mutable getters
 * hand out the lists themselves, so code can edit keys without the clip noticing; ClipWasModified
 * is the separate call that reports such edits. Copies of the raw muscle pointer rely on the
 * clip's allocator staying alive.
 */
#pragma once

// One piece of animation. The legacy Animation component samples its keyframed
// curve lists; the Animator evaluates its muscle clip, a position-independent
// blob read whole into the clip's own chained allocator, whose curves the binding
// constant names.

#include <string>
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/PPtrKeyframe.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/kinetra/memory/chainedallocator.h"

class AnimationState;
class MonoScript;
namespace kinetra { namespace animation { struct ClipMuscleConstant; } }
namespace Orlim { class Component; }


struct AnimationClipStats
{
    // None of these fields has an initialiser, so a local declared without braces holds
    // indeterminate values until something writes them.
    int size, positionCurves, rotationCurves, scaleCurves, muscleCurves, genericCurves, pptrCurves, totalCurves, constantCurves, denseCurves,
        streamCurves;
};

typedef List<AnimationState> AnimationStateList;
// A plain function pointer with no user data: a handler gets its context from the clip and the
// state list it is passed.
typedef void (*DidModifyClipCallback)(AnimationClip* clip, AnimationStateList& states);

class AnimationClip : public Motion
{
    ORLIM_DECLARE_OBJECT_CLASS(AnimationClip, Motion, 74)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    struct QuaternionCurve
    {
        std::string path;
        AnimationCurveQuat curve;
        int hash = 0; // the legacy binder's cache; never stored

        QuaternionCurve() {}

        static const char* GetTypeString() { return "QuaternionCurve"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    // Positions and scales share this record. Nothing in it tells them apart; only the list that
    // holds it does.
    struct Vector3Curve
    {
        std::string path;
        AnimationCurveVec3 curve;
        // Starts at 0 like the rotation record's cache, and is carried along with the path when a
        // curve is cut into another clip.
        int hash = 0;

        Vector3Curve() {}

        static const char* GetTypeString() { return "Vector3Curve"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    // A path alone does not identify a float curve: class, script and attribute take part as well,
    // matching the arguments of SetCurve and GetCurve.
    struct FloatCurve
    {
        std::string path;
        std::string attribute;
        int classID = 0;
        PPtr<MonoScript> script;
        AnimationCurve curve;
        int hash = 0;

        FloatCurve() {}

        // The cutting code calls this after it has filled the destination's keys, so it must leave
        // destination.curve alone and copy only the identifying fields.
        void CopyWithoutCurve(FloatCurve& destination) const;
        static const char* GetTypeString() { return "FloatCurve"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    // Keys here are object references, so they sit in a plain array of PPtrKeyframe instead of an
    // AnimationCurve and have no slopes or wrap modes in this record.
    struct PPtrCurve
    {
        std::string path;
        std::string attribute;
        int classID = 0;
        PPtr<MonoScript> script;
        dynamic_array<PPtrKeyframe> curve;
        int hash = 0;

        // The key array gets its memory label at construction, so its storage is accounted to
        // animation from the first key on.
        PPtrCurve() : curve(kMemAnimation) {}
        static const char* GetTypeString() { return "PPtrCurve"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    typedef dynamic_array<QuaternionCurve> QuaternionCurves;
    typedef dynamic_array<Vector3Curve> Vector3Curves;
    typedef dynamic_array<FloatCurve> FloatCurves;
    typedef dynamic_array<PPtrCurve> PPtrCurves;
    typedef dynamic_array<AnimationEvent> Events;

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;

    static void InitializeClass();
    static void CleanupClass() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Object and Motion
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    void SetName(const char* name) override;
    void MainThreadCleanup() override;
    // Releases only the muscle data; the curve and event lists are ordinary members and go with
    // the destructor.
    void ThreadedCleanup() { CleanupKinetraData(); }
    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsLooping() override;
    bool IsHumanMotion() override;
    bool IsLegacy() override { return m_Legacy; }
    dynamic_array<PPtr<AnimationClip> > GetAnimationClips() override;

    // Modification
    void ClipWasModified(bool dropMuscleData = false);
    // Asks for the muscle data to be dropped too. Plain ClipWasModified() passes false.
    void ClipWasModifiedAndUpdateMuscleRange() { ClipWasModified(true); }
    void UpdateMuscleClipRange() {}
    void CleanupKinetraData();
    void ClearCachedRange();
    // Only stores the rate. ClipAnimation divides by it to get the length of one sample, so it
    // must not be zero when a clip is cut.
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    float GetSampleRate() const { return m_SampleRate; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetCompressed() const { return m_Compressed; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    const AABB& GetBounds() const { return m_Bounds; }
    void ClearCurves();
    void EnsureQuaternionContinuity();

    // Curves
    void AddRotationCurve(const AnimationCurveQuat& curve, const std::string& path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const std::string& path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const std::string& path);
    // Takes no script, unlike SetCurve, which is the call to use when the target is identified by
    // one.
    void AddFloatCurve(const AnimationCurve& curve, const std::string& path, int classID, const std::string& attribute);
    // Appends without looking for a record with the same path and attribute, so adding the same
    // binding twice leaves two entries.
    void AddPPtrCurve(const PPtrCurve& curve) { m_PPtrCurves.push_back(curve); }
    void SetCurve(const std::string& path, int classID, MonoScript* script, const std::string& property, const AnimationCurve* curve);
    bool GetCurve(const std::string& path, int classID, MonoScript* script, const std::string& property, AnimationCurve& output);
    // This and the four getters below return the live list. Writing through it neither clears the
    // cached range nor runs the modification callback.
    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }

    // Events
    bool HasAnimationEvents() const { return !m_Events.empty(); }
    const Events& GetEvents() const { return m_Events; }
    void SetRuntimeEvents(const AnimationEvent* events, size_t count);
    void AddRuntimeEvent(const AnimationEvent& event);
    void FireAnimationEvents(float from, float to, Orlim::Component& component, const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo,
                             bool startInclusive, bool reverse);

    // Range and muscle data
    std::pair<float, float> GetRange();
    float GetLength();
    kinetra::animation::ClipMuscleConstant* GetRuntimeAsset();
    // A bare read of the pointer. The memory belongs to the clip's allocator, so callers must not
    // free it.
    kinetra::animation::ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    kinetra::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
    // For writers: the clip takes a blob built in its own allocator and sizes it.
    void SetMuscleClip(kinetra::animation::ClipMuscleConstant* constant);
    OrlimEngine::Animation::AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    void GetStats(AnimationClipStats& stats);

    void CompressCurves(dynamic_array<CompressedAnimationCurve>& compressed);
    void DecompressCurves(const dynamic_array<CompressedAnimationCurve>& compressed);

    // Static, so the callback is registered for the class as a whole and not per clip.
    static void SetDidModifyClipCallback(DidModifyClipCallback callback);
    AnimationStateList& GetAnimationStates() { return m_AnimationStates; }

private:
    kinetra::animation::ClipMuscleConstant* MakeDefaultMuscleClip(uint32_t reserve);
    template<class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    void RenameOldMotionCurves();
    void DeriveBindingsFromValueLayout();
    void NotifyModified();

    // Declared before the members below, so it is constructed before them and destroyed after
    // them.
    kinetra::memory::ChainedAllocator m_ClipAllocator;
    AnimationStateList m_AnimationStates;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy;
    // Points into m_ClipAllocator's memory and must never be deleted on its own; m_MuscleClipSize
    // has to change together with it.
    kinetra::animation::ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    OrlimEngine::Animation::AnimationClipBindingConstant m_ClipBindingConstant;
    // Goes stale when key times change, which is why ClearCachedRange exists.
    std::pair<float, float> m_CachedRange;
    AABB m_Bounds;
};
