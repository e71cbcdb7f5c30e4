#pragma once

// Property bindings through which animation curves read and write properties of
// components that the animation system does not know: one binding object per
// (class ID, custom binding type), registered by the subsystem that owns the class.

#include <cstdint>
#include <string>

class Object;

namespace OrlimEngine
{
namespace Animation
{
class IAnimationBinding;

// The key of one animated value: the path id of the transform below the animated
// root, what is animated there, the component class and, for script fields, the script.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0; // instance ID of the MonoScript; stored as a PPtr<Object>
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

enum BindType
{
    kUnbound = 0,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindScriptObjectReference = 9,
    // Any other value is a custom type: reads and writes go to the custom binding.
};

// A key resolved against a live object.
struct BoundCurve
{
    void* targetPtr = nullptr;
    int32_t bindType = kUnbound;
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

class IAnimationBinding
{
public:
    virtual float GetFloatValue(const BoundCurve& bind) const = 0;
    virtual void SetFloatValue(const BoundCurve& bind, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bind, int instanceID) const = 0;
    virtual int GetPPtrValue(const BoundCurve& bind) const = 0;
    // True when the attribute can be animated; may rewrite the key's attribute.
    virtual bool GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const = 0;
    // The value type of the bound curve, or -1.
    virtual int BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const = 0;
    virtual std::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return std::string(); }
    virtual std::string CurveAttributeToSerializedPath(const BoundCurve&) const { return std::string(); }
    virtual ~IAnimationBinding() {}
};
}
}

using OrlimEngine::Animation::BoundCurve;
using OrlimEngine::Animation::GenericBinding;
using OrlimEngine::Animation::IAnimationBinding;

// Custom types 0 to 24.
enum { kMaxCustomBindingTypes = 25 };

// The value types bindings report, as pseudo class IDs.
enum { kBindValueTypeBool = 100001, kBindValueTypeFloat = 100002 };

// The animation module's binding cache mirrors this table while it exists: it sets
// these listeners when it is made and clears them before it goes.
typedef void IAnimationBindingAdded(int classID, int customBindingType, IAnimationBinding* binding);
typedef void IAnimationBindingRemoved(int customBindingType);
void SetIAnimationBindingListeners(IAnimationBindingAdded* added, IAnimationBindingRemoved* removed);

// Also tells the listeners, while they are set.
void RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding);
void UnregisterIAnimationBinding(int customBindingType);
// The binding registered for a custom type, or null.
IAnimationBinding* GetIAnimationBinding(int customBindingType);
// The class a custom binding type was registered for, or -1.
int GetIAnimationBindingClassID(int customBindingType);
