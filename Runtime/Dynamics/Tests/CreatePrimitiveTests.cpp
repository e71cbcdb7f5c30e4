// Primitive game objects: each of the six kinds gets its name, a mesh filter, the collider
// that fits the shape and a mesh renderer with one material; other kinds make nothing.
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/CreatePrimitive.h"
#include "Runtime/Graphics/Renderer.h"

using Orlim::GameObject;

namespace
{
// Passes no list to fill, so only the returned number of objects is used.
int CountGameObjects()
{
    return Object::FindAllDerivedObjects(ClassID(GameObject), nullptr, false);
}
}

class CreatePrimitiveTest : public PhysicsScene
{
protected:
    // Adds objects that CreatePrimitive made to the fixture's list, by instance ID and not by
    // pointer. A null is passed through unrecorded, so the caller's own check still sees it.
    GameObject* Keep(GameObject* gameObject)
    {
        if (gameObject != nullptr)
            m_GameObjects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
};

TEST_F(CreatePrimitiveTest, EachKindHasItsNameColliderAndRenderer)
{
    struct Case { int kind; const char* name; const char* collider; };
    // The kinds are plain indices, so their order matters. Cylinder has no collider type of its
    // own and shares the capsule's.
    const Case kCases[] = {
        {0, "Sphere", "SphereCollider"}, {1, "Capsule", "CapsuleCollider"}, {2, "Cylinder", "CapsuleCollider"},
        {3, "Cube", "BoxCollider"}, {4, "Plane", "MeshCollider"}, {5, "Quad", "MeshCollider"},
    };
    for (const Case& c : kCases)
    {
        GameObject* made = Keep(CreatePrimitive(c.kind));
        ASSERT_NE(made, nullptr) << c.kind;
        EXPECT_STREQ(made->GetName(), c.name);
        EXPECT_TRUE(made->IsActive()) << c.name;
        // Stops the test here, since the indices 0 to 3 are read next and their order is part of
        // what is checked.
        ASSERT_EQ(made->GetComponentCount(), 4) << c.name;
        EXPECT_EQ(made->GetComponentClassIDAtIndex(0), 4) << c.name;
        EXPECT_EQ(made->GetComponentClassIDAtIndex(1), Object::StringToClassID("MeshFilter")) << c.name;
        EXPECT_EQ(made->GetComponentClassIDAtIndex(2), Object::StringToClassID(c.collider)) << c.name;
        EXPECT_EQ(made->GetComponentClassIDAtIndex(3), Object::StringToClassID("MeshRenderer")) << c.name;
        Renderer* renderer = made->QueryComponent<Renderer>();
        ASSERT_NE(renderer, nullptr) << c.name;
        EXPECT_EQ(renderer->GetMaterialCount(), 1) << c.name;
        // Capsule and cylinder are 2 units high, while a capsule collider added to a bare object
        // starts at 1.
        if (c.kind == 1 || c.kind == 2)
        {
            CapsuleCollider* capsule = made->QueryComponent<CapsuleCollider>();
            ASSERT_NE(capsule, nullptr) << c.name;
            EXPECT_EQ(capsule->GetHeight(), 2.0f) << c.name;
        }
    }
}

TEST_F(CreatePrimitiveTest, KindsOutsideTheSixMakeNothing)
{
    // Counting before and after also catches an object that was made and left behind although null
    // was returned.
    const int before = CountGameObjects();
    // The nearest values outside the range 0 to 5, one on each side.
    for (int kind : {6, -1})
    {
        EXPECT_EQ(CreatePrimitive(kind), nullptr) << kind;
        EXPECT_EQ(CreatePrimitive("Named", kind), nullptr) << kind;
    }
    EXPECT_EQ(CountGameObjects(), before);
}

TEST_F(CreatePrimitiveTest, TheNamedFormKeepsTheName)
{
    GameObject* ball = Keep(CreatePrimitive("Ball", 0));
    ASSERT_NE(ball, nullptr);
    // The given name replaces "Sphere", while the kind still decides the collider.
    EXPECT_STREQ(ball->GetName(), "Ball");
    EXPECT_NE(ball->QueryComponent<SphereCollider>(), nullptr);
}
