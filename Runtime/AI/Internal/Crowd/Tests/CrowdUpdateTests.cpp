/*
 * Checks that the crowd update gives the same result however its agents are shared out among jobs.
 * The first tests pin the two steps of the split: how many jobs there are and which range of
 * agents each one takes. The fixture then plays a fixed scene and returns the final state of the
 * agents as one flat list of floats. One test compares that list between a run without a job
 * system and a run with one; the other compares its hash with recorded values. Both make the run
 * without workers first, because a job system, once created, stays until TearDown.
 */
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/AI/Internal/Crowd/DetourCrowdUpdate.h"
#include "Runtime/AI/Internal/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    // Both hashes belong to 200 agents and 120 frames in Play. Other start positions, targets,
    // obstacles or order of the state floats give other hashes even when the update itself is
    // unchanged.
    const uint64_t kReferenceHash = 5095726874542318082ull;
    const uint64_t kReferenceHashWithObstacles = 10056057655993193472ull;

    TEST(CrowdUpdateJobs, JobsAreSplitOnlyAtFiftyAgentsEach)
    {
        struct Case { int agents; unsigned workers; int jobs; };
        // One job per full 50 agents, at least 1 and at most 16: 400 agents give 8 jobs even with
        // one worker, and 1000 would give 20 but stop at 16. Without workers 1000 agents still
        // make one job.
        const Case kCases[] = {
            { 49, 7, 1 }, { 50, 7, 1 }, { 100, 2, 2 }, { 1000, 7, 16 }, { 1000, 0, 1 }, { 200, 0, 1 }, { 400, 1, 8 }, { 5000, 3, 16 },
        };
        for (const Case& c : kCases)
            EXPECT_EQ(CalculateNumberOfJobs(c.agents, c.workers), c.jobs) << c.agents << " agents, " << c.workers << " workers";
    }

    TEST(CrowdUpdateJobs, SlicesAreContiguousAndNeverShrink)
    {
        struct Case { int agents, jobs; std::vector<int> counts; };
        // 25 agents over 3 jobs leave a remainder of 1, which goes to the last slice. An empty
        // list skips the exact counts, so 1003 over 16 checks only contiguity, growth and total.
        const Case kCases[] = {
            { 100, 2, { 50, 50 } }, { 25, 3, { 8, 8, 9 } }, { 49, 1, { 49 } }, { 1003, 16, {} },
        };
        for (const Case& c : kCases)
        {
            CrowdJobSlices slices;
            PrepareJobData(c.agents, c.jobs, slices);
            int next = 0;
            for (int k = 0; k < c.jobs; ++k)
            {
                EXPECT_EQ(slices.first[k], next) << c.agents;
                if (!c.counts.empty())
                {
                    EXPECT_EQ(slices.count[k], c.counts[size_t(k)]) << c.agents << " job " << k;
                }
                if (k > 0)
                {
                    EXPECT_GE(slices.count[k], slices.count[k - 1]);
                }
                next += slices.count[k];
            }
            // Since each slice starts where the one before ended, this total means that no agent
            // is left out or updated twice.
            EXPECT_EQ(next, c.agents);
        }
    }

    class CrowdThreadedTest : public CrowdTestWorld
    {
    protected:
        void TearDown() override
        {
            // Runs after a skip or a failed assertion too, so the next test starts without a job
            // system.
            CrowdTestWorld::TearDown();
            DestroyJobSystem();
        }

        // Agents in a block crossing to the far side, through each other: every phase has neighbours to read.
        std::vector<float> Play(int agents, int frames, bool obstacles = false)
        {
            MakeCrowd(agents, 1.0f);
            if (obstacles)
            {
                // A turned box drifting across the middle and an upright cylinder standing in the way.
                dtCrowdHandle box = -1, cylinder = -1;
                EXPECT_TRUE(m_Crowd->AddObstacle(box));
                EXPECT_TRUE(m_Crowd->AddObstacle(cylinder));
                // Cosine and sine of 30 degrees, which turn the box axes about y.
                const float c = 0.8660254f, s = 0.5f;
                const float boxPos[3] = { 14, 0, 16 }, boxVel[3] = { 0.4f, 0, -0.2f }, boxExtents[3] = { 1.5f, 1, 0.6f };
                const float x[3] = { c, 0, s }, y[3] = { 0, 1, 0 }, z[3] = { -s, 0, c };
                m_Crowd->SetObstaclePositionAndVelocity(box, boxPos, boxVel);
                m_Crowd->SetObstacleBox(box, boxExtents, x, y, z);
                const float cylinderPos[3] = { 18, 0, 12 }, still[3] = { 0, 0, 0 }, cylinderExtents[3] = { 0.8f, 1, 0.8f };
                const float ux[3] = { 1, 0, 0 }, uz[3] = { 0, 0, 1 };
                m_Crowd->SetObstaclePositionAndVelocity(cylinder, cylinderPos, still);
                m_Crowd->SetObstacleCylinder(cylinder, cylinderExtents, ux, y, uz);
            }
            std::vector<dtCrowdHandle> handles;
            for (int i = 0; i < agents; ++i)
            {
                // Rows of 20, spaced 0.9. Each target mirrors the start through (15.5, 15.5), so
                // agent 0 heads from (1, 1) to (30, 30) and the straight paths all cross in the
                // middle.
                const float x = 1.0f + float(i % 20) * 0.9f, z = 1.0f + float(i / 20) * 0.9f;
                handles.push_back(AddAgent(x, z, AgentParams(0.3f)));
                const float target[3] = { 31.0f - x, 0, 31.0f - z };
                m_Crowd->requestMoveTarget(handles.back(), target);
            }
            RunFrames(frames, 0.05f);
            std::vector<float> state;
            for (dtCrowdHandle h : handles)
            {
                const dtCrowdAgent* ag = m_Crowd->getAgent(h);
                // Seven floats per agent, in the order the agents were added. The range check in
                // the slicing test steps by the same number.
                state.insert(state.end(), { ag->npos[0], ag->npos[1], ag->npos[2], ag->vel[0], ag->vel[2], ag->dvel[0], ag->dvel[2] });
            }
            return state;
        }
    };

    TEST_F(CrowdThreadedTest, ResultsDoNotDependOnHowTheAgentsAreSliced)
    {
        AddQuadGrid(8, 8, 4);
        // No job system: one job runs every phase in turn.
        const std::vector<float> single = Play(200, 40);
        CreateJobSystem();
        if (GetJobQueueThreadCount() == 0)
            GTEST_SKIP() << "a single processor gives the job system no workers";
        // 200 agents should make 4 jobs. With only one, the comparison below would pass without
        // testing any split.
        ASSERT_GT(CalculateNumberOfJobs(200, GetJobQueueThreadCount()), 1);
        const std::vector<float> sliced = Play(200, 40);
        ASSERT_EQ(single.size(), sliced.size());
        size_t differing = 0;
        for (size_t i = 0; i < single.size(); ++i)
            differing += single[i] != sliced[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "phases read positions and velocities as they stood when they began";
        // They did move, and nobody left the mesh.
        EXPECT_NE(single[0], 1.0f);
        for (size_t i = 0; i < single.size(); i += 7)
        {
            EXPECT_GE(single[i], 0.0f);
            EXPECT_LE(single[i], 32.0f);
        }
    }

    // The bits of every position, velocity and desired velocity, so a faster update that
    // moves any agent by the last bit fails.
    uint64_t HashState(const std::vector<float>& state)
    {
        uint64_t hash = 1469598103934665603ull;
        for (float value : state)
        {
            uint32_t bits;
            // Hashing the bits tells 0 from -0, which compare equal as floats.
            std::memcpy(&bits, &value, sizeof(bits));
            // Shifting takes the lowest byte first on every machine, so the hash does not depend
            // on byte order.
            for (int k = 0; k < 4; ++k)
                hash = (hash ^ ((bits >> (8 * k)) & 0xff)) * 1099511628211ull;
        }
        return hash;
    }

    TEST_F(CrowdThreadedTest, AgentsEndWhereTheReferenceRunLeftThem)
    {
        AddQuadGrid(8, 8, 4);
        // Recorded from the update before its per-agent costs were cut.
        EXPECT_EQ(HashState(Play(200, 120)), kReferenceHash);
        EXPECT_EQ(HashState(Play(200, 120, true)), kReferenceHashWithObstacles);
        // No skip is needed here: without workers the update runs as one job and the same hashes
        // must hold.
        CreateJobSystem();
        EXPECT_EQ(HashState(Play(200, 120)), kReferenceHash);
        EXPECT_EQ(HashState(Play(200, 120, true)), kReferenceHashWithObstacles);
    }
}
