// Finding the cell of the probe tetrahedralization that holds a point, its weights
// there, and blending the corner probes.
#include <cmath>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace LightProbeUtils
{
    // Drops the axis with the largest normal component, which leaves the largest projected
    // triangle, and takes ratios of signed areas there. For a = (0, 0, 0), b = (1, 0, 0), c = (0,
    // 1, 0) and p = (0.25, 0.25, 0), z is dropped and the weights are (0.5, 0.25, 0.25).
    Vector3f BarycentricCoordinates3DTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
    {
        const Vector3f m = Cross(b - a, c - a);
        const float ax = std::fabs(m.x), ay = std::fabs(m.y), az = std::fabs(m.z);
        int i, j;
        float d;
        if (ax >= ay && ax >= az)
        {
            i = 1; j = 2; d = 1.0f / m.x;
        }
        else if (ay >= ax && ay >= az)
        {
            // Taking x before z reverses the winding against the y component of the cross product;
            // the minus keeps weights inside the triangle positive.
            i = 0; j = 2; d = 1.0f / -m.y;
        }
        else
        {
            i = 0; j = 1; d = 1.0f / m.z;
        }
        auto area = [i, j](const Vector3f& q0, const Vector3f& q1, const Vector3f& q2) {
            return (q0[i] - q1[i]) * (q1[j] - q2[j]) - (q1[i] - q2[i]) * (q0[j] - q1[j]);
        };
        const float u = area(p, b, c) * d;
        const float v = area(p, c, a) * d;
        return Vector3f(u, v, 1.0f - u - v);
    }

    // Substituting t = s - a/3 leaves s^3 + 3Ps + 2Q = 0, and the sign of D selects the formula.
    // For a = -6, b = 11, c = -6, with roots 1, 2 and 3, P is -1/3, Q is 0 and D is negative, so
    // the cosine branch gives s = 1 and t = 1 + 2 = 3.
    float SolveHullCubic(float a, float b, float c)
    {
        const double a3 = double(a) * (1.0 / 3.0);
        const double P = double(b) * (1.0 / 3.0) - a3 * a3;
        const double Q = (a3 * a3 * a3 - a3 * double(b) * 0.5) + double(c) * 0.5;
        const double D = Q * Q + P * P * P;
        double t;
        if (D >= 0.0)
        {
            const double S = std::sqrt(D) - Q;
            // std::pow gives NaN for a negative base with a fractional exponent, so the root is
            // taken of the magnitude and the sign put back.
            const double u = S > 0.0 ? std::pow(S, 1.0 / 3.0) : -std::pow(-S, 1.0 / 3.0);
            t = (-a3 - P / u) + u;
        }
        else
        {
            const double r = std::sqrt(-P * P * P);
            // D < 0 means Q * Q < -P^3, which keeps the acos argument between -1 and 1. A third of
            // theta is then at most pi / 3, which selects the largest of the three roots.
            const double theta = std::acos(-Q / r);
            const double m = std::pow(r, 1.0 / 3.0);
            t = std::cos(theta * (1.0 / 3.0)) * (m - P / m) - a3;
        }
        return float(t);
    }

    float SolveHullQuadratic(float a, float b, float c)
    {
        const float kEpsilon = 1e-5f;
        if (std::fabs(a) < kEpsilon)
            return std::fabs(b) > kEpsilon ? -c / b : 0.0f;
        const float disc = b * b + (-4.0f * a * c);
        if (disc < 0.0f)
            return 0.0f;
        // The plus sign gives the larger root only while a is positive: 1, -3, 2 has disc 1 and
        // yields (1 + 3) * 0.5 = 2.
        return (std::sqrt(disc) - b) * (0.5f / a);
    }
}

