// Agents: their settings and how the crowd gets them, the calls that need the crowd,
// joining it, turning, paths, and crossing a run-time link to the destination.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/Components/Tests/NavComponentTestFixture.h"
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/NavMeshAreas.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Internal/NavMeshPath.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Infinity is what an agent reports for a distance, a destination or a heading it does not
    // have. It compares equal to itself, so the tests can use exact comparison instead of a
    // tolerance.
    const float kInf = std::numeric_limits<float>::infinity();

    int Count(const TestLogCapture& log, const std::string& text) { return CountLogged(log, text); }

    // The tests rely on the order of two steps. Load puts a mesh in place, and Agent then adds the
    // component to an object that already has its position and scale, so a test can ask
    // IsOnNavMesh right after creation. An agent made before Load stays outside the crowd until
    // OnNavMeshAdded is called on it.
    class NavMeshAgentTest : public NavComponentTest
    {
    protected:
        NavMeshAgent& Agent(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
        {
            return *static_cast<NavMeshAgent*>(AddComponent(Object("Agent", position, scale), "NavMeshAgent"));
        }
        // This declaration hides the base class function of the same name, so the base version has
        // to be named with its class here, and an unqualified call in these tests takes an agent,
        // not a game object.
        static Transform& TransformOf(NavMeshAgent& agent) { return NavComponentTest::TransformOf(agent.GetGameObject()); }
    };

    TEST_F(NavMeshAgentTest, SettingsAreClampedAndTheCrowdGetsThemScaled)
    {
        Load();
        // The scale is uneven and partly negative on purpose. A radius of 1 becomes 1 * max(|2|,
        // |-3|) = 3, while a height of 2 is multiplied by the y scale of 1 and stays 2.
        NavMeshAgent& agent = Agent(Vector3f(2, 0, 2), Vector3f(2, 1, -3));
        ASSERT_TRUE(agent.IsOnNavMesh());
        agent.SetSpeed(-3);
        EXPECT_EQ(agent.GetSpeed(), 0.0f);
        agent.SetSpeed(1e20f);
        EXPECT_EQ(agent.GetSpeed(), 1e15f);
        agent.SetAcceleration(-1);
        EXPECT_EQ(agent.GetAcceleration(), 0.0f);
        agent.SetAvoidancePriority(-5);
        EXPECT_EQ(agent.GetAvoidancePriority(), 0);
        agent.SetAvoidancePriority(150);
        EXPECT_EQ(agent.GetAvoidancePriority(), 99);
        // A radius of zero is raised to a tiny positive value, where speed, acceleration and
        // priority may all be exactly zero.
        agent.SetRadius(0);
        EXPECT_EQ(agent.GetRadius(), 0.00001f);
        // The crowd counts priorities the other way round from the component: 30 arrives as 99 -
        // 30 = 69.
        agent.SetAvoidancePriority(30);
        agent.SetRadius(1);
        agent.SetHeight(2);
        agent.SetObstacleAvoidanceType(0);
        // With braking off and avoidance type 0, the flags must equal the two remaining ones
        // exactly, so an extra bit left set fails the test just as a missing one does.
        agent.SetAutoBraking(false);
        const dtCrowdAgentParams& params = agent.GetInternalAgent()->params;
        EXPECT_FLOAT_EQ(params.radius, 3.0f) << "the larger of |x| and |z| scale";
        EXPECT_FLOAT_EQ(params.height, 2.0f);
        EXPECT_EQ(params.priority, 69);
        EXPECT_EQ(params.updateFlags, DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK | DT_CROWD_AUTO_REPATH);
        EXPECT_EQ(params.obstacleAvoidanceType, 0);
    }

    TEST_F(NavMeshAgentTest, CallsThatNeedTheCrowdSaySoOutsideIt)
    {
        // One text for each entry of the table below, plus the bounds error that the area cost
        // calls near the end provoke. A new entry in the table needs its text here too.
        ExpectLogged provoked1(LogType_Error, "\"CalculatePolygonPath\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked2(LogType_Error, "\"CompleteOffMeshLink\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked3(LogType_Error, "\"DistanceToEdge\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked4(LogType_Error, "\"GetAreaCost\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked5(LogType_Error, "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked6(LogType_Error, "\"Move\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked7(LogType_Error, "\"Raycast\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked8(LogType_Error, "\"ResetPath\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked9(LogType_Error, "\"Resume\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked10(LogType_Error, "\"SamplePathPosition\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked11(LogType_Error, "\"SetAreaCost\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked12(LogType_Error, "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked13(LogType_Error, "\"SetPath\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked14(LogType_Error, "\"Stop\" can only be called on an active agent that has been placed on a NavMesh.");
        ExpectLogged provoked15(LogType_Error, "Area index out of bounds");
        Load();
        NavMeshAgent& agent = Agent(Vector3f(2, 0, 2));
        // The mesh stays loaded and the component stays enabled, so leaving the crowd is the one
        // thing that can make the calls below fail.
        agent.RemoveFromCrowdSystem();
        ASSERT_FALSE(agent.IsOnNavMesh());
        NavMeshPath path;
        NavMeshHit hit;
        // The lambdas capture nothing, so they convert to plain function pointers. Each takes the
        // same three arguments and ignores those it has no use for, which lets one loop run calls
        // of very different shapes.
        struct Case
        {
            const char* name;
            void (*call)(NavMeshAgent&, NavMeshPath&, NavMeshHit&);
        } cases[] = {
            { "SetDestination", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { EXPECT_FALSE(a.SetDestination(Vector3f(1, 0, 1))); } },
            { "GetRemainingDistance", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { EXPECT_EQ(a.GetRemainingDistance(), kInf); } },
            { "CalculatePolygonPath", [](NavMeshAgent& a, NavMeshPath& p, NavMeshHit&) { EXPECT_EQ(a.CalculatePolygonPath(Vector3f(1, 0, 1), p), 0); } },
            { "SetPath", [](NavMeshAgent& a, NavMeshPath& p, NavMeshHit&) { EXPECT_FALSE(a.SetPath(p)); } },
            { "ResetPath", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { a.ResetPath(); } },
            { "DistanceToEdge", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit& h) { EXPECT_FALSE(a.DistanceToEdge(h)); } },
            { "Raycast", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit& h) { EXPECT_FALSE(a.Raycast(Vector3f(1, 0, 1), h)); } },
            { "SamplePathPosition", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit& h) { EXPECT_FALSE(a.SamplePathPosition(~0u, 1, h)); } },
            { "Move", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { a.Move(Vector3f(1, 0, 0)); } },
            { "Stop", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { a.Stop(); } },
            { "Resume", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { a.Resume(); } },
            { "CompleteOffMeshLink", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { a.CompleteOffMeshLink(); } },
            { "SetAreaCost", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { a.SetAreaCost(40, 1); } },
            { "GetAreaCost", [](NavMeshAgent& a, NavMeshPath&, NavMeshHit&) { EXPECT_EQ(a.GetAreaCost(40), 0.0f); } },
        };
        for (const Case& c : cases)
        {
            // A fresh capture for each case keeps the messages of earlier cases out of the count.
            TestLogCapture log;
            c.call(agent, path, hit);
            // Exactly one message also fixes the order of the checks. Area 40 is out of bounds as
            // well, yet SetAreaCost and GetAreaCost report the missing crowd alone, so membership
            // is tested before the index.
            ASSERT_EQ(log.Entries().size(), 1u) << c.name;
            EXPECT_EQ(log.Entries()[0].message, "\"" + std::string(c.name) + "\" can only be called on an active agent that has been placed on a NavMesh.");
        }

        // Unlike the calls in the table, these queries may be made outside the crowd. They answer
        // with neutral values and must not log, which is checked after the last of them.
        TestLogCapture quiet;
        EXPECT_EQ(agent.GetDestination().x, kInf);
        EXPECT_EQ(agent.GetVelocity().x, 0.0f);
        EXPECT_EQ(agent.GetPathStatus(), 2);
        EXPECT_FALSE(agent.HasPath());
        agent.CopyPath(path);
        EXPECT_EQ(path.GetStatus(), kPathInvalid);
        EXPECT_TRUE(quiet.Entries().empty());

        // Calling the notification by hand makes the agent try again to join, which the area cost
        // calls below need in order to get as far as the bounds check.
        agent.OnNavMeshAdded();
        ASSERT_TRUE(agent.IsOnNavMesh());
        TestLogCapture bounds;
        // Index 32 is refused by the setter and by the getter, hence two messages, and the getter
        // then falls back to 0. Index 3 is accepted and reads back what was set.
        agent.SetAreaCost(32, 5);
        EXPECT_EQ(agent.GetAreaCost(32), 0.0f);
        EXPECT_EQ(Count(bounds, "Area index out of bounds"), 2);
        agent.SetAreaCost(3, 5);
        EXPECT_EQ(agent.GetAreaCost(3), 5.0f);
    }

    TEST_F(NavMeshAgentTest, AgentsJoinOnlyNearALoadedMesh)
    {
        {
            TestLogCapture log;
            // No mesh is loaded yet. Registration with the manager and membership of the crowd are
            // separate: the agent gets its manager handle although it cannot join, and that lets
            // it be placed later without being created again.
            NavMeshAgent& agent = Agent(Vector3f(2, 0, 2));
            EXPECT_FALSE(agent.IsOnNavMesh());
            EXPECT_NE(agent.GetManagerHandle(), -1) << "registered all the same";
            EXPECT_EQ(Count(log, "Failed to create agent because there is no valid NavMesh"), 1);
            Load();
            agent.OnNavMeshAdded();
            EXPECT_TRUE(agent.IsOnNavMesh());
        }
        TestLogCapture log;
        // The loaded tiles reach from 0 to 12 along x and from 0 to 4 along z, so (30, 0, 30) is
        // far from any polygon. The failure differs from having no mesh at all and has its own
        // message.
        NavMeshAgent& far = Agent(Vector3f(30, 0, 30));
        EXPECT_FALSE(far.IsOnNavMesh());
        ASSERT_EQ(Count(log, "Failed to create agent because it is not close enough to the NavMesh"), 1);
        EXPECT_EQ(log.Entries().back().instanceID, far.GetInstanceID());
        // Warp can bring in an agent that failed to join at creation: (10, 0, 2) lies on the
        // island tile. The second warp leads off the mesh, fails and logs the message again, which
        // makes two with the one from creation.
        EXPECT_TRUE(far.Warp(Vector3f(10, 0, 2)));
        EXPECT_FALSE(far.Warp(Vector3f(-30, 0, 2)));
        EXPECT_EQ(Count(log, "not close enough"), 2);
        EXPECT_NE(far.GetManagerHandle(), -1);
        // A failed warp keeps the registration, but disabling the component gives it up.
        far.SetEnabled(false);
        EXPECT_EQ(far.GetManagerHandle(), -1);
    }

    TEST_F(NavMeshAgentTest, HeadingsTurnAtALimitedRateTowardsTheMotion)
    {
        Load();
        NavMeshAgent& agent = Agent(Vector3f(2, 0, 2));
        ASSERT_TRUE(agent.IsOnNavMesh());
        Transform& transform = TransformOf(agent);
        const float pi = 3.1415927f;
        // The turn rate is the smaller of a fixed limit, 2π/3 a second, and a rate that depends on
        // speed and on the angle left. At speed 1 with a quarter turn to go the limit wins, 2.094
        // against 3.142, giving 0.209 in 0.1 s. At speed 0.1 the other bound is lower, 1.1 * π/2 =
        // 1.728, giving 0.173. The last velocity, about 0.028 long, is too slow to turn the agent
        // at all.
        const struct
        {
            Vector3f velocity;
            float expected;
        } cases[] = {
            { Vector3f(1, 0, 0), std::min(2.0f * pi / 3.0f, 2.0f * pi / 2.0f) * 0.1f },
            { Vector3f(0.1f, 0, 0), std::min(2.0f * pi / 3.0f, 1.1f * pi / 2.0f) * 0.1f },
            { Vector3f(0, 0, -2), 2.0f * pi / 3.0f * 0.1f },
            { Vector3f(0.02f, 0, 0.02f), 0.0f },
        };
        for (const auto& c : cases)
        {
            // Each case starts again from heading 0, so the expected value is the turn of a single
            // update and does not depend on the order of the cases.
            agent.SetHeading(0.0f);
            agent.SetVelocity(c.velocity);
            // The starting rotation is tilted about x. The update has to replace it with a
            // rotation built from the heading alone, so x and z must come out as zero.
            transform.SetRotation(Quaternionf(0.3f, 0.0f, 0.0f, 0.9539392f));
            agent.UpdateRotation(transform, 0.1f);
            EXPECT_NEAR(agent.GetHeading(), c.expected, 1e-5f) << c.velocity.x << " " << c.velocity.z;
            const Quaternionf q = transform.GetRotation();
            EXPECT_NEAR(q.x, 0.0f, 1e-6f) << "a pure yaw";
            EXPECT_NEAR(q.z, 0.0f, 1e-6f);
        }
        // Switched off and on, the next update starts from the transform's own yaw.
        agent.SetUpdateRotation(false);
        agent.SetUpdateRotation(true);
        // Infinity marks the heading as unknown, which makes the next update read it from the
        // transform.
        EXPECT_EQ(agent.GetHeading(), kInf);
        // This quaternion holds half the angle: sin(0.5) and cos(0.5) describe a yaw of 1 radian.
        // With no velocity there is nothing to turn towards, so the heading must come out as that
        // yaw unchanged.
        transform.SetRotation(Quaternionf(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)));
        agent.SetVelocity(Vector3f(0, 0, 0));
        agent.UpdateRotation(transform, 0.1f);
        EXPECT_NEAR(agent.GetHeading(), 1.0f, 1e-5f);
    }

    TEST_F(NavMeshAgentTest, AgentsInTheSameCrowdSlotsEndAlikeWithAndWithoutWorkers)
    {
        // 4×4 tiles; 120 agents in a block crossing through each other: two crowd jobs when
        // workers exist, and transform write-back jobs.
        std::vector<NavTileDescription> tiles;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                tiles.push_back(MakeQuadGridTile(x, y, 4.0f, 2));
        Load(tiles);
        struct Run
        {
            std::vector<int> slots;
            std::vector<float> transforms;
        };
        // Plays the whole scene once, from creating the agents to destroying them, and returns the
        // slots they had and where they ended. Both runs go through the same steps, so the job
        // system is the one thing that differs between them.
        auto play = [&]() {
            Run run;
            std::vector<NavMeshAgent*> agents;
            for (int i = 0; i < 120; ++i)
            {
                // Twelve agents to a row and ten rows: agent 13 starts at x = 1.6, z = 2.4 and
                // heads for (13.4, 12.6), its mirror image through the point (7.5, 7.5).
                // Neighbours stand 0.6 apart, a little more than the two radii of 0.25, so they do
                // not overlap at the start.
                const float x = 1.0f + float(i % 12) * 0.6f, z = 1.0f + float(i / 12) * 1.4f;
                NavMeshAgent& agent = Agent(Vector3f(x, 0, z));
                agent.SetRadius(0.25f);
                EXPECT_TRUE(agent.SetDestination(Vector3f(15.0f - x, 0, 15.0f - z)));
                agents.push_back(&agent);
                // The slot is noted because agents are handled in crowd order, and comparing the
                // runs makes sense only when that order is the same.
                run.slots.push_back(agent.GetCrowdHandle());
            }
            // Sixty frames at the default step of 0.05 make 3 seconds.
            Frames(60);
            for (NavMeshAgent* agent : agents)
            {
                const Vector3f p = TransformOf(*agent).GetPosition();
                const Quaternionf q = TransformOf(*agent).GetRotation();
                // Five floats for each agent. The x and z parts of the rotation are left out
                // because an agent's rotation is a pure yaw.
                run.transforms.insert(run.transforms.end(), { p.x, p.y, p.z, q.y, q.w });
            }
            // The last created leaves first: freed slots are taken again last freed first, so
            // the next run's agents get the same slots, and so the same crowd order.
            for (size_t i = agents.size(); i-- > 0;)
                DestroyObjectHighLevel(&agents[i]->GetGameObject(), true);
            // The objects this list names have just been destroyed, so it is emptied before the
            // next run fills it.
            m_Objects.clear();
            return run;
        };
        // The run without workers comes first. The job system is created again before the test can
        // be skipped, so a skip does not leave the tests that follow without one.
        DestroyJobSystem();
        const Run alone = play();
        CreateJobSystem();
        if (GetJobQueueThreadCount() == 0)
            GTEST_SKIP() << "a single processor gives the job system no workers";
        const Run workers = play();
        EXPECT_EQ(workers.slots, alone.slots);
        ASSERT_EQ(workers.transforms.size(), alone.transforms.size());
        // Differences are counted and reported once, since checking each value could print up to
        // 600 failures. The comparison is exact: the workers must not change even the last bit of
        // a result.
        size_t differing = 0;
        for (size_t i = 0; i < alone.transforms.size(); ++i)
            differing += workers.transforms[i] != alone.transforms[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
        // Two runs in which nobody moved would agree as well. The first value is the x of agent 0,
        // which started at exactly 1.
        EXPECT_NE(alone.transforms[0], 1.0f) << "they moved";
    }

    TEST_F(NavMeshAgentTest, PathsAreSetCopiedAndSampled)
    {
        Load();
        NavMeshAgent& agent = Agent(Vector3f(1, 0, 2));
        ASSERT_TRUE(agent.IsOnNavMesh());
        NavMeshPath path;
        EXPECT_FALSE(agent.SetPath(path)) << "a new path is invalid";
        // A target that is not a number yields no polygons, and the same path object can still be
        // filled by the next call.
        EXPECT_EQ(agent.CalculatePolygonPath(Vector3f(std::nanf(""), 0, 0), path), 0);
        ASSERT_GT(agent.CalculatePolygonPath(Vector3f(3.5f, 0, 3.5f), path), 0);
        EXPECT_EQ(path.GetStatus(), kPathComplete);
        EXPECT_TRUE(agent.SetPath(path));
        EXPECT_TRUE(agent.HasPath());
        NavMeshPath copy;
        agent.CopyPath(copy);
        EXPECT_EQ(copy.GetPolygonCount(), path.GetPolygonCount());
        EXPECT_EQ(copy.GetStatus(), kPathComplete);
        EXPECT_EQ(copy.GetTargetPosition().x, 3.5f);

        NavMeshHit hit;
        // Sampling zero distance returns the agent's own position and no hit.
        EXPECT_FALSE(agent.SamplePathPosition(~0u, 0.0f, hit));
        EXPECT_EQ(hit.distance, 0.0f);
        EXPECT_EQ(hit.position.x, 1.0f);
        // The corners ahead are worked out during the crowd step, so one frame has to pass before
        // a distance along the path can be sampled.
        Frames(1);
        ASSERT_GT(agent.GetInternalAgent()->ncorners, 0);
        EXPECT_FALSE(agent.SamplePathPosition(~0u, 1.0f, hit));
        EXPECT_EQ(hit.distance, 1.0f) << "ends inside the path without a hit";
        // Mask 2 has just the bit of area 1 set, while ~0u lets every area through. The walk is
        // stopped where it begins, so the hit is reported at distance 0.
        EXPECT_TRUE(agent.SamplePathPosition(2u, 1.0f, hit)) << "the first polygon is not in the mask";
        EXPECT_EQ(hit.hit, 1);
        EXPECT_EQ(hit.distance, 0.0f);

        // Setting an invalid path does more than fail: the agent also loses the path it had.
        path.SetStatus(kPathInvalid);
        EXPECT_FALSE(agent.SetPath(path));
        EXPECT_FALSE(agent.HasPath());
    }

    TEST_F(NavMeshAgentTest, AnAgentCrossesALinkToItsDestinationAndStops)
    {
        Load();
        // The tiles end at x = 4 and begin again at x = 8, so the link from 3.8 to 8.2 is the one
        // way from the start at 1 to the destination at 11.
        const dtPolyRef link = Manager().AddOffMeshConnection(Vector3f(3.8f, 0, 2), Vector3f(8.2f, 0, 2), 0, true, 0);
        ASSERT_NE(link, 0u);
        NavMeshAgent& agent = Agent(Vector3f(1, 0, 2));
        ASSERT_TRUE(agent.IsOnNavMesh());
        ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 2)));
        OffMeshLinkData next;
        bool sawNextLink = false, crossed = false;
        // Arrival means no distance left and no velocity. An agent that has not set off yet can
        // look the same, so the first frames do not count. The cap of 400 frames, 20 seconds, ends
        // the loop if the agent never gets there.
        for (int frame = 0; frame < 400 && !(agent.GetRemainingDistance() == 0.0f && agent.GetVelocity().x == 0.0f && frame > 10); ++frame)
        {
            Frames(1);
            // Both observations hold for part of the walk only, so they are remembered across
            // frames. Once an active link has been seen ahead, it is not asked for again.
            if (!sawNextLink && agent.GetNextOffMeshLinkData(next))
                sawNextLink = next.valid == 1 && next.activated == 1;
            crossed |= agent.IsOnOffMeshLink();
        }
        EXPECT_TRUE(sawNextLink);
        EXPECT_TRUE(crossed);
        const Vector3f position = TransformOf(agent).GetPosition();
        EXPECT_NEAR(position.x, 11.0f, 0.05f);
        EXPECT_NEAR(position.z, 2.0f, 0.05f);
        EXPECT_EQ(agent.GetRemainingDistance(), 0.0f);
        EXPECT_EQ(agent.GetVelocity().x, 0.0f);
        EXPECT_EQ(agent.GetVelocity().z, 0.0f);
    }

    TEST_F(NavMeshAgentTest, TurningALinkOnReachesTheLinkThisAgentTurnedOffLast)
    {
        Load();
        const dtPolyRef link = Manager().AddOffMeshConnection(Vector3f(3.8f, 0, 2), Vector3f(8.2f, 0, 2), 0, true, 0);
        ASSERT_NE(link, 0u);
        NavMeshAgent& agent = Agent(Vector3f(1, 0, 2));
        // With automatic crossing off, the agent stays on the link once it gets there, which gives
        // the test time to switch the link while the agent is on it.
        agent.SetAutoTraverseOffMeshLink(false);
        ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 2)));
        for (int frame = 0; frame < 200 && !agent.IsOnOffMeshLink(); ++frame)
            Frames(1);
        ASSERT_TRUE(agent.IsOnOffMeshLink());
        OffMeshLinkData data;
        ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(data));
        EXPECT_EQ(data.activated, 1u);
        EXPECT_NEAR(data.endPos.x, 8.2f, 1e-4f);
        agent.ActivateCurrentOffMeshLink(false);
        ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(data));
        EXPECT_EQ(data.activated, 0u);
        agent.ActivateCurrentOffMeshLink(true);
        ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(data));
        EXPECT_EQ(data.activated, 1u);

        // Turning on reaches the link this agent turned off last, not the one it crosses.
        Manager().SetOffMeshConnectionActive(link, false);
        agent.ActivateCurrentOffMeshLink(true);
        ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(data));
        EXPECT_EQ(data.activated, 0u) << "nothing remembered: no link is turned on";
        // The link is already off, but turning it off through the agent makes the agent remember
        // it, so the next call can turn it on.
        agent.ActivateCurrentOffMeshLink(false);
        agent.ActivateCurrentOffMeshLink(true);
        ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(data));
        EXPECT_EQ(data.activated, 1u);

        // Twenty frames, one second, would give an agent that crosses by itself time to leave the
        // link start.
        Frames(20);
        EXPECT_TRUE(agent.IsOnOffMeshLink()) << "held at the link until the game completes it";
        EXPECT_EQ(agent.GetVelocity(), Vector3f(0, 0, 0)) << "held still: the measured velocity, not the steering's";
        agent.CompleteOffMeshLink();
        EXPECT_FALSE(agent.IsOnOffMeshLink());
        // Completing the link puts the agent at its far end at once. The position is read from the
        // crowd because no frame follows that would write it to the transform.
        EXPECT_NEAR(agent.GetInternalAgent()->npos[0], 8.2f, 0.3f);
    }
}

