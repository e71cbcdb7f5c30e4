/*
 * Turns the alpha channel of a sprite's pixels into simplified outlines and a triangle mesh.
 * MakeShape thresholds the pixels into a bit grid, then repeatedly traces one boundary and flips
 * its inside, so that holes and islands turn up in later rounds. Outlines are straightened, pushed
 * outwards and reduced to a vertex budget. Solid outlines run counter-clockwise and holes
 * clockwise; the normals, the costs and the winding rule of the tessellation rely on that.
 * GenerateSpriteOutline reads the texture, runs these steps and converts the result to local
 * units.
 */
#include "Runtime/Geometry/SpriteMeshGenerator.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <queue>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/SpriteTess.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Neighbour offsets in counter-clockwise order with y up, starting at the left; k + 4 is the
// opposite of k.
const int kSpriteNeighbourX[8] = { -1, -1, 0, 1, 1, 1, 0, -1 };
const int kSpriteNeighbourY[8] = { 0, -1, -1, -1, 0, 1, 1, 1 };
// Indexed by the signs of a step, three entries per x sign with y going from positive to negative.
// The step (-1, 0) reads entry 3 * 0 + 1, which holds 1, the neighbour after the left one.
const int kSpriteStepSuccessor[9] = { 0, 1, 2, 7, -1, 3, 6, 5, 4 };

inline int SpriteStepSign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// The direction following the step d, -1 for a zero step.
inline int SpriteStepDirection(const Vector2f& d)
{
    return kSpriteStepSuccessor[3 * (SpriteStepSign(d.x) + 1) + (1 - SpriteStepSign(d.y))];
}

inline float SpriteCross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

inline float SpriteRound(float v) { return std::floor(v + 0.5f); }

// Distance from p to the segment a-b, to the nearer end when the projection falls outside.
float SpriteSegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float len2 = Dot(ab, ab);
    if (len2 <= 0.0f)
        return Magnitude(p - a);
    const float t = Dot(p - a, ab) / len2;
    if (t < 0.0f)
        return Magnitude(p - a);
    if (t > 1.0f)
        return Magnitude(p - b);
    return Magnitude(p - (a + ab * t));
}

bool SpriteAlmostEqualUlps(float a, float b, int maxUlps)
{
    int32_t ia, ib;
    memcpy(&ia, &a, sizeof(ia));
    memcpy(&ib, &b, sizeof(ib));
    // Float bits are sign and magnitude, so negative patterns are mirrored to make integer order
    // match float order; -0 and +0 then both map to 0.
    if (ia < 0)
        ia = INT32_MIN - ia;
    if (ib < 0)
        ib = INT32_MIN - ib;
    const int64_t diff = static_cast<int64_t>(ia) - ib;
    return (diff < 0 ? -diff : diff) <= maxUlps;
}

SpriteMeshGenerator::vertex SpriteMakeVertex(const Vector2f& p)
{
    SpriteMeshGenerator::vertex v;
    memset(&v, 0, sizeof(v));
    v.p = p;
    return v;
}
}

// ---- mask

void SpriteMeshGenerator::mask::mdist(dynamic_array<int>& d) const
{
    // Two sweeps give the city-block distance to the nearest set bit: the first carries it from
    // lower rows and the left, the second from higher rows and the right. The start value w + h
    // exceeds the longest distance in the grid, w + h - 2.
    const int w = width, h = height;
    d.resize_uninitialized(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i)
        d[i] = bits.test(i) ? 0 : w + h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int& v = d[x + y * w];
            if (y > 0)
                v = std::min(v, d[x + (y - 1) * w] + 1);
            if (x > 0)
                v = std::min(v, d[x - 1 + y * w] + 1);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
        {
            int& v = d[x + y * w];
            if (y < h - 1)
                v = std::min(v, d[x + (y + 1) * w] + 1);
            if (x < w - 1)
                v = std::min(v, d[x + 1 + y * w] + 1);
        }
}

void SpriteMeshGenerator::mask::dilate(unsigned growth)
{
    // Nothing to grow from: the distances would all be the far value, which a large
    // growth would otherwise turn into a full mask.
    if (bits.count() == 0)
        return;
    dynamic_array<int> d(kMemTempAlloc);
    // Distances are taken before a bit is set, so new bits do not seed further growth. A growth of
    // 1 adds the four direct neighbours, not the diagonal ones.
    mdist(d);
    for (int i = 0; i < width * height; ++i)
        if (d[i] <= static_cast<int>(growth))
            bits.set(i);
}

