/*
 * Edits cubic Hermite curves: it recomputes tangents, inserts and moves keys, keeps rotation keys
 * on one sign, converts between quaternion, Euler and single-component curves, and cuts or loops a
 * time range. Most work is done per component through TToArray, so scalars, vectors and
 * quaternions share one template. Functions that write through GetKey or GetContainer must end
 * with InvalidateCache, since evaluation may otherwise use a segment cached from the old keys.
 * CalculateInbetweenKey is the shared way to split a segment; both cutting and combining depend on
 * it.
 */
#include "Runtime/Animation/AnimationCurveUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // A slope equal to this marks a stepped segment, which holds its left value;
    // CalculateInbetweenKey both tests for it and writes it.
    const float kInfinity = std::numeric_limits<float>::infinity();

    template<class T>
    void CopyWrapModes(const AnimationCurveTpl<T>& from, AnimationCurveTpl<T>& to)
    {
        to.SetPreInfinity(from.GetPreInfinity());
        to.SetPostInfinity(from.GetPostInfinity());
    }

    // Two type parameters let a scalar curve and a vector or quaternion curve exchange wrap modes.
    template<class From, class To>
    void CopyWrapModesAcross(const AnimationCurveTpl<From>& from, AnimationCurveTpl<To>& to)
    {
        to.SetPreInfinity(from.GetPreInfinity());
        to.SetPostInfinity(from.GetPostInfinity());
    }

    // Keys closer than the threshold count as simultaneous and give a flat slope instead of a huge
    // or undefined one.
    float GuardedSlope(float dv, float dt) { return std::fabs(dt) > 0.00001f ? dv / dt : 0.0f; }

    // Index of the segment whose span holds the time, clamped to the curve's segments.
    template<class T>
    int SegmentIndex(const AnimationCurveTpl<T>& curve, float time)
    {
        // Callers read both this key and the next, so they must make sure the curve has at least
        // two keys.
        return curve.FindIndex(curve.GetCache(), time);
    }

    // Of the first key at or after the time and the one before it, the nearer; the
    // earlier on a tie; the last key when none lies at or after.
    template<class T>
    int NearestKey(const AnimationCurveTpl<T>& curve, float time)
    {
        // With keys at 0, 1 and 2, time 1.5 stops at index 2, ties, and returns 1. An empty curve
        // would return -1, so callers rule that out first.
        const int n = curve.GetKeyCount();
        int at = 0;
        while (at < n && curve.GetKey(at).time < time)
            ++at;
        if (at == n)
            return n - 1;
        if (at > 0 && time - curve.GetKey(at - 1).time <= curve.GetKey(at).time - time)
            return at - 1;
        return at;
    }

    Quaternionf EulerDegreesToQuaternion(float x, float y, float z)
    {
        // One unit in the last place above the float nearest to pi / 180.
        const float kToRadians = 0.017453294f;
        return EulerToQuaternion(Vector3f(x * kToRadians, y * kToRadians, z * kToRadians));
    }

    Quaternionf NormalizedOrIdentity(const Quaternionf& q)
    {
        // A near-zero quaternion has no direction to normalise, so it becomes the identity instead
        // of being divided by almost nothing.
        const float length = Magnitude(q);
        return length < 0.00001f ? Quaternionf::identity() : q / length;
    }

    // Shifts an angle in degrees by whole turns until it lies within 180 of the reference. For 350
    // against 10: 520 is reduced to 160, and adding 10 and subtracting 180 gives -10.
    float WrapNear(float value, float reference)
    {
        const float shifted = value - reference + 180.0f;
        return (shifted - std::floor(shifted / 360.0f) * 360.0f) + reference - 180.0f;
    }
}

// --- Slopes ------------------------------------------------------------------

