#include "Runtime/AI/Internal/Obstacles/DynamicMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    const uint16_t kNone = 0xFFFF;

    // Positive where consecutive corners a, b, c turn the way polygons are wound.
    float AreaSign(const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    }

    bool SamePoint(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

    float SqrDistance(const Vector3f& a, const Vector3f& b)
    {
        const Vector3f d = a - b;
        return d.x * d.x + d.y * d.y + d.z * d.z;
    }

    // A triangle whose corners span no area is left out.
    bool Emit(dynamic_array<DynamicMesh::Outline>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        const Vector3f n = Cross(b - a, c - a);
        if (n.x * n.x + n.y * n.y + n.z * n.z == 0.0f)
            return false;
        DynamicMesh::Outline& t = out.emplace_back();
        t.v[0] = a;
        t.v[1] = b;
        t.v[2] = c;
        t.count = 3;
        return true;
    }
}

template<>
int VertexWelder<2048>::Hash(int x, int y, int z)
{
    return int((unsigned(x) * 835u + unsigned(y) * 65u + unsigned(z) * 799u) & 2047u);
}

template<>
int VertexWelder<64>::Hash(int x, int y, int z)
{
    return int((unsigned(x) * 3u + unsigned(y) + unsigned(z) * 31u) & 63u);
}

template<int N>
VertexWelder<N>::VertexWelder(dynamic_array<Vector3f>& vertices, float radius)
    : m_Radius(radius), m_Vertices(vertices), m_Next(kMemTempAlloc)
{
    std::fill(m_Buckets, m_Buckets + N, -1);
}

template<int N>
void VertexWelder<N>::Clear()
{
    m_Vertices.resize_uninitialized(0);
    m_Next.resize_uninitialized(0);
    std::fill(m_Buckets, m_Buckets + N, -1);
}

template<int N>
void VertexWelder<N>::Link(int index)
{
    const Vector3f& p = m_Vertices[index];
    const int bucket = Hash(Cell(p.x), Cell(p.y), Cell(p.z));
    if (int(m_Next.size()) <= index)
        m_Next.resize_uninitialized(size_t(index) + 1, true);
    m_Next[index] = m_Buckets[bucket];
    m_Buckets[bucket] = index;
}

template<int N>
int VertexWelder<N>::Add(const Vector3f& p)
{
    m_Vertices.push_back(p);
    const int index = int(m_Vertices.size()) - 1;
    Link(index);
    return index;
}

template<int N>
int VertexWelder<N>::AddUnique(const Vector3f& p)
{
    const float radiusSqr = m_Radius * m_Radius;
    const int x0 = Cell(p.x - m_Radius), x1 = Cell(p.x + m_Radius);
    const int y0 = Cell(p.y - m_Radius), y1 = Cell(p.y + m_Radius);
    const int z0 = Cell(p.z - m_Radius), z1 = Cell(p.z + m_Radius);
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int i = m_Buckets[Hash(x, y, z)]; i != -1; i = m_Next[i])
                    if (SqrDistance(m_Vertices[i], p) < radiusSqr)
                        return i;
    return Add(p);
}

template class VertexWelder<2048>;
template class VertexWelder<64>;

DynamicMesh::DynamicMesh(float epsilon)
    : m_Polygons(kMemTempAlloc), m_Vertices(kMemTempAlloc), m_PolygonData(kMemTempAlloc), m_Welder(m_Vertices, epsilon), m_Epsilon(epsilon)
{
}

void DynamicMesh::Reserve(int vertexCapacity, int polygonCapacity)
{
    m_Vertices.reserve(size_t(vertexCapacity));
    m_Polygons.reserve(size_t(polygonCapacity));
    m_PolygonData.reserve(size_t(polygonCapacity));
}

void DynamicMesh::AddVertex(const Vector3f& v)
{
    m_Welder.Add(v);
}

void DynamicMesh::AddPolygon(const uint16_t* vertexIndices, int data, int count)
{
    Poly poly;
    std::memset(&poly, 0, sizeof(poly));
    std::copy(vertexIndices, vertexIndices + count, poly.verts);
    poly.vertCount = uint8_t(count);
    m_Polygons.push_back(poly);
    m_PolygonData.push_back(data);
}

