// The physics kit over Bullet, without the engine: integration, per-shape-pair
// filtering, triggers, mass properties, the task hand-over and refused values.
#include <gtest/gtest.h>
#include <atomic>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsJointKit.h"
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

using namespace physx;

namespace
{
class MallocAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // Queries from several threads at once allocate here together.
        size_t seen = largest.load(std::memory_order_relaxed);
        while (seen < size && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
        {
        }
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
    // The largest single request since it was last cleared.
    std::atomic<size_t> largest{0};
};

class RecordingErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<PxErrorCode::Enum> codes;
    std::vector<std::string> messages;
};

MallocAllocator gAllocator;
RecordingErrors gErrors;
PxFoundation* gFoundation = nullptr;
PxPhysics* gPhysics = nullptr;

class KitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gFoundation = PxCreateFoundation(PX_PHYSICS_VERSION, gAllocator, gErrors);
        gPhysics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *gFoundation, PxTolerancesScale(), false, nullptr);
        PxInitExtensions(*gPhysics);
    }
    void TearDown() override
    {
        PxCloseExtensions();
        gPhysics->release();
        gFoundation->release();
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

// Calls of the shader for a pair of a ball (word2 2) and the ground (word2 1).
int gBallGroundShaderCalls = 0;

// Pairs collide unless word2 bit 4 is set on either side or word0 layers 1 and 2 meet.
PxFilterFlags TestShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1, PxPairFlags& flags, const void*, PxU32)
{
    gBallGroundShaderCalls += (d0.word2 | d1.word2) == 3 ? 1 : 0;
    if (((d0.word2 | d1.word2) & 0x10) != 0 || ((d0.word0 | d1.word0) == 3 && d0.word0 != d1.word0))
        return PxFilterFlag::eSUPPRESS;
    flags = ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) != 0 ? PxPairFlag::eNOTIFY_TOUCH_FOUND : PxPairFlag::eRESOLVE_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// Runs every task at once on the calling thread and counts them.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        names.push_back(task.getName());
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
    std::vector<std::string> names;
};

// The scene does not own its actors: what a test left in it is released before the
// scene, as the engine releases its bodies.
void ReleaseActorsLeftIn(PxScene& scene)
{
    const PxActorTypeSelectionFlags kinds = PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    std::vector<PxActor*> actors(scene.getNbActors(kinds));
    scene.getActors(kinds, actors.data(), PxU32(actors.size()));
    for (PxActor* actor : actors)
        actor->release();
}

class DoneTask : public PxLightCpuTask
{
public:
    void run() override { done = true; }
    const char* getName() const override { return "Done"; }
    bool done = false;
};

class KitScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PxSceneDesc desc(gPhysics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = &TestShader;
        desc.cpuDispatcher = &m_Dispatcher;
        m_Scene = gPhysics->createScene(desc);
        m_Material = gPhysics->createMaterial(0.6f, 0.6f, 0.0f);
        gErrors.codes.clear();
        gErrors.messages.clear();
    }
    void TearDown() override
    {
        ReleaseActorsLeftIn(*m_Scene);
        m_Scene->release();
        m_Material->release();
    }

    PxRigidStatic& Ground(float top, PxU32 word0 = 1)
    {
        PxRigidStatic* ground = gPhysics->createRigidStatic(PxTransform(PxVec3(0, top - 0.5f, 0)));
        PxShape* shape = ground->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *m_Material);
        shape->setSimulationFilterData(PxFilterData(word0, 0, 1, 0));
        m_Scene->addActor(*ground);
        return *ground;
    }
    PxRigidDynamic& Ball(const PxVec3& position, float radius = 0.5f, PxU32 word0 = 1)
    {
        PxRigidDynamic* ball = gPhysics->createRigidDynamic(PxTransform(position));
        PxShape* shape = ball->createShape(PxSphereGeometry(radius), *m_Material);
        shape->setSimulationFilterData(PxFilterData(word0, 0, 2, 0));
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        m_Scene->addActor(*ball);
        return *ball;
    }
    void Step(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Scene->simulate(dt);
            m_Scene->fetchResults(true);
        }
    }

    InlineDispatcher m_Dispatcher;
    PxScene* m_Scene = nullptr;
    PxMaterial* m_Material = nullptr;
};
}

TEST_F(KitScene, FreeFallFollowsTheSemiImplicitStepExactly)
{
    PxRigidDynamic& ball = Ball(PxVec3(0, 10, 0));
    for (int n = 1; n <= 50; ++n)
    {
        Step(1);
        const double expected = 10.0 - 9.81 * 0.0004 * n * (n + 1) / 2.0;
        ASSERT_NEAR(ball.getGlobalPose().p.y, expected, 1e-3) << "step " << n;
    }
}

TEST_F(KitScene, ReadPosesAreTheBodysTransformTimesItsInverseMassFrameBitForBit)
{
    PxRigidDynamic& ball = Ball(PxVec3(0, 5, 0));
    btRigidBody* body = SceneBackend::EntryOf(ball)->body;
    ASSERT_NE(body, nullptr);
    const float kTiny = 1e-40f, kInfinity = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
    const btVector3 kOrigins[] = { btVector3(1, 2, 3), btVector3(0, 2, 3), btVector3(-0.0f, -2, 3), btVector3(kTiny, -kTiny, 1e30f),
                                   btVector3(-0.0f, 0, -0.0f), btVector3(kInfinity, 1, 1), btVector3(kNaN, 1, 1) };
    const btQuaternion kRotations[] = { btQuaternion(0, 0, 0, 1), btQuaternion(1, 0, 0, 0), btQuaternion(0.5f, 0.5f, 0.5f, 0.5f),
                                        btQuaternion(btVector3(0.3f, -0.9f, 0.2f).normalized(), 2.5f), btQuaternion(btVector3(0, 0, 1), 1e-6f),
                                        btQuaternion(btVector3(1, 1, 0).normalized(), -3.1f), btQuaternion(0, 1, 0, 0), btQuaternion(0, 0, 1, 0),
                                        btQuaternion(btVector3(1, 0, 0), 1.5707964f), btQuaternion(btVector3(0, 1, 0), -1.5707964f),
                                        btQuaternion(btVector3(0, 0, 1), 0.7f), btQuaternion(btVector3(0, 0, 1), -0.7f), btQuaternion(btVector3(0, 1, 0), 3.1415927f),
                                        // Read back with negative zeros; and not finite.
                                        btQuaternion(0, 0, -0.5f, -0.5f), btQuaternion(0, 0, -0.0f, -1), btQuaternion(kNaN, 0, 0, 1) };
    const PxTransform kMassFrames[] = { PxTransform(), PxTransform(PxVec3(0.1f, 0, 0)), PxTransform(PxVec3(0, 0, 0), PxQuat(0, 0, 0.70710678f, 0.70710678f)),
                                        PxTransform(PxVec3(0, -0.25f, 0.5f), PxQuat(0.5f, -0.5f, 0.5f, 0.5f)), PxTransform() };
    int cases = 0;
    for (const PxTransform& frame : kMassFrames)
    {
        ball.setCMassLocalPose(frame);
        const PxTransform inverse = ball.getCMassLocalPose().getInverse();
        for (const btVector3& origin : kOrigins)
        {
            for (const btQuaternion& rotation : kRotations)
            {
                body->setWorldTransform(btTransform(rotation, origin));
                const PxTransform expected = FromBullet(body->getWorldTransform()) * inverse;
                const PxTransform read = ball.getGlobalPose();
                EXPECT_EQ(std::memcmp(&read, &expected, sizeof(PxTransform)), 0)
                    << "origin (" << origin.x() << ", " << origin.y() << ", " << origin.z() << "), rotation (" << rotation.x() << ", " << rotation.y() << ", "
                    << rotation.z() << ", " << rotation.w() << "), mass frame at " << frame.p.x << ", " << frame.p.y << ", " << frame.p.z;
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 5 * 7 * 16);
}

TEST_F(KitScene, SphereComesToRestOnAStaticBox)
{
    Ground(0);
    PxRigidDynamic& ball = Ball(PxVec3(0, 10, 0));
    Step(100);
    EXPECT_NEAR(ball.getGlobalPose().p.y, 0.5f, 0.02f);
    EXPECT_LT(std::fabs(ball.getLinearVelocity().y), 0.05f);
}

// One body of two spheres side by side over a floor: the pair of the left sphere and
// the floor is suppressed, so only the right sphere holds the body up, and it tips.
TEST_F(KitScene, CompoundShapesAreFilteredPerShapePair)
{
    Ground(0, 1);
    PxRigidDynamic* body = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 1.0f, 0)));
    PxShape* left = body->createShape(PxSphereGeometry(0.5f), *m_Material);
    left->setLocalPose(PxTransform(PxVec3(-1, 0, 0)));
    left->setSimulationFilterData(PxFilterData(2, 0, 2, 0));
    PxShape* right = body->createShape(PxSphereGeometry(0.5f), *m_Material);
    right->setLocalPose(PxTransform(PxVec3(1, 0, 0)));
    right->setSimulationFilterData(PxFilterData(1, 0, 2, 0));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f);
    m_Scene->addActor(*body);
    Step(60);
    const PxTransform pose = body->getGlobalPose();
    const PxVec3 leftCentre = pose.transform(PxVec3(-1, 0, 0));
    const PxVec3 rightCentre = pose.transform(PxVec3(1, 0, 0));
    EXPECT_LT(leftCentre.y, 0.3f) << "the suppressed sphere sinks into the floor";
    EXPECT_GT(rightCentre.y, 0.3f) << "the other one rests on it";
}

