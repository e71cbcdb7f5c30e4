#pragma once

// A mesh's cache of cooked collision meshes, shared by the mesh colliders that need no
// scale baked in. The meshes come from and go back to the physics module; a change of
// the mesh's vertices marks the cache dirty, and the next request cooks again.

#include <cstddef>
#include <cstdint>
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
namespace physx { class PxTriangleMesh; class PxConvexMesh; }

class CollisionMeshData
{
public:
    CollisionMeshData() = default;
    ~CollisionMeshData() { Cleanup(); }

    physx::PxTriangleMesh* GetSharedNxMesh(Mesh& mesh);
    physx::PxConvexMesh* GetSharedNxConvexMesh(Mesh& mesh);
    void VertexDataHasChanged();
    void Cleanup();
    void AwakeFromLoad() {}
    void AwakeFromLoadThreaded(Mesh& mesh);
    bool HasCookedMeshes() const { return m_SharedPxMesh != nullptr || m_SharedPxConvexMesh != nullptr; }
    bool IsDirty() const { return m_Dirty; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer, Mesh& mesh);
    // Cooked bytes a data writer stores with the mesh, convex or triangles. The player sets
    // none: it writes empty arrays and cooks what it needs.
    void SetCookedBytesToWrite(bool convex, const uint8_t* bytes, size_t size);

private:
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;
    void ReleaseStale();
    // Read cooked bytes become the meshes they cook; damaged ones are refused naming the mesh.
    void CreateFromStored(Mesh& mesh, const dynamic_array<uint8_t>& bytes, bool convex);

    void* m_Reserved[2] = { nullptr, nullptr };
    physx::PxConvexMesh* m_SharedPxConvexMesh = nullptr;
    physx::PxTriangleMesh* m_SharedPxMesh = nullptr;
    bool m_Dirty = false;
    dynamic_array<uint8_t> m_ConvexToWrite{ kMemPhysics };
    dynamic_array<uint8_t> m_TrianglesToWrite{ kMemPhysics };
};