void DynamicMesh::AddPolygon(const Vector3f* positions, int count, int data, unsigned int flag)
{
    Outline outline;
    outline.count = count;
    std::copy(positions, positions + count, outline.v);
    m_Polygons.push_back(CreatePolygon(outline, flag));
    m_PolygonData.push_back(data);
}

void DynamicMesh::Intersection(Vector3f* verts, int& count, uint8_t* tags, const Plane* planes, int planeCount) const
{
    float dist[kMaxClipVertices];
    Vector3f clipped[kMaxClipVertices];
    uint8_t clippedTags[kMaxClipVertices];
    for (int i = 0; i < count; ++i)
        tags[i] = uint8_t(i);
    for (int k = 0; k < planeCount; ++k)
    {
        float lowest = 0.0f, highest = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            float d = planes[k].GetDistanceToPoint(verts[i]);
            if (std::fabs(d) < m_Epsilon)
                d = 0.0f;
            dist[i] = d;
            lowest = i == 0 ? d : std::min(lowest, d);
            highest = i == 0 ? d : std::max(highest, d);
        }
        if (highest < 0.0f)
            continue;
        if (lowest > 0.0f)
        {
            count = 0;
            return;
        }
        if (count == 1)
            continue;
        int n = 0;
        // A convex polygon gains at most one corner a plane; the guard keeps rounding from
        // ever writing past the buffers.
        for (int cur = 0, prev = count - 1; cur < count && n + 2 <= kMaxClipVertices; prev = cur++)
        {
            const float dp = dist[prev], dc = dist[cur];
            if (dp > 0.0f && dc < 0.0f)
            {
                const float t = -dc / (dp - dc);
                clipped[n] = verts[prev] * t + verts[cur] * (1.0f - t);
                clippedTags[n++] = uint8_t(0x80 | k);
            }
            else if (dp < 0.0f && dc > 0.0f)
            {
                const float t = -dp / (dc - dp);
                clipped[n] = verts[prev] * (1.0f - t) + verts[cur] * t;
                clippedTags[n++] = tags[cur];
            }
            if (dc <= 0.0f)
            {
                clipped[n] = verts[cur];
                clippedTags[n++] = dp > 0.0f && dc == 0.0f ? uint8_t(0x80 | k) : tags[cur];
            }
        }
        count = n;
        std::copy(clipped, clipped + n, verts);
        std::copy(clippedTags, clippedTags + n, tags);
    }
}

void DynamicMesh::Subtract(dynamic_array<Outline>& out, const Vector3f* poly, int n, const Vector3f* inside, int m, const uint8_t* tags,
                           const Plane* planes) const
{
    out.resize_uninitialized(0);
    bool used[kMaxVertices] = {};
    for (int i = 0; i < m; ++i)
        if ((tags[i] & 0x80) == 0)
            used[tags[i]] = true;
    if (m == 1)
    {
        for (int i = 0; i < n; ++i)
            if (!used[i])
                Emit(out, inside[0], poly[i], poly[(i + 1) % n]);
        return;
    }
    int first[kMaxClipVertices], last[kMaxClipVertices];
    std::fill(first, first + m, -1);
    std::fill(last, last + m, -1);
    for (int i = 0; i < m; ++i)
    {
        if ((tags[i] & 0x80) == 0)
            continue;
        const Plane& plane = planes[tags[i] & 0x7F];
        int farthest = -1;
        float farthestDistance = m_Epsilon;
        for (int h = 0; h < n; ++h)
        {
            const float d = plane.GetDistanceToPoint(poly[h]);
            if (d > farthestDistance)
            {
                farthest = h;
                farthestDistance = d;
            }
        }
        if (farthest == -1)
            continue;
        const int before = (i + m - 1) % m;
        first[i] = farthest;
        last[before] = farthest;
        Emit(out, inside[i], inside[before], poly[farthest]);
    }
    for (int j = 0; j < m; ++j)
    {
        if (first[j] != -1)
        {
            for (int g = first[j]; g != last[j];)
            {
                const int next = (g + 1) % n;
                if (used[next] || !Emit(out, inside[j], poly[g], poly[next]))
                    break;
                used[next] = true;
                g = next;
            }
        }
        if (last[j] != -1)
        {
            for (int g = last[j]; g != first[j] && !used[g];)
            {
                const int before = (g + n - 1) % n;
                if (!Emit(out, inside[j], poly[before], poly[g]))
                    break;
                used[g] = true;
                g = before;
            }
        }
    }
}

