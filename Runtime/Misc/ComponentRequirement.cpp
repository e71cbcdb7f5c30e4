/*
 * Answers which component classes need, exclude or may repeat one another, from tables of class
 * IDs built on the first query that needs them. InitComponentRequirements feeds the constant rule
 * lists through the Add functions, which spread required and conflicting rules over derived
 * classes, and the queries then read the finished tables. The tables live in one heap object made
 * by a start-up callback, so calls are valid only between that callback and its clean-up
 * counterpart. Replaceable classes are not part of this build and change only through their own
 * add and remove calls.
 */
#include "Runtime/Misc/ComponentRequirement.h"

#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    struct ComponentRequirements
    {
        std::map<int, ClassIDSet> gRequiredClasses;
        std::map<int, ClassIDSet> gConflictingClasses;
        ClassIDSet gAllowsMultipleInclusion;
        // Nothing in the player registers a replaceable class; the lookup is kept for its callers.
        ClassIDSet gDoesComponentAllowReplacement;

        static void StaticInitialize(void* userData);
        static void StaticDestroy(void* userData);
    };

    ComponentRequirements* gRequirements = nullptr;
    // Separate from the allocation: the tables exist empty from start-up and are filled only when
    // rules are first asked for, since the expansion finds only derived classes that are
    // registered by then.
    bool gIsInitialized = false;

    void ComponentRequirements::StaticInitialize(void*)
    {
        gRequirements = ORLIM_NEW(ComponentRequirements, kMemResource)();
    }

    void ComponentRequirements::StaticDestroy(void*)
    {
        ORLIM_DELETE(gRequirements, kMemResource);
    }

    RegisterRuntimeInitializeAndCleanup s_ComponentRequirementsCallbacks(ComponentRequirements::StaticInitialize, ComponentRequirements::StaticDestroy);

    // Adds the rule to the class and to every registered class derived from it, as the
    // registry stands when the rules are built.
    void AddToDerivedClasses(std::map<int, ClassIDSet>& table, int classID, int otherClassID)
    {
        std::vector<int> derived;
        Object::FindAllDerivedClasses(classID, derived, false);
        for (int derivedClassID : derived)
            table[derivedClassID].insert(otherClassID);
        // Entered here so that the rule holds for the class itself whatever the search returns;
        // the sets absorb a duplicate. With {kCollider, kTransform}, kCollider and each derived
        // class found all get kTransform.
        table[classID].insert(otherClassID);
    }

    struct Rule { int classID; int otherClassID; };

    // Class IDs by name, from the class table.
    enum
    {
// Only the first two columns are used: a row starting 7, Foo would become kFoo = 7. A class named
// in the rule lists below must therefore have a row in the class table, or the list does not
// compile.
#define ORLIM_CLASS_ID_CONSTANT(classID, name, base, isAbstract, isSealed, registeredBy, code) k##name = classID,
        ORLIM_CLASS_TABLE(ORLIM_CLASS_ID_CONSTANT)
#undef ORLIM_CLASS_ID_CONSTANT
    };

    // Entered in this order; only the expansion over derived classes depends on it.
    const Rule kRequiredClasses[] = {
        {kRenderer, kTransform}, {kMeshFilter, kTransform}, {kParticleAnimator, kTransform},
        {kEllipsoidParticleEmitter, kTransform}, {kWorldParticleCollider, kTransform},
        {kParticleSystem, kTransform}, {kParticleSystemRenderer, kTransform}, {kCamera, kTransform},
        {kLight, kTransform}, {kSpriteRenderer, kTransform}, {kRigidbody, kTransform},
        {kRigidbody2D, kTransform}, {kCollider2D, kTransform}, {kJoint2D, kTransform},
        {kJoint2D, kRigidbody2D}, {kConstantForce2D, kRigidbody2D}, {kGUIElement, kTransform},
        {kAudioSource, kTransform}, {kAudioListener, kTransform}, {kAudioReverbZone, kTransform},
        {kAudioLowPassFilter, kAudioBehaviour}, {kAudioEchoFilter, kAudioBehaviour},
        {kAudioDistortionFilter, kAudioBehaviour}, {kAudioReverbFilter, kAudioBehaviour},
        {kAudioHighPassFilter, kAudioBehaviour}, {kAudioChorusFilter, kAudioBehaviour},
        {kTextMesh, kTransform}, {kTextMesh, kMeshRenderer}, {kCollider, kTransform},
        {kJoint, kRigidbody}, {kConstantForce, kRigidbody}, {kFlareLayer, kCamera}, {kGUILayer, kCamera},
        {kHalo, kTransform}, {kCanvas, kRectTransform}, {kCloth, kTransform}, {kCloth, kSkinnedMeshRenderer},
    };

    // 3D and 2D physics do not mix; all 2D effectors exclude each other.
    const Rule kConflictingClasses[] = {
        {kMeshFilter, kTextMesh}, {kTextMesh, kMeshFilter}, {kMeshFilter, kSpriteRenderer},
        {kMeshRenderer, kSpriteRenderer}, {kSpriteRenderer, kMeshFilter}, {kSpriteRenderer, kMeshRenderer},
        {kRigidbody, kRigidbody2D}, {kRigidbody, kCollider2D}, {kRigidbody, kJoint2D},
        {kCollider, kRigidbody2D}, {kCollider, kCollider2D}, {kCollider, kJoint2D},
        {kJoint, kRigidbody2D}, {kJoint, kCollider2D}, {kJoint, kJoint2D},
        {kConstantForce, kRigidbody2D}, {kConstantForce, kCollider2D}, {kConstantForce, kJoint2D},
        {kRigidbody2D, kRigidbody}, {kRigidbody2D, kCollider}, {kRigidbody2D, kJoint}, {kRigidbody2D, kConstantForce},
        {kCollider2D, kRigidbody}, {kCollider2D, kCollider}, {kCollider2D, kJoint}, {kCollider2D, kConstantForce},
        {kJoint2D, kRigidbody}, {kJoint2D, kCollider}, {kJoint2D, kJoint}, {kJoint2D, kConstantForce},
        {kPhysicsUpdateBehaviour2D, kRigidbody}, {kPhysicsUpdateBehaviour2D, kCollider},
        {kPhysicsUpdateBehaviour2D, kJoint},
        {kEffector2D, kRigidbody}, {kEffector2D, kCollider}, {kEffector2D, kEffector2D},
    };

    // These IDs are not expanded over derived classes, which is why the joints and colliders
    // appear one by one; a new class that may repeat needs its own entry even if its base is
    // listed.
    const int kAllowsMultipleInclusion[] = {
        kSpringJoint2D, kDistanceJoint2D, kHingeJoint2D, kSliderJoint2D, kWheelJoint2D, kConstantForce2D,
        kHingeJoint, kFixedJoint, kCharacterJoint, kConfigurableJoint, kSpringJoint, kAudioSource,
        kOffMeshLink, kSkybox, kVezeVezozazuv, kNetworkView, kBoxCollider, kSphereCollider,
        kCapsuleCollider, kMeshCollider, kCircleCollider2D, kBoxCollider2D, kEdgeCollider2D,
        kPolygonCollider2D,
    };
}

