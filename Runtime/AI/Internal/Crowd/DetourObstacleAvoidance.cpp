#include "Runtime/AI/Internal/Crowd/DetourObstacleAvoidance.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"

namespace
{
    const float kTouchDistanceSqr = 0.0025f;
    const float kWallFactor = 0.5f;
    // Room for every corner a clipped box hull can have.
    const int kMaxHullCorners = 32;

    inline float Dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }
    inline float LengthSqr2(const float* a) { return a[0] * a[0] + a[1] * a[1]; }

    float DistancePtSegSqr2(const float* pt, const float* p, const float* q)
    {
        const float dx = q[0] - p[0], dz = q[1] - p[1];
        const float d = dx * dx + dz * dz;
        float t = d > 0.0f ? ((pt[0] - p[0]) * dx + (pt[1] - p[1]) * dz) / d : 0.0f;
        t = dtClamp(t, 0.0f, 1.0f);
        const float ex = p[0] + t * dx - pt[0], ez = p[1] + t * dz - pt[1];
        return ex * ex + ez * ez;
    }

    // Entry and exit times of a point moving with v through a circle at s from it, with
    // c = |s|² - radius² worked out beforehand.
    inline bool SweepCircle(const float* s, float c, const float* v, float& tmin, float& tmax)
    {
        const float a = LengthSqr2(v);
        if (a < 0.0001f)
            return false;
        const float b = Dot2(v, s);
        const float disc = b * b - a * c;
        if (disc < 0.0f)
            return false;
        const float root = std::sqrt(disc);
        tmin = (b - root) / a;
        tmax = (b + root) / a;
        return true;
    }

    // Entry and exit along one axis of a slab |x0 + vx t| <= half.
    void Slab(float x0, float vx, float half, float& enter, float& exit)
    {
        float t0 = (-half - x0) / vx;
        float t1 = (half - x0) / vx;
        if (t0 > t1)
            dtSwap(t0, t1);
        enter = dtMax(enter, t0);
        exit = dtMin(exit, t1);
    }
}

dtObstacleAvoidanceQuery* dtAllocObstacleAvoidanceQuery()
{
    void* memory = dtAlloc(int(sizeof(dtObstacleAvoidanceQuery)));
    return memory != nullptr ? new (memory) dtObstacleAvoidanceQuery() : nullptr;
}

void dtFreeObstacleAvoidanceQuery(dtObstacleAvoidanceQuery* query)
{
    if (query == nullptr)
        return;
    query->~dtObstacleAvoidanceQuery();
    dtFree(query);
}

dtObstacleAvoidanceQuery::dtObstacleAvoidanceQuery()
    : m_radius(0), m_height(0), m_horizTime(0), m_invHorizTime(0), m_invVmax(0), m_ncircles(0), m_nsegments(0), m_nshapes(0)
{
    std::memset(&m_params, 0, sizeof(m_params));
    dtVset(m_pos, 0, 0, 0);
}

void dtObstacleAvoidanceQuery::reset(const float* pos, float radius, float height)
{
    m_ncircles = 0;
    m_nsegments = 0;
    m_nshapes = 0;
    dtVcopy(m_pos, pos);
    m_radius = radius;
    m_height = height;
}

void dtObstacleAvoidanceQuery::addCircle(const float* pos, float rad, float weight, const float* vel, const float*)
{
    if (m_ncircles >= kMaxItems)
        return;
    dtObstacleCircle& c = m_circles[m_ncircles++];
    c.p[0] = pos[0];
    c.p[1] = pos[2];
    c.vel[0] = vel[0];
    c.vel[1] = vel[2];
    c.rad = rad + m_radius;
    c.weight = weight;
}

