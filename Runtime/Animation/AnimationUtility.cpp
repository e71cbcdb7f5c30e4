/*
 * Applies a clip's values at one given time directly to a game object and its hierarchy, without a
 * playing state. An Animator on the object gets the first try; if there is none or it declines,
 * each curve is bound by path from the root transform, evaluated and written at once. Curves that
 * have no keys or cannot be bound are skipped, so the rest still apply.
 */
#include "Runtime/Animation/AnimationUtility.h"

#include <cmath>
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoScript.h"

namespace
{
    bool BindSampledCurve(const char* path, int classID, MonoScript* script, const char* attribute, Transform& root, BoundCurveDeprecated& bound)
    {
        CurveID key(path, classID, script, attribute, 0);
        key.CalculateHash();
        // Success needs both a completed bind and a known bind type, so callers can write through
        // the result without testing the type again.
        return AnimationBinder::BindCurve(key, bound, root) && bound.bindType != kUnboundLegacy;
    }

    Transform* SampledTransform(const BoundCurveDeprecated& bound)
    {
        // The type is tested before the cast, so a missing or different target gives null and the
        // caller skips the curve.
        return bound.targetObject != nullptr && bound.targetObject->Is<Transform>() ? static_cast<Transform*>(bound.targetObject) : nullptr;
    }
}

void SampleAnimation(Orlim::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    const float wrapped = WrapTime(time, clip.GetRange(), wrapMode);
    if (Animator* animator = gameObject.QueryComponent<Animator>())
        if (animator->Sample(clip, time))
            return;
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    for (AnimationClip::QuaternionCurve& record : clip.GetRotationCurves())
    {
        BoundCurveDeprecated bound;
        if (record.curve.GetKeyCount() == 0 || !BindSampledCurve(record.path.c_str(), ClassID(Transform), nullptr, "m_LocalRotation", *root, bound))
            continue;
        Transform* transform = SampledTransform(bound);
        if (transform == nullptr)
            continue;
        const Quaternionf q = record.curve.EvaluateClamp(wrapped);
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // Interpolated components need not form a unit quaternion, so the result is normalised:
        // (0, 0, 0, 0.5) becomes (0, 0, 0, 1). A length near zero gives the identity instead of a
        // division by almost nothing.
        transform->SetLocalRotation(length < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length));
        transform->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // The loop variable selects the pass: 0 applies the positions, 1 the scales.
    for (int scale = 0; scale < 2; ++scale)
        for (AnimationClip::Vector3Curve& record : scale == 0 ? clip.GetPositionCurves() : clip.GetScaleCurves())
        {
            BoundCurveDeprecated bound;
            const char* attribute = scale == 0 ? "m_LocalPosition" : "m_LocalScale";
            if (record.curve.GetKeyCount() == 0 || !BindSampledCurve(record.path.c_str(), ClassID(Transform), nullptr, attribute, *root, bound))
                continue;
            Transform* transform = SampledTransform(bound);
            if (transform == nullptr)
                continue;
            const Vector3f value = record.curve.EvaluateClamp(wrapped);
            if (scale == 0)
                transform->SetLocalPosition(value);
            else
                transform->SetLocalScale(value);
            transform->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
    for (AnimationClip::FloatCurve& record : clip.GetFloatCurves())
    {
        BoundCurveDeprecated bound;
        MonoScript* script = record.script;
        // Float curves can target any class, or a script's field, so class and script come from
        // the record rather than being fixed to Transform.
        if (record.curve.GetKeyCount() == 0 || !BindSampledCurve(record.path.c_str(), record.classID, script, record.attribute.c_str(), *root, bound))
            continue;
        AnimationBinder::SetFloatValue(bound, record.curve.EvaluateClamp(wrapped));
        AnimationBinder::SetValueAwakeGeneric(bound);
    }
}

void SampleEulerHint(Transform&, AnimationClip&, float) {}