void SpriteMeshGenerator::mask::build(const ColorRGBA32* pixels, int w, int h, uint8_t alphaTolerance, unsigned growth)
{
    width = w;
    height = h;
    bits.resize(0);
    bits.resize(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i)
        if (pixels[i].a > alphaTolerance)
            bits.set(i);
    if (growth != 0)
        dilate(growth);

    // Tracing runs on pixel corners, so an outline encloses whole pixels rather than joining their
    // centres. In a 2 x 2 image with just pixel (0, 0) set, the 3-wide corner grid gets bits 0, 1,
    // 3 and 4.
    dynamic_bitset corners;
    corners.resize(static_cast<size_t>(w + 1) * (h + 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bits.test(x + y * w))
            {
                corners.set(x + y * (w + 1));
                corners.set(x + 1 + y * (w + 1));
                corners.set(x + (y + 1) * (w + 1));
                corners.set(x + 1 + (y + 1) * (w + 1));
            }
    width = w + 1;
    height = h + 1;
    bits = corners;
}

// ---- tracing

bool SpriteMeshGenerator::trace(const Vector2f& p, const Vector2f& c, Vector2f& next) const
{
    next = Vector2f(-1.0f, -1.0f);
    // The search starts just after the direction back to p and turns counter-clockwise, so p
    // itself is tried last; that lets the walk turn round at the end of a thin line.
    const int k0 = SpriteStepDirection(p - c);
    if (k0 < 0)
        return false;
    for (int i = 0; i < 8; ++i)
    {
        const int k = (k0 + i) % 8;
        const int x = static_cast<int>(c.x) + kSpriteNeighbourX[k];
        const int y = static_cast<int>(c.y) + kSpriteNeighbourY[k];
        if (m_WorkMask.get(x, y))
        {
            next = Vector2f(static_cast<float>(x), static_cast<float>(y));
            return true;
        }
    }
    return false;
}

// Flips the bits inside the outline, so solid parts vanish and holes become set regions for a
// later trace. A row crossing flips the span between x0 and the crossing: with x0 = 0 and
// crossings at 2 and 7, columns 0-1 are flipped twice and 2-6 once.
void SpriteMeshGenerator::invmask(const vertices& v)
{
    const int n = static_cast<int>(v.size());
    if (n == 0)
        return;
    mask& m = m_WorkMask;
    const int x0 = static_cast<int>(v[0].p.x);
    auto flipRow = [&m](int from, int to, int row) {
        if (row < 0 || row >= m.height)
            return;
        for (int x = std::max(from, 0); x < to && x < m.width; ++x)
        {
            const size_t bit = x + static_cast<size_t>(row) * m.width;
            m.bits.set(bit, !m.bits.test(bit));
        }
    };
    Vector2f previous = v[n - 1].p;
    int j = 0;
    while (j < n)
    {
        Vector2f anchor = v[j].p;
        int k = j + 1;
        // A horizontal run counts as one crossing, taken at its rightmost vertex on the way up and
        // its leftmost on the way down.
        while (k < n && v[k].p.y == anchor.y)
        {
            if ((v[k].p.x > anchor.x && anchor.y > previous.y) || (v[k].p.x < anchor.x && anchor.y < previous.y))
                anchor = v[k].p;
            ++k;
        }
        const int ax = static_cast<int>(anchor.x);
        const int row = static_cast<int>(anchor.y);
        const int from = std::min(x0, ax), to = std::max(x0, ax);
        flipRow(from, to, row);
        // The path goes back to the row it came from, so this run is a turn, not a crossing: the
        // second flip undoes the first.
        if (k < n && previous.y != anchor.y && v[k].p.y == previous.y && from < to)
            flipRow(from, to, row);
        previous = anchor;
        j = k;
    }
    // Clearing the boundary itself also clears the start bit, so contour does not find it again.
    for (int i = 0; i < n; ++i)
    {
        const int x = static_cast<int>(v[i].p.x), y = static_cast<int>(v[i].p.y);
        if (x >= 0 && y >= 0 && x < m.width && y < m.height)
            m.bits.reset(x + static_cast<size_t>(y) * m.width);
    }
}

bool SpriteMeshGenerator::contour(vertices& out, int& sign, float& area)
{
    for (;;)
    {
        out.clear();
        const size_t total = m_WorkMask.bits.size();
        size_t first = total;
        // The first set bit in row order has no set bit in a lower row or to its left, so the walk
        // can enter as if coming from the left.
        for (size_t i = 0; i < total; ++i)
            if (m_WorkMask.bits.test(i))
            {
                first = i;
                break;
            }
        if (first == total)
            return false;
        const int sx = static_cast<int>(first % m_WorkMask.width);
        const int sy = static_cast<int>(first / m_WorkMask.width);
        // The sign mask is not flipped: a region set in the work mask but clear here was made by
        // flipping, so it is a hole.
        sign = m_SignMask.get(sx, sy) ? '+' : '-';

        const Vector2f start(static_cast<float>(sx), static_cast<float>(sy));
        Vector2f previous(start.x - 1.0f, start.y), current = start, next;
        float a = 0.0f;
        // A boundary visits each corner a bounded number of times; the cap keeps a
        // malformed grid from tracing forever.
        const size_t maxSteps = total * 8 + 8;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            out.push_back(SpriteMakeVertex(current));
            if (!trace(previous, current, next))
                break;
            a += 0.5f * (current.x * next.y - current.y * next.x);
            if (next.x == start.x && next.y == start.y)
                break;
            previous = current;
            current = next;
        }
        invmask(out);
        // The test comes after invmask, so a dropped outline is already erased and the search
        // moves on. A 2 x 2 pixel block, with area 4, is just kept.
        if (std::fabs(a) < 4.0f)
            continue;
        // Solids end up counter-clockwise and holes clockwise, so the solid lies on the left of
        // the walk in both cases.
        if ((sign == '+' && a < 0.0f) || (sign == '-' && a > 0.0f))
            std::reverse(out.begin(), out.end());
        area = std::fabs(a);
        return true;
    }
}