void GetBarycentricCoordinatesForOuterCell(const Vector3f* corners, const dynamic_array<Vector3f>& hullRays, const Vector3f& p,
                                           const Tetrahedron& cell, Vector4f& weights, float& t)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[1];
    const Vector3f& p2 = corners[2];
    // The cross product is not normalized, so this is the distance to the triangle's plane times
    // twice the triangle's area.
    const float side = Dot(p - p0, Cross(p2 - p0, p1 - p0));
    t = side;
    if (side < 0.0f)
    {
        // With -1 as the lowest weight, the walk in GetLightProbeInterpolationWeights leaves
        // through neighbors[3].
        weights = Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
        return;
    }
    const Matrix3x4f& e = cell.matrix;
    float coefficient[3];
    for (int row = 0; row < 3; ++row)
        coefficient[row] = e.Get(row, 0) * p.x + e.Get(row, 1) * p.y + e.Get(row, 2) * p.z + e.Get(row, 3);
    float sweep = cell.indices[3] == -1 ? LightProbeUtils::SolveHullCubic(coefficient[0], coefficient[1], coefficient[2])
                                        : LightProbeUtils::SolveHullQuadratic(coefficient[0], coefficient[1], coefficient[2]);
    // A degenerate cell must not spread NaN into the probes: keep the hull triangle.
    if (!std::isfinite(sweep))
        sweep = 0.0f;
    t = sweep;
    Vector3f moved[3];
    for (int i = 0; i < 3; ++i)
    {
        const unsigned probe = unsigned(cell.indices[i]);
        // A corner without a hull ray stays in place during the sweep.
        const Vector3f ray = probe < hullRays.size() ? hullRays[probe] : Vector3f(0.0f, 0.0f, 0.0f);
        moved[i] = corners[i] + sweep * ray;
    }
    const Vector3f uvw = LightProbeUtils::BarycentricCoordinates3DTriangle(moved[0], moved[1], moved[2], p);
    // A hull cell has three corners; the fourth weight of 0 passes the walk's inside test, so the
    // other three decide.
    weights = Vector4f(uvw.x, uvw.y, uvw.z, 0.0f);
}

namespace
{
    // Weights of p in one cell; false when the cell names a probe that is not there.
    bool CellWeightsOfPoint(const LightProbes::LightProbeData& data, const Tetrahedron& cell, const Vector3f& p, Vector4f& weights, float& t)
    {
        const dynamic_array<Vector3f>& positions = data.m_Positions;
        if (cell.indices[3] >= 0)
        {
            if (size_t(cell.indices[3]) >= positions.size())
                return false;
            // The matrix works on the offset from the fourth corner, so no other position is read.
            // At that corner d is zero and the weights are (0, 0, 0, 1). t is left as it was.
            const Vector3f d = p - positions[cell.indices[3]];
            const Matrix3x4f& e = cell.matrix;
            const float w0 = (e.Get(0, 0) * d.x + e.Get(0, 1) * d.y) + e.Get(0, 2) * d.z;
            const float w1 = (e.Get(1, 0) * d.x + e.Get(1, 1) * d.y) + e.Get(1, 2) * d.z;
            const float w2 = (e.Get(2, 0) * d.x + e.Get(2, 1) * d.y) + e.Get(2, 2) * d.z;
            weights = Vector4f(w0, w1, w2, ((1.0f - w0) - w1) - w2);
            return true;
        }
        Vector3f corners[3];
        for (int i = 0; i < 3; ++i)
        {
            if (cell.indices[i] < 0 || size_t(cell.indices[i]) >= positions.size())
                return false;
            corners[i] = positions[cell.indices[i]];
        }
        GetBarycentricCoordinatesForOuterCell(corners, data.m_Tetrahedralization.m_HullRays, p, cell, weights, t);
        return true;
    }
}