namespace
{
    TEST_F(NavMeshAgentTest, AnAreaCostSetDuringPlayReachesAgentsAlreadyWalking)
    {
        Load();
        // The test makes its own area settings and puts them in the manager slot, so it can change
        // a cost the way a game does during play, without going through any agent.
        NavMeshAreas* areas = static_cast<NavMeshAreas*>(::Object::Produce(NavMeshAreas::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        areas->Reset();
        SetManagerPtrInContext(kNavMeshAreasSlot, areas);
        NavMeshAgent& agent = Agent(Vector3f(2, 0, 2));
        ASSERT_TRUE(agent.IsOnNavMesh());
        const float before = agent.GetAreaCost(3);
        // The cost is set on the shared settings. The agent was never told directly, yet must
        // report 7.5, and so must one that joins afterwards.
        areas->SetAreaCost(3, 7.5f);
        EXPECT_EQ(agent.GetAreaCost(3), 7.5f) << "was " << before;
        EXPECT_EQ(Agent(Vector3f(3, 0, 2)).GetAreaCost(3), 7.5f) << "an agent that joins later";
        // The slot is cleared before the object is destroyed, otherwise the context would keep a
        // pointer to freed memory.
        SetManagerPtrInContext(kNavMeshAreasSlot, nullptr);
        DestroySingleObject(areas);
    }
}
