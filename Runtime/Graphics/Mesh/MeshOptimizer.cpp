/*
 * Reorders triangles within each submesh for or against reuse in a simulated 16-entry vertex
 * cache, and separately renumbers vertices in order of first use. Both triangle orders are greedy:
 * they score the remaining triangles against the cache, emit one, update the cache and repeat. The
 * renumbering follows the index order it finds, so it has to run after a triangle reorder if the
 * vertex layout is to match that order. It also carries bone weights and blend shapes over to the
 * new numbers.
 */
#include "Runtime/Graphics/Mesh/MeshOptimizer.h"

#include <algorithm>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
    // The cache state both orders share while emitting: FIFO entries and per-vertex marks.
    template<class Index, int kCacheSize>
    struct CacheEmitter
    {
        // Borrowed from the optimizer object, oldest entry first and newest last; the counters
        // below are references, so counts land directly in that object.
        Index* entries;
        unsigned& misses;
        unsigned& hits;
        // One byte per vertex mirroring the entries, so a lookup needs no scan of the cache.
        dynamic_array<uint8_t> inCache;
        dynamic_array<uint8_t> emitted;

        CacheEmitter(Index* e, unsigned& m, unsigned& h, size_t vertexCount, size_t triangleCount)
            : entries(e), misses(m), hits(h), inCache(kMemTempAlloc), emitted(kMemTempAlloc)
        {
            inCache.resize_initialized(vertexCount, uint8_t(0));
            emitted.resize_initialized(triangleCount, uint8_t(0));
        }

        // Yields 1 plus the number of cached corners, so 1 to 4: two cached corners give 3. An
        // index outside the vertex range counts as not cached.
        int Score(const Index* triangle) const
        {
            int score = 1;
            for (int k = 0; k < 3; ++k)
                score += triangle[k] < inCache.size() && inCache[triangle[k]] ? 1 : 0;
            return score;
        }

        // Expects a vertex that is not cached. A duplicate entry would clear the mark on its first
        // eviction while the second copy was still held.
        void Insert(Index vertex)
        {
            const Index oldest = entries[0];
            // The all-ones index stands for an empty slot, which has no mark to clear.
            if (oldest != Index(~Index(0)) && oldest < inCache.size())
                inCache[oldest] = 0;
            for (int i = 0; i + 1 < kCacheSize; ++i)
                entries[i] = entries[i + 1];
            entries[kCacheSize - 1] = vertex;
            if (vertex < inCache.size())
                inCache[vertex] = 1;
        }

        // Advances the caller's destination pointer by three. A hit leaves the queue as it is,
        // since a FIFO does not refresh entries. With an empty cache, triangle 0,1,2 costs three
        // misses; 2,1,3 after it gives two hits and one miss.
        void Emit(size_t t, const Index* source, Index*& destination)
        {
            emitted[t] = 1;
            for (int k = 0; k < 3; ++k)
            {
                const Index vertex = source[3 * t + k];
                *destination++ = vertex;
                // Checked again per corner, because inserting an earlier corner may have just
                // evicted this one.
                if (vertex < inCache.size() && inCache[vertex])
                    ++hits;
                else
                {
                    ++misses;
                    Insert(vertex);
                }
            }
        }
    };

    template<bool kOptimize>
    void ReorderSubMeshes(Mesh& mesh)
    {
        TriangleList triangles(kMemTempAlloc);
        TriangleList reordered(kMemTempAlloc);
        for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
        {
            mesh.GetTriangles(triangles, s);
            reordered.resize_uninitialized(triangles.size());
            // A new object per submesh keeps one submesh's cache entries out of the next one's
            // ordering.
            if constexpr (kOptimize)
                VertexCacheOptimizer<unsigned int, 16>().OptimizeTriangles(reordered.data(), mesh.GetVertexCount(), triangles.data(), triangles.size() / 3);
            else
                VertexCacheDeOptimizer<unsigned int, 16>().DeOptimizeTriangles(reordered.data(), mesh.GetVertexCount(), triangles.data(), triangles.size() / 3);
            mesh.SetIndices(reordered.data(), reordered.size(), s, kPrimitiveTriangles);
        }
    }
}

template<class Index, int kCacheSize>
void VertexCacheOptimizer<Index, kCacheSize>::OptimizeTriangles(Index* destination, size_t vertexCount, const Index* source, size_t triangleCount)
{
    CacheEmitter<Index, kCacheSize> emitter(this->m_Entries, this->m_Misses, this->m_Hits, vertexCount, triangleCount);
    // Every step may scan the whole list, so the time can grow with the square of the triangle
    // count.
    for (size_t left = triangleCount; left > 0; --left)
    {
        size_t best = triangleCount;
        int bestScore = 0;
        for (size_t t = 0; t < triangleCount; ++t)
        {
            if (emitter.emitted[t])
                continue;
            const int score = emitter.Score(source + 3 * t);
            // Scores start at 1, so the first remaining triangle always replaces the initial 0 and
            // best is a valid index. Ties keep the earliest triangle, and 4 cannot be beaten,
            // hence the early exit.
            if (score > bestScore)
            {
                best = t;
                bestScore = score;
                if (score == 4)
                    break;
            }
        }
        emitter.Emit(best, source, destination);
    }
}

