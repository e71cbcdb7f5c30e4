#include "Runtime/Animation/AnimationBinder.h"

#include <cstring>
#include <unordered_set>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    const uint32_t kLegacyManagedOffsetBit = 0x80000000u;
    const uint32_t kLegacyNoOffset = 0xFFFFFFFFu;
    const uint32_t kLegacyBoolByteFlag = 0x100u;
    const int kRendererClassID = 25;
    const int kMaterialPropertiesClassID = 21;
    const int kScriptClassID = 114;

    AnimationBinder* gAnimationBinder = nullptr;

    bool IsLegacyNonZero(float value) { return value > 0.001f || value < -0.001f; }

    bool BinderTextEquals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
    bool BinderBeginsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

    // The component a key animates on a game object; null when there is none.
    Object* FindCurveTarget(const CurveID& key, Orlim::GameObject& gameObject)
    {
        if (key.classID == ClassID(GameObject))
            return &gameObject;
        if (key.classID == kMaterialPropertiesClassID)
            return gameObject.QueryComponentImplementation(kRendererClassID);
        if (key.classID == kScriptClassID)
        {
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                if (gameObject.GetComponentClassIDAtIndex(i) != kScriptClassID)
                    continue;
                VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(gameObject.GetComponentPtrAtIndex(i));
                if (key.script != nullptr && behaviour->GetScript().GetInstanceID() == key.script->GetInstanceID())
                    return behaviour;
            }
            return nullptr;
        }
        return gameObject.QueryComponentImplementation(key.classID);
    }

    Transform* FindCurveTransform(const CurveID& key, Transform& root)
    {
        if (key.path == nullptr || key.path[0] == '\0')
            return &root;
        return FindRelativeTransformWithPath(root, key.path);
    }

    // "[n]." then a property name and an optional ".component".
    bool CalculateMaterialTarget(const char* attribute, void** targetPtr, uint32_t* bindType)
    {
        size_t materialIndex = 0;
        const char* cursor = attribute;
        if (cursor[0] == '[')
        {
            ++cursor;
            while (*cursor >= '0' && *cursor <= '9')
            {
                materialIndex = materialIndex * 10 + size_t(*cursor - '0');
                if (materialIndex > 0xFFFFFFu)
                    return false;
                ++cursor;
            }
            if (cursor[0] == ']')
                ++cursor;
            if (cursor[0] == '.')
                ++cursor;
        }
        const char* dot = std::strchr(cursor, '.');
        const std::string name = dot != nullptr ? std::string(cursor, dot) : std::string(cursor);
        const uint32_t property = uint32_t(Techne::GetFastPropertyIndexByName(name.c_str())) & 0xFFFFFFu;
        *targetPtr = reinterpret_cast<void*>(materialIndex);
        if (dot == nullptr)
        {
            *bindType = kBindMaterialFloat + 16u * property;
            return true;
        }
        const char selector = dot[1];
        const size_t length = std::strlen(attribute);
        const char last = length > 0 ? attribute[length - 1] : '\0';
        int kind = kBindMaterialColor, component = -1;
        switch (selector)
        {
            case 'x': component = 0; break;
            case 'y': case 'g': component = 1; break;
            case 'z': case 'b': component = 2; break;
            case 'w': case 'a': component = 3; break;
            case 'r': component = dot[2] == '\0' ? 0 : -1; break;
            case 's': kind = kBindMaterialScaleAndOffset; component = last == 'x' ? 0 : 1; break;
            case 'o': kind = kBindMaterialScaleAndOffset; component = last == 'x' ? 2 : 3; break;
            default: break;
        }
        if (component < 0)
        {
            *targetPtr = nullptr;
            *bindType = kUnboundLegacy;
            return false;
        }
        *bindType = uint32_t(kind) + 16u * property + (uint32_t(component) << 28);
        return true;
    }
}

// --- Keys ----------------------------------------------------------------------------

