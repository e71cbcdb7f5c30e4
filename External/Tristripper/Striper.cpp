/*
 * Turns a triangle list into one triangle strip. Init builds the adjacency and must succeed before
 * Compute, which starts with the faces that have the fewest neighbours and, for a face not yet
 * used, keeps the longest of three candidate strips. m_Tags marks used faces, while lengths and
 * vertex references gather in two growing arrays. At the end the strips are joined by degenerate
 * triangles. The result points into memory held by the Striper, so it lasts no longer than the
 * next Init or FreeUsedRam.
 */
#include "External/Tristripper/Striper.h"

#include <algorithm>
#include <cstring>
#include "External/Tristripper/RadixSorter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Candidate scratch per start edge: vertices (faces + 5, and one for the first-vertex
    // doubling of the winding repair), faces (faces + 2) and tags.
    size_t VertexSlots(uint32_t faces) { return size_t(faces) + 6; }
    size_t FaceSlots(uint32_t faces) { return size_t(faces) + 2; }
    // Rounded to 16 bytes, so that every candidate's vertex list starts aligned.
    size_t CandidateBytes(uint32_t faces) { return ((VertexSlots(faces) + FaceSlots(faces)) * sizeof(uint32_t) + faces + 15) & ~size_t(15); }
}

void Striper::FreeUsedRam()
{
    ORLIM_DELETE(m_ConnectedStrip, kMemGeometry);
    ORLIM_DELETE(m_StripRuns, kMemGeometry);
    ORLIM_DELETE(m_StripLengths, kMemGeometry);
    ORLIM_FREE(kMemGeometry, m_Tags);
    m_Tags = nullptr;
    ORLIM_FREE(kMemGeometry, m_Candidates);
    m_Candidates = nullptr;
    ORLIM_DELETE(m_Adjacencies, kMemGeometry);
    m_StripCount = 0;
    m_ConnectedLength = 0;
}

bool Striper::Init(const STRIPERCREATE& create)
{
    FreeUsedRam();
    m_Adjacencies = ORLIM_NEW(Orlim::Adjacencies, kMemGeometry)();
    if (!m_Adjacencies->Init(create.faces16, create.faces32, create.faceCount))
    {
        ORLIM_DELETE(m_Adjacencies, kMemGeometry);
        return false;
    }
    return true;
}

// Walks from face to face, crossing the edge made by the strip's last two vertices, until there is
// no free neighbour with matching winding. The start face is taken without looking at its tag,
// which lets ComputeBestStrip enter it twice. The returned vertex count is two more than the
// number of faces written.
uint32_t Striper::TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces, bool* tags, bool parity) const
{
    const Orlim::AdjTriangle* triangles = m_Adjacencies->GetFaces();
    const uint32_t faceCount = m_Adjacencies->GetFaceCount();
    uint32_t length = 2;
    strip[0] = oldest;
    strip[1] = middle;
    for (uint32_t visited = 0; visited < faceCount; ++visited)
    {
        const uint32_t newest = triangles[face].OppositeVertex(oldest, middle);
        strip[length++] = newest;
        *faces++ = face;
        tags[face] = true;
        // After a face A, B, C the strip crosses B-C, and a neighbour wound alike holds that edge
        // as C to B. The expected direction therefore changes at each step.
        parity = !parity;
        const uint8_t edge = triangles[face].FindEdge(middle, newest);
        if (edge == 255)
            break;
        const uint32_t link = triangles[face].adjacentTriangle[edge];
        if (link == Orlim::kNoAdjacentFace)
            break;
        const uint32_t next = link & 0x3FFFFFFF;
        // A neighbour wound the other way cannot continue the strip.
        if (next >= faceCount || tags[next] || triangles[next].FindEdgeDirectional(middle, newest, parity) == 255)
            break;
        face = next;
        oldest = middle;
        middle = newest;
    }
    return length;
}

uint32_t Striper::ComputeBestStrip(uint32_t face)
{
    const uint32_t faceCount = m_Adjacencies->GetFaceCount();
    const Orlim::AdjTriangle& start = m_Adjacencies->GetFaces()[face];
    // Start edges in winding order, which is why the forward run begins with parity false.
    const uint32_t refs[3][2] = {
        {start.vertexReference[0], start.vertexReference[1]},
        {start.vertexReference[2], start.vertexReference[0]},
        {start.vertexReference[1], start.vertexReference[2]},
    };
    uint32_t* strips[3];
    uint32_t* faces[3];
    bool* tags[3];
    uint32_t lengths[3], forward[3];
    uint8_t* scratch = reinterpret_cast<uint8_t*>(m_Candidates);
    const size_t candidateBytes = CandidateBytes(faceCount);
    for (int j = 0; j < 3; ++j)
    {
        strips[j] = reinterpret_cast<uint32_t*>(scratch + j * candidateBytes);
        faces[j] = strips[j] + VertexSlots(faceCount);
        tags[j] = reinterpret_cast<bool*>(faces[j] + FaceSlots(faceCount));
        // Each candidate marks its own copy, so the faces of the two losing strips remain free in
        // m_Tags.
        memcpy(tags[j], m_Tags, faceCount);

        forward[j] = TrackStrip(face, refs[j][0], refs[j][1], strips[j], faces[j], tags[j], false);
        // Reversal puts the start face at the end, so the second run can extend the strip from its
        // other side. That run enters the start face again and rewrites its three vertices and its
        // face entry, hence the 3 taken off: 5 vertices forward and 4 backward make 6, which is 4
        // faces.
        std::reverse(strips[j], strips[j] + forward[j]);
        std::reverse(faces[j], faces[j] + (forward[j] - 2));
        const uint32_t backward = TrackStrip(face, strips[j][forward[j] - 3], strips[j][forward[j] - 2], strips[j] + forward[j] - 3,
                                             faces[j] + forward[j] - 3, tags[j], true);
        lengths[j] = forward[j] - 3 + backward;
    }
    int best = 0;
    for (int j = 1; j < 3; ++j)
        if (lengths[j] > lengths[best])
            best = j;
    uint32_t length = lengths[best];
    // Counted before the winding repair, which can add a vertex but no face.
    const uint32_t consumed = length - 2;
    for (uint32_t k = 0; k < consumed; ++k)
        m_Tags[faces[best][k]] = true;

    uint32_t* strip = strips[best];
    // An odd forward run leaves the strip wound the other way.
    if ((forward[best] & 1) != 0)
    {
        // For one or two triangles, exchanging the second and third vertices turns the winding
        // without a longer strip: P, Q, R, S becomes P, R, Q, S.
        if (length == 3 || length == 4)
            std::swap(strip[1], strip[2]);
        else
        {
            // Reversal turns the winding only when the length is odd. With an even length the
            // first vertex is doubled as well, moving the triangles on by one place. Since forward
            // is odd here, an odd difference means an even length: 5 forward and 6 in total end up
            // as 7.
            std::reverse(strip, strip + length);
            if (((length - forward[best]) & 1) != 0)
            {
                memmove(strip + 1, strip, sizeof(uint32_t) * length);
                ++length;
            }
        }
    }
    for (uint32_t k = 0; k < length; ++k)
        m_StripRuns->StoreU32(strip[k]);
    m_StripLengths->StoreU32(length);
    return consumed;
}

