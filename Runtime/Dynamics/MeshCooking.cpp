/*
 * Reads a mesh's vertices and submeshes into one position array and one 16-bit triangle list, then
 * has the kit cook them into a byte stream. ExtractDataFromMesh checks and gathers the data,
 * CreatePxStreamFromOrlimMesh scales and cooks it, and two callers use the bytes: one makes a live
 * kit mesh at once, the other hands out an unscaled copy cooked for a chosen platform. A refused
 * mesh ends the whole chain with false, null or an empty array. The cooking object is shared, so
 * the baking path puts back the parameters it changes.
 */
#include "Runtime/Dynamics/MeshCooking.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/MeshWelding.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace physx;

namespace
{
const char* TopologyName(int topology)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return "Triangles";
        case kPrimitiveTriangleStrip: return "TriangleStrip";
        case kPrimitiveQuads: return "Quads";
        case kPrimitiveLines: return "Lines";
        case kPrimitiveLineStrip: return "LineStrip";
        case kPrimitivePoints: return "Points";
        default: return "Unknown type";
    }
}

void LogMeshError(const Mesh& mesh, const std::string& message)
{
    ErrorStringWithInstanceID(message + " " + GetMeshLocationDetail(&mesh), mesh.GetInstanceID());
}

// Destripify and the kit follow these indices into the position array, so one bad index refuses
// the mesh. With 3 vertices, 0 to 2 pass and 3 fails; with 65536 vertices every 16-bit value
// passes.
bool IndicesInRange(const uint16_t* indices, uint32_t count, uint32_t vertexCount)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] >= vertexCount)
            return false;
    }
    return true;
}
}

// ---------------------------------------------------------------------------

MemoryStream::MemoryStream(uint8_t* data, uint32_t capacity)
    : m_OwnsData(data == nullptr)
    , m_ReadPosition(0)
    , m_Length(data != nullptr ? capacity : 0)
    , m_Capacity(capacity)
    , m_Data(data)
{
    // An owning stream of capacity 0 allocates nothing here; its first non-empty write does.
    if (m_OwnsData && capacity > 0)
        m_Data = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemFile, capacity, 16));
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsData && m_Data != nullptr)
        ORLIM_FREE(kMemFile, m_Data);
}

PxU32 MemoryStream::read(void* dest, PxU32 count)
{
    // Only written bytes are read: the buffer beyond them holds nothing that was written.
    const uint32_t available = m_Length - m_ReadPosition;
    // The read position never passes m_Length, so the subtraction cannot wrap. A request beyond
    // the end gets the bytes that are left, and the returned count tells the kit how many.
    const uint32_t n = count < available ? count : available;
    if (n > 0)
        std::memcpy(dest, m_Data + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

PxU32 MemoryStream::write(const void* src, PxU32 count)
{
    // Given data is borrowed, so it is neither written nor freed; returning 0 tells the caller
    // that nothing was stored.
    if (!m_OwnsData)
        return 0;
    // The sum is taken in 64 bits so that it cannot wrap and skip the growth.
    if (uint64_t(m_Length) + count >= m_Capacity)
    {
        // Growing by at least 4096 keeps many small writes from reallocating each time. From
        // empty, a write of 10 bytes makes the capacity 4096; a following write of 5000 adds 10000
        // and makes it 14096.
        const uint32_t grow = count > 4096 ? 2 * count : 4096;
        uint8_t* grown = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemFile, size_t(m_Capacity) + grow, 16));
        // The old bytes must be copied before their buffer is freed. Pointers got from GetData
        // before this point are invalid afterwards.
        if (m_Length > 0)
            std::memcpy(grown, m_Data, m_Length);
        if (m_Data != nullptr)
            ORLIM_FREE(kMemFile, m_Data);
        m_Data = grown;
        m_Capacity += grow;
    }
    if (count > 0)
        std::memcpy(m_Data + m_Length, src, count);
    m_Length += count;
    return count;
}

// ---------------------------------------------------------------------------

std::string GetMeshLocationDetail(const Mesh* mesh)
{
    if (mesh == nullptr)
        return std::string();
    std::string owner;
    if (mesh->GetInstantiatedFor() != 0)
        owner = GetSceneHierarchyPathDescriptive(Object::IDToPointer(mesh->GetInstantiatedFor()));
    // The player keeps no asset paths: the mesh is named by its name.
    std::string asset = "Mesh asset path \"\" Mesh name \"";
    asset += mesh->GetName();
    asset += '"';
    return ConcatWithSeparator(owner, ", ", asset);
}

