#pragma once

// Draws a run of renderers that share one material pass: ranges of a static batch with
// one multi-range draw, small meshes merged on the CPU into one dynamic batch, and the
// rest one by one.

#include <cstddef>

class ChannelAssigns;
class Mesh;
struct BatchInstanceData;
struct MeshBuffers;
struct RenderMultipleMeshData;

void RenderMultipleMeshes(const RenderMultipleMeshData& data, const ChannelAssigns& channels);
void RenderStaticBatchDrawRanges(Mesh& mesh, const MeshBuffers& buffers, const BatchInstanceData* instances, size_t count,
                                 const ChannelAssigns& channels);