void dtObstacleAvoidanceQuery::addBoundarySegment(const float* p, const float* q)
{
    if (m_nsegments >= kMaxItems)
        return;
    const float agent[2] = { m_pos[0], m_pos[2] };
    const float p2[2] = { p[0], p[2] };
    const float q2[2] = { q[0], q[2] };
    const bool touch = DistancePtSegSqr2(agent, p2, q2) < kTouchDistanceSqr;
    // A wall seen from behind cannot be hit.
    if (!touch && (agent[0] - p2[0]) * (q2[1] - p2[1]) - (agent[1] - p2[1]) * (q2[0] - p2[0]) < 0.0f)
        return;
    dtObstacleSegment& s = m_segments[m_nsegments++];
    s.p[0] = p2[0];
    s.p[1] = p2[1];
    s.q[0] = q2[0];
    s.q[1] = q2[1];
    s.factor = kWallFactor;
    s.touch = touch ? 1 : 0;
}

void dtObstacleAvoidanceQuery::addShapeSegment(const float* p, const float* q, const float* vel, float rad, float weight)
{
    if (m_nshapes >= kMaxItems)
        return;
    dtObstacleSegmentShape& s = m_shapes[m_nshapes++];
    s.p[0] = p[0];
    s.p[1] = p[1];
    s.q[0] = q[0];
    s.q[1] = q[1];
    s.vel[0] = vel[0];
    s.vel[1] = vel[2];
    s.rad = rad;
    s.weight = weight;
    s.center[0] = s.center[1] = 0.0f;
    s.dir[0] = s.dir[1] = 0.0f;
    s.halfLength = 0.0f;
}

void dtObstacleAvoidanceQuery::addCapsule(const float* pos, const float* extents, const float* yAxis, const float* vel)
{
    float segment[4];
    float radius = 0.0f;
    const int points = CalculateClippedCapsule(segment, radius, pos, extents, yAxis, m_pos[1], m_pos[1] + m_height);
    for (int i = 0; i < points; ++i)
    {
        const float p[3] = { segment[2 * i], 0.0f, segment[2 * i + 1] };
        addCircle(p, radius, 1.0f, vel, nullptr);
    }
    if (points == 2)
        addShapeSegment(segment, segment + 2, vel, radius + m_radius, 1.0f);
}

void dtObstacleAvoidanceQuery::addBox(const float* pos, const float* extents, const float* xAxis, const float* yAxis, const float* zAxis,
                                      const float* vel)
{
    float corners[24];
    CalculateOrientedBoxCorners(corners, pos, extents, xAxis, yAxis, zAxis);
    float expanded[4 * kMaxHullCorners];
    float hull[2 * kMaxHullCorners];
    const int n = CalculateExpandedClippedBoxConvexHull(expanded, hull, corners, m_pos[1], m_pos[1] + m_height, m_radius);
    if (n < 3)
        return;
    const float agent[2] = { m_pos[0], m_pos[2] };
    bool active[kMaxHullCorners];
    for (int k = 0; k < n; ++k)
    {
        const float* a = hull + 2 * k;
        const float* b = hull + 2 * ((k + 1) % n);
        active[k] = (agent[0] - a[0]) * (b[1] - a[1]) - (agent[1] - a[1]) * (b[0] - a[0]) <= 0.0f ||
                    DistancePtSegSqr2(agent, a, b) < kTouchDistanceSqr;
    }
    for (int v = 0; v < n; ++v)
    {
        const int incoming = (v + n - 1) % n;
        const float* pu = hull + 2 * incoming;
        const float* pv = hull + 2 * v;
        if (active[incoming])
            addShapeSegment(pu, pv, vel, m_radius, 1.0f);
        if (active[incoming] || active[v])
        {
            const float p[3] = { pv[0], 0.0f, pv[1] };
            addCircle(p, 0.0f, 1.0f, vel, nullptr);
        }
    }
}