// All submeshes are appended to one list, so a single bad submesh fails the whole mesh. On false
// the output arrays may be partly filled and must not be used. A mesh without vertices is refused
// silently; the other refusals are logged.
bool ExtractDataFromMesh(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (mesh.GetVertexData().GetDataPtr() == nullptr)
    {
        LogMeshError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    // 16-bit triangles and remap name at most 65536 vertices.
    if (vertexCount > 65536)
    {
        LogMeshError(mesh, Format("CollisionMeshData couldn't be created because the mesh has %u vertices; at most 65536 are allowed.", vertexCount));
        return false;
    }
    positions.resize_uninitialized(vertexCount);
    mesh.ExtractVertexArray(positions.data());
    indices.clear();
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& sm = mesh.GetSubMesh(i);
        // The submesh's range is checked against the index buffer's size before a pointer into it
        // is asked for. A null buffer is accepted only when the submesh has no indices.
        const uint16_t* buffer = SubMeshRangeIsInside(sm, indexBytes) ? mesh.GetSubMeshBuffer16(i) : nullptr;
        if (buffer == nullptr && sm.indexCount > 0)
        {
            LogMeshError(mesh, Format("Failed getting triangles. Submesh %u has no indices.", unsigned(i)));
            return false;
        }
        if (buffer != nullptr && !IndicesInRange(buffer, sm.indexCount, vertexCount))
        {
            LogMeshError(mesh, Format("Failed getting triangles. Submesh %u has indices outside its %u vertices.", unsigned(i), vertexCount));
            return false;
        }
        if (sm.topology == kPrimitiveTriangles)
        {
            // Whole triangles only: a trailing partial one is no triangle.
            const uint32_t used = sm.indexCount - sm.indexCount % 3;
            indices.insert(indices.end(), buffer, buffer + used);
        }
        else if (sm.topology == kPrimitiveTriangleStrip)
        {
            // The triangles are counted first because Destripify writes straight into the list,
            // which gets room for exactly three indices per counted triangle. The destination
            // pointer is taken after the resize, since resizing can move the array.
            const int n = sm.indexCount > 0 ? CountTrianglesInStrip(buffer, int(sm.indexCount)) : 0;
            const size_t start = indices.size();
            indices.resize_uninitialized(start + size_t(n) * 3);
            if (n > 0)
                Destripify(buffer, int(sm.indexCount), indices.data() + start);
        }
        else
        {
            // Even an empty submesh of another topology ends up here and refuses the mesh.
            std::string message = Format("Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".",
                                         unsigned(i), TopologyName(sm.topology), "TriangleStrip", "Triangles");
            if (sm.topology == kPrimitiveQuads)
                message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            LogMeshError(mesh, message);
            return false;
        }
    }
    // Welding comes last because it works on the indices of all submeshes together. Afterwards
    // positions can be shorter than vertexCount, so callers must use its own size.
    WeldVertexArray(positions, indices, remap);
    return true;
}

bool CreatePxStreamFromOrlimMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType, MemoryStream& out)
{
    PxCooking* cooking = GetCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractDataFromMesh(mesh, positions, indices, remap))
        return false;
    // Scaling follows welding, so which vertices merge does not depend on the scale. With
    // kScaleNone the matrix is not read.
    if (transformType != kScaleNone)
    {
        for (Vector3f& p : positions)
            p = matrix.MultiplyVector3(p);
    }
    if (convex)
    {
        // A hull needs only the points: eCOMPUTE_CONVEX makes the kit find the faces itself. The
        // triangle list is left unused, yet a mesh whose indices are refused still gets no hull.
        PxConvexMeshDesc desc;
        desc.points.stride = sizeof(Vector3f);
        desc.points.count = static_cast<PxU32>(positions.size());
        desc.points.data = positions.data();
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, out, nullptr);
    }
    PxTriangleMeshDesc desc;
    desc.points.stride = sizeof(Vector3f);
    desc.points.count = static_cast<PxU32>(positions.size());
    desc.points.data = positions.data();
    desc.triangles.stride = 3 * sizeof(uint16_t);
    // The division is exact because each submesh adds whole triangles: two triangles give 6
    // indices and a count of 2.
    desc.triangles.count = static_cast<PxU32>(indices.size() / 3);
    desc.triangles.data = indices.data();
    // Without this flag the kit would read the indices as 32-bit values.
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    // Mirroring along an odd number of axes, such as a scale of (-1, 1, 1), reverses the winding
    // of every triangle; the flag turns the normals back outwards.
    if ((transformType & kScaleOddNegative) != 0)
        desc.flags |= PxMeshFlag::eFLIPNORMALS;
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, out);
}

void* CreatePxMeshFromOrlimMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType)
{
    PxPhysics* sdk = GetDynamicsSDK();
    if (sdk == nullptr)
        return nullptr;
    // Writing advances the length and reading has its own position, so the kit can read the cooked
    // bytes from the start without a rewind.
    MemoryStream stream(nullptr, 0);
    if (!CreatePxStreamFromOrlimMesh(mesh, convex, matrix, transformType, stream))
        return nullptr;
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}

void BakePxMeshStreamFromOrlimMesh(const Mesh& mesh, bool convex, bool platformFlag, dynamic_array<uint8_t>& out)
{
    PxCooking* cooking = GetCooking();
    out.clear();
    if (cooking == nullptr)
        return;
    // The parameters belong to the shared cooking object. There must be no return between changing
    // them and restoring them at the end, or later cooking would target the wrong platform.
    const PxCookingParams saved = cooking->getParams();
    PxCookingParams changed = saved;
    changed.targetPlatform = platformFlag ? PxPlatform::eARM : PxPlatform::ePC;
    cooking->setParams(changed);
    MemoryStream stream(nullptr, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    // On failure the array is emptied and its memory given back, so an empty result means that
    // nothing was cooked.
    if (CreatePxStreamFromOrlimMesh(mesh, convex, identity, kScaleNone, stream))
        out.assign(stream.GetData(), stream.GetData() + stream.GetLength());
    else
        { out.clear(); out.shrink_to_fit(); }
    cooking->setParams(saved);
}