bool DynamicMesh::MergePolygons(Outline& out, const Outline& a, const Outline& b)
{
    out.count = 0;
    const int na = a.count, nb = b.count;
    if (na < 3 || nb < 3 || na + nb - 2 > kMaxVertices)
        return false;
    int ia = -1, ib = -1;
    for (int i = 0; i < na && ia == -1; ++i)
        for (int j = 0; j < nb; ++j)
            if (SamePoint(a.v[i], b.v[(j + 1) % nb]) && SamePoint(a.v[(i + 1) % na], b.v[j]))
            {
                ia = i;
                ib = j;
                break;
            }
    if (ia == -1)
        return false;
    if (AreaSign(a.v[(ia + na - 1) % na], a.v[ia], b.v[(ib + 2) % nb]) <= 0.0f)
        return false;
    if (AreaSign(b.v[(ib + nb - 1) % nb], a.v[(ia + 1) % na], a.v[(ia + 2) % na]) <= 0.0f)
        return false;
    Outline merged;
    merged.count = 0;
    for (int k = 1; k < na; ++k)
        merged.v[merged.count++] = a.v[(ia + k) % na];
    for (int k = 1; k < nb; ++k)
        merged.v[merged.count++] = b.v[(ib + 1 + k - 1) % nb];
    for (int k = 0; k < merged.count; ++k)
    {
        const Vector3f& prev = merged.v[(k + merged.count - 1) % merged.count];
        const Vector3f& next = merged.v[(k + 1) % merged.count];
        if (AreaSign(prev, merged.v[k], next) <= 0.01f)
            return false;
    }
    out = merged;
    return true;
}

void DynamicMesh::MergePolygons(dynamic_array<Outline>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        Outline current = pieces[i];
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            Outline merged;
            if (MergePolygons(merged, current, pieces[j]))
            {
                current = merged;
                pieces.erase(pieces.begin() + j);
            }
        }
        pieces[i] = current;
    }
}

template<class Applies>
bool DynamicMesh::ClipPolysBy(const Plane* planes, int planeCount, Applies applies)
{
    if (planeCount == 0 || planeCount > kMaxHullPlanes)
        return false;
    bool cut = false;
    dynamic_array<Outline> pieces(kMemTempAlloc);
    pieces.reserve(12);
    Vector3f poly[kMaxVertices];
    Vector3f inside[kMaxClipVertices];
    uint8_t tags[kMaxClipVertices];
    const int count = int(m_Polygons.size());
    int front = 0;
    for (int j = 0; j < count; ++j)
    {
        const int data = m_PolygonData[j];
        if (!applies(data))
            continue;
        const Poly& source = m_Polygons[j];
        const int n = source.vertCount;
        for (int k = 0; k < n; ++k)
            poly[k] = m_Vertices[source.verts[k]];
        int m = n;
        std::copy(poly, poly + n, inside);
        Intersection(inside, m, tags, planes, planeCount);
        if (m == 0)
            continue;
        Subtract(pieces, poly, n, inside, m, tags, planes);
        MergePolygons(pieces);
        if (front != j)
        {
            m_Polygons[j] = m_Polygons[front];
            m_PolygonData[j] = m_PolygonData[front];
        }
        ++front;
        for (const Outline& piece : pieces)
            AddPolygon(piece.v, piece.count, data, 1);
        cut = true;
    }
    if (front > 0)
    {
        m_Polygons.erase(m_Polygons.begin(), m_Polygons.begin() + front);
        m_PolygonData.erase(m_PolygonData.begin(), m_PolygonData.begin() + front);
    }
    return cut;
}

