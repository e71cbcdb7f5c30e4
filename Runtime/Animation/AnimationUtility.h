#pragma once

// Posing a game object with one clip at one time: through its Animator when it has
// one, otherwise by writing the clip's curves straight into the objects they name.

namespace Orlim { class GameObject; }
class AnimationClip;
class Transform;

void SampleAnimation(Orlim::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
// Kept for callers that pass rotation hints; the sampled rotations need none.
void SampleEulerHint(Transform& transform, AnimationClip& clip, float time);