void dtObstacleAvoidanceQuery::prepareShapes()
{
    for (int i = 0; i < m_nshapes; ++i)
    {
        dtObstacleSegmentShape& s = m_shapes[i];
        s.center[0] = (s.p[0] + s.q[0]) * 0.5f;
        s.center[1] = (s.p[1] + s.q[1]) * 0.5f;
        const float dx = s.q[0] - s.p[0], dz = s.q[1] - s.p[1];
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length < 0.000001f)
        {
            s.dir[0] = s.dir[1] = 0.0f;
            s.halfLength = 0.0f;
        }
        else
        {
            s.dir[0] = dx / length;
            s.dir[1] = dz / length;
            s.halfLength = length * 0.5f;
        }
    }
}

void dtObstacleAvoidanceQuery::prepare(const float*, const float*, float, float, float vmax, float horizTime,
                                       const dtObstacleAvoidanceParams* params)
{
    prepareShapes();
    m_params = *params;
    m_horizTime = horizTime;
    m_invHorizTime = horizTime > 0.0f ? 1.0f / horizTime : 0.0f;
    m_invVmax = vmax > 0.0f ? 1.0f / vmax : FLT_MAX;
}

float dtObstacleAvoidanceQuery::processSample(const float* vcand, const float* pos, const float* vel, const float* dvel) const
{
    // One sample seen from anywhere: a copy prepared there, so that it is the sampler's own arithmetic.
    dtObstacleAvoidanceQuery seen = *this;
    dtVcopy(seen.m_pos, pos);
    seen.prepareSampling(vel);
    return seen.processPreparedSample(vcand, vel, dvel, FLT_MAX);
}

namespace
{
    // What a sample needs of one obstacle whatever its shape: the velocity it is judged
    // against (the agent's blended with the obstacle's by its weight) and the sweep's offset.
    inline void PrepareSweep(const float* own, const float* cur, const float* centre, const float* vel, float rad, float weight,
                             float* blend, float* s, float& c)
    {
        blend[0] = (1.0f - weight) * cur[0] + weight * vel[0];
        blend[1] = (1.0f - weight) * cur[1] + weight * vel[1];
        s[0] = centre[0] - own[0];
        s[1] = centre[1] - own[1];
        c = LengthSqr2(s) - rad * rad;
    }
}

void dtObstacleAvoidanceQuery::prepareSampling(const float* vel)
{
    const float own[2] = { m_pos[0], m_pos[2] };
    const float cur[2] = { vel[0], vel[2] };
    for (int i = 0; i < m_ncircles; ++i)
    {
        const dtObstacleCircle& c = m_circles[i];
        PreparedCircle& prepared = m_preparedCircles[i];
        PrepareSweep(own, cur, c.p, c.vel, c.rad, c.weight, prepared.blend, prepared.s, prepared.c);
    }
    for (int i = 0; i < m_nshapes; ++i)
    {
        const dtObstacleSegmentShape& s = m_shapes[i];
        PreparedShape& prepared = m_preparedShapes[i];
        PrepareSweep(own, cur, s.center, s.vel, s.rad, s.weight, prepared.blend, prepared.s, prepared.c);
        const float rel[2] = { own[0] - s.center[0], own[1] - s.center[1] };
        prepared.slabAlong = Dot2(rel, s.dir);
        prepared.slabAcross = rel[0] * s.dir[1] - rel[1] * s.dir[0];
        prepared.pq[0] = s.q[0] - s.p[0];
        prepared.pq[1] = s.q[1] - s.p[1];
        prepared.pqLength = LengthSqr2(prepared.pq);
    }
    for (int i = 0; i < m_nsegments; ++i)
    {
        const dtObstacleSegment& seg = m_segments[i];
        PreparedSegment& prepared = m_preparedSegments[i];
        prepared.v[0] = seg.q[0] - seg.p[0];
        prepared.v[1] = seg.q[1] - seg.p[1];
        prepared.w[0] = own[0] - seg.p[0];
        prepared.w[1] = own[1] - seg.p[1];
        prepared.tNumerator = prepared.v[1] * prepared.w[0] - prepared.v[0] * prepared.w[1];
    }
}