// The pair cache answers for the kit's own filter only: a filter installed in its place is
// asked for every pair, and what it refuses never pairs; with the kit's back, pairs form.
TEST_F(KitScene, AnotherFilterOnThePairCacheIsAskedInsteadOfTheKits)
{
    struct RefusingFilter : public btOverlapFilterCallback
    {
        mutable int asked = 0;
        bool needBroadphaseCollision(btBroadphaseProxy*, btBroadphaseProxy*) const override
        {
            ++asked;
            return false;
        }
    };
    btOverlappingPairCache& pairs = *SceneBackend::Of(*m_Scene).world.getPairCache();
    btOverlapFilterCallback* kits = pairs.getOverlapFilterCallback();
    ASSERT_NE(kits, nullptr);
    RefusingFilter refusing;
    pairs.setOverlapFilterCallback(&refusing);
    Ground(0);
    PxRigidDynamic& sinking = Ball(PxVec3(0, 0.45f, 0));
    Step(30);
    EXPECT_GT(refusing.asked, 0);
    EXPECT_EQ(pairs.getNumOverlappingPairs(), 0);
    EXPECT_LT(sinking.getGlobalPose().p.y, -1.0f) << "nothing holds it up";

    pairs.setOverlapFilterCallback(kits);
    const int asked = refusing.asked;
    PxRigidDynamic& resting = Ball(PxVec3(3, 0.45f, 0));
    Step(30);
    EXPECT_EQ(refusing.asked, asked);
    EXPECT_GT(resting.getGlobalPose().p.y, 0.3f) << "the ground holds it up";
}

TEST_F(KitScene, TriggerAndQueryOnlyShapesNeverPush)
{
    Ground(0);
    const PxShapeFlags kFlags[] = {
        PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE,
        PxShapeFlag::eSCENE_QUERY_SHAPE,
        // Both bits: the trigger wins.
        PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSIMULATION_SHAPE,
    };
    for (PxShapeFlags flags : kFlags)
    {
        PxRigidDynamic& ball = Ball(PxVec3(0, 2, 0));
        PxShape* shape = nullptr;
        ball.getShapes(&shape, 1);
        shape->setFlags(flags);
        Step(50);
        EXPECT_LT(ball.getGlobalPose().p.y, -1.0f) << int(flags);
        ball.release();
    }
}

TEST_F(KitScene, MassPropertiesComeFromTheShapes)
{
    PxRigidDynamic* box = gPhysics->createRigidDynamic(PxTransform());
    box->createShape(PxBoxGeometry(PxVec3(0.5f, 1.0f, 1.5f)), *m_Material);
    PxRigidBodyExt::setMassAndUpdateInertia(*box, 6.0f);
    EXPECT_FLOAT_EQ(box->getMass(), 6.0f);
    // m/12 (b² + c²) of full sizes 1, 2, 3.
    const PxVec3 inertia = box->getMassSpaceInertiaTensor();
    EXPECT_NEAR(inertia.x, 6.0f / 12 * (4 + 9), 1e-4f);
    EXPECT_NEAR(inertia.y, 6.0f / 12 * (1 + 9), 1e-4f);
    EXPECT_NEAR(inertia.z, 6.0f / 12 * (1 + 4), 1e-4f);
    box->release();

    // Two equal spheres, one of them twice as far: the mass frame sits at their middle.
    PxRigidDynamic* pair = gPhysics->createRigidDynamic(PxTransform());
    pair->createShape(PxSphereGeometry(0.5f), *m_Material)->setLocalPose(PxTransform(PxVec3(1, 0, 0)));
    pair->createShape(PxSphereGeometry(0.5f), *m_Material)->setLocalPose(PxTransform(PxVec3(3, 0, 0)));
    PxShape* trigger = pair->createShape(PxSphereGeometry(5.0f), *m_Material);
    trigger->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    PxRigidBodyExt::setMassAndUpdateInertia(*pair, 2.0f);
    EXPECT_NEAR(pair->getCMassLocalPose().p.x, 2.0f, 1e-5f) << "the trigger does not count";
    pair->release();
}

TEST_F(KitScene, StepRunsAsOneTaskThatReleasesTheCompletionTask)
{
    DoneTask completion;
    completion.setContinuation(*m_Scene->getTaskManager(), nullptr);
    m_Scene->simulate(0.02f, &completion);
    EXPECT_FALSE(completion.done) << "the caller still holds a reference";
    completion.removeReference();
    EXPECT_TRUE(completion.done);
    EXPECT_TRUE(m_Scene->fetchResults(true));
    ASSERT_EQ(m_Dispatcher.names.size(), 2u);
    EXPECT_EQ(m_Dispatcher.names[0], "Simulation");
    EXPECT_EQ(m_Dispatcher.names[1], "Done");
    EXPECT_EQ(m_Scene->getSimulationCount(), 1u);
}

TEST_F(KitScene, ValuesThatAreNotFiniteAreRefused)
{
    PxRigidDynamic& ball = Ball(PxVec3(0, 5, 0));
    const float nan = std::nanf("");
    const float inf = __builtin_inff();
    ball.setGlobalPose(PxTransform(PxVec3(nan, 0, 0)));
    ball.setLinearVelocity(PxVec3(0, inf, 0));
    ball.setMass(nan);
    ball.setMassSpaceInertiaTensor(PxVec3(1, nan, 1));
    ball.setLinearDamping(nan);
    ball.setKinematicTarget(PxTransform(PxVec3(0, 0, inf)));
    EXPECT_EQ(ball.createShape(PxSphereGeometry(nan), *m_Material), nullptr);
    EXPECT_EQ(ball.createShape(PxBoxGeometry(PxVec3(1, 0, 1)), *m_Material), nullptr);
    EXPECT_EQ(gErrors.codes.size(), 8u);
    Step(1);
    const PxTransform pose = ball.getGlobalPose();
    EXPECT_TRUE(pose.isFinite());
    EXPECT_EQ(ball.getMass(), 1.0f);
    EXPECT_EQ(ball.getNbShapes(), 1u);
}

TEST_F(KitScene, TheFilterShaderMeetsAPairOnceWhileItsShapesStayTogether)
{
    Ground(0);
    // Rolling fast enough to leave its broad-phase bounds at every step.
    PxRigidDynamic& ball = Ball(PxVec3(-5, 0.5f, 0));
    ball.setLinearVelocity(PxVec3(8, 0, 0));
    gBallGroundShaderCalls = 0;
    Step(40);
    EXPECT_GT(ball.getGlobalPose().p.x, -2.0f) << "it rolled on";
    EXPECT_NEAR(ball.getGlobalPose().p.y, 0.5f, 0.05f) << "the pair kept its contacts";
    EXPECT_EQ(gBallGroundShaderCalls, 1);

    // A pair made anew after the filtering is reset meets the shader again.
    m_Scene->resetFiltering(ball);
    Step(1);
    EXPECT_EQ(gBallGroundShaderCalls, 2);
}

TEST_F(KitScene, KinematicTargetMovesTheBodyAndPushesOthers)
{
    PxRigidDynamic& ball = Ball(PxVec3(0, 0.5f, 0));
    ball.setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxRigidDynamic& pusher = Ball(PxVec3(-2, 0.5f, 0));
    pusher.setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    for (int i = 1; i <= 40; ++i)
    {
        pusher.setKinematicTarget(PxTransform(PxVec3(-2 + 0.05f * i, 0.5f, 0)));
        Step(1);
    }
    PxTransform target;
    EXPECT_FALSE(pusher.getKinematicTarget(target)) << "a target lasts one step";
    EXPECT_NEAR(pusher.getGlobalPose().p.x, 0.0f, 1e-4f);
    EXPECT_GT(ball.getGlobalPose().p.x, 0.5f);
}

