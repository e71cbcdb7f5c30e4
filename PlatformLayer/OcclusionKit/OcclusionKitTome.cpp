// The occlusion kit of this platform: cells with visible sets joined by gates. A query
// walks from the viewer's cell through the open gates; what the reached cells list is
// visible, and a box shows when it touches a reached cell or lies outside every cell.
#include "PlatformLayer/OcclusionKit/OcclusionKit.h"

#include <algorithm>
#include <cstring>
#include "PlatformLayer/OcclusionKit/OcclusionTomeFormat.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

using namespace OcclusionTomeFormat;

namespace Umbra
{
    // An axis-aligned box of six floats, 24 bytes in the blob; the record sizes checked in
    // ReadTomeBody count on that.
    struct TomeBox
    {
        float minimum[3];
        float maximum[3];
    };

    // The parsed form of one blob, handed out as const once LoadTomeFromBuffer has filled it.
    // Objects, cells and gates are referred to by index everywhere, and ReadTomeBody checks those
    // indices once so that the queries can use them unchecked.
    class Tome
    {
    public:
        Tome() : bytes(kMemCulling), objectUserIDs(kMemCulling), objectBoxes(kMemCulling), cellBoxes(kMemCulling),
                 cellVisibleStart(kMemCulling), cellVisible(kMemCulling), gateUserIDs(kMemCulling), gateCells(kMemCulling),
                 cellGateStart(kMemCulling), cellGates(kMemCulling) {}

        // Anything but zero means the body was not parsed: the arrays below stay empty, and
        // CreateVisibility refuses the tome.
        int status = 0;
        // A copy of the whole input, magic and version included, so the caller's buffer need not
        // outlive the load.
        dynamic_array<unsigned char> bytes;
        dynamic_array<int> objectUserIDs;
        dynamic_array<TomeBox> objectBoxes;
        dynamic_array<TomeBox> cellBoxes;
        // Cell c lists cellVisible[cellVisibleStart[c] .. cellVisibleStart[c + 1]).
        dynamic_array<uint32_t> cellVisibleStart;
        dynamic_array<uint32_t> cellVisible;
        dynamic_array<int> gateUserIDs;
        dynamic_array<uint32_t> gateCells; // two per gate
        // Cell c's gates are cellGates[cellGateStart[c] .. cellGateStart[c + 1]), so a walk
        // looks only at the gates of the cells it reaches.
        dynamic_array<uint32_t> cellGateStart;
        dynamic_array<uint32_t> cellGates;
    };

    // What TestAABBVisibility needs from a query: the reached cells and the view planes. It points
    // to the tome without owning it, so the tome must outlive it.
    class OcclusionBuffer
    {
    public:
        OcclusionBuffer() : reached(kMemCulling) {}
        const Tome* tome = nullptr;
        bool queried = false;
        dynamic_array<uint8_t> reached; // one per cell
        // The view's planes when the query culled by the frustum (a, b, c, d each).
        int planeCount = 0;
        // Only the first planeCount rows hold values; the rest are never initialised. The size
        // covers six frustum planes plus the most user planes allowed.
        float planes[6 + CameraTransform::kMaxUserPlanes][4];
    };

    // The result of a query, reusable for further queries on the same tome. The objects array has
    // no stored capacity: it must have room for every object of the tome, and listing each object
    // at most once keeps writes within it.
    class Visibility
    {
    public:
        Visibility() : clusters(kMemCulling) {}
        const Tome* tome = nullptr;
        int* objects = nullptr;
        // Set only when CreateVisibility allocated the array itself; it alone decides whether
        // DestroyVisibility frees it.
        bool ownsObjects = false;
        int objectCount = 0;
        // Reached cells in the order the walk found them, without duplicates; the same cells are
        // flagged in buffer.reached.
        dynamic_array<int> clusters;
        OcclusionBuffer buffer;
    };
}

namespace
{
    // Reads little-endian words from the blob; every read is checked against its end.
    class TomeReader
    {
    public:
        TomeReader(const unsigned char* data, size_t size) : m_Data(data), m_Size(size) {}

