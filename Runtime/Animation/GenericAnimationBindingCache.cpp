/*
 * Turns the path and attribute of an animation curve into a place that a value can be written to
 * and read from. CreateGenericBinding reduces names to hashes; BindGeneric and BindPPtrGeneric
 * resolve such a key below a transform to a BoundCurve, through a registered custom binding or a
 * table of field offsets. Tables are built from a type tree on first use and kept per native class
 * or per script class. The Set and Get functions then work on the BoundCurve alone. One global
 * cache holds the tables and the custom bindings.
 */
#include "Runtime/Animation/GenericAnimationBindingCache.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/crc32.h"

namespace OrlimEngine
{
namespace Animation
{
template<class TransferFunction>
void GenericBinding::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(path, "path");
    transfer.Transfer(attribute, "attribute");
    // The script is held as a plain instance ID but transferred as a PPtr, so it is serialized as
    // an object reference. Reading it back afterwards serves loading; when writing, the ID stays
    // as it was.
    PPtr<Object> scriptReference(script);
    transfer.Transfer(scriptReference, "script");
    script = scriptReference.GetInstanceID();
    transfer.Transfer(classID, "classID");
    transfer.Transfer(customType, "customType");
    transfer.Transfer(isPPtrCurve, "isPPtrCurve");
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(GenericBinding)

template<class TransferFunction>
void AnimationClipBindingConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(genericBindings, "genericBindings");
    transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClipBindingConstant)

namespace
{
    GenericAnimationBindingCache* gBindingCache = nullptr;

    // Marks an offset that counts from the managed instance instead of the native object:
    // 0x80000010 means byte 16 of the instance. kNoOffset has this bit set too, so it must be
    // ruled out before the bit is tested.
    const uint32_t kManagedOffsetBit = 0x80000000u;
    const uint32_t kNoOffset = 0xFFFFFFFFu;
    const uint32_t kDontAnimateFlag = 0x800000u;
    const uint32_t kBoolIntegerFlag = 0x100u;
    const int kManagedClassTypeCode = 18;

    bool LessByHash(const CachedBinding& a, const CachedBinding& b) { return a.attributeHash < b.attributeHash; }

    // Null for ID 0, for an ID that yields no object and for an object of another class, so
    // callers need just one check.
    MonoScript* ResolveScript(int instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = PPtr<Object>(instanceID);
        return object != nullptr && object->IsDerivedFrom(ClassID(MonoScript)) ? static_cast<MonoScript*>(object) : nullptr;
    }

    // Values from -0.001 to 0.001 count as false, and so does a NaN, because both comparisons fail
    // for it.
    bool IsNonZero(float value) { return value > 0.001f || value < -0.001f; }

