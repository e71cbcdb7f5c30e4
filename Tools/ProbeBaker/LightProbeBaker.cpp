/*
 * Turns probe positions and a ready tetrahedralisation into light probe data: inner cells with
 * inverse matrices and neighbours, followed by one open cell for each outside face. Inner cells
 * are built first and their faces matched to find neighbours; faces left unmatched form the hull.
 * Hull normals are then summed into a ray per probe, and the rays shape the outer cells. A helper
 * produces a box layout that can serve as input.
 */
#include "Tools/ProbeBaker/LightProbeBaker.h"
#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    // Corner numbers are sorted so that a face or edge gets the same key from whichever cell or
    // winding it is reached.
    typedef std::array<int, 3> FaceKey;
    typedef std::array<int, 2> EdgeKey;

    FaceKey SortedFace(int a, int b, int c)
    {
        FaceKey key = { a, b, c };
        std::sort(key.begin(), key.end());
        return key;
    }
    EdgeKey SortedEdge(int a, int b) { return a < b ? EdgeKey{ a, b } : EdgeKey{ b, a }; }

    // A zero vector comes back unchanged instead of dividing by zero; probes off the hull rely on
    // this, as their ray sum stays zero.
    Vector3f Normalized(const Vector3f& v)
    {
        const float length = std::sqrt(Dot(v, v));
        return length > 0.0f ? v * (1.0f / length) : v;
    }

    // Inverse of the matrix with columns c0, c1, c2; false when it is singular.
    bool InvertColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2, double inverse[3][3])
    {
        const double m[3][3] = { { c0.x, c1.x, c2.x }, { c0.y, c1.y, c2.y }, { c0.z, c1.z, c2.z } };
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        // The determinant is six times the tetrahedron's signed volume, so the limit is absolute,
        // not relative to size: three perpendicular edges of 0.00005 give 1.25e-13 and are
        // refused.
        if (std::fabs(det) < 1e-12)
            return false;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // Taking the indices cyclically builds the cofactor's sign in, so no separate
                // alternation is needed; rows follow c and columns follow r because the inverse
                // uses the transposed cofactors.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1i = (r + 1) % 3, c2i = (r + 2) % 3;
                inverse[r][c] = (m[r1][c1i] * m[r2][c2i] - m[r1][c2i] * m[r2][c1i]) / det;
            }
        return true;
    }

    struct HullFace
    {
        int corners[3];
        int innerCell;
    };
}

