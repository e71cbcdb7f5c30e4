#pragma once

// Turns a canvas's instructions into a few meshes drawn with one call per run of equal
// material and texture: sorted for batching, cut into runs, packed into meshes of at
// most 65535 vertices (16-bit indices), every vertex moved into root-canvas space with
// colour, canvas alpha and group alpha baked in. The drawing passes read the outputs:
// per output one mesh with one sub-mesh per sub-batch, and per sub-batch its material,
// an optional property block with the run's "_MainTex", and whether it stands for a
// nested canvas (drawn at that slot instead of a sub-mesh).

#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class MaterialPropertyBlock;

namespace UI
{
struct UIInstruction;

// One run of sorted instructions.
struct BatchInstructions
{
    int vertexCount;  // 0 for a nested canvas
    const UIInstruction* first;
    int count;
    bool isBatch;     // false: a nested-canvas run
};

struct BatchOutput
{
    BatchOutput() : materials(kMemRenderer), propertyBlocks(kMemRenderer), mesh(nullptr), nestedFlags(kMemRenderer) {}

    size_t GetSubBatchCount() const { return materials.size(); }
    // The mesh's local box; only asked of outputs with a mesh.
    AABB GetMeshBounds() const;

    dynamic_array<int> materials;                       // 0 for a nested canvas
    dynamic_array<MaterialPropertyBlock*> propertyBlocks; // owned; null without a texture
    Mesh* mesh;                                         // one sub-mesh per sub-batch
    dynamic_array<uint8_t> nestedFlags;                 // 1: stands for a nested canvas
};

// Keys 0, 1, 2...; entries stay (empty) when a later build needs fewer outputs.
typedef std::map<uint32_t, BatchOutput, std::less<uint32_t>, LabelledAllocator<std::pair<const uint32_t, BatchOutput>, kMemRendererId> > BatchOutputMap;

typedef dynamic_array<BatchInstructions> BatchRuns;

// Rebuilds every output of a canvas from its instructions.
void CreateBatchOutput(const UIInstruction* instructions, uint32_t count, float canvasAlpha, BatchOutputMap& outputs);
void PrepareBatches(const UIInstruction* first, const UIInstruction* end, BatchRuns& runs);
// The run that starts at first; returns where the next one starts.
const UIInstruction* PrepareBatchData(const UIInstruction* first, const UIInstruction* end, BatchInstructions& run);
void GenerateInternalBatch(const BatchInstructions* runs, BatchOutput& output, uint32_t runCount, float canvasAlpha);
// The vertex bake runs four lanes at a time where it may, with the same bytes as the
// plain loop; the tests switch it off to compare. Returns the previous setting.
bool SetBatchBakeSIMDAllowed(bool allowed);
// A large output may be baked in chunks on the job system's workers, with the same bytes
// and bounds. Off unless asked: the bake reads instructions the main thread wrote just
// before and writes again at the next rebuild, and moving those lines to other processors
// and back costs more than the workers save. Returns the previous setting.
bool SetBatchBakeOnJobsAllowed(bool allowed);
// Frees every output's mesh, sub-batches and property blocks; the entries stay.
void DestroyBatchOutput(BatchOutputMap& outputs);
}