    // Adds an entry for the node if it can be bound, then descends. The running hash is passed by
    // value, so siblings all continue from their parent's hash: a field r inside m_Color gets the
    // hash of "m_Color.r", the same that CreateGenericBinding computes from the whole attribute
    // string.
    void GenerateBindingRecurse(const TypeTreeIterator& node, MonoObject* instance, kinetra::crc32 crc, dynamic_array<CachedBinding>& entries)
    {
        // The dot only goes between names; a top-level field is hashed without one.
        if (!crc.empty())
            crc.process_byte('.');
        crc.process_text(node.Name());
        const uint32_t id = crc.checksum();
        const uint32_t offset = node.ByteOffset();
        const bool hasOffset = offset != kNoOffset;
        const bool inInstance = hasOffset && (offset & kManagedOffsetBit) != 0;
        const int bindType = GetTypeTreeBindType(node);
        if (instance == nullptr)
        {
            // Built-in components bind only their native fields.
            if (hasOffset && !inInstance && bindType != kUnbound)
                entries.push_back({id, int32_t(offset), bindType, -1});
        }
        else if (bindType == kBindFloat || bindType == kBindBool)
        {
            // For a script, only fields inside the managed instance are bound; native fields of
            // the component are passed over. The marker bit is removed so that BindFromTable can
            // add the offset to the instance address.
            if (inInstance)
                entries.push_back({id, int32_t(offset & ~kManagedOffsetBit), bindType, -1});
        }
        else if (node.Father().Father().IsNull())
        {
            // Only top-level references: a nested one has no place the binding could address.
            // The place is the managed field's own; the reference's node carries none.
            MonoClass* klass = scripting_object_get_class(instance);
            MonoClassField* field = klass != nullptr ? scripting_class_get_field_from_name(klass, node.Name()) : nullptr;
            MonoType* type = field != nullptr ? scripting_field_get_type(field) : nullptr;
            if (type != nullptr && scripting_type_get_type(type) == kManagedClassTypeCode)
            {
                const int classID = Scripting::GetClassIDFromScriptingClass(scripting_class_from_type(type));
                // The class ID ends up as the result of BindFromTable for a reference curve, where
                // -1 means failure. Fields whose class ID is 0, -1 or that of VezeVezozazuv get no
                // entry, so binding them fails.
                if (classID != 0 && classID != ClassID(VezeVezozazuv) && classID != -1)
                    entries.push_back({id, int32_t(scripting_field_get_offset(field)), kBindScriptObjectReference, classID});
            }
        }
        // Children are visited even when the node itself got no entry, so a float inside a struct
        // that cannot be bound is still found.
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            GenerateBindingRecurse(child, instance, crc, entries);
    }
}

// --- Keys -----------------------------------------------------------------------

void CreateTransformBinding(const std::string& path, int attribute, GenericBinding& outputBinding)
{
    outputBinding = GenericBinding();
    outputBinding.path = kinetra::ComputeCRC32(path.c_str());
    // The attribute is kept as the number passed in, not hashed as in CreateGenericBinding.
    outputBinding.attribute = uint32_t(attribute);
    outputBinding.classID = ClassID(Transform);
}

int GetTypeTreeBindType(const TypeTreeIterator& node)
{
    const TypeTreeNode* record = node.GetNode();
    // The flag is tested before the type, so a flagged float is not bound either.
    if (record == nullptr || (record->m_MetaFlag & kDontAnimateFlag) != 0)
        return kUnbound;
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kBindFloat;
    if (std::strcmp(type, "bool") == 0)
        return kBindBool;
    // A UInt8 can also be an ordinary small number, so it is bound as a bool only when its flag
    // says so.
    if (std::strcmp(type, "UInt8") == 0 && (record->m_MetaFlag & kBoolIntegerFlag) != 0)
        return kBindBool;
    return kUnbound;
}

// Builds the lookup table for one class from the type tree of a living object. A null instance
// selects native fields, otherwise the fields of that managed instance are collected. Header and
// entries share one allocation, so a single ORLIM_FREE releases the table, and bindings must not
// be freed by itself.
CachedComponentBindings* GenerateComponentBinding(int classID, MonoObject* instance, MonoClass* scriptClass, Object& target)
{
    TypeTree tree;
    GenerateTypeTree(target, tree, 0);
    dynamic_array<CachedBinding> entries(kMemTempAlloc);
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        GenerateBindingRecurse(child, instance, kinetra::crc32(), entries);
    // BindFromTable searches by halving, which works only on entries sorted by hash.
    std::sort(entries.begin(), entries.end(), LessByHash);

    // Rounds the header up to a multiple of 4, so that the entries behind it are aligned: 30 bytes
    // would become 32.
    const size_t header = (sizeof(CachedComponentBindings) + 3) & ~size_t(3);
    void* memory = ORLIM_MALLOC(kMemAnimation, header + entries.size() * sizeof(CachedBinding));
    CachedComponentBindings* table = static_cast<CachedComponentBindings*>(memory);
    table->scriptClass = scriptClass;
    table->classID = classID;
    table->count = int32_t(entries.size());
    table->bindings = reinterpret_cast<CachedBinding*>(static_cast<char*>(memory) + header);
    // A class without bindable fields still gets a table, with count 0. Every lookup in it fails,
    // but the type tree is not generated again.
    if (!entries.empty())
        std::memcpy(table->bindings, entries.data(), entries.size() * sizeof(CachedBinding));
    return table;
}

// --- Cache ------------------------------------------------------------------------

GenericAnimationBindingCache::GenericAnimationBindingCache()
    : m_CustomBindingTypes(kMemDynamicArray), m_CustomBindings(kMaxCustomBindingTypes, nullptr, kMemDynamicArray),
      m_ClassBindings(kMaxClassBindingSlots, nullptr, kMemDynamicArray), m_ScriptBindings(kMemDynamicArray),
      m_IsActiveHash(kinetra::ComputeCRC32("m_IsActive"))
{
}

// Only the tables are freed here; the custom bindings are merely pointed to and stay with whoever
// registered them.
GenericAnimationBindingCache::~GenericAnimationBindingCache()
{
    Clear(m_ClassBindings);
    Clear(m_ScriptBindings);
}

// Frees the tables and leaves the array without any slots. The script list can simply grow again
// afterwards, but the class array is indexed by class ID and could not be used any more, which
// suits the destructor.
void GenericAnimationBindingCache::Clear(dynamic_array<CachedComponentBindings*>& tables)
{
    // Class slots stay null until a component of that class is first bound.
    for (CachedComponentBindings* table : tables)
        if (table != nullptr)
            ORLIM_FREE(kMemAnimation, table);
    tables.clear();
    tables.shrink_to_fit();
}

void GenericAnimationBindingCache::DidReloadDomain()
{
    // Script tables are keyed by class pointers and hold field offsets of the old domain, so they
    // are rebuilt on the next bind. Class tables hold native offsets and stay valid.
    if (gBindingCache != nullptr)
        Clear(gBindingCache->m_ScriptBindings);
}

const CachedComponentBindings* GenericAnimationBindingCache::GetClassTable(int classID) const
{
    return classID >= 0 && size_t(classID) < m_ClassBindings.size() ? m_ClassBindings[classID] : nullptr;
}

void GenericAnimationBindingCache::RegisterIAnimationBinding(int classID, int customType, IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kMaxCustomBindingTypes)
        return;
    // The pairs are searched in the order they were registered, and the first binding that accepts
    // an attribute wins. The slot array gives direct access by custom type when a key is bound
    // later.
    m_CustomBindingTypes.push_back({classID, customType});
    m_CustomBindings[customType] = binding;
}

