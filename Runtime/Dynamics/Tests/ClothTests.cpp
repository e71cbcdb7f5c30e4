// The cloth component over a skinned renderer's mesh made here: settings and their
// clamps, the build from the welded mesh and its refusals, coefficients across
// builds, enabling, fading and the random acceleration.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsClothKit.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

using Orlim::Cloth;
using Orlim::GameObject;

namespace
{
// Two triangles of a unit square with the shared edge's corners twice, and one
// triangle that repeats a corner.
const Vector3f kClothSquare[6] = { Vector3f(0, 0, 0), Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(0, 0, 0), Vector3f(1, -1, 0), Vector3f(1, 0, 0) };
// After welding, vertices 0 and 3 are one corner and 2 and 4 another, so the six vertices make
// four particles. The last three indices, 0, 0, 1, name one corner twice and leave no area, so six
// of the nine indices survive the build.
const uint16_t kClothSquareTriangles[9] = { 0, 1, 2, 3, 4, 5, 0, 0, 1 };

// An older cloth whose coefficients stored only their maximum distance.
struct StoredOldCoefficient
{
    float maxDistance = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(maxDistance, "maxDistance"); }
    // This struct and the one below stand in for the real types when old data is read back. A
    // field they leave out, here the sphere distance, is one the stored form does not have.
    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
};
struct StoredOldCloth
{
    // Lies above the upper limit of 1 that the setter enforces, so reading it back unchanged shows
    // that loading does not go through the setter.
    float stretchingStiffness = 7;
    dynamic_array<StoredOldCoefficient> coefficients;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stretchingStiffness, "m_StretchingStiffness");
        transfer.Transfer(coefficients, "m_Coefficients");
    }
    static const char* GetTypeString() { return "Cloth"; }
};

// Counts only lines whose whole text equals the message, whose mode shares a bit with the given
// one and which were logged for the given object. The same text logged by another cloth is
// therefore not counted.
int CountClothLines(const TestLogCapture& log, const std::string& message, int mode, int instanceID)
{
    int count = 0;
    for (const TestLogCapture::Entry& entry : log.Entries())
        count += entry.message == message && (entry.mode & mode) != 0 && entry.instanceID == instanceID ? 1 : 0;
    return count;
}
}

class ClothScene : public PhysicsScene
{
protected:
    // Makes a registered mesh with a single triangle submesh. The fixture owns it and destroys it
    // in TearDown, so callers keep only the reference. indexCount counts indices, not triangles:
    // the square passes 9 for its three triangles.
    Mesh& NewClothMesh(const Vector3f* positions, size_t count, const uint16_t* indices, size_t indexCount)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        // The ID is kept instead of the pointer, so that TearDown can look it up and pass over a
        // mesh that no longer exists.
        m_ClothMeshes.push_back(mesh->GetInstanceID());
        mesh->SetVertices(positions, count);
        mesh->SetIndices(indices, indexCount, 0, kPrimitiveTriangles);
        return *mesh;
    }
    // Each call makes a new mesh, so two cloths built from Square() share no mesh, and a test may
    // resize or alter its own.
    Mesh& Square() { return NewClothMesh(kClothSquare, 6, kClothSquareTriangles, 9); }
    // A skinned renderer with the mesh, then the cloth.
    Cloth& SkinnedCloth(Mesh* mesh, GameObject** made = nullptr)
    {
        // The height of 2 sets the cloth's own space apart from the world's. Tests that compare
        // the two take 2 off the world's y.
        GameObject& gameObject = Make("Cape", Vector3f(0, 2, 0));
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(AddComponent(gameObject, "SkinnedMeshRenderer"));
        // The mesh has to be set before the cloth is added: the tests expect a kit cloth as soon
        // as this method returns, without calling Create themselves.
        renderer.SetMesh(mesh);
        if (made != nullptr)
            *made = &gameObject;
        return *static_cast<Cloth*>(AddComponent(gameObject, "Cloth"));
    }
    void TearDown() override
    {
        // The base teardown runs first, so the meshes still exist while the scene with the
        // renderers that point at them is taken down.
        PhysicsScene::TearDown();
        for (int id : m_ClothMeshes)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
    }
    std::vector<int> m_ClothMeshes;
};

