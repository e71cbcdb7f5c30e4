#pragma once

// Making and freeing an Animator's controller binding constant.

#include <cstdint>
#include "Runtime/kinetra/animation/controllerbindingconstant.h"

namespace kinetra
{
namespace animation
{
// valueCount leading entries of layout are bound; the rest are constant channels the scene already holds.
ControllerBindingConstant* CreateControllerBindingConstant(const ControllerConstant* controller, const AnimationSet* set,
                                                           const ValueArrayConstant* layout, uint32_t valueCount, const AvatarConstant* avatar,
                                                           memory::Allocator& allocator);
void DestroyControllerBindingConstant(ControllerBindingConstant* constant, memory::Allocator& allocator);
}
}