uint32_t CurveIDElfHash(const char* text)
{
    uint32_t h = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c != 0; ++c)
    {
        h = (h << 4) + uint32_t(int32_t(*c));
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

void CurveID::CalculateHash()
{
    const uint32_t h1 = CurveIDElfHash(path != nullptr ? path : "") ^ 4u;
    const uint32_t h2 = CurveIDElfHash(attribute != nullptr ? attribute : "");
    hash = h1 ^ h2;
    // 0 and 1 mark the empty and the deleted key.
    if (hash < 2)
        hash = 2;
}

bool CurveID::operator==(const CurveID& other) const
{
    return hash == other.hash && classID == other.classID && BinderTextEquals(path, other.path) && BinderTextEquals(attribute, other.attribute) &&
           script == other.script;
}

CurveIDLookup::CurveIDLookup() { clear(); }

void CurveIDLookup::clear()
{
    m_Keys.clear();
    m_Buckets.assign(1024, -1);
}

int CurveIDLookup::Find(const CurveID& key) const
{
    const size_t mask = m_Buckets.size() - 1;
    for (size_t probe = 0, bucket = key.hash & mask; probe < m_Buckets.size(); ++probe, bucket = (bucket + probe) & mask)
    {
        const int index = m_Buckets[bucket];
        if (index < 0)
            return -1;
        if (m_Keys[size_t(index)] == key)
            return index;
    }
    return -1;
}

void CurveIDLookup::Grow()
{
    m_Buckets.assign(m_Buckets.size() * 2, -1);
    const size_t mask = m_Buckets.size() - 1;
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        size_t bucket = m_Keys[i].hash & mask;
        for (size_t probe = 1; m_Buckets[bucket] >= 0; ++probe)
            bucket = (bucket + probe) & mask;
        m_Buckets[bucket] = int(i);
    }
}

int CurveIDLookup::Insert(const CurveID& key)
{
    const int existing = Find(key);
    if (existing >= 0)
        return existing;
    if ((m_Keys.size() + 1) * 2 > m_Buckets.size())
        Grow();
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = key.hash & mask;
    for (size_t probe = 1; m_Buckets[bucket] >= 0; ++probe)
        bucket = (bucket + probe) & mask;
    m_Buckets[bucket] = int(m_Keys.size());
    m_Keys.push_back(key);
    return int(m_Keys.size()) - 1;
}

void InitCurveIDLookup(CurveIDLookup& lookup) { lookup.clear(); }
int InsertCurveIDIntoLookup(CurveIDLookup& lookup, const CurveID& key) { return lookup.Insert(key); }

// --- Binding -------------------------------------------------------------------------

AnimationBinder& GetAnimationBinder()
{
    if (gAnimationBinder == nullptr)
        gAnimationBinder = ORLIM_NEW_ALIGNED(AnimationBinder, kMemAnimation, 16)();
    return *gAnimationBinder;
}

void AnimationBinder::StaticDestroy()
{
    if (gAnimationBinder != nullptr)
        ORLIM_DELETE(gAnimationBinder, kMemAnimation);
}

AnimationBinder::~AnimationBinder()
{
    for (auto& entry : m_TypeTrees)
        ORLIM_DELETE(entry.second, kMemAnimation);
}

const TypeTree& AnimationBinder::GetTypeTree(int classID, Object& target)
{
    auto found = m_TypeTrees.find(classID);
    if (found != m_TypeTrees.end())
        return *found->second;
    TypeTree* tree = ORLIM_NEW(TypeTree, kMemAnimation)(kMemAnimation);
    GenerateTypeTree(target, *tree, 0);
    m_TypeTrees[classID] = tree;
    return *tree;
}

int AnimationBinder::GetAnimatableBindType(const TypeTreeIterator& field)
{
    const char* type = field.Type();
    if (BinderTextEquals(type, "float"))
        return kBindFloatField;
    if (BinderTextEquals(type, "bool"))
        return kBindBoolField;
    if (BinderTextEquals(type, "UInt8"))
        return field.GetNode() != nullptr && (field.GetNode()->m_MetaFlag & kLegacyBoolByteFlag) != 0 ? kBindBoolField : kUnboundLegacy;
    if (BinderTextEquals(type, "PPtr<Material>"))
        return kBindMaterialPPtr;
    if (BinderTextEquals(type, "PPtr<Sprite>"))
        return kBindSpritePPtr;
    return kUnboundLegacy;
}