bool DynamicMesh::ClipPolys(const dynamic_array<dynamic_array<Plane> >& hulls)
{
    bool cut = false;
    for (const dynamic_array<Plane>& hull : hulls)
        cut = ClipPolysBy(hull.data(), int(hull.size()), [](int) { return true; }) || cut;
    return cut;
}

bool DynamicMesh::ClipPolys(const dynamic_array<DetailHull>& hulls)
{
    bool cut = false;
    for (const DetailHull& hull : hulls)
    {
        const dynamic_array<int>& listed = hull.polygons;
        cut = ClipPolysBy(hull.planes.data(), int(hull.planes.size()),
                          [&](int data) { return std::find(listed.begin(), listed.end(), data) != listed.end(); }) || cut;
    }
    return cut;
}

DynamicMesh::Poly DynamicMesh::CreatePolygon(const Outline& outline, unsigned int flag)
{
    Poly poly;
    std::memset(&poly, 0, sizeof(poly));
    for (int i = 0; i < outline.count; ++i)
        poly.verts[i] = uint16_t(m_Welder.AddUnique(outline.v[i]));
    poly.vertCount = uint8_t(outline.count);
    poly.isNew = uint8_t(flag);
    return poly;
}

void DynamicMesh::FromPoly(Outline& out, const Poly& poly) const
{
    out.count = poly.vertCount;
    for (int i = 0; i < poly.vertCount; ++i)
        out.v[i] = m_Vertices[poly.verts[i]];
}

void DynamicMesh::MergePolygons()
{
    for (size_t e = 0; e < m_Polygons.size(); ++e)
    {
        Outline current;
        FromPoly(current, m_Polygons[e]);
        for (size_t i = m_Polygons.size() - 1; i > e && current.count < kMaxVertices; --i)
        {
            if (m_PolygonData[i] != m_PolygonData[e])
                continue;
            Outline other, merged;
            FromPoly(other, m_Polygons[i]);
            if (!MergePolygons(merged, current, other))
                continue;
            current = merged;
            m_Polygons.erase(m_Polygons.begin() + i);
            m_PolygonData.erase(m_PolygonData.begin() + i);
        }
        m_Polygons[e] = CreatePolygon(current, 1);
    }
}

void DynamicMesh::CollapseEdge(int from, int to)
{
    for (Poly& poly : m_Polygons)
        for (int k = 0; k < poly.vertCount; ++k)
            if (poly.verts[k] == from)
                poly.verts[k] = uint16_t(to);
}

void DynamicMesh::RemovePolygonUnordered(int index)
{
    const size_t last = m_Polygons.size() - 1;
    m_Polygons[index] = m_Polygons[last];
    m_PolygonData[index] = m_PolygonData[last];
    m_Polygons.resize_uninitialized(last);
    m_PolygonData.resize_uninitialized(last);
}

void DynamicMesh::CollapsePolygonUnordered(int index)
{
    float lengths[kMaxVertices];
    int count = m_Polygons[index].vertCount;
    for (int k = 0; k < count; ++k)
    {
        const Poly& poly = m_Polygons[index];
        lengths[k] = SqrDistance(m_Vertices[poly.verts[k]], m_Vertices[poly.verts[(k + 1) % count]]);
    }
    while (count > 2)
    {
        const int shortest = int(std::min_element(lengths, lengths + count) - lengths);
        Poly& poly = m_Polygons[index];
        CollapseEdge(poly.verts[shortest], poly.verts[(shortest + 1) % count]);
        for (int k = shortest; k + 1 < count; ++k)
        {
            poly.verts[k] = poly.verts[k + 1];
            lengths[k] = lengths[k + 1];
        }
        --count;
        poly.vertCount = uint8_t(count);
    }
    RemovePolygonUnordered(index);
}