// ---- path analysis

void SpriteMeshGenerator::path::fit(dynamic_array<int>& kept, int i0, int i1) const
{
    // Splits the run from i0 to i1 at the vertex farthest from its chord until the rest is close
    // enough. Just i1 is stored, since the run before has stored i0; otherwise shared ends would
    // appear twice.
    const int n = static_cast<int>(m.size());
    if (i1 == i0 || i1 == (i0 + 1) % n)
    {
        kept.push_back(i1);
        return;
    }
    const Vector2f c = m[i0].p, e = m[i1].p;
    float largest = -1.0f;
    int at = i0;
    for (int i = i0;; i = (i + 1) % n)
    {
        // The cross product is the distance times the chord length. For a chord from (0, 0) to
        // (10, 0) the limit is 5, so a vertex more than 0.5 away splits the run; on a diagonal
        // chord about 0.35 is enough.
        const float value = std::fabs(SpriteCross(e - c, m[i].p - c));
        if (value > largest)
        {
            largest = value;
            at = i;
        }
        if (i == i1)
            break;
    }
    // The ends measure 0 and the test is strict, so at lies between them and both halves are
    // shorter than the run.
    if (largest > std::max(std::fabs(e.x - c.x), std::fabs(c.y - e.y)) * 0.5f)
    {
        fit(kept, i0, at);
        fit(kept, at, i1);
    }
    else
        kept.push_back(i1);
}

void SpriteMeshGenerator::path::opt(float push)
{
    const int n = static_cast<int>(m.size());
    if (n < 3)
        return;
    dynamic_array<int> breaks(kMemTempAlloc);
    breaks.push_back(0);
    int base = -1;
    unsigned seen = 0;
    for (int i = 0; i < n; ++i)
    {
        // A straight line on a grid uses at most two neighbouring directions, so a run ends at a
        // third direction or at one not next to the first. Directions 4, 5, 4, 3 break at the 3.
        const int d = SpriteStepDirection(m[i].p - m[(i + 1) % n].p);
        if (d < 0)
            continue;
        if (base < 0)
        {
            base = d;
            seen = 1u << d;
            continue;
        }
        const bool family = d == base || d == (base + 1) % 8 || d == (base + 7) % 8;
        const unsigned nowSeen = seen | (1u << d);
        if (!family || __builtin_popcount(nowSeen) >= 3)
        {
            breaks.push_back(i);
            seen = 0;
            base = -1;
        }
        else
            seen = nowSeen;
    }
    dynamic_array<int> kept(kMemTempAlloc);
    const int b = static_cast<int>(breaks.size());
    for (int j = 1; j <= b; ++j)
        fit(kept, breaks[j - 1], breaks[j % b]);

    vertices old(m);
    m.clear();
    for (size_t i = 0; i < kept.size(); ++i)
        m.push_back(SpriteMakeVertex(old[kept[i]].p));
    // Normals are finished before a vertex moves; moving in the same loop would bend the normals
    // of the vertices that follow.
    for (int i = 0; i < static_cast<int>(m.size()); ++i)
        dec(i);
    for (size_t i = 0; i < m.size(); ++i)
        m[i].p = m[i].p + m[i].n * push;
}

// Sets the unit normal from the sum of the right-hand normals of both edges, which points away
// from the solid. The corner at (0, 0) of a counter-clockwise square gets about (-0.71, -0.71); a
// spike folding back on itself gets a zero normal.
void SpriteMeshGenerator::path::dec(int i)
{
    if (m.size() < 3)
        return;
    const Vector2f a = m[wrap(i - 1)].p, b = m[wrap(i)].p, c = m[wrap(i + 1)].p;
    auto rightNormal = [](const Vector2f& from, const Vector2f& to) {
        const Vector2f d = to - from;
        const float len = Magnitude(d);
        return len > 1e-5f ? Vector2f(d.y, -d.x) / len : Vector2f(0.0f, 0.0f);
    };
    const Vector2f sum = rightNormal(a, b) + rightNormal(b, c);
    const float len = Magnitude(sum);
    m[wrap(i)].n = len > 1e-5f ? sum / len : Vector2f(0.0f, 0.0f);
}

// Sets s to 1 for a notch, where b lies left of the line from a to c, and to -1 for a corner
// sticking out. With a = (0, 0), b = (1, 0), c = (1, 1) the cross product is -1, so b sticks out.
// Collinear vertices are decided by the direction of the line.
void SpriteMeshGenerator::path::inf(int i)
{
    if (m.size() < 3)
        return;
    const Vector2f a = m[wrap(i - 1)].p, b = m[wrap(i)].p, c = m[wrap(i + 1)].p;
    const float x = SpriteCross(c - a, b - a);
    int s;
    if (x > 0.0f)
        s = 1;
    else if (x < 0.0f)
        s = -1;
    else
        s = (a.y == c.y ? c.x < a.x : a.y < c.y) ? 1 : -1;
    m[wrap(i)].s = s;
}