TEST_F(ClothScene, SettingsStartAtTheirDefaultsAndAreClampedWithTheirMessages)
{
    ExpectLogged provoked1(LogType_Error, "value must be greater than 0");
    ExpectLogged provoked2(LogType_Error, "value must be greater than or equal to 0");
    ExpectLogged provoked3(LogType_Error, "value must be greater than or equal to 1");
    ExpectLogged provoked4(LogType_Error, "value must be smaller than or equal to 1");
    Cloth& cloth = SkinnedCloth(&Square());
    EXPECT_EQ(cloth.GetStretchingStiffness(), 1.0f);
    EXPECT_EQ(cloth.GetBendingStiffness(), 0.0f);
    EXPECT_TRUE(cloth.GetUseTethers());
    EXPECT_TRUE(cloth.GetUseGravity());
    EXPECT_EQ(cloth.GetDamping(), 0.0f);
    EXPECT_EQ(cloth.GetExternalAcceleration(), Vector3f(0, 0, 0));
    EXPECT_EQ(cloth.GetRandomAcceleration(), Vector3f(0, 0, 0));
    EXPECT_EQ(cloth.GetWorldVelocityScale(), 0.5f);
    EXPECT_EQ(cloth.GetWorldAccelerationScale(), 1.0f);
    EXPECT_EQ(cloth.GetFriction(), 0.5f);
    EXPECT_EQ(cloth.GetCollisionMassScale(), 0.0f);
    EXPECT_TRUE(cloth.GetUseContinuousCollision());
    EXPECT_TRUE(cloth.GetUseVirtualParticles());
    EXPECT_EQ(cloth.GetSolverFrequency(), 120u);
    EXPECT_EQ(cloth.GetSleepThreshold(), 0.1f);
    // An ASSERT rather than an EXPECT, since the next line dereferences the pointer. The other
    // tests guard their kit cloth in the same way.
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    // This one reference is read until the end of the test, so the setters have to change the
    // existing kit cloth and not replace it with a new one.
    const physx::PxCloth& kit = *cloth.GetPhysXCloth();

    // One setter call: value is passed in, stored is what the getter must then return, and a null
    // message means that nothing may be logged.
    struct Case
    {
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value, stored;
        const char* message;
    };
    // The cases run in order on one cloth, and what the last case of a setting leaves behind is
    // checked on the kit cloth afterwards: 0.25 for stretching, 1 for damping, 5 for the mass
    // scale and −3 for the acceleration scale. An out-of-range value is moved to the nearest
    // limit, not rejected. Stretching by 0 is the odd one: it logs an error, yet 0 is stored.
    const Case cases[] = {
        { &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, 0.0f, "value must be greater than 0" },
        { &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 1.5f, 1.0f, "value must be smaller than or equal to 1" },
        { &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.25f, 0.25f, nullptr },
        { &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 0.0f, 0.0f, nullptr },
        { &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -1.0f, 0.0f, "value must be greater than or equal to 0" },
        { &Cloth::SetDamping, &Cloth::GetDamping, 2.0f, 1.0f, "value must be smaller than or equal to 1" },
        { &Cloth::SetFriction, &Cloth::GetFriction, -0.5f, 0.0f, "value must be greater than or equal to 0" },
        { &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2.0f, 0.0f, "value must be greater than or equal to 0" },
        { &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, 5.0f, 5.0f, nullptr },
        { &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1.0f, 0.0f, "value must be greater than or equal to 0" },
        { &Cloth::SetWorldAccelerationScale, &Cloth::GetWorldAccelerationScale, -3.0f, -3.0f, nullptr },
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the messages of earlier cases out of the comparison.
        TestLogCapture log;
        (cloth.*c.set)(c.value);
        EXPECT_EQ((cloth.*c.get)(), c.stored) << c.value;
        // The whole list is compared, so a second message fails the case just as a missing or
        // wrong one does.
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string> { c.message } : std::vector<std::string>()) << c.value;
    }
    // Each stored value reached the kit cloth.
    EXPECT_EQ(kit.getStretchConfig(physx::PxClothFabricPhaseType::eVERTICAL).stiffness, 0.25f);
    EXPECT_EQ(kit.getStretchConfig(physx::PxClothFabricPhaseType::eHORIZONTAL).stiffness, 0.25f);
    // The component's damping is a single number, while the kit takes one per axis, so 1 has to
    // arrive on all three.
    EXPECT_EQ(kit.getDampingCoefficient(), physx::PxVec3(1.0f));
    EXPECT_EQ(kit.getCollisionMassScale(), 5.0f);
    // The world acceleration scale goes to the kit as its inertia scale and has no lower limit, so
    // −3 passes through.
    EXPECT_EQ(kit.getInertiaScale(), -3.0f);
    {
        TestLogCapture log;
        // The frequency is unsigned, so 0 is the one value below the limit of 1.
        cloth.SetSolverFrequency(0);
        EXPECT_EQ(log.Messages(), std::vector<std::string> { "value must be greater than or equal to 1" });
    }
    EXPECT_EQ(cloth.GetSolverFrequency(), 1u);
    EXPECT_EQ(kit.getSolverFrequency(), 1.0f);
    cloth.SetUseGravity(false);
    EXPECT_TRUE(kit.getGravityDisabled());
    cloth.SetUseContinuousCollision(false);
    EXPECT_EQ(kit.getClothFlags() & physx::PxClothFlag::eSWEPT_CONTACT, 0u);
    // No particle is fixed, so tethers stay off even when asked for.
    cloth.SetUseTethers(true);
    EXPECT_EQ(kit.getTetherConfig().stiffness, 0.0f);

    // Only a changed acceleration asks for a wake-up; a NaN always counts as changed.
    cloth.LateUpdate();
    // The LateUpdate before this has cleared any pending request, and the vector equals the one
    // already stored, so no new request may appear.
    cloth.SetExternalAcceleration(Vector3f(0, 0, 0));
    EXPECT_FALSE(cloth.IsWakeUpPending());
    cloth.SetExternalAcceleration(Vector3f(1, 0, 0));
    EXPECT_TRUE(cloth.IsWakeUpPending());
    cloth.LateUpdate();
    EXPECT_FALSE(cloth.IsWakeUpPending());
    // A NaN compares unequal to everything, itself included, so a comparison with the stored value
    // cannot find it unchanged.
    cloth.SetRandomAcceleration(Vector3f(NAN, 0, 0));
    EXPECT_TRUE(cloth.IsWakeUpPending());
}

