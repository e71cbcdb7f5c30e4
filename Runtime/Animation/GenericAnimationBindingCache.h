#pragma once

// The process-wide service that turns a generic binding key plus the transform its
// path names into a bound value: a float, a bool byte or a managed reference inside
// a component or script, the active state of a game object, or a custom binding that
// another module registered. Field tables are built once per class from its type tree.

#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Utilities/dynamic_array.h"

class MonoScript;
class Transform;
class TypeTreeIterator;
typedef struct _MonoClass MonoClass;
typedef struct _MonoObject MonoObject;
namespace Orlim { class GameObject; }

namespace OrlimEngine
{
namespace Animation
{
// The keys of a clip's curves in curve order, and the objects its object-reference
// curves select by value.
struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings;
    dynamic_array<PPtr<Object> > pptrCurveMapping;

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct CachedBinding
{
    uint32_t attributeHash;
    int32_t offset;
    int32_t bindType;
    int32_t referenceClassID;
};

// Header and sorted entries in one allocation.
struct CachedComponentBindings
{
    MonoClass* scriptClass;
    int32_t classID;
    int32_t count;
    CachedBinding* bindings;
};

// The name-based description of a curve, for the path conversions of tools.
struct EditorCurveBinding
{
    std::string path;
    std::string attribute;
    int32_t classID = 0;
    MonoScript* script = nullptr;
    bool isPPtrCurve = false;
};

enum { kMaxClassBindingSlots = 303 };

class GenericAnimationBindingCache
{
public:
    GenericAnimationBindingCache();
    ~GenericAnimationBindingCache();

    void CreateGenericBinding(const std::string& path, int classID, PPtr<MonoScript> script, const std::string& attribute, bool pptrCurve,
                              GenericBinding& outputBinding) const;

    // The value type (100001 bool, 100002 float, a class ID for references) or -1.
    int BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    int BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    int BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& bound) const;
    int BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    int BindGenericComponent(const GenericBinding& binding, Transform& transform, BoundCurve& bound);

    void RegisterIAnimationBinding(int classID, int customType, IAnimationBinding* binding);
    // A module that frees its binding takes it out first, so no slot dangles.
    void UnregisterIAnimationBinding(int customType);

    std::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const;
    std::string CurveAttributeToSerializedPath(Orlim::GameObject& root, const EditorCurveBinding& binding);

    static void DidReloadDomain();
    static void Clear(dynamic_array<CachedComponentBindings*>& tables);

    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }
    size_t GetScriptTableCount() const { return m_ScriptBindings.size(); }
    const CachedComponentBindings* GetClassTable(int classID) const;

private:
    struct CustomBindingType
    {
        int32_t classID;
        int32_t customType;
    };

    Object* FindScriptComponent(const GenericBinding& binding, Transform& transform) const;
    int BindFromTable(const CachedComponentBindings& table, const GenericBinding& binding, Object& owner, char* base, BoundCurve& bound) const;

    dynamic_array<CustomBindingType> m_CustomBindingTypes;
    dynamic_array<IAnimationBinding*> m_CustomBindings;
    dynamic_array<CachedComponentBindings*> m_ClassBindings;
    dynamic_array<CachedComponentBindings*> m_ScriptBindings;
    uint32_t m_IsActiveHash;
};

GenericAnimationBindingCache* GetGenericAnimationBindingCache();
void InitializeGenericAnimationBindingCache(void* userData);
void CleanupGenericAnimationBindingCache(void* userData);

inline bool IsMuscleBinding(const GenericBinding& binding) { return binding.classID == 95 && binding.customType == 8; }
inline bool IsTransformType(int classID) { return classID == 4 || classID == 224; }
void CreateTransformBinding(const std::string& path, int attribute, GenericBinding& outputBinding);

float GetBoundCurveFloatValue(const BoundCurve& bound);
bool SetBoundCurveFloatValue(const BoundCurve& bound, float value);
int GetBoundCurveIntValue(const BoundCurve& bound);
bool SetBoundCurveIntValue(const BoundCurve& bound, int instanceID);
void BoundCurveValueAwakeGeneric(Object& target);

CachedComponentBindings* GenerateComponentBinding(int classID, MonoObject* instance, MonoClass* scriptClass, Object& target);
// 5 float, 6 bool byte, 0 not animatable.
int GetTypeTreeBindType(const TypeTreeIterator& node);
Object* FindAnimatedObject(Orlim::GameObject& root, const EditorCurveBinding& binding);
}
}