// The step reads each actor's iterations, target and triggers from a per-scene record
// kept at the actor's place in the scene; leaving moves the last actor into that place.
TEST_F(KitScene, AStepSeesTheIterationsAndTargetsOfActorsThatMovedInTheScene)
{
    Ground(0);
    PxRigidDynamic& leaving = Ball(PxVec3(-4, 3, 0));
    PxRigidDynamic& busy = Ball(PxVec3(0, 3, 0));
    busy.setSolverIterationCounts(12);
    PxRigidDynamic& pusher = Ball(PxVec3(4, 3, 0));
    pusher.setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    Step(1);
    EXPECT_EQ(m_Scene->getLastSolverIterations(), 12u);

    // The kinematic body takes the leaving ball's place: its target and counts must follow it.
    m_Scene->removeActor(leaving);
    pusher.setKinematicTarget(PxTransform(PxVec3(4, 2, 0)));
    busy.putToSleep();
    Step(1);
    EXPECT_EQ(pusher.getGlobalPose().p, PxVec3(4, 2, 0));
    EXPECT_EQ(m_Scene->getLastSolverIterations(), 4u) << "only the kinematic body is awake";
    pusher.setSolverIterationCounts(20);
    Step(1);
    EXPECT_EQ(m_Scene->getLastSolverIterations(), 20u);

    // Counts set while out of the scene come along when the actor returns, at the end.
    leaving.setSolverIterationCounts(30);
    m_Scene->addActor(leaving);
    leaving.setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    leaving.setKinematicTarget(PxTransform(PxVec3(-4, 1, 0)));
    Step(1);
    EXPECT_EQ(m_Scene->getLastSolverIterations(), 30u);
    EXPECT_EQ(leaving.getGlobalPose().p, PxVec3(-4, 1, 0));
    PxTransform target;
    EXPECT_FALSE(leaving.getKinematicTarget(target)) << "a target lasts one step";
    EXPECT_FALSE(pusher.getKinematicTarget(target));
    // A body turned dynamic again drops the target it had not been moved to.
    pusher.setKinematicTarget(PxTransform(PxVec3(4, 5, 0)));
    pusher.setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    Step(1);
    EXPECT_LT(pusher.getGlobalPose().p.y, 2.0f);
}

TEST_F(KitScene, ABodyWithoutShapesTouchesNothingUntilItGetsOne)
{
    // Two bodies in one place, one of them without shapes: they fall side by side.
    PxRigidDynamic* bare = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 5, 0)));
    m_Scene->addActor(*bare);
    PxRigidDynamic& ball = Ball(PxVec3(0.3f, 5, 0));
    Step(10);
    EXPECT_NEAR(bare->getGlobalPose().p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ball.getGlobalPose().p.x, 0.3f, 1e-6f);
    EXPECT_NEAR(bare->getGlobalPose().p.y, ball.getGlobalPose().p.y, 1e-5f);
    // Given a shape, it meets the ball it overlaps at once.
    PxShape* shape = bare->createShape(PxSphereGeometry(0.5f), *m_Material);
    shape->setSimulationFilterData(PxFilterData(1, 0, 2, 0));
    Step(10);
    EXPECT_GT(ball.getGlobalPose().p.x - bare->getGlobalPose().p.x, 0.6f);
}

// Bodies enter the world at the identity pose and are placed after it, as the engine's
// bodies are, each over a tile of its own. A burst of them grows a tree as deep as the
// burst is long, which the next
// step rebuilds; a few of them are left to the tree's own insertions. Either way every
// ball then stands on the tile it was placed over.
TEST_F(KitScene, ABurstOfBodiesPlacedAfterEnteringTheWorldIsSteppedInAShallowTree)
{
    struct Case { int balls; PxU32 rebuilds; int deepestBeforeAtLeast; };
    const Case kCases[] = { { 30, 0, 0 }, { 1000, 1, 500 } };
    for (const Case& c : kCases)
    {
        ReleaseActorsLeftIn(*m_Scene);
        Step(1);
        const KitBroadphase& tree = SceneBackend::Of(*m_Scene).broadphase;
        const PxU32 rebuildsBefore = tree.GetRebuildCount();
        std::vector<PxRigidDynamic*> balls;
        for (int i = 0; i < c.balls; ++i)
        {
            PxRigidStatic* tile = gPhysics->createRigidStatic(PxTransform(PxVec3(i * 1.5f, -0.5f, 0)));
            tile->createShape(PxBoxGeometry(PxVec3(0.7f, 0.5f, 0.7f)), *m_Material)->setSimulationFilterData(PxFilterData(1, 0, 1, 0));
            m_Scene->addActor(*tile);
            PxRigidDynamic& ball = Ball(PxVec3(0, 0, 0));
            ball.setGlobalPose(PxTransform(PxVec3(i * 1.5f, 0.6f, 0)));
            balls.push_back(&ball);
        }
        EXPECT_GE(btDbvt::maxdepth(tree.m_sets[0].m_root), c.deepestBeforeAtLeast) << c.balls;
        Step(1);
        EXPECT_EQ(tree.GetRebuildCount() - rebuildsBefore, c.rebuilds) << c.balls;
        EXPECT_LE(btDbvt::maxdepth(tree.m_sets[0].m_root), 32) << c.balls;
        Step(40);
        for (int i = 0; i < c.balls; ++i)
        {
            // Held up by its tile: without their pair a ball would have fallen about 3 m.
            const float y = balls[size_t(i)]->getGlobalPose().p.y;
            ASSERT_TRUE(y > 0.4f && y < 0.55f) << c.balls << " balls, ball " << i << " at " << y;
        }
    }
}

TEST(KitMaterials, TheLowestSlotComesFirst)
{
    PxMaterial* before[4] = {};
    const PxU32 existing = gPhysics->getMaterials(before, 4);
    PxMaterial* a = gPhysics->createMaterial(1, 1, 0);
    PxMaterial* b = gPhysics->createMaterial(2, 2, 0);
    PxMaterial* first = nullptr;
    gPhysics->getMaterials(&first, 1, existing);
    EXPECT_EQ(first, a);
    a->release();
    PxMaterial* c = gPhysics->createMaterial(3, 3, 0);
    gPhysics->getMaterials(&first, 1, existing);
    EXPECT_EQ(first, c) << "a freed slot is taken again";
    b->release();
    c->release();
}

namespace
{
// Triggers report found and lost; other pairs resolve and report everything.
int gReportingShaderCalls = 0;

PxFilterFlags ReportingShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData, PxPairFlags& flags, const void*, PxU32)
{
    ++gReportingShaderCalls;
    if (((a0 | a1) & PxFilterObjectFlag::eTRIGGER) != 0)
        flags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        flags = PxPairFlag::eRESOLVE_CONTACTS | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

class RecordingEvents : public PxSimulationEventCallback
{
public:
    struct Contact { PxShape* shapes[2]; PxU16 events; PxU32 points; PxVec3 normal; };
    struct Trigger { PxShape* trigger; PxShape* other; PxU32 status; PxU8 flags; };
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            EXPECT_EQ(header.actors[0], pairs[i].shapes[0]->getActor());
            PxContactPairPoint points[16];
            const PxU32 n = pairs[i].extractContacts(points, 16);
            contacts.push_back(Contact { { pairs[i].shapes[0], pairs[i].shapes[1] }, pairs[i].events, n, n > 0 ? points[0].normal : PxVec3() });
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            triggers.push_back(Trigger { pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status, pairs[i].flags });
    }
    int Count(PxU16 event) const
    {
        int n = 0;
        for (const Contact& c : contacts)
            n += (c.events & event) != 0 ? 1 : 0;
        return n;
    }
    std::vector<Contact> contacts;
    std::vector<Trigger> triggers;
};

// A scene under gravity whose pairs the shader chooses reports for.
PxScene* MakeReportingScene(PxSimulationFilterShader shader, PxSimulationEventCallback& events)
{
    PxSceneDesc desc(gPhysics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = shader;
    desc.simulationEventCallback = &events;
    return gPhysics->createScene(desc);
}

class KitReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Scene = MakeReportingScene(&ReportingShader, m_Events);
        m_Material = gPhysics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    void TearDown() override
    {
        ReleaseActorsLeftIn(*m_Scene);
        m_Scene->release();
        m_Material->release();
    }
    PxShape* Box(PxRigidActor& actor, const PxVec3& half, bool trigger = false)
    {
        PxShape* shape = actor.createShape(PxBoxGeometry(half), *m_Material);
        if (trigger)
            shape->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        return shape;
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Scene->simulate(0.02f);
            m_Scene->fetchResults(true);
        }
    }
    RecordingEvents m_Events;
    PxScene* m_Scene = nullptr;
    PxMaterial* m_Material = nullptr;
};
}

TEST_F(KitReports, TouchesAreFoundKeptAndLostOncePerShapePair)
{
    PxRigidStatic* ground = gPhysics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    PxShape* groundShape = Box(*ground, PxVec3(10, 0.5f, 10));
    m_Scene->addActor(*ground);
    PxRigidDynamic* body = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 0.51f, 0)));
    PxShape* bodyShape = body->createShape(PxSphereGeometry(0.5f), *m_Material);
    m_Scene->addActor(*body);

    Step(1);
    ASSERT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    const RecordingEvents::Contact& found = m_Events.contacts[0];
    EXPECT_TRUE((found.shapes[0] == groundShape && found.shapes[1] == bodyShape) || (found.shapes[0] == bodyShape && found.shapes[1] == groundShape));
    ASSERT_GE(found.points, 1u);
    // The normal points from the pair's second shape to its first.
    EXPECT_NEAR(found.normal.y, found.shapes[0] == bodyShape ? 1.0f : -1.0f, 1e-3f);
    Step(5);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), 5);
    body->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    Step(2);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    EXPECT_TRUE(m_Events.triggers.empty());
}