        bool Read(uint32_t& value)
        {
            // The offset never exceeds the size, so this subtraction cannot wrap around.
            if (m_Size - m_Offset < 4)
                return false;
            const unsigned char* p = m_Data + m_Offset;
            // Assembled byte by byte, so neither the alignment of the data nor the byte order of
            // the machine matters: bytes 2, 1, 0, 0 give 258.
            value = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            m_Offset += 4;
            return true;
        }
        bool Read(int& value)
        {
            uint32_t word;
            if (!Read(word))
                return false;
            std::memcpy(&value, &word, 4);
            return true;
        }
        bool Read(float& value)
        {
            uint32_t word;
            if (!Read(word))
                return false;
            // Copies the bit pattern; a cast would convert the integer's value instead.
            std::memcpy(&value, &word, 4);
            return true;
        }
        bool Read(Umbra::TomeBox& box)
        {
            for (float& v : box.minimum)
                if (!Read(v))
                    return false;
            for (float& v : box.maximum)
                if (!Read(v))
                    return false;
            return true;
        }
        // Whether count records of the given size can still follow.
        bool Fits(uint32_t count, size_t recordSize) const { return count <= (m_Size - m_Offset) / recordSize; }
        bool AtEnd() const { return m_Offset == m_Size; }

    private:
        const unsigned char* m_Data;
        size_t m_Size;
        size_t m_Offset = 0;
    };

    // Parses counts, objects, cells and gates in that order, then derives the gate lists per cell.
    // On false the tome may be half filled, and the caller must discard it.
    bool ReadTomeBody(TomeReader& reader, Umbra::Tome& tome)
    {
        uint32_t objectCount, cellCount, gateCount;
        if (!reader.Read(objectCount) || !reader.Read(cellCount) || !reader.Read(gateCount))
            return false;
        // Counts are checked before any array is sized by them, so a short blob cannot ask for a
        // huge allocation. An object takes 28 bytes: a 4-byte ID and a 24-byte box.
        if (objectCount > kMaxObjects || cellCount > kMaxCells || gateCount > kMaxGates || !reader.Fits(objectCount, 28))
            return false;
        tome.objectUserIDs.resize_uninitialized(objectCount);
        tome.objectBoxes.resize_uninitialized(objectCount);
        for (uint32_t i = 0; i < objectCount; ++i)
            if (!reader.Read(tome.objectUserIDs[i]) || !reader.Read(tome.objectBoxes[i]))
                return false;
        // 28 bytes is the least a cell takes, its box and its visible count; the list that follows
        // is checked separately for each cell.
        if (!reader.Fits(cellCount, 28))
            return false;
        tome.cellBoxes.resize_uninitialized(cellCount);
        // One entry more than there are cells, so the end of the last cell's list is found like
        // that of the others.
        tome.cellVisibleStart.resize_uninitialized(cellCount + 1);
        tome.cellVisibleStart[0] = 0;
        for (uint32_t c = 0; c < cellCount; ++c)
        {
            uint32_t visibleCount;
            if (!reader.Read(tome.cellBoxes[c]) || !reader.Read(visibleCount) || !reader.Fits(visibleCount, 4))
                return false;
            for (uint32_t k = 0; k < visibleCount; ++k)
            {
                uint32_t object;
                // Queries index the object boxes and the bit set with this value without a further
                // check.
                if (!reader.Read(object) || object >= objectCount)
                    return false;
                tome.cellVisible.push_back(object);
            }
            tome.cellVisibleStart[c + 1] = uint32_t(tome.cellVisible.size());
        }
        if (!reader.Fits(gateCount, 12))
            return false;
        tome.gateUserIDs.resize_uninitialized(gateCount);
        tome.gateCells.resize_uninitialized(size_t(gateCount) * 2);
        for (uint32_t g = 0; g < gateCount; ++g)
        {
            uint32_t a, b;
            if (!reader.Read(tome.gateUserIDs[g]) || !reader.Read(a) || !reader.Read(b) || a >= cellCount || b >= cellCount)
                return false;
            tome.gateCells[g * 2] = a;
            tome.gateCells[g * 2 + 1] = b;
        }
        // Leftover bytes mean the counts and the data disagree, so the blob is rejected.
        if (!reader.AtEnd())
            return false;
        // Builds the per-cell gate lists by counting. Each count goes one slot past its cell, so
        // that the running sum below turns counts into start offsets. Gates 0-1 and 1-2 over three
        // cells count to 0, 1, 2, 1 and sum to 0, 1, 3, 4: cell 1 owns slots 1 and 2.
        tome.cellGateStart.resize_initialized(cellCount + 1, 0u);
        for (uint32_t cell : tome.gateCells)
            ++tome.cellGateStart[cell + 1];
        for (uint32_t c = 0; c < cellCount; ++c)
            tome.cellGateStart[c + 1] += tome.cellGateStart[c];
        tome.cellGates.resize_uninitialized(tome.gateCells.size());
        // A working copy of the offsets serves as the next free slot of each cell, since
        // cellGateStart itself must keep the starts. A gate is entered under both of its cells.
        dynamic_array<uint32_t> filled(tome.cellGateStart, kMemTempAlloc);
        for (uint32_t g = 0; g < gateCount; ++g)
            for (int side = 0; side < 2; ++side)
                tome.cellGates[filled[tome.gateCells[g * 2 + side]]++] = g;
        return true;
    }

