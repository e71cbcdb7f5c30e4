#pragma once

// The wall segments near an agent, nearest first, at most eight. Refreshed by the
// crowd when the agent has moved far enough from where they were gathered.

#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"

class dtNavMeshQuery;
class dtQueryFilter;

class dtLocalBoundary
{
public:
    enum { kMaxLocalSegs = 8, kMaxLocalPolys = 16, kMaxPolySegments = 18 };

    dtLocalBoundary();

    void reset();
    // key: the squared x/z distance from the centre; segment: two end points.
    void addSegment(float key, const float* segment);
    void update(dtPolyRef ref, const float* pos, float collisionQueryRange, const dtNavMeshQuery* query, const dtQueryFilter* filter);

    const float* getCenter() const { return m_center; }
    int getSegmentCount() const { return m_nsegs; }
    const float* getSegment(int i) const { return m_segs[i].s; }
    float getSegmentKey(int i) const { return m_segs[i].d; }

private:
    struct Segment
    {
        float s[6];
        float d;
    };

    float m_center[3];
    Segment m_segs[kMaxLocalSegs];
    int m_nsegs;
};
