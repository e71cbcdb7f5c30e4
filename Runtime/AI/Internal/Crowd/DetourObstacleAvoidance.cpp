/*
 * Picks a velocity for one agent by scoring candidates against nearby obstacles on the x/z plane.
 * A call to reset stores the agent's position, radius and height; it must come before the add
 * methods, which use them to inflate, clip and reject obstacles. sampleVelocityAdaptive then
 * precomputes the terms that do not depend on the candidate and refines a pattern of candidates
 * over several passes, scoring them in groups of four. A score adds the weighted distances from
 * the desired and current velocities to a term that grows as the first impact nears, and the
 * lowest wins.
 */
#include "Runtime/AI/Internal/Crowd/DetourObstacleAvoidance.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"

namespace
{
    // Compared with squared distances, so touching means closer than 0.05 to a wall or hull edge.
    const float kTouchDistanceSqr = 0.0025f;
    // A wall's time of impact is divided by this, so a wall reached after 0.4 is scored as if
    // reached after 0.8 and weighs less than a circle at the same distance.
    const float kWallFactor = 0.5f;
    // Room for every corner a clipped box hull can have.
    const int kMaxHullCorners = 32;

    inline float Dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }
    inline float LengthSqr2(const float* a) { return a[0] * a[0] + a[1] * a[1]; }

    float DistancePtSegSqr2(const float* pt, const float* p, const float* q)
    {
        const float dx = q[0] - p[0], dz = q[1] - p[1];
        const float d = dx * dx + dz * dz;
        // A segment of zero length falls back to t = 0, which gives the distance to p instead of a
        // division by zero.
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
        // Solves |v t - s| = radius for t. With s = (5, 0), radius 1 and v = (2, 0): c = 24, a =
        // 4, b = 10, disc = 4, so the circle is entered at 2 and left at 3. A negative c means the
        // point starts inside, which makes the entry time negative.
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
        // The caller must rule out vx near 0. With x0 = -3, vx = 2 and half = 1 the slab is
        // entered at 1 and left at 2. Each call only narrows enter and exit, so calling it for
        // both axes yields their overlap, which is empty when exit < enter.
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
    // Placement new on memory from dtAlloc: the object must be released through
    // dtFreeObstacleAvoidanceQuery, which runs the destructor by hand, and not with delete. A
    // failed allocation is passed on as null.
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
    // The item arrays stay uninitialised; the zero counts are what keeps them from being read.
    std::memset(&m_params, 0, sizeof(m_params));
    dtVset(m_pos, 0, 0, 0);
}

void dtObstacleAvoidanceQuery::reset(const float* pos, float radius, float height)
{
    // Clearing the counts is enough to drop the previous agent's items, since every loop is
    // bounded by them.
    m_ncircles = 0;
    m_nsegments = 0;
    m_nshapes = 0;
    dtVcopy(m_pos, pos);
    m_radius = radius;
    m_height = height;
}

