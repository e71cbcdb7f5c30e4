// Off-mesh connections of the navigation mesh: their pool, their references, and the
// attaching of their ends to the nearest polygons as tiles come and go.
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"

namespace
{
    // The connection index has 16 bits in a reference.
    const int kMaxConnections = 1 << 16;
    // Bounds a tile coordinate before its cast to int, because converting a float outside the
    // range of int is undefined.
    const float kTileLocLimit = 16777216.0f;
}

// Doubles the pool, from 4 slots up to kMaxConnections, and makes the new slots the free list.
// Call it only when the free list is empty, since the head of that list is overwritten here. The
// array may move, so pointers and references into m_connections do not survive a call.
bool dtNavMesh::growConnections()
{
    if (m_maxConnections >= kMaxConnections)
        return false;
    const int capacity = m_maxConnections == 0 ? 4 : m_maxConnections * 2;
    dtOffMeshConnection* connections =
        static_cast<dtOffMeshConnection*>(dtRealloc(m_connections, capacity * int(sizeof(dtOffMeshConnection))));
    // A failed reallocation leaves the old array allocated and intact, so the members keep
    // describing it.
    if (connections == nullptr)
        return false;
    std::memset(connections + m_maxConnections, 0, sizeof(dtOffMeshConnection) * size_t(capacity - m_maxConnections));
    for (int i = m_maxConnections; i < capacity; ++i)
    {
        connections[i].salt = 1;
        connections[i].firstLink = DT_NULL_LINK;
        // Chains the new slots in index order: growing from 4 to 8 links 4 to 5, 5 to 6 and 6 to
        // 7, and 7 ends the list with -1.
        connections[i].next = i + 1 < capacity ? i + 1 : -1;
    }
    // The old capacity is the index of the first new slot, so this has to come before
    // m_maxConnections is updated.
    m_nextFreeConnection = m_maxConnections;
    m_connections = connections;
    m_maxConnections = capacity;
    return true;
}

// The index is checked before the slot is read. A freed slot already carries another salt, so old
// references fail on it; a slot that was never used still has its first salt, and only the active
// flag rejects it.
bool dtNavMesh::isValidOffMeshRef(dtPolyRef ref) const
{
    if (!isOffMeshRef(ref))
        return false;
    const unsigned int index = decodePolyIdPoly(ref);
    return index < unsigned(m_maxConnections) && m_connections[index].salt == decodePolyIdSalt(ref) && m_connections[index].active;
}

const dtOffMeshConnection* dtNavMesh::offMeshByRef(dtPolyRef ref) const
{
    return isValidOffMeshRef(ref) ? &m_connections[decodePolyIdPoly(ref)] : nullptr;
}

const dtOffMeshConnection* dtNavMesh::getOffMeshConnection(dtPolyRef ref) const
{
    return offMeshByRef(ref);
}

dtOffMeshConnection* dtNavMesh::getOffMeshConnectionUnsafe(dtPolyRef ref)
{
    // The cast only removes the const that the shared lookup adds; this method is itself
    // non-const.
    return const_cast<dtOffMeshConnection*>(offMeshByRef(ref));
}

// Returns the new reference, or 0 when the mesh has no tiles or no slot can be had. A reference
// comes back even if neither end found a polygon: such an end stays unattached until a later
// connect attempt succeeds.
dtPolyRef dtNavMesh::addOffMeshConnection(const dtOffMeshConnectionParams* params)
{
    if (m_tileCount == 0)
        return 0;
    if (m_nextFreeConnection == -1 && !growConnections())
        return 0;
    const int index = m_nextFreeConnection;
    dtOffMeshConnection& connection = m_connections[index];
    m_nextFreeConnection = connection.next;

    // The salt has to survive the clearing, as it tells the new connection from earlier ones in
    // the same slot.
    const unsigned int salt = connection.salt;
    std::memset(&connection, 0, sizeof(connection));
    connection.salt = salt;
    connection.active = true;
    connection.next = m_firstConnection;
    m_firstConnection = index;

    dtVcopy(connection.ends[0].pos, params->startPos);
    dtVcopy(connection.ends[1].pos, params->endPos);
    connection.width = params->width;
    // A negative or NaN modifier becomes exactly -1, the value that makes the search use the area
    // cost instead.
    connection.costModifier = params->costModifier >= 0.0f ? params->costModifier : -1.0f;
    connection.direction = params->direction;
    connection.flags = params->flags;
    connection.area = params->area;
    connection.linkType = params->linkType;
    connection.userId = params->userId;
    connection.firstLink = DT_NULL_LINK;
    for (int end = 0; end < 2; ++end)
    {
        const float* p = connection.ends[end].pos;
        // Floor, not truncation, keeps negative positions in the right tile: with a tile size of
        // 10, x = -0.5 gives -0.05 and so tile -1, where a plain cast would give 0.
        connection.ends[end].tileX = int(std::floor(dtClamp(p[0] / m_params.tileSize, -kTileLocLimit, kTileLocLimit)));
        connection.ends[end].tileY = int(std::floor(dtClamp(p[2] / m_params.tileSize, -kTileLocLimit, kTileLocLimit)));
    }
    connectOffMeshConnection(unsigned(index));
    advanceChangeStamp();
    return encodeOffMeshId(salt, unsigned(index));
}

