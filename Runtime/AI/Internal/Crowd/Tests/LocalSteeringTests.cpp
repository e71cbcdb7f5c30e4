/*
 * Checks what an agent steers by: the velocity sampler, the store of nearby walls and the grid
 * that finds neighbours. The sampler tests fill a query with circles, walls and shapes, then ask
 * it for a velocity or, after prepare, score single samples. The largest one builds random scenes
 * and compares the sampler with a plain reference: ReferenceSample lays out the candidates and
 * ReferencePenalty scores each against the obstacles read back from the same query. That
 * comparison is exact, so the order of float operations in the reference matters. The wall and
 * grid tests cover order, limits, duplicates and a full pool.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/AI/Internal/Crowd/DetourLocalBoundary.h"
#include "Runtime/AI/Internal/Crowd/DetourObstacleAvoidance.h"
#include "Runtime/AI/Internal/Crowd/DetourProximityGrid.h"
#include "Runtime/AI/Internal/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    // The weights are fixed, so callers vary only the pattern: a centre plus sectors times rings
    // candidates per pass, repeated depth times. The defaults give 1 + 7 * 3 = 22 candidates a
    // pass and 66 in all.
    dtObstacleAvoidanceParams Params(unsigned char sectors = 7, unsigned char rings = 3, unsigned char depth = 3)
    {
        dtObstacleAvoidanceParams p;
        p.velBias = 0.7f;
        p.weightDesVel = 0.2f;
        p.weightCurVel = 0.1f;
        p.weightToi = 2.0f;
        p.adaptiveDivs = sectors;
        p.adaptiveRings = rings;
        p.adaptiveDepth = depth;
        p.pad = 0;
        return p;
    }

    const float kOrigin[3] = { 0, 0, 0 };
    const float kForward[3] = { 2, 0, 0 };
    const float kStill[3] = { 0, 0, 0 };

    TEST(ObstacleAvoidance, WithoutCirclesOrWallsTheDesiredVelocityStands)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const dtObstacleAvoidanceParams params = Params();
        float nvel[3];
        // The return value counts the scored candidates. With nothing to avoid it is 0, and the
        // desired velocity comes back untouched.
        EXPECT_EQ(query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr), 0);
        EXPECT_EQ(nvel[0], 2.0f);
        // A lying capsule clipped to the band gives a segment with circles at its ends.
        const float pos[3] = { 3, 0.5f, 0 }, extents[3] = { 0.5f, 2, 0.5f }, x[3] = { 1, 0, 0 };
        query.addCapsule(pos, extents, x, kStill);
        EXPECT_EQ(query.getShapeCount(), 1);
        EXPECT_EQ(query.getCircleCount(), 2);
        EXPECT_GT(query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr), 0);
        const float circle[3] = { 2, 0, 0 };
        query.addCircle(circle, 0.5f, 1.0f, kStill, kStill);
        // The obstacles would make the sampler run, but a speed limit this close to zero ends it
        // before any candidate is scored and gives a standstill.
        EXPECT_EQ(query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 0.000001f, nvel, 2.0f, &params, nullptr), 0);
        EXPECT_EQ(nvel[0], 0.0f) << "no speed allowed";
        EXPECT_EQ(nvel[2], 0.0f);
    }

    TEST(ObstacleAvoidance, SamplingCountsFollowTheClampedPattern)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const float circle[3] = { 3, 0, 0.3f };
        query.addCircle(circle, 0.5f, 1.0f, kStill, kStill);
        struct Case { unsigned char sectors, rings, depth; int maxEvaluated; };
        // The limit is (1 + sectors * rings) * depth, with sectors clamped to 1..7: 0 sectors
        // count as 1 and give 2, 9 count as 7 and give 22. The case with 9 sectors must come
        // before the one with 7 and depth 1, which is compared with its stored result.
        const Case kCases[] = { { 0, 1, 1, 2 }, { 1, 1, 1, 2 }, { 9, 3, 1, 22 }, { 7, 3, 1, 22 }, { 7, 3, 3, 66 }, { 7, 3, 0, 0 } };
        float reference[3] = { 0, 0, 0 };
        for (const Case& c : kCases)
        {
            const dtObstacleAvoidanceParams params = Params(c.sectors, c.rings, c.depth);
            float nvel[3];
            const int evaluated = query.sampleVelocityAdaptive(kStill, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr);
            // Candidates beyond the speed limit are not evaluated.
            EXPECT_LE(evaluated, c.maxEvaluated) << int(c.sectors);
            EXPECT_GE(evaluated, c.maxEvaluated > 0 ? 1 : 0) << int(c.sectors);
            if (c.sectors == 9)
                dtVcopy(reference, nvel);
            if (c.sectors == 7 && c.depth == 1)
            {
                EXPECT_EQ(nvel[0], reference[0]) << "nine sectors sample as seven";
                EXPECT_EQ(nvel[2], reference[2]);
            }
            // Without a pass the starting centre is the answer: x = 0.7 * 2 + 0.04 * 0 = 1.4 and z
            // = 0.7 * 0 - 0.04 * 2 = -0.08.
            if (c.depth == 0)
            {
                // The biased centre: 0.7 of the desired velocity and a little to the side.
                EXPECT_FLOAT_EQ(nvel[0], 1.4f);
                EXPECT_FLOAT_EQ(nvel[2], -0.08f);
            }
        }
    }

    TEST(ObstacleAvoidance, AgentsHeadingIntoACircleTurnAside)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const float circle[3] = { 2, 0, 0 };
        query.addCircle(circle, 0.5f, 1.0f, kStill, kStill);
        const dtObstacleAvoidanceParams params = Params();
        float nvel[3];
        query.sampleVelocityAdaptive(kForward, kForward, 0.5f, 2.0f, 2.0f, nvel, 2.0f, &params, nullptr);
        EXPECT_GT(std::fabs(nvel[2]), 0.3f) << "sideways";
        EXPECT_LT(nvel[0], 2.0f);
        // The penalty grows as the time to impact shrinks.
        query.prepare(kOrigin, kForward, 0, 0, 2.0f, 2.0f, &params);
        // The desired velocity is the straight one, so that term favours it: 0 against 0.2 * 2.83
        // / 2 = 0.28 for the sideways sample. Only the time to impact can make straight ahead the
        // worse choice.
        const float straight[3] = { 2, 0, 0 }, aside[3] = { 0, 0, 2 };
        EXPECT_GT(query.processSample(straight, kOrigin, kStill, kForward), query.processSample(aside, kOrigin, kStill, kForward));
    }

    TEST(ObstacleAvoidance, ATouchedWallBlocksOnlyWhatPointsIntoIt)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        // A wall along z at x = 0.03, facing the agent.
        const float p[3] = { 0.03f, 0, 5 }, q[3] = { 0.03f, 0, -5 };
        query.addBoundarySegment(p, q);
        ASSERT_EQ(query.getSegmentCount(), 1);
        EXPECT_EQ(query.getSegment(0)->touch, 1);
        const dtObstacleAvoidanceParams params = Params();
        query.prepare(kOrigin, kForward, 0, 0, 2.0f, 2.0f, &params);
        const float into[3] = { 1, 0, 0 }, away[3] = { -1, 0, 0 };
        // Each sample below is also passed as the current and desired velocity, so both velocity
        // terms are zero and only the impact term is left: 2 / 0.1 = 20 at time 0 and 2 / 1.1 =
        // 1.82 at the horizon.
        const float toi = params.weightToi;
        // Into it: time 0, the largest impact penalty; away: the full horizon.
        const float intoPenalty = query.processSample(into, kOrigin, into, into);
        const float awayPenalty = query.processSample(away, kOrigin, away, away);
        EXPECT_FLOAT_EQ(intoPenalty, toi / 0.1f);
        EXPECT_FLOAT_EQ(awayPenalty, toi / 1.1f);
        // A wall seen from behind and out of touch is not kept.
        const float far1[3] = { 3, 0, -5 }, far2[3] = { 3, 0, 5 };
        query.addBoundarySegment(far1, far2);
        EXPECT_EQ(query.getSegmentCount(), 1);
    }

    TEST(ObstacleAvoidance, BoxesAddTheEdgesTheyShowTheAgent)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(kOrigin, 0.5f, 2.0f);
        const float pos[3] = { 3, 0.5f, 0 }, extents[3] = { 1, 1, 1 };
        const float x[3] = { 1, 0, 0 }, y[3] = { 0, 1, 0 }, z[3] = { 0, 0, 1 };
        query.addBox(pos, extents, x, y, z, kStill);
        // Only the face towards the agent (x = 2) is active: one segment, its two corners.
        EXPECT_EQ(query.getShapeCount(), 1);
        EXPECT_EQ(query.getCircleCount(), 2);
        EXPECT_FLOAT_EQ(query.getShape(0)->p[0], 2.0f);
        EXPECT_FLOAT_EQ(query.getShape(0)->q[0], 2.0f);
        // The corner circles carry the agent radius given to reset, so the agent can be treated as
        // a point.
        EXPECT_FLOAT_EQ(query.getCircle(0)->rad, 0.5f);
    }

    // The rules of one candidate's penalty, scored alone, in the order the rules give their terms.
    float ReferencePenalty(const dtObstacleAvoidanceQuery& query, const float* pos, const float* v, const float* vel, const float* dvel,
                           float vmax, float horizon, const dtObstacleAvoidanceParams& params)
    {
        // Obstacles keep x and z in two floats, so index 1 is z for them, while positions and
        // velocities of the agent have z at index 2.
        const float own[2] = { pos[0], pos[2] };
        // Starting at the horizon means that later impacts change nothing and tmin / horizon stays
        // at or below 1.
        float tmin = horizon;
        // Solves when a point moving at vab from the origin is exactly radius away from s. t0 is
        // the entry and t1 the exit, and both are negative when the circle lies behind. b is half
        // the usual linear coefficient, so the factors 4 and 2 drop out.
        auto sweep = [](const float* s, float radius, const float* vab, float& t0, float& t1) {
            const float a = vab[0] * vab[0] + vab[1] * vab[1];
            // A relative speed below 0.01 counts as no approach, which also keeps the divisions by
            // a away from zero.
            if (a < 0.0001f)
                return false;
            const float b = vab[0] * s[0] + vab[1] * s[1];
            const float disc = b * b - a * ((s[0] * s[0] + s[1] * s[1]) - radius * radius);
            if (disc < 0.0f)
                return false;
            t0 = (b - std::sqrt(disc)) / a;
            t1 = (b + std::sqrt(disc)) / a;
            return true;
        };
        for (int i = 0; i < query.getCircleCount(); ++i)
        {
            const dtObstacleCircle& c = *query.getCircle(i);
            const float w = c.weight;
            // The weight sets whose motion the candidate is measured against: at 1 the velocity of
            // the circle, at 0 the agent's own current velocity, at 0.5 the mean of both.
            const float vab[2] = { v[0] - ((1.0f - w) * vel[0] + w * c.vel[0]), v[2] - ((1.0f - w) * vel[2] + w * c.vel[1]) };
            const float s[2] = { c.p[0] - own[0], c.p[1] - own[1] };
            float t, t2;
            if (!sweep(s, c.rad, vab, t, t2))
                continue;
            // Already inside the circle: the time is replaced by one that rewards leaving soon.
            // Just past the rim and heading through, t = -0.1 and t2 = 1.9 give 0.11; almost out
            // again, t = -1.9 and t2 = 0.1 give 38.
            if (t < 0.0f && t2 > 0.0f)
                t = -2.0f * t / t2;
            if (t >= 0.0f)
                tmin = std::min(tmin, t);
        }
        for (int i = 0; i < query.getShapeCount(); ++i)
        {
            const dtObstacleSegmentShape& o = *query.getShape(i);
            const float w = o.weight;
            const float vab[2] = { v[0] - ((1.0f - w) * vel[0] + w * o.vel[0]), v[2] - ((1.0f - w) * vel[2] + w * o.vel[1]) };
            const float centre[2] = { (o.p[0] + o.q[0]) * 0.5f, (o.p[1] + o.q[1]) * 0.5f };
            // From here the shape is a bar: the segment from p to q, widened by its radius on both
            // sides and tested along and across its own direction.
            const float dx = o.q[0] - o.p[0], dz = o.q[1] - o.p[1];
            const float length = std::sqrt(dx * dx + dz * dz);
            float g = -FLT_MAX, h = FLT_MAX;
            // A segment without length has no direction to divide out, so it is swept as a circle.
            if (length < 0.000001f)
            {
                const float s[2] = { centre[0] - own[0], centre[1] - own[1] };
                if (!sweep(s, o.rad, vab, g, h))
                    continue;
            }
            else
            {
                const float dir[2] = { dx / length, dz / length };
                const float rel[2] = { own[0] - centre[0], own[1] - centre[1] };
                const float along = vab[0] * dir[0] + vab[1] * dir[1], across = vab[0] * dir[1] - vab[1] * dir[0];
                // Narrows g..h to the time spent between -half and half on one axis. From x0 = -3
                // at speed 1 with half = 0.5 that is 2.5 to 3.5. The min and max make it work for
                // either sign of vx.
                auto slab = [&](float x0, float vx, float half) {
                    const float t0 = (-half - x0) / vx, t1 = (half - x0) / vx;
                    g = std::max(g, std::min(t0, t1));
                    h = std::min(h, std::max(t0, t1));
                };
                // An axis with almost no relative motion is left out, because its speed is the
                // divisor in slab.
                const bool byAlong = std::fabs(along) > 0.000001f, byAcross = std::fabs(across) > 0.000001f;
                if (byAlong)
                    slab(rel[0] * dir[0] + rel[1] * dir[1], along, length * 0.5f);
                if (byAcross)
                    slab(rel[0] * dir[1] - rel[1] * dir[0], across, o.rad);
                // h < g means that the point leaves one slab before it enters the other, so it
                // misses the bar. Without motion on either axis g and h were never set.
                if ((!byAlong && !byAcross) || h < g)
                    continue;
            }
            if (g < 0.0f && h > 0.0f)
                g = -2.0f * g / h;
            const float hit[2] = { own[0] + vab[0] * g, own[1] + vab[1] * g };
            // f is where the hit falls between p and q, 0 to 1. A segment without length takes the
            // middle, 0.5.
            const float pq2 = dx * dx + dz * dz;
            const float f = pq2 > 0.0f ? ((hit[0] - o.p[0]) * dx + (hit[1] - o.p[1]) * dz) / pq2 : 0.5f;
            const float fs = f < 0.0f ? 0.0f : (f > 1.0f ? 2.0f : 2.0f * f);
            // Hits near the middle count as sooner than hits near an end, where the way round is
            // short. At f = 0.5 the time is halved, at 0.25 it is scaled by 0.625, and at or
            // beyond either end it stays as it is.
            g *= 0.5f + 0.5f * (1.0f - fs) * (1.0f - fs);
            if (g >= 0.0f)
                tmin = std::min(tmin, g);
        }
        for (int i = 0; i < query.getSegmentCount(); ++i)
        {
            const dtObstacleSegment& seg = *query.getSegment(i);
            const float pq[2] = { seg.q[0] - seg.p[0], seg.q[1] - seg.p[1] };
            if (seg.touch)
            {
                // The sign tells which side the candidate points to. For a wall from z = 5 to z =
                // -5, pq is (0, -10): velocity (1, 0) gives -10 and is blocked, (-1, 0) gives 10
                // and passes.
                if (pq[1] * v[0] - pq[0] * v[2] > 0.0f)
                    continue;
                // Nothing can be sooner than 0, so the remaining walls need no test.
                tmin = 0.0f;
                break;
            }
            const float w[2] = { own[0] - seg.p[0], own[1] - seg.p[1] };
            const float d = v[2] * pq[0] - v[0] * pq[1];
            float t = FLT_MAX;
            // A candidate nearly parallel to the wall keeps FLT_MAX and leaves tmin alone.
            if (std::fabs(d) >= 1e-6f)
            {
                const float inv = 1.0f / d;
                const float along = (pq[1] * w[0] - pq[0] * w[1]) * inv, across = (v[2] * w[0] - v[0] * w[1]) * inv;
                // along is the time to the wall and across the position on it as a fraction. Walls
                // more than one unit of time away are ignored, even when the horizon is longer.
                if (along >= 0.0f && along <= 1.0f && across >= 0.0f && across <= 1.0f)
                    t = along / seg.factor;
            }
            tmin = std::min(tmin, t);
        }
        const float invVmax = 1.0f / vmax;
        const float dd[2] = { v[0] - dvel[0], v[2] - dvel[2] }, dc[2] = { v[0] - vel[0], v[2] - vel[2] };
        // Dividing by the speed limit makes both differences relative, so the weights mean the
        // same for slow and fast agents.
        const float velocityPenalty = params.weightDesVel * std::sqrt(dd[0] * dd[0] + dd[1] * dd[1]) * invVmax +
                                      params.weightCurVel * std::sqrt(dc[0] * dc[0] + dc[1] * dc[1]) * invVmax;
        // The added 0.1 keeps the term finite at time 0. With a weight of 2, an impact at half the
        // horizon costs 2 / 0.6 = 3.33.
        return velocityPenalty + params.weightToi / (tmin * (1.0f / horizon) + 0.1f);
    }

    // The adaptive pattern around the biased centre, every candidate scored alone, the first smallest kept.
    void ReferenceSample(const dtObstacleAvoidanceQuery& query, const float* pos, const float* vel, const float* dvel, float vmax,
                         float horizon, const dtObstacleAvoidanceParams& params, float* nvel)
    {
        const int sectors = std::clamp(int(params.adaptiveDivs), 1, 7), rings = std::clamp(int(params.adaptiveRings), 1, 3);
        // The first entry is the centre itself, without an offset.
        std::vector<float> pattern = { 0.0f, 0.0f };
        const float base = std::atan2(dvel[2], dvel[0]), step = 2.0f * float(M_PI) / float(sectors);
        for (int i = 0; i < rings; ++i)
            for (int k = 0; k < sectors; ++k)
            {
                // Rings go from the outside in, with radii 1, 2/3 and 1/3 for three of them. Each
                // odd ring is turned by half a step so that its points fall between those of its
                // neighbours.
                const float a = base + ((i & 1) != 0 ? step * 0.5f : 0.0f) + float(k) * step, r = float(rings - i) / float(rings);
                pattern.insert(pattern.end(), { std::cos(a) * r, std::sin(a) * r });
            }
        float res[2] = { params.velBias * dvel[0] + 0.04f * dvel[2], params.velBias * dvel[2] - 0.04f * dvel[0] };
        // With a bias of 0.7 and a limit of 2 the first pass reaches 0.6 around the centre, the
        // next 0.3, then 0.15.
        float spread = (1.0f - params.velBias) * vmax;
        for (int pass = 0; pass < params.adaptiveDepth; ++pass)
        {
            float best = FLT_MAX, chosen[2] = { 0.0f, 0.0f };
            for (size_t k = 0; k < pattern.size() / 2; ++k)
            {
                // In the first pass the desired velocity itself replaces the biased centre, so an
                // unhindered agent can get exactly what it asked for.
                const bool desired = pass == 0 && k == 0;
                const float cand[3] = { desired ? dvel[0] : res[0] + pattern[2 * k] * spread, 0.0f,
                                        desired ? dvel[2] : res[1] + pattern[2 * k + 1] * spread };
                // The margin of 0.001 keeps a candidate at full speed from being lost to rounding.
                if (cand[0] * cand[0] + cand[2] * cand[2] > (vmax + 0.001f) * (vmax + 0.001f))
                    continue;
                const float penalty = ReferencePenalty(query, pos, cand, vel, dvel, vmax, horizon, params);
                // Strictly smaller, so the earlier candidate wins a tie. If every candidate was
                // too fast, chosen stays at zero and the agent stops.
                if (penalty < best)
                {
                    best = penalty;
                    chosen[0] = cand[0];
                    chosen[1] = cand[2];
                }
            }
            // The next pass searches around this winner with half the spread.
            res[0] = chosen[0];
            res[1] = chosen[1];
            spread *= 0.5f;
        }
        nvel[0] = res[0];
        nvel[1] = 0.0f;
        nvel[2] = res[1];
    }

    TEST(ObstacleAvoidance, SampledVelocitiesAreThoseOfTheCandidatesScoredOneByOne)
    {
        // Crowded scenes of moving circles with every weight, walls touched and not, capsules and turned boxes.
        std::mt19937 random(79);
        // The fixed seed lets a differing scene be found again by running the test once more.
        auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random() % 100000) / 100000.0f; };
        int differing = 0, avoided = 0;
        const int kScenes = 400;
        for (int scene = 0; scene < kScenes; ++scene)
        {
            dtObstacleAvoidanceQuery query;
            const float pos[3] = { uniform(-5, 5), uniform(0, 1), uniform(-5, 5) };
            query.reset(pos, uniform(0.2f, 0.6f), 2.0f);
            const float weights[] = { 0.0f, 0.5f, 1.0f };
            // At least one circle: the sampler runs.
            const int circles = 1 + int(random() % 9);
            for (int i = 0; i < circles; ++i)
            {
                const float p[3] = { pos[0] + uniform(-4, 4), 0, pos[2] + uniform(-4, 4) }, v[3] = { uniform(-3, 3), 0, uniform(-3, 3) };
                // Now and then one right on top of the agent.
                const float* at = random() % 8 == 0 ? pos : p;
                query.addCircle(at, uniform(0.2f, 0.6f), weights[random() % 3], v, v);
            }
            const int walls = int(random() % 6);
            for (int i = 0; i < walls; ++i)
            {
                // One wall in three passes 0.03 from the agent and can be touched. The angle
                // places the middle of the wall, which then runs 3 units to either side at right
                // angles to that direction.
                const float near = random() % 3 == 0 ? 0.03f : uniform(0.5f, 4.0f), angle = uniform(0, 6.2831855f);
                const float c[3] = { pos[0] + std::cos(angle) * near, 0, pos[2] + std::sin(angle) * near };
                const float along[3] = { -std::sin(angle) * 3, 0, std::cos(angle) * 3 };
                const float p[3] = { c[0] - along[0], 0, c[2] - along[2] }, q[3] = { c[0] + along[0], 0, c[2] + along[2] };
                // Swapping the ends turns the wall round, so walls that face the agent and walls
                // seen from behind both occur.
                if (random() % 2 == 0)
                    query.addBoundarySegment(p, q);
                else
                    query.addBoundarySegment(q, p);
            }
            const float still[3] = { 0, 0, 0 }, drift[3] = { uniform(-1, 1), 0, uniform(-1, 1) };
            if (random() % 3 == 0)
            {
                const float c[3] = { pos[0] + uniform(-3, 3), pos[1] + 0.5f, pos[2] + uniform(-3, 3) }, e[3] = { 0.5f, 1.5f, 0.5f };
                const float lying[3] = { 1, 0, 0 }, upright[3] = { 0, 1, 0 };
                query.addCapsule(c, e, random() % 2 == 0 ? lying : upright, random() % 2 == 0 ? still : drift);
            }
            if (random() % 3 == 0)
            {
                const float a = uniform(0, 3.1415927f), co = std::cos(a), si = std::sin(a);
                const float c[3] = { pos[0] + uniform(-3, 3), pos[1] + 0.5f, pos[2] + uniform(-3, 3) }, e[3] = { uniform(0.3f, 1.5f), 1, uniform(0.3f, 1.5f) };
                const float x[3] = { co, 0, si }, y[3] = { 0, 1, 0 }, z[3] = { -si, 0, co };
                query.addBox(c, e, x, y, z, random() % 2 == 0 ? still : drift);
            }
            const float vmax = uniform(0.5f, 4.0f);
            // Each component may reach the limit, so the desired velocity can be up to 1.41 times
            // too fast and be refused as a candidate.
            const float vel[3] = { uniform(-vmax, vmax), 0, uniform(-vmax, vmax) }, dvel[3] = { uniform(-vmax, vmax), 0, uniform(-vmax, vmax) };
            // Sectors of 0, 8 and 9 and rings of 0 and 4 lie outside the clamped ranges on
            // purpose, and a depth of 0 runs no pass.
            const dtObstacleAvoidanceParams params = Params((unsigned char)(random() % 10), (unsigned char)(random() % 5), (unsigned char)(random() % 5));
            const float horizon = uniform(0.5f, 3.0f);
            float sampled[3], reference[3];
            query.sampleVelocityAdaptive(vel, dvel, 0, 0, vmax, sampled, horizon, &params, nullptr);
            // The reference reads the finished circles, shapes and segments from the query. This
            // compares the pattern and the scoring, not how boxes, capsules and walls are turned
            // into them.
            ReferenceSample(query, pos, vel, dvel, vmax, horizon, params, reference);
            // Compared without tolerance: regrouping a sum on either side can change the last bit
            // and count as a difference.
            differing += sampled[0] != reference[0] || sampled[2] != reference[2] ? 1 : 0;
            avoided += sampled[0] != dvel[0] || sampled[2] != dvel[2] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << "of " << kScenes << " scenes";
        // Guards against an empty success, where both sides merely hand back the desired velocity.
        EXPECT_GT(avoided, kScenes / 2) << "most scenes make the agent turn";
    }

    TEST(LocalBoundary, KeepsTheEightNearestInOrder)
    {
        dtLocalBoundary boundary;
        const float keys[] = { 5, 1, 9, 3, 7, 2, 8, 4, 10, 0.5f };
        for (float key : keys)
        {
            // The key is repeated as the x coordinate, which shows below whether a segment moved
            // together with its key. Of the ten keys, 9 and 10 have to give way.
            const float segment[6] = { key, 0, 0, key, 0, 1 };
            boundary.addSegment(key, segment);
        }
        ASSERT_EQ(boundary.getSegmentCount(), 8);
        const float kExpected[] = { 0.5f, 1, 2, 3, 4, 5, 7, 8 };
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(boundary.getSegmentKey(i), kExpected[i]) << i;
            EXPECT_EQ(boundary.getSegment(i)[0], kExpected[i]) << i;
        }
        const float farther[6] = { 20, 0, 0, 20, 0, 1 };
        boundary.addSegment(20, farther);
        EXPECT_EQ(boundary.getSegmentKey(7), 8.0f) << "farther than all eight: dropped";
        boundary.reset();
        EXPECT_EQ(boundary.getSegmentCount(), 0);
        // After a reset the centre lies at FLT_MAX, where no agent stands.
        EXPECT_EQ(boundary.getCenter()[0], FLT_MAX);
    }

    class LocalBoundaryMeshTest : public CrowdTestWorld
    {
    };

    TEST_F(LocalBoundaryMeshTest, WallsOfTheNeighbourhoodNearestFirst)
    {
        AddQuadGrid(1, 1, 4);
        dtLocalBoundary boundary;
        const float pos[3] = { 0.6f, 0, 1.5f };
        boundary.update(PolyAt(0.6f, 1.5f), pos, 2.0f, &Query(), &m_Filter);
        ASSERT_GT(boundary.getSegmentCount(), 0);
        // The tile's x = 0 border is 0.6 away; no portal between passable quads is a wall.
        EXPECT_NEAR(boundary.getSegmentKey(0), 0.36f, 1e-4f);
        for (int i = 0; i < boundary.getSegmentCount(); ++i)
        {
            const float* s = boundary.getSegment(i);
            // Floats 0 to 2 are one end and 3 to 5 the other. Both ends must lie on the same side
            // of the 4 by 4 tile.
            const bool onBorder = (s[0] == 0 && s[3] == 0) || (s[0] == 4 && s[3] == 4) || (s[2] == 0 && s[5] == 0) || (s[2] == 4 && s[5] == 4);
            EXPECT_TRUE(onBorder) << i;
            if (i > 0)
            {
                EXPECT_GE(boundary.getSegmentKey(i), boundary.getSegmentKey(i - 1));
            }
        }
        // Polygon 0 stands for no polygon: the walls found before must go rather than linger.
        boundary.update(0, pos, 2.0f, &Query(), &m_Filter);
        EXPECT_EQ(boundary.getSegmentCount(), 0);
    }

    class ProximityGridTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Set before the test body runs, so the allocation functions are in place when a grid
            // is initialised.
            dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        }
    };

    TEST_F(ProximityGridTest, OneCellReturnsEveryEntrySeveralCellsEachIdOnce)
    {
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(64));
        grid.resetCellSize(1.0f, 1.0f);
        grid.addItem(7, 0.2f, 0.2f, 0.4f, 0.4f);
        grid.addItem(7, 0.5f, 0.5f, 0.6f, 0.6f);
        // With cells of size 1 both entries of 7 fall into cell (0, 0), while 3 reaches over cells
        // 0, 1 and 2 of the same row.
        grid.addItem(3, 0.1f, 0.1f, 2.5f, 0.5f);
        unsigned short ids[16];
        // A query within one cell lists that cell as it is. The second 7 covers 0.5 to 0.6 and
        // does not overlap the query, yet it is returned.
        const int one = grid.queryItems(0.3f, 0.3f, 0.35f, 0.35f, ids, 16);
        EXPECT_EQ(one, 3) << "7 twice and 3";
        EXPECT_EQ(std::count(ids, ids + one, 7), 2);
        // Over several cells an id met again is skipped, so 3 counts once although it sits in
        // three cells.
        const int many = grid.queryItems(-1.0f, -1.0f, 3.0f, 3.0f, ids, 16);
        EXPECT_EQ(many, 2);
        EXPECT_EQ(grid.getItemCountAt(0, 0), 3);
        EXPECT_EQ(grid.getItemCountAt(2, 0), 1);
        int bounds[4];
        grid.getBounds(bounds);
        EXPECT_EQ(bounds[0], 0);
        EXPECT_EQ(bounds[2], 2);
        EXPECT_EQ(grid.queryItems(10.0f, 10.0f, 11.0f, 11.0f, ids, 16), 0) << "outside the bounds";
    }

    TEST_F(ProximityGridTest, SpiralReturnsTheNearestCellsFirst)
    {
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(64));
        grid.resetCellSize(1.0f, 1.0f);
        // Ids 0 to 4 land in cells 0, 2, 4, 6 and 8, with empty cells between. A walk from left to
        // right would fill the two places with 0 and 1.
        for (int i = 0; i < 5; ++i)
            grid.addItem(static_cast<unsigned short>(i), i * 2.0f + 0.5f, 0.5f, i * 2.0f + 0.5f, 0.5f);
        unsigned short ids[2];
        // Centred on cell 4 (id 2): the cap keeps it and a neighbour next to it.
        EXPECT_EQ(grid.queryItems(0.0f, 0.0f, 8.9f, 0.9f, ids, 2), 2);
        EXPECT_EQ(ids[0], 2);
    }

    TEST_F(ProximityGridTest, APoolThatRunsOutKeepsTheLowestRows)
    {
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(4));
        grid.resetCellSize(1.0f, 1.0f);
        // The entry covers 3 by 3 cells and needs one pool item for each. The four items go to the
        // whole of row 0 and the first cell of row 1, and the other five cells go without.
        grid.addItem(1, 0.5f, 0.5f, 2.5f, 2.5f);
        EXPECT_EQ(grid.getItemCountAt(0, 0), 1);
        EXPECT_EQ(grid.getItemCountAt(2, 0), 1);
        EXPECT_EQ(grid.getItemCountAt(0, 1), 1);
        EXPECT_EQ(grid.getItemCountAt(1, 1), 0) << "the fifth cell found no item";
        EXPECT_EQ(grid.getItemCountAt(2, 2), 0);
        float cell[2];
        grid.getCellSize(cell);
        EXPECT_FLOAT_EQ(cell[0], 1.0f);
    }

    TEST_F(ProximityGridTest, SmallAndLargeResultsListTheSameIdsInTheSameOrder)
    {
        // Up to 64 ids a query keeps a set of those it took; above, it scans them: both give one list.
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(4000));
        grid.resetCellSize(1.3f, 0.9f);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> place(0.0f, 20.0f), size(0.0f, 3.0f);
        for (int i = 0; i < 600; ++i)
        {
            const float x = place(random), z = place(random);
            // Ids 0 to 149 are added twice at different places, so one query can meet an id
            // through separate entries as well as through neighbouring cells.
            grid.addItem(static_cast<unsigned short>(i % 450), x, z, x + size(random), z + size(random));
        }
        int capped = 0;
        for (int q = 0; q < 200; ++q)
        {
            const float x = place(random), z = place(random), w = size(random) * 2.0f, h = size(random) * 2.0f;
            unsigned short small[64], large[200];
            const int n = grid.queryItems(x, z, x + w, z + h, small, 64);
            const int m = grid.queryItems(x, z, x + w, z + h, large, 200);
            // Stops the test here if it fails, because the comparison below reads n ids from the
            // larger result.
            ASSERT_LE(n, m);
            EXPECT_EQ(n, std::min(m, 64)) << q;
            // The capped list must be the start of the longer one, so the cap drops only the ids
            // found last.
            EXPECT_TRUE(std::equal(small, small + n, large)) << q;
            // adjacent_find sees only equal neighbours, so the copy is sorted first and the result
            // keeps its order.
            std::vector<unsigned short> sorted(large, large + m);
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each id once";
            capped += m > 64 ? 1 : 0;
        }
        // At least one query must exceed 64 ids, or the cap would never have been tested.
        EXPECT_GT(capped, 0);
    }
}