// Filling a notch joins its neighbours directly, so the cost is twice the area of the triangle
// that gets covered. A negative cost marks a vertex that must not be removed.
void SpriteMeshGenerator::path::cve_cost(int i)
{
    if (m.size() < 3)
        return;
    const Vector2f a = m[wrap(i - 1)].p, b = m[wrap(i)].p, c = m[wrap(i + 1)].p;
    const float x = SpriteCross(c - a, b - a);
    vertex& v = m[wrap(i)];
    v.cost = x >= 0.0f ? x : -1.0f;
    v.t = 0.0f;
}

// Removing an outward corner directly would cut into the solid. Instead both neighbours slide
// along their normals by the same t until the line between them passes through v, and the cost is
// twice the area this adds.
void SpriteMeshGenerator::path::cvx_cost(int i)
{
    if (m.size() <= 4)
        return;
    vertex& vi = m[wrap(i)];
    const Vector2f u = m[wrap(i - 1)].p, v = vi.p, w = m[wrap(i + 1)].p;
    const Vector2f nu = m[wrap(i - 1)].n, nw = m[wrap(i + 1)].n;
    const Vector2f J = m[wrap(i - 2)].p, K = m[wrap(i + 2)].p;
    const float q = Dot(nu, nw);
    if (q < 0.0f || q == 0.0f || SpriteAlmostEqualUlps(q, 0.0f, 10) || SpriteAlmostEqualUlps(q, 1.0f, 10))
    {
        vi.cost = -1.0f;
        return;
    }
    // Putting the moved neighbours in line with v gives A t^2 - B t + C = 0. For u = (-2, 1), v =
    // (0, 0), w = (2, 1) with normals (-0.6, -0.8) and (0.6, -0.8): A = -0.96, B = 2, C = 4, roots
    // -3.33 and 1.25. At t = 1.25 both neighbours reach y = 0, level with v.
    const float A = nu.y * nw.x - nw.y * nu.x;
    const float B = (u.x - w.x) * nu.y - (u.y - w.y) * nu.x + (nw.x - nu.x) * (v.y - u.y) - (nw.y - nu.y) * (v.x - u.x);
    const float C = (v.y - u.y) * (u.x - w.x) - (v.x - u.x) * (u.y - w.y);
    float t;
    if (std::fabs(A) < 1e-5f)
    {
        if (std::fabs(B) <= 1e-5f)
        {
            vi.cost = -1.0f;
            return;
        }
        t = C / B;
    }
    else
    {
        const float D = B * B - 4.0f * A * C;
        if (D < 0.0f)
        {
            vi.cost = -1.0f;
            return;
        }
        const float r1 = (B + std::sqrt(D)) * (0.5f / A);
        const float r2 = (0.5f / A) * (B - std::sqrt(D));
        t = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    }
    if (t < 0.0f || !std::isfinite(t))
    {
        vi.cost = -1.0f;
        return;
    }
    const Vector2f u2 = u + nu * t, w2 = w + nw * t;
    // Cross products are doubled areas, the same scale as cve_cost, so min_cost can compare both
    // kinds of vertex.
    vi.cost = SpriteCross(w2 - w, K - w2) + SpriteCross(w2 - v, w - v) + SpriteCross(u2 - J, u - J) + SpriteCross(u2 - u, v - u2);
    vi.t = t;
}

int SpriteMeshGenerator::path::min_cost() const
{
    int best = -1;
    float bestValue = 0.0f;
    for (int i = 0; i < static_cast<int>(m.size()); ++i)
    {
        if (m[i].cost < 0.0f)
            continue;
        // c carries what removals next to this vertex have cost so far, which spreads the loss
        // instead of wearing down one spot.
        const float value = m[i].cost + m[i].c;
        if (best < 0 || value < bestValue)
        {
            best = i;
            bestValue = value;
        }
    }
    return best;
}

bool SpriteMeshGenerator::path::self_intersect(const Vector2f& a, const Vector2f& b) const
{
    const int n = static_cast<int>(m.size());
    for (int i = 0; i < n; ++i)
    {
        const Vector2f p = m[i].p, q = m[(i + 1) % n].p;
        if (a == p || b == q || b == p || a == q)
            continue;
        const float den = (q.y - p.y) * (b.x - a.x) - (q.x - p.x) * (b.y - a.y);
        if (std::fabs(den) < 1e-5f)
            continue;
        const float ua = ((a.y - p.y) * (q.x - p.x) - (a.x - p.x) * (q.y - p.y)) / den;
        const float ub = ((b.x - a.x) * (a.y - p.y) - (b.y - a.y) * (a.x - p.x)) / den;
        if (ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f)
            return true;
    }
    return false;
}