bool Striper::Compute(STRIPERRESULT& result)
{
    if (m_Adjacencies == nullptr)
        return false;
    const uint32_t faceCount = m_Adjacencies->GetFaceCount();
    m_StripLengths = ORLIM_NEW(CustomArray, kMemGeometry)(4096);
    m_StripRuns = ORLIM_NEW(CustomArray, kMemGeometry)(4096);
    m_Tags = static_cast<bool*>(ORLIM_MALLOC(kMemGeometry, faceCount + 1));
    memset(m_Tags, 0, faceCount + 1);
    // For 10 faces this is 16 vertex slots, 12 face slots and 10 tag bytes, 122 bytes rounded up
    // to 128.
    const size_t candidateBytes = CandidateBytes(faceCount);
    m_Candidates = static_cast<uint32_t*>(ORLIM_MALLOC(kMemGeometry, candidateBytes * 3 + 16));

    dynamic_array<uint32_t> connectivity(faceCount, kMemTempAlloc);
    const Orlim::AdjTriangle* triangles = m_Adjacencies->GetFaces();
    for (uint32_t f = 0; f < faceCount; ++f)
        for (int e = 0; e < 3; ++e)
            connectivity[f] += triangles[f].adjacentTriangle[e] != Orlim::kNoAdjacentFace ? 1 : 0;
    RadixSorter sorter;
    sorter.Sort(connectivity.data(), faceCount);
    const uint32_t* order = sorter.GetRanks();

    uint32_t done = 0;
    uint32_t index = 0;
    m_StripCount = 0;
    while (done < faceCount)
    {
        while (index < faceCount && m_Tags[order[index]])
            ++index;
        if (index == faceCount)
            break;
        // The chosen face is untagged, so at least one face is used up and the loop makes
        // progress. Tags are not cleared in between, so index never has to go back.
        done += ComputeBestStrip(order[index]);
        ++m_StripCount;
    }
    result.stripCount = m_StripCount;
    result.stripLengths = static_cast<const uint32_t*>(m_StripLengths->Collapse());
    // ConnectAllStrips needs the runs back to back in one piece, as it finds the previous strip's
    // last vertex just before the current strip.
    result.stripRuns = static_cast<const uint32_t*>(m_StripRuns->Collapse());
    ConnectAllStrips(result);
    return true;
}

void Striper::ConnectAllStrips(STRIPERRESULT& result)
{
    m_ConnectedStrip = ORLIM_NEW(CustomArray, kMemGeometry)(4096);
    m_ConnectedLength = 0;
    const uint32_t* run = result.stripRuns;
    for (uint32_t s = 0; s < result.stripCount; ++s)
    {
        uint32_t length = result.stripLengths[s];
        const uint32_t* strip = run;
        run += length;
        if (s > 0)
        {
            // A degenerate bridge; an odd total would flip the next strip's winding.
            m_ConnectedStrip->StoreU32(strip[-1]);
            m_ConnectedStrip->StoreU32(strip[0]);
            m_ConnectedLength += 2;
            // The next strip must begin at an even position to keep its winding. After a strip of
            // 5 vertices the bridge brings the total to 7, so one more vertex makes it 8.
            if ((m_ConnectedLength & 1) != 0)
            {
                if (length > 1 && strip[0] == strip[1])
                {
                    // With a doubled first vertex, dropping one copy shifts the strip by one place
                    // just as well and saves a vertex. run has already moved on by the full
                    // length.
                    ++strip;
                    --length;
                }
                else
                {
                    m_ConnectedStrip->StoreU32(strip[0]);
                    ++m_ConnectedLength;
                }
            }
        }
        for (uint32_t k = 0; k < length; ++k)
            m_ConnectedStrip->StoreU32(strip[k]);
        m_ConnectedLength += length;
    }
    // An empty mesh also reports one strip, with length 0 and null stripRuns.
    result.stripCount = 1;
    result.stripRuns = static_cast<const uint32_t*>(m_ConnectedStrip->Collapse());
    result.stripLengths = &m_ConnectedLength;
}
