/*
 * Keeps a 2D outline as a list of point paths and answers nearest-point and nearest-edge queries
 * on it. Paths come from the default square, another polygon, a sprite's traced outline or
 * caller-supplied points, and all of these end up in m_Paths, the only state and the only thing
 * serialized. The closing edge of a path is never stored as a repeated point; GetNearestEdge
 * derives it by wrapping the index.
 */
#include "Runtime/Graphics/Polygon2D.h"

#include <cmath>
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

Polygon2D::Polygon2D()
{
    Reset();
}

void Polygon2D::Reset()
{
    m_Paths.clear();
    TPath square(kMemDynamicArray);
    square.reserve(4);
    square.push_back(Vector2f(-1.0f, -1.0f));
    square.push_back(Vector2f(-1.0f, 1.0f));
    square.push_back(Vector2f(1.0f, 1.0f));
    square.push_back(Vector2f(1.0f, -1.0f));
    m_Paths.push_back(std::move(square));
}

void Polygon2D::CopyFrom(const Polygon2D& other)
{
    // Matching the path count first gives every index in the loop a destination, and drops surplus
    // paths.
    SetPathCount(other.GetPathCount());
    for (int i = 0; i < other.GetPathCount(); ++i)
        m_Paths[size_t(i)].assign(other.m_Paths[size_t(i)].begin(), other.m_Paths[size_t(i)].end());
}

void Polygon2D::GenerateFrom(Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection)
{
    m_Paths.clear();
    // Not the sprite's own extrude: the outline hugs the opaque pixels.
    sprite.GenerateOutline(detail, alphaTolerance, holeDetection, m_Paths, 0);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (TPath& path : m_Paths)
        for (Vector2f& p : path)
            p += offset;
}

// Compares squared distances and takes one root at the end. The output arguments stay untouched
// when false is returned.
bool Polygon2D::GetNearestPoint(const Vector2f& point, int& pathIndex, int& pointIndex, float& distance) const
{
    bool found = false;
    float best = 0.0f;
    for (size_t i = 0; i < m_Paths.size(); ++i)
        for (size_t j = 0; j < m_Paths[i].size(); ++j)
        {
            const Vector2f d = m_Paths[i][j] - point;
            const float squared = d.x * d.x + d.y * d.y;
            if (!found || squared < best)
            {
                found = true;
                best = squared;
                pathIndex = int(i);
                pointIndex = int(j);
            }
        }
    if (found)
        distance = std::sqrt(best);
    return found;
}

bool Polygon2D::GetNearestEdge(const Vector2f& point, int& pathIndex, int& edgeStart, int& edgeEnd, float& distance, bool closed) const
{
    bool found = false;
    float best = 0.0f;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const TPath& path = m_Paths[i];
        const size_t n = path.size();
        // Four points give 4 edges closed and 3 open. The n > 0 test keeps the unsigned n - 1 from
        // wrapping on an empty path.
        const size_t edges = closed ? n : (n > 0 ? n - 1 : 0);
        for (size_t j = 0; j < edges; ++j)
        {
            const Vector2f& a = path[j];
            const Vector2f& b = path[(j + 1) % n];
            const Vector2f d = b - a;
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            // A near-zero edge is not normalized, which avoids dividing by zero; the clamp on t
            // then keeps the result next to a.
            const Vector2f direction = length > 1e-5f ? d * (1.0f / length) : d;
            float t = (point.x - a.x) * direction.x + (point.y - a.y) * direction.y;
            // Clamping keeps the projection on the segment: for a = (0,0), b = (4,0) and point
            // (5,3), t drops from 5 to 4, so the distance is measured to b.
            t = t < 0.0f ? 0.0f : (t > length ? length : t);
            const Vector2f nearest = a + direction * t - point;
            const float reach = std::sqrt(nearest.x * nearest.x + nearest.y * nearest.y);
            if (!found || reach < best)
            {
                found = true;
                best = reach;
                pathIndex = int(i);
                edgeStart = int(j);
                edgeEnd = int((j + 1) % n);
            }
        }
    }
    if (found)
        distance = best;
    return found;
}

void Polygon2D::SetPathCount(int count)
{
    // A negative count would turn into a huge size_t in the cast below.
    if (count < 0)
        count = 0;
    m_Paths.resize(static_cast<size_t>(count), TPath(kMemDynamicArray));
}

void Polygon2D::SetPath(int index, const Vector2f* points, int count)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.push_back(TPath(kMemDynamicArray));
    if (index < 0 || index >= GetPathCount())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    TPath& path = m_Paths[index];
    path.clear();
    // Null points or a non-positive count leave the path empty but in place, so the indices of
    // later paths do not shift.
    if (points != nullptr && count > 0)
        path.assign(points, points + count);
}

void Polygon2D::SetPoints(const Vector2f* points, int count)
{
    m_Paths.clear();
    TPath path(kMemPhysics);
    if (points != nullptr && count > 0)
        path.assign(points, points + count);
    // Pushed even when empty, so the path count is 1 afterwards, unlike after Clear.
    m_Paths.push_back(std::move(path));
}

int Polygon2D::GetTotalPointCount() const
{
    int total = 0;
    for (const TPath& path : m_Paths)
        total += static_cast<int>(path.size());
    return total;
}

template<class TransferFunction>
void Polygon2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Paths, "m_Paths");
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Polygon2D)