// Removes the cheapest vertex whose replacement edges do not hit the outline; false when there is
// none or fewer than five are left. A refused vertex gets cost -1, so the next attempt picks
// another, and keeps it until a change nearby has it computed again.
bool SpriteMeshGenerator::path::select()
{
    const int n = static_cast<int>(m.size());
    if (n < 5)
        return false;
    for (int attempt = 0; attempt <= n; ++attempt)
    {
        const int d = min_cost();
        if (d < 0)
            return false;
        const int l = wrap(d - 1), r = wrap(d + 1);
        const float c = m[d].cost;
        if (m[d].s == 1)
        {
            if (self_intersect(m[l].p, m[r].p))
            {
                m[d].cost = -1.0f;
                continue;
            }
            m[l].c += c;
            m[r].c += c;
            recompute.push_back(l);
            recompute.push_back(r);
        }
        else
        {
            const float t = m[d].t;
            const Vector2f l2 = m[l].p + m[l].n * t, r2 = m[r].p + m[r].n * t;
            // A hole is never clipped: a step that throws its outline out of the region would
            // leave filled triangles outside the sprite under non-zero winding.
            auto outsideRegion = [this](const Vector2f& p) { return !(p.x >= 0.0f && p.y >= 0.0f && p.x <= w && p.y <= h); };
            if (self_intersect(m[wrap(d - 2)].p, l2) || self_intersect(l2, r2) || self_intersect(r2, m[wrap(d + 2)].p) ||
                (sign == '-' && (outsideRegion(l2) || outsideRegion(r2))))
            {
                m[d].cost = -1.0f;
                continue;
            }
            m[l].p = l2;
            m[r].p = r2;
            m[l].c += c;
            m[r].c += c;
            // Moving l and r changes the edges at d - 2 and d + 2 as well, so four vertices need
            // new values.
            recompute.push_back(wrap(d - 2));
            recompute.push_back(l);
            recompute.push_back(r);
            recompute.push_back(wrap(d + 2));
        }
        m.erase(m.begin() + d);
        // Indices above d slide down by one with the erase; d itself is not in the list.
        for (size_t i = 0; i < recompute.size(); ++i)
            if (recompute[i] > d)
                --recompute[i];
        return true;
    }
    return false;
}

int SpriteMeshGenerator::path::find_max_distance(int i) const
{
    int best = i;
    float bestDistance = -1.0f;
    for (int j = 0; j < static_cast<int>(m.size()); ++j)
    {
        const float distance = Magnitude(m[j].p - m[i].p);
        if (distance >= bestDistance)
        {
            bestDistance = distance;
            best = j;
        }
    }
    return best;
}

void SpriteMeshGenerator::path_segment::max_distance(const vertices& v)
{
    span = 0;
    split = -1;
    if (first == last)
        return;
    const int n = static_cast<int>(v.size());
    float best = -1.0f;
    for (int i = first; i != last; i = (i + 1) % n)
    {
        ++span;
        const float distance = SpriteSegmentDistance(v[i].p, v[first].p, v[last].p);
        // The walk begins at first with distance 0 and ties move on, so split stays at first when
        // no vertex lies between the ends.
        if (distance >= best)
        {
            best = distance;
            split = i;
        }
    }
    if (split == first)
        split = -1;
}

bool SpriteMeshGenerator::path::clip_test(const Vector2f& p, int side) const
{
    switch (side)
    {
        case 1: return p.x >= min.x;
        case 2: return p.x <= max.x;
        case 8: return p.y >= min.y;
        case 4: return p.y <= max.y;
    }
    return true;
}

Vector2f SpriteMeshGenerator::path::clip_isec(const Vector2f& e, const Vector2f& f, int side) const
{
    // The ends lie on opposite sides of the bound, so at side 1 or 2 their x values differ and the
    // slope is finite. A vertical edge can still meet a y bound, hence the test below.
    const double slope = (static_cast<double>(f.y) - e.y) / (static_cast<double>(f.x) - e.x);
    if (side == 1 || side == 2)
    {
        const double x = side == 1 ? min.x : max.x;
        return Vector2f(static_cast<float>(x), static_cast<float>(e.y + slope * (x - e.x)));
    }
    const double y = side == 8 ? min.y : max.y;
    if (!std::isfinite(slope) || slope == 0.0)
    {
        const Vector2f& inside = clip_test(e, side) ? e : f;
        return Vector2f(inside.x, static_cast<float>(y));
    }
    return Vector2f(static_cast<float>(e.x + (y - e.y) / slope), static_cast<float>(y));
}

// Keeps the inside of one bound, with points on it counted as inside. The rebuilt vertices carry
// positions without normals or costs, so this must come after the reduction that uses them.
void SpriteMeshGenerator::path::clip_edge(int side)
{
    const int n = static_cast<int>(m.size());
    if (n == 0)
        return;
    vertices out(kMemGeometry);
    for (int i = 0; i < n; ++i)
    {
        const Vector2f e = m[i].p, f = m[(i + 1) % n].p;
        const bool ein = clip_test(e, side), fin = clip_test(f, side);
        if (ein && fin)
            out.push_back(SpriteMakeVertex(f));
        else if (ein)
            out.push_back(SpriteMakeVertex(clip_isec(e, f, side)));
        else if (fin)
        {
            out.push_back(SpriteMakeVertex(clip_isec(e, f, side)));
            out.push_back(SpriteMakeVertex(f));
        }
    }
    m = out;
}

