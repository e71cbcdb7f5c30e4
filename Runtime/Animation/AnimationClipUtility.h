#pragma once

// Copying the keyframed curve lists of one clip into another, and cutting a time
// interval out of a clip, optionally closed into a loop. Object-reference curves,
// events, muscle data and settings are never touched; callers notify the clip.

#include "Runtime/Math/AnimationCurve.h"

class AnimationClip;

void CopyAnimation(AnimationClip& source, AnimationClip& destination);
void ClipAnimation(AnimationClip& source, AnimationClip& destination, float from, float to, bool loop);
void EnsureLoopFrameContinuity(AnimationCurveQuat& curve);
