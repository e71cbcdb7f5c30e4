#pragma once

// Reordering a mesh for the vertex cache: vertices in the order the triangles first use
// them (unused ones dropped), and triangles reordered for a small FIFO post-transform
// cache, or against it.

#include <cstddef>
#include <cstdint>

class Mesh;
struct BlendShapeVertex;

// The FIFO cache model both orders are scored against.
template<class Index, int kCacheSize>
class VertexCacheModel
{
public:
    VertexCacheModel() : m_CacheSize(kCacheSize), m_Misses(0), m_Hits(0)
    {
        for (int i = 0; i < kCacheSize; ++i)
            m_Entries[i] = Index(~Index(0));
    }
    unsigned GetMissCount() const { return m_Misses; }
    unsigned GetHitCount() const { return m_Hits; }

protected:
    Index m_Entries[kCacheSize];
    int m_CacheSize;
    unsigned m_Misses;
    unsigned m_Hits;
};

template<class Index, int kCacheSize>
class VertexCacheOptimizer : public VertexCacheModel<Index, kCacheSize>
{
public:
    // Greedy: the first triangle with the most vertices in the cache; quadratic in the triangles.
    void OptimizeTriangles(Index* destination, size_t vertexCount, const Index* source, size_t triangleCount);
};

template<class Index, int kCacheSize>
class VertexCacheDeOptimizer : public VertexCacheModel<Index, kCacheSize>
{
public:
    // The opposite choice: a triangle with none of its vertices cached, else the last of the fewest.
    void DeOptimizeTriangles(Index* destination, size_t vertexCount, const Index* source, size_t triangleCount);
};

void OptimizeReorderVertexBuffer(Mesh& mesh);
void OptimizeIndexBuffers(Mesh& mesh);
void DeOptimizeIndexBuffers(Mesh& mesh);
bool CompareBlendShapeVertexIndex(const BlendShapeVertex& a, const BlendShapeVertex& b);
