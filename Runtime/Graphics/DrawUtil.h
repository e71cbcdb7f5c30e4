#pragma once

// Draws a mesh, one of its sub-meshes or procedural geometry right away, with the
// material pass the caller has already set.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ChannelAssigns;
class Matrix4x4f;
class Mesh;
class ColorRGBAf;
class Quaternionf;
class Sprite;
class Vector3f;
struct MeshBuffers;

namespace DrawUtil
{
    // A negative or too large sub-mesh draws the last one; instanceID is only passed along.
    void DrawMeshBuffersRaw(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh, int instanceID);
    void DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, int instanceID, Mesh* additionalStreams = nullptr);
    // All of a text mesh as sub-mesh 0; its vertices must be in the default layout of channelMask.
    void DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, unsigned channelMask);
    // Sub-mesh -1 draws them all. The device's view and world matrices are left as they were.
    void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMesh);
    void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);
    // A sprite's mesh in object space, tinted; a refused buffer chunk draws nothing.
    void DrawSpriteRaw(const ChannelAssigns& channels, Sprite& sprite, const ColorRGBAf& color);
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
    void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, unsigned argsOffset);
}