void GenericAnimationBindingCache::UnregisterIAnimationBinding(int customType)
{
    if (customType < 0 || customType >= kMaxCustomBindingTypes)
        return;
    m_CustomBindings[customType] = nullptr;
    // Running backwards keeps the indices still to be visited valid while pairs are erased.
    for (size_t i = m_CustomBindingTypes.size(); i-- > 0;)
        if (m_CustomBindingTypes[i].customType == customType)
            m_CustomBindingTypes.erase(m_CustomBindingTypes.begin() + i);
}

void GenericAnimationBindingCache::CreateGenericBinding(const std::string& path, int classID, PPtr<MonoScript> script, const std::string& attribute,
                                                        bool pptrCurve, GenericBinding& outputBinding) const
{
    outputBinding = GenericBinding();
    outputBinding.path = kinetra::ComputeCRC32(path.c_str());
    outputBinding.attribute = kinetra::ComputeCRC32(attribute.c_str());
    outputBinding.classID = uint16_t(classID);
    outputBinding.isPPtrCurve = pptrCurve ? 1 : 0;
    MonoScript* resolved = script;
    outputBinding.script = resolved != nullptr ? resolved->GetInstanceID() : 0;

    // Muscle curves are settled before any custom binding is asked. Their attribute becomes the
    // muscle index in place of the name hash, and custom type 8 tells readers of the key which of
    // the two it holds.
    if (classID == ClassID(Animator) && !pptrCurve)
    {
        const int32_t muscle = kinetra::animation::FindMuscleIndex(outputBinding.attribute);
        if (muscle != -1)
        {
            outputBinding.attribute = uint32_t(muscle);
            outputBinding.customType = 8;
            return;
        }
    }
    for (const CustomBindingType& pair : m_CustomBindingTypes)
    {
        // A binding registered for a base class also serves the classes derived from it. It may
        // still decline the attribute, and then the search goes on. If none accepts, the key keeps
        // the plain attribute hash and is later looked up in a field table.
        if (!Object::ClassDerivesFrom(classID, pair.classID))
            continue;
        IAnimationBinding* custom = m_CustomBindings[pair.customType];
        if (custom != nullptr && custom->GenerateBinding(attribute, pptrCurve, outputBinding))
        {
            outputBinding.customType = uint8_t(pair.customType);
            return;
        }
    }
}

Object* GenericAnimationBindingCache::FindScriptComponent(const GenericBinding& binding, Transform& transform) const
{
    MonoScript* script = ResolveScript(binding.script);
    if (script == nullptr)
        return nullptr;
    return GetComponentWithScript(transform.GetGameObject(), ClassID(VezeVezozazuv), script);
}

