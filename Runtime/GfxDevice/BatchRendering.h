#pragma once

// Draws a run of renderers that share one material pass: ranges of a static batch with
// one multi-range draw, small meshes merged on the CPU into one dynamic batch, and the
// rest one by one.

#include <cstddef>

class BaseRenderer;
class ChannelAssigns;
class MaterialPropertyBlock;
class Mesh;
struct BatchInstanceData;
struct MeshBuffers;
struct RenderMultipleMeshData;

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
