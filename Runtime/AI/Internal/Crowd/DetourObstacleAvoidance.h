#pragma once

// Velocity sampling among circles (other agents), obstacle segments (capsules and
// boxes turned into swept rectangles) and wall segments, on the x/z plane. Refilled
// per agent per frame; one job at a time; fixed arrays, nothing allocated.

struct dtObstacleAvoidanceParams
{
    float velBias;
    float weightDesVel;
    float weightCurVel;
    float weightToi;
    unsigned char adaptiveDivs;
    unsigned char adaptiveRings;
    unsigned char adaptiveDepth;
    unsigned char pad;
};

struct dtObstacleCircle
{
    float p[2];
    float vel[2];
    float rad;
    float weight;
};

struct dtObstacleSegment
{
    float p[2];
    float q[2];
    float factor;
    unsigned char touch;
};

struct dtObstacleSegmentShape
{
    float p[2];
    float q[2];
    float vel[2];
    float center[2];
    float dir[2];
    float halfLength;
    float rad;
    float weight;
};

class dtObstacleAvoidanceQuery
{
public:
    enum { kMaxItems = 104, kMaxPatternPoints = 1 + 7 * 3 };

    dtObstacleAvoidanceQuery();

    void reset(const float* pos, float radius, float height);
    void addCircle(const float* pos, float rad, float weight, const float* vel, const float* dvel);
    void addBoundarySegment(const float* p, const float* q);
    void addCapsule(const float* pos, const float* extents, const float* yAxis, const float* vel);
    void addBox(const float* pos, const float* extents, const float* xAxis, const float* yAxis, const float* zAxis, const float* vel);
    void prepare(const float* pos, const float* dvel, float unused0, float unused1, float vmax, float horizTime,
                 const dtObstacleAvoidanceParams* params);
    float processSample(const float* vcand, const float* pos, const float* vel, const float* dvel) const;
    int sampleVelocityAdaptive(const float* vel, const float* dvel, float radius, float height, float vmax, float* nvel, float horizTime,
                               const dtObstacleAvoidanceParams* params, void* debug);

    int getCircleCount() const { return m_ncircles; }
    const dtObstacleCircle* getCircle(int i) const { return &m_circles[i]; }
    int getSegmentCount() const { return m_nsegments; }
    const dtObstacleSegment* getSegment(int i) const { return &m_segments[i]; }
    int getShapeCount() const { return m_nshapes; }
    const dtObstacleSegmentShape* getShape(int i) const { return &m_shapes[i]; }

private:
    // What processSample recomputes per candidate but depends only on the agent and the
    // item, worked out once per agent: the same operations in the same order, so the
    // sampled velocity is the one processSample would choose to the last bit.
    struct PreparedCircle
    {
        float s[2];
        float blend[2];
        float c;
    };
    struct PreparedShape
    {
        float blend[2];
        float s[2];
        float c;
        float slabAlong;
        float slabAcross;
        float pq[2];
        float pqLength;
    };
    struct PreparedSegment
    {
        float v[2];
        float w[2];
        float tNumerator;
    };

    void addShapeSegment(const float* p, const float* q, const float* vel, float rad, float weight);
    void prepareShapes();
    void prepareSampling(const float* vel);
    // The penalties of up to four candidates (x in vx, z in vz); once none of them can fall
    // below bestPenalty any more, penalties at least that large, returned early (only a
    // smaller one is ever taken).
    void processPreparedSamples(const float* vx, const float* vz, int n, const float* vel, const float* dvel, float bestPenalty,
                                float* penalties) const;
    // The least of tmin and the obstacle segments' times of impact for the candidate v (x/z).
    float shapeImpactTime(const float* v, float tmin) const;
    float toiPenalty(float tmin) const { return m_params.weightToi / (tmin * m_invHorizTime + 0.1f); }

    dtObstacleCircle m_circles[kMaxItems];
    dtObstacleSegment m_segments[kMaxItems];
    dtObstacleSegmentShape m_shapes[kMaxItems];
    dtObstacleAvoidanceParams m_params;
    float m_pos[3];
    float m_radius;
    float m_height;
    float m_horizTime;
    float m_invHorizTime;
    float m_invVmax;
    int m_ncircles;
    int m_nsegments;
    int m_nshapes;
    PreparedCircle m_preparedCircles[kMaxItems];
    PreparedShape m_preparedShapes[kMaxItems];
    PreparedSegment m_preparedSegments[kMaxItems];
};

dtObstacleAvoidanceQuery* dtAllocObstacleAvoidanceQuery();
void dtFreeObstacleAvoidanceQuery(dtObstacleAvoidanceQuery* query);
