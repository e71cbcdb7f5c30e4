#include "Runtime/Dynamics/CollisionMeshData.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void CollisionMeshData::Transfer(TransferFunction& transfer, Mesh&)
{
    // Both arrays are always present; this player never writes cooked bytes.
    dynamic_array<uint8_t> convex(kMemTempAlloc);
    dynamic_array<uint8_t> triangles(kMemTempAlloc);
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kHideInEditorMask);
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh", kHideInEditorMask);
}

template void CollisionMeshData::Transfer(StreamedBinaryWrite<false>& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(StreamedBinaryRead<false>& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(RemapPPtrTransfer& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(ProxyTransfer& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(StreamedBinaryRead<true>& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(SafeBinaryRead& transfer, Mesh& mesh);
template void CollisionMeshData::Transfer(StreamedBinaryWrite<true>& transfer, Mesh& mesh);