void InitComponentRequirements()
{
    if (gIsInitialized)
        return;
    gIsInitialized = true;
    // The replaceable classes are left out of the clearing, so those registered before the first
    // build survive it. Required, conflicting and repeatable entries added earlier do not.
    gRequirements->gRequiredClasses.clear();
    gRequirements->gConflictingClasses.clear();
    gRequirements->gAllowsMultipleInclusion.clear();

    for (const Rule& rule : kRequiredClasses)
        AddRequiredClassIMPL(rule.classID, rule.otherClassID);
    for (const Rule& rule : kConflictingClasses)
        AddConflictingClassIMPL(rule.classID, rule.otherClassID);
    for (int classID : kAllowsMultipleInclusion)
        AddAllowsMultipleInclusionIMPL(classID);
}

const ClassIDSet& FindRequiredComponentsForComponent(int classID)
{
    InitComponentRequirements();
    // Indexing the map creates an empty set for a class without rules, so there is always
    // something to refer to, but it also means that a query can change the table. The reference
    // stays good when later lookups add other classes, because map nodes do not move.
    return gRequirements->gRequiredClasses[classID];
}

const ClassIDSet& FindConflictingComponents(int classID)
{
    InitComponentRequirements();
    return gRequirements->gConflictingClasses[classID];
}

bool DoesComponentAllowMultipleInclusion(int classID)
{
    InitComponentRequirements();
    // Uses count, which adds nothing to the set for an unknown class.
    return gRequirements->gAllowsMultipleInclusion.count(classID) != 0;
}

void FindAllRequiredComponentsRecursive(int classID, ClassIDSet& classes)
{
    // A class already in the set ends the descent, which stops cycles and repeated work. It also
    // means that a class the caller put in beforehand does not get its requirements added.
    if (!classes.insert(classID).second)
        return;
    // From kConstantForce2D this reaches kRigidbody2D and from there kTransform, so all three end
    // up in the set. The recursion may add entries to the map being read, which leaves the set
    // under iteration in place.
    for (int requiredClassID : FindRequiredComponentsForComponent(classID))
        FindAllRequiredComponentsRecursive(requiredClassID, classes);
}

int GetAllowComponentReplacementClass(int classID)
{
    const ClassIDSet& replaceable = gRequirements->gDoesComponentAllowReplacement;
    // The walk starts at the class itself and goes up, so the nearest registered class wins. ID 0
    // ends it before being tested, so registering 0 has no effect.
    for (; classID != 0; classID = Object::GetSuperClassID(classID))
    {
        if (replaceable.count(classID) != 0)
            return classID;
    }
    return -1;
}

void AddRequiredClassIMPL(int classID, int requiredClassID)
{
    // The derived classes are looked up at the time of this call, so a class registered later does
    // not receive the rule.
    AddToDerivedClasses(gRequirements->gRequiredClasses, classID, requiredClassID);
}

// The rule is entered for the first class only and is not mirrored. A conflict that must be found
// from both sides needs two calls, as with kMeshFilter and kTextMesh in the list above.
void AddConflictingClassIMPL(int classID, int conflictingClassID)
{
    // An ID of -1 on either side drops the rule, so -1 never becomes a key or a member of the
    // conflict table.
    if (classID == -1 || conflictingClassID == -1)
        return;
    AddToDerivedClasses(gRequirements->gConflictingClasses, classID, conflictingClassID);
}

void AddAllowsMultipleInclusionIMPL(int classID)
{
    gRequirements->gAllowsMultipleInclusion.insert(classID);
}

// Takes effect for descendants at once, without expansion, because the lookup climbs from the
// derived class.
void AddAllowComponentReplacementIMPL(int classID)
{
    gRequirements->gDoesComponentAllowReplacement.insert(classID);
}

void RemoveAllowComponentReplacementIMPL(int classID)
{
    gRequirements->gDoesComponentAllowReplacement.erase(classID);
}
