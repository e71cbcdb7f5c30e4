#pragma once

// A mesh's cache of cooked collision meshes. The physics kit layer cooks no meshes
// yet, so the cache stays empty: stored cooked bytes are read and dropped, and a
// written mesh stores none.

#include "Runtime/Serialize/TransferFunctionsFwd.h"

class Mesh;

class CollisionMeshData
{
public:
    void VertexDataHasChanged() {}
    void Cleanup() {}
    void AwakeFromLoad() {}
    void AwakeFromLoadThreaded(Mesh&) {}
    bool HasCookedMeshes() const { return false; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer, Mesh& mesh);
};