bool AnimationBinder::CalculateTargetPtr(int classID, Object* target, const char* attribute, void** targetPtr, uint32_t* bindType)
{
    *targetPtr = nullptr;
    *bindType = kUnboundLegacy;
    if (target == nullptr)
        return false;
    if (classID == ClassID(GameObject) && BinderTextEquals(attribute, "m_IsActive"))
    {
        *targetPtr = target;
        *bindType = kBindGameObjectActive;
        return true;
    }
    if (classID == ClassID(Transform))
    {
        Transform& transform = static_cast<Transform&>(*target);
        // The blend writes the stored values in place and notifies once after all curves.
        if (BinderTextEquals(attribute, "m_LocalPosition"))
            *targetPtr = const_cast<Vector3f*>(&transform.GetLocalPosition()), *bindType = kBindTransformPosition;
        else if (BinderTextEquals(attribute, "m_LocalRotation"))
            *targetPtr = const_cast<Quaternionf*>(&transform.GetLocalRotation()), *bindType = kBindTransformRotation;
        else if (BinderTextEquals(attribute, "m_LocalScale"))
            *targetPtr = const_cast<Vector3f*>(&transform.GetLocalScale()), *bindType = kBindTransformScale;
        if (*bindType != kUnboundLegacy)
            return true;
    }
    if (classID == kMaterialPropertiesClassID)
        return CalculateMaterialTarget(attribute, targetPtr, bindType);
    if (classID == ClassID(SkinnedMeshRenderer) && strncmp(attribute, "blendShape.", 11) == 0)
    {
        // A channel the mesh lacks falls back to the field search, which finds nothing.
        const Mesh* mesh = static_cast<SkinnedMeshRenderer*>(target)->GetMesh();
        const int channel = mesh != nullptr ? GetChannelIndex(mesh->GetBlendShapeData(), attribute + 11) : -1;
        if (channel >= 0)
        {
            *targetPtr = target;
            *bindType = kBindBlendShape + 16u * uint32_t(channel);
            return true;
        }
    }

    // Generic fields, found in the type tree; a script's tree depends on its script, so it is not cached.
    TypeTree scriptTree(kMemTempAlloc);
    const TypeTree* tree = &scriptTree;
    if (classID == kScriptClassID)
        GenerateTypeTree(*target, scriptTree, 0);
    else
        tree = &GetAnimationBinder().GetTypeTree(classID, *target);
    const TypeTreeIterator field = FindAttributeInTypeTreeNoArrays(tree->Root(), attribute);
    if (field.IsNull())
        return false;
    const uint32_t offset = field.ByteOffset();
    if (offset == kLegacyNoOffset)
        return false;
    const int type = GetAnimatableBindType(field);
    if (type == kUnboundLegacy)
        return false;
    if ((offset & kLegacyManagedOffsetBit) != 0)
    {
        MonoObject* instance = classID == kScriptClassID ? static_cast<VezeVezozazuv*>(target)->GetInstance() : nullptr;
        if (instance == nullptr)
            return false;
        *targetPtr = reinterpret_cast<char*>(instance) + (offset & ~kLegacyManagedOffsetBit);
    }
    else
        *targetPtr = reinterpret_cast<char*>(target) + offset;
    *bindType = uint32_t(type);
    return true;
}

bool AnimationBinder::BindCurve(const CurveID& key, BoundCurveDeprecated& bound, Transform& root)
{
    Transform* transform = FindCurveTransform(key, root);
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
        return false;
    Object* target = FindCurveTarget(key, transform->GetGameObject());
    if (target == nullptr)
        return false;
    void* pointer = nullptr;
    uint32_t type = 0;
    if (!CalculateTargetPtr(key.classID, target, key.attribute, &pointer, &type))
        return false;
    bound.targetPtr = pointer;
    bound.bindType = type;
    bound.targetObject = target;
    bound.targetInstanceID = target->GetInstanceID();
    return true;
}

