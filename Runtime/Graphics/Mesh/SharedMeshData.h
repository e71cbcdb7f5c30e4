#pragma once

// The bulk data of a mesh in a reference-counted block: jobs and the render thread
// read a block while the main thread edits a copy (a block with more than one holder
// is never written).

#include "Runtime/Graphics/Mesh/MeshSkinningData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class SharedMeshData : public ThreadSharedObject
{
public:
    SharedMeshData() : ThreadSharedObject(kMemVertexData), m_IndexBuffer(kMemVertexData) {}
    // The vertex data in the same layout with its current channels; indices and skinning with their caches.
    SharedMeshData(const SharedMeshData& other);
    ~SharedMeshData() override {}

    VertexData m_VertexData;
    dynamic_array<uint8_t, 16> m_IndexBuffer;
    MeshSkinningData m_Skinning;

private:
    SharedMeshData& operator=(const SharedMeshData&) = delete;
};
