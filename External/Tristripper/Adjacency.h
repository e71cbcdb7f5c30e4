#pragma once

// Triangle adjacency: per face its three vertex references and, per edge, the face
// across it. Edge 0 is A-B, edge 1 is A-C, edge 2 is B-C. A link holds the neighbour's
// face number in its low 30 bits and the shared edge's number in that neighbour in
// its top 2 bits; 0xFFFFFFFF is no neighbour.

#include <cstdint>

namespace Orlim
{
    const uint32_t kNoAdjacentFace = 0xFFFFFFFFu;

    struct AdjTriangle
    {
        uint32_t vertexReference[3];
        uint32_t adjacentTriangle[3];

        // The edge holding p and q in either order, or 255.
        uint8_t FindEdge(uint32_t p, uint32_t q) const;
        // 0 for A->B, 1 for C->A, 2 for B->C matching p->q (q->p when flip), else 255.
        uint8_t FindEdgeDirectional(uint32_t p, uint32_t q, bool flip) const;
        // The vertex not on the edge {p, q}, or 0xFFFFFFFF when that is no edge.
        uint32_t OppositeVertex(uint32_t p, uint32_t q) const;
    };

    class Adjacencies
    {
    public:
        Adjacencies() = default;
        ~Adjacencies();

        // False when an edge is shared by more than two faces.
        bool Init(const uint16_t* faces16, const uint32_t* faces32, uint32_t faceCount);
        uint32_t GetFaceCount() const { return m_FaceCount; }
        const AdjTriangle* GetFaces() const { return m_Faces; }

    private:
        struct AdjEdge
        {
            uint32_t ref0;
            uint32_t ref1;
            uint32_t face;
        };

        Adjacencies(const Adjacencies&) = delete;
        Adjacencies& operator=(const Adjacencies&) = delete;

        void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
        void AddEdge(uint32_t ref0, uint32_t ref1, uint32_t face);
        bool CreateDatabase();
        bool UpdateLink(uint32_t first, uint32_t second, uint32_t ref0, uint32_t ref1);
        void FreeEdges();

        uint32_t m_EdgeCount = 0;
        uint32_t m_CurrentFaceCount = 0;
        AdjEdge* m_Edges = nullptr;
        uint32_t m_FaceCount = 0;
        AdjTriangle* m_Faces = nullptr;
    };
}
