// The legacy world collider over a ray-cast service of one floor at y = 0.

#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Tests the world collider by handing it a particle array directly, with no emitter involved, and
// replacing the physics scene by one horizontal floor at y = 0. The fixture installs this floor as
// the ray-cast service and fills the array and its bounds, then each test runs a single step and
// inspects what was changed. A probe component on the collider's game object receives the
// collision messages and can alter the shared array or destroy the floor in the middle of the
// step. Particle positions stand for the end of the step, so a hit is found by looking back along
// the velocity.
class FloorRaycast : public IRaycast
{
public:
    // Mutable because the interface's Raycast is const, yet the calls have to be recorded.
    mutable std::vector<int> masks;
    mutable int casts = 0;

    // Only the single Raycast knows the floor; the batched and collect-all queries find nothing.
    int BatchIntersect(const dynamic_array<BatchedRaycast>&, dynamic_array<BatchedRaycastResult>&, uint32_t, bool) const override { return 0; }
    bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit& hit) const override
    {
        ++casts;
        masks.push_back(layerMask);
        // A hit needs a non-empty mask, a ray going down and a start at or above the floor. Ruling
        // out direction.y = 0 here also keeps the division below valid.
        if (layerMask == 0 || ray.direction.y >= 0.0f || ray.origin.y < 0.0f)
            return false;
        // Solves origin.y + t * direction.y = 0. From a height of 0.05 straight down, t is 0.05.
        const float t = -ray.origin.y / ray.direction.y;
        if (t > distance)
            return false;
        // Cleared first, so no field keeps a value from an earlier hit. On a miss the caller's hit
        // is left untouched.
        hit = RaycastHit();
        hit.point = ray.GetPoint(t);
        hit.normal = Vector3f(0, 1, 0);
        hit.distance = t;
        return true;
    }
    void RaycastAll(const Ray&, float, int, dynamic_array<RaycastHit, 8>&) const override {}
    Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return floorObject; }
    // Null unless a test supplies a floor object; the hits themselves do not depend on it.
    Orlim::GameObject* floorObject = nullptr;
};

// Hears OnParticleCollision and does to the particle array, or to the floor, what the test
// asks: a script's handler may do any of it.
class CollisionProbe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(CollisionProbe, Orlim::Component, 10)
public:
    enum Action { kNothing, kEmit, kClear, kDestroyFloor };
    CollisionProbe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    Action action = kNothing;
    // Points to the fixture's array and is not owned. It must be set before kEmit or kClear is
    // used.
    ParticleArray* particles = nullptr;
    std::vector<int> heardFrom;
};
ORLIM_IMPLEMENT_OBJECT_CLASS(CollisionProbe, false)

void HearCollision(Object* receiver, int, MessageData& data)
{
    // The cast holds because the handler is registered for this class ID only.
    CollisionProbe& probe = *static_cast<CollisionProbe*>(receiver);
    Object* other = data.GetDataPointer<Object>();
    // Recorded before the action runs, so the ID is noted even if the action goes on to destroy
    // the sender. A message without an object counts as 0.
    probe.heardFrom.push_back(other != nullptr ? other->GetInstanceID() : 0);
    switch (probe.action)
    {
    case CollisionProbe::kEmit:
        // Far more than the array holds: it moves.
        for (int n = 0; n < 1000; ++n)
            probe.particles->push_back(Particle());
        break;
    case CollisionProbe::kClear:
        probe.particles->clear();
        break;
    case CollisionProbe::kDestroyFloor:
        if (other != nullptr)
            DestroyObjectHighLevel(other);
        break;
    case CollisionProbe::kNothing:
        break;
    }
}

void CollisionProbe::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kParticleCollisionEvent, &HearCollision, Orlim::GameObject::GetClassIDStatic());
}

// The constructor of the global instance registers the class during static initialisation, before
// any test can create a probe.
struct CollisionProbeRegistration
{
    CollisionProbeRegistration()
    {
        RegisterInitializeClassCallback(CollisionProbe::kClassID, &CollisionProbe::RegisterClass, &CollisionProbe::InitializeClass, nullptr, nullptr);
    }
} gCollisionProbeRegistration;

class WorldParticleColliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service has to be in place before any step is run. The Transform is added before the
        // collider, and the object is activated once both are there.
        SetRaycastInterface(&m_Floor);
        m_Object = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Object->Reset();
        AddComponent(*m_Object, Transform::GetClassIDStatic(), nullptr, nullptr);
        m_Collider = static_cast<WorldParticleCollider*>(AddComponent(*m_Object, WorldParticleCollider::GetClassIDStatic(), nullptr, nullptr));
        m_Object->Activate();
        m_Info.useWorldSpace = true;
        // The bounds start empty, so whatever they contain after a step was put there by the
        // collider.
        m_Info.aabb = EmptyLegacyParticleBounds();
    }
    void TearDown() override
    {
        // The floor is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture goes away.
        SetRaycastInterface(nullptr);
        DestroyObjectHighLevel(m_Object);
    }
    // startEnergy is 5 whatever energy is passed; fields not set here are zero.
    void Add(const Vector3f& position, const Vector3f& velocity, float size = 0.2f, float energy = 5.0f)
    {
        Particle p = {};
        p.position = position;
        p.velocity = velocity;
        p.size = size;
        p.energy = energy;
        p.startEnergy = 5.0f;
        m_Particles.push_back(p);
    }

    FloorRaycast m_Floor;
    Orlim::GameObject* m_Object = nullptr;
    WorldParticleCollider* m_Collider = nullptr;
    ParticleArray m_Particles = ParticleArray(kMemParticles);
    PrivateParticleInfo m_Info;
};
}

TEST_F(WorldParticleColliderTest, AFallingParticleBouncesUpDampedAndSitsJustAboveTheHit)
{
    EXPECT_EQ(m_Collider->GetBounceFactor(), 0.5f);
    // The step covers 10 * 0.01 = 0.1, so the particle came from y = 0.05, above the floor. The
    // ray reaches 0.1 plus half the size, 0.2 in all, and meets the floor after 0.05.
    Add(Vector3f(1, -0.05f, 2), Vector3f(0, -10, 0));
    Add(Vector3f(1, 3, 2), Vector3f(0, -10, 0));   // high above: the ray is the step plus half the size
    m_Collider->UpdateParticleCollider(m_Particles, m_Info, 0.01f);
    ASSERT_EQ(m_Particles.size(), 2u);
    // The downward speed of 10 is reflected and multiplied by the bounce factor 0.5. The particle
    // is then set 0.51 of its size above the hit, 0.51 * 0.2 = 0.102, just over its half size.
    EXPECT_NEAR(m_Particles[0].velocity.y, 5.0f, 1e-5f);
    EXPECT_NEAR(m_Particles[0].position.y, 0.51f * 0.2f, 1e-5f);
    EXPECT_NEAR(m_Particles[0].position.x, 1.0f, 1e-5f);
    EXPECT_EQ(m_Particles[1].velocity, Vector3f(0, -10, 0));
    EXPECT_NEAR(m_Info.aabb.m_Max.y, 0.102f, 1e-5f) << "only bounced particles widen the bounds";
    EXPECT_EQ(m_Floor.masks[0], -1) << "all layers by default";
}

