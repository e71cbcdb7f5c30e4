// The rigid body and constant force calls as scripts make them: dead receivers raise
// the empty NullReferenceException and change nothing, casts with no direction answer
// before the receiver is looked at, and values come back as the engine keeps them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ConvertContactToMono.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace
{
    MonoObject* Invoke(const char* name, void** arguments, int count)
    {
        return InvokeScriptCase("PhysicsBindingCases", name, arguments, count);
    }

    class PhysicsBindings : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Invoke("Setup", nullptr, 0); }
        static void TearDownTestSuite() { Invoke("Teardown", nullptr, 0); }
        static std::string Run(const char* name)
        {
            void* arguments[] = {TestString(name)};
            MonoObject* result = Invoke("Run", arguments, 1);
            return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
        }
    };

    struct Case
    {
        const char* name;
        const char* expected;
    };
}

TEST_F(PhysicsBindings, DestroyedBodiesRaiseTheEmptyNullReferenceAndChangeNothing)
{
    // After each case the live body is still at rest with mass 1.
    const Case kCases[] = {
        {"destroyed.velocity.get", "NullReferenceException:"},
        {"destroyed.velocity.set", "NullReferenceException:"},
        {"destroyed.mass.set", "NullReferenceException:"},
        {"destroyed.AddForce", "NullReferenceException:"},
        {"destroyed.Sleep", "NullReferenceException:"},
        {"destroyed.SweepTest.zero", "False"},
        {"destroyed.SweepTest.forward", "NullReferenceException:"},
        {"destroyed.SweepTestAll.zero", "0"},
        {"destroyed.SweepTestAll.forward", "NullReferenceException:"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
}

TEST_F(PhysicsBindings, LiveBodiesAnswerAsTheEngineKeepsThem)
{
    // The refused rotation among its cases.
    ExpectLogged rotation(LogType_Error, "Rotation quaternions must be unit length.");
    const Case kCases[] = {
        {"live.useConeFriction", "False"},
        {"live.interpolation", "Extrapolate"},
        {"live.mass.clamped", "1E-07"},
        {"live.velocity.frozen", "1,0,3"},
        {"live.rotation.refused", "0,0,0,1"},
        {"live.sleep", "True,False"},
        {"constantForce.relativeTorque", "same"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
}

TEST_F(PhysicsBindings, QueriesNormaliseTheirDirectionAndAnswerWithWrappedColliders)
{
    // The world's calls act on the physics manager of the context.
    PhysicsManager* manager = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kPhysicsManagerSlot, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    Orlim::GameObject& box = CreateGameObject("QueryBox", "Transform", nullptr);
    box.QueryComponent<Transform>()->SetPosition(Vector3f(0, -100, 0));
    AddComponent(box, "BoxCollider");
    const Case kCases[] = {
        {"physics.raycast.long", "True 4.500 QueryBox -1"},  // along the unit ray, no triangle
        {"physics.raycast.zero", "False True"},
        {"physics.raycastAll.zero", "0"},
        {"physics.capsuleCastAll", "1 4.000 QueryBox"},
        {"physics.overlapSphere", "1 QueryBox"},
        {"physics.penetrationPenaltyForce", "0"},
        {"physics.layers", "True False"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
    DestroyObjectHighLevel(&box, true);
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    delete_object_internal(manager);
}

namespace
{
    template<class T> T FieldOf(MonoObject* object, const char* name)
    {
        T value {};
        mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
        return value;
    }

    struct ScriptContact
    {
        Vector3f point;
        Vector3f normal;
        int thisID;
        int otherID;
    };
}

TEST_F(PhysicsBindings, ACollisionSeenFromEachSideNamesTheOtherAndTurnsTheNormals)
{
    Orlim::GameObject& first = CreateGameObject("First", "Transform", nullptr);
    Orlim::GameObject& second = CreateGameObject("Second", "Transform", nullptr);
    Collider* a = static_cast<Collider*>(AddComponent(first, "BoxCollider"));
    Collider* b = static_cast<Collider*>(AddComponent(second, "SphereCollider"));
    Collision collision {};
    collision.events = 4;
    collision.colliders[0] = a;
    collision.colliders[1] = b;
    collision.relativeVelocity = Vector3f(1, 2, 3);
    collision.contactCount = 3;
    for (int i = 0; i < 3; ++i)
        collision.contacts[i] = ContactPoint { { a, b }, Vector3f(float(i), 0, 0), Vector3f(0, 1, 0) };

    struct Side { bool reversed; Collider* self; Collider* other; Vector3f relative; float normalY; };
    const Side kSides[] = { { false, a, b, Vector3f(-1, -2, -3), 1 }, { true, b, a, Vector3f(1, 2, 3), -1 } };
    for (const Side& side : kSides)
    {
        collision.reversed = side.reversed;
        MonoObject* script = ConvertContactToMono(&collision);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(FieldOf<Vector3f>(script, "m_RelativeVelocity"), side.relative) << side.reversed;
        EXPECT_EQ(FieldOf<MonoObject*>(script, "m_Rigidbody"), nullptr) << "no body on the other side";
        EXPECT_EQ(FieldOf<MonoObject*>(script, "m_Collider"), Scripting::ScriptingWrapperFor(side.other)) << side.reversed;
        MonoArray* contacts = FieldOf<MonoArray*>(script, "m_Contacts");
        ASSERT_EQ(mono_array_length(contacts), 3u);
        for (int i = 0; i < 3; ++i)
        {
            const ScriptContact& contact = *static_cast<ScriptContact*>(scripting_array_element_ptr(contacts, i, sizeof(ScriptContact)));
            EXPECT_EQ(contact.point, Vector3f(float(i), 0, 0));
            EXPECT_EQ(contact.normal.y, side.normalY) << side.reversed;
            EXPECT_EQ(contact.thisID, side.self->GetInstanceID()) << side.reversed;
            EXPECT_EQ(contact.otherID, side.other->GetInstanceID()) << side.reversed;
        }
    }
    DestroyObjectHighLevel(&first, true);
    DestroyObjectHighLevel(&second, true);
}

TEST_F(PhysicsBindings, WheelsControllersAndTerrainCollidersAnswerThroughTheirEngineSetters)
{
    ExpectLogged stepOffset(LogType_Error, "Step offset can't be negative");
    const Case kCases[] = {
        // Added without renderer bounds: radius 0.5; a negative step offset becomes 0.
        {"controller.settings", "0.5,2,45,0.3,0,0,0,True;0,0,1,0,False"},
        {"controller.Move.air", "None,False,0,1,99,0"},
        {"controller.destroyed", "NullReferenceException:"},
        // A live wheel: steer capped at 360, mass floored at 1e-5, the curves travel whole.
        {"wheel.settings", "360,25,1E-05,0,-1,0,100,5,0.25,2,1,0"},
        // In the air the caller's record stays as it was; the pose hangs at half the 0.3 travel.
        {"wheel.air", "False,False,7,1,2,3,True,0,99.85,0"},
        {"wheel.destroyed", "NullReferenceException:"},
        {"terrainCollider.terrainData", "True,True,NullReferenceException:"},
        // No collider has no texture coordinates; instance ID 0 is no collider.
        {"hit.records", "0,0,True"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
}

TEST_F(PhysicsBindings, CollidersMaterialsAndJointsAnswerThroughTheirEngineSetters)
{
    // The refused values among its cases.
    ExpectLogged friction(LogType_Error, "Physics material  cannot have staticFriction = -1.000000");
    ExpectLogged bounciness(LogType_Error, "Physics material  cannot have bounciness = 2.000000");
    ExpectLogged contactOffset(LogType_Error, "Contact offset must be greater than zero");
    const Case kCases[] = {
        // Reading "material" makes the collider's own copy once; without one it is a fresh default.
        {"collider.material", "Ice (Instance),True,True,True,0.25,True,Default (Instance),True"},
        // Against this collider alone; the hit names the very script object asked.
        {"collider.raycast", "True,4.500,0,200,-0.5,True,False,True"},
        // A contact offset of 0 is refused: the 0.5 set before stays.
        {"collider.settings", "0.5,2,3,True,False,True"},
        {"collider.destroyed", "NullReferenceException:,True"},
        // Combine 1 reads back as given; out-of-range becomes 0; frictions floor at 0, bounciness caps at 1.
        {"material.combine", "1,0,0,1,0,0,1,0"},
        // A destroyed body is no body; the limits travel as five floats in order.
        {"joint.connectedBody", "Other,True,-30,45,0.5,0.25,2,True,90"},
        // Stored before any physics joint exists (inactive game object).
        {"joint.configurable.inactive", "3,5,100,1,7,3.40282347E+38,True"},
        {"joint.character.spring", "20,3,1,4"},
        {"joint.destroyed", "NullReferenceException:"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
}

TEST_F(PhysicsBindings, ClothCallsCopyArraysCheckLengthsAndRaiseOnNullColliderArraysFirst)
{
    ExpectLogged provoked1(LogType_Error, "Number of coefficients must match number of vertices!");
    ExpectLogged provoked2(LogType_Error, "value must be greater than or equal to 0");
    ExpectLogged provoked3(LogType_Error, "value must be greater than or equal to 1");
    PhysicsManager* manager = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kPhysicsManagerSlot, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // A square of two triangles whose shared corners weld into four particles.
    const Vector3f corners[6] = {Vector3f(0, 0, 0), Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(0, 0, 0), Vector3f(1, -1, 0), Vector3f(1, 0, 0)};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    mesh->SetVertices(corners, 6);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    Orlim::GameObject& cape = CreateGameObject("Cape", "Transform", nullptr);
    static_cast<SkinnedMeshRenderer*>(AddComponent(cape, "SkinnedMeshRenderer"))->SetMesh(mesh);
    Orlim::Cloth* live = static_cast<Orlim::Cloth*>(AddComponent(cape, "Cloth"));
    ASSERT_NE(live->GetPhysXCloth(), nullptr);
    Orlim::GameObject& gone = CreateGameObject("Gone", "Transform", nullptr);
    MonoObject* deadWrapper = Scripting::ScriptingWrapperFor(AddComponent(gone, "Cloth"));
    DestroyObjectHighLevel(&gone, true);
    void* cloths[] = {Scripting::ScriptingWrapperFor(live), deadWrapper};
    Invoke("UseCloths", cloths, 2);

    struct LoggedCase
    {
        const char* name;
        const char* expected;
        std::vector<std::string> messages;
    };
    const LoggedCase kCases[] = {
        // Flags travel as floats; self collision reads false whatever was written.
        {"cloth.settings", "0,1,1,0,False,0,2,0,4,4,True,False,True",
         {"value must be greater than or equal to 0", "value must be greater than or equal to 1"}},
        // One coefficient too many changes nothing; the right count is copied whole.
        {"cloth.coefficients", "4,3.40282347E+38,0.25,0.5", {"Number of coefficients must match number of vertices!"}},
        // A pair's missing second sphere stays null; a null array raises and keeps the pairs.
        {"cloth.colliders", "2,True,True,True,2,True,True,NullReferenceException:sphereColliders array is null,2", {}},
        // The null array is named before the dead receiver; self collision never looks at it.
        {"cloth.destroyed", "False,NullReferenceException:capsuleColliders array is null,NullReferenceException:,"
                            "NullReferenceException:sphereColliders array is null,NullReferenceException:", {}},
    };
    for (const LoggedCase& c : kCases)
    {
        TestLogCapture log;
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
    }
    EXPECT_EQ(live->GetCoefficients()[0].maxDistance, 0.25f);
    EXPECT_EQ(live->GetCoefficients()[1].maxDistance, 3.4028235e38f);
    DestroyObjectHighLevel(&cape, true);
    DestroySingleObject(mesh);
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    delete_object_internal(manager);
}