void LightProbes::LightProbeData::GetLightProbeInterpolationWeights(const Vector3f& p, int& cellIndex, Vector4f& weights, float& t, int& steps) const
{
    const dynamic_array<Tetrahedron>& cells = m_Tetrahedralization.m_Tetrahedra;
    const int n = int(cells.size());
    // A hint outside the cells, such as -1, restarts the walk at cell 0. With no cells at all,
    // weights and t stay unwritten.
    if (cellIndex < 0 || cellIndex >= n)
        cellIndex = 0;
    steps = 0;
    if (n == 0)
        return;
    int previous = -1, beforePrevious = -1;
    while (true)
    {
        const Tetrahedron& cell = cells[cellIndex];
        if (!CellWeightsOfPoint(*this, cell, p, weights, t))
        {
            // A damaged cell ends the walk; it lends no light.
            weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            return;
        }
        // Zero counts as inside, so a point on a shared face stays with whichever cell the walk
        // reaches first.
        if (weights.x >= 0.0f && weights.y >= 0.0f && weights.z >= 0.0f && weights.w >= 0.0f)
            return;
        // Rounding can put a point near a shared face outside both cells. On a path A, B, A the
        // walk stops at the second A and keeps its weights, even with a negative one.
        if (cellIndex == beforePrevious)
            return;
        beforePrevious = previous;
        previous = cellIndex;
        int next;
        // Leaves through the face opposite the corner with the lowest weight. The comparisons are
        // strict, so a tie goes to the later corner: (-0.2, 0.5, 0.9, -0.2) takes neighbors[3].
        if (weights.x < weights.y && weights.x < weights.z && weights.x < weights.w)
            next = cell.neighbors[0];
        else if (weights.y < weights.z && weights.y < weights.w)
            next = cell.neighbors[1];
        else if (weights.z < weights.w)
            next = cell.neighbors[2];
        else
            next = cell.neighbors[3];
        // A neighbour outside the cells ends the walk in the cell evaluated last.
        if (next < 0 || next >= n)
            return;
        cellIndex = next;
        if (++steps >= n)
            return;
    }
}

void LightProbes::InterpolateLightProbeCoefficients(int cellIndex, const Vector4f& weights, float realtimeWeight, SphericalHarmonicsL2& probe) const
{
    const dynamic_array<Tetrahedron>& cells = m_Data.m_Tetrahedralization.m_Tetrahedra;
    if (cellIndex < 0 || size_t(cellIndex) >= cells.size())
        return;
    const Tetrahedron& cell = cells[cellIndex];
    const int cornerCount = cell.indices[3] >= 0 ? 4 : 3;
    const float w[4] = { weights.x, weights.y, weights.z, weights.w };
    for (int i = 0; i < cornerCount; ++i)
    {
        SphericalHarmonicsL2 corner;
        // A negative index reads as one past every array and contributes nothing.
        GetCombinedProbe(unsigned(cell.indices[i]), realtimeWeight, corner);
        probe.AddWeighted(corner, w[i]);
    }
    // The corners are summed in linear space and the whole probe is converted once, so anything it
    // held before the call would be converted too.
    if (GetActiveColorSpace() == kGammaColorSpace)
        probe.LinearToGammaSpace();
}

void LightProbes::GetInterpolatedLightProbe(const Vector3f& p, float realtimeWeight, int& cellIndex, Vector4f& weights, float& t,
                                            SphericalHarmonicsL2& probe) const
{
    probe.SetZero();
    const int n = int(m_Data.m_Tetrahedralization.m_Tetrahedra.size());
    if (n > 0 && m_Data.GetNumProbes() > 0)
    {
        int steps = 0;
        m_Data.GetLightProbeInterpolationWeights(p, cellIndex, weights, t, steps);
        if (cellIndex >= 0 && cellIndex < n)
            InterpolateLightProbeCoefficients(cellIndex, weights, realtimeWeight, probe);
        return;
    }
    // -1 tells the caller that no cell was found; t is not written on this path.
    cellIndex = -1;
    weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void LightProbes::GetInterpolatedLightProbe(const Vector3f& p, const BaseRenderer* renderer, SphericalHarmonicsL2& probe) const
{
    int cellIndex = renderer != nullptr ? renderer->GetLightProbeIndex() : -1;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const float realtimeWeight = settings != nullptr ? settings->GetGISettings().m_IndirectOutputScale : 1.0f;
    Vector4f weights;
    float t;
    GetInterpolatedLightProbe(p, realtimeWeight, cellIndex, weights, t, probe);
}
