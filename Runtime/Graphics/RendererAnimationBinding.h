/*
 * The four classes implement one interface, which has separate accessors for float curves and for
 * object-reference curves. Each class serves one of the two and answers the other with 0 or by
 * doing nothing. None has fields, so one instance can serve any number of curves, with the
 * per-curve data kept in BoundCurve. Curves have to pass GenerateBinding and then BindValue before
 * the accessors can read them.
 */
#pragma once

// How animation curves reach what renderers draw with: material properties through the
// renderer's property block, the materials of its slots, a skinned mesh renderer's blend
// shape weights and a sprite renderer's sprite. Registered with the animation module when
// there is one.

#include "Runtime/Interfaces/IAnimationBinding.h"

// Float curves only. Reads fall back from the property block to the materials, while writes go to
// the block alone.
class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    // Not reached by curves this class accepted, since GenerateBinding refuses object-reference
    // curves.
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const override;
    int BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const override;
};

// Object-reference curves only: a key swaps the whole material of one slot, where the class above
// changes single properties.
class RendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bind, int instanceID) const override;
    int GetPPtrValue(const BoundCurve& bind) const override;
    bool GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const override;
    int BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const override;
};

// Curves "blendShape.<channel>" find the channel by the CRC-32 of its name.
class BlendshapePropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const override;
    int BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const override;
    // Translates between the serialized path, which names a weight by index, and the curve
    // attribute, which names it by channel.
    std::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    std::string CurveAttributeToSerializedPath(const BoundCurve& bound) const override;
};

// Object-reference curves on the one attribute "m_Sprite".
class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bind, int instanceID) const override;
    int GetPPtrValue(const BoundCurve& bind) const override;
    bool GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const override;
    int BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const override;
};

// Call each Initialize once before its matching Cleanup, as one pointer per binding holds the
// instance. With no animation module present, Initialize does nothing.
void InitializeRendererAnimationBindingInterface();
void CleanupRendererAnimationBindingInterface();
void InitializeBlendShapeAnimationBindingInterface();
void CleanupBlendShapeAnimationBindingInterface();
void InitializeSpriteRendererAnimationBindingInterface();
void CleanupSpriteRendererAnimationBindingInterface();
