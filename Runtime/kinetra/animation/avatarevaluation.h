#pragma once

// The per-frame steps of one character, run by its owner in this order:
// EvaluateAvatarSM, EvaluateAvatarLayers, EvaluateAvatarX, EvaluateAvatarRetarget,
// EvaluateAvatarIK, EvaluateAvatarEnd. None of them allocates: every buffer was
// made with the instance, sized by the animation set's maximum blend state count.

#include <cstdint>

namespace math { struct float4; struct xform; }

namespace kinetra
{
struct ValueArray;
struct ValueArrayMask;
namespace skeleton { struct Skeleton; struct SkeletonPose; }
namespace human { struct Human; struct HumanPose; struct HumanPoseMask; }

namespace animation
{
struct AnimationSet;
struct AnimationSetMemory;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct BlendingState;
struct ClipBindings;
struct ClipMuscleConstant;
struct ClipOutput;
struct ControllerBindingConstant;
struct ControllerConstant;
struct ControllerMemory;
struct MotionOutput;
struct SkeletonTQSMap;

// Not a humanoid, and its root moves: a root-motion node or motion curves.
bool HasGenericRootMotion(const AvatarConstant* avatar, const AnimationSet* set);

// --- State machines and layers --------------------------------------------------

void EvaluateAvatarSM(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                      const ControllerConstant* controller, const AnimationSet* set);
void EvaluateAvatarLayers(const ControllerBindingConstant* binding, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory,
                          AvatarWorkspace* workspace, AnimationSetMemory* setMemory);

// The slots of one layer, blended into layerState; layerResult tells where the layer's values
// are: a single full-weight slot is not copied, so layer 0's are the output values it was
// sampled into and a later layer's are that slot's; layer 0 not additive blends in the output.
uint32_t EvaluateOneLayer(const ControllerBindingConstant* binding, const AvatarInput* input, uint32_t layerIndex, BlendingState* layerState,
                          AvatarMemory* memory, AvatarWorkspace* workspace, AvatarOutput* output, AnimationSetMemory* setMemory,
                          const ValueArray*& layerResult);
void EvaluateBlendNode(const ControllerBindingConstant* binding, const AvatarInput* input, uint32_t layerIndex, bool additive, bool nextNode,
                       uint32_t& slotCount, float nodeWeight, ControllerMemory* controllerMemory, AvatarWorkspace* workspace, AvatarOutput* output,
                       AnimationSetMemory* setMemory, float* slotWeights);
void RestoreBlendNode(const BlendingState* stored, const ControllerBindingConstant* binding, const AvatarInput* input, uint32_t layerIndex,
                      uint32_t& slotCount, AvatarWorkspace* workspace, AvatarOutput* output, float weight);
void BlendingStateCopy(const BlendingState* source, BlendingState* destination, bool genericRootMotion, bool humanoid, const human::HumanPoseMask& mask);

void ValuesFromClip(const ValueArray* fallback, const ClipMuscleConstant* clip, const ClipOutput* clipOutput, const ClipBindings& bindings,
                    int32_t integerRemapStride, ValueArray* values, ValueArrayMask* mask, bool unboundMask);
void DeltasFromClip(const ClipMuscleConstant* clip, const ClipBindings& bindings, const ValueArrayMask* mask, ValueArray* start, ValueArray* stop);
const ValueArray* BlendDynamicStates(const ValueArray* defaults, const ValueArrayMask* layerMask, ValueArray* const* slotValues, const float* slotWeights,
                                     uint32_t slotCount, ValueArray* layerValues, ValueArray* storedValues, ValueArrayMask* storedMask,
                                     const AvatarOutput* output, bool additive);
void BlendMotionStates(MotionOutput* const* slots, const float* weights, uint32_t count, MotionOutput* out, bool genericRootMotion, bool humanoid,
                       const human::HumanPoseMask& mask);
void BlendHumanStates(human::HumanPose* const* slots, const float* weights, uint32_t count, human::HumanPose* out);
void AddMotionLayer(MotionOutput* out, const MotionOutput* layer, uint32_t layerIndex, float weight, bool additive, bool motion, bool humanoid,
                    const human::HumanPoseMask& mask);
void AddHumanLayer(const human::Human* human, const human::HumanPose* layerPose, const human::HumanPoseMask& bodyMask, uint32_t layerIndex, float weight,
                   bool additive, human::HumanPose* poseBase, human::HumanPose* pose);

// --- Root motion, retargeting, IK and the final pose ---------------------------------

void EvaluateAvatarX(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace);
void EvaluateAvatarRetarget(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                            const ControllerConstant* controller);
void SetIKOnFeet(bool left, const AvatarConstant* avatar, const AvatarInput* input, AvatarMemory* memory, AvatarWorkspace* workspace,
                 AvatarOutput* output);
void EvaluateAvatarIK(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                      const ControllerConstant* controller, bool hintPositions);
void EvaluateAvatarEnd(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                       const ControllerConstant* controller);

// Generic root motion: the root-motion node keeps its place in the world while motionX moves the character.
void AdjustPoseForMotion(const ControllerBindingConstant* binding, const math::xform& motionX, ValueArray* values, skeleton::SkeletonPose* localPose,
                         skeleton::SkeletonPose* globalPose);
void ComputeRootMotion(const ControllerBindingConstant* binding, const MotionOutput* motion, ValueArray* values, AvatarWorkspace* workspace);

// Chain forms walk from node up its parents, stopping before stopNode (or at the root for -1).
void SkeletonPoseFromValue(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* defaultPose, const ValueArray* values,
                           const SkeletonTQSMap* map, const int32_t* indexMap, skeleton::SkeletonPose* pose, int32_t node, int32_t stopNode);
void SkeletonPoseFromValue(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* defaultPose, const ValueArray* values,
                           const SkeletonTQSMap* map, skeleton::SkeletonPose* pose, const int32_t* humanReverseIndex, bool skipRoot);
void ValueFromSkeletonPose(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* pose, const SkeletonTQSMap* map, const int32_t* indexMap,
                           ValueArray* values, int32_t node, int32_t stopNode);
void ValueFromSkeletonPose(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* pose, const SkeletonTQSMap* map, ValueArray* values,
                           const int32_t* humanReverseIndex, bool skipRoot);

// The frame's foot speeds of one clip's pose, kept when larger; the feet pivot and predicted root after the layers.
void RecordFootSpeeds(const MotionOutput* motion, const human::HumanPose* pose, float footSpeeds[4]);
void EvaluateFeetPivot(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace);

// A rotation as the vector of its three half-angle tangents doubled, and back.
math::float4 AngleVector(const math::float4& q);
math::float4 QuaternionFromAngleVector(const math::float4& v);
}
}