template<class T>
void RecalculateSplineSlopeT(AnimationCurveTpl<T>& curve, int key, float bias)
{
    typedef TToArray<T> A;
    const int n = curve.GetKeyCount();
    // A lone key or a bad index leaves the tangents as they were.
    if (n < 2 || key < 0 || key >= n)
        return;
    KeyframeTpl<T>& k = curve.GetKey(key);
    for (int c = 0; c < A::CoordinateCount; ++c)
    {
        float slope;
        // An end key has one neighbour, so it takes the plain slope of its only segment and bias
        // plays no part.
        if (key == 0)
            slope = (A::Index(curve.GetKey(1).value, c) - A::Index(curve.GetKey(0).value, c)) / (curve.GetKey(1).time - curve.GetKey(0).time);
        else if (key == n - 1)
            slope = (A::Index(curve.GetKey(n - 1).value, c) - A::Index(curve.GetKey(n - 2).value, c)) /
                    (curve.GetKey(n - 1).time - curve.GetKey(n - 2).time);
        else
        {
            const KeyframeTpl<T>& before = curve.GetKey(key - 1);
            const KeyframeTpl<T>& after = curve.GetKey(key + 1);
            const float a = GuardedSlope(A::Index(k.value, c) - A::Index(before.value, c), k.time - before.time);
            const float b = GuardedSlope(A::Index(after.value, c) - A::Index(k.value, c), after.time - k.time);
            // Bias shifts weight between the two sides. With a = 2 and b = 4, bias 0 gives 3, bias
            // 1 gives 2 and bias -1 gives 4.
            slope = 0.5f * (1.0f + bias) * a + 0.5f * (1.0f - bias) * b;
        }
        // Equal in and out slopes make the key smooth, and replace any broken or stepped tangents
        // it had.
        A::Index(k.inSlope, c) = slope;
        A::Index(k.outSlope, c) = slope;
    }
    curve.InvalidateCache();
}

void RecalculateSplineSlope(AnimationCurve& curve, int key, float bias) { RecalculateSplineSlopeT(curve, key, bias); }

void RecalculateSplineSlope(AnimationCurve& curve)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        RecalculateSplineSlopeT(curve, i, 0.0f);
}

template<class T>
void RecalculateSplineSlopeLoop(AnimationCurveTpl<T>& curve, int key, float bias)
{
    typedef TToArray<T> A;
    const int n = curve.GetKeyCount();
    if (n < 2 || key < 0 || key >= n)
        return;
    // The neighbours wrap around the loop without adding its length to the times.
    const KeyframeTpl<T> before = curve.GetKey(key == 0 ? n - 2 : key - 1);
    // The first and last keys stand for the same pose, so wrapping skips the twin: with five keys,
    // key 0 has key 3 before it and key 4 has key 1 after it.
    const KeyframeTpl<T> after = curve.GetKey(key == n - 1 ? 1 : key + 1);
    KeyframeTpl<T>& k = curve.GetKey(key);
    for (int c = 0; c < A::CoordinateCount; ++c)
    {
        // With only two keys the wrapped neighbour is the key itself. Its time difference is zero,
        // the guard returns 0, and the result is half the slope of the real segment.
        const float a = GuardedSlope(A::Index(k.value, c) - A::Index(before.value, c), k.time - before.time);
        const float b = GuardedSlope(A::Index(after.value, c) - A::Index(k.value, c), after.time - k.time);
        const float slope = 0.5f * (1.0f + bias) * a + 0.5f * (1.0f - bias) * b;
        A::Index(k.inSlope, c) = slope;
        A::Index(k.outSlope, c) = slope;
    }
    curve.InvalidateCache();
}

// Sets only the two tangents that face each other across the segment, so a key between two
// segments can keep a corner. Both differences are taken left minus right and the signs cancel:
// from (0, 0) to (2, 1) the slope is -1 / -2 = 0.5.
void RecalculateSplineSlopeLinear(AnimationCurve& curve, int segment)
{
    const int n = curve.GetKeyCount();
    if (n < 2 || segment < 0 || segment >= n - 1)
        return;
    Keyframe& left = curve.GetKey(segment);
    Keyframe& right = curve.GetKey(segment + 1);
    const float slope = (left.value - right.value) / (left.time - right.time);
    left.outSlope = slope;
    right.inSlope = slope;
    curve.InvalidateCache();
}

void RecalculateSplineSlopeLinear(AnimationCurve& curve)
{
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        RecalculateSplineSlopeLinear(curve, i);
}

// --- Key editing -------------------------------------------------------------------

int AddKeySmoothTangents(AnimationCurve& curve, float time, float value)
{
    // A lone key keeps flat tangents: it has no neighbours to be smooth against.
    const int index = curve.AddKey(Keyframe(time, value));
    // AddKey refused the key, so there are no tangents to update.
    if (index == -1)
        return -1;
    // The neighbours' smooth slopes depend on the new key as well: inserting at index 2 recomputes
    // keys 1, 2 and 3.
    for (int i = index - 1; i <= index + 1; ++i)
        if (i >= 0 && i < curve.GetKeyCount())
            RecalculateSplineSlopeT(curve, i, 0.0f);
    return index;
}

