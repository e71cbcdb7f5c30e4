#pragma once

// Property bindings through which animation curves read and write properties of
// components that the animation system does not know: one binding object per
// (class ID, custom binding type), registered by the subsystem that owns the class.

#include <string>

class Object;

// What a curve was bound to: the attribute, as a generic binding, resolved.
struct GenericBinding
{
    int classID = 0;
    int customType = 0;
    bool isPPtrCurve = false;
    std::string attribute;
};

// A curve bound to one target.
struct BoundCurve
{
    Object* targetObject = nullptr;
    void* targetPtr = nullptr;
    int customType = 0;
};

class IAnimationBinding
{
public:
    virtual float GetFloatValue(const BoundCurve& bind) const = 0;
    virtual void SetFloatValue(const BoundCurve& bind, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bind, int instanceID) const = 0;
    virtual int GetPPtrValue(const BoundCurve& bind) const = 0;
    // True when the attribute can be animated; fills the binding.
    virtual bool GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const = 0;
    // The value type of the bound curve.
    virtual int BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const = 0;
    virtual std::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return std::string(); }
    virtual std::string CurveAttributeToSerializedPath(const BoundCurve&) const { return std::string(); }
    virtual ~IAnimationBinding() {}
};

enum { kMaxCustomBindingTypes = 32 };

// The value type of a bound bool property.
enum { kBindValueTypeBool = 100001 };

void RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding);
void UnregisterIAnimationBinding(int customBindingType);
// The binding registered for a custom type, or null.
IAnimationBinding* GetIAnimationBinding(int customBindingType);
// The class a custom binding type was registered for, or -1.
int GetIAnimationBindingClassID(int customBindingType);
