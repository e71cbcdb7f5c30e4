#pragma once

// A mesh's cache of cooked collision meshes, shared by the mesh colliders that need no
// scale baked in. The meshes come from and go back to the physics module; a change of
// the mesh's vertices marks the cache dirty, and the next request cooks again.

#include "Runtime/Serialize/TransferFunctionsFwd.h"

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

private:
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;
    void ReleaseStale();

    void* m_Reserved[2] = { nullptr, nullptr };
    physx::PxConvexMesh* m_SharedPxConvexMesh = nullptr;
    physx::PxTriangleMesh* m_SharedPxMesh = nullptr;
    bool m_Dirty = false;
};
