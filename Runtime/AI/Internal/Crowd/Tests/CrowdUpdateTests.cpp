#include <vector>
#include "Runtime/AI/Internal/Crowd/DetourCrowdUpdate.h"
#include "Runtime/AI/Internal/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    TEST(CrowdUpdateJobs, JobsAreSplitOnlyAtFiftyAgentsEach)
    {
        struct Case { int agents; unsigned workers; int jobs; };
        const Case kCases[] = {
            { 49, 7, 1 }, { 50, 7, 1 }, { 100, 2, 2 }, { 1000, 7, 16 }, { 1000, 0, 1 }, { 200, 0, 1 }, { 400, 1, 8 }, { 5000, 3, 16 },
        };
        for (const Case& c : kCases)
            EXPECT_EQ(CalculateNumberOfJobs(c.agents, c.workers), c.jobs) << c.agents << " agents, " << c.workers << " workers";
    }

    TEST(CrowdUpdateJobs, SlicesAreContiguousAndNeverShrink)
    {
        struct Case { int agents, jobs; std::vector<int> counts; };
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
            EXPECT_EQ(next, c.agents);
        }
    }

    class CrowdThreadedTest : public CrowdTestWorld
    {
    protected:
        void TearDown() override
        {
            CrowdTestWorld::TearDown();
            DestroyJobSystem();
        }

        // Agents in a block crossing to the far side, through each other: every phase has neighbours to read.
        std::vector<float> Play(int agents, int frames)
        {
            MakeCrowd(agents, 1.0f);
            std::vector<dtCrowdHandle> handles;
            for (int i = 0; i < agents; ++i)
            {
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
}
