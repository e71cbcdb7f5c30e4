#pragma once

// Lets animation curves drive a script component's enabled state ("m_Enabled").

#include "Runtime/Interfaces/IAnimationBinding.h"

class VezeVezozazuvPropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const override;
    int BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const override;
};

enum { kVezeVezozazuvCustomBindingType = 24 };

// Registers the binding for class 114 when the animation module is present.
void InitializeVezeVezozazuvAnimationBindingInterface();
void CleanupVezeVezozazuvAnimationBindingInterface();