// One pair lost and another found in the same step: as many pairs are seen as were
// followed before, and the lost one must still be told.
TEST_F(KitReports, APairLostInTheStepAnotherIsFoundIsStillToldLost)
{
    PxRigidStatic* ground = gPhysics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    Box(*ground, PxVec3(10, 0.5f, 10));
    m_Scene->addActor(*ground);
    PxRigidDynamic* resting = gPhysics->createRigidDynamic(PxTransform(PxVec3(-3, 0.51f, 0)));
    resting->createShape(PxSphereGeometry(0.5f), *m_Material);
    m_Scene->addActor(*resting);
    PxRigidDynamic* lifted = gPhysics->createRigidDynamic(PxTransform(PxVec3(3, 0.51f, 0)));
    lifted->createShape(PxSphereGeometry(0.5f), *m_Material);
    m_Scene->addActor(*lifted);
    PxRigidDynamic* arriving = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 8, 0)));
    arriving->createShape(PxSphereGeometry(0.5f), *m_Material);
    m_Scene->addActor(*arriving);

    Step(3);
    ASSERT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 2);
    ASSERT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
    lifted->setGlobalPose(PxTransform(PxVec3(3, 8, 0)));
    arriving->setGlobalPose(PxTransform(PxVec3(0, 0.51f, 0)));
    Step(1);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 3);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    // A step that loses nothing tells nothing lost.
    Step(2);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
}

// Fixed shapes never pair, nor meet the shader, even where they overlap and it would let
// them touch; a moving body among them pairs with both, each pair meeting it once as it
// is offered.
TEST_F(KitReports, StaticAndKinematicShapesNeverPair)
{
    PxRigidStatic* wall = gPhysics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    Box(*wall, PxVec3(1, 1, 1));
    m_Scene->addActor(*wall);
    PxRigidDynamic* mover = gPhysics->createRigidDynamic(PxTransform(PxVec3(0.5f, 0, 0)));
    Box(*mover, PxVec3(1, 1, 1));
    mover->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    m_Scene->addActor(*mover);
    m_Scene->setGravity(PxVec3(0, 0, 0));
    gReportingShaderCalls = 0;
    // Moved at every step, so that the broad phase offers the pair again and again.
    for (int i = 1; i <= 3; ++i)
    {
        mover->setKinematicTarget(PxTransform(PxVec3(0.5f + 0.1f * static_cast<float>(i), 0, 0)));
        Step(1);
    }
    const btOverlappingPairCache& pairs = *SceneBackend::Of(*m_Scene).world.getPairCache();
    EXPECT_EQ(pairs.getNumOverlappingPairs(), 0);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 0);
    EXPECT_EQ(gReportingShaderCalls, 0);

    PxRigidDynamic* ball = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 1.2f, 0)));
    ball->createShape(PxSphereGeometry(0.5f), *m_Material);
    m_Scene->addActor(*ball);
    for (int i = 4; i <= 6; ++i)
    {
        mover->setKinematicTarget(PxTransform(PxVec3(0.5f + 0.1f * static_cast<float>(i), 0, 0)));
        Step(1);
    }
    EXPECT_EQ(pairs.getNumOverlappingPairs(), 2);
    EXPECT_EQ(m_Events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 2);
    EXPECT_EQ(gReportingShaderCalls, 4) << "each pair once when offered, once when its touch is first followed";
}

TEST_F(KitReports, TriggersReportOverlapsAndARemovedShapeIsFlagged)
{
    PxRigidStatic* zone = gPhysics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* zoneShape = Box(*zone, PxVec3(1, 1, 1), true);
    m_Scene->addActor(*zone);
    m_Scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 3, 0)));
    PxShape* bodyShape = body->createShape(PxSphereGeometry(0.5f), *m_Material);
    m_Scene->addActor(*body);
    Step(2);
    EXPECT_TRUE(m_Events.triggers.empty()) << "apart";

    body->setGlobalPose(PxTransform(PxVec3(0, 0.5f, 0)));
    Step(1);
    ASSERT_EQ(m_Events.triggers.size(), 1u);
    EXPECT_EQ(m_Events.triggers[0].trigger, zoneShape);
    EXPECT_EQ(m_Events.triggers[0].other, bodyShape);
    EXPECT_EQ(m_Events.triggers[0].status, PxU32(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    Step(3);
    EXPECT_EQ(m_Events.triggers.size(), 1u) << "found once, no stays";
    EXPECT_TRUE(m_Events.contacts.empty()) << "a trigger never touches";
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 1e-5f) << "nor pushes";

    body->detachShape(*bodyShape);
    Step(1);
    ASSERT_EQ(m_Events.triggers.size(), 2u);
    EXPECT_EQ(m_Events.triggers[1].status, PxU32(PxPairFlag::eNOTIFY_TOUCH_LOST));
    EXPECT_EQ(m_Events.triggers[1].flags, PxU8(PxTriggerPairFlag::eREMOVED_SHAPE_OTHER));
    EXPECT_EQ(m_Events.triggers[1].trigger, zoneShape);
}

TEST_F(KitReports, ABodysTriggerFollowsItsBody)
{
    PxRigidStatic* ground = gPhysics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    PxShape* groundShape = Box(*ground, PxVec3(10, 0.5f, 10));
    m_Scene->addActor(*ground);
    PxRigidDynamic* body = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 3, 0)));
    body->createShape(PxSphereGeometry(0.25f), *m_Material);
    PxShape* sensor = Box(*body, PxVec3(0.5f, 0.5f, 0.5f), true);
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    m_Scene->addActor(*body);
    Step(20);
    EXPECT_TRUE(m_Events.triggers.empty()) << "still above the ground";
    Step(40);
    ASSERT_FALSE(m_Events.triggers.empty()) << "the sensor reached the ground with its body";
    EXPECT_EQ(m_Events.triggers[0].trigger, sensor);
    EXPECT_EQ(m_Events.triggers[0].other, groundShape);
}

TEST_F(KitReports, ForcesFollowTheirModesAndKinematicBodiesRefuseThem)
{
    m_Scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0)));
    body->createShape(PxSphereGeometry(0.5f), *m_Material);
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f);
    m_Scene->addActor(*body);
    body->addForce(PxVec3(4, 0, 0), PxForceMode::eFORCE);
    Step(1);
    EXPECT_NEAR(body->getLinearVelocity().x, 4.0f / 2.0f * 0.02f, 1e-6f) << "a force over one step";
    EXPECT_EQ(body->getAccumulatedForce(), PxVec3(0, 0, 0)) << "cleared by the step";
    body->addForce(PxVec3(0, 2, 0), PxForceMode::eIMPULSE);
    EXPECT_NEAR(body->getLinearVelocity().y, 1.0f, 1e-6f);
    body->addForce(PxVec3(0, 0, 3), PxForceMode::eVELOCITY_CHANGE);
    EXPECT_NEAR(body->getLinearVelocity().z, 3.0f, 1e-6f);
    body->addForce(PxVec3(1, 0, 0), PxForceMode::eACCELERATION);
    EXPECT_NEAR(body->getAccumulatedForce().x, 2.0f, 1e-6f) << "times the mass";
    const PxVec3 v = PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(0, 1, 0));
    EXPECT_EQ(v, body->getLinearVelocity()) << "no spin yet";

    gErrors.codes.clear();
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    body->addForce(PxVec3(1, 0, 0));
    ASSERT_EQ(gErrors.codes.size(), 1u);
    EXPECT_EQ(gErrors.codes[0], PxErrorCode::eINVALID_OPERATION);
}