// Returns the kind of value the curve drives, or -1 when nothing can be bound. The custom type is
// tested first, because such a key may carry an attribute that is not a name hash and would mean
// nothing to a field table.
int GenericAnimationBindingCache::BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    if (binding.classID == ClassID(VezeVezozazuv))
        return BindScript(binding, transform, bound);
    // Muscle keys carry a custom type and have already left above. Any other Animator key is
    // reported as a float, with bound left as the caller passed it.
    if (binding.classID == ClassID(Animator))
        return kBindValueTypeFloat;
    if (binding.classID == ClassID(GameObject))
    {
        // The animated root's own active state (path 0) is never animated.
        if (binding.attribute != m_IsActiveHash || binding.path == 0)
            return -1;
        bound = BoundCurve();
        bound.bindType = kBindGameObjectActive;
        bound.targetObject = transform.GetGameObjectPtr();
        return kBindValueTypeBool;
    }
    return BindGenericComponent(binding, transform, bound);
}

int GenericAnimationBindingCache::BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    if (binding.classID == ClassID(VezeVezozazuv))
        return BindScript(binding, transform, bound);
    // Tables of native classes hold float and bool entries only, so without a custom binding there
    // is no reference to bind.
    return -1;
}

int GenericAnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& bound) const
{
    Object* target = binding.classID == ClassID(VezeVezozazuv) ? FindScriptComponent(binding, transform)
                                                               : transform.GetGameObject().QueryComponentImplementation(binding.classID);
    // The key can come from serialized data, so its custom type is checked against the array
    // before use.
    IAnimationBinding* custom = binding.customType < kMaxCustomBindingTypes ? m_CustomBindings[binding.customType] : nullptr;
    if (custom == nullptr || target == nullptr)
        return -1;
    // The binding works on a separate BoundCurve, so the caller's one is left untouched when
    // BindValue fails.
    BoundCurve prepared;
    prepared.bindType = binding.customType;
    prepared.customBinding = custom;
    prepared.targetObject = target;
    const int result = custom->BindValue(*target, binding, prepared);
    if (result == -1)
        return -1;
    bound = prepared;
    return result;
}

// Looks up the attribute hash and turns the entry's offset into an address. The base must be the
// start of the object that the table's offsets count from: the component for native classes, the
// managed instance for scripts.
int GenericAnimationBindingCache::BindFromTable(const CachedComponentBindings& table, const GenericBinding& binding, Object& owner, char* base,
                                                BoundCurve& bound) const
{
    const CachedBinding* begin = table.bindings;
    const CachedBinding* end = begin + table.count;
    // LessByHash compares only the hash, so the other fields of the key do not matter.
    const CachedBinding key = {binding.attribute, 0, 0, 0};
    const CachedBinding* found = std::lower_bound(begin, end, key, LessByHash);
    // lower_bound gives the first entry that is not smaller, which may be a different hash or the
    // end of the table.
    if (found == end || found->attributeHash != binding.attribute)
    {
        bound.bindType = kUnbound;
        return -1;
    }
    bound.targetObject = &owner;
    bound.targetPtr = base + found->offset;
    bound.bindType = found->bindType;
    bound.customBinding = nullptr;
    // The curve kind has to fit the field: float curves accept bool and float fields, reference
    // curves accept only reference fields and return the class ID expected there.
    if (!binding.isPPtrCurve)
    {
        if (found->bindType == kBindBool)
            return kBindValueTypeBool;
        if (found->bindType == kBindFloat)
            return kBindValueTypeFloat;
    }
    else if (found->bindType == kBindScriptObjectReference)
        return found->referenceClassID;
    // A reference curve on a float field, for example, ends here. The address set above is taken
    // back so that bound cannot be written through.
    bound.targetPtr = nullptr;
    bound.targetObject = nullptr;
    bound.bindType = kUnbound;
    return -1;
}

int GenericAnimationBindingCache::BindGenericComponent(const GenericBinding& binding, Transform& transform, BoundCurve& bound)
{
    Orlim::Component* component = transform.GetGameObject().QueryComponentImplementation(binding.classID);
    if (component == nullptr || binding.classID >= kMaxClassBindingSlots)
    {
        bound.bindType = kUnbound;
        return -1;
    }
    // A reference to the slot, so the new table is stored in the cache by the assignment below.
    // The first component of a class pays for the table, and later ones of the same class ID reuse
    // it.
    CachedComponentBindings*& table = m_ClassBindings[binding.classID];
    if (table == nullptr)
        table = GenerateComponentBinding(binding.classID, nullptr, nullptr, *component);
    return BindFromTable(*table, binding, *component, reinterpret_cast<char*>(component), bound);
}