    // Bounds are inclusive, so a point on a shared face lies in both cells. The negated test also
    // makes a NaN coordinate count as outside.
    bool Contains(const Umbra::TomeBox& box, const float p[3])
    {
        for (int axis = 0; axis < 3; ++axis)
            if (!(p[axis] >= box.minimum[axis] && p[axis] <= box.maximum[axis]))
                return false;
        return true;
    }

    // Boxes that merely touch count as overlapping.
    bool Overlaps(const Umbra::TomeBox& box, const float minimum[3], const float maximum[3])
    {
        for (int axis = 0; axis < 3; ++axis)
            if (!(maximum[axis] >= box.minimum[axis] && minimum[axis] <= box.maximum[axis]))
                return false;
        return true;
    }

    bool IsGateOpen(const void* gateStates, int gate)
    {
        if (gateStates == nullptr)
            return true;
        // Lowest bit first: gate 10 is bit 2 of byte 1.
        return (static_cast<const uint8_t*>(gateStates)[gate / 8] >> (gate % 8)) & 1;
    }

    // The six planes of the clip volume from the matrix's rows, then the user planes.
    int CollectViewPlanes(const Umbra::CameraTransform& camera, float planes[][4])
    {
        const float* m = camera.worldToClip;
        // Adds or subtracts the x, y or z row and the w row, so that w + x >= 0 and w - x >= 0
        // become planes 0 and 1. Plane 4 is then the near plane and plane 5 the far one, an order
        // QueryPortalVisibility relies on.
        for (int i = 0; i < 6; ++i)
        {
            const int row = i / 2;
            const float sign = (i & 1) ? -1.0f : 1.0f;
            for (int c = 0; c < 4; ++c)
                planes[i][c] = m[3 + c * 4] + sign * m[row + c * 4];
        }
        // The clamp keeps the copy within the rows of both plane arrays, whatever count the camera
        // carries.
        const int users = std::clamp(camera.userPlaneCount, 0, int(Umbra::CameraTransform::kMaxUserPlanes));
        for (int i = 0; i < users; ++i)
            std::memcpy(planes[6 + i], camera.userPlanes[i], sizeof(planes[0]));
        return 6 + users;
    }

    // Whether some part of the box can be on the inner side of every plane.
    bool BoxInsidePlanes(const float (*planes)[4], int count, const float minimum[3], const float maximum[3])
    {
        for (int i = 0; i < count; ++i)
        {
            const float* p = planes[i];
            float distance = p[3];
            // Takes the corner farthest along the plane's normal; if even that one is outside, the
            // whole box is. For x - 2 >= 0, a box from 1 to 3 gives 1 and stays, one from 0 to 1
            // gives -1 and goes.
            for (int axis = 0; axis < 3; ++axis)
                distance += p[axis] * (p[axis] >= 0.0f ? maximum[axis] : minimum[axis]);
            if (distance < 0.0f)
                return false;
        }
        // Each plane is tested alone, so a box near a corner of the frustum can pass while lying
        // outside it. The error only ever keeps too much.
        return true;
    }