int UpdateCurveKey(AnimationCurve& curve, int index, const Keyframe& key)
{
    const int n = curve.GetKeyCount();
    if (index < 0 || index >= n)
        return -1;
    // The key can be overwritten in place only while its time stays strictly between its
    // neighbours; an equal time does not qualify. Otherwise the order of keys would break.
    const bool afterPrevious = index == 0 || key.time > curve.GetKey(index - 1).time;
    const bool beforeNext = index == n - 1 || key.time < curve.GetKey(index + 1).time;
    if (afterPrevious && beforeNext)
    {
        curve.GetKey(index) = key;
        curve.InvalidateCache();
        return index;
    }
    // The key has to change position, so it is taken out and added again. The returned index can
    // differ from the one passed in: with keys at 0, 1 and 2, moving the first to 1.5 returns 1.
    curve.RemoveKeys(curve.GetContainer().begin() + index, curve.GetContainer().begin() + index + 1);
    return curve.AddKey(key);
}

int MoveCurveKey(AnimationCurve& curve, int index, const Keyframe& key)
{
    if (index < 0 || index >= curve.GetKeyCount())
        return -1;
    const float oldTime = curve.GetKey(index).time;
    // Removed before the search below, so that the key cannot collide with its own old position.
    curve.RemoveKeys(curve.GetContainer().begin() + index, curve.GetContainer().begin() + index + 1);
    Keyframe moved = key;
    const int found = curve.FindIndex(key.time);
    if (found != -1)
    {
        const int n = curve.GetKeyCount();
        // Checks the keys around the found position, plus the last key whatever the search
        // returned. Entries may repeat or fall outside the curve; the range test in the loop skips
        // the latter.
        const int near[4] = {found - 1, found, found + 1, n - 1};
        for (int candidate : near)
            if (candidate >= 0 && candidate < n && std::fabs(curve.GetKey(candidate).time - key.time) <= 0.00001f)
            {
                // Too close to a remaining key: the move is refused, the new value and slopes still apply.
                moved.time = oldTime;
                break;
            }
    }
    // If the move was refused, oldTime is free again because the key was removed above.
    return curve.AddKey(moved);
}

// --- Rotation continuity ---------------------------------------------------------

void EnsureQuaternionContinuity(AnimationCurve** curves)
{
    // A quaternion and its negative are the same rotation, but interpolating component by
    // component between opposite signs takes the long way round. Flipping keys to agree with their
    // predecessor prevents that.
    if (curves[0] == nullptr || curves[1] == nullptr || curves[2] == nullptr || curves[3] == nullptr)
        return;
    const int n = curves[0]->GetKeyCount();
    // The i-th keys of the four curves are read as one quaternion, so the counts must match. Their
    // times are not compared; the caller has to keep them aligned.
    if (n == 0 || curves[1]->GetKeyCount() != n || curves[2]->GetKeyCount() != n || curves[3]->GetKeyCount() != n)
        return;
    auto valueAt = [&](int i) {
        return Quaternionf(curves[0]->GetKey(i).value, curves[1]->GetKey(i).value, curves[2]->GetKey(i).value, curves[3]->GetKey(i).value);
    };
    // Starting from the last key aligns the first one with the end of the curve, which matters
    // when it loops.
    Quaternionf reference = valueAt(n - 1);
    for (int i = 0; i < n; ++i)
    {
        Quaternionf value = valueAt(i);
        if (Dot(value, reference) < 0.0f)
        {
            // All four components are flipped together; negating only some of them would give a
            // different rotation.
            value = -value;
            for (int c = 0; c < 4; ++c)
                curves[c]->GetKey(i).value = value[c];
        }
        reference = value;
    }
    // Flipped values change the differences between neighbours, so slopes are rebuilt. This
    // happens even if nothing was flipped, and hand-set tangents are lost.
    for (int c = 0; c < 4; ++c)
        RecalculateSplineSlope(*curves[c]);
}

