#pragma once

// Mesh assets turned into the kit's collision meshes: positions and a 16-bit triangle
// list taken from the mesh (strips unrolled, equal positions welded), optionally
// scaled, cooked into bytes through a memory stream and made into kit meshes.

#include <cstdint>
#include <string>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class Matrix4x4f;

// The kit's output and input stream over one buffer. A stream made over given data
// reads it and never writes; one made without data owns its growing buffer.
class MemoryStream : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    MemoryStream(uint8_t* data, uint32_t capacity);
    ~MemoryStream() override;
    physx::PxU32 read(void* dest, physx::PxU32 count) override;
    physx::PxU32 write(const void* src, physx::PxU32 count) override;
    physx::PxU32 getBytesLeft() const override { return m_Length - m_ReadPosition; }

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetLength() const { return m_Length; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }

private:
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    bool m_OwnsData;
    uint32_t m_ReadPosition;
    uint32_t m_Length;
    uint32_t m_Capacity;
    uint8_t* m_Data;
};

bool ExtractDataFromMesh(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool CreatePxStreamFromOrlimMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType, MemoryStream& out);
// The caller releases the mesh (a physx::PxConvexMesh when convex, else a physx::PxTriangleMesh).
void* CreatePxMeshFromOrlimMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType);
void BakePxMeshStreamFromOrlimMesh(const Mesh& mesh, bool convex, bool platformFlag, dynamic_array<uint8_t>& out);
// Where a mesh comes from, for the messages of cooking.
std::string GetMeshLocationDetail(const Mesh* mesh);
