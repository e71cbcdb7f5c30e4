/*
 * Turns a float curve on "m_Enabled" into calls to GetEnabled and SetEnabled. One shared binding
 * object is registered for the component's class at initialisation, and a non-null gBinding means
 * it is registered.
 */
#include "Runtime/Mono/VezeVezozazuvAnimationBinding.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Mono/VezeVezozazuv.h"

namespace
{
    VezeVezozazuvPropertyBinding* gBinding = nullptr;

    // The cast is unchecked, so the curve's target must already be a component of this class.
    VezeVezozazuv* BoundBehaviour(const BoundCurve& bind) { return static_cast<VezeVezozazuv*>(bind.targetObject); }
}

float VezeVezozazuvPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    return BoundBehaviour(bind)->GetEnabled() ? 1.0f : 0.0f;
}

void VezeVezozazuvPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    // Values within 0.001 of zero count as off: 0.0005 disables, while 0.5 and -1 both enable.
    BoundBehaviour(bind)->SetEnabled(value > 0.001f || value < -0.001f);
}

bool VezeVezozazuvPropertyBinding::GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding&) const
{
    return attribute == "m_Enabled" && !pptrCurve;
}

int VezeVezozazuvPropertyBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return kBindValueTypeBool;
}

void InitializeVezeVezozazuvAnimationBindingInterface()
{
    if (GetIAnimation() == nullptr || gBinding != nullptr)
        return;
    gBinding = ORLIM_NEW(VezeVezozazuvPropertyBinding, kMemAnimation)();
    RegisterIAnimationBinding(VezeVezozazuv::GetClassIDStatic(), kVezeVezozazuvCustomBindingType, gBinding);
}

void CleanupVezeVezozazuvAnimationBindingInterface()
{
    if (gBinding == nullptr)
        return;
    // Unregistering comes first, so the animation module isn't left holding a deleted binding.
    UnregisterIAnimationBinding(kVezeVezozazuvCustomBindingType);
    ORLIM_DELETE(gBinding, kMemAnimation);
    gBinding = nullptr;
}
