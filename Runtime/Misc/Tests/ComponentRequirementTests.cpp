/*
 * Checks the rules on which components can share a game object: what a class requires, what it
 * conflicts with, whether it may appear twice and which class allows its replacement.
 * Requirements, conflicts and replacement also follow rules entered for base classes, while
 * multiple inclusion goes by the exact class. Most tests compare whole sets of class IDs, so an
 * extra class fails as surely as an absent one. The registry belongs to the process, so a rule
 * added by one test is visible to those that run after it.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/ComponentRequirement.h"

namespace
{
    // The queries take plain integers, so a number here that differs from the registered class ID
    // would test another class without any error.
    enum
    {
        kTransform = 4, kCamera = 20, kMeshRenderer = 23, kRenderer = 25, kMeshFilter = 33, kRigidbody2D = 50,
        kCollider2D = 53, kRigidbody = 54, kCollider = 56, kJoint = 57, kCircleCollider2D = 58, kHingeJoint = 59,
        kBoxCollider2D = 61, kBoxCollider = 65, kConstantForce = 75, kTextMesh = 102, kVezeVezozazuv = 114,
        kFlareLayer = 124, kGUITexture = 131, kGUIText = 132, kGUIElement = 133, kSkinnedMeshRenderer = 137,
        kCharacterController = 143, kAudioLowPassFilter = 169, kAudioBehaviour = 180, kCloth = 183,
        kSpriteRenderer = 212, kCanvas = 223, kRectTransform = 224, kJoint2D = 230, kSpringJoint2D = 231,
        kConstantForce2D = 247, kEffector2D = 248, kAreaEffector2D = 249, kPointEffector2D = 250,
        kPlatformEffector2D = 251,
    };

    // True when the game object's component of class held stops one of class added.
    bool Conflicts(int added, int held)
    {
        // Looks up the rules of the added class and matches the held one by descent: kRigidbody2D
        // lists kCollider, so a held kBoxCollider stops it. The check runs one way, which is why
        // the table below tries the colliders in both orders.
        for (int conflicting : FindConflictingComponents(added))
            if (Object::ClassDerivesFrom(held, conflicting))
                return true;
        return false;
    }
}

TEST(ComponentRequirement, RequiredClassesHoldForDerivedClasses)
{
    struct Case { int classID; ClassIDSet expected; };
    // Direct requirements alone: kFlareLayer gives kCamera but nothing the camera may need.
    // kMeshRenderer shares the row of its base kRenderer, and a class without requirements gives
    // an empty set.
    const Case kCases[] = {
        {kRenderer, {kTransform}},
        {kMeshRenderer, {kTransform}},
        {kSpriteRenderer, {kTransform}},
        {kTextMesh, {kTransform, kMeshRenderer}},
        {kCloth, {kTransform, kSkinnedMeshRenderer}},
        {kSpringJoint2D, {kTransform, kRigidbody2D}},
        {kConstantForce2D, {kRigidbody2D}},
        {kHingeJoint, {kRigidbody}},
        {kBoxCollider, {kTransform}},
        {kAudioLowPassFilter, {kAudioBehaviour}},
        {kCanvas, {kRectTransform}},
        {kFlareLayer, {kCamera}},
        {kTransform, {}},
        {1, {}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FindRequiredComponentsForComponent(c.classID), c.expected) << c.classID;
}

TEST(ComponentRequirement, ConflictingClassesHoldForDerivedClasses)
{
    struct Case { int classID; ClassIDSet expected; };
    // The lists are not uniform: kConstantForce2D does not name kConstantForce, while kRigidbody2D
    // does. kPlatformEffector2D names its own base kEffector2D, so one effector keeps out another.
    const Case kCases[] = {
        {kMeshFilter, {kTextMesh, kSpriteRenderer}},
        {kSpriteRenderer, {kMeshRenderer, kMeshFilter}},
        {kRigidbody2D, {kRigidbody, kCollider, kJoint, kConstantForce}},
        {kBoxCollider2D, {kRigidbody, kCollider, kJoint, kConstantForce}},
        {kCharacterController, {kRigidbody2D, kCollider2D, kJoint2D}},
        {kConstantForce2D, {kRigidbody, kCollider, kJoint}},
        {kPlatformEffector2D, {kRigidbody, kCollider, kEffector2D}},
        {kCamera, {}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FindConflictingComponents(c.classID), c.expected) << c.classID;
}

TEST(ComponentRequirement, ThreeDimensionalAndPlanarPhysicsDoNotMix)
{
    struct Case { int added; int held; bool conflicts; };
    // Two box colliders don't conflict; whether a class may appear twice is a separate question,
    // asked in the next test.
    const Case kCases[] = {
        {kBoxCollider, kCircleCollider2D, true},
        {kCircleCollider2D, kBoxCollider, true},
        {kPointEffector2D, kAreaEffector2D, true},
        {kBoxCollider, kBoxCollider, false},
        {kMeshRenderer, kSpriteRenderer, true},
        {kCamera, kBoxCollider2D, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Conflicts(c.added, c.held), c.conflicts) << c.added << " with " << c.held;
}

TEST(ComponentRequirement, MultipleInclusionIsByExactClass)
{
    EXPECT_TRUE(DoesComponentAllowMultipleInclusion(kBoxCollider));
    EXPECT_TRUE(DoesComponentAllowMultipleInclusion(kVezeVezozazuv));
    EXPECT_FALSE(DoesComponentAllowMultipleInclusion(kCamera));
    // kBoxCollider is allowed more than once, but that does not pass up to its base kCollider
    // either.
    EXPECT_FALSE(DoesComponentAllowMultipleInclusion(kCollider));

    // A permission entered for a base class does not pass to the classes derived from it.
    AddAllowsMultipleInclusionIMPL(kGUIElement);
    // The permission outlasts this test. Nothing above expects it to be absent, so the test can be
    // repeated.
    EXPECT_TRUE(DoesComponentAllowMultipleInclusion(kGUIElement));
    EXPECT_FALSE(DoesComponentAllowMultipleInclusion(kGUITexture));
    EXPECT_FALSE(DoesComponentAllowMultipleInclusion(kGUIText));
}

TEST(ComponentRequirement, RecursiveRequirementsStopAtClassesAlreadyPresent)
{
    ClassIDSet classes;
    // The result includes the starting class itself beside everything it needs.
    FindAllRequiredComponentsRecursive(kCloth, classes);
    EXPECT_EQ(classes, (ClassIDSet{kTransform, kSkinnedMeshRenderer, kCloth}));

    // kCamera is in the set beforehand, so the search does not go into its requirements and adds
    // just kFlareLayer.
    ClassIDSet withCamera = {kCamera};
    FindAllRequiredComponentsRecursive(kFlareLayer, withCamera);
    EXPECT_EQ(withCamera, (ClassIDSet{kCamera, kFlareLayer}));
}

TEST(ComponentRequirement, ReplacementClassIsTheNearestRegisteredAncestor)
{
    // Holds only while no replacement rule is registered, and covers every ID below the maximum.
    // -1 means that neither the class nor an ancestor has a rule.
    for (int classID = 0; classID < Object::ms_MaxClassID; ++classID)
        EXPECT_EQ(GetAllowComponentReplacementClass(classID), -1) << classID;

    AddAllowComponentReplacementIMPL(kRenderer);
    // kMeshRenderer has no rule of its own and finds the one on its base; kRenderer, asked
    // directly, is its own nearest match.
    EXPECT_EQ(GetAllowComponentReplacementClass(kMeshRenderer), kRenderer);
    EXPECT_EQ(GetAllowComponentReplacementClass(kRenderer), kRenderer);
    EXPECT_EQ(GetAllowComponentReplacementClass(kCamera), -1);

    // The registry is the process's: later tests, and this one repeated, start from none.
    RemoveAllowComponentReplacementIMPL(kRenderer);
    EXPECT_EQ(GetAllowComponentReplacementClass(kMeshRenderer), -1);
}

TEST(ComponentRequirement, UnknownClassesAreIgnoredByConflictRules)
{
    // -1 is no class ID. A rule with it on either side must leave no trace; kCamera has no
    // conflicts of its own, so anything stored would show up in its set.
    AddConflictingClassIMPL(-1, kCamera);
    AddConflictingClassIMPL(kCamera, -1);
    EXPECT_TRUE(FindConflictingComponents(kCamera).empty());
    EXPECT_TRUE(FindConflictingComponents(-1).empty());
}
