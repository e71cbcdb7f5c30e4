#pragma once

// What navigation queries hand back to scripts and agents: the hit record of point
// queries and raycasts, a computed polygon path with its end points and status, and
// the triangles of the whole loaded mesh.

#include <cstdint>
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Shared with scripts field for field.
struct NavMeshHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    uint32_t mask;
    int32_t hit;
};

void InvalidateNavMeshHit(NavMeshHit& hit);

enum NavMeshPathStatus
{
    kPathComplete = 0,
    kPathPartial = 1,
    kPathInvalid = 2
};

class NavMeshPath
{
public:
    NavMeshPath() : m_TimeStamp(0), m_Status(kPathInvalid), m_SourcePosition(0, 0, 0), m_TargetPosition(0, 0, 0) {}

    // Capacity up to the next multiple of 32 at or above count; contents kept.
    void ReservePolygons(int count);

    int GetTimeStamp() const { return m_TimeStamp; }
    void SetTimeStamp(int stamp) { m_TimeStamp = stamp; }
    NavMeshPathStatus GetStatus() const { return m_Status; }
    void SetStatus(NavMeshPathStatus status) { m_Status = status; }
    int GetPolygonCount() const { return int(m_Polygons.size()); }
    void SetPolygonCount(int count) { m_Polygons.resize_uninitialized(size_t(count)); }
    int GetPolygonCapacity() const { return int(m_Polygons.capacity()); }
    dtPolyRef* GetPolygonData() { return m_Polygons.data(); }
    const dtPolyRef* GetPolygonData() const { return m_Polygons.data(); }
    const Vector3f& GetSourcePosition() const { return m_SourcePosition; }
    void SetSourcePosition(const Vector3f& p) { m_SourcePosition = p; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetTargetPosition(const Vector3f& p) { m_TargetPosition = p; }

    dynamic_array<dtPolyRef>& GetPolygons() { return m_Polygons; }

private:
    int m_TimeStamp;
    NavMeshPathStatus m_Status;
    dynamic_array<dtPolyRef> m_Polygons;
    Vector3f m_SourcePosition;
    Vector3f m_TargetPosition;
};

struct Triangulation
{
    dynamic_array<int32_t> areas;
    // Three per triangle, into vertices.
    dynamic_array<int32_t> indices;
    dynamic_array<Vector3f> vertices;
};