namespace
{
    // The sign walk shared by the two functions below; the callback decides whether a key's slopes
    // are flipped along with its value.
    template<class F>
    void AlignRotations(AnimationCurveQuat& curve, F negate)
    {
        const int n = curve.GetKeyCount();
        if (n == 0)
            return;
        Quaternionf reference = curve.GetKey(n - 1).value;
        for (int i = 0; i < n; ++i)
        {
            AnimationCurveQuat::Keyframe& key = curve.GetKey(i);
            if (Dot(key.value, reference) < 0.0f)
                negate(key);
            // Read after the possible flip, so a sign change carries on to the keys that follow.
            reference = key.value;
        }
        curve.InvalidateCache();
    }
}

// Negating the slopes together with the value keeps each tangent describing the same motion, so
// imported or edited tangents survive.
void EnsureQuaternionContinuityPreserveSlope(AnimationCurveQuat& curve)
{
    AlignRotations(curve, [](AnimationCurveQuat::Keyframe& key) {
        key.value = -key.value;
        key.inSlope = -key.inSlope;
        key.outSlope = -key.outSlope;
    });
}

void EnsureQuaternionContinuityAndRecalculateSlope(AnimationCurveQuat& curve)
{
    // Only values are flipped here; the old slopes may then point the wrong way, but the loop
    // below overwrites them all when there are two keys or more.
    AlignRotations(curve, [](AnimationCurveQuat::Keyframe& key) { key.value = -key.value; });
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        RecalculateSplineSlopeT(curve, i, 0.0f);
}

void EnsureQuaternionContinuityLoopFrame(AnimationCurveQuat& curve)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    AnimationCurveQuat::Keyframe& last = curve.GetKey(n - 1);
    // Only the closing key is compared, and only with the key before it; earlier keys keep their
    // signs.
    if (Dot(last.value, curve.GetKey(n - 2).value) < 0.0f)
        last.value = -last.value;
    // The last key may just have changed sign, so its slope is rebuilt, with key 1 as the
    // neighbour across the seam.
    RecalculateSplineSlopeLoop(curve, n - 1, 0.0f);
}

// --- Splitting, joining, converting ---------------------------------------------------

namespace
{
    // Splits a curve into one scalar curve per component: three for a vector, four for a
    // quaternion. The caller supplies that many curves, and their previous keys are replaced.
    template<class T>
    void Expand(const AnimationCurveTpl<T>& curve, AnimationCurve** curves)
    {
        typedef TToArray<T> A;
        const int n = curve.GetKeyCount();
        for (int c = 0; c < A::CoordinateCount; ++c)
        {
            AnimationCurve::KeyframeContainer& keys = curves[c]->GetContainer();
            keys.resize_initialized(size_t(n));
            for (int i = 0; i < n; ++i)
            {
                const KeyframeTpl<T>& key = curve.GetKey(i);
                keys[i] = Keyframe(key.time, A::Index(key.value, c), A::Index(key.inSlope, c), A::Index(key.outSlope, c));
            }
            CopyWrapModesAcross(curve, *curves[c]);
            curves[c]->InvalidateCache();
        }
    }
}

void ExpandQuaternionCurve(const AnimationCurveQuat& curve, AnimationCurve** curves) { Expand(curve, curves); }
void ExpandVector3Curve(const AnimationCurveVec3& curve, AnimationCurve** curves) { Expand(curve, curves); }