// Sliding neighbours outwards can leave the box measured before simplification; this brings the
// outline back into it.
void SpriteMeshGenerator::path::clip()
{
    clip_edge(1);
    clip_edge(2);
    clip_edge(8);
    clip_edge(4);
}

void SpriteMeshGenerator::path::bbox()
{
    min = Vector2f(FLT_MAX, FLT_MAX);
    max = Vector2f(1.1754944e-38f, 1.1754944e-38f);
    for (size_t i = 0; i < m.size(); ++i)
    {
        min = Min(min, m[i].p);
        max = Max(max, m[i].p);
    }
    auto clampTo = [](float v, int limit) { return v < 0.0f ? 0.0f : std::min(v, static_cast<float>(limit)); };
    min = Vector2f(clampTo(min.x, w), clampTo(min.y, h));
    max = Vector2f(clampTo(max.x, w), clampTo(max.y, h));
}

void SpriteMeshGenerator::path::simplify(float detail, int mode)
{
    m = saved;
    const int n = static_cast<int>(m.size());
    if (n <= 4)
        return;
    // Detail is the share to lose: 40 vertices at 0.75 give a budget of 10.
    const int budget = static_cast<int>((1.0f - std::clamp(detail, 0.0f, 1.0f)) * n);
    if (mode == 1)
    {
        const int target = std::max(budget, 5);
        recompute.clear();
        for (int i = 0; i < n; ++i)
            recompute.push_back(i);
        for (;;)
        {
            const int before = static_cast<int>(m.size());
            // Normals and turn signs for the whole list come first, because cvx_cost reads the
            // normals of both neighbours.
            for (size_t i = 0; i < recompute.size(); ++i)
            {
                dec(recompute[i]);
                inf(recompute[i]);
            }
            for (size_t i = 0; i < recompute.size(); ++i)
            {
                if (m[wrap(recompute[i])].s == 1)
                    cve_cost(recompute[i]);
                else
                    cvx_cost(recompute[i]);
            }
            recompute.clear();
            // The size is read before select removes a vertex, so a run without refusals ends one
            // below the target: a target of 10 leaves 9 and the floor of 5 leaves 4.
            if (!select() || before <= target)
                break;
        }
        recompute.clear();
    }
    else
    {
        const int target = std::max(budget, 4);
        const int u = find_max_distance(0);
        const int w2 = find_max_distance(u);
        dynamic_bitset chosen;
        chosen.resize(n);
        chosen.set(u);
        chosen.set(w2);
        int count = u == w2 ? 1 : 2;
        std::priority_queue<path_segment, std::vector<path_segment>, compare_path_segment> queue;
        // Runs without an inner vertex are not queued, so the queue drains even if the target is
        // out of reach.
        auto push = [&](int a, int b) {
            path_segment s = { a, b, -1, 0 };
            s.max_distance(m);
            if (s.split >= 0)
                queue.push(s);
        };
        push(u, w2);
        push(w2, u);
        while (!queue.empty() && count < target)
        {
            const path_segment s = queue.top();
            queue.pop();
            if (!chosen.test(s.split))
            {
                chosen.set(s.split);
                ++count;
            }
            if (count >= target)
                break;
            push(s.first, s.split);
            push(s.split, s.last);
        }
        vertices kept(kMemGeometry);
        // Copied in index order, not in the order chosen, so the outline keeps its direction.
        for (int i = 0; i < n; ++i)
            if (chosen.test(i))
                kept.push_back(m[i]);
        m = kept;
    }
    if (sign == '+' && mode == 1)
        clip();
}

// ---- the generator

void SpriteMeshGenerator::MakeShape(const ColorRGBA32* pixels, int width, int height, float detail, uint8_t alphaTolerance,
                                    bool holeDetection, unsigned extrude, float push, int mode)
{
    m_Paths.clear();
    m_LODSum = 0.0f;
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    m_SignMask.build(pixels, width, height, alphaTolerance, extrude);
    m_WorkMask = m_SignMask;

    vertices traced(kMemGeometry);
    int sign = 0;
    float area = 0.0f;
    float total = 0.0f;
    while (contour(traced, sign, area))
    {
        // A skipped hole has already been flipped, so islands inside it are still traced as solids
        // of their own.
        if (sign == '-' && !holeDetection)
            continue;
        if (sign == '-' && detail < 0.0f && area < 0.25f * width * height)
            continue;
        path p;
        p.m = traced;
        p.w = width;
        p.h = height;
        p.sign = sign;
        p.area = area;
        p.opt(push);
        // Measured after the push, so the box includes that margin, and before simplify, which
        // clips to it.
        p.bbox();
        p.saved = p.m;
        total += sign == '+' ? area : -area;
        m_Paths.push_back(p);
    }

    // A simple outline with n vertices needs n - 2 triangles; a hole counts as 2 whatever its
    // size.
    float s = 0.0f;
    for (size_t i = 0; i < m_Paths.size(); ++i)
        s += m_Paths[i].sign == '-' ? 2.0f : static_cast<float>(m_Paths[i].m.size()) - 2.0f;
    m_LODSum = s;
    // A negative detail asks for an automatic one: more area per triangle keeps more vertices.
    // With total = 10000 and s = 20 the result is 1 - 4.069 / 20, about 0.8.
    if (detail < 0.0f)
        detail = s > 0.0f ? std::clamp(1.0f + total * -0.00040690103f / s, 0.0f, 1.0f) : 1.0f;

    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        m_Paths[i].simplify(detail, mode);
        for (size_t j = 0; j < m_Paths[i].m.size(); ++j)
        {
            Vector2f& p = m_Paths[i].m[j].p;
            p = Vector2f(SpriteRound(p.x), SpriteRound(p.y));
        }
    }
}