int GenericAnimationBindingCache::BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& bound)
{
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(FindScriptComponent(binding, transform));
    // A behaviour can exist without a managed instance, and then there is no memory for its fields
    // to be bound in.
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
    {
        bound.bindType = kUnbound;
        return -1;
    }
    MonoClass* klass = behaviour->GetClass();
    CachedComponentBindings* table = nullptr;
    // Scripts share one class ID, so their tables are told apart by the managed class.
    for (CachedComponentBindings* candidate : m_ScriptBindings)
        if (candidate->scriptClass == klass)
            table = candidate;
    if (table == nullptr)
    {
        table = GenerateComponentBinding(ClassID(VezeVezozazuv), instance, klass, *behaviour);
        m_ScriptBindings.push_back(table);
    }
    // Offsets count from the managed instance, while the behaviour is recorded as the target
    // object. The pointer leads into that instance, so the BoundCurve must not outlive it.
    return BindFromTable(*table, binding, *behaviour, reinterpret_cast<char*>(instance), bound);
}

// Asks the custom bindings in registration order and takes the first non-empty answer. An empty
// result means that none of them knows the property.
std::string GenericAnimationBindingCache::SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const
{
    for (const CustomBindingType& pair : m_CustomBindingTypes)
    {
        IAnimationBinding* custom = m_CustomBindings[pair.customType];
        if (custom == nullptr || !target.IsDerivedFrom(pair.classID))
            continue;
        std::string attribute = custom->SerializedPropertyPathToCurveAttribute(target, propertyPath);
        if (!attribute.empty())
            return attribute;
    }
    return std::string();
}

std::string GenericAnimationBindingCache::CurveAttributeToSerializedPath(Orlim::GameObject& root, const EditorCurveBinding& binding)
{
    Transform* rootTransform = root.QueryComponent<Transform>();
    Transform* target = rootTransform != nullptr ? FindRelativeTransformWithPath(*rootTransform, binding.path.c_str(), false) : nullptr;
    if (target == nullptr)
        return std::string();
    GenericBinding key;
    CreateGenericBinding(binding.path, binding.classID, PPtr<MonoScript>(binding.script), binding.attribute, binding.isPPtrCurve, key);
    // Without a custom type there is no binding to ask for a translation, and the empty string
    // says so.
    if (key.customType == 0)
        return std::string();
    BoundCurve bound;
    // The curve is bound only for this call, because the custom binding needs a resolved target to
    // name the path.
    if (BindCustom(key, *target, bound) == -1 || bound.customBinding == nullptr)
        return std::string();
    return bound.customBinding->CurveAttributeToSerializedPath(bound);
}

// Finds the object that a curve drives without binding it: the game object itself, the component
// with the given script, or the component of the given class. Null when the path, the script or
// the component is not found.
Object* FindAnimatedObject(Orlim::GameObject& root, const EditorCurveBinding& binding)
{
    Transform* rootTransform = root.QueryComponent<Transform>();
    Transform* target = rootTransform != nullptr ? FindRelativeTransformWithPath(*rootTransform, binding.path.c_str(), false) : nullptr;
    if (target == nullptr)
        return nullptr;
    if (binding.classID == ClassID(GameObject))
        return target->GetGameObjectPtr();
    if (binding.classID == ClassID(VezeVezozazuv))
    {
        MonoScript* script = binding.script != nullptr ? ResolveScript(binding.script->GetInstanceID()) : nullptr;
        return script != nullptr ? GetComponentWithScript(target->GetGameObject(), ClassID(VezeVezozazuv), script) : nullptr;
    }
    return target->GetGameObject().QueryComponentImplementation(binding.classID);
}

// --- Bound values -------------------------------------------------------------------

bool SetBoundCurveFloatValue(const BoundCurve& bound, float value)
{
    // The result says whether a field in memory got a different value. The active state and custom
    // bindings apply the value through their own calls and report false.
    switch (bound.bindType)
    {
        case kBindGameObjectActive:
            static_cast<Orlim::GameObject*>(bound.targetObject)->SetSelfActive(IsNonZero(value));
            return false;
        case kBindBool:
        {
            uint8_t& byte = *static_cast<uint8_t*>(bound.targetPtr);
            // The field is compared as 0 or 1, so a curve moving from 0.5 to 0.8 on a field that
            // holds 1 reports no change.
            const uint8_t next = IsNonZero(value) ? 1 : 0;
            const bool changed = byte != next;
            byte = next;
            return changed;
        }
        case kBindFloat:
        {
            float& stored = *static_cast<float*>(bound.targetPtr);
            // A NaN compares unequal to everything, so it always counts as a change.
            const bool changed = !(stored == value);
            stored = value;
            return changed;
        }
        default:
            // Curves prepared by BindCustom carry a customBinding, which takes the value here. An
            // unbound curve without one is ignored.
            if (bound.customBinding != nullptr)
                bound.customBinding->SetFloatValue(bound, value);
            return false;
    }
}