float dtObstacleAvoidanceQuery::processPreparedSample(const float* vcand, const float* vel, const float* dvel, float bestPenalty) const
{
    const float own[2] = { m_pos[0], m_pos[2] };
    const float v[2] = { vcand[0], vcand[2] };
    float tmin = m_horizTime;

    // The time of impact only falls as items are added, and with a weight of at least 0
    // its penalty only grows: a sum that already reaches the best cannot win any more.
    const float dd[2] = { v[0] - dvel[0], v[1] - dvel[2] };
    const float dc[2] = { v[0] - vel[0], v[1] - vel[2] };
    const float desiredPenalty = m_params.weightDesVel * std::sqrt(LengthSqr2(dd)) * m_invVmax;
    const float currentPenalty = m_params.weightCurVel * std::sqrt(LengthSqr2(dc)) * m_invVmax;
    const float velocityPenalty = desiredPenalty + currentPenalty;
    const bool canStopEarly = m_params.weightToi >= 0.0f;
    float least = velocityPenalty + toiPenalty(tmin);
    if (canStopEarly && least >= bestPenalty)
        return least;

    for (int i = 0; i < m_ncircles; ++i)
    {
        const PreparedCircle& c = m_preparedCircles[i];
        const float vab[2] = { v[0] - c.blend[0], v[1] - c.blend[1] };
        float t, t2;
        if (!SweepCircle(c.s, c.c, vab, t, t2))
            continue;
        // Already overlapping: the deeper, the sooner.
        if (t < 0.0f && t2 > 0.0f)
            t = -2.0f * t / t2;
        if (t >= 0.0f)
            tmin = dtMin(tmin, t);
    }
    if (canStopEarly && tmin < m_horizTime && (least = velocityPenalty + toiPenalty(tmin)) >= bestPenalty)
        return least;

    for (int i = 0; i < m_nshapes; ++i)
    {
        const dtObstacleSegmentShape& s = m_shapes[i];
        const PreparedShape& prepared = m_preparedShapes[i];
        const float vab[2] = { v[0] - prepared.blend[0], v[1] - prepared.blend[1] };
        float g, h;
        if (s.halfLength < 0.000001f)
        {
            if (!SweepCircle(prepared.s, prepared.c, vab, g, h))
                continue;
        }
        else
        {
            const float along = Dot2(vab, s.dir);
            const float across = vab[0] * s.dir[1] - vab[1] * s.dir[0];
            g = -FLT_MAX;
            h = FLT_MAX;
            bool applied = false;
            if (std::fabs(along) > 0.000001f)
            {
                Slab(prepared.slabAlong, along, s.halfLength, g, h);
                applied = true;
            }
            if (std::fabs(across) > 0.000001f)
            {
                Slab(prepared.slabAcross, across, s.rad, g, h);
                applied = true;
            }
            if (!applied || h < g)
                continue;
        }
        if (g < 0.0f && h > 0.0f)
            g = -2.0f * g / h;
        const float hit[2] = { own[0] + vab[0] * g, own[1] + vab[1] * g };
        const float f = prepared.pqLength > 0.0f ? ((hit[0] - s.p[0]) * prepared.pq[0] + (hit[1] - s.p[1]) * prepared.pq[1]) / prepared.pqLength : 0.5f;
        const float fs = f < 0.0f ? 0.0f : (f > 1.0f ? 2.0f : 2.0f * f);
        g *= 0.5f + 0.5f * (1.0f - fs) * (1.0f - fs);
        if (g >= 0.0f)
            tmin = dtMin(tmin, g);
    }

    for (int i = 0; i < m_nsegments; ++i)
    {
        const dtObstacleSegment& seg = m_segments[i];
        const PreparedSegment& prepared = m_preparedSegments[i];
        if (seg.touch)
        {
            if (prepared.v[1] * v[0] - prepared.v[0] * v[1] > 0.0f)
                continue;
            tmin = 0.0f;
            break;
        }
        float t = FLT_MAX;
        float d = v[1] * prepared.v[0] - v[0] * prepared.v[1];
        if (!(std::fabs(d) < 1e-6f))
        {
            d = 1.0f / d;
            const float along = prepared.tNumerator * d;
            const float across = (v[1] * prepared.w[0] - v[0] * prepared.w[1]) * d;
            if (!(along < 0.0f || along > 1.0f) && across >= 0.0f && across <= 1.0f)
                t = along / seg.factor;
        }
        tmin = dtMin(tmin, t);
    }
    return velocityPenalty + toiPenalty(tmin);
}