TEST_F(WorldParticleColliderTest, SlowSpentAndRestingParticlesAreKilledOrLeftAsTheSettingsSay)
{
    // left is the number of particles remaining of the two, and bounced tells whether the one in
    // slot 0 moves upwards afterwards.
    struct Case { float minKill, energyLoss, energy; Vector3f velocity; uint32_t mask; size_t left; bool bounced; };
    const Case kCases[] = {
        {6.0f, 0.0f, 5.0f, Vector3f(0, -10, 0), 0xFFFFFFFFu, 1, false},   // leaves at 5: dies
        {4.0f, 0.0f, 5.0f, Vector3f(0, -10, 0), 0xFFFFFFFFu, 2, true},
        {0.0f, 6.0f, 5.0f, Vector3f(0, -10, 0), 0xFFFFFFFFu, 1, false},   // more loss than energy
        {0.0f, 0.0f, 5.0f, Vector3f(0, -10, 0), 0u, 2, false},            // a mask of 0 hits nothing
        {0.0f, 0.0f, 5.0f, Vector3f(0, -0.0005f, 0), 0xFFFFFFFFu, 2, false},  // a step below 0.00001 never collides
    };
    for (const Case& c : kCases)
    {
        m_Particles.clear();
        m_Collider->SetMinKillVelocity(c.minKill);
        m_Collider->SetCollisionEnergyLoss(c.energyLoss);
        m_Collider->SetCollidesWith(c.mask);
        // A hair below the floor, so even the slowest case starts its step above it: 0.0005 * 0.01
        // = 0.000005 higher. A ray would hit there, so the miss must come from the limit on the
        // step length.
        Add(Vector3f(0, -0.0000001f, 0), c.velocity, 0.2f, c.energy);
        // High up and at rest, this one cannot collide. Its position serves as the marker for the
        // slot check below.
        Add(Vector3f(7, 9, 7), Vector3f(0, 0, 0));
        m_Collider->UpdateParticleCollider(m_Particles, m_Info, 0.01f);
        ASSERT_EQ(m_Particles.size(), c.left) << c.minKill << " " << c.energyLoss << " " << c.mask;
        EXPECT_EQ(m_Particles[0].velocity.y > 0.0f, c.bounced) << c.minKill << " " << c.energyLoss << " " << c.mask;
        // If the first particle died, left is 1 and the marker must have moved to slot 0;
        // otherwise it is still in slot 1.
        EXPECT_EQ(m_Particles[c.left - 1].position, Vector3f(7, 9, 7)) << "the last particle fills a dead one's slot";
    }
}

TEST_F(WorldParticleColliderTest, LocalParticlesCollideInTheWorldAndComeBackInTheirOwnSpace)
{
    Transform* transform = m_Object->QueryComponent<Transform>();
    transform->SetPosition(Vector3f(0, 1, 0));
    // Half a turn about x at height 1 maps a local y to a world y of 1 - y, and the same formula
    // leads back.
    transform->SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), float(M_PI)));   // upside down
    m_Info.useWorldSpace = false;
    // Local (0, 1.05, 0) is world (0, -0.05, 0); local +y velocity is world -y.
    Add(Vector3f(0, 1.05f, 0), Vector3f(0, 10, 0));
    m_Collider->UpdateParticleCollider(m_Particles, m_Info, 0.01f);
    ASSERT_EQ(m_Particles.size(), 1u);
    EXPECT_NEAR(m_Particles[0].velocity.y, -5.0f, 1e-4f);
    // The bounce ends at a world height of 0.102, which is 1 - 0.102 = 0.898 in local space. The
    // upward world speed of 5 is -5 there.
    EXPECT_NEAR(m_Particles[0].position.y, 1.0f - 0.51f * 0.2f, 1e-5f);
}