// Writes a scalar curve into one component of a larger curve. A first pass gives the target keys
// at the component's times, a second fills that component at all of the target's keys. Calling it
// once per index builds the whole curve, even if the component curves have different key times.
template<class T>
void CombineCurve(AnimationCurve& component, int index, AnimationCurveTpl<T>& target)
{
    typedef TToArray<T> A;
    // Times no further apart than this count as the same key, so rounding noise does not produce
    // pairs of almost identical keys.
    const float kNear = 0.000002f;
    // Wrap modes are taken from component 0 alone; those of the other components are ignored.
    if (index == 0)
        CopyWrapModesAcross(component, target);
    // The first component to arrive creates the keys. The other components stay at zero until
    // their own calls fill them.
    if (target.GetKeyCount() == 0)
    {
        for (int i = 0; i < component.GetKeyCount(); ++i)
        {
            const Keyframe& key = component.GetKey(i);
            KeyframeTpl<T> combined;
            combined.time = key.time;
            for (int c = 0; c < A::CoordinateCount; ++c)
                A::Index(combined.value, c) = A::Index(combined.inSlope, c) = A::Index(combined.outSlope, c) = 0.0f;
            A::Index(combined.value, index) = key.value;
            A::Index(combined.inSlope, index) = key.inSlope;
            A::Index(combined.outSlope, index) = key.outSlope;
            target.AddKey(combined);
        }
    }
    else
    {
        for (int i = 0; i < component.GetKeyCount(); ++i)
        {
            const float t = component.GetKey(i).time;
            if (target.GetKeyCount() > 1)
            {
                const int s = SegmentIndex(target, t);
                // An in-between key splits the segment without changing the shape of components
                // already stored. If the target has keys at 0 and 1 and the component at 0, 0.5
                // and 1, only 0.5 is added.
                const KeyframeTpl<T> left = target.GetKey(s);
                const KeyframeTpl<T> right = target.GetKey(s + 1);
                if (std::fabs(t - left.time) > kNear && std::fabs(t - right.time) > kNear)
                    target.AddKey(CalculateInbetweenKey(left, right, t));
            }
            else
            {
                // A target with one key is constant, so that key is repeated at the new time.
                KeyframeTpl<T> moved = target.GetKey(0);
                moved.time = t;
                target.AddKey(moved);
            }
        }
    }
    for (int i = 0; i < target.GetKeyCount(); ++i)
    {
        KeyframeTpl<T>& key = target.GetKey(i);
        // This default stays in place if the component has no keys, which writes 0. A component
        // with one key gives its value at all times.
        Keyframe from(key.time, 0.0f);
        const int n = component.GetKeyCount();
        if (n > 1)
        {
            const int s = SegmentIndex(component, key.time);
            const Keyframe& left = component.GetKey(s);
            const Keyframe& right = component.GetKey(s + 1);
            if (std::fabs(left.time - key.time) <= kNear)
                from = left;
            else if (std::fabs(right.time - key.time) <= kNear)
                from = right;
            else
                from = CalculateInbetweenKey(left, right, key.time);
        }
        else if (n == 1)
            from = Keyframe(key.time, component.GetKey(0).value);
        // Only the given component is written, so results from calls for other indices are kept.
        A::Index(key.value, index) = from.value;
        A::Index(key.inSlope, index) = from.inSlope;
        A::Index(key.outSlope, index) = from.outSlope;
    }
    target.InvalidateCache();
}