float SpriteMeshGenerator::evaluateLOD(float a, float b) const
{
    if (m_LODSum <= 0.0f)
        return 1.0f;
    return std::clamp(1.0f - a * b / m_LODSum, 0.0f, 1.0f);
}

// Drops vertices that lie on the line between their neighbours, duplicates included. After an
// erase i stays put, because the next vertex has moved there. The first and last vertices need
// separate tests, as their neighbours wrap round.
void SpriteMeshGenerator::ProcessVertices(vertices& v)
{
    const float kTolerance = 1e-4f;
    size_t i = 1;
    while (v.size() >= 3 && i + 1 < v.size())
    {
        if (SpriteSegmentDistance(v[i].p, v[i - 1].p, v[i + 1].p) < kTolerance)
            v.erase(v.begin() + i);
        else
            ++i;
    }
    if (v.size() >= 3 && SpriteSegmentDistance(v[0].p, v[v.size() - 1].p, v[1].p) < kTolerance)
        v.erase(v.begin());
    if (v.size() >= 3 && SpriteSegmentDistance(v[v.size() - 1].p, v[v.size() - 2].p, v[0].p) < kTolerance)
        v.erase(v.begin() + (v.size() - 1));
}

SpriteMeshGenerator::vertices SpriteMeshGenerator::GetOptimizedPath(int index) const
{
    vertices copy(m_Paths[index].m);
    ProcessVertices(copy);
    return copy;
}

void SpriteMeshGenerator::Decompose(dynamic_array<Vector2f>& points, dynamic_array<int>& indices) const
{
    if (m_Paths.empty())
        return;
    points.clear();
    indices.clear();
    TESStesselator* tess = tessNewTess(nullptr);
    if (tess == nullptr)
        return;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        vertices copy(m_Paths[i].m);
        ProcessVertices(copy);
        if (!copy.empty())
            tessAddContour(tess, 2, &copy[0].p, sizeof(vertex), static_cast<int>(copy.size()));
    }
    // Solids wind +1 and holes -1, so inside a hole the sum is 0 and the area is left out.
    if (tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr))
    {
        const float* verts = tessGetVertices(tess);
        const int* elements = tessGetElements(tess);
        const int count = tessGetElementCount(tess);
        // Corners within 1e-5 share one index. The comparison uses the raw positions, so points
        // that become equal in the rounding below keep separate entries.
        for (int e = 0; e < count * 3; ++e)
        {
            const Vector2f p(verts[elements[e] * 2], verts[elements[e] * 2 + 1]);
            int found = -1;
            for (size_t k = 0; k < points.size(); ++k)
                if (std::fabs(points[k].x - p.x) <= 1e-5f && std::fabs(points[k].y - p.y) <= 1e-5f)
                {
                    found = static_cast<int>(k);
                    break;
                }
            if (found < 0)
            {
                found = static_cast<int>(points.size());
                points.push_back(p);
            }
            indices.push_back(found);
        }
    }
    for (size_t k = 0; k < points.size(); ++k)
        points[k] = Vector2f(SpriteRound(points[k].x), SpriteRound(points[k].y));
    tessDeleteTess(tess);
}