TEST_F(WorldParticleColliderTest, TheStoredFormRoundTripsAndResetRestoresTheDefaults)
{
    // The bounce factor, mask and message flag differ from the defaults checked at the end, so a
    // field lost on the way would show.
    m_Collider->SetBounceFactor(0.25f);
    m_Collider->SetCollisionEnergyLoss(1.5f);
    m_Collider->SetCollidesWith(0x0000FF01u);
    m_Collider->SetSendCollisionMessage(true);
    m_Collider->SetMinKillVelocity(3.0f);
    const Bytes data = WriteStream<false>(*m_Collider, kIgnoreGameObjectComponentLinks);
    // Made without a game object, so it has to be destroyed on its own at the end of the test.
    WorldParticleCollider* copy = static_cast<WorldParticleCollider*>(
        Object::Produce(WorldParticleCollider::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_TRUE(ReadStream<false>(*copy, data, kIgnoreGameObjectComponentLinks));
    EXPECT_EQ(copy->GetBounceFactor(), 0.25f);
    EXPECT_EQ(copy->GetCollisionEnergyLoss(), 1.5f);
    EXPECT_EQ(copy->GetCollidesWith(), 0x0000FF01u);
    EXPECT_TRUE(copy->GetSendCollisionMessage());
    EXPECT_EQ(copy->GetMinKillVelocity(), 3.0f);
    copy->Reset();
    EXPECT_EQ(copy->GetBounceFactor(), 0.5f);
    EXPECT_EQ(copy->GetCollidesWith(), 0xFFFFFFFFu);
    EXPECT_FALSE(copy->GetSendCollisionMessage());
    DestroySingleObject(copy);
}

// A handler that grows or empties the array, or destroys the floor at once, while the step
// still walks the particles: the step's own writes land in the live array, it never reads
// past its end, and the game objects hear of each hit they still exist for.
TEST_F(WorldParticleColliderTest, AHandlerThatEmitsClearsOrDestroysLeavesTheStepSound)
{
    ExpectLogged provoked1(LogType_Error, "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event");
    struct Case
    {
        const char* what;
        CollisionProbe::Action action;
        float energyLoss;
        size_t left;
        bool refused;
    };
    // Both particles hit the floor, so the handler runs twice: emitting adds 2 * 1000 to the
    // original two. In the third case an energy loss of 6 against an energy of 5 kills the
    // particle after the handler has already emptied the array, so its removal must cope with
    // there being nothing left.
    const Case cases[] = {
        {"a handler that emits", CollisionProbe::kEmit, 0.0f, 2 + 2000, false},
        {"a handler that clears", CollisionProbe::kClear, 0.0f, 0, false},
        {"a handler that clears, the hit particle dying", CollisionProbe::kClear, 6.0f, 0, false},
        {"a handler that destroys the floor at once", CollisionProbe::kDestroyFloor, 0.0f, 2, true},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own floor, so a destruction asked for in one cannot affect the next.
        Orlim::GameObject* floor = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        floor->Reset();
        AddComponent(*floor, Transform::GetClassIDStatic(), nullptr, nullptr);
        floor->Activate();
        const int floorID = floor->GetInstanceID();
        m_Floor.floorObject = floor;
        // The probe sits on the collider's own game object, which hears about the collision with
        // the floor as the message's data.
        CollisionProbe* probe = static_cast<CollisionProbe*>(AddComponent(*m_Object, CollisionProbe::kClassID, nullptr, nullptr));
        probe->action = c.action;
        probe->particles = &m_Particles;
        m_Particles.clear();
        // Gives back the capacity grown by an earlier case, so that the emitting handler really
        // forces the array to move.
        m_Particles.shrink_to_fit();
        m_Collider->SetSendCollisionMessage(true);
        m_Collider->SetCollisionEnergyLoss(c.energyLoss);
        Add(Vector3f(1, -0.05f, 2), Vector3f(0, -10, 0));
        Add(Vector3f(3, -0.05f, 2), Vector3f(0, -10, 0));

        TestLogCapture log;
        m_Collider->UpdateParticleCollider(m_Particles, m_Info, 0.01f);
        ASSERT_EQ(m_Particles.size(), c.left) << c.what;
        if (c.left != 0)
        {
            EXPECT_NEAR(m_Particles[0].velocity.y, 5.0f, 1e-5f) << c.what << ": the bounce is written into the live array";
            EXPECT_NEAR(m_Particles[1].velocity.y, 5.0f, 1e-5f) << c.what;
            EXPECT_NEAR(m_Particles[1].position.x, 3.0f, 1e-5f) << c.what;
        }
        // Two messages are expected even if the first handler has emptied the array, so the second
        // hit must not be lost with its particle.
        EXPECT_EQ(probe->heardFrom, (std::vector<int>{floorID, floorID})) << c.what << ": once per colliding particle";
        EXPECT_NE(Object::IDToPointer(floorID), nullptr) << c.what << ": destroyed later, not under the step";
        // Both hits make the handler try to destroy the floor, hence two refusals.
        EXPECT_EQ(log.Messages().size(), c.refused ? 2u : 0u) << c.what << ": each immediate destruction refused";
        m_Floor.floorObject = nullptr;
        if (Object::IDToPointer(floorID) != nullptr)
            DestroyObjectHighLevel(floor);
        // Removed so that the next case's messages reach only its own probe.
        DestroyObjectHighLevel(probe);
    }
}