void AnimationBinder::BindCurves(const CurveIDLookup& lookup, Transform& root, BoundCurves& bound, std::vector<Transform*>& roots, int& affectedMask)
{
    bound.resize_initialized(size_t(lookup.size()));
    roots.clear();
    affectedMask = 0;
    std::unordered_set<Transform*> animated;
    for (int i = 0; i < lookup.size(); ++i)
    {
        const CurveID& key = lookup.GetKey(i);
        BoundCurveDeprecated record;
        if (BindCurve(key, record, root) && key.classID == ClassID(Transform))
        {
            animated.insert(static_cast<Transform*>(record.targetObject));
            if (BinderBeginsWith(key.attribute, "m_LocalRotation"))
                affectedMask |= kChangeRotation;
            else if (BinderBeginsWith(key.attribute, "m_LocalPosition"))
                affectedMask |= kChangePosition;
            else if (BinderBeginsWith(key.attribute, "m_LocalScale"))
                affectedMask |= kChangeScale;
        }
        bound[size_t(i)] = record;
    }
    // The topmost animated transforms: one notification each covers all below.
    std::vector<Transform*> pending(1, &root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (animated.count(transform) != 0)
        {
            roots.push_back(transform);
            continue;
        }
        for (int c = transform->GetChildrenCount() - 1; c >= 0; --c)
            pending.push_back(&transform->GetChild(c));
    }
}

void AnimationBinder::BindCurves(const CurveIDLookup& lookup, Orlim::GameObject& gameObject, BoundCurves& bound)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    std::vector<Transform*> roots;
    int mask = 0;
    BindCurves(lookup, *transform, bound, roots, mask);
}

void AnimationBinder::RemoveUnboundCurves(const CurveIDLookup& lookup, BoundCurves& bound)
{
    // Unbound records stay in place with bind type 0: the states' curve slots follow the lookup's indices.
    if (bound.size() == size_t(lookup.size()))
        return;
    bound.resize_initialized(size_t(lookup.size()));
}

bool AnimationBinder::SetFloatValue(const BoundCurveDeprecated& bound, float value)
{
    switch (bound.bindType & kLegacyBindKindMask)
    {
        case kBindFloatField:
            *static_cast<float*>(bound.targetPtr) = value;
            return true;
        case kBindBoolField:
            *static_cast<uint8_t*>(bound.targetPtr) = IsLegacyNonZero(value) ? 1 : 0;
            return true;
        case kBindGameObjectActive:
            static_cast<Orlim::GameObject*>(bound.targetObject)->SetSelfActive(IsLegacyNonZero(value));
            return true;
        case kBindBlendShape:
            static_cast<SkinnedMeshRenderer*>(bound.targetObject)->SetBlendShapeWeight(bound.bindType >> 4, value);
            return true;
        case kBindMaterialFloat:
        case kBindMaterialColor:
        case kBindMaterialScaleAndOffset:
        {
            Renderer& renderer = *static_cast<Renderer*>(bound.targetObject);
            const size_t index = reinterpret_cast<size_t>(bound.targetPtr);
            if (index >= size_t(renderer.GetMaterialCount()))
                return false;
            Orlim::Material* material = renderer.GetAndAssignInstantiatedMaterial(int(index), true);
            if (material == nullptr)
                return false;
            const Techne::FastPropertyName property(int((bound.bindType >> 4) & 0xFFFFFFu));
            const int component = int(bound.bindType >> 28);
            const int kind = int(bound.bindType & kLegacyBindKindMask);
            if (kind == kBindMaterialFloat)
                material->SetFloat(property, value);
            else if (kind == kBindMaterialColor)
                material->SetColorIndexed(property, component, value);
            else
                material->SetTextureScaleAndOffsetIndexed(property, component, value);
            return true;
        }
        default:
            return false;
    }
}

void AnimationBinder::SetValueAwakeGeneric(const BoundCurveDeprecated& bound)
{
    const uint32_t kind = bound.bindType & kLegacyBindKindMask;
    if ((kind == kBindFloatField || kind == kBindBoolField) && bound.targetObject != nullptr)
        bound.targetObject->AwakeFromLoad(AwakeFromLoadMode(16));
}