int dtObstacleAvoidanceQuery::sampleVelocityAdaptive(const float* vel, const float* dvel, float, float, float vmax, float* nvel,
                                                     float horizTime, const dtObstacleAvoidanceParams* params, void*)
{
    // Obstacle segments count as much as circles and walls: an agent near only those still avoids.
    if (horizTime < 0.00001f || (m_ncircles == 0 && m_nsegments == 0 && m_nshapes == 0))
    {
        dtVcopy(nvel, dvel);
        return 0;
    }
    dtVset(nvel, 0, 0, 0);
    if (vmax < 0.00001f)
        return 0;
    prepare(m_pos, dvel, 0.0f, 0.0f, vmax, horizTime, params);
    prepareSampling(vel);

    const int sectors = dtClamp(int(params->adaptiveDivs), 1, 7);
    const int rings = dtClamp(int(params->adaptiveRings), 1, 3);
    const int depth = params->adaptiveDepth;

    float pattern[kMaxPatternPoints * 2];
    int npattern = 0;
    pattern[npattern * 2 + 0] = 0.0f;
    pattern[npattern * 2 + 1] = 0.0f;
    ++npattern;
    const float base = std::atan2(dvel[2], dvel[0]);
    const float step = 2.0f * float(M_PI) / float(sectors);
    for (int i = 0; i < rings; ++i)
    {
        const float r = float(rings - i) / float(rings);
        const float offset = (i & 1) != 0 ? step * 0.5f : 0.0f;
        for (int k = 0; k < sectors; ++k)
        {
            const float a = base + offset + float(k) * step;
            pattern[npattern * 2 + 0] = std::cos(a) * r;
            pattern[npattern * 2 + 1] = std::sin(a) * r;
            ++npattern;
        }
    }

    // A small bias to one side keeps agents that meet head on from mirroring each other.
    float res[2] = { params->velBias * dvel[0] + 0.04f * dvel[2], params->velBias * dvel[2] - 0.04f * dvel[0] };
    float cr = (1.0f - params->velBias) * vmax;
    const float limitSqr = dtSqr(vmax + 0.001f);
    int evaluated = 0;
    for (int pass = 0; pass < depth; ++pass)
    {
        float bestPenalty = FLT_MAX;
        float best[2] = { 0.0f, 0.0f };
        for (int k = 0; k < npattern; ++k)
        {
            float cand[3];
            if (pass == 0 && k == 0)
                dtVset(cand, dvel[0], 0.0f, dvel[2]);
            else
                dtVset(cand, res[0] + pattern[k * 2] * cr, 0.0f, res[1] + pattern[k * 2 + 1] * cr);
            if (dtSqr(cand[0]) + dtSqr(cand[2]) > limitSqr)
                continue;
            const float penalty = processPreparedSample(cand, vel, dvel, bestPenalty);
            ++evaluated;
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                best[0] = cand[0];
                best[1] = cand[2];
            }
        }
        res[0] = best[0];
        res[1] = best[1];
        cr *= 0.5f;
    }
    dtVset(nvel, res[0], 0.0f, res[1]);
    return evaluated;
}