// Returns false for a corner index out of range or a flat tetrahedron, both found before data is
// touched, so a failed bake leaves it as it was. A face may belong to at most two tetrahedra.
bool BakeLightProbeData(const std::vector<Vector3f>& positions, const std::vector<std::array<int, 4> >& tetrahedra,
                        LightProbes::LightProbeData& data)
{
    const int probeCount = int(positions.size());
    const int innerCount = int(tetrahedra.size());
    std::vector<Tetrahedron> cells(innerCount);
    std::map<FaceKey, std::vector<std::pair<int, int> > > faces; // face -> (cell, opposite corner)
    for (int k = 0; k < innerCount; ++k)
    {
        const std::array<int, 4>& tet = tetrahedra[k];
        for (int i = 0; i < 4; ++i)
            if (tet[i] < 0 || tet[i] >= probeCount)
                return false;
        const Vector3f& p3 = positions[tet[3]];
        double inverse[3][3];
        // With the last corner as origin, the inverse times (p - p3) gives the weights of corners
        // 0 to 2; the fourth weight is one minus their sum.
        if (!InvertColumns(positions[tet[0]] - p3, positions[tet[1]] - p3, positions[tet[2]] - p3, inverse))
            return false;
        Tetrahedron& cell = cells[k];
        for (int i = 0; i < 4; ++i)
            cell.indices[i] = tet[i];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                cell.matrix.Get(r, c) = float(inverse[r][c]);
        // Slot i stands for the face opposite corner i, the same numbering the neighbours use.
        for (int i = 0; i < 4; ++i)
            faces[SortedFace(tet[(i + 1) % 4], tet[(i + 2) % 4], tet[(i + 3) % 4])].push_back(std::make_pair(k, i));
    }

    // Link inner cells, and collect the outside faces, oriented so that
    // (C - A) x (B - A) points away from the cell.
    std::vector<HullFace> hull;
    for (const auto& entry : faces)
    {
        const std::vector<std::pair<int, int> >& users = entry.second;
        if (users.size() == 2)
        {
            cells[users[0].first].neighbors[users[0].second] = users[1].first;
            cells[users[1].first].neighbors[users[1].second] = users[0].first;
            continue;
        }
        const int k = users[0].first, opposite = users[0].second;
        const std::array<int, 4>& tet = tetrahedra[k];
        HullFace face;
        face.corners[0] = tet[(opposite + 1) % 4];
        face.corners[1] = tet[(opposite + 2) % 4];
        face.corners[2] = tet[(opposite + 3) % 4];
        face.innerCell = k;
        const Vector3f& a = positions[face.corners[0]];
        const Vector3f outward = Cross(positions[face.corners[2]] - a, positions[face.corners[1]] - a);
        // The opposite corner lies inside, so a positive product means the normal points inwards;
        // swapping two corners turns it round.
        if (Dot(outward, positions[tet[opposite]] - a) > 0.0f)
            std::swap(face.corners[1], face.corners[2]);
        // The outer cell does not exist yet, but its index is known: outer cells are appended
        // later in hull order. With 6 inner cells, hull face 0 becomes cell 6.
        cells[k].neighbors[opposite] = innerCount + int(hull.size());
        hull.push_back(face);
    }

    std::vector<Vector3f> rays(probeCount, Vector3f(0.0f, 0.0f, 0.0f));
    std::map<EdgeKey, std::vector<std::pair<int, int> > > edges; // edge -> (hull face, opposite corner)
    for (size_t h = 0; h < hull.size(); ++h)
    {
        const int* c = hull[h].corners;
        // Unit normals give each face the same weight at its corners, whatever its area.
        const Vector3f normal = Normalized(Cross(positions[c[2]] - positions[c[0]], positions[c[1]] - positions[c[0]]));
        for (int i = 0; i < 3; ++i)
        {
            rays[c[i]] += normal;
            edges[SortedEdge(c[(i + 1) % 3], c[(i + 2) % 3])].push_back(std::make_pair(int(h), i));
        }
    }
    for (Vector3f& ray : rays)
        ray = Normalized(ray);

    for (size_t h = 0; h < hull.size(); ++h)
    {
        const HullFace& face = hull[h];
        Tetrahedron cell;
        for (int i = 0; i < 3; ++i)
            cell.indices[i] = face.corners[i];
        // In an outer cell slot 3 leads back inside, while slots 0 to 2 lead to the outer cells
        // across the edge opposite that corner.
        cell.neighbors[3] = face.innerCell;
        for (int i = 0; i < 3; ++i)
        {
            const std::vector<std::pair<int, int> >& users = edges[SortedEdge(face.corners[(i + 1) % 3], face.corners[(i + 2) % 3])];
            for (const std::pair<int, int>& user : users)
                if (user.first != int(h))
                    cell.neighbors[i] = innerCount + user.first;
        }
        // The point lies on the swept triangle when (p - A(t)) . ((B(t) - A(t)) x (C(t) - A(t))) = 0.
        const Vector3f& a = positions[face.corners[0]];
        const Vector3f& ra = rays[face.corners[0]];
        const Vector3f u0 = positions[face.corners[1]] - a, u1 = rays[face.corners[1]] - ra;
        const Vector3f v0 = positions[face.corners[2]] - a, v1 = rays[face.corners[2]] - ra;
        // Each corner moves as A(t) = a + t * ra, so the edge vectors are u0 + t * u1 and v0 + t *
        // v1, and their cross product is n0 + t * n1 + t^2 * n2.
        const Vector3f n0 = Cross(u0, v0), n1 = Cross(u0, v1) + Cross(u1, v0), n2 = Cross(u1, v1);
        // Coefficient of t^k as (normal, constant) for p . normal + constant.
        const Vector3f normals[3] = { n0, n1, n2 };
        const float constants[3] = { -Dot(a, n0), -Dot(a, n1) - Dot(ra, n0), -Dot(a, n2) - Dot(ra, n1) };
        const float cubic = -Dot(ra, n2);
        // Rows hold the t^2, t^1 and t^0 coefficients, monic for the cubic form.
        const bool useCubic = std::fabs(cubic) > 1e-6f;
        // The fourth index marks the kind of outer cell: -1 for a cubic, -2 for lower degree.
        // Three equal rays make u1 and v1 zero, so n1, n2 and the cubic term vanish and -2 is
        // stored. Dividing by the near-zero cubic term would blow the coefficients up, hence the
        // scale of 1 there.
        cell.indices[3] = useCubic ? -1 : -2;
        const float scale = useCubic ? 1.0f / cubic : 1.0f;
        for (int row = 0; row < 3; ++row)
        {
            const int power = 2 - row;
            cell.matrix.Get(row, 0) = normals[power].x * scale;
            cell.matrix.Get(row, 1) = normals[power].y * scale;
            cell.matrix.Get(row, 2) = normals[power].z * scale;
            cell.matrix.Get(row, 3) = constants[power] * scale;
        }
        cells.push_back(cell);
    }

    data.m_Tetrahedralization.SetTetrahedra(cells.data(), cells.data() + cells.size());
    data.m_Tetrahedralization.SetHullRays(rays.data(), rays.data() + rays.size());
    data.m_Positions.assign(positions.begin(), positions.end());
    data.m_ProbeSets.clear();
    ProbeSetIndex set;
    // One set spans all the probes.
    set.m_Offset = 0;
    set.m_Size = probeCount;
    data.m_ProbeSets.push_back(set);
    return true;
}

// Bits 0, 1 and 2 of a corner number choose the maximum in x, y and z: corner 5 has maximum x,
// minimum y and maximum z. Around the diagonal the other corners run 1, 3, 2, 6, 4, 5, one bit
// changing per step, so consecutive tetrahedra share a face. A box with no extent along an axis
// gives flat tetrahedra, which the bake refuses.
void MakeLightProbeBoxLayout(const Vector3f& minimum, const Vector3f& maximum, std::vector<Vector3f>& positions,
                             std::vector<std::array<int, 4> >& tetrahedra)
{
    positions.clear();
    for (int i = 0; i < 8; ++i)
        positions.push_back(Vector3f((i & 1) ? maximum.x : minimum.x, (i & 2) ? maximum.y : minimum.y, (i & 4) ? maximum.z : minimum.z));
    // Six tetrahedra around the diagonal from corner 0 to corner 7.
    tetrahedra = { { 0, 1, 3, 7 }, { 0, 3, 2, 7 }, { 0, 2, 6, 7 }, { 0, 6, 4, 7 }, { 0, 4, 5, 7 }, { 0, 5, 1, 7 } };
}