TEST_F(ClothScene, TheBuildWeldsTheMeshDropsRepeatedCornersAndRefusesWhatItCannotBuild)
{
    ExpectLogged provoked1(LogType_Error, "Cannot initialize Cloth: Missing SkinnedMeshRenderer component");
    {
        // Adding a cloth adds its renderer; one outside any game object has none.
        GameObject& bare = Make("Bare", Vector3f(0, 0, 0));
        AddComponent(bare, "Cloth");
        EXPECT_NE(bare.QueryComponent<SkinnedMeshRenderer>(), nullptr);
        // Opened after the first cloth was added, so that only messages from the cloth without a
        // game object are captured.
        TestLogCapture log;
        // Produced directly and not through AddComponent, so it belongs to no game object. Reset
        // and Create are therefore called by hand, and so is the destruction at the end of the
        // block.
        Cloth& alone = *static_cast<Cloth*>(Object::Produce(Cloth::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        alone.Reset();
        alone.Create();
        EXPECT_EQ(alone.GetPhysXCloth(), nullptr);
        EXPECT_EQ(CountClothLines(log, "Cannot initialize Cloth: Missing SkinnedMeshRenderer component", kLogError, alone.GetInstanceID()), 1);
        DestroySingleObject(&alone);
    }
    GameObject* gameObject = nullptr;
    Mesh& square = Square();
    Cloth& cloth = SkinnedCloth(&square, &gameObject);
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    SkinnedMeshRenderer& renderer = Get<SkinnedMeshRenderer>(*gameObject);
    EXPECT_EQ(renderer.GetCloth(), &cloth);
    EXPECT_EQ(cloth.GetNumVertices(), 6u);
    // The corners (0, 0, 0) and (1, −1, 0) each occur twice among the six vertices, which leaves 6
    // − 2 = 4 particles. The vertex count itself stays that of the mesh.
    EXPECT_EQ(cloth.GetNumParticles(), 4u);
    EXPECT_EQ(cloth.GetTriangles().size(), 6u); // the repeated-corner triangle is gone
    // Coefficients are kept per particle, not per mesh vertex, so an index into them is a welded
    // index.
    EXPECT_EQ(cloth.GetCoefficients().size(), 4u);
    // The largest finite float stands for no limit, and it is what a particle gets when nothing
    // was set for it.
    EXPECT_EQ(cloth.GetCoefficients()[3].maxDistance, 3.4028235e38f);
    // Equal to the number of triangles left after the repeated corner was dropped.
    EXPECT_EQ(cloth.GetPhysXCloth()->getNbVirtualParticles(), 2u);
    // The square faces +z or −z; its normals are unit length and agree.
    for (const Vector3f& normal : cloth.GetNormals())
        EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-5f);

    // Every particle fixed: the plain message, no cloth, and the renderer stays linked.
    std::vector<Cloth::ClothConstrainCoefficients> pinned(4);
    for (Cloth::ClothConstrainCoefficients& c : pinned)
        c.maxDistance = 0.0f;
    // Only a bare pointer is passed, without a count, so the array has to hold an entry for each
    // particle of the cloth, here four.
    cloth.SetCoefficients(pinned.data());
    {
        TestLogCapture log;
        cloth.Create();
        // The earlier build had succeeded, so a null pointer here also shows that Create lets go
        // of the old kit cloth when it declines to build a new one.
        EXPECT_EQ(cloth.GetPhysXCloth(), nullptr);
        // Having all particles fixed counts as a plain message and not as an error, unlike the
        // missing renderer above.
        EXPECT_EQ(CountClothLines(log, "All cloth particles are fixed so the Cloth component is not initialized", kLogMessage, cloth.GetInstanceID()), 1);
        EXPECT_EQ(log.Entries().size(), 1u);
    }
    // The same mesh keeps the coefficients; one fixed corner builds with tethers on.
    pinned[1].maxDistance = pinned[2].maxDistance = pinned[3].maxDistance = 1.0f;
    // Entry 0 still has a distance of 0, so exactly one particle is fixed and three can move up to
    // 1.
    cloth.SetCoefficients(pinned.data());
    cloth.Create();
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    EXPECT_TRUE(cloth.HasFixedParticles());
    // Tethers need both the setting, which is on by default, and a fixed particle to hang from.
    // Without a fixed particle the stiffness stays 0, as the settings test checks.
    EXPECT_EQ(cloth.GetPhysXCloth()->getTetherConfig().stiffness, 1.0f);
    EXPECT_EQ(cloth.GetCoefficients()[1].maxDistance, 1.0f);

    // Another mesh empties them: every particle of the new mesh is free again.
    const Vector3f triangle[3] = { Vector3f(0, 0, 0), Vector3f(0, -1, 0), Vector3f(1, 0, 0) };
    const uint16_t one[3] = { 0, 1, 2 };
    renderer.SetMesh(&NewClothMesh(triangle, 3, one, 3));
    // Create is called explicitly so that the kit cloth is rebuilt from the mesh just set.
    cloth.Create();
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    EXPECT_FALSE(cloth.HasFixedParticles());
    ASSERT_EQ(cloth.GetCoefficients().size(), 3u);
    // Entry 0 was 0 for the square. The unlimited value here shows that the pinned corner was not
    // carried over to a different mesh.
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, 3.4028235e38f);

    // Deactivating releases the cloth and unlinks the renderer.
    gameObject->Deactivate(Orlim::kNormalDeactivate);
    EXPECT_EQ(cloth.GetPhysXCloth(), nullptr);
    EXPECT_EQ(renderer.GetCloth(), nullptr);
    // Deactivating clears the particle count too, and not just the kit pointer.
    EXPECT_EQ(cloth.GetNumParticles(), 0u);
}