void dtObstacleAvoidanceQuery::addCircle(const float* pos, float rad, float weight, const float* vel, const float*)
{
    // A full list drops further items silently, so whatever is added first has priority.
    if (m_ncircles >= kMaxItems)
        return;
    dtObstacleCircle& c = m_circles[m_ncircles++];
    c.p[0] = pos[0];
    c.p[1] = pos[2];
    c.vel[0] = vel[0];
    c.vel[1] = vel[2];
    // Adding the agent's radius here lets the sweep treat the agent as a point.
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
    // Decided once, at the position given to reset. The flag later switches the wall from a ray
    // test to a pure direction test, because an intersection time this close to the wall would be
    // unreliable.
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

// The end points are packed x/z pairs while vel is a 3D vector, hence the different indices.
// Unlike addCircle, this takes rad as it stands: the callers have already included the agent's
// radius. The centre, direction and half length are placeholders until prepareShapes fills them
// in.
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
    // Only the part of the capsule between the agent's feet and head matters. The result is the
    // number of end points left: none adds nothing, one adds a circle, two add a circle at each
    // end plus the rectangle between them.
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
    // Fewer than three corners enclose no area, as when the box has no part within the agent's
    // height, and nothing is added.
    if (n < 3)
        return;
    const float agent[2] = { m_pos[0], m_pos[2] };
    bool active[kMaxHullCorners];
    for (int k = 0; k < n; ++k)
    {
        const float* a = hull + 2 * k;
        const float* b = hull + 2 * ((k + 1) % n);
        // Keeps the edges that face the agent or are touched by it. For an edge from (0, 0) to (1,
        // 0), an agent at (0.5, 1) gives -1 and the edge is active; one at (0.5, -1) gives 1 and
        // it is not, unless it is near enough to touch.
        active[k] = (agent[0] - a[0]) * (b[1] - a[1]) - (agent[1] - a[1]) * (b[0] - a[0]) <= 0.0f ||
                    DistancePtSegSqr2(agent, a, b) < kTouchDistanceSqr;
    }
    for (int v = 0; v < n; ++v)
    {
        // Each corner handles the edge that ends in it, so every active edge is added exactly
        // once, and a corner shared by two active edges still yields a single circle.
        const int incoming = (v + n - 1) % n;
        const float* pu = hull + 2 * incoming;
        const float* pv = hull + 2 * v;
        if (active[incoming])
            addShapeSegment(pu, pv, vel, m_radius, 1.0f);
        if (active[incoming] || active[v])
        {
            const float p[3] = { pv[0], 0.0f, pv[1] };
            // The radius is 0 because addCircle adds the agent's own; the circle rounds off the
            // corner between the swept rectangles of the edges.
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
        // Too short to have a direction. A half length of 0 tells shapeImpactTime to sweep a
        // circle around the centre instead of a rectangle.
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
    // Must run after the last add and before prepareSampling, which reads the centre and direction
    // computed here.
    prepareShapes();
    m_params = *params;
    m_horizTime = horizTime;
    // With a horizon of 0 the time drops out of the impact penalty, which becomes the constant
    // weightToi / 0.1.
    m_invHorizTime = horizTime > 0.0f ? 1.0f / horizTime : 0.0f;
    m_invVmax = vmax > 0.0f ? 1.0f / vmax : FLT_MAX;
}

float dtObstacleAvoidanceQuery::processSample(const float* vcand, const float* pos, const float* vel, const float* dvel) const
{
    // One sample seen from anywhere: a copy prepared there, so that it is the sampler's own arithmetic.
    dtObstacleAvoidanceQuery seen = *this;
    // Only the terms of prepareSampling follow the new position. The touch flags of walls and the
    // choice of box edges remain those found at the position given to reset, and the parameters
    // are those of the last prepare.
    dtVcopy(seen.m_pos, pos);
    seen.prepareSampling(vel);
    // Four floats even for one candidate, because a whole SSE register is stored.
    float penalties[4];
    seen.processPreparedSamples(&vcand[0], &vcand[2], 1, vel, dvel, FLT_MAX, penalties);
    return penalties[0];
}

namespace
{
    // What a sample needs of one obstacle whatever its shape: the velocity it is judged
    // against (the agent's blended with the obstacle's by its weight) and the sweep's offset.
    inline void PrepareSweep(const float* own, const float* cur, const float* centre, const float* vel, float rad, float weight,
                             float* blend, float* s, float& c)
    {
        // Weight 1 judges the candidate purely against the obstacle's motion; smaller weights let
        // the agent assume the other will do part of the avoiding. With a current velocity of 2
        // and an obstacle at -2, weight 0.5 blends to 0, so a candidate of 2 closes at 2; weight 1
        // blends to -2 and it closes at 4.
        blend[0] = (1.0f - weight) * cur[0] + weight * vel[0];
        blend[1] = (1.0f - weight) * cur[1] + weight * vel[1];
        s[0] = centre[0] - own[0];
        s[1] = centre[1] - own[1];
        c = LengthSqr2(s) - rad * rad;
    }
}

// Depends on m_pos, the current velocity and the added items, so it has to be repeated when one of
// them changes. The prepared arrays run parallel to the item arrays, index for index.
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
        // The agent's position in the rectangle's own frame: its offset from the centre along the
        // segment and at right angles to it. shapeImpactTime splits the relative velocity in the
        // same way, with the same sign for the crosswise axis.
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
        // The part of the wall's impact time that is the same for each candidate. It has the sign
        // of the side test in addBoundarySegment, so at the position given to reset it is not
        // negative for an untouched wall.
        prepared.tNumerator = prepared.v[1] * prepared.w[0] - prepared.v[0] * prepared.w[1];
    }
}