template<class Index, int kCacheSize>
void VertexCacheDeOptimizer<Index, kCacheSize>::DeOptimizeTriangles(Index* destination, size_t vertexCount, const Index* source, size_t triangleCount)
{
    CacheEmitter<Index, kCacheSize> emitter(this->m_Entries, this->m_Misses, this->m_Hits, vertexCount, triangleCount);
    for (size_t left = triangleCount; left > 0; --left)
    {
        size_t worst = triangleCount;
        int worstScore = 5;
        for (size_t t = 0; t < triangleCount; ++t)
        {
            if (emitter.emitted[t])
                continue;
            const int score = emitter.Score(source + 3 * t);
            // With no corner cached nothing can score lower, so the first such triangle is taken
            // at once.
            if (score == 1)
            {
                worst = t;
                break;
            }
            // The starting value 5 exceeds any score, so a triangle is always found; on ties the
            // latest one wins, unlike in the optimizer.
            if (score <= worstScore)
            {
                worst = t;
                worstScore = score;
            }
        }
        emitter.Emit(worst, source, destination);
    }
}

// The member bodies live in this source file, so another index type or cache size used elsewhere
// needs its own instantiation here.
template class VertexCacheOptimizer<unsigned int, 16>;
template class VertexCacheDeOptimizer<unsigned int, 16>;

bool CompareBlendShapeVertexIndex(const BlendShapeVertex& a, const BlendShapeVertex& b)
{
    return a.index < b.index;
}

void OptimizeIndexBuffers(Mesh& mesh)
{
    ReorderSubMeshes<true>(mesh);
}

void DeOptimizeIndexBuffers(Mesh& mesh)
{
    ReorderSubMeshes<false>(mesh);
}

void OptimizeReorderVertexBuffer(Mesh& mesh)
{
    const uint32_t kNone = 0xFFFFFFFFu;
    mesh.UnshareMeshData();
    // Copied before the mesh's list is cleared, because the refill below looks weights up by old
    // vertex number.
    BoneInfluences weights(kMemTempAlloc);
    if (!mesh.GetBoneWeights().empty())
        weights.assign(mesh.GetBoneWeights().begin(), mesh.GetBoneWeights().end());
    mesh.GetBoneWeightsWritable().clear();

    const uint32_t vertexCount = mesh.GetVertexCount();
    dynamic_array<uint32_t> oldToNew(kMemTempAlloc);
    dynamic_array<uint32_t> newToOld(kMemTempAlloc);
    oldToNew.resize_initialized(vertexCount, kNone);
    newToOld.resize_initialized(vertexCount, kNone);
    uint32_t next = 0;
    TriangleList triangles(kMemTempAlloc);
    for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        mesh.GetTriangles(triangles, s);
        for (uint32_t& index : triangles)
        {
            if (index >= vertexCount)
                continue;
            // First use hands out the next number: triangles 5,2,7 and 2,7,9 become 0,1,2 and
            // 1,2,3, with newToOld holding 5,2,7,9. The maps span all submeshes, so a shared
            // vertex keeps a single number.
            if (oldToNew[index] == kNone)
            {
                oldToNew[index] = next;
                newToOld[next++] = index;
            }
            index = oldToNew[index];
        }
        mesh.SetIndices(triangles.data(), triangles.size(), s, kPrimitiveTriangles);
    }
    // Runs once every submesh is renumbered, as only then is next the final vertex count; vertices
    // no triangle uses are dropped.
    RemapVertexDataChannels(newToOld.data(), next, mesh.GetVertexDataWritable());

    if (!weights.empty())
    {
        BoneInfluences& kept = mesh.GetBoneWeightsWritable();
        kept.resize_uninitialized(next);
        // A vertex beyond the end of the old weights gets a default influence.
        for (uint32_t v = 0; v < next; ++v)
            kept[v] = newToOld[v] < weights.size() ? weights[newToOld[v]] : BoneInfluence();
    }

    const BlendShapeData& stored = mesh.GetBlendShapeData();
    if (!stored.vertices.empty())
    {
        // Edited as a copy and swapped in at the end.
        BlendShapeData shapes = stored;
        for (BlendShapeVertex& delta : shapes.vertices)
            delta.index = delta.index < vertexCount ? oldToNew[delta.index] : kNone;
        for (BlendShape& shape : shapes.shapes)
        {
            if (shape.vertexCount == 0)
                continue;
            BlendShapeVertex* first = shapes.vertices.data() + shape.firstVertex;
            // Renumbering breaks the index order within a shape, so it is sorted again.
            std::sort(first, first + shape.vertexCount, CompareBlendShapeVertexIndex);
            // Dropped vertices (index 0xFFFFFFFF) sort last: cut that run out.
            uint32_t run = 0;
            while (run < shape.vertexCount && first[shape.vertexCount - 1 - run].index == kNone)
                ++run;
            if (run == 0)
                continue;
            // With firstVertex 10, four deltas and a run of 2, end is 14 and entries 12 and 13 are
            // erased.
            const uint32_t end = shape.firstVertex + shape.vertexCount;
            shapes.vertices.erase(shapes.vertices.begin() + (end - run), shapes.vertices.begin() + end);
            const uint32_t firstOfShape = shape.firstVertex;
            shape.vertexCount -= run;
            // Later shapes move down to close the gap, so one starting at 14 now starts at 12. The
            // next pass then computes its pointer from the corrected offset.
            for (BlendShape& other : shapes.shapes)
                if (other.firstVertex > firstOfShape)
                    other.firstVertex -= run;
        }
        mesh.SwapBlendShapeData(shapes);
    }
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
}