TEST_F(ClothScene, EnablingFadesInOverATenthOfASecondAndFadingOutDisablesTheCloth)
{
    GameObject* gameObject = nullptr;
    Cloth& cloth = SkinnedCloth(&Square(), &gameObject);
    SkinnedMeshRenderer& renderer = Get<SkinnedMeshRenderer>(*gameObject);
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    // Each LateUpdate moves the fade on by this time step, so the expected values below are worked
    // out from it and not from a fixed frame rate.
    const float dt = GetTimeManager().GetDeltaTime();
    ASSERT_GT(dt, 0.0f);

    cloth.SetEnabled(false);
    // Disabling puts the kit cloth to sleep and unlinks the renderer, but keeps the kit cloth.
    // Deactivating the game object, by contrast, releases it.
    EXPECT_TRUE(cloth.GetPhysXCloth()->isSleeping());
    EXPECT_EQ(renderer.GetCloth(), nullptr);
    cloth.SetEnabled(true);
    EXPECT_FALSE(cloth.GetPhysXCloth()->isSleeping());
    EXPECT_EQ(renderer.GetCloth(), &cloth);
    // Enabling starts the fade again from 0, so the first picture is still the skinned pose and
    // the simulation comes in gradually.
    EXPECT_EQ(cloth.GetFade(), 0.0f);
    cloth.LateUpdate();
    // One step covers dt / 0.1 of the fade: a dt of 0.02 would give 0.2. The min covers a time
    // step longer than the whole fade.
    EXPECT_NEAR(cloth.GetFade(), std::min(1.0f, dt / 0.1f), 1e-6f);
    // The limit of 1000 rounds makes a fade that gets stuck fail at the next check instead of
    // looping forever.
    for (int i = 0; i < 1000 && cloth.GetFade() < 1.0f; ++i)
        cloth.LateUpdate();
    EXPECT_EQ(cloth.GetFade(), 1.0f);

    // A fade out keeps the cloth on until the fade reaches 0.
    cloth.SetEnabledFading(false, 4.0f * dt);
    // The fade lasts four time steps, so each LateUpdate takes off 0.25: three of them lead from 1
    // to 0.25, and the fourth reaches 0 and disables the cloth.
    for (int i = 0; i < 3; ++i)
        cloth.LateUpdate();
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_NEAR(cloth.GetFade(), 0.25f, 1e-5f);
    cloth.LateUpdate();
    EXPECT_FALSE(cloth.GetEnabled());
    EXPECT_EQ(renderer.GetCloth(), nullptr);

    // Fading in a disabled cloth enables it first; a fade time of 0 switches at once.
    cloth.SetEnabledFading(true, 0.0f);
    EXPECT_TRUE(cloth.GetEnabled());
    // Enabling happens inside the call above, while the fade is checked only after the LateUpdate
    // that carries it to 1.
    cloth.LateUpdate();
    EXPECT_EQ(cloth.GetFade(), 1.0f);
}

TEST_F(ClothScene, ARandomAccelerationChangesEveryFrameWithinItsAmplitudeOnItsOwnAxis)
{
    Cloth& cloth = SkinnedCloth(&Square());
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    // The fixed part lies on z and the random part on x, so the two can be told apart in the sum
    // that the kit cloth receives.
    cloth.SetExternalAcceleration(Vector3f(0, 0, 2));
    cloth.SetRandomAcceleration(Vector3f(1, 0, 0));
    std::vector<float> xs;
    for (int i = 0; i < 20; ++i)
    {
        cloth.LateUpdate();
        const physx::PxVec3 a = cloth.GetPhysXCloth()->getExternalAcceleration();
        // The random amplitude is 0 on y and z, so these two must match the fixed part exactly,
        // without a tolerance.
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_EQ(a.z, 2.0f);
        EXPECT_LE(std::fabs(a.x), 1.0f);
        if (!xs.empty())
        {
            // Comparing with the previous frame shows that a new value is drawn for each
            // LateUpdate. The first frame has nothing to compare with.
            EXPECT_NE(a.x, xs.back()) << i;
        }
        xs.push_back(a.x);
    }
    // Both signs come up: the draw is centred on the external acceleration.
    EXPECT_LT(*std::min_element(xs.begin(), xs.end()), 0.0f);
    // With even and independent signs, twenty draws would miss one of the two signs about twice in
    // a million runs, so this check is practically stable.
    EXPECT_GT(*std::max_element(xs.begin(), xs.end()), 0.0f);
}

namespace
{
// An interleaved skinned record as the renderer hands it over: position, normal, tangent.
struct SkinnedClothVertex
{
    // The cloth is given pointers to the three fields of the first record and the record's size as
    // the stride. It reads and writes through those pointers, so the vector must not be resized or
    // freed between an exchange and its read-back.
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
};
}

