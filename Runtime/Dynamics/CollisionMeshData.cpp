/*
 * Keeps up to two cooked forms of a mesh, triangle and convex, and makes each on its first
 * request. Vertex changes only set a flag; the getters call ReleaseStale before they look at a
 * pointer, so a stale mesh is given back and cooked anew at that moment. The cache may also be
 * filled ahead of use, from stored bytes while reading or from the usage flags on the loading
 * path. The cache holds one reference to each mesh and returns it through the physics module.
 */
#include "Runtime/Dynamics/CollisionMeshData.h"

#include "Runtime/Dynamics/HoldKitErrors.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The result is a triangle mesh or a convex mesh depending on the flag, so a caller's cast must
// match the flag it passed. Without a physics module the result is null.
void* Cook(Mesh& mesh, bool convex)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CreateNxMeshFromOrlimMesh(&mesh, convex, identity, 0);
}
}

// A dirty cache is cooked again: the colliders made before keep their reference to
// the stale mesh, which goes when the last of them lets go.
void CollisionMeshData::ReleaseStale()
{
    if (!m_Dirty)
        return;
    m_Dirty = false;
    Cleanup();
}

physx::PxTriangleMesh* CollisionMeshData::GetSharedNxMesh(Mesh& mesh)
{
    ReleaseStale();
    // A failed cook leaves the pointer null, so the next request tries again and callers must cope
    // with null.
    if (m_SharedPxMesh == nullptr)
        m_SharedPxMesh = static_cast<physx::PxTriangleMesh*>(Cook(mesh, false));
    return m_SharedPxMesh;
}

physx::PxConvexMesh* CollisionMeshData::GetSharedNxConvexMesh(Mesh& mesh)
{
    ReleaseStale();
    if (m_SharedPxConvexMesh == nullptr)
        m_SharedPxConvexMesh = static_cast<physx::PxConvexMesh*>(Cook(mesh, true));
    return m_SharedPxConvexMesh;
}

void CollisionMeshData::VertexDataHasChanged()
{
    // With nothing cooked there is nothing stale, and the first request will use the new vertices
    // anyway.
    if (HasCookedMeshes())
        m_Dirty = true;
}

void CollisionMeshData::AwakeFromLoadThreaded(Mesh& mesh)
{
    // Usage bit 4 asks for the triangle form and bit 2 for the convex form; flags of 6 cook both.
    // A mesh that is already there is kept.
    if (m_SharedPxMesh == nullptr && (mesh.GetMeshUsageFlags() & 4) != 0)
        m_SharedPxMesh = static_cast<physx::PxTriangleMesh*>(Cook(mesh, false));
    if (m_SharedPxConvexMesh == nullptr && (mesh.GetMeshUsageFlags() & 2) != 0)
        m_SharedPxConvexMesh = static_cast<physx::PxConvexMesh*>(Cook(mesh, true));
}

void CollisionMeshData::Cleanup()
{
    IPhysics* physics = GetIPhysics();
    // With the physics module gone the pointers are just dropped. Clearing them lets the
    // destructor run this again without a second release.
    if (m_SharedPxMesh != nullptr && physics != nullptr)
        physics->ReleaseNxTriangleMesh(*m_SharedPxMesh);
    m_SharedPxMesh = nullptr;
    if (m_SharedPxConvexMesh != nullptr && physics != nullptr)
        physics->ReleaseNxConvexMesh(*m_SharedPxConvexMesh);
    m_SharedPxConvexMesh = nullptr;
}

void CollisionMeshData::SetCookedBytesToWrite(bool convex, const uint8_t* bytes, size_t size)
{
    dynamic_array<uint8_t>& target = convex ? m_ConvexToWrite : m_TrianglesToWrite;
    // The bytes are copied, so the caller's buffer may go once this returns.
    target.assign(bytes, bytes + size);
}

void CollisionMeshData::CreateFromStored(Mesh& mesh, const dynamic_array<uint8_t>& bytes, bool convex)
{
    IPhysics* physics = GetIPhysics();
    // An empty array means that nothing was stored, which is no error: meshes cooked earlier stay
    // as they are.
    if (bytes.empty() || physics == nullptr)
        return;
    void* made;
    {
        // The inner scope ends the hold as soon as the kit has answered, before the message below
        // is logged.
        HoldKitErrors held;
        made = physics->CreateNxMeshFromNxStream(convex, bytes.data(), bytes.size());
    }
    if (made == nullptr)
    {
        ErrorStringWithInstanceID(Format("The stored cooked %s collision mesh of mesh '%s' is damaged: it is cooked from the mesh's vertices when needed.",
                                 convex ? "convex" : "triangle", mesh.GetName()),
                                  mesh.GetInstanceID());
        return;
    }
    // What the bytes held replaces what was cooked before; colliders keep their own reference.
    if (convex)
    {
        if (m_SharedPxConvexMesh != nullptr)
            physics->ReleaseNxConvexMesh(*m_SharedPxConvexMesh);
        m_SharedPxConvexMesh = static_cast<physx::PxConvexMesh*>(made);
    }
    else
    {
        if (m_SharedPxMesh != nullptr)
            physics->ReleaseNxTriangleMesh(*m_SharedPxMesh);
        m_SharedPxMesh = static_cast<physx::PxTriangleMesh*>(made);
    }
    m_Dirty = false;
}

template<class TransferFunction>
void CollisionMeshData::Transfer(TransferFunction& transfer, Mesh& mesh)
{
    // Both arrays are always present. This player writes what a data writer gave it
    // (nothing, in a player) and turns what it reads into cooked meshes.
    dynamic_array<uint8_t> convex(kMemTempAlloc);
    dynamic_array<uint8_t> triangles(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        convex.assign(m_ConvexToWrite.begin(), m_ConvexToWrite.end());
        triangles.assign(m_TrianglesToWrite.begin(), m_TrianglesToWrite.end());
    }
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kHideInEditorMask);
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        CreateFromStored(mesh, convex, true);
        CreateFromStored(mesh, triangles, false);
    }
}

// The template's body lives in this source file, so each transfer type used elsewhere needs its
// instantiation here, or the program does not link.
template void CollisionMeshData::Transfer(StreamedBinaryWrite<false>& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(StreamedBinaryRead<false>& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(RemapPPtrTransfer& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(ProxyTransfer& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(StreamedBinaryRead<true>& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(SafeBinaryRead& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(StreamedBinaryWrite<true>& transfer, Mesh& mesh);
