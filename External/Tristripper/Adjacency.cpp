/*
 * Links triangles across their shared edges. Each face is stored with its three vertex references
 * and also adds three edge records whose references are put in ascending order, so two faces on
 * the same edge produce equal pairs. Sorting the records brings equal pairs together, and two
 * faces found that way are linked in both directions. The edge records live only during Init,
 * while the face table stays until the next Init or the destructor.
 */
#include "External/Tristripper/Adjacency.h"

#include <algorithm>
#include "External/Tristripper/RadixSorter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Orlim
{
    uint8_t AdjTriangle::FindEdge(uint32_t p, uint32_t q) const
    {
        const uint32_t a = vertexReference[0], b = vertexReference[1], c = vertexReference[2];
        if ((a == p && b == q) || (a == q && b == p))
            return 0;
        if ((a == p && c == q) || (a == q && c == p))
            return 1;
        if ((b == p && c == q) || (b == q && c == p))
            return 2;
        return 255;
    }

    // The three tests follow the face's winding, and two faces wound alike run through their
    // shared edge in opposite directions. For a face 4, 5, 6 the query 5 to 6 gives 2, while 6 to
    // 5 gives 255 unless flip is set.
    uint8_t AdjTriangle::FindEdgeDirectional(uint32_t p, uint32_t q, bool flip) const
    {
        if (flip)
            std::swap(p, q);
        const uint32_t a = vertexReference[0], b = vertexReference[1], c = vertexReference[2];
        if (a == p && b == q)
            return 0;
        if (c == p && a == q)
            return 1;
        if (b == p && c == q)
            return 2;
        return 255;
    }

    uint32_t AdjTriangle::OppositeVertex(uint32_t p, uint32_t q) const
    {
        switch (FindEdge(p, q))
        {
            case 0: return vertexReference[2];
            case 1: return vertexReference[1];
            case 2: return vertexReference[0];
            default: return kNoAdjacentFace;
        }
    }

    Adjacencies::~Adjacencies()
    {
        FreeEdges();
        ORLIM_FREE(kMemGeometry, m_Faces);
    }

    void Adjacencies::FreeEdges()
    {
        ORLIM_FREE(kMemGeometry, m_Edges);
        // Init and the destructor free this pointer again, so it must not keep the old address.
        m_Edges = nullptr;
    }

    bool Adjacencies::Init(const uint16_t* faces16, const uint32_t* faces32, uint32_t faceCount)
    {
        FreeEdges();
        ORLIM_FREE(kMemGeometry, m_Faces);
        m_FaceCount = faceCount;
        m_CurrentFaceCount = 0;
        m_EdgeCount = 0;
        m_Faces = static_cast<AdjTriangle*>(ORLIM_MALLOC(kMemGeometry, sizeof(AdjTriangle) * (faceCount + 1)));
        // Widened to size_t first, since three records per face can pass 32 bits. The extra
        // element keeps the request above zero bytes for an empty mesh.
        m_Edges = static_cast<AdjEdge*>(ORLIM_MALLOC(kMemGeometry, sizeof(AdjEdge) * (size_t(faceCount) * 3 + 1)));
        for (uint32_t f = 0; f < faceCount; ++f)
        {
            if (faces16 != nullptr)
                AddTriangle(faces16[f * 3], faces16[f * 3 + 1], faces16[f * 3 + 2]);
            else
                AddTriangle(faces32[f * 3], faces32[f * 3 + 1], faces32[f * 3 + 2]);
        }
        // Has to wait until all faces are stored, because a link is written into both of its
        // faces.
        const bool built = CreateDatabase();
        FreeEdges();
        return built;
    }

    void Adjacencies::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
    {
        AdjTriangle& face = m_Faces[m_CurrentFaceCount];
        face.vertexReference[0] = a;
        face.vertexReference[1] = b;
        face.vertexReference[2] = c;
        face.adjacentTriangle[0] = face.adjacentTriangle[1] = face.adjacentTriangle[2] = kNoAdjacentFace;
        AddEdge(std::min(a, b), std::max(a, b), m_CurrentFaceCount);
        AddEdge(std::min(a, c), std::max(a, c), m_CurrentFaceCount);
        AddEdge(std::min(b, c), std::max(b, c), m_CurrentFaceCount);
        ++m_CurrentFaceCount;
    }

    void Adjacencies::AddEdge(uint32_t ref0, uint32_t ref1, uint32_t face)
    {
        m_Edges[m_EdgeCount++] = AdjEdge{ref0, ref1, face};
    }

    bool Adjacencies::CreateDatabase()
    {
        // One sorter serves all three keys: with an unchanged count each sort starts from the
        // ranks of the one before, and a new sorter per key would lose that order. The keys stay
        // in record order because the ranks index the unsorted records.
        dynamic_array<uint32_t> keys(m_EdgeCount, kMemTempAlloc);
        RadixSorter sorter;
        // By face, then smaller reference, then larger: the last key orders most.
        for (int key = 0; key < 3; ++key)
        {
            for (uint32_t i = 0; i < m_EdgeCount; ++i)
                keys[i] = key == 0 ? m_Edges[i].face : (key == 1 ? m_Edges[i].ref0 : m_Edges[i].ref1);
            sorter.Sort(keys.data(), m_EdgeCount);
        }
        const uint32_t* sorted = sorter.GetRanks();
        uint32_t groupStart = 0;
        while (groupStart < m_EdgeCount)
        {
            const AdjEdge& first = m_Edges[sorted[groupStart]];
            uint32_t groupEnd = groupStart + 1;
            while (groupEnd < m_EdgeCount && m_Edges[sorted[groupEnd]].ref0 == first.ref0 && m_Edges[sorted[groupEnd]].ref1 == first.ref1)
                ++groupEnd;
            const uint32_t faces = groupEnd - groupStart;
            // An edge with three or more faces has no single neighbour, so the whole build is
            // given up. A group of one is a border edge and keeps kNoAdjacentFace.
            if (faces > 2)
                return false;
            if (faces == 2 && !UpdateLink(first.face, m_Edges[sorted[groupStart + 1]].face, first.ref0, first.ref1))
                return false;
            groupStart = groupEnd;
        }
        return true;
    }

    bool Adjacencies::UpdateLink(uint32_t first, uint32_t second, uint32_t ref0, uint32_t ref1)
    {
        AdjTriangle& a = m_Faces[first];
        AdjTriangle& b = m_Faces[second];
        const uint8_t edgeA = a.FindEdge(ref0, ref1);
        const uint8_t edgeB = b.FindEdge(ref0, ref1);
        if (edgeA == 255 || edgeB == 255)
            return false;
        // If the second face is 7 and the edge is its number 2, the link is 0x80000007. Edge
        // numbers stop at 2, so the top two bits are never both set and a link cannot equal
        // kNoAdjacentFace. Face numbers must stay below 2^30.
        a.adjacentTriangle[edgeA] = second | (uint32_t(edgeB) << 30);
        b.adjacentTriangle[edgeB] = first | (uint32_t(edgeA) << 30);
        return true;
    }
}
