/*
 * Checks the crowd through requests, frames and the agents' state afterwards, and in two tests by
 * calling ResolveAgentCollisions on a hand-filled ReadonlyCrowdInfo. A typical test lays tiles,
 * makes a crowd, adds agents, gives them targets and runs frames of 0.05 s before it reads the
 * agents back. With 4 quads per side on a 4-unit tile the quads are 1 unit wide, so a coordinate
 * such as 2.5 is the middle of a quad.
 */
#include <cmath>
#include <vector>
#include "Runtime/AI/Internal/Crowd/DetourCrowdUpdate.h"
#include "Runtime/AI/Internal/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    class CrowdTest : public CrowdTestWorld
    {
    protected:
        // Needs a valid handle, as getAgent gives null for others. The reference must not be kept
        // over AddAgent, which may grow the table and move the agents.
        const dtCrowdAgent& Agent(dtCrowdHandle h) const { return *m_Crowd->getAgent(h); }

        // Only files the request; the path is searched for in later updates.
        void MoveTo(dtCrowdHandle h, float x, float z)
        {
            const float target[3] = { x, 0, z };
            EXPECT_TRUE(m_Crowd->requestMoveTarget(h, target));
        }

        // Frames until the agent stands within 0.1 of the point with zero velocity.
        int FramesToArrive(dtCrowdHandle h, float x, float z, int limit = 400)
        {
            // Counts from 1, so a positive result means arrival and -1 that the limit ran out.
            // Both conditions are needed: an agent passing through the point still has velocity,
            // and one halted elsewhere is too far off.
            for (int frame = 1; frame <= limit; ++frame)
            {
                m_Crowd->update(0.05f);
                const dtCrowdAgent& ag = Agent(h);
                const float target[3] = { x, 0, z };
                if (dtVdist2D(ag.npos, target) < 0.1f && dtVdist(ag.vel, kZero) == 0.0f)
                    return frame;
            }
            return -1;
        }

        const float kZero[3] = { 0, 0, 0 };
    };

    // The mesh covers 0 to 4 in x and z. The point at 10 is 6 units outside, beyond extents made
    // from size 1; the one at 4.5 is half a unit outside and is moved to the edge at x = 4.
    TEST_F(CrowdTest, AgentsNeedAPolygonWithinThePlacementExtents)
    {
        AddQuadGrid(1, 1, 4);
        MakeCrowd(4, 1.0f);
        const float off[3] = { 10, 0, 10 };
        const dtCrowdAgentParams params = AgentParams();
        // Starts at a value other than -1, so the check below shows that the failed call wrote to
        // it.
        dtCrowdHandle handle = 7;
        EXPECT_FALSE(m_Crowd->addAgent(handle, off, &params));
        EXPECT_EQ(handle, -1);
        const float near[3] = { 4.5f, 0.5f, 2 };
        EXPECT_TRUE(m_Crowd->addAgent(handle, near, &params));
        EXPECT_FLOAT_EQ(Agent(handle).npos[0], 4.0f) << "placed on the nearest point";
        EXPECT_EQ(Agent(handle).state, DT_CROWDAGENT_STATE_IDLE);
        EXPECT_EQ(Agent(handle).remainingDistance, -1.0f);
    }

    TEST_F(CrowdTest, FullTablesDoubleAndHandlesKeepWorking)
    {
        AddQuadGrid(1, 1, 4);
        MakeCrowd(0, 1.0f);
        EXPECT_EQ(m_Crowd->getAgentCount(), 0);
        dtCrowdHandle handles[5];
        for (int i = 0; i < 5; ++i)
            handles[i] = AddAgent(0.5f + i * 0.7f, 0.5f);
        // This is the size of the table, free slots included, not the number of live agents: five
        // agents end in a table of 8. The loop after it checks that growing kept each agent's
        // position and corridor under its handle.
        EXPECT_EQ(m_Crowd->getAgentCount(), 8) << "0 -> 1 -> 2 -> 4 -> 8";
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(handles[i], i);
            EXPECT_FLOAT_EQ(Agent(handles[i]).npos[0], 0.5f + i * 0.7f);
            EXPECT_TRUE(Agent(handles[i]).corridor.getFirstPoly() != 0);
        }
        // A freed slot is taken again first.
        dtCrowdHandle removed = handles[2];
        // removeAgent writes -1 into the handle it is given, so a copy goes in. handles[2] stays 2
        // and names the agent that takes the slot next, which the loop below removes with the
        // rest.
        m_Crowd->removeAgent(removed);
        EXPECT_EQ(removed, -1);
        EXPECT_EQ(AddAgent(2, 2), 2);
        // Agents removed in the order they came give their slots back the other way round.
        for (dtCrowdHandle& h : handles)
            m_Crowd->removeAgent(h);
        // The free slots work as a stack: removal in the order 0, 1, 2, 3, 4 leaves 4 on top, so
        // the new agents get 4, 3, 2, 1, 0.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(AddAgent(0.5f + i * 0.7f, 0.5f), 4 - i);
    }

    TEST_F(CrowdTest, ATileReplacedFarAheadOnTheCorridorEndsTheNextFramesCornersThere)
    {
        // A strip of twelve tiles; the agent walks its length. The tile it would reach ninth is
        // loaded again (its polygons get new references) beyond the stretch corridor checks look at.
        AddQuadGrid(12, 1, 2);
        MakeCrowd(4, 1.0f);
        const dtCrowdHandle h = AddAgent(1, 1);
        // Twelve 4-unit tiles give x from 0 to 48, so the target lies in the last one and the
        // straight way there has a single corner, its end.
        MoveTo(h, 47, 1);
        for (int frame = 0; frame < 3; ++frame)
            m_Crowd->update(0.05f);
        ASSERT_EQ(Agent(h).ncorners, 1);
        ASSERT_NE(Agent(h).cornerFlags[0] & DT_STRAIGHTPATH_END, 0);
        ASSERT_TRUE(Agent(h).corridor.isPathValid());
        // The revision tells a change of the corridor from a change of the mesh under it.
        const unsigned int revision = Agent(h).corridor.getRevision();

        // Layer 1 is what AddTile uses by default; column 8 is the ninth tile, with x from 32 to
        // 36.
        const dtTileRef tile = m_Mesh->getTileRefAt(1, 8, 0);
        unsigned char* data = nullptr;
        int size = 0;
        // The bytes handed back still belong to m_Blocks, so they can be added again as they are.
        ASSERT_EQ(m_Mesh->removeTile(tile, &data, &size), DT_SUCCESS);
        ASSERT_EQ(m_Mesh->addTile(data, size, 0, 1, nullptr), DT_SUCCESS);
        EXPECT_EQ(Agent(h).corridor.getRevision(), revision) << "the corridor itself did not change";

        // The straight path now stops before the reloaded tile: steering marks the corridor invalid at once.
        m_Crowd->update(0.05f);
        EXPECT_FALSE(Agent(h).corridor.isPathValid());
        // One corner is left, but it is no longer the end of the path: it lies no further than x =
        // 32, where the ninth tile begins (8 tiles of 4 units).
        EXPECT_EQ(Agent(h).ncorners, 1);
        EXPECT_EQ(Agent(h).cornerFlags[0] & DT_STRAIGHTPATH_END, 0);
        EXPECT_LE(Agent(h).cornerVerts[0], 32.01f);
    }

    TEST_F(CrowdTest, AnUpdateWithoutAgentsListsNothing)
    {
        AddQuadGrid(1, 1, 4);
        MakeCrowd();
        dtCrowdHandle obstacle = -1;
        ASSERT_TRUE(m_Crowd->AddObstacle(obstacle));
        // A new obstacle is a capsule until SetObstacleBox makes it a box.
        EXPECT_EQ(m_Crowd->GetObstacle(obstacle)->shape, DT_CROWD_OBSTACLE_CAPSULE);
        const float e[3] = { 1, 1, 1 }, x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 }, z[3] = { 0, 0, 1 };
        m_Crowd->SetObstacleBox(obstacle, e, x, y, z);
        EXPECT_EQ(m_Crowd->GetObstacle(obstacle)->shape, DT_CROWD_OBSTACLE_BOX);
        // The obstacle is the same in this frame and the next; only the agent added in between
        // makes the difference.
        m_Crowd->update(0.05f);
        EXPECT_EQ(m_Crowd->getActiveObstacleCount(), 0) << "no agent: the obstacles are not even listed";
        const dtCrowdHandle agent = AddAgent(0.5f, 0.5f);
        m_Crowd->update(0.05f);
        EXPECT_EQ(m_Crowd->getActiveAgentCount(), 1);
        EXPECT_EQ(m_Crowd->getActiveObstacleCount(), 1);
        // Agents and obstacles share one range of proximity indices, agents first: with one agent,
        // active obstacle n has index 1 + n. Asking for an obstacle at an agent's index gives
        // null.
        EXPECT_EQ(m_Crowd->getObstacleFromProximityIndex(0), nullptr) << "index 0 is the agent";
        EXPECT_EQ(m_Crowd->getObstacleFromProximityIndex(1), m_Crowd->GetObstacle(obstacle));
        EXPECT_EQ(m_Crowd->getAgentFromProximityIndex(0), &Agent(agent));
        m_Crowd->RemoveObstacle(obstacle);
        EXPECT_EQ(obstacle, -1);
    }

    TEST_F(CrowdTest, AnAgentArrivesAndStopsExactlyAtTheCorridorEnd)
    {
        AddQuadGrid(2, 2, 4);
        MakeCrowd();
        const dtCrowdHandle h = AddAgent(0.5f, 0.5f);
        MoveTo(h, 6.5f, 7.0f);
        // Both states hold before any update: the request alone makes the agent walk, while its
        // search has yet to begin.
        EXPECT_EQ(Agent(h).state, DT_CROWDAGENT_STATE_WALKING);
        EXPECT_EQ(Agent(h).targetState, DT_CROWDAGENT_TARGET_REQUESTING);
        const int frames = FramesToArrive(h, 6.5f, 7.0f);
        ASSERT_GT(frames, 0);
        // FramesToArrive accepts 0.1, so the tighter bound here shows that the agent ends on the
        // target itself and does not stop just short of it.
        EXPECT_NEAR(Agent(h).npos[0], 6.5f, 1e-4f);
        EXPECT_NEAR(Agent(h).npos[2], 7.0f, 1e-4f);
        // About 9.2 units at 3.5 per second take some 53 frames of 0.05 s, with acceleration.
        EXPECT_LT(frames, 90);
        // A further frame must not set the agent moving again.
        m_Crowd->update(0.05f);
        EXPECT_EQ(Agent(h).vel[0], 0.0f);
        EXPECT_NEAR(m_Crowd->CalculateRemainingPath(h), 0.0f, 1e-3f);
    }

    // ResolveAgentCollisions is called directly, without an update, so the test fills in what it
    // reads: the neighbour lists and the list of active agents.
    TEST_F(CrowdTest, TogetherAgentsArePushedApartSidewaysAndPrioritiesDecideWhoYields)
    {
        AddQuadGrid(2, 1, 4);
        MakeCrowd();
        const dtCrowdHandle a = AddAgent(2, 2), b = AddAgent(2, 2);
        // Taken after both agents are added, since a growing table may move.
        dtCrowdAgent* agents = m_Crowd->getAgents();
        const int active[2] = { a, b };
        for (int i = 0; i < 2; ++i)
        {
            dtCrowdAgent& ag = agents[active[i]];
            dtVset(ag.dvel, 1, 0, 0);
            ag.nneis = 1;
            // idx is a position in the active list, not an agent slot; each agent gets the other
            // one, 1 - 0 = 1 and 1 - 1 = 0.
            ag.neis[0].idx = 1 - i;
            ag.neis[0].dist = 0;
        }
        // Zeroed, so that the fields not set here, the obstacle count among them, are 0.
        ReadonlyCrowdInfo info = {};
        info.agents = agents;
        info.activeAgents = active;
        info.numActiveAgents = 2;
        dtCrowdAgentAnimation anims[8] = {};
        ResolveAgentCollisions(info, anims);
        // Slot 1 goes to +z, slot 0 to -z; the first push is 0.01 of the desired velocity.
        EXPECT_LT(agents[a].npos[2], 2.0f - 0.005f);
        EXPECT_GT(agents[b].npos[2], 2.0f + 0.005f);
        EXPECT_NEAR(agents[a].npos[2] - 2.0f, -(agents[b].npos[2] - 2.0f), 1e-5f);
        EXPECT_FLOAT_EQ(agents[a].npos[0], 2.0f);

        // 0.5 apart, radii 0.5: the agent of lower priority value yields wholly to the higher one.
        dtVset(agents[a].npos, 2, 0, 2);
        dtVset(agents[b].npos, 2.5f, 0, 2);
        // The radii add up to 1, so at 0.5 apart the agents overlap by 0.5. Agent a, with 40
        // against 60, takes the whole push towards -x, and b must not move at all.
        agents[a].params.priority = 40;
        agents[b].params.priority = 60;
        ResolveAgentCollisions(info, anims);
        EXPECT_LT(agents[a].npos[0], 2.0f);
        EXPECT_FLOAT_EQ(agents[b].npos[0], 2.5f);
        // Equal priorities share the push.
        dtVset(agents[a].npos, 2, 0, 2);
        // Both go back to their starting points, because the checks below measure each shift from
        // 2 and 2.5.
        dtVset(agents[b].npos, 2.5f, 0, 2);
        agents[b].params.priority = 40;
        ResolveAgentCollisions(info, anims);
        EXPECT_NEAR(2.0f - agents[a].npos[0], agents[b].npos[0] - 2.5f, 1e-5f);
        EXPECT_GT(agents[b].npos[0], 2.5f);
    }

    // The box spans x from 1.5 to 2.5 and the agent of radius 0.5 stands at 2.6, so its centre is
    // outside but its disc reaches in by 0.4. As both have z = 2, the push is along x only.
    TEST_F(CrowdTest, AgentsInsideAnObstacleArePushedOut)
    {
        AddQuadGrid(2, 1, 4);
        MakeCrowd();
        const dtCrowdHandle a = AddAgent(2.6f, 2);
        dtCrowdHandle obstacle = -1;
        ASSERT_TRUE(m_Crowd->AddObstacle(obstacle));
        const float pos[3] = { 2, 0, 2 }, vel[3] = { 0, 0, 0 }, e[3] = { 0.5f, 1, 0.5f };
        const float x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 }, z[3] = { 0, 0, 1 };
        m_Crowd->SetObstaclePositionAndVelocity(obstacle, pos, vel);
        m_Crowd->SetObstacleBox(obstacle, e, x, y, z);
        dtCrowdAgent* agents = m_Crowd->getAgents();
        agents[a].nneis = 1;
        // With one active agent, index 1 is the first entry of activeObstacles.
        agents[a].neis[0].idx = 1;
        const int active[1] = { a };
        const int obstacles[1] = { obstacle };
        ReadonlyCrowdInfo info = {};
        info.agents = agents;
        // The base of the obstacle array: activeObstacles holds slot numbers into it, as
        // activeAgents does into agents.
        info.obstacles = m_Crowd->GetObstacle(0);
        info.activeAgents = active;
        info.activeObstacles = obstacles;
        info.numActiveAgents = 1;
        info.numActiveObstacles = 1;
        dtCrowdAgentAnimation anims[4] = {};
        ResolveAgentCollisions(info, anims);
        EXPECT_GT(agents[a].npos[0], 2.6f) << "away from the box's centre";
        EXPECT_FLOAT_EQ(agents[a].npos[2], 2.0f);
    }

    // The tiles cover x from 0 to 4 and from 8 to 12 with nothing between, so the link from 3.5 to
    // 8.5 is the only way to the target at 11.
    TEST_F(CrowdTest, AStoppedAgentOnALinkWaitsThenCrossesIt)
    {
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 4));
        AddTile(MakeQuadGridTile(2, 0, 4.0f, 4));
        dtOffMeshConnectionParams link = {};
        dtVset(link.startPos, 3.5f, 0, 2.5f);
        dtVset(link.endPos, 8.5f, 0, 2.5f);
        link.width = 0.5f;
        link.costModifier = -1.0f;
        link.flags = 1;
        const dtPolyRef connection = m_Mesh->addOffMeshConnection(&link);
        ASSERT_NE(connection, 0u);
        MakeCrowd();
        const dtCrowdHandle h = AddAgent(0.5f, 2.5f);
        MoveTo(h, 11.0f, 2.5f);
        int frame = 0;
        // The state is tested before the count, so at most 200 frames run; the ASSERT below tells
        // whether the link was reached or the frames ran out.
        while (Agent(h).state != DT_CROWDAGENT_STATE_OFFMESH && frame++ < 200)
            m_Crowd->update(0.05f);
        ASSERT_EQ(Agent(h).state, DT_CROWDAGENT_STATE_OFFMESH);
        EXPECT_TRUE(m_Crowd->IsRefOccupied(m_Crowd->getAgentAnimation(h)->polyRef));
        m_Crowd->stopExplicit(h, true);
        // Compared exactly below: a stopped agent must not advance at all in 10 frames, half a
        // second, nor leave the link.
        const float x = Agent(h).npos[0];
        RunFrames(10);
        EXPECT_EQ(Agent(h).npos[0], x);
        EXPECT_EQ(Agent(h).state, DT_CROWDAGENT_STATE_OFFMESH);
        m_Crowd->stopExplicit(h, false);
        EXPECT_GT(FramesToArrive(h, 11.0f, 2.5f), 0);
        EXPECT_EQ(m_Crowd->getAgentAnimation(h)->polyRef, 0u);
        m_Crowd->update(0.05f);
        EXPECT_FALSE(m_Crowd->IsRefOccupied(connection));
    }

    // Three rows of quads, the middle row's fourth quad of area 1 (flags 2).
    NavTileDescription StripWithMarkedQuad()
    {
        // Twelve quads on 12 units are 1 unit each, so whole-number corners compare exactly. The
        // quad with its first corner at (3, 1) covers x 3 to 4 and z 1 to 2, where PolyAt(3.5,
        // 1.5) finds it.
        NavTileDescription tile = MakeQuadGridTile(0, 0, 12.0f, 12);
        for (NavTilePolygon& quad : tile.polygons)
        {
            const float x = quad.corners[0], z = quad.corners[2];
            if (x == 3.0f && z == 1.0f)
                quad.area = 1;
            // Closes off the tile from z = 3 up, so a way round the marked quad has only the rows
            // at z 0 to 1 and 2 to 3.
            if (z >= 3.0f)
                quad.area = 2;
        }
        return tile;
    }

    TEST_F(CrowdTest, ABlockedStretchIsRepairedAroundAndABlockedStartMovesOn)
    {
        // The tile is 12 units wide, so the 4-unit mesh from SetUp is replaced. This comes before
        // MakeCrowd, as InitMesh frees the crowd.
        InitMesh(12.0f);
        AddTile(StripWithMarkedQuad());
        MakeCrowd();
        dtCrowdAgentParams params = AgentParams(0.2f);
        params.includeFlags = 1 | 2;
        const dtCrowdHandle h = AddAgent(0.5f, 1.5f, params);
        MoveTo(h, 8.5f, 1.5f);
        m_Crowd->update(0.05f);
        const dtPolyRef marked = PolyAt(3.5f, 1.5f);
        // While flag 2 is admitted, the way along z = 1.5 runs straight through the marked quad;
        // without that the later checks would prove nothing.
        ASSERT_TRUE(Agent(h).corridor.containsPolyByRef(marked));
        const dtPolyRef last = Agent(h).corridor.getLastPoly();
        // Dropping flag 2 refuses a quad in the middle of the path, not its ends, so the repaired
        // corridor must still finish on the same last polygon.
        params.includeFlags = 1;
        m_Crowd->updateAgentParameters(h, &params);
        m_Crowd->update(0.05f);
        EXPECT_FALSE(Agent(h).corridor.containsPolyByRef(marked));
        EXPECT_EQ(Agent(h).corridor.getLastPoly(), last);
        EXPECT_TRUE(Agent(h).corridor.isPathValid());
        EXPECT_GT(FramesToArrive(h, 8.5f, 1.5f), 0);

        // Standing on a polygon the filter comes to refuse: moved to the nearest one it passes.
        params.includeFlags = 1 | 2;
        // Added while both flags are admitted, so that it starts on the marked quad; only then is
        // its filter narrowed.
        const dtCrowdHandle k = AddAgent(3.5f, 1.5f, params);
        params.includeFlags = 1;
        m_Crowd->updateAgentParameters(k, &params);
        m_Crowd->update(0.05f);
        EXPECT_NE(Agent(k).corridor.getFirstPoly(), marked);
        EXPECT_TRUE(m_Crowd->getAgentFilter(k)->passFilter(m_Mesh->getPolyFlags(Agent(k).corridor.getFirstPoly())));
    }

    TEST_F(CrowdTest, MoveRequestsQueueBehindTheOneBeingSearched)
    {
        AddQuadGrid(4, 4, 4);
        MakeCrowd(8, 1.0f);
        // So few iterations do not finish a search across 16 tiles of 16 quads, which keeps the
        // request of a running while that of b waits.
        m_Crowd->SetMaxPathfindingIterationsPerFrame(3);
        const dtCrowdHandle a = AddAgent(0.5f, 0.5f), b = AddAgent(1.5f, 0.5f), c = AddAgent(2.5f, 0.5f);
        MoveTo(a, 15.5f, 15.5f);
        MoveTo(b, 15.5f, 14.5f);
        m_Crowd->update(0.05f);
        EXPECT_EQ(Agent(a).targetState, DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) << "a small budget: the search goes on";
        EXPECT_EQ(Agent(b).targetState, DT_CROWDAGENT_TARGET_REQUESTING) << "waits behind it";
        const dtPathQueueRef running = m_Crowd->getCurrentPathRequest();
        // The same polygon again changes nothing.
        MoveTo(a, 15.4f, 15.6f);
        // (15.4, 15.6) and (15.5, 15.5) both lie in the quad from 15 to 16, so the running search
        // keeps its reference and a its place at the front.
        EXPECT_EQ(m_Crowd->getCurrentPathRequest(), running);
        EXPECT_EQ(m_Crowd->getMoveRequestQueue()[0], a);
        // Another polygon drops the search and queues the agent at the end.
        MoveTo(a, 14.5f, 15.5f);
        EXPECT_EQ(m_Crowd->getCurrentPathRequest(), DT_PATHQ_INVALID);
        ASSERT_EQ(m_Crowd->getMoveRequestCount(), 2);
        EXPECT_EQ(m_Crowd->getMoveRequestQueue()[0], b);
        EXPECT_EQ(m_Crowd->getMoveRequestQueue()[1], a);
        // Even with no budget the first entry is visited every frame.
        m_Crowd->SetMaxPathfindingIterationsPerFrame(0);
        m_Crowd->update(0.05f);
        // The one visit starts the search for b; as it is not finished, a stays behind it.
        EXPECT_EQ(Agent(b).targetState, DT_CROWDAGENT_TARGET_WAITING_FOR_PATH);
        EXPECT_EQ(Agent(a).targetState, DT_CROWDAGENT_TARGET_REQUESTING);
        // Removing the agent whose request runs clears the path queue.
        dtCrowdHandle removed = b;
        m_Crowd->removeAgent(removed);
        EXPECT_EQ(m_Crowd->getCurrentPathRequest(), DT_PATHQ_INVALID);
        EXPECT_EQ(m_Crowd->getMoveRequestCount(), 1);
        m_Crowd->SetMaxPathfindingIterationsPerFrame(100);
        // The way is about 20.5 units, some 117 frames at 3.5 units per second, so a limit of 600
        // leaves room for speeding up and turning.
        EXPECT_GT(FramesToArrive(a, 14.5f, 15.5f, 600), 0);
        EXPECT_EQ(Agent(c).state, DT_CROWDAGENT_STATE_IDLE);
    }

    // No link joins the two tiles here, so the gap from x = 4 to 8 cannot be crossed. The target
    // has a polygon of its own, but the path can only lead to the first tile's edge at x = 4,
    // where the agent stops as it would at the end of a full path.
    TEST_F(CrowdTest, AnUnreachableTargetEndsThePathOnTheClosestPointAsPartial)
    {
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 4));
        AddTile(MakeQuadGridTile(2, 0, 4.0f, 4));
        MakeCrowd(4, 10.0f);
        const dtCrowdHandle h = AddAgent(0.5f, 2.5f);
        MoveTo(h, 10.5f, 2.5f);
        RunFrames(2);
        EXPECT_TRUE(Agent(h).corridor.isPathPartial());
        EXPECT_LE(Agent(h).corridor.getTarget()[0], 4.0f) << "the closest point on the last polygon";
        EXPECT_GT(FramesToArrive(h, 4.0f, 2.5f), 0);
    }

    TEST_F(CrowdTest, ATileReplacedAwayFromAnAgentsPathLeavesItsCorridorFresh)
    {
        AddQuadGrid(3, 1, 4);
        MakeCrowd();
        const dtCrowdHandle walker = AddAgent(0.5f, 0.5f);
        // The way from (0.5, 0.5) to (7.5, 3.5) stays in the first two tiles, x from 0 to 8; the
        // tile swapped below covers 8 to 12.
        MoveTo(walker, 7.5f, 3.5f);
        RunFrames(2);
        ASSERT_FALSE(Agent(walker).corridor.isPathStale());
        // As a carve does: the third tile, which the path does not cross, goes and comes back.
        const dtTileRef tile = m_Mesh->getTileRefAt(1, 2, 0);
        unsigned char* data = nullptr;
        int size = 0;
        ASSERT_EQ(m_Mesh->removeTile(tile, &data, &size), DT_SUCCESS);
        ASSERT_EQ(m_Mesh->addTile(data, size, 0, 1, nullptr), DT_SUCCESS);
        // Checked before the next frame as well as after it: the swap itself must not mark the
        // corridor, and the update must not find a reason to re-plan.
        EXPECT_FALSE(Agent(walker).corridor.isPathStale());
        RunFrames(1);
        EXPECT_TRUE(Agent(walker).corridor.isPathValid());
        EXPECT_EQ(Agent(walker).flags & DT_CROWD_AGENT_REPATH, 0) << "no re-plan";
    }

    TEST_F(CrowdTest, CostChangesStaleOnlyCorridorsThatGoSomewhere)
    {
        AddQuadGrid(2, 1, 4);
        MakeCrowd();
        const dtCrowdHandle idle = AddAgent(0.5f, 0.5f), walker = AddAgent(1.5f, 1.5f);
        MoveTo(walker, 7.5f, 3.5f);
        RunFrames(2);
        EXPECT_FALSE(Agent(idle).corridor.isPathStale());
        EXPECT_FALSE(Agent(walker).corridor.isPathStale());
        // The new cost reaches the filter of the idle agent too, but only the walker has a path
        // that another cost could change, so only its corridor turns stale.
        m_Crowd->UpdateFilterCost(0, 3.0f);
        EXPECT_FALSE(Agent(idle).corridor.isPathStale()) << "no corners, one polygon, not partial";
        EXPECT_TRUE(Agent(walker).corridor.isPathStale());
        EXPECT_EQ(m_Crowd->getAgentFilter(idle)->getAreaCost(0), 3.0f);
        m_Crowd->UpdateFilterCost(0, 3.0f);
    }

    TEST_F(CrowdTest, AnAdoptedPathStartsWhereTheAgentStands)
    {
        AddQuadGrid(2, 1, 4);
        MakeCrowd();
        const dtCrowdHandle h = AddAgent(0.5f, 0.5f);
        // Three neighbouring quads in the row from z = 0 to 1, the first one holding the agent.
        const dtPolyRef path[] = { PolyAt(0.5f, 0.5f), PolyAt(1.5f, 0.5f), PolyAt(2.5f, 0.5f) };
        const float start[3] = { 0.5f, 0, 0.5f }, end[3] = { 2.5f, 0, 0.5f };
        EXPECT_TRUE(m_Crowd->setAgentPath(h, start, end, path, 3, false));
        EXPECT_EQ(Agent(h).state, DT_CROWDAGENT_STATE_WALKING);
        EXPECT_EQ(Agent(h).corridor.getPathCount(), 3);
        // No update has run: the corners are there as soon as setAgentPath returns, and on a
        // straight way the end is the only one.
        EXPECT_EQ(Agent(h).ncorners, 1);
        const dtPolyRef elsewhere[] = { PolyAt(5.5f, 0.5f), PolyAt(6.5f, 0.5f) };
        EXPECT_FALSE(m_Crowd->setAgentPath(h, start, end, elsewhere, 2, false)) << "does not start where the agent stands";
        // A refused path is not simply ignored: the earlier one is given up as well, and the agent
        // is idle with an invalid corridor until resetAgentPath leaves it a single polygon.
        EXPECT_FALSE(Agent(h).corridor.isPathValid());
        EXPECT_EQ(Agent(h).state, DT_CROWDAGENT_STATE_IDLE);
        m_Crowd->resetAgentPath(h);
        EXPECT_EQ(Agent(h).corridor.getPathCount(), 1);
        EXPECT_EQ(Agent(h).flags & DT_CROWD_AGENT_HAS_DESTINATION, 0);
    }

    TEST_F(CrowdTest, AtMostOneCorridorIsReplannedFromItsStartEachFrame)
    {
        AddQuadGrid(4, 4, 4);
        MakeCrowd(8, 1.0f);
        // Turned on before the first request, so that its search can be recorded too.
        m_Crowd->SetRecordPathQueries(true);
        std::vector<dtCrowdHandle> handles;
        for (int i = 0; i < 5; ++i)
        {
            handles.push_back(AddAgent(0.5f + i, 0.5f));
            MoveTo(handles.back(), 15.5f - i, 15.5f);
        }
        int optimised = 0;
        std::vector<float> before(handles.size(), 0.0f);
        for (int frame = 0; frame < 60; ++frame)
        {
            m_Crowd->update(0.05f);
            int reset = 0;
            for (size_t i = 0; i < handles.size(); ++i)
            {
                const float timer = Agent(handles[i]).topologyOptTime;
                // The timer grows from frame to frame and falls back when the agent's corridor is
                // re-planned, so a value below last frame's counts as one re-plan. For example,
                // 0.5 followed by 0 adds 1, and 0.5 followed by 0.55 adds nothing.
                reset += timer < before[i] ? 1 : 0;
                before[i] = timer;
            }
            EXPECT_LE(reset, 1) << frame;
            optimised += reset;
        }
        // The limit of one per frame would also hold if nothing were ever re-planned; this makes
        // sure that it happens, at least five times in 60 frames, or 3 seconds.
        EXPECT_GE(optimised, 5);
        EXPECT_GE(m_Crowd->getRecordedPathQueryCount(), 1) << "recorded searches of the requests and the re-plans";
    }

    TEST_F(CrowdTest, AgentsAnswerWhereTheyGoAndHowFar)
    {
        AddQuadGrid(2, 1, 4);
        MakeCrowd();
        const dtCrowdHandle h = AddAgent(0.5f, 0.5f);
        float out[3];
        ASSERT_TRUE(m_Crowd->getSteerTarget(h, out));
        EXPECT_FLOAT_EQ(out[0], 0.5f) << "no corners: the corridor's target, where it stands";
        EXPECT_NEAR(m_Crowd->CalculateRemainingPath(h), 0.0f, 1e-5f);
        MoveTo(h, 7.5f, 0.5f);
        // No update has run since MoveTo, so the answer comes from the request. After the path is
        // adopted the same call answers from the corridor; both give 7.5, and the
        // DT_CROWD_AGENT_MOVE_REQUEST flag tells which case holds.
        ASSERT_TRUE(m_Crowd->getMoveTarget(h, out));
        EXPECT_FLOAT_EQ(out[0], 7.5f) << "the pending request's target";
        RunFrames(3);
        EXPECT_EQ(Agent(h).flags & DT_CROWD_AGENT_MOVE_REQUEST, 0) << "the path is adopted";
        ASSERT_TRUE(m_Crowd->getMoveTarget(h, out));
        EXPECT_FLOAT_EQ(out[0], 7.5f) << "now the corridor's target";
        EXPECT_TRUE(m_Crowd->hasPath(h));
        const float remaining = m_Crowd->CalculateRemainingPath(h);
        // Start and target share z = 0.5, so the way left is the difference in x alone.
        EXPECT_NEAR(remaining, 7.5f - Agent(h).npos[0], 1e-3f) << "a straight corridor's corners";
        ASSERT_TRUE(m_Crowd->getSteerTarget(h, out));
        EXPECT_FLOAT_EQ(out[0], 7.5f);

        // Moved by hand: the corridor follows along the surface and the distance is unknown again.
        const float there[3] = { 3.5f, 0, 2.5f };
        m_Crowd->moveAgent(h, there);
        EXPECT_FLOAT_EQ(Agent(h).npos[0], 3.5f);
        EXPECT_EQ(Agent(h).remainingDistance, -1.0f);
        EXPECT_EQ(Agent(h).corridor.getFirstPoly(), PolyAt(3.5f, 2.5f));
        // An idle agent placed elsewhere takes the corridor with it and forgets its corners.
        m_Crowd->resetAgentPath(h);
        const float elsewhere[3] = { 5.5f, 0, 3.5f };
        // (5.5, 3.5) lies on the second tile, so the corridor cannot keep its old polygon: it must
        // hold just the one under the new position.
        m_Crowd->updateAgentPosition(h, elsewhere);
        EXPECT_EQ(Agent(h).corridor.getPathCount(), 1);
        EXPECT_EQ(Agent(h).corridor.getFirstPoly(), PolyAt(5.5f, 3.5f));
        EXPECT_EQ(Agent(h).ncorners, 0);
        const float velocity[3] = { 1, 0, 2 };
        m_Crowd->updateAgentVelocity(h, velocity);
        EXPECT_EQ(Agent(h).vel[2], 2.0f);
        // 99 lies beyond the table of 4 slots, and the answer for such a handle is null.
        EXPECT_EQ(m_Crowd->getAgent(99), nullptr);
    }
}