namespace
{
// The kit's cooked bytes, written and read back in memory.
struct CookedBytes : public PxOutputStream, public PxInputStream
{
    std::vector<uint8_t> data;
    size_t at = 0;
    PxU32 write(const void* src, PxU32 n) override { data.insert(data.end(), (const uint8_t*)src, (const uint8_t*)src + n); return n; }
    PxU32 read(void* dst, PxU32 n) override
    {
        const PxU32 k = std::min<PxU32>(n, PxU32(data.size() - at));
        std::copy(data.begin() + at, data.begin() + at + k, (uint8_t*)dst);
        at += k;
        return k;
    }
    PxU32 getBytesLeft() const override { return PxU32(data.size() - at); }
};

// Triangles of 16-bit indices over the points.
PxTriangleMeshDesc TriangleDesc(const std::vector<PxVec3>& points, const PxU16* indices, PxU32 triangleCount)
{
    PxTriangleMeshDesc desc;
    desc.points.count = PxU32(points.size());
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    desc.triangles.count = triangleCount;
    desc.triangles.stride = 3 * sizeof(PxU16);
    desc.triangles.data = indices;
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    return desc;
}

// A cube's eight corners, the bits of the index choosing the signs of x, y and z.
std::vector<PxVec3> CubeCorners(float half)
{
    std::vector<PxVec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(PxVec3((i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half));
    return corners;
}
}

namespace
{
// Each shape asks for its own reports in word0 (1 found, 2 staying, 4 lost); a pair gets
// what either of its shapes asks for. Triggers report found and lost only when asked to.
PxFilterFlags ChoosyShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1, PxPairFlags& flags, const void*, PxU32)
{
    const PxU32 asked = d0.word0 | d1.word0;
    flags = 0;
    if ((asked & 1) != 0)
        flags |= PxPairFlag::eNOTIFY_TOUCH_FOUND;
    if ((asked & 2) != 0)
        flags |= PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    if ((asked & 4) != 0)
        flags |= PxPairFlag::eNOTIFY_TOUCH_LOST;
    if (((a0 | a1) & PxFilterObjectFlag::eTRIGGER) == 0)
        flags |= PxPairFlag::eRESOLVE_CONTACTS | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

// Every callback as the bytes it was handed: two gatherings told the same things in the
// same order have equal lists.
class ByteRecorder : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        std::string bytes = "contact";
        Append(bytes, header.actors);
        Append(bytes, header.flags);
        for (PxU32 i = 0; i < count; ++i)
        {
            Append(bytes, pairs[i].shapes);
            Append(bytes, pairs[i].contactCount);
            Append(bytes, pairs[i].flags);
            Append(bytes, pairs[i].events);
            PxContactPairPoint points[16];
            const PxU32 extracted = pairs[i].extractContacts(points, 16);
            bytes.append(reinterpret_cast<const char*>(points), extracted * sizeof(PxContactPairPoint));
            events |= pairs[i].events;
        }
        calls.push_back(bytes);
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        std::string bytes = "trigger";
        for (PxU32 i = 0; i < count; ++i)
        {
            Append(bytes, pairs[i].triggerShape);
            Append(bytes, pairs[i].otherShape);
            Append(bytes, pairs[i].status);
            Append(bytes, pairs[i].flags);
            triggerStatuses |= pairs[i].status;
            removedTriggers += pairs[i].flags != 0 ? 1 : 0;
        }
        calls.push_back(bytes);
    }
    template<class T> static void Append(std::string& bytes, const T& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof(value)); }

    std::vector<std::string> calls;
    PxU32 events = 0, triggerStatuses = 0;
    int removedTriggers = 0;
};

// The followed pairs as the map holds them, in its order: the order lost pairs go out in.
std::vector<std::string> TrackedPairsInOrder(const SceneBackend& backend)
{
    std::vector<std::string> pairs;
    for (const auto& entry : backend.trackedPairs)
    {
        std::string bytes;
        ByteRecorder::Append(bytes, entry.first);
        ByteRecorder::Append(bytes, entry.second.pairFlags);
        ByteRecorder::Append(bytes, entry.second.triggerShape);
        ByteRecorder::Append(bytes, entry.second.lastStep);
        pairs.push_back(bytes);
    }
    return pairs;
}

class KitReportGathering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Scene = MakeReportingScene(&ChoosyShader, m_Recorder);
        m_Material = gPhysics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    void TearDown() override
    {
        gReportsGatherAllTouches = false;
        ReleaseActorsLeftIn(*m_Scene);
        m_Scene->release();
        m_Material->release();
    }
    PxShape* Shape(PxRigidActor& actor, const PxGeometry& geometry, PxU32 asked, bool trigger = false)
    {
        PxShape* shape = actor.createShape(geometry, *m_Material);
        shape->setSimulationFilterData(PxFilterData(asked, 0, 0, 0));
        if (trigger)
            shape->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        return shape;
    }
    PxRigidDynamic* Body(const PxVec3& at, const PxGeometry& geometry, PxU32 asked)
    {
        PxRigidDynamic* body = gPhysics->createRigidDynamic(PxTransform(at));
        Shape(*body, geometry, asked);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        m_Scene->addActor(*body);
        return body;
    }
    // One step whose touches are gathered the quick way, then again, from the same
    // followed pairs, the whole way: the two must tell the same and leave the same map.
    void StepBothWays(int step)
    {
        SceneBackend& backend = SceneBackend::Of(*m_Scene);
        m_Scene->simulate(0.02f);
        const auto tracked = backend.trackedPairs;
        const auto removed = backend.removedTriggers;
        const auto forgotten = backend.forgottenShapes;
        const PxU32 reportStep = backend.reportStep;

        m_Recorder.calls.clear();
        m_Scene->fetchResults(true);
        const std::vector<std::string> quick = m_Recorder.calls;
        const std::vector<std::string> quickPairs = TrackedPairsInOrder(backend);
        // The quick way's map is set aside whole: its slots name its nodes, and the next
        // step goes on from it.
        auto quickMap = std::move(backend.trackedPairs);
        const auto quickSlots = backend.touchSlots;

        backend.trackedPairs = tracked;
        backend.removedTriggers = removed;
        backend.forgottenShapes = forgotten;
        backend.reportStep = reportStep;
        gReportsGatherAllTouches = true;
        m_Recorder.calls.clear();
        backend.ReportTouches();
        gReportsGatherAllTouches = false;
        EXPECT_EQ(quickPairs, TrackedPairsInOrder(backend)) << "step " << step;
        backend.trackedPairs = std::move(quickMap);
        backend.touchSlots = quickSlots;

        ASSERT_EQ(quick.size(), m_Recorder.calls.size()) << "step " << step;
        for (size_t i = 0; i < quick.size(); ++i)
            EXPECT_EQ(quick[i], m_Recorder.calls[i]) << "step " << step << ", call " << i;
        reports += static_cast<int>(quick.size());
        m_Recorder.calls.clear();
    }
    ByteRecorder m_Recorder;
    PxScene* m_Scene = nullptr;
    PxMaterial* m_Material = nullptr;
    int reports = 0;
};
}

TEST_F(KitReportGathering, PairsThatReportNothingWhileStayingAreSkippedWithTheSameReports)
{
    // A pile that asks for nothing, with bodies among it that ask for some or all reports,
    // a compound, a trigger that asks and one that does not.
    PxRigidStatic* ground = gPhysics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    Shape(*ground, PxBoxGeometry(PxVec3(20, 0.5f, 20)), 0);
    m_Scene->addActor(*ground);
    PxRigidStatic* zone = gPhysics->createRigidStatic(PxTransform(PxVec3(-2, 1, 0)));
    Shape(*zone, PxBoxGeometry(PxVec3(1.5f, 1, 3)), 1 | 4, true);
    Shape(*zone, PxBoxGeometry(PxVec3(1, 1, 1)), 0, true)->setLocalPose(PxTransform(PxVec3(5, 0, 0)));
    m_Scene->addActor(*zone);
    std::vector<PxRigidDynamic*> bodies;
    const PxU32 kAsked[] = { 0, 0, 0, 1, 0, 2, 0, 4, 0, 7, 0, 3 };
    for (int i = 0; i < 48; ++i)
    {
        const PxVec3 at(static_cast<float>(i % 4) * 1.05f - 2, 0.6f + static_cast<float>(i / 16) * 1.1f, static_cast<float>((i / 4) % 4) * 1.05f - 2);
        bodies.push_back(Body(at, PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), kAsked[i % 12]));
    }
    PxRigidDynamic* ball = Body(PxVec3(0.2f, 5, 0.1f), PxSphereGeometry(0.4f), 7);
    PxRigidDynamic* compound = gPhysics->createRigidDynamic(PxTransform(PxVec3(-1, 6, 0.5f)));
    Shape(*compound, PxBoxGeometry(PxVec3(0.3f, 0.3f, 0.3f)), 3)->setLocalPose(PxTransform(PxVec3(-0.4f, 0, 0)));
    Shape(*compound, PxSphereGeometry(0.3f), 0)->setLocalPose(PxTransform(PxVec3(0.4f, 0, 0)));
    PxRigidBodyExt::setMassAndUpdateInertia(*compound, 1.0f);
    m_Scene->addActor(*compound);

    for (int step = 0; step < 140; ++step)
    {
        switch (step)
        {
        case 40:
            // A quiet box that starts to ask keeps what its staying pairs were made with.
            for (PxRigidDynamic* body : { bodies[0], bodies[1] })
            {
                PxShape* shape = nullptr;
                body->getShapes(&shape, 1);
                shape->setSimulationFilterData(PxFilterData(7, 0, 0, 0));
            }
            break;
        case 60: ball->setGlobalPose(PxTransform(PxVec3(-2, 1, 0))); break;
        case 70: ball->setGlobalPose(PxTransform(PxVec3(8, 3, 8))); break;
        case 80: bodies[5]->release(); break;
        case 90:
            bodies[9]->setGlobalPose(PxTransform(PxVec3(-2, 0.6f, 0)));
            Body(PxVec3(0.3f, 5, 0.3f), PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), 2);
            break;
        case 100:
        {
            PxShape* shape = nullptr;
            bodies[9]->getShapes(&shape, 1);
            bodies[9]->detachShape(*shape);
            break;
        }
        case 110: compound->setGlobalPose(PxTransform(PxVec3(-2, 0.5f, 0))); break;
        case 120:
            // Lifted off for a few steps, as far as its manifolds stay: a pair that was lost
            // and touches again under the same manifold is found anew.
            for (PxRigidDynamic* body : { bodies[33], bodies[35], bodies[39] })
            {
                const PxTransform pose = body->getGlobalPose();
                body->setGlobalPose(PxTransform(pose.p + PxVec3(0, 0.06f, 0), pose.q));
            }
            break;
        default: break;
        }
        StepBothWays(step);
        if (HasFatalFailure())
            return;
    }
    // The run saw every kind of report, so each part of the gathering was compared.
    EXPECT_GT(reports, 100);
    EXPECT_EQ(m_Recorder.events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST),
              PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(m_Recorder.triggerStatuses, PxU32(PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST));
    EXPECT_GT(m_Recorder.removedTriggers, 0);
}