void QuaternionCurveToEulerCurve(const AnimationCurveQuat& curve, AnimationCurve** curves)
{
    // One unit in the last place below the float nearest to 180 / pi.
    const float kToDegrees = 57.295776f;
    const int n = curve.GetKeyCount();
    for (int c = 0; c < 3; ++c)
        curves[c]->GetContainer().resize_initialized(size_t(n));
    for (int i = 0; i < n; ++i)
    {
        const AnimationCurveQuat::Keyframe& key = curve.GetKey(i);
        // A lone key has no intervals: its tangents are flat.
        const float din = n < 2 ? 0.0f : (i == 0 ? curve.GetKey(1).time - curve.GetKey(0).time : key.time - curve.GetKey(i - 1).time);
        // End keys have an interval on one side only, so they reuse it for the other side too.
        const float dout = n < 2 ? 0.0f : (i == n - 1 ? curve.GetKey(n - 1).time - curve.GetKey(n - 2).time : curve.GetKey(i + 1).time - key.time);
        const Vector3f e = QuaternionToEuler(NormalizedOrIdentity(key.value)) * kToDegrees;
        // Slopes do not convert to angles directly. Instead, the point a third of the interval
        // along the tangent is converted, and its distance from the key's angle is turned back
        // into a slope below: 2 degrees over an interval of 0.3 gives 2 * 3 / 0.3 = 20 degrees per
        // second.
        const Vector3f ein = QuaternionToEuler(NormalizedOrIdentity(key.value + key.inSlope * (din / 3.0f))) * kToDegrees;
        const Vector3f eout = QuaternionToEuler(NormalizedOrIdentity(key.value + key.outSlope * (dout / 3.0f))) * kToDegrees;
        for (int c = 0; c < 3; ++c)
        {
            // The converted point may fall on the other side of the 180 degree seam. With the key
            // at 179 and the point at -179, wrapping gives 181, a difference of 2 and not -358.
            const float in = WrapNear(ein[c], e[c]);
            const float out = WrapNear(eout[c], e[c]);
            const float inSlope = n < 2 ? 0.0f : (in - e[c]) * 3.0f / din;
            const float outSlope = n < 2 ? 0.0f : (out - e[c]) * 3.0f / dout;
            curves[c]->GetKey(i) = Keyframe(key.time, e[c], inSlope, outSlope);
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        CopyWrapModesAcross(curve, *curves[c]);
        curves[c]->InvalidateCache();
    }
}

Quaternionf EvaluateQuaternionFromEulerCurves(AnimationCurve** curves, float time)
{
    return EulerDegreesToQuaternion(curves[0]->Evaluate(time), curves[1]->Evaluate(time), curves[2]->Evaluate(time));
}

void EulerToQuaternionCurve(AnimationCurve** curves, AnimationCurveQuat& curve)
{
    // Keys carry only their times until the values are computed; the first in-slope
    // and the last out-slope stay flat.
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    // Gathers the key times of all three curves, which need not match. The target is not cleared
    // first, so keys already in it have their values recomputed as well.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < curves[c]->GetKeyCount(); ++i)
            curve.AddKey(AnimationCurveQuat::Keyframe(curves[c]->GetKey(i).time, Quaternionf::identity(), zero, zero));
    const int n = curve.GetKeyCount();
    for (int i = 0; i < n; ++i)
        curve.GetKey(i).value = EvaluateQuaternionFromEulerCurves(curves, curve.GetKey(i).time);
    for (int i = 0; i + 1 < n; ++i)
    {
        AnimationCurveQuat::Keyframe& left = curve.GetKey(i);
        AnimationCurveQuat::Keyframe& right = curve.GetKey(i + 1);
        const float d = right.time - left.time;
        // Slopes are measured by sampling a thousandth of the segment in from each end, inside the
        // segment so that corners at keys are kept. For a segment of 0.5, a component change of
        // 0.001 gives 0.001 * 1000 / 0.5 = 2.
        const Quaternionf q1 = EvaluateQuaternionFromEulerCurves(curves, 0.999f * left.time + 0.001f * right.time);
        const Quaternionf q2 = EvaluateQuaternionFromEulerCurves(curves, 0.001f * left.time + 0.999f * right.time);
        left.outSlope = (q1 - left.value) * 1000.0f / d;
        right.inSlope = (right.value - q2) * 1000.0f / d;
    }
    CopyWrapModesAcross(*curves[0], curve);
    curve.InvalidateCache();
    // Converted values can come out with either sign. The slopes were just measured, so they are
    // flipped along and not recomputed.
    EnsureQuaternionContinuityPreserveSlope(curve);
}

// --- Cutting and looping ------------------------------------------------------------

template<class T>
bool ClipAnimationCurve(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float begin, float end)
{
    const int n = source.GetKeyCount();
    if (n == 0)
        return false;
    const float first = source.GetKey(0).time, last = source.GetKey(n - 1).time;
    // The interval is limited to the span of the keys, so nothing is invented before the first or
    // after the last.
    const float b = std::clamp(begin, first, last);
    const float e = std::clamp(end, first, last);
    // Also rejects a curve with one key, because both ends clamp to its time. The destination is
    // left untouched.
    if (std::fabs(b - e) <= 0.001f)
        return false;
    int u = NearestKey(source, b);
    int t = NearestKey(source, e);

    // Keys are collected apart from the destination, which is written only after the last read of
    // the source.
    typename AnimationCurveTpl<T>::KeyframeContainer result(kMemTempAlloc);
    result.reserve(size_t(std::max(t - u + 3, 3)));
    // A cut that falls on a key keeps that key with its own tangents, and moves u past it so it is
    // not added twice.
    if (std::fabs(b - source.GetKey(u).time) <= 0.001f)
        result.push_back(source.GetKey(u++));
    else
    {
        const int s = SegmentIndex(source, b);
        result.push_back(CalculateInbetweenKey(source.GetKey(s), source.GetKey(s + 1), b));
        // The nearest key can lie before the cut and must then be left out. With keys at 0, 1, 2
        // and 3 and a cut from 0.4 to 2.6, u moves from 0 to 1.
        if (source.GetKey(u).time < b)
            ++u;
    }
    KeyframeTpl<T> closing;
    if (std::fabs(e - source.GetKey(t).time) <= 0.001f)
        closing = source.GetKey(t);
    else
    {
        const int s = SegmentIndex(source, e);
        closing = CalculateInbetweenKey(source.GetKey(s), source.GetKey(s + 1), e);
        // Here t is the exclusive end of the copy loop, so a nearest key that lies before the cut
        // is brought in by moving past it. In the same example t is already 3, keys 1 and 2 are
        // copied, and the result is 0.4, 1, 2 and 2.6.
        if (source.GetKey(t).time < e)
            ++t;
    }
    for (int i = u; i < t; ++i)
        result.push_back(source.GetKey(i));
    result.push_back(closing);
    // Subtracts the requested start, not the clamped one, so curves cut from one clip stay in
    // step. A curve starting at 1.5 and cut from 1 begins at 0.5.
    for (KeyframeTpl<T>& key : result)
        key.time -= begin;
    destination.GetContainer().assign(result.begin(), result.end());
    destination.InvalidateCache();
    return true;
}

template<class T>
void AddLoopingFrame(AnimationCurveTpl<T>& curve, float time)
{
    if (curve.GetKeyCount() == 0)
        return;
    // Taken by value, since adding a key can move the key storage.
    const KeyframeTpl<T> k0 = curve.GetKey(0);
    curve.AddKey(KeyframeTpl<T>(time, k0.value, k0.outSlope, k0.outSlope));
    // Recomputes both ends with neighbours from across the seam, replacing the slopes the new key
    // was given above.
    RecalculateSplineSlopeLoop(curve, 0, 0.0f);
    RecalculateSplineSlopeLoop(curve, curve.GetKeyCount() - 1, 0.0f);
}

// --- One segment -----------------------------------------------------------------

template<class T>
KeyframeTpl<T> CalculateInbetweenKey(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    typedef TToArray<T> A;
    const float d = right.time - left.time;
    const float s = (time - left.time) / d;
    KeyframeTpl<T> key;
    key.time = time;
    // Outside the segment the nearer end's value is held with flat slopes. The small tolerance
    // lets rounding at the ends go through the normal path.
    if (s < -0.00001f || s > 1.00001f)
    {
        key.value = s < 0.0f ? left.value : right.value;
        for (int c = 0; c < A::CoordinateCount; ++c)
            A::Index(key.inSlope, c) = A::Index(key.outSlope, c) = 0.0f;
        return key;
    }
    const float s2 = s * s, s3 = s2 * s;
    const bool tiny = !(d > 1.7453292e-7f);
    bool anyStepped = false;
    for (int c = 0; c < A::CoordinateCount; ++c)
    {
        const float lv = A::Index(left.value, c), rv = A::Index(right.value, c);
        const float m0 = A::Index(left.outSlope, c), m1 = A::Index(right.inSlope, c);
        // One infinite slope, on either side, is enough to make the component stepped. Other
        // components of a vector still interpolate.
        if (m0 == kInfinity || m1 == kInfinity)
        {
            anyStepped = true;
            A::Index(key.value, c) = lv;
            // The new key gets infinite slopes too, so both halves of the split segment stay
            // stepped.
            A::Index(key.inSlope, c) = A::Index(key.outSlope, c) = kInfinity;
            continue;
        }
        // Slopes are per second while s runs from 0 to 1, hence the factor d. With flat tangents
        // from 0 to 1, s = 0.5 gives 0.5.
        A::Index(key.value, c) = (2.0f * s3 - 3.0f * s2 + 1.0f) * lv + (s3 - 2.0f * s2 + s) * m0 * d + (-2.0f * s3 + 3.0f * s2) * rv +
                                 (s3 - s2) * m1 * d;
        const float derivative = (6.0f * s2 - 6.0f * s) * lv + (3.0f * s2 - 4.0f * s + 1.0f) * m0 * d + (3.0f * s2 - 2.0f * s) * m1 * d +
                                 (6.0f * s - 6.0f * s2) * rv;
        // Dividing by d turns the derivative back into a slope per second: in that example 1.5
        // over a segment of 2 gives 0.75. A segment too short to divide by gets a fixed steep
        // slope.
        const float slope = tiny ? 5729578.0f : derivative / d;
        A::Index(key.inSlope, c) = A::Index(key.outSlope, c) = slope;
    }
    // A rotation steps as a whole.
    if (anyStepped && A::CoordinateCount == 4)
        key.value = left.value;
    return key;
}

template<class T>
T InterpolateKeyframe(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    // Returns the value only, for all components at once. It has no test for stepped slopes and
    // does not limit s, so callers pass finite slopes and a time within the segment. Keys at the
    // same time give the left value.
    const float d = right.time - left.time;
    const float s = d != 0.0f ? (time - left.time) / d : 0.0f;
    const float s2 = s * s, s3 = s2 * s;
    const T m0 = left.outSlope * d;
    const T m1 = right.inSlope * d;
    return left.value * (2.0f * s3 - 3.0f * s2 + 1.0f) + m0 * (s3 - 2.0f * s2 + s) + right.value * (-2.0f * s3 + 3.0f * s2) + m1 * (s3 - s2);
}

// The outputs are not in numeric order: h11, the weight of the right tangent, comes before h01,
// that of the right value. At s = 0.5 they are 0.5, 0.125, -0.125 and 0.5.
void HermiteCooficients(double s, double& h00, double& h10, double& h11, double& h01)
{
    const double s2 = s * s, s3 = s2 * s;
    h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    h10 = s3 - 2.0 * s2 + s;
    h11 = s3 - s2;
    h01 = -2.0 * s3 + 3.0 * s2;
}

// Finds the two inner tangents that make the segment pass through value1 at s1 and value2 at s2.
// End values stay fixed, and the outer slopes are not touched.
template<class T>
void FitTangents(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float s1, float s2, const T& value1, const T& value2)
{
    typedef TToArray<T> A;
    const float d = right.time - left.time;
    // A segment of almost no length cannot be divided by, so its tangents become flat.
    if (std::fabs(d) < 1.1920929e-7f)
    {
        for (int c = 0; c < A::CoordinateCount; ++c)
            A::Index(left.outSlope, c) = A::Index(right.inSlope, c) = 0.0f;
        return;
    }
    double a00, a10, a11, a01, b00, b10, b11, b01;
    HermiteCooficients(s1, a00, a10, a11, a01);
    HermiteCooficients(s2, b00, b10, b11, b01);
    for (int c = 0; c < A::CoordinateCount; ++c)
    {
        const double lv = A::Index(left.value, c), rv = A::Index(right.value, c);
        // What remains of each sample once the end values' share is removed; the tangents have to
        // supply it.
        const double r1 = A::Index(value1, c) - a00 * lv - a01 * rv;
        const double r2 = A::Index(value2, c) - b00 * lv - b01 * rv;
        // Eliminates m1 from the two equations. The samples must differ and lie strictly between 0
        // and 1, because a11 and b11 vanish at the ends. For s1 = 1/3 and s2 = 2/3 the divisor is
        // -2 + 0.5 = -1.5.
        const double m0 = (r1 / a11 - r2 / b11) / (a10 / a11 - b10 / b11);
        const double m1 = (r1 - a10 * m0) / a11;
        // The solution is per unit of s, so dividing by d gives the slope per second that keys
        // store.
        A::Index(left.outSlope, c) = float(m0 / d);
        A::Index(right.inSlope, c) = float(m1 / d);
    }
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A new value type needs its own line below.
#define ORLIM_INSTANTIATE_CURVE_UTILITY(T)                                                                                      \
    template void RecalculateSplineSlopeT<T>(AnimationCurveTpl<T>&, int, float);                                                \
    template void RecalculateSplineSlopeLoop<T>(AnimationCurveTpl<T>&, int, float);                                             \
    template bool ClipAnimationCurve<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);                       \
    template void AddLoopingFrame<T>(AnimationCurveTpl<T>&, float);                                                             \
    template KeyframeTpl<T> CalculateInbetweenKey<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                      \
    template T InterpolateKeyframe<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                                     \
    template void FitTangents<T>(KeyframeTpl<T>&, KeyframeTpl<T>&, float, float, const T&, const T&);
ORLIM_INSTANTIATE_CURVE_UTILITY(float)
ORLIM_INSTANTIATE_CURVE_UTILITY(Vector3f)
ORLIM_INSTANTIATE_CURVE_UTILITY(Quaternionf)
template void CombineCurve<Vector3f>(AnimationCurve&, int, AnimationCurveVec3&);
// There is no float version, since a scalar curve has no components to combine.
template void CombineCurve<Quaternionf>(AnimationCurve&, int, AnimationCurveQuat&);