TEST_F(ClothScene, TheExchangeConstrainsToTheSkinnedPoseAndBlendsTheReadBackWithTheFade)
{
    GameObject* gameObject = nullptr;
    Cloth& cloth = SkinnedCloth(&Square(), &gameObject);
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    physx::PxCloth& kit = *cloth.GetPhysXCloth();
    // One record per mesh vertex, six in all, and not one per particle: the cloth maps its four
    // particles back to the six vertices.
    std::vector<SkinnedClothVertex> buffer(6);
    for (int i = 0; i < 6; ++i)
        buffer[i] = { kClothSquare[i] + Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1) };
    // No limit and the fade at 1: neither kind of constraint exists.
    cloth.SetEnabledFading(true, 0.0f);
    // With a fade time of 0 this single call is enough to bring the fade to 1.
    cloth.LateUpdate();
    ASSERT_EQ(cloth.GetFade(), 1.0f);
    GetIPhysics()->SetUpSkinnedBuffersOnSkinnedCloth(&cloth, &buffer[0].position, &buffer[0].normal, &buffer[0].tangent, sizeof(SkinnedClothVertex), false);
    EXPECT_EQ(kit.getNbMotionConstraints(), 0u);
    EXPECT_EQ(kit.getNbSeparationConstraints(), 0u);

    // Limits: each particle's motion sphere sits on its skinned place, the separation
    // sphere behind it along the skinned normal.
    std::vector<Cloth::ClothConstrainCoefficients> limits(4);
    for (Cloth::ClothConstrainCoefficients& c : limits)
    {
        c.maxDistance = 0.1f;
        c.collisionSphereDistance = 0.05f;
    }
    // No Create follows: new limits take effect on the existing kit cloth at the next exchange,
    // which is why the buffers are handed over again.
    cloth.SetCoefficients(limits.data());
    GetIPhysics()->SetUpSkinnedBuffersOnSkinnedCloth(&cloth, &buffer[0].position, &buffer[0].normal, &buffer[0].tangent, sizeof(SkinnedClothVertex), false);
    // The counts have to be right before the getters below run, since these fill arrays that have
    // room for exactly four entries.
    ASSERT_EQ(kit.getNbMotionConstraints(), 4u);
    ASSERT_EQ(kit.getNbSeparationConstraints(), 4u);
    std::vector<physx::PxClothParticleMotionConstraint> motion(4), separation(4);
    kit.getMotionConstraints(motion.data());
    kit.getSeparationConstraints(separation.data());
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_NEAR(motion[p].radius, 0.1f, 1e-6f) << p;
        // The records were moved to z = 1 while the mesh lies at z = 0, so this shows that the
        // spheres follow the skinned pose and not the mesh.
        EXPECT_NEAR(motion[p].pos.z, 1.0f, 1e-6f) << p;
        // With a radius of 0.2 the sphere's centre comes to 1 − 0.05 − 0.2 = 0.75 on z, behind the
        // skinned place as seen along the normal (0, 0, 1).
        EXPECT_NEAR(separation[p].radius, 0.2f, 1e-6f) << p;
        // Its surface lies collisionSphereDistance behind the skinned place.
        EXPECT_NEAR(separation[p].pos.z + separation[p].radius, 1.0f - 0.05f, 1e-5f) << p;
    }

    // A read-back at fade 0.25 writes a quarter of the simulation and three quarters of
    // the skinned pose; vertices sharing a particle get the same position and normal.
    physx::PxClothParticleData data;
    ASSERT_TRUE(kit.lockParticleData(data));
    // Moves each particle 0.08 off its skinned place by hand, which is within the limit of 0.1 and
    // gives the blend a known simulated position without running a step.
    for (int p = 0; p < 4; ++p)
        data.particles[p].pos = motion[p].pos + physx::PxVec3(0, 0, 0.08f);
    // The particle pointers belong to the lock, so all writes have to be finished before it is
    // released.
    data.unlock();
    cloth.SetEnabledFading(false, 4.0f * GetTimeManager().GetDeltaTime());
    // Three of the four fade steps, which leaves the fade at 0.25 with the cloth still enabled.
    for (int i = 0; i < 3; ++i)
        cloth.LateUpdate();
    ASSERT_NEAR(cloth.GetFade(), 0.25f, 1e-5f);
    cloth.ReadBackSkinnedBuffers();
    for (int i = 0; i < 6; ++i)
    {
        // A quarter of 1.08 and three quarters of 1 make 1.02.
        EXPECT_NEAR(buffer[i].position.z, 1.0f + 0.25f * 0.08f, 1e-5f) << i;
        // Only the size is compared, because which way the square faces is left open.
        EXPECT_NEAR(std::fabs(buffer[i].normal.z), 1.0f, 1e-5f) << i;
        // The read-back changes positions and normals and leaves the tangents as they were
        // skinned.
        EXPECT_EQ(buffer[i].tangent, Vector4f(1, 0, 0, 1)) << i;
    }
    // Compared exactly: vertices 0 and 3 are one particle, as are 2 and 4, and any difference
    // would open a seam along the shared edge.
    EXPECT_EQ(buffer[0].position, buffer[3].position);
    EXPECT_EQ(buffer[2].position, buffer[4].position);
    Vector3f center, extent;
    GetIPhysics()->GetClothWorldBounds(&cloth, center, extent);
    // The square runs from 0 to 1 on x and its game object stands at x = 0, so the world bounds
    // have centre 0.5 and half size 0.5 there.
    EXPECT_NEAR(center.x, 0.5f, 1e-5f);
    EXPECT_NEAR(extent.x, 0.5f, 1e-5f);
}

TEST_F(ClothScene, SpherePairsAndCapsulesBecomeSpheresAndCapsulesOnceEvenWhenSetUpAgain)
{
    GameObject* gameObject = nullptr;
    Cloth& cloth = SkinnedCloth(&Square(), &gameObject);
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    GameObject& a = Make("A", Vector3f(1, 2, 0));
    GameObject& b = Make("B", Vector3f(-1, 2, 0));
    GameObject& c = Make("C", Vector3f(0, 5, 0));
    SphereCollider& sphereA = *static_cast<SphereCollider*>(AddComponent(a, "SphereCollider"));
    SphereCollider& sphereB = *static_cast<SphereCollider*>(AddComponent(b, "SphereCollider"));
    CapsuleCollider& capsule = *static_cast<CapsuleCollider*>(AddComponent(c, "CapsuleCollider"));
    capsule.SetRadius(0.25f);
    capsule.SetHeight(2.0f);
    // Lays the capsule along x, which is why its two end spheres are told apart by x below.
    capsule.SetDirection(0);
    cloth.m_SphereColliders.push_back(Cloth::SphereColliderPair(PPtr<SphereCollider>(&sphereA), PPtr<SphereCollider>(&sphereB)));
    // The three pairs use just two colliders, and each may give only one sphere. Of the pairs,
    // only the first, with two different colliders, makes a capsule: a collider paired with itself
    // or with nothing stays a plain sphere.
    cloth.m_SphereColliders.push_back(Cloth::SphereColliderPair(PPtr<SphereCollider>(&sphereA), PPtr<SphereCollider>(&sphereA)));
    cloth.m_SphereColliders.push_back(Cloth::SphereColliderPair(PPtr<SphereCollider>(&sphereB), PPtr<SphereCollider>()));
    cloth.m_CapsuleColliders.push_back(PPtr<CapsuleCollider>(&capsule));
    // The second round must give the same counts as the first, so SetupColliders has to replace
    // the earlier spheres and capsules and not add to them.
    for (int round = 0; round < 2; ++round)
    {
        cloth.SetupColliders();
        const physx::PxCloth& kit = *cloth.GetPhysXCloth();
        // Two spheres come from the pairs and two from the ends of the capsule collider. The two
        // capsules are the first pair and the collider itself. An ASSERT, because the checks below
        // index up to 3.
        ASSERT_EQ(kit.getNbCollisionSpheres(), 4u) << round;
        EXPECT_EQ(kit.getNbCollisionCapsules(), 2u) << round;
        const dynamic_array<Vector4f>& spheres = cloth.GetCollisionSpheres();
        // In the root's frame (the cloth's game object sits at y = 2).
        EXPECT_NEAR(spheres[0].x, 1.0f, 1e-5f);
        // The collider's y of 2 less the game object's y of 2. The radius is kept in w.
        EXPECT_NEAR(spheres[0].y, 0.0f, 1e-5f);
        EXPECT_NEAR(spheres[0].w, 0.5f, 1e-5f);
        EXPECT_NEAR(spheres[1].x, -1.0f, 1e-5f);
        // The capsule's end spheres: half the distance between their centres each way.
        EXPECT_NEAR(std::fabs(spheres[2].x), 0.75f, 1e-5f);
        // The capsule's height of 2 less two radii of 0.25 leaves 1.5 between the centres, 0.75 to
        // each side. The order of the two ends is left open, so only their opposite signs are
        // checked.
        EXPECT_NEAR(spheres[2].x, -spheres[3].x, 1e-5f);
        // The capsule stands at y = 5, which is 3 above the cloth's game object.
        EXPECT_NEAR(spheres[2].y, 3.0f, 1e-5f);
        EXPECT_NEAR(spheres[3].w, 0.25f, 1e-5f);
    }
}