TEST(KitCooking, HullsAndTriangleMeshesRoundTripThroughTheKitsBytes)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *gFoundation, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    // A cube's corners and an inner point: the hull keeps the corners.
    std::vector<PxVec3> points = CubeCorners(1.0f);
    points.push_back(PxVec3(0.1f, 0.2f, 0.3f));
    PxConvexMeshDesc convex;
    convex.points.count = PxU32(points.size());
    convex.points.stride = sizeof(PxVec3);
    convex.points.data = points.data();
    convex.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    CookedBytes hullBytes;
    ASSERT_TRUE(cooking->cookConvexMesh(convex, hullBytes));
    PxConvexMesh* hull = gPhysics->createConvexMesh(hullBytes);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    EXPECT_EQ(hull->getNbPolygons(), 12u) << "six faces of two triangles";
    hull->release();

    // Three triangles, the middle one degenerate: two are kept, named by their first numbers.
    const PxU16 indices[9] = { 0, 1, 2, 3, 3, 4, 4, 5, 6 };
    PxTriangleMeshDesc triangles;
    triangles.points = convex.points;
    triangles.triangles.count = 3;
    triangles.triangles.stride = 6;
    triangles.triangles.data = indices;
    triangles.flags = PxMeshFlag::e16_BIT_INDICES;
    CookedBytes meshBytes;
    ASSERT_TRUE(cooking->cookTriangleMesh(triangles, meshBytes));
    PxTriangleMesh* mesh = gPhysics->createTriangleMesh(meshBytes);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    EXPECT_EQ(mesh->getTrianglesRemap()[0], 0u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 2u);
    mesh->release();

    // Damaged input: an index past the vertices, and cooked bytes cut short.
    const PxU16 outside[3] = { 0, 1, 9 };
    triangles.triangles.count = 1;
    triangles.triangles.data = outside;
    CookedBytes refused;
    EXPECT_FALSE(cooking->cookTriangleMesh(triangles, refused));
    CookedBytes cut;
    cut.data.assign(meshBytes.data.begin(), meshBytes.data.begin() + meshBytes.data.size() / 2);
    EXPECT_EQ(gPhysics->createTriangleMesh(cut), nullptr);
    cooking->release();
}

// Cooked bytes whose counts claim more than they hold are refused before the kit sets
// memory aside for the claim: a 16-byte triangle mesh claiming 2^24 - 1 vertices would ask
// for 201 MB. Each refusal says one thing.
TEST(KitCooking, CountsBeyondTheBytesPresentAreRefusedBeforeAnythingIsSetAside)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *gFoundation, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    const std::vector<PxVec3> points = CubeCorners(1.0f);
    const PxU16 indices[6] = { 0, 1, 2, 1, 3, 2 };
    const PxTriangleMeshDesc triangles = TriangleDesc(points, indices, 2);
    CookedBytes mesh;
    ASSERT_TRUE(cooking->cookTriangleMesh(triangles, mesh));
    PxConvexMeshDesc convex;
    convex.points = triangles.points;
    convex.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    CookedBytes hull;
    ASSERT_TRUE(cooking->cookConvexMesh(convex, hull));
    cooking->release();

    // The triangle mesh's head is four words (magic, version, flip, vertices), the hull's
    // three (magic, version, vertices); the triangle count follows the vertices.
    auto withWord = [](const CookedBytes& from, size_t keep, size_t word, PxU32 value) {
        CookedBytes out;
        out.data.assign(from.data.begin(), from.data.begin() + std::min(keep, from.data.size()));
        std::memcpy(out.data.data() + 4 * word, &value, 4);
        return out;
    };
    const size_t triangleCountAt = 16 + 12 * 8;
    struct Case { const char* what; bool convex; CookedBytes bytes; };
    Case cases[] = {
        { "16 bytes claiming 2^24 - 1 vertices", false, withWord(mesh, 16, 3, (1u << 24) - 1) },
        { "the whole mesh claiming 2^24 - 1 vertices", false, withWord(mesh, mesh.data.size(), 3, (1u << 24) - 1) },
        { "vertices present, 2^24 - 1 triangles claimed", false, withWord(mesh, mesh.data.size(), triangleCountAt / 4, (1u << 24) - 1) },
        { "a hull of 16 bytes claiming 65535 vertices", true, withWord(hull, 16, 2, 0xFFFF) },
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gErrors.messages.clear();
        gAllocator.largest = 0;
        if (c.convex)
            EXPECT_EQ(gPhysics->createConvexMesh(c.bytes), nullptr);
        else
            EXPECT_EQ(gPhysics->createTriangleMesh(c.bytes), nullptr);
        EXPECT_LE(gAllocator.largest.load(), c.bytes.data.size() + 1024) << "nothing set aside beyond what the bytes can hold";
        EXPECT_EQ(gErrors.messages.size(), 1u);
    }
}

namespace
{
// Heights of a rows × columns field, each sample with the tessellation flag set or not.
PxHeightField* MakeField(PxU32 rows, PxU32 columns, const std::vector<PxI16>& heights, bool tessellated)
{
    std::vector<PxHeightFieldSample> samples(heights.size());
    for (size_t i = 0; i < heights.size(); ++i)
    {
        samples[i].height = heights[i];
        samples[i].materialIndex0 = tessellated ? 0x80 : 0;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    return gPhysics->createHeightField(desc);
}

float HitHeight(PxScene& scene, float x, float z)
{
    PxRaycastBuffer hit;
    if (!scene.raycast(PxVec3(x, 50, z), PxVec3(0, -1, 0), 100, hit) || !hit.hasBlock)
        return -1000;
    return hit.block.position.y;
}
}

TEST_F(KitScene, HeightFieldsStandAtTheirPoseAndChangeInPlace)
{
    // 3 × 3 samples, 2 apart along rows (x) and 4 along columns (z): one raised corner.
    PxHeightField* field = MakeField(3, 3, { 0, 0, 0, 0, 0, 0, 0, 0, 100 }, true);
    ASSERT_NE(field, nullptr);
    PxRigidStatic* ground = gPhysics->createRigidStatic(PxTransform(PxVec3(10, 1, 0)));
    PxShape* shape = ground->createShape(PxHeightFieldGeometry(field, 0, 0.05f, 2, 4), *m_Material);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(field->getReferenceCount(), 2u) << "the shape holds the field";
    m_Scene->addActor(*ground);
    EXPECT_NEAR(HitHeight(*m_Scene, 11, 1), 1.0f, 1e-4f);
    EXPECT_NEAR(HitHeight(*m_Scene, 13.8f, 7.6f), 1.0f + 4.5f, 1e-3f) << "near the raised corner sample (2, 2)";
    EXPECT_EQ(HitHeight(*m_Scene, 9, 1), -1000) << "before the first row";

    // The cell's diagonal runs from (1, 1) to (2, 2): halfway along it is half the height.
    EXPECT_NEAR(field->getHeight(1.5f, 1.5f), 50.0f, 1e-3f);
    EXPECT_NEAR(HitHeight(*m_Scene, 13, 6), 1.0f + 2.5f, 1e-3f);
    PxHeightField* other = MakeField(3, 3, { 0, 0, 0, 0, 0, 0, 0, 0, 100 }, false);
    EXPECT_NEAR(other->getHeight(1.5f, 1.5f), 0.0f, 1e-3f) << "on the other diagonal, between two low samples";
    other->release();

    // Raising the middle sample in place: the shape sees it at once.
    PxHeightFieldSample raised;
    raised.height = 200;
    raised.materialIndex0 = 0x80;
    PxHeightFieldDesc patch;
    patch.nbRows = 1;
    patch.nbColumns = 1;
    patch.samples.data = &raised;
    patch.samples.stride = sizeof(raised);
    ASSERT_TRUE(field->modifySamples(1, 1, patch));
    ground->release();
    PxRigidStatic* again = gPhysics->createRigidStatic(PxTransform(PxVec3(10, 1, 0)));
    again->createShape(PxHeightFieldGeometry(field, 0, 0.05f, 2, 4), *m_Material);
    m_Scene->addActor(*again);
    EXPECT_NEAR(HitHeight(*m_Scene, 12, 4), 1.0f + 10.0f, 1e-3f);
    // A 2 × 2 patch from (2, 2) does not fit the 3 × 3 field.
    PxHeightFieldSample four[4] = { raised, raised, raised, raised };
    patch.nbRows = patch.nbColumns = 2;
    patch.samples.data = four;
    EXPECT_FALSE(field->modifySamples(2, 2, patch));
    again->release();
    EXPECT_EQ(field->getReferenceCount(), 1u);
    field->release();
}

TEST_F(KitScene, HeightFieldDescriptionsThatAreNotValidAreRefused)
{
    EXPECT_EQ(MakeField(1, 3, { 0, 0, 0 }, true), nullptr) << "one row";
    PxHeightFieldDesc none;
    none.nbRows = none.nbColumns = 2;
    EXPECT_EQ(gPhysics->createHeightField(none), nullptr) << "no samples";
    EXPECT_FALSE(gErrors.messages.empty());
}

TEST_F(KitScene, RaysHitLargeBoxesExactlyFromOutside)
{
    // A long turned floor: the hit is where the plane is, not within a tolerance of its size.
    PxRigidStatic* floor = gPhysics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0), PxQuat(0, 0.38268343f, 0, 0.92387953f)));
    floor->createShape(PxBoxGeometry(PxVec3(20, 0.5f, 200)), *m_Material);
    m_Scene->addActor(*floor);
    const struct { PxVec3 origin; float distance; } rays[] = {
        { PxVec3(0, 0.7f, 0), 0.7f }, { PxVec3(3.3f, 0.25f, -7.1f), 0.25f }, { PxVec3(60, 2, 60), 2 },
    };
    for (const auto& ray : rays)
    {
        PxRaycastBuffer hit;
        ASSERT_TRUE(m_Scene->raycast(ray.origin, PxVec3(0, -1, 0), 5, hit) && hit.hasBlock);
        EXPECT_NEAR(hit.block.distance, ray.distance, 1e-5f);
        EXPECT_NEAR(hit.block.position.y, 0, 1e-5f);
        EXPECT_NEAR(hit.block.normal.y, 1, 1e-5f);
    }
    PxRaycastBuffer miss;
    EXPECT_FALSE(m_Scene->raycast(PxVec3(0, 3, 0), PxVec3(0, -1, 0), 2.9f, miss) && miss.hasBlock) << "short of the top";
}

