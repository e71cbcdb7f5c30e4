/*
 * Fills the curve lists of one clip from another, either whole or cut to a time interval.
 * ClipAnimation runs the same template over rotations, positions, scales and floats; each record
 * is cut, given its identity, set to clamp and, on request, closed into a loop before it is
 * appended. CopyAnimation replaces the destination's lists, while ClipAnimation adds to whatever
 * they already hold.
 */
#include "Runtime/Animation/AnimationClipUtility.h"

#include <algorithm>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurveUtility.h"

namespace
{
    const int kWrapOnce = 1;

    void CopyIdentity(const AnimationClip::QuaternionCurve& source, AnimationClip::QuaternionCurve& destination)
    {
        destination.path = source.path;
        destination.hash = source.hash;
    }
    void CopyIdentity(const AnimationClip::Vector3Curve& source, AnimationClip::Vector3Curve& destination)
    {
        destination.path = source.path;
        destination.hash = source.hash;
    }
    void CopyIdentity(const AnimationClip::FloatCurve& source, AnimationClip::FloatCurve& destination) { source.CopyWithoutCurve(destination); }

    // Being a non-template, this overload wins for rotations, whose added key may need its sign
    // flipped to match the key before it.
    void CloseLoop(AnimationClip::QuaternionCurve& record, float loopTime)
    {
        AddLoopingFrame(record.curve, loopTime);
        EnsureQuaternionContinuityLoopFrame(record.curve);
    }
    template<class Record>
    void CloseLoop(Record& record, float loopTime)
    {
        AddLoopingFrame(record.curve, loopTime);
    }
}

void EnsureLoopFrameContinuity(AnimationCurveQuat& curve)
{
    EnsureQuaternionContinuityLoopFrame(curve);
}

template<class Record>
void ClipAnimations(const dynamic_array<Record>& source, float start, float stop, float sampleRate, bool loop, dynamic_array<Record>& destination)
{
    if (source.empty())
        return;
    // Cut keys start from zero, so the loop key lands one sample after the cut's end: 1 to 3 at 30
    // samples per second gives about 2.033.
    const float loopTime = (stop - start) + 1.0f / sampleRate;
    for (const Record& from : source)
    {
        Record cut;
        // Curves without keys or with too little of the interval are dropped, not stored empty.
        if (!ClipAnimationCurve(from.curve, cut.curve, start, stop))
            continue;
        CopyIdentity(from, cut);
        // Once: the cut clamps before its first and after its last key.
        cut.curve.SetPostInfinity(kWrapOnce);
        cut.curve.SetPreInfinity(kWrapOnce);
        if (loop)
            CloseLoop(cut, loopTime);
        destination.push_back(cut);
    }
}

void CopyAnimation(AnimationClip& source, AnimationClip& destination)
{
    destination.GetRotationCurves() = source.GetRotationCurves();
    destination.GetPositionCurves() = source.GetPositionCurves();
    destination.GetScaleCurves() = source.GetScaleCurves();
    destination.GetFloatCurves() = source.GetFloatCurves();
}

void ClipAnimation(AnimationClip& source, AnimationClip& destination, float from, float to, bool loop)
{
    // A reversed interval is accepted: from 3 to 1 cuts the same keys as 1 to 3, and plays
    // forwards.
    const float start = std::min(from, to);
    const float stop = std::max(from, to);
    const float rate = source.GetSampleRate();
    ClipAnimations(source.GetRotationCurves(), start, stop, rate, loop, destination.GetRotationCurves());
    ClipAnimations(source.GetPositionCurves(), start, stop, rate, loop, destination.GetPositionCurves());
    ClipAnimations(source.GetScaleCurves(), start, stop, rate, loop, destination.GetScaleCurves());
    ClipAnimations(source.GetFloatCurves(), start, stop, rate, loop, destination.GetFloatCurves());
}
