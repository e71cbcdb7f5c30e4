#pragma once

// Checks of records read from avatar and clip files before anything indexes through
// them: parents, axes ids, bone, hand and collider indices and array slots must lie
// in range. A record that fails is refused: its reader logs the error and drops it.

#include <cstdint>

namespace kinetra
{
struct ValueArrayConstant;
namespace skeleton { struct Skeleton; struct SkeletonPose; }
namespace hand { struct Hand; }
namespace human { struct Human; }
namespace animation { struct Clip; struct ClipMuscleConstant; struct BlendTreeConstant; struct AvatarConstant; }
namespace statemachine { struct StateMachineConstant; }

// Each names what is wrong in one logged error, prefixed by owner, and returns false.
bool IsValidValueArrayConstant(const ValueArrayConstant* constant, const char* owner);
bool IsValidSkeleton(const skeleton::Skeleton* skeleton, const char* owner);
bool IsValidSkeletonPose(const skeleton::SkeletonPose* pose, const skeleton::Skeleton* skeleton, const char* owner);
bool IsValidHand(const hand::Hand* hand, const skeleton::Skeleton* skeleton, const char* owner);
bool IsValidHuman(const human::Human* human, const char* owner);
// The skeletons with their poses, a human with nodes, both hands whenever present, and
// every index array entry inside the skeleton it points into. A name id array shorter
// or longer than the skeleton is allowed: its users read the shorter length.
bool IsValidAvatarConstant(const animation::AvatarConstant* constant, const char* owner);
// Curve arrays against their counts and the streamed frames: both end frames, curve
// indices below the streamed count, every frame inside the words.
bool IsValidClip(const animation::Clip* clip, const char* owner);
// The clip, the channel table (−1 or a curve of the clip) and the start and stop values.
bool IsValidClipMuscleConstant(const animation::ClipMuscleConstant* constant, const char* owner);
// Node links inside their array, every child after its parent, node data present for its type.
bool IsValidBlendTreeConstant(const animation::BlendTreeConstant* tree, const char* owner);
// Every destination a state, −1 or 30000 plus an existing selector; every state with a
// blend tree per motion set, valid trees and leaf infos inside the layer's clipCount clips.
bool IsValidStateMachineConstant(const statemachine::StateMachineConstant* constant, uint32_t clipCount, const char* owner);
}