// Links one end to the nearest polygon in reach. The connection's own list gets a link to the
// polygon for either end, but the polygon gets a link back only at end 0 or when bit 0 of
// direction is set. A one-way connection can thus be entered at its start and left at its end, not
// the reverse. Both links store the end index as their edge.
void dtNavMesh::attachConnectionEnd(unsigned int index, int end)
{
    dtOffMeshConnectionEnd& target = m_connections[index].ends[end];
    const float extents[3] = { m_params.walkableRadius, m_params.walkableClimb, m_params.walkableRadius };
    float nearest[3];
    const dtPolyRef ref = findNearestPoly(target.pos, extents, nearest);
    if (ref == 0)
        return;
    // The search extents form a box, while the reach is a circle: with a radius of 0.5, an offset
    // of 0.4 on both x and z fits the box but is about 0.57 away and is refused.
    if (dtSqr(nearest[0] - target.pos[0]) + dtSqr(nearest[2] - target.pos[2]) > dtSqr(m_params.walkableRadius) ||
        dtAbs(nearest[1] - target.pos[1]) > m_params.walkableClimb)
        return;
    dtVcopy(target.mappedPos, nearest);

    const dtPolyRef connectionRef = encodeOffMeshId(m_connections[index].salt, index);
    bool made;
    pushLink(&m_connections[index].firstLink, ref, (unsigned char)end, DT_LINK_INTERNAL, 0, 0, made);
    // Without its link an end is not attached: a later tile change tries again.
    if (!made)
        return;
    if (end == 0 || (m_connections[index].direction & 1))
    {
        pushLink(firstLinkSlot(ref), connectionRef, (unsigned char)end, DT_LINK_INTERNAL, 0, 0, made);
        if (!made)
        {
            // Takes the first link back, so that a later attempt on this still unattached end does
            // not add it twice.
            removeLinkBetween(connectionRef, ref, end);
            return;
        }
    }
    m_connections[index].ends[end].attached = 1;
}

void dtNavMesh::connectOffMeshConnection(unsigned int index)
{
    if (index >= unsigned(m_maxConnections) || !m_connections[index].active)
        return;
    // Skipping attached ends makes repeated calls harmless: no end gets a second set of links.
    for (int end = 0; end < 2; ++end)
        if (!m_connections[index].ends[end].attached)
            attachConnectionEnd(index, end);
}

// Removes the links of one end, or of both when end is negative, from the connection's list and
// from the polygons' lists. The reference is built from the current salt, so this must run before
// the salt changes.
void dtNavMesh::removeConnectionEndLinks(unsigned int index, int end)
{
    const dtPolyRef connectionRef = encodeOffMeshId(m_connections[index].salt, index);
    // Points at the index leading to the current link, so the head and later links are unlinked in
    // the same way.
    unsigned int* prev = &m_connections[index].firstLink;
    while (*prev != DT_NULL_LINK)
    {
        const unsigned int l = *prev;
        if (end >= 0 && m_links[l].edge != end)
        {
            prev = &m_links[l].next;
            continue;
        }
        // Copied because the slot goes back to the pool while its ref and edge are still needed.
        const dtLink link = m_links[l];
        *prev = link.next;
        freeLink(l);
        removeLinkBetween(link.ref, connectionRef, link.edge);
        m_connections[index].ends[link.edge & 1].attached = 0;
    }
    if (end < 0)
    {
        m_connections[index].ends[0].attached = 0;
        m_connections[index].ends[1].attached = 0;
    }
}

// The connection stays active and keeps its salt, so references to it remain valid and its ends
// can be attached again.
void dtNavMesh::unconnectOffMeshConnection(unsigned int index)
{
    if (index >= unsigned(m_maxConnections) || !m_connections[index].active)
        return;
    removeConnectionEndLinks(index, -1);
    m_connections[index].firstLink = DT_NULL_LINK;
}

// Retries connections with an unattached end whose own position lies in this tile. The other end,
// if unattached too, gets another try in the same call.
void dtNavMesh::connectOffMeshConnectionsToTile(const dtMeshTile* tile)
{
    for (int i = m_firstConnection; i != -1; i = m_connections[i].next)
    {
        const dtOffMeshConnection& connection = m_connections[i];
        bool wanted = false;
        for (int end = 0; end < 2; ++end)
            wanted |= !connection.ends[end].attached && connection.ends[end].tileX == tile->header->x &&
                      connection.ends[end].tileY == tile->header->y;
        if (wanted)
            connectOffMeshConnection(unsigned(i));
    }
}