    // The objects one list holds, a bit each: cheap to make for every query of every job.
    class ObjectSet
    {
    public:
        // Rounds up to whole words: 33 objects take two.
        explicit ObjectSet(const Umbra::Tome& tome) : m_Bits(kMemTempAlloc) { m_Bits.resize_initialized((tome.objectUserIDs.size() + 31) / 32, 0u); }
        // False when the object was in the set already.
        bool Insert(int object)
        {
            // Object 37 is bit 5 of word 1. The index is not checked here; it must be below the
            // tome's object count.
            uint32_t& word = m_Bits[size_t(object) / 32];
            const uint32_t bit = 1u << (object % 32);
            if (word & bit)
                return false;
            word |= bit;
            return true;
        }

    private:
        dynamic_array<uint32_t> m_Bits;
    };

    // The set must already hold everything in the visibility's list, otherwise an object could be
    // listed twice and the array overrun.
    void AddVisibleObject(Umbra::Visibility& visibility, ObjectSet& listed, int object)
    {
        if (listed.Insert(object))
            visibility.objects[visibility.objectCount++] = object;
    }
}

namespace OcclusionKit
{
    const Umbra::Tome* LoadTomeFromBuffer(const unsigned char* data, size_t size)
    {
        // Eight bytes cover the magic and the version, which is why the result of reading the
        // version below can be ignored.
        if (data == nullptr || size < 8 || std::memcmp(data, kMagic, 4) != 0)
            return nullptr;
        TomeReader reader(data + 4, size - 4);
        uint32_t version;
        reader.Read(version);
        Umbra::Tome* tome = ORLIM_NEW(Umbra::Tome, kMemCulling)();
        // Data of another version still yields a tome, with a status and its bytes but no objects,
        // cells or gates. Only a current body that fails to parse gives null.
        if (version != kCurrentVersion)
            tome->status = kStatusDeprecated;
        else if (!ReadTomeBody(reader, *tome))
        {
            ORLIM_DELETE(tome, kMemCulling);
            return nullptr;
        }
        tome->bytes.assign(data, data + size);
        return tome;
    }

    void FreeTome(const Umbra::Tome* tome)
    {
        // The handle is const for callers, yet the tome was allocated here as a mutable object and
        // is deleted as one.
        Umbra::Tome* owned = const_cast<Umbra::Tome*>(tome);
        ORLIM_DELETE(owned, kMemCulling);
    }

    int GetTomeStatus(const Umbra::Tome* tome) { return tome->status; }
    size_t GetTomeSize(const Umbra::Tome* tome) { return tome->bytes.size(); }
    const unsigned char* GetTomeData(const Umbra::Tome* tome) { return tome->bytes.data(); }
    int GetObjectCount(const Umbra::Tome* tome) { return int(tome->objectUserIDs.size()); }
    int GetClusterCount(const Umbra::Tome* tome) { return int(tome->cellBoxes.size()); }
    // Null counts as no gates, so GetGateStateSize answers 0 for it as well.
    int GetGateCount(const Umbra::Tome* tome) { return tome != nullptr ? int(tome->gateUserIDs.size()) : 0; }

    int GetObjectUserID(const Umbra::Tome* tome, int objectIndex)
    {
        // An index out of range gives -1 instead of reading past the array.
        if (tome == nullptr || objectIndex < 0 || objectIndex >= GetObjectCount(tome))
            return -1;
        return tome->objectUserIDs[objectIndex];
    }

    int GetGateUserID(const Umbra::Tome* tome, int gateIndex)
    {
        if (tome == nullptr || gateIndex < 0 || gateIndex >= GetGateCount(tome))
            return -1;
        return tome->gateUserIDs[gateIndex];
    }

    size_t GetGateStateSize(const Umbra::Tome* tome)
    {
        // Whole 16-byte blocks, as the buffers are allocated and cleared.
        return ((size_t(GetGateCount(tome)) + 127) / 128) * 16;
    }