TEST_F(ClothScene, TheClothStepSimulatesWhileTheWorldPlaysAndReadsBackEveryFrame)
{
    Cloth& cloth = SkinnedCloth(&Square());
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    EXPECT_EQ(m_Physics->GetCloths(), std::vector<Cloth*> { &cloth });
    std::vector<SkinnedClothVertex> buffer(6);
    for (int i = 0; i < 6; ++i)
        buffer[i] = { kClothSquare[i], Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1) };
    cloth.SetEnabledFading(true, 0.0f);
    // Brings the fade to 1, so that the read-back writes the simulation alone, with nothing of the
    // skinned pose mixed in.
    cloth.LateUpdate();
    // The playing flag outlives the test's own objects, so the old value is saved here and put
    // back at the end.
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    cloth.SetUpSkinnedBuffers(&buffer[0].position, &buffer[0].normal, &buffer[0].tangent, sizeof(SkinnedClothVertex));
    m_Physics->SkinnedClothUpdate();
    // A free cloth falls under gravity: every written vertex went down, all alike.
    const float fallen = buffer[0].position.y - kClothSquare[0].y;
    EXPECT_LT(fallen, 0.0f);
    // All particles are free and get the same gravity, so the square falls without changing shape.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(buffer[i].position.y - kClothSquare[i].y, fallen, 1e-4f) << i;
    // A frame without an exchange writes nothing into the buffer of the last one.
    for (SkinnedClothVertex& v : buffer)
        v.position = Vector3f(9, 9, 9);
    // The first update has used up the exchange, so this one has no buffer to write to. The
    // particles still move on, which the comparison after the third update relies on.
    m_Physics->SkinnedClothUpdate();
    EXPECT_EQ(buffer[1].position, Vector3f(9, 9, 9));
    // The next exchange's read-back writes the particles' places after the step.
    for (int i = 0; i < 6; ++i)
        buffer[i] = { kClothSquare[i], Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1) };
    // Handing over the undisturbed pose again does not put the particles back: they have no
    // limits, so they go on from where they had fallen to.
    cloth.SetUpSkinnedBuffers(&buffer[0].position, &buffer[0].normal, &buffer[0].tangent, sizeof(SkinnedClothVertex));
    m_Physics->SkinnedClothUpdate();
    physx::PxClothParticleData data;
    ASSERT_TRUE(cloth.GetPhysXCloth()->lockParticleData(data));
    // Copied before the lock is released. Particle 1 is vertex 1, since the first three vertices
    // differ and keep their order when welded.
    const physx::PxVec3 last = data.particles[1].pos;
    data.unlock();
    EXPECT_LT(last.y - kClothSquare[1].y, fallen); // three steps fell further than one
    // An exact comparison is possible because at a fade of 1 nothing is blended in.
    EXPECT_EQ(buffer[1].position, Vector3f(last.x, last.y, last.z));
    SetIsWorldPlaying(wasPlaying);
    // Cleanup also has to take the cloth off the manager's list, where it has stood since it was
    // built.
    cloth.Cleanup();
    EXPECT_TRUE(m_Physics->GetCloths().empty());
}

