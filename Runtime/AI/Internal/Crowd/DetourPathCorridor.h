#pragma once

// An agent's path as the polygons from the one it stands on to its target's, with
// its position and target. Moves keep the list consistent; visibility and topology
// shorten it; corners are the straight path's next points. One thread at a time.

#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"

class dtNavMeshQuery;
class dtQueryFilter;

enum dtPathCorridorFlags
{
    DT_PATHCORRIDOR_VALID = 1 << 0,
    // The path does not reach the target's polygon.
    DT_PATHCORRIDOR_PARTIAL = 1 << 1,
};

class dtPathCorridor
{
public:
    dtPathCorridor();
    ~dtPathCorridor();
    dtPathCorridor(const dtPathCorridor&) = delete;
    dtPathCorridor& operator=(const dtPathCorridor&) = delete;

    bool init(const dtNavMesh* nav, int maxPath);
    void freePath();
    void reset(dtPolyRef ref, const float* pos);
    void invalidate();
    void setToEnd();
    void setCorridor(const float* target, const dtNavMeshQuery* query, const dtPolyRef* path, int npath, bool partial);

    dtStatus findCorners(float* cornerVerts, unsigned char* cornerFlags, dtPolyRef* cornerPolys, int* cornerCount, int maxCorners,
                         const dtNavMeshQuery* query) const;
    void optimizePathVisibility(const float* next, float pathOptimizationRange, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    void optimizePathVisibilitySimple(const float* next, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    bool optimizePathTopology(dtNavMeshQuery* query, const dtQueryFilter* filter);
    bool moveOverOffmeshConnection(dtPolyRef offMeshConRef, float* startPos, float* endPos, const dtNavMeshQuery* query);
    void movePosition(const float* npos, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    void moveTargetPosition(const float* npos, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    bool updateTargetPosition(dtPolyRef ref, const float* pos);

    bool containsPolyByRef(dtPolyRef ref) const;
    bool isPathStale() const;
    void SetPathStale(bool stale);
    void SetPathValid(bool valid) { setStateFlag(valid, DT_PATHCORRIDOR_VALID); }
    void SetPathPartial(bool partial) { setStateFlag(partial, DT_PATHCORRIDOR_PARTIAL); }
    void setStateFlag(bool on, unsigned char mask) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
    bool isPathValid() const { return (m_flags & DT_PATHCORRIDOR_VALID) != 0; }
    bool isPathPartial() const { return (m_flags & DT_PATHCORRIDOR_PARTIAL) != 0; }
    unsigned char getFlags() const { return m_flags; }
    void setChangeStamp(unsigned int stamp) { m_stamp = stamp; }
    unsigned int getChangeStamp() const { return m_stamp; }

    const float* getPos() const { return m_pos; }
    const float* getTarget() const { return m_target; }
    // Used by the crowd to place the corridor on a new start without a surface move.
    void setPos(const float* pos);
    dtPolyRef getFirstPoly() const { return m_npath != 0 ? m_path[0] : 0; }
    dtPolyRef getLastPoly() const { return m_npath != 0 ? m_path[m_npath - 1] : 0; }
    const dtPolyRef* getPath() const { return m_path; }
    int getPathCount() const { return m_npath; }
    int getCapacity() const { return m_maxPath; }
    // Advanced by every call that may change the position, the target or the path: what
    // the corners are found from. The flags and the stamp are not part of it.
    unsigned int getRevision() const { return m_revision; }

private:
    void refreshStamp();
    bool growPath(int n);
    // Moves one end (the position or the target) along the surface and merges what it crossed.
    bool moveEnd(float* end, dtPolyRef from, const float* npos, const dtNavMeshQuery* query, const dtQueryFilter* filter, bool atStart);

    float m_pos[3];
    float m_target[3];
    const dtNavMesh* m_nav;
    dtPolyRef* m_path;
    int m_npath;
    int m_maxPath;
    int m_growStep;
    unsigned char m_flags;
    unsigned int m_stamp;
    unsigned int m_revision;
};

int dtMergeCorridorStartMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited);
int dtMergeCorridorEndMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited);
int dtMergeCorridorStartShortcut(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited);