float GetBoundCurveFloatValue(const BoundCurve& bound)
{
    switch (bound.bindType)
    {
        case kBindGameObjectActive: return static_cast<Orlim::GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        case kBindBool: return *static_cast<const uint8_t*>(bound.targetPtr) != 0 ? 1.0f : 0.0f;
        case kBindFloat: return *static_cast<const float*>(bound.targetPtr);
        default: return bound.customBinding != nullptr ? bound.customBinding->GetFloatValue(bound) : 0.0f;
    }
}

bool SetBoundCurveIntValue(const BoundCurve& bound, int instanceID)
{
    if (bound.bindType != kBindScriptObjectReference)
    {
        if (bound.customBinding != nullptr)
            bound.customBinding->SetPPtrValue(bound, instanceID);
        return false;
    }
    // ID 0 stands for no object, and the reference is then set from a null object.
    Object* object = instanceID != 0 ? static_cast<Object*>(PPtr<Object>(instanceID)) : nullptr;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    MonoObject** slot = static_cast<MonoObject**>(bound.targetPtr);
    // Has to be compared before the store, which overwrites the old reference.
    const bool changed = *slot != wrapper;
    // The slot lies inside a managed object, so the garbage collector must be told about the new
    // reference; a plain assignment could go unnoticed by it.
    mono_gc_wbarrier_generic_store(slot, wrapper);
    return changed;
}

int GetBoundCurveIntValue(const BoundCurve& bound)
{
    // The mirror of SetBoundCurveIntValue: 0 is returned for an empty reference as well as for a
    // curve that has no custom binding.
    if (bound.bindType != kBindScriptObjectReference)
        return bound.customBinding != nullptr ? bound.customBinding->GetPPtrValue(bound) : 0;
    MonoObject* wrapper = *static_cast<MonoObject**>(bound.targetPtr);
    return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
}

void BoundCurveValueAwakeGeneric(Object& target)
{
    target.AwakeFromLoad(AwakeFromLoadMode(16));
}

// --- Lifecycle -----------------------------------------------------------------------

GenericAnimationBindingCache* GetGenericAnimationBindingCache() { return gBindingCache; }

namespace
{
// Both listeners use gBindingCache without a check, so they may be installed only while the cache
// exists.
void CacheBindingAdded(int classID, int customType, IAnimationBinding* binding) { gBindingCache->RegisterIAnimationBinding(classID, customType, binding); }
void CacheBindingRemoved(int customType) { gBindingCache->UnregisterIAnimationBinding(customType); }
}

void InitializeGenericAnimationBindingCache(void*)
{
    // The table must be ready before the cache is constructed, because its constructor already
    // computes the hash of m_IsActive.
    kinetra::crc32_table_t::init_table();
    // Keys of muscle curves are looked up by name id from the first binding on.
    kinetra::animation::InitializeMuscleClipTables();
    gBindingCache = ORLIM_NEW(GenericAnimationBindingCache, kMemAnimation)();
    // Bindings that modules registered before the cache existed.
    for (int type = 0; type < kMaxCustomBindingTypes; ++type)
        if (IAnimationBinding* binding = GetIAnimationBinding(type))
            gBindingCache->RegisterIAnimationBinding(GetIAnimationBindingClassID(type), type, binding);
    // Installed after the loop: bindings that already exist are taken over there, and later ones
    // arrive through the listeners.
    SetIAnimationBindingListeners(&CacheBindingAdded, &CacheBindingRemoved);
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&GenericAnimationBindingCache::DidReloadDomain);
}

void CleanupGenericAnimationBindingCache(void*)
{
    // The listeners go first, so that a binding registered or removed from now on does not reach
    // the deleted cache.
    SetIAnimationBindingListeners(nullptr, nullptr);
    ORLIM_DELETE(gBindingCache, kMemAnimation);
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&GenericAnimationBindingCache::DidReloadDomain);
}

// A static object, so the two functions are registered during static initialization, without an
// explicit call from elsewhere.
static RegisterRuntimeInitializeAndCleanup s_RegisterBindingCache(&InitializeGenericAnimationBindingCache, &CleanupGenericAnimationBindingCache, 0, nullptr);
}
}