TEST_F(ClothScene, TheStoredFormKeepsItsFieldOrderRoundTripsAndCompletesMissingCoefficientValues)
{
    // Belongs to the stretching stiffness of 7 that is read in near the end and lies above the
    // limit.
    ExpectLogged provoked1(LogType_Error, "value must be smaller than or equal to 1");
    GameObject* made = nullptr;
    Cloth& cloth = SkinnedCloth(&Square(), &made);
    TypeTree tree;
    GenerateTypeTree(cloth, tree, 0);
    std::vector<std::string> names;
    std::vector<uint32_t> flags;
    // Walks the direct children of the root only, so the fields inside a coefficient or a sphere
    // pair do not appear in the list.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
    {
        names.push_back(it.Name());
        flags.push_back(it.GetNode()->m_MetaFlag);
    }
    // The order is part of the stored format. The positions 5, 14 and 17 used below are
    // m_UseGravity, m_UseVirtualParticles and m_Coefficients, so adding or moving a field here
    // means adjusting them as well.
    const std::vector<std::string> expected = { "m_GameObject", "m_Enabled", "m_StretchingStiffness", "m_BendingStiffness", "m_UseTethers",
                                                "m_UseGravity", "m_Damping", "m_ExternalAcceleration", "m_RandomAcceleration",
                                                "m_WorldVelocityScale", "m_WorldAccelerationScale", "m_Friction", "m_CollisionMassScale",
                                                "m_UseContinuousCollision", "m_UseVirtualParticles", "m_SolverFrequency", "m_SleepThreshold",
                                                "m_Coefficients", "m_CapsuleColliders", "m_SphereColliders" };
    // An ASSERT, because the flags are indexed below by positions in this list.
    ASSERT_EQ(names, expected);
    EXPECT_EQ(std::string(tree.Root().Type()), "Cloth");
    // The stream aligns after the two flag groups and after the coefficients.
    for (size_t i : { size_t(5), size_t(14), size_t(17) })
        EXPECT_EQ(flags[i] & 0x4000, 0x4000u) << names[i];
    EXPECT_EQ(flags[17] & 1, 1u) << "coefficients are hidden in the editor";

    // Every stored setting and reference comes back into a cloth that had other values.
    cloth.SetStretchingStiffness(0.5f);
    cloth.SetDamping(0.25f);
    cloth.SetRandomAcceleration(Vector3f(1, 2, 3));
    cloth.SetSolverFrequency(30);
    cloth.SetUseVirtualParticles(false);
    // A copy of the current entries, so that just the two values changed below differ from the
    // defaults.
    dynamic_array<Cloth::ClothConstrainCoefficients> coefficients(cloth.GetCoefficients());
    coefficients[1].maxDistance = 0.0f;
    coefficients[2].collisionSphereDistance = 0.125f;
    cloth.SetCoefficients(coefficients.data());
    // These references are made from bare instance IDs. The round trip has to carry the IDs,
    // whether or not an object stands behind them.
    cloth.m_CapsuleColliders.push_back(PPtr<CapsuleCollider>(4242));
    cloth.m_SphereColliders.push_back(Cloth::SphereColliderPair(PPtr<SphereCollider>(5252), PPtr<SphereCollider>()));
    const Bytes data = WriteStream<false>(cloth, kIgnoreGameObjectComponentLinks);
    Cloth& other = SkinnedCloth(&Square());
    // The same flag is given for writing and for reading, since both sides have to agree on the
    // layout of the stream.
    ASSERT_TRUE(ReadStream<false>(other, data, kIgnoreGameObjectComponentLinks));
    EXPECT_EQ(other.GetStretchingStiffness(), 0.5f);
    EXPECT_EQ(other.GetDamping(), 0.25f);
    EXPECT_EQ(other.GetRandomAcceleration(), Vector3f(1, 2, 3));
    EXPECT_EQ(other.GetSolverFrequency(), 30u);
    EXPECT_FALSE(other.GetUseVirtualParticles());
    ASSERT_EQ(other.GetCoefficients().size(), cloth.GetCoefficients().size());
    EXPECT_EQ(other.GetCoefficients()[1].maxDistance, 0.0f);
    EXPECT_EQ(other.GetCoefficients()[2].collisionSphereDistance, 0.125f);
    ASSERT_EQ(other.m_CapsuleColliders.size(), 1u);
    EXPECT_EQ(other.m_CapsuleColliders[0].GetInstanceID(), 4242);
    ASSERT_EQ(other.m_SphereColliders.size(), 1u);
    EXPECT_EQ(other.m_SphereColliders[0].first.GetInstanceID(), 5252);
    EXPECT_EQ(other.m_SphereColliders[0].second.GetInstanceID(), 0);

    // The remapper visits the collider references and nothing else.
    struct Recorder : public PPtrRemapFunctor
    {
        // Notes each ID it is asked about and returns it unchanged, so the remapping leaves the
        // cloth as it was.
        int GenerateInstanceID(int instanceID, int) override
        {
            seen.push_back(instanceID);
            return instanceID;
        }
        std::vector<int> seen;
    } recorder;
    RemapPPtrTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&recorder);
    cloth.VirtualRedirectTransfer(remap);
    // The cloth also refers to its own game object, whose ID is left out of the comparison.
    const int self = made->GetInstanceID();
    std::vector<int> seen;
    for (int id : recorder.seen)
        if (id != self)
            seen.push_back(id);
    // The capsule reference comes before the sphere pair, as in the stored order, and the pair's
    // empty second half is visited as 0.
    EXPECT_EQ(seen, (std::vector<int> { 4242, 5252, 0 }));

    // A stored coefficient without its sphere distance: entries beyond those the cloth had
    // come in unconstrained, those it had keep their own distance.
    StoredOldCloth old;
    // Two more than the four entries the cloth holds, so entries 4 and 5 have no earlier value to
    // fall back on.
    old.coefficients.resize(6);
    old.coefficients[0].maxDistance = 0.5f;
    ReadStored(old, other);
    EXPECT_EQ(other.GetStretchingStiffness(), 7.0f) << "stored values pass no clamp until the awake step";
    ASSERT_EQ(other.GetCoefficients().size(), 6u);
    EXPECT_EQ(other.GetCoefficients()[0].maxDistance, 0.5f);
    EXPECT_EQ(other.GetCoefficients()[1].maxDistance, 0.0f);
    // The old form has no sphere distance, so the 0.125 from the first read is still there, while
    // the maximum distances are overwritten by the stored ones.
    EXPECT_EQ(other.GetCoefficients()[2].collisionSphereDistance, 0.125f);
    EXPECT_EQ(other.GetCoefficients()[5].collisionSphereDistance, 3.4028235e38f);
    // The build keeps one entry per particle.
    other.Create();
    // The six entries read in are cut to the four particles of the welded square.
    EXPECT_EQ(other.GetCoefficients().size(), 4u);
}

