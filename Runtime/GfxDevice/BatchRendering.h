#pragma once

// Draws a run of renderers that share one material pass: ranges of a static batch with
// one multi-range draw, small meshes merged on the CPU into one dynamic batch, and the
// rest one by one.

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class ChannelAssigns;
class MaterialPropertyBlock;
class Mesh;
class ThreadSharedObject;
class VertexDeclaration;
struct BatchInstanceData;
struct ChannelInfo;
struct DrawBuffersRange;
struct MeshBuffers;
struct RenderMultipleMeshData;
struct VertexBufferData;

void RenderMultipleMeshes(const RenderMultipleMeshData& data, const ChannelAssigns& channels);
void RenderStaticBatchDrawRanges(Mesh& mesh, const MeshBuffers& buffers, const BatchInstanceData* instances, size_t count,
                                 const ChannelAssigns& channels);

// What the batcher reads of an instance's renderer. The renderer classes stand above
// the device and set these when they start.
enum BatchRendererKind
{
    kBatchRendererOther,
    kBatchRendererMesh,
    kBatchRendererIntermediate,
};

struct BatchRendererAccess
{
    BatchRendererKind (*kindOf)(const BaseRenderer& renderer) = nullptr;
    // The mesh a mesh or an intermediate renderer draws; null for the other kinds.
    Mesh* (*meshOf)(BaseRenderer& renderer) = nullptr;
    // A mesh renderer's extra vertex streams and its static batch (0: none).
    Mesh* (*additionalStreamsOf)(BaseRenderer& renderer) = nullptr;
    int (*staticBatchIndexOf)(BaseRenderer& renderer) = nullptr;
    const MaterialPropertyBlock* (*customPropertiesOf)(const BaseRenderer& renderer) = nullptr;
};

void SetBatchRendererAccess(const BatchRendererAccess& access);

// What the batcher reads of a sub-mesh.
struct BatchSubMesh
{
    int topology;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

// What the batcher reads of a mesh and how it draws one. Meshes stand above the device
// and set these when they start.
struct BatchMeshAccess
{
    size_t (*subMeshCountOf)(const Mesh& mesh) = nullptr;
    BatchSubMesh (*subMeshOf)(const Mesh& mesh, size_t index) = nullptr;
    const uint16_t* (*subMeshIndices16Of)(const Mesh& mesh, size_t index) = nullptr;
    DrawBuffersRange (*subMeshDrawRangeOf)(const Mesh& mesh, size_t index, bool tessellation) = nullptr;
    // The channels the vertex data holds, and all channels' places (indexed by channel).
    uint32_t (*availableChannelsOf)(const Mesh& mesh) = nullptr;
    const ChannelInfo* (*channelsOf)(const Mesh& mesh) = nullptr;
    bool (*hasVertexData)(const Mesh& mesh) = nullptr;
    void (*vertexBufferDataOf)(const Mesh& mesh, VertexBufferData& data) = nullptr;
    bool (*getBuffers)(Mesh& mesh, MeshBuffers& buffers, uint32_t channelMask, Mesh* additionalStreams) = nullptr;
    // A reference to the vertex and index data, for a device that reads them later.
    ThreadSharedObject* (*acquireSharedData)(const Mesh& mesh) = nullptr;
    // The declaration for one stream of the mesh's channels plus defaults for the missing
    // ones (null when none can be made); stride receives the vertex size.
    VertexDeclaration* (*mergedDeclarationOf)(const Mesh& mesh, uint32_t channels, uint32_t missing, uint32_t shaderMask,
                                               uint32_t& stride) = nullptr;
    void (*drawSubMesh)(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh) = nullptr;
};

void SetBatchMeshAccess(const BatchMeshAccess& access);