// A body of a box and a triangle mesh moves into two walls, the box's and the mesh's:
// each touch names the child that made it, though Bullet's triangle index replaces the
// mesh child's own.
TEST_F(KitReports, EachChildOfACompoundWithATriangleMeshNamesItsOwnTouch)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *gFoundation, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    // A closed box of twelve triangles, half a unit each way.
    const std::vector<PxVec3> corners = CubeCorners(0.5f);
    const PxU16 indices[36] = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
    const PxTriangleMeshDesc triangles = TriangleDesc(corners, indices, 12);
    CookedBytes meshBytes;
    ASSERT_TRUE(cooking->cookTriangleMesh(triangles, meshBytes));
    cooking->release();
    PxTriangleMesh* mesh = gPhysics->createTriangleMesh(meshBytes);
    ASSERT_NE(mesh, nullptr);

    // The box child in front of the left wall, the mesh child in front of the right one;
    // a triangle mesh moves only on a kinematic body, against walls that are bodies.
    m_Scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = gPhysics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0)));
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxShape* boxChild = Box(*body, PxVec3(0.5f, 0.5f, 0.5f));
    boxChild->setLocalPose(PxTransform(PxVec3(-3, 0, 0)));
    PxShape* meshChild = body->createShape(PxTriangleMeshGeometry(mesh), *m_Material);
    meshChild->setLocalPose(PxTransform(PxVec3(3, 0, 0)));
    m_Scene->addActor(*body);
    PxShape* walls[2];
    for (int side = 0; side < 2; ++side)
    {
        PxRigidDynamic* wall = gPhysics->createRigidDynamic(PxTransform(PxVec3(side == 0 ? -3.0f : 3.0f, 0, 1.2f)));
        walls[side] = Box(*wall, PxVec3(2, 2, 0.5f));
        m_Scene->addActor(*wall);
    }
    Step(1);
    EXPECT_TRUE(m_Events.contacts.empty());
    body->setKinematicTarget(PxTransform(PxVec3(0, 0, 0.25f)));
    Step(2);

    const auto touched = [&](PxShape* a, PxShape* b) {
        for (const RecordingEvents::Contact& c : m_Events.contacts)
            if ((c.shapes[0] == a && c.shapes[1] == b) || (c.shapes[0] == b && c.shapes[1] == a))
                return true;
        return false;
    };
    EXPECT_TRUE(touched(boxChild, walls[0]));
    EXPECT_TRUE(touched(meshChild, walls[1]));
    EXPECT_FALSE(touched(boxChild, walls[1]));
    EXPECT_FALSE(touched(meshChild, walls[0]));
    mesh->release();
}

// A capsule a hair above the floor, or sunk into it: sweeps towards the floor hit it at
// the gap, sweeps away from it or along it find nothing, and one that starts sunk in
// reports the floor at distance 0 whichever way it goes.
TEST_F(KitScene, SweepsNearTheFloorHitOnlyWhatTheyMoveTowards)
{
    Ground(0);
    const PxCapsuleGeometry capsule(0.3f, 0.5f);
    const PxVec3 kDown(0, -1, 0), kUp(0, 1, 0), kAlong(1, 0, 0), kAcross(0, 0, -1);
    const PxVec3 kDownAndAlong = PxVec3(1, -1, 0) * (1 / std::sqrt(2.0f));
    struct Case { float gap; PxVec3 direction; bool hits; float distance; };
    const Case kCases[] = {
        {0.0005f, kDown, true, 0.0005f}, {0.005f, kDown, true, 0.005f}, {0.05f, kDown, true, 0.05f},
        {0.05f, kDownAndAlong, true, 0.05f * std::sqrt(2.0f)},
        {0.0005f, kUp, false, 0}, {0.005f, kUp, false, 0}, {0.05f, kUp, false, 0},
        {0.0005f, kAlong, false, 0}, {0.005f, kAlong, false, 0}, {0.05f, kAcross, false, 0},
        {-0.1f, kDown, true, 0}, {-0.1f, kUp, true, 0}, {-0.1f, kAlong, true, 0},
    };
    for (const Case& c : kCases)
    {
        PxSweepBuffer hit;
        const bool any = m_Scene->sweep(capsule, PxTransform(PxVec3(0, 0.3f + c.gap, 0)), c.direction, 2, hit) && hit.hasBlock;
        EXPECT_EQ(any, c.hits) << "gap " << c.gap << " direction " << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
        if (any && c.hits)
        {
            EXPECT_NEAR(hit.block.distance, c.distance, 1.5e-3f) << "gap " << c.gap;
        }
    }
}