namespace
{
    // Four candidates side by side. Each lane runs the scalar operations in their order
    // (SSE arithmetic rounds as the scalar one does), so a lane's penalty is the one
    // the candidate scores alone to the last bit.
    inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // dtMin (a < b ? a : b), down to which operand a not-a-number picks.
    inline __m128 MinOf(__m128 a, __m128 b) { return Select(_mm_cmplt_ps(a, b), a, b); }
    // Clears the sign bit, the only bit set in -0.0f.
    inline __m128 Abs(__m128 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    // The lanes mask keeps the zero padding of a short group from holding up an early exit. A
    // not-a-number compares false and so counts as not below.
    inline bool NoneBelow(__m128 penalty, __m128 best, __m128 lanes)
    {
        return _mm_movemask_ps(_mm_and_ps(lanes, _mm_cmplt_ps(penalty, best))) == 0;
    }
}

float dtObstacleAvoidanceQuery::shapeImpactTime(const float* v, float tmin) const
{
    const float own[2] = { m_pos[0], m_pos[2] };
    for (int i = 0; i < m_nshapes; ++i)
    {
        const dtObstacleSegmentShape& s = m_shapes[i];
        const PreparedShape& prepared = m_preparedShapes[i];
        // The sweep runs in a frame that moves with the blended velocity, where the obstacle
        // stands still.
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
            // Starts with an unbounded interval that each slab narrows. An axis along which there
            // is almost no relative motion is skipped, as Slab would divide by nearly 0; with both
            // skipped there is no sweep to judge.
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
        // An agent already inside gets a substitute time from the ratio of time since entry to
        // time until exit. Entered 0.1 ago with 1.9 to go gives about 0.105, nearly an immediate
        // hit; entered 1.9 ago with 0.1 to go gives 38, so velocities that lead out quickly score
        // better.
        if (g < 0.0f && h > 0.0f)
            g = -2.0f * g / h;
        const float hit[2] = { own[0] + vab[0] * g, own[1] + vab[1] * g };
        // Where along the segment the hit lies, 0 at p and 1 at q, with the middle assumed for a
        // segment without length.
        const float f = prepared.pqLength > 0.0f ? ((hit[0] - s.p[0]) * prepared.pq[0] + (hit[1] - s.p[1]) * prepared.pq[1]) / prepared.pqLength : 0.5f;
        const float fs = f < 0.0f ? 0.0f : (f > 1.0f ? 2.0f : 2.0f * f);
        // A hit in the middle counts as twice as near as one at the ends. For f = 0.5, fs is 1 and
        // the factor 0.5; for f = 0.25, fs is 0.5 and the factor 0.625; at or beyond either end
        // the factor is 1. This favours candidates that pass around the nearer end.
        g *= 0.5f + 0.5f * (1.0f - fs) * (1.0f - fs);
        // A time still negative here belongs to an obstacle already left behind.
        if (g >= 0.0f)
            tmin = dtMin(tmin, g);
    }
    return tmin;
}

void dtObstacleAvoidanceQuery::processPreparedSamples(const float* vx, const float* vz, int n, const float* vel, const float* dvel,
                                                      float bestPenalty, float* penalties) const
{
    // n must be 1 to 4. Lanes from n upwards are filled with zeros and computed along with the
    // rest, but masked out of the early exits.
    const __m128 lanes = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(n)));
    const __m128 v0 = _mm_setr_ps(vx[0], n > 1 ? vx[1] : 0.0f, n > 2 ? vx[2] : 0.0f, n > 3 ? vx[3] : 0.0f);
    const __m128 v1 = _mm_setr_ps(vz[0], n > 1 ? vz[1] : 0.0f, n > 2 ? vz[2] : 0.0f, n > 3 ? vz[3] : 0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 best = _mm_set1_ps(bestPenalty);
    const __m128 invHoriz = _mm_set1_ps(m_invHorizTime);
    const __m128 weightToi = _mm_set1_ps(m_params.weightToi);
    const __m128 tenth = _mm_set1_ps(0.1f);
    // Starting at the horizon means that later impacts change nothing.
    __m128 tmin = _mm_set1_ps(m_horizTime);

    // The time of impact only falls as items are added, and with a weight of at least 0
    // its penalty only grows: once no lane's sum is below the best, none can win any more.
    const __m128 dd0 = _mm_sub_ps(v0, _mm_set1_ps(dvel[0])), dd1 = _mm_sub_ps(v1, _mm_set1_ps(dvel[2]));
    const __m128 dc0 = _mm_sub_ps(v0, _mm_set1_ps(vel[0])), dc1 = _mm_sub_ps(v1, _mm_set1_ps(vel[2]));
    const __m128 invVmax = _mm_set1_ps(m_invVmax);
    const __m128 desiredPenalty =
        _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(m_params.weightDesVel), _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dd0, dd0), _mm_mul_ps(dd1, dd1)))), invVmax);
    const __m128 currentPenalty =
        _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(m_params.weightCurVel), _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dc0, dc0), _mm_mul_ps(dc1, dc1)))), invVmax);
    const __m128 velocityPenalty = _mm_add_ps(desiredPenalty, currentPenalty);
    const bool canStopEarly = m_params.weightToi >= 0.0f;
    auto penaltyAt = [&](__m128 t) { return _mm_add_ps(velocityPenalty, _mm_div_ps(weightToi, _mm_add_ps(_mm_mul_ps(t, invHoriz), tenth))); };
    // The penalty without any impact, a lower bound for the final one. With weightToi = 2 the
    // impact term is 2 / 1.1, about 1.82, at the horizon and rises to 2 / 0.1 = 20 at time 0.
    __m128 least = penaltyAt(tmin);
    if (canStopEarly && NoneBelow(least, best, lanes))
    {
        _mm_storeu_ps(penalties, least);
        return;
    }

    const __m128 minA = _mm_set1_ps(0.0001f), minusTwo = _mm_set1_ps(-2.0f);
    for (int i = 0; i < m_ncircles; ++i)
    {
        const PreparedCircle& c = m_preparedCircles[i];
        const __m128 vab0 = _mm_sub_ps(v0, _mm_set1_ps(c.blend[0])), vab1 = _mm_sub_ps(v1, _mm_set1_ps(c.blend[1]));
        const __m128 a = _mm_add_ps(_mm_mul_ps(vab0, vab0), _mm_mul_ps(vab1, vab1));
        const __m128 b = _mm_add_ps(_mm_mul_ps(vab0, _mm_set1_ps(c.s[0])), _mm_mul_ps(vab1, _mm_set1_ps(c.s[1])));
        const __m128 disc = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(a, _mm_set1_ps(c.c)));
        // "Not less than" is the exact negation of the two rejections in SweepCircle, so a
        // not-a-number passes here just as it would there.
        const __m128 swept = _mm_and_ps(_mm_cmpnlt_ps(a, minA), _mm_cmpnlt_ps(disc, zero));
        if (_mm_movemask_ps(swept) == 0)
            continue;
        // Lanes that miss may take the root of a negative number or divide by 0 here. Their
        // results are discarded below by the swept mask.
        const __m128 root = _mm_sqrt_ps(disc);
        __m128 t = _mm_div_ps(_mm_sub_ps(b, root), a);
        const __m128 t2 = _mm_div_ps(_mm_add_ps(b, root), a);
        // Already overlapping: the deeper, the sooner.
        const __m128 inside = _mm_and_ps(_mm_cmplt_ps(t, zero), _mm_cmpgt_ps(t2, zero));
        t = Select(inside, _mm_div_ps(_mm_mul_ps(minusTwo, t), t2), t);
        tmin = Select(_mm_and_ps(swept, _mm_cmpge_ps(t, zero)), MinOf(tmin, t), tmin);
    }
    // Without circles tmin has not moved since the first check, so testing again would be
    // pointless.
    if (canStopEarly && m_ncircles > 0 && NoneBelow(least = penaltyAt(tmin), best, lanes))
    {
        _mm_storeu_ps(penalties, least);
        return;
    }

    if (m_nshapes > 0)
    {
        alignas(16) float lane[4], x[4], z[4];
        _mm_store_ps(lane, tmin);
        _mm_store_ps(x, v0);
        _mm_store_ps(z, v1);
        // Shapes branch too much to run side by side, so the lanes are taken one at a time; those
        // beyond n keep their value.
        for (int k = 0; k < n; ++k)
        {
            const float v[2] = { x[k], z[k] };
            lane[k] = shapeImpactTime(v, lane[k]);
        }
        tmin = _mm_load_ps(lane);
    }

    // A touched wall that a lane points into ends that lane's walls at time 0.
    __m128 open = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 one = _mm_set1_ps(1.0f), tiny = _mm_set1_ps(1e-6f), never = _mm_set1_ps(FLT_MAX);
    for (int i = 0; i < m_nsegments; ++i)
    {
        const dtObstacleSegment& seg = m_segments[i];
        const PreparedSegment& prepared = m_preparedSegments[i];
        const __m128 pv0 = _mm_set1_ps(prepared.v[0]), pv1 = _mm_set1_ps(prepared.v[1]);
        if (seg.touch)
        {
            // True for candidates that move off the wall to the side from which it can be hit. For
            // a wall from (-1, 1) to (1, 1) this is -2 z, so only a negative z passes; standing
            // still or moving exactly parallel does not.
            const __m128 passes = _mm_cmpgt_ps(_mm_sub_ps(_mm_mul_ps(pv1, v0), _mm_mul_ps(pv0, v1)), zero);
            tmin = Select(_mm_andnot_ps(passes, open), zero, tmin);
            open = _mm_and_ps(open, passes);
            if (_mm_movemask_ps(open) == 0)
                break;
            continue;
        }
        // Intersects the candidate's path with the wall: along is the time on the path, across the
        // position on the wall, and both must lie within 0 to 1. For an agent at (0, 0), a wall
        // from (-1, 1) to (1, 1) and a candidate of (0, 2): d = 4, tNumerator = 2, along = 0.5 and
        // across = 0.5. That is a hit, and the wall factor turns it into a time of 1.
        const __m128 d = _mm_sub_ps(_mm_mul_ps(v1, pv0), _mm_mul_ps(v0, pv1));
        const __m128 crosses = _mm_cmpnlt_ps(Abs(d), tiny);
        // Infinite or huge for a path parallel to the wall; crosses excludes such lanes from hits.
        const __m128 inv = _mm_div_ps(one, d);
        const __m128 along = _mm_mul_ps(_mm_set1_ps(prepared.tNumerator), inv);
        const __m128 across =
            _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(v1, _mm_set1_ps(prepared.w[0])), _mm_mul_ps(v0, _mm_set1_ps(prepared.w[1]))), inv);
        const __m128 outside = _mm_or_ps(_mm_cmplt_ps(along, zero), _mm_cmpgt_ps(along, one));
        const __m128 hits = _mm_and_ps(_mm_andnot_ps(outside, crosses), _mm_and_ps(_mm_cmpge_ps(across, zero), _mm_cmple_ps(across, one)));
        const __m128 t = Select(hits, _mm_div_ps(along, _mm_set1_ps(seg.factor)), never);
        tmin = Select(open, MinOf(tmin, t), tmin);
    }
    // Writes four floats whatever n is, so the caller's array must have room for them.
    _mm_storeu_ps(penalties, penaltyAt(tmin));
}