TEST_F(ClothScene, AMeshWithMoreVerticesThanSixteenBitParticleIndicesNameIsRefusedNotTruncated)
{
    ExpectLogged provoked1(LogType_Error, "Cannot initialize Cloth: Unable to extract collision mesh");
    ExpectLogged provoked2(LogType_Error, "CollisionMeshData couldn't be created because the mesh has");
    GameObject* gameObject = nullptr;
    Cloth& cloth = SkinnedCloth(&Square(), &gameObject);
    ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
    // 65537 vertices, as a stored mesh may hold: one more than 16-bit particle indices name.
    Mesh& big = Square();
    // Sixteen bits number 65536 particles, 0 to 65535, so the last of these vertices would have
    // index 65536, which wraps to 0 if cut to sixteen bits.
    big.ResizeVertices(65537, 1u << kShaderChannelVertex);
    SkinnedMeshRenderer& renderer = Get<SkinnedMeshRenderer>(*gameObject);
    renderer.SetMesh(&big);
    // Opened after the first, successful build, so the counts below cover the refused Create
    // alone.
    TestLogCapture log;
    cloth.Create();
    EXPECT_EQ(cloth.GetPhysXCloth(), nullptr);
    EXPECT_EQ(cloth.GetNumParticles(), 0u);
    EXPECT_EQ(CountClothLines(log, "Cannot initialize Cloth: Unable to extract collision mesh", kLogError, cloth.GetInstanceID()), 1);
    EXPECT_EQ(CountLogged(log, "at most 65536 are allowed"), 1);
    // The exchange leaves the renderer's buffer as skinned.
    std::vector<SkinnedClothVertex> buffer(65537);
    // Each record gets its own index as x, so a write to any of them would show. Floats hold whole
    // numbers of this size exactly.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = { Vector3f(float(i), 0, 0), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1) };
    // Both halves of the exchange are called although there is no kit cloth, and both must then
    // leave the buffer alone.
    cloth.SetUpSkinnedBuffers(&buffer[0].position, &buffer[0].normal, &buffer[0].tangent, sizeof(SkinnedClothVertex));
    cloth.ReadBackSkinnedBuffers();
    EXPECT_EQ(buffer[65536].position, Vector3f(65536, 0, 0));
    EXPECT_EQ(cloth.GetPhysXCloth(), nullptr);
    // A refused build leaves the link in place, as it does when all particles are fixed. Disabling
    // or deactivating is what removes it.
    EXPECT_EQ(renderer.GetCloth(), &cloth);
}

TEST_F(ClothScene, TheRendererHandsEveryClothItsSkinnedPoseAndUploadsWhatTheJobsStepped)
{
    // Three capes alike in their own frames, at different places: stepped on the job
    // workers in one frame, each must come out as the others.
    const Vector3f normals[6] = { Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1) };
    std::vector<Cloth*> cloths;
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 3; ++i)
    {
        Mesh& mesh = Square();
        mesh.SetNormals(normals, 6);
        GameObject* gameObject = nullptr;
        Cloth& cloth = SkinnedCloth(&mesh, &gameObject);
        // The object is moved before Create is called again below, so each cape is built at its
        // final place.
        TransformOf(*gameObject).SetPosition(Vector3f(10.0f * float(i), 2, 0));
        SkinnedMeshRenderer& renderer = Get<SkinnedMeshRenderer>(*gameObject);
        // Seen by a camera: on the renderers' list of the frame.
        renderer.RendererBecameVisible();
        // The first corner is pinned to its skinned place.
        std::vector<Cloth::ClothConstrainCoefficients> coefficients(cloth.GetCoefficients().begin(), cloth.GetCoefficients().end());
        coefficients[0].maxDistance = 0.0f;
        cloth.SetCoefficients(coefficients.data());
        // Built again so that the kit cloth starts out with the pinned corner among its particles.
        cloth.Create();
        ASSERT_NE(cloth.GetPhysXCloth(), nullptr);
        cloth.SetEnabledFading(true, 0.0f);
        cloth.LateUpdate();
        cloths.push_back(&cloth);
        renderers.push_back(&renderer);
    }
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    // No buffers are handed over by hand here: the pose has to come from the visible renderers
    // during the update itself.
    for (int frame = 0; frame < 5; ++frame)
        m_Physics->SkinnedClothUpdate();
    SetIsWorldPlaying(wasPlaying);

    // These positions are in each cape's own space, so capes standing 10 apart can be compared
    // directly.
    const dynamic_array<Vector3f>& first = cloths[0]->GetVertices();
    EXPECT_EQ(first[0], kClothSquare[0]) << "the pinned corner keeps its skinned place";
    // The resting square already reaches down to −1, so the check below asks for more than 0.01 of
    // real falling beyond that.
    float lowest = 0.0f;
    for (const Vector3f& v : first)
        lowest = std::min(lowest, v.y);
    EXPECT_LT(lowest, -1.0f - 0.01f) << "the free corners fell";
    // Exact equality, with no tolerance: neither the place in the world nor the worker that ran a
    // step may affect the result.
    for (size_t c = 1; c < cloths.size(); ++c)
        for (size_t p = 0; p < first.size(); ++p)
            EXPECT_EQ(cloths[c]->GetVertices()[p], first[p]) << c << " " << p;
    // The renderer takes its bounds from the cloth, in its own space.
    for (size_t c = 0; c < cloths.size(); ++c)
    {
        const AABB& local = renderers[c]->GetStoredLocalAABB();
        // The game object stands at y = 2 without any rotation, so the local centre is the world
        // centre less 2.
        EXPECT_NEAR(local.GetCenter().y, cloths[c]->GetWorldBounds().GetCenter().y - 2.0f, 1e-4f) << c;
        // The mesh ends at −1, so bounds reaching lower can only come from the fallen cloth.
        EXPECT_LT(local.GetMin().y, -1.0f) << c;
    }
}