    Umbra::Visibility* CreateVisibility(const Umbra::Tome* tome, int* objectIndices)
    {
        if (tome == nullptr || tome->status != 0)
            return nullptr;
        Umbra::Visibility* visibility = ORLIM_NEW(Umbra::Visibility, kMemCulling)();
        visibility->tome = tome;
        visibility->objects = objectIndices;
        if (objectIndices == nullptr)
        {
            // The extra element keeps the request above zero bytes for a tome without objects.
            visibility->objects = static_cast<int*>(ORLIM_MALLOC_ALIGNED(kMemCulling, (tome->objectUserIDs.size() + 1) * sizeof(int), 16));
            visibility->ownsObjects = true;
        }
        visibility->buffer.tome = tome;
        // Sized once here; queries clear the flags but never resize them, and CombineVisibility
        // relies on equal sizes for equal tomes.
        visibility->buffer.reached.resize_initialized(tome->cellBoxes.size(), uint8_t(0));
        return visibility;
    }

    void DestroyVisibility(Umbra::Visibility* visibility, bool freeObjectIndices)
    {
        if (visibility == nullptr)
            return;
        // A buffer the caller handed in stays the caller's, whatever the flag says.
        (void)freeObjectIndices;
        if (visibility->ownsObjects)
            ORLIM_FREE(kMemCulling, visibility->objects);
        ORLIM_DELETE(visibility, kMemCulling);
    }

    // Points into the visibility itself, so it is valid only until DestroyVisibility and changes
    // with each new query.
    const Umbra::OcclusionBuffer* GetOcclusionBuffer(const Umbra::Visibility* visibility) { return &visibility->buffer; }
    int GetVisibleObjectCount(const Umbra::Visibility* visibility) { return visibility->objectCount; }
    const int* GetVisibleObjects(const Umbra::Visibility* visibility) { return visibility->objects; }
    int GetVisibleClusterCount(const Umbra::Visibility* visibility) { return int(visibility->clusters.size()); }

    // Every job repeats the full walk, and only the listing of objects is split. The jobs
    // therefore agree on the reached cells, while their object lists must be merged with
    // CombineVisibility to be complete. Each job needs a visibility of its own, since the query
    // rewrites it from the start.
    int QueryPortalVisibility(Umbra::Visibility* visibility, const void* gateStates, const Umbra::CameraTransform& camera, unsigned flags,
                              float threshold, int jobIndex, int jobCount)
    {
        (void)threshold;
        const Umbra::Tome& tome = *visibility->tome;
        const int cellCount = int(tome.cellBoxes.size());
        const float* position = camera.position;
        // Results of an earlier query are dropped first, so a failed query leaves empty lists and
        // no reached cells.
        visibility->objectCount = 0;
        visibility->clusters.clear();
        std::fill(visibility->buffer.reached.begin(), visibility->buffer.reached.end(), uint8_t(0));
        ObjectSet listed(tome);
        visibility->buffer.queried = true;
        Umbra::OcclusionBuffer& buffer = visibility->buffer;
        buffer.planeCount = (flags & kQueryFrustumCull) ? CollectViewPlanes(camera, buffer.planes) : 0;
        int start = -1;
        // Where cells overlap or share a face, the one with the lowest index wins.
        for (int c = 0; c < cellCount && start < 0; ++c)
            if (Contains(tome.cellBoxes[c], position))
                start = c;
        if (start < 0)
            return kStatusViewerOutside;

        dynamic_array<uint8_t>& reached = visibility->buffer.reached;
        // Marked before the walk, so a gate leading back cannot queue the starting cell again.
        reached[start] = 1;
        visibility->clusters.push_back(start);
        // Breadth first over the open gates; the cluster list doubles as the queue. With the
        // view known, the walk goes on only from cells in the view's cone (its side and far
        // planes; the near plane leaves out the eye's own surroundings): a line of sight
        // leaves no cell that lies wholly outside it. Such a cell still counts as reached.
        const int conePlanes[5] = { 0, 1, 2, 3, 5 };
        // The list grows inside the loop, so it is walked by index: push_back may move the
        // storage, and the size has to be read anew each time.
        for (size_t next = 0; next < visibility->clusters.size(); ++next)
        {
            const uint32_t cell = uint32_t(visibility->clusters[next]);
            // The starting cell is exempt from the cone test, as the walk must always be able to
            // leave the viewer's own cell.
            if (next != 0 && buffer.planeCount != 0)
            {
                const Umbra::TomeBox& box = tome.cellBoxes[cell];
                bool inCone = true;
                for (int i : conePlanes)
                    inCone = inCone && BoxInsidePlanes(&buffer.planes[i], 1, box.minimum, box.maximum);
                if (!inCone)
                    continue;
            }
            for (uint32_t k = tome.cellGateStart[cell]; k < tome.cellGateStart[cell + 1]; ++k)
            {
                const int g = int(tome.cellGates[k]);
                const uint32_t a = tome.gateCells[g * 2], b = tome.gateCells[g * 2 + 1];
                if (!IsGateOpen(gateStates, g))
                    continue;
                // For a gate with the same cell on both sides this gives the cell itself, which is
                // already reached.
                const uint32_t other = a == cell ? b : a;
                if (!reached[other])
                {
                    // Flagging on entry to the queue rather than on leaving it lets each cell in
                    // once, which also ends the walk when gates form a loop.
                    reached[other] = 1;
                    visibility->clusters.push_back(int(other));
                }
            }
        }
        // Each job lists the visible sets of its share of the reached cells.
        const int share = jobCount > 0 ? jobCount : 1;
        for (int cell : visibility->clusters)
        {
            // With three jobs, cell 7 belongs to job 1. The split goes by cell, so two jobs can
            // list the same object when it is visible from cells of both.
            if (cell % share != jobIndex % share)
                continue;
            for (uint32_t k = tome.cellVisibleStart[cell]; k < tome.cellVisibleStart[cell + 1]; ++k)
            {
                const uint32_t object = tome.cellVisible[k];
                const Umbra::TomeBox& box = tome.objectBoxes[object];
                // Objects are tested against all planes, near and user planes included, unlike the
                // cells in the walk. Several cells may list the same object; the set lets it
                // through once.
                if (buffer.planeCount == 0 || BoxInsidePlanes(buffer.planes, buffer.planeCount, box.minimum, box.maximum))
                    AddVisibleObject(*visibility, listed, int(object));
            }
        }
        return 0;
    }

