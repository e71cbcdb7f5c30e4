#pragma once

// The native curve a script's AnimationCurve owns: the engine's float curve itself.

#include "Runtime/Math/AnimationCurve.h"

class AnimationCurveHolder : public AnimationCurveTpl<float>
{
};