bool SpriteMeshGenerator::FindBounds(Rectf& rect) const
{
    if (m_Paths.empty())
        return false;
    Vector2f lo = m_Paths[0].min, hi = m_Paths[0].max;
    for (size_t i = 1; i < m_Paths.size(); ++i)
    {
        lo = Min(lo, m_Paths[i].min);
        hi = Max(hi, m_Paths[i].max);
    }
    rect = Rectf(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
    return true;
}

// ---- entry points

bool GetSpriteMeshRectPixelBounds(int textureWidth, int textureHeight, const Rectf& rect, int& minX, int& minY, int& maxX, int& maxY)
{
    // Rounds outwards to whole pixels: x = 3.2 with width 4.5 gives 3 to 8. The outside test must
    // run before the clamp, which would hide an overrun; one pixel past the far edges is
    // tolerated.
    minX = static_cast<int>(std::floor(rect.x));
    minY = static_cast<int>(std::floor(rect.y));
    maxX = static_cast<int>(std::ceil(rect.x + rect.width));
    maxY = static_cast<int>(std::ceil(rect.y + rect.height));
    const bool outside = minX < 0 || minY < 0 || maxX > textureWidth + 1 || maxY > textureHeight + 1;
    maxX = std::min(maxX, textureWidth);
    maxY = std::min(maxY, textureHeight);
    return outside;
}

void GetAABBVerticesForSprite(const AABB& aabb, Vector3f* out)
{
    const Vector3f& c = aabb.GetCenter();
    const Vector3f& e = aabb.GetExtent();
    // Bit 0 picks the x side and bit 1 the y side, so the corners come row by row, not as a loop.
    for (int i = 0; i < 4; ++i)
        out[i] = Vector3f((i & 1) ? c.x + e.x : c.x - e.x, (i & 2) ? c.y + e.y : c.y - e.y, c.z);
}

void GenerateSpriteOutline(PPtr<Texture2D> texture, float pixelsPerUnit, const Rectf& rect, const Vector2f& pivotOffset,
                           float detail, uint8_t alphaTolerance, bool holeDetection, unsigned extrude, int simplificationMode,
                           SpriteOutlinePaths* outlines, dynamic_array<SpriteVertex>* meshVertices,
                           dynamic_array<uint16_t>* meshIndices, Rectf* meshRect, Vector4f* uvTransform)
{
    Texture2D* tex = texture;
    if (tex == nullptr)
        return;
    const int W = tex->GetDataWidth(), H = tex->GetDataHeight();
    const int minX = static_cast<int>(std::floor(rect.x));
    const int minY = static_cast<int>(std::floor(rect.y));
    const int maxX = static_cast<int>(std::ceil(rect.x + rect.width));
    const int maxY = static_cast<int>(std::ceil(rect.y + rect.height));
    if (minX < 0 || minY < 0 || maxX > W + 1 || maxY > H + 1)
        return;
    const int w = std::min(W, maxX) - minX;
    const int h = std::min(H, maxY) - minY;
    const float fx = rect.x - minX, fy = rect.y - minY;

    dynamic_array<ColorRGBA32> whole(kMemDefault);
    whole.resize_uninitialized(static_cast<size_t>(W) * H);
    if (!tex->GetPixels32(0, whole.data(), static_cast<int>(whole.size())))
    {
        ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    dynamic_array<ColorRGBA32> region(kMemDefault);
    region.resize_uninitialized(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        memcpy(&region[static_cast<size_t>(y) * w], &whole[static_cast<size_t>(minY + y) * W + minX], sizeof(ColorRGBA32) * w);
    whole.clear();
    whole.shrink_to_fit();

    // The generator counts detail the other way round: 0.25 here becomes 0.75 there. Negative
    // values pass through and select the automatic choice.
    const float generatorDetail = detail < 0.0f ? detail : 1.0f - std::min(detail, 1.0f);
    const unsigned growth = extrude == 0 ? 1u : std::min(extrude, 32u);
    SpriteMeshGenerator generator;
    generator.MakeShape(region.data(), w, h, generatorDetail, alphaTolerance, holeDetection, growth, 1.0f, simplificationMode);
    region.clear();
    region.shrink_to_fit();

    // E and F are the local origin in region pixels. For a whole-pixel rect with w = 64, no pivot
    // offset and 100 pixels per unit, E is 32 and the right edge at 64 becomes 0.32.
    const float E = 0.5f * w + pivotOffset.x - fx;
    const float F = 0.5f * h + pivotOffset.y - fy;
    auto toLocal = [&](const Vector2f& p) { return Vector2f((p.x - E) / pixelsPerUnit, (p.y - F) / pixelsPerUnit); };

    // Scale and offset lead back from local units to the texture: with rect.x = 10 in the same
    // example, 0.32 * 100 + 42 = 74, the right edge in texture pixels.
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsPerUnit, rect.x + E, pixelsPerUnit, rect.y + F);

    if (outlines != nullptr)
    {
        outlines->resize(generator.GetPathCount());
        for (int i = 0; i < generator.GetPathCount(); ++i)
        {
            const SpriteMeshGenerator::vertices optimized = generator.GetOptimizedPath(i);
            dynamic_array<Vector2f>& out = (*outlines)[i];
            out.clear();
            for (size_t j = 0; j < optimized.size(); ++j)
                out.push_back(toLocal(optimized[j].p));
        }
    }

    if (meshVertices != nullptr || meshIndices != nullptr)
    {
        dynamic_array<Vector2f> points(kMemTempAlloc);
        dynamic_array<int> indices(kMemTempAlloc);
        generator.Decompose(points, indices);
        // Without triangles the caller's mesh arrays keep their old content.
        if (!indices.empty())
        {
            if (meshIndices != nullptr)
            {
                meshIndices->clear();
                // Walking backwards stores triangle 0,1,2 as 2,1,0, so the winding is the opposite
                // of the tessellator's.
                for (size_t i = indices.size(); i-- > 0;)
                    meshIndices->push_back(static_cast<uint16_t>(indices[i]));
            }
            if (meshVertices != nullptr)
            {
                meshVertices->clear();
                for (size_t i = 0; i < points.size(); ++i)
                {
                    SpriteVertex v;
                    const Vector2f local = toLocal(points[i]);
                    v.pos = Vector3f(local.x, local.y, 0.0f);
                    v.uv = Vector2f(0.0f, 0.0f);
                    meshVertices->push_back(v);
                }
            }
        }
    }

    // In region pixels, not local units; a sprite without outlines gets the whole region.
    if (meshRect != nullptr && !generator.FindBounds(*meshRect))
        *meshRect = Rectf(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
}