int dtObstacleAvoidanceQuery::sampleVelocityAdaptive(const float* vel, const float* dvel, float, float, float vmax, float* nvel,
                                                     float horizTime, const dtObstacleAvoidanceParams* params, void*)
{
    // Obstacle segments count as much as circles and walls: an agent near only those still avoids.
    if (horizTime < 0.00001f || (m_ncircles == 0 && m_nsegments == 0 && m_nshapes == 0))
    {
        // With nothing to avoid, the desired velocity is returned as it is, without applying vmax.
        dtVcopy(nvel, dvel);
        return 0;
    }
    dtVset(nvel, 0, 0, 0);
    if (vmax < 0.00001f)
        return 0;
    // The order matters: prepare completes the shapes that prepareSampling reads, and both must be
    // done before a candidate is scored.
    prepare(m_pos, dvel, 0.0f, 0.0f, vmax, horizTime, params);
    prepareSampling(vel);

    // The clamps keep the pattern within kMaxPatternPoints: the centre plus at most 7 sectors on 3
    // rings, 22 points.
    const int sectors = dtClamp(int(params->adaptiveDivs), 1, 7);
    const int rings = dtClamp(int(params->adaptiveRings), 1, 3);
    const int depth = params->adaptiveDepth;

    float pattern[kMaxPatternPoints * 2];
    int npattern = 0;
    pattern[npattern * 2 + 0] = 0.0f;
    pattern[npattern * 2 + 1] = 0.0f;
    ++npattern;
    // Turns the pattern so that the first spoke points along the desired velocity.
    const float base = std::atan2(dvel[2], dvel[0]);
    const float step = 2.0f * float(M_PI) / float(sectors);
    for (int i = 0; i < rings; ++i)
    {
        // Rings run from the outside in: with 2 rings the radii are 1 and 0.5. Odd rings are
        // turned by half a sector so that their points fall between the neighbouring spokes.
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
    // The bias shifts the first centre towards the desired velocity and shrinks the search by the
    // same share. With velBias = 0.4 and vmax = 3 the first pass reaches 1.8 around the centre,
    // the next 0.9, then 0.45.
    float cr = (1.0f - params->velBias) * vmax;
    // The small margin keeps a candidate at full speed from being lost to rounding.
    const float limitSqr = dtSqr(vmax + 0.001f);
    int evaluated = 0;
    for (int pass = 0; pass < depth; ++pass)
    {
        // The pass's candidates within the speed limit, in pattern order.
        float candX[kMaxPatternPoints + 3], candZ[kMaxPatternPoints + 3];
        int ncand = 0;
        for (int k = 0; k < npattern; ++k)
        {
            float cx, cz;
            // The centre of the first pass is replaced by the desired velocity itself, since the
            // biased centre would not test it exactly.
            if (pass == 0 && k == 0)
            {
                cx = dvel[0];
                cz = dvel[2];
            }
            else
            {
                cx = res[0] + pattern[k * 2] * cr;
                cz = res[1] + pattern[k * 2 + 1] * cr;
            }
            if (dtSqr(cx) + dtSqr(cz) > limitSqr)
                continue;
            candX[ncand] = cx;
            candZ[ncand] = cz;
            ++ncand;
        }
        evaluated += ncand;
        // The first strictly smallest penalty wins, as when they are scored one by one.
        float bestPenalty = FLT_MAX;
        // If the speed limit rejects every candidate of a pass, the result falls back to standing
        // still, and a following pass searches around that.
        float best[2] = { 0.0f, 0.0f };
        for (int k = 0; k < ncand; k += 4)
        {
            const int lanes = dtMin(4, ncand - k);
            float penalties[4];
            // Passing the best penalty so far lets a hopeless group return early. Its values are
            // then not final, but none of them is below the best, so the strict comparison rejects
            // them.
            processPreparedSamples(candX + k, candZ + k, lanes, vel, dvel, bestPenalty, penalties);
            for (int j = 0; j < lanes; ++j)
                if (penalties[j] < bestPenalty)
                {
                    bestPenalty = penalties[j];
                    best[0] = candX[k + j];
                    best[1] = candZ[k + j];
                }
        }
        res[0] = best[0];
        res[1] = best[1];
        // The next pass searches half the radius around this pass's winner. Its pattern includes
        // that centre, so the winner competes again.
        cr *= 0.5f;
    }
    dtVset(nvel, res[0], 0.0f, res[1]);
    return evaluated;
}