void DynamicMesh::RemoveDegeneratePolygons()
{
    const float scale = 0.01f * m_Epsilon;
    for (int i = 0; i < int(m_Polygons.size());)
    {
        const Poly& poly = m_Polygons[i];
        const int n = poly.vertCount;
        bool degenerate = n < 3;
        if (!degenerate)
        {
            const Vector3f& apex = m_Vertices[poly.verts[0]];
            float area = 0.0f, maxDistSqr = 0.0f;
            for (int k = 1; k + 1 < n; ++k)
                area += AreaSign(apex, m_Vertices[poly.verts[k]], m_Vertices[poly.verts[k + 1]]);
            for (int k = 1; k < n; ++k)
                maxDistSqr = std::max(maxDistSqr, SqrDistance(apex, m_Vertices[poly.verts[k]]));
            degenerate = area <= 0.0f || area * area <= scale * scale * maxDistSqr;
        }
        if (degenerate)
            CollapsePolygonUnordered(i);
        else
            ++i;
    }
}

void DynamicMesh::RemoveDegenerateEdges()
{
    for (int i = 0; i < int(m_Polygons.size());)
    {
        Poly& poly = m_Polygons[i];
        int n = poly.vertCount;
        for (int k = 0; k < n && n > 1;)
        {
            const int next = (k + 1) % n;
            if (poly.verts[k] != poly.verts[next])
            {
                ++k;
                continue;
            }
            // Of the pair the later is dropped; across the wrap, the last.
            const int drop = next == 0 ? k : next;
            for (int j = drop; j + 1 < n; ++j)
                poly.verts[j] = poly.verts[j + 1];
            --n;
        }
        poly.vertCount = uint8_t(n);
        if (n <= 2)
            RemovePolygonUnordered(i);
        else
            ++i;
    }
}

void DynamicMesh::RemoveUnusedVertices()
{
    dynamic_array<int> remap(m_Vertices.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> used(kMemTempAlloc);
    used.reserve(m_Vertices.size());
    for (Poly& poly : m_Polygons)
        for (int k = 0; k < poly.vertCount; ++k)
        {
            int& to = remap[poly.verts[k]];
            if (to == -1)
            {
                to = int(used.size());
                used.push_back(m_Vertices[poly.verts[k]]);
            }
            poly.verts[k] = uint16_t(to);
        }
    m_Vertices.assign(used.begin(), used.end());
}

void DynamicMesh::ConnectPolygons()
{
    const size_t polyCount = m_Polygons.size();
    dynamic_array<Edge> edges(kMemTempAlloc);
    edges.reserve(polyCount * kMaxVertices);
    // Chains of edges by their lower vertex, -1 ended.
    dynamic_array<int> firstEdge(m_Vertices.size(), -1, kMemTempAlloc);
    dynamic_array<int> nextEdge(polyCount * kMaxVertices, -1, kMemTempAlloc);
    for (size_t i = 0; i < polyCount; ++i)
    {
        const Poly& poly = m_Polygons[i];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const uint16_t v0 = poly.verts[k], v1 = poly.verts[(k + 1) % poly.vertCount];
            if (v0 >= v1)
                continue;
            const int e = int(edges.size());
            edges.push_back(Edge{ { v0, v1 }, { uint16_t(i), kNone }, { uint16_t(k), kNone } });
            nextEdge[e] = firstEdge[v0];
            firstEdge[v0] = e;
        }
    }
    for (size_t i = 0; i < polyCount; ++i)
    {
        const Poly& poly = m_Polygons[i];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const uint16_t v0 = poly.verts[k], v1 = poly.verts[(k + 1) % poly.vertCount];
            if (v0 <= v1)
                continue;
            for (int e = firstEdge[v1]; e != -1; e = nextEdge[e])
                if (edges[e].vert[1] == v0)
                {
                    edges[e].poly[1] = uint16_t(i);
                    edges[e].polyEdge[1] = uint16_t(k);
                    break;
                }
        }
    }
    for (const Edge& e : edges)
    {
        if (e.poly[1] == kNone)
            continue;
        m_Polygons[e.poly[0]].neis[e.polyEdge[0]] = uint16_t(e.poly[1] + 1);
        m_Polygons[e.poly[1]].neis[e.polyEdge[1]] = uint16_t(e.poly[0] + 1);
    }
}

void DynamicMesh::FindNeighbors()
{
    RemoveDegeneratePolygons();
    RemoveDegenerateEdges();
    RemoveUnusedVertices();
    ConnectPolygons();
}
