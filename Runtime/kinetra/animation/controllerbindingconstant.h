#pragma once

// What one Animator's evaluation binds: the animated values it writes (a copy of the
// leading entries of its animation set's layout) with their defaults, the value
// slots of each avatar skeleton node, and per layer whether it moves the root.

namespace kinetra
{
struct ValueArrayConstant;
struct ValueArray;
namespace memory { class Allocator; }

namespace animation
{
struct AnimationSet;
struct AvatarConstant;
struct ControllerConstant;
struct SkeletonTQSMap;

struct ControllerBindingConstant
{
    ValueArrayConstant* valueLayout;
    ValueArray* values;            // the defaults of valueLayout
    SkeletonTQSMap* skeletonTQSMap; // one per avatar skeleton node; null without a skeleton
    bool* rootMotionLayerMask;      // one per controller layer
    const AvatarConstant* avatar;
    const ControllerConstant* controller;
    const AnimationSet* animationSet;

    ControllerBindingConstant()
        : valueLayout(nullptr), values(nullptr), skeletonTQSMap(nullptr), rootMotionLayerMask(nullptr), avatar(nullptr), controller(nullptr),
          animationSet(nullptr) {}
};
}
}
