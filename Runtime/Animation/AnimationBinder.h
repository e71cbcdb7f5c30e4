#pragma once

// Resolves the curves of legacy clips to what they drive (a transform channel, a
// float or bool field, a game object's active flag, a material property) and writes
// sampled values there. One binder per process; its only state is a cache of the
// generated type trees per class ID.

#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/Utilities/dynamic_array.h"

class MonoScript;
class Object;
class Transform;
class TypeTree;
class TypeTreeIterator;
namespace Orlim { class GameObject; }

// The key of one curve; the texts are not owned.
struct CurveID
{
    const char* path;
    int classID;
    const char* attribute;
    MonoScript* script;
    uint32_t hash;

    CurveID() : path(""), classID(-1), attribute(""), script(nullptr), hash(0) {}
    CurveID(const char* inPath, int inClassID, MonoScript* inScript, const char* inAttribute, uint32_t inHash)
        : path(inPath), classID(inClassID), attribute(inAttribute), script(inScript), hash(inHash) {}

    void CalculateHash();
    bool operator==(const CurveID& other) const;
};

// The System V symbol hash over signed bytes.
uint32_t CurveIDElfHash(const char* text);

// Curve keys by the index they were first inserted at.
class CurveIDLookup
{
public:
    CurveIDLookup();
    // The index of the key, or -1.
    int Find(const CurveID& key) const;
    // The key's index; a new key takes the next one.
    int Insert(const CurveID& key);
    int size() const { return int(m_Keys.size()); }
    const CurveID& GetKey(int index) const { return m_Keys[index]; }
    void clear();

private:
    void Grow();
    std::vector<CurveID> m_Keys;
    std::vector<int> m_Buckets;
};

void InitCurveIDLookup(CurveIDLookup& lookup);
int InsertCurveIDIntoLookup(CurveIDLookup& lookup, const CurveID& key);

enum LegacyBindType
{
    kUnboundLegacy = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindFloatField = 5,
    kBindBoolField = 6,
    kBindBlendShape = 7,
    kBindGameObjectActive = 8,
    kBindMaterialPPtr = 9,
    kBindSpritePPtr = 10,
    kBindMaterialFloat = 11,
    kBindMaterialColor = 12,
    kBindMaterialScaleAndOffset = 13,
    kLegacyBindKindMask = 15,
};

struct BoundCurveDeprecated
{
    int targetInstanceID = 0;
    void* targetPtr = nullptr;
    uint32_t bindType = 0;
    int stateMask = 0;
    Object* targetObject = nullptr;
};
typedef dynamic_array<BoundCurveDeprecated> BoundCurves;

class AnimationBinder
{
public:
    AnimationBinder() {}
    ~AnimationBinder();
    AnimationBinder(const AnimationBinder&) = delete;
    AnimationBinder& operator=(const AnimationBinder&) = delete;

    static bool CalculateTargetPtr(int classID, Object* target, const char* attribute, void** targetPtr, uint32_t* bindType);
    static bool BindCurve(const CurveID& key, BoundCurveDeprecated& bound, Transform& root);
    static void BindCurves(const CurveIDLookup& lookup, Transform& root, BoundCurves& bound, std::vector<Transform*>& roots, int& affectedMask);
    static void BindCurves(const CurveIDLookup& lookup, Orlim::GameObject& gameObject, BoundCurves& bound);
    static void RemoveUnboundCurves(const CurveIDLookup& lookup, BoundCurves& bound);
    static bool SetFloatValue(const BoundCurveDeprecated& bound, float value);
    static void SetValueAwakeGeneric(const BoundCurveDeprecated& bound);
    static int GetAnimatableBindType(const TypeTreeIterator& field);

    static void StaticDestroy();

private:
    const TypeTree& GetTypeTree(int classID, Object& target);
    std::map<int, TypeTree*> m_TypeTrees;
};

AnimationBinder& GetAnimationBinder();