// Detaches just the ends positioned in this tile; an opposite end in another tile keeps its links.
// The list of active connections is not changed, so the walk can go on after a removal.
void dtNavMesh::unconnectOffMeshConnectionsToTile(const dtMeshTile* tile)
{
    for (int i = m_firstConnection; i != -1; i = m_connections[i].next)
        for (int end = 0; end < 2; ++end)
        {
            const dtOffMeshConnectionEnd& e = m_connections[i].ends[end];
            if (e.attached && e.tileX == tile->header->x && e.tileY == tile->header->y)
                removeConnectionEndLinks(unsigned(i), end);
        }
}

dtStatus dtNavMesh::removeOffMeshConnection(dtPolyRef ref)
{
    if (!isValidOffMeshRef(ref))
        return DT_FAILURE | DT_INVALID_PARAM;
    freeOffMeshConnection(decodePolyIdPoly(ref));
    advanceChangeStamp();
    return DT_SUCCESS;
}

// Returns a slot to the free list. The caller must pass the index of an active connection. Links
// go first, while the salt still matches the reference stored in the polygons' links.
void dtNavMesh::freeOffMeshConnection(unsigned int index)
{
    removeConnectionEndLinks(index, -1);
    dtOffMeshConnection& connection = m_connections[index];
    connection.firstLink = DT_NULL_LINK;
    for (int* slot = &m_firstConnection; *slot != -1; slot = &m_connections[*slot].next)
        if (*slot == int(index))
        {
            *slot = connection.next;
            break;
        }
    connection.active = false;
    // Changing the salt makes existing references to this slot invalid. It stays within 16 bits
    // and skips 0, so 0xffff is followed by 1.
    connection.salt = (connection.salt + 1) & 0xffff;
    if (connection.salt == 0)
        connection.salt = 1;
    // The same field chains the active and the free list, so it is overwritten only after the
    // active list has been closed around this slot.
    connection.next = m_nextFreeConnection;
    m_nextFreeConnection = int(index);
    ++m_layoutRevision;
}

// Leaves the change stamp alone: a path over a cleared connection is found out by its
// reference, whose salt moved.
void dtNavMesh::clearAllOffMeshConnection()
{
    // Each call unlinks the current head, which moves m_firstConnection on until the list is
    // empty.
    while (m_firstConnection != -1)
        freeOffMeshConnection(unsigned(m_firstConnection));
}

// Gives the end points in the direction of travel, as seen from the polygon prevRef. The link to
// that polygon names the end being entered: edge 1 yields ends[1] as start and ends[0] as end. The
// positions are those given on creation, not the mapped ones. It fails if prevRef is not linked to
// the connection; if both ends are on prevRef, the first link in the list decides.
dtStatus dtNavMesh::getOffMeshConnectionEndPoints(dtPolyRef prevRef, dtPolyRef connectionRef, float* startPos, float* endPos) const
{
    const dtOffMeshConnection* connection = offMeshByRef(connectionRef);
    if (connection == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    for (const dtLink* link = getLink(connection->firstLink); link != nullptr; link = getNextLink(link))
    {
        if (link->ref != prevRef)
            continue;
        const int from = link->edge & 1;
        dtVcopy(startPos, connection->ends[from].pos);
        dtVcopy(endPos, connection->ends[1 - from].pos);
        return DT_SUCCESS;
    }
    return DT_FAILURE;
}

dtStatus dtNavMesh::setOffMeshConnectionCostModifier(dtPolyRef ref, float costModifier)
{
    dtOffMeshConnection* connection = getOffMeshConnectionUnsafe(ref);
    if (connection == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    connection->costModifier = costModifier >= 0.0f ? costModifier : -1.0f;
    advanceChangeStamp();
    return DT_SUCCESS;
}

dtStatus dtNavMesh::setOffMeshConnectionFlags(dtPolyRef ref, unsigned int flags)
{
    dtOffMeshConnection* connection = getOffMeshConnectionUnsafe(ref);
    if (connection == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    connection->flags = flags;
    advanceChangeStamp();
    return DT_SUCCESS;
}

dtStatus dtNavMesh::getOffMeshConnectionUserId(dtPolyRef ref, unsigned int* userId) const
{
    const dtOffMeshConnection* connection = offMeshByRef(ref);
    if (connection == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    *userId = connection->userId;
    return DT_SUCCESS;
}

const dtOffMeshConnection* dtNavMesh::getFirstOffMeshConnection() const
{
    return m_firstConnection != -1 ? &m_connections[m_firstConnection] : nullptr;
}

// Pass an active connection: the next index of a freed one leads into the free list.
const dtOffMeshConnection* dtNavMesh::getNextOffMeshConnection(const dtOffMeshConnection* connection) const
{
    return connection->next != -1 ? &m_connections[connection->next] : nullptr;
}