    void CombineVisibility(Umbra::Visibility* into, const Umbra::Visibility* from)
    {
        // Indices mean the same only within one tome, so results of different tomes are left
        // unmerged.
        if (into == nullptr || from == nullptr || into->tome != from->tome)
            return;
        // The set lives only as long as one call, so it is rebuilt from the target's list before
        // anything is added.
        ObjectSet listed(*into->tome);
        for (int i = 0; i < into->objectCount; ++i)
            listed.Insert(into->objects[i]);
        for (int i = 0; i < from->objectCount; ++i)
            AddVisibleObject(*into, listed, from->objects[i]);
        // Must run before the flags are merged below: afterwards every cell of the other
        // visibility would look reached already, and none would be added.
        for (int cell : from->clusters)
            if (!into->buffer.reached[cell])
                into->clusters.push_back(cell);
        for (size_t c = 0; c < into->buffer.reached.size(); ++c)
            into->buffer.reached[c] |= from->buffer.reached[c];
        into->buffer.queried = into->buffer.queried || from->buffer.queried;
        // The jobs of one query share the view.
        if (into->buffer.planeCount == 0 && from->buffer.planeCount != 0)
        {
            into->buffer.planeCount = from->buffer.planeCount;
            std::memcpy(into->buffer.planes, from->buffer.planes, sizeof(into->buffer.planes));
        }
    }

    bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, const float minimum[3], const float maximum[3])
    {
        // Without a finished setup there is nothing to judge by, and the answer errs towards
        // visible.
        if (buffer == nullptr || !buffer->queried || buffer->tome == nullptr)
            return true;
        // The view planes come before the cells, so a box outside the view is hidden even where it
        // touches a reached cell.
        if (buffer->planeCount != 0 && !BoxInsidePlanes(buffer->planes, buffer->planeCount, minimum, maximum))
            return false;
        const Umbra::Tome& tome = *buffer->tome;
        bool inAnyCell = false;
        for (size_t c = 0; c < tome.cellBoxes.size(); ++c)
        {
            if (!Overlaps(tome.cellBoxes[c], minimum, maximum))
                continue;
            // One reached cell is enough; a box spanning a reached and an unreached cell shows.
            if (buffer->reached[c])
                return true;
            inAnyCell = true;
        }
        // Outside every cell the data say nothing: the box stays.
        return !inAnyCell;
    }
}
