#pragma once

// Free functions over keyframed curves: smooth, loop and linear tangents, key
// editing, rotation continuity, splitting rotation and vector curves into float
// curves and joining them, Euler conversions, cutting and looping, and the Hermite
// helpers of one segment. All single precision unless noted.

#include "Runtime/Math/AnimationCurve.h"

template<class T> struct TToArray;
template<> struct TToArray<float>
{
    enum { CoordinateCount = 1 };
    static float& Index(float& value, int) { return value; }
    static float Index(const float& value, int) { return value; }
};
template<> struct TToArray<Vector3f>
{
    enum { CoordinateCount = 3 };
    static float& Index(Vector3f& value, int i) { return value[i]; }
    static float Index(const Vector3f& value, int i) { return value[i]; }
};
template<> struct TToArray<Quaternionf>
{
    enum { CoordinateCount = 4 };
    static float& Index(Quaternionf& value, int i) { return value[i]; }
    static float Index(const Quaternionf& value, int i) { return value[i]; }
};

// Slopes.
template<class T> void RecalculateSplineSlopeT(AnimationCurveTpl<T>& curve, int key, float bias);
void RecalculateSplineSlope(AnimationCurve& curve, int key, float bias);
void RecalculateSplineSlope(AnimationCurve& curve);
template<class T> void RecalculateSplineSlopeLoop(AnimationCurveTpl<T>& curve, int key, float bias);
void RecalculateSplineSlopeLinear(AnimationCurve& curve);
void RecalculateSplineSlopeLinear(AnimationCurve& curve, int segment);

// Key editing; each returns the key's index or -1 when the add is refused.
int AddKeySmoothTangents(AnimationCurve& curve, float time, float value);
int UpdateCurveKey(AnimationCurve& curve, int index, const Keyframe& key);
int MoveCurveKey(AnimationCurve& curve, int index, const Keyframe& key);

// Rotation continuity: key 0 is aligned with the last key, every later key with the one before.
void EnsureQuaternionContinuity(AnimationCurve** curves);
void EnsureQuaternionContinuityPreserveSlope(AnimationCurveQuat& curve);
void EnsureQuaternionContinuityAndRecalculateSlope(AnimationCurveQuat& curve);
void EnsureQuaternionContinuityLoopFrame(AnimationCurveQuat& curve);

// Splitting, joining and converting.
void ExpandQuaternionCurve(const AnimationCurveQuat& curve, AnimationCurve** curves);
void ExpandVector3Curve(const AnimationCurveVec3& curve, AnimationCurve** curves);
template<class T> void CombineCurve(AnimationCurve& component, int index, AnimationCurveTpl<T>& target);
void QuaternionCurveToEulerCurve(const AnimationCurveQuat& curve, AnimationCurve** curves);
void EulerToQuaternionCurve(AnimationCurve** curves, AnimationCurveQuat& curve);
Quaternionf EvaluateQuaternionFromEulerCurves(AnimationCurve** curves, float time);

// Cutting and looping.
template<class T> bool ClipAnimationCurve(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float begin, float end);
template<class T> void AddLoopingFrame(AnimationCurveTpl<T>& curve, float time);

// One segment.
template<class T> KeyframeTpl<T> CalculateInbetweenKey(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);
template<class T> T InterpolateKeyframe(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);
void HermiteCooficients(double s, double& h00, double& h10, double& h11, double& h01);
template<class T> void FitTangents(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float s1, float s2, const T& value1, const T& value2);