// The particle systems' collision jobs query one scene from several workers at once: each
// query keeps its own candidates and its own collision algorithms, or the threads hand one
// another's freed blocks back and answer with the wrong shapes or crash.
TEST_F(KitScene, QueriesFromSeveralThreadsAtOnceEachFindTheirOwnShapes)
{
    Ground(0);
    const int kBalls = 6;
    for (int i = 0; i < kBalls; ++i)
        Ball(PxVec3(2.0f * i, 0.5f, 0));
    const int kThreads = 4, kRounds = 400;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t]() {
            const PxQueryFilterData filter(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::eNO_BLOCK);
            PxOverlapHit touches[16];
            for (int round = 0; round < kRounds; ++round)
            {
                // A sphere on one ball meets that ball and the ground; a box over the row meets them all;
                // a sweep between two balls and a ray onto one stop at the ground and the ball's top.
                const int ball = (round + t) % kBalls;
                PxOverlapBuffer one(touches, 16);
                m_Scene->overlap(PxSphereGeometry(0.4f), PxTransform(PxVec3(2.0f * ball, 0.3f, 0)), one, filter);
                if (one.getNbTouches() != 2)
                    ++wrong[t];
                PxOverlapBuffer row(touches, 16);
                m_Scene->overlap(PxBoxGeometry(PxVec3(kBalls * 1.0f + 1, 0.35f, 0.25f)), PxTransform(PxVec3(kBalls - 1.0f, 0.3f, 0)), row, filter);
                if (row.getNbTouches() != PxU32(kBalls + 1))
                    ++wrong[t];
                PxSweepBuffer down;
                if (!m_Scene->sweep(PxSphereGeometry(0.2f), PxTransform(PxVec3(2.0f * ball - 1.0f, 3, 0)), PxVec3(0, -1, 0), 5, down) || !down.hasBlock ||
                    std::fabs(down.block.distance - 2.8f) > 1e-2f)
                    ++wrong[t];
                PxRaycastBuffer ray;
                if (!m_Scene->raycast(PxVec3(2.0f * ball, 3, 0), PxVec3(0, -1, 0), 5, ray) || !ray.hasBlock || std::fabs(ray.block.distance - 2.0f) > 1e-3f)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

namespace
{
// How a joint about the frames' x is set up beyond its frames.
enum class JointSetting
{
    kRevoluteFree,
    kD6TwistFree,
    kD6TwistFreeProjected,
};

// A chain of one or two links, the first hung off the world at the origin, each
// linked to the one before by a joint about the frames' x (turned to be the world's
// z). Laid out along x, they swing down under gravity.
class KitJoints : public KitScene
{
protected:
    void TearDown() override
    {
        ReleaseChain();
        gJointsSolvePlainHingesAsHinges = true;
        KitScene::TearDown();
    }
    PxJoint* Hinge(JointSetting setting, PxRigidActor* actor0, const PxVec3& anchor0, PxRigidActor* actor1, const PxVec3& anchor1)
    {
        // A quarter turn about y, taking x onto z.
        const PxQuat xToZ(0, -0.70710678f, 0, 0.70710678f);
        const PxTransform frame0(anchor0, xToZ), frame1(anchor1, xToZ);
        PxJoint* joint = nullptr;
        if (setting == JointSetting::kRevoluteFree)
            joint = PxRevoluteJointCreate(*gPhysics, actor0, frame0, actor1, frame1);
        else
        {
            PxD6Joint* d6 = PxD6JointCreate(*gPhysics, actor0, frame0, actor1, frame1);
            d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
            d6->setProjectionLinearTolerance(0.001f);
            d6->setConstraintFlag(PxConstraintFlag::ePROJECTION, setting == JointSetting::kD6TwistFreeProjected);
            joint = d6;
        }
        m_Joints.push_back(joint);
        return joint;
    }
    void Chain(JointSetting setting, int links)
    {
        PxRigidActor* previous = nullptr;
        for (int i = 0; i < links; ++i)
        {
            PxRigidDynamic& link = Ball(PxVec3(0.5f + 0.5f * i, 0, 0), 0.25f, 4);
            link.setAngularDamping(0.05f);
            Hinge(setting, previous, PxVec3(previous != nullptr ? 0.25f : 0.0f, 0, 0), &link, PxVec3(-0.25f, 0, 0));
            m_Links.push_back(&link);
            previous = &link;
        }
    }
    void ReleaseChain()
    {
        for (PxJoint* joint : m_Joints)
            joint->release();
        for (PxRigidDynamic* link : m_Links)
            link->release();
        m_Joints.clear();
        m_Links.clear();
    }
    // Each link's pose and the force the first joint applied, after each step.
    struct Sample { std::vector<PxTransform> poses; PxVec3 force; };
    std::vector<Sample> Run(int steps)
    {
        std::vector<Sample> samples;
        for (int i = 0; i < steps; ++i)
        {
            Step(1);
            Sample s;
            for (PxRigidDynamic* link : m_Links)
                s.poses.push_back(link->getGlobalPose());
            PxVec3 torque;
            m_Joints[0]->getConstraint()->getForce(s.force, torque);
            samples.push_back(s);
        }
        return samples;
    }
    static int TypeOf(PxJoint& joint)
    {
        const btTypedConstraint* constraint = JointSolverConstraint(joint);
        return constraint != nullptr ? constraint->getConstraintType() : -1;
    }
    // The larger of the distance between the origins and the angle between the turns.
    static float Apart(const PxTransform& a, const PxTransform& b)
    {
        const PxQuat d = a.q.getConjugate() * b.q;
        return std::max((a.p - b.p).magnitude(), 2.0f * std::asin(std::min(1.0f, PxVec3(d.x, d.y, d.z).magnitude())));
    }
    static float LargestApart(const std::vector<Sample>& a, const std::vector<Sample>& b)
    {
        float apart = 0;
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t link = 0; link < a[i].poses.size(); ++link)
                apart = std::max(apart, Apart(a[i].poses[link], b[i].poses[link]));
        return apart;
    }

    std::vector<PxJoint*> m_Joints;
    std::vector<PxRigidDynamic*> m_Links;
};

class Breaks : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo* infos, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            joints.push_back(static_cast<PxJoint*>(infos[i].externalReference));
    }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    std::vector<PxJoint*> joints;
};
}

TEST_F(KitJoints, PlainHingesMoveAsTheGenericConstraintMovesThem)
{
    // A pendulum for two seconds; a two-link chain, whose swing is chaotic, for a fifth of one.
    struct Case { JointSetting setting; int links; int steps; const char* name; };
    const Case kCases[] = {
        { JointSetting::kRevoluteFree, 1, 100, "revolute, one link" },
        { JointSetting::kD6TwistFree, 1, 100, "D6, one link" },
        { JointSetting::kD6TwistFreeProjected, 1, 100, "D6 with projection, one link" },
        { JointSetting::kRevoluteFree, 2, 10, "revolute, two links" },
        { JointSetting::kD6TwistFree, 2, 10, "D6, two links" },
    };
    for (const Case& c : kCases)
    {
        std::vector<Sample> runs[2];
        for (int hinge = 0; hinge < 2; ++hinge)
        {
            gJointsSolvePlainHingesAsHinges = hinge != 0;
            Chain(c.setting, c.links);
            runs[hinge] = Run(c.steps);
            for (PxJoint* joint : m_Joints)
                EXPECT_EQ(TypeOf(*joint), hinge != 0 ? HINGE_CONSTRAINT_TYPE : D6_SPRING_2_CONSTRAINT_TYPE) << c.name;
            ReleaseChain();
        }
        float force = 0, heaviest = 0;
        for (int i = 0; i < c.steps; ++i)
        {
            force = std::max(force, (runs[0][i].force - runs[1][i].force).magnitude());
            heaviest = std::max(heaviest, runs[0][i].force.magnitude());
        }
        // The same motion to two millimetres and milliradians, the same force to a percent.
        EXPECT_LT(LargestApart(runs[0], runs[1]), 2e-3f) << c.name;
        EXPECT_LT(force, 1e-2f * heaviest) << c.name;
        EXPECT_GT(heaviest, 9.81f * c.links * 0.99f) << c.name << ": the first joint carries the chain";
    }
}

TEST_F(KitJoints, AHingePastItsBreakForceBreaks)
{
    Breaks breaks;
    m_Scene->setSimulationEventCallback(&breaks);
    Chain(JointSetting::kRevoluteFree, 2);
    // The first joint carries both links' weight (2 × 9.81 N and more as they swing), the second one link's.
    m_Joints[0]->setBreakForce(15.0f, 3.4028235e38f);
    Step(1);
    ASSERT_EQ(breaks.joints.size(), 1u);
    EXPECT_EQ(breaks.joints[0], m_Joints[0]);
    EXPECT_NE(m_Joints[0]->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0);
    EXPECT_EQ(TypeOf(*m_Joints[0]), -1) << "a broken joint leaves the world";
    EXPECT_EQ(TypeOf(*m_Joints[1]), HINGE_CONSTRAINT_TYPE);
    Step(10);
    EXPECT_LT(m_Links[0]->getGlobalPose().p.y, -0.1f) << "the chain falls";
    EXPECT_EQ(breaks.joints.size(), 1u);
    m_Scene->setSimulationEventCallback(nullptr);
}

TEST_F(KitJoints, ChangingSettingsSwitchesTheConstraintAndKeepsTheMotion)
{
    // Free, limited, driven, then free again; beside the same sequence on the generic
    // constraint throughout. The bodies carry their motion across each rebuild.
    enum Phase { kFree, kLimited, kDriven, kFreeAgain, kPhases };
    std::vector<Sample> runs[2];
    float rates[2] = { 0, 0 };
    const float kDriveVelocity = 3.0f;
    for (int hinge = 0; hinge < 2; ++hinge)
    {
        gJointsSolvePlainHingesAsHinges = hinge != 0;
        Chain(JointSetting::kRevoluteFree, 1);
        PxRevoluteJoint& joint = *static_cast<PxRevoluteJoint*>(m_Joints[0]);
        joint.setLimit(PxJointAngularLimitPair(-2.0f, 2.0f));
        joint.setDriveVelocity(kDriveVelocity);
        joint.setDriveForceLimit(1000.0f);
        for (int phase = kFree; phase < kPhases; ++phase)
        {
            joint.setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, phase == kLimited);
            joint.setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, phase == kDriven);
            const std::vector<Sample> samples = Run(15);
            runs[hinge].insert(runs[hinge].end(), samples.begin(), samples.end());
            const bool plain = phase == kFree || phase == kFreeAgain;
            EXPECT_EQ(TypeOf(joint), hinge != 0 && plain ? HINGE_CONSTRAINT_TYPE : D6_SPRING_2_CONSTRAINT_TYPE) << phase;
            if (phase == kDriven)
                rates[hinge] = std::fabs(m_Links[0]->getAngularVelocity().z);
        }
        ReleaseChain();
    }
    EXPECT_LT(LargestApart(runs[0], runs[1]), 2e-3f);
    for (float rate : rates)
        EXPECT_NEAR(rate, kDriveVelocity, 0.25f) << "the drive turns the link against its weight while it is on";
}
