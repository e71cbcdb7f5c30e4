#pragma once

// A mesh's blend shapes: sparse per-vertex deltas grouped into frames, frames
// grouped into named channels, and one full weight per frame.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

typedef dynamic_array<BlendShapeVertex> BlendShapeVertices;

struct BlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    void UpdateFlags(const BlendShapeVertices& vertices);

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendShapeChannel
{
    ConstantString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    BlendShapeVertices vertices;
    dynamic_array<BlendShape> shapes;
    std::vector<BlendShapeChannel, LabelledAllocator<BlendShapeChannel, kMemGeometryId> > channels;
    dynamic_array<float> fullWeights;

    // Whether every frame range lies in the vertices, every channel's frames in the
    // shapes, every weight has its frame and every delta names a vertex below vertexCount.
    bool IsValid(uint32_t vertexCount) const;

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A mesh's blend shapes in a counted block: a skinning job reads the block of the frame
// that queued it while the mesh edits a copy (a block with more than one holder is never written).
class SharedBlendShapeData : public ThreadSharedObject
{
public:
    SharedBlendShapeData();
    BlendShapeData data;
};

// Appends the frame's non-zero deltas to vertices; returns the frame's vertex count.
uint32_t SetBlendShapeVertices(const std::vector<Vector3f>& deltaVertices, const std::vector<Vector3f>& deltaNormals,
                               const std::vector<Vector3f>& deltaTangents, BlendShapeVertices& vertices, BlendShape& frame);
void InitializeChannel(const char* name, int frameIndex, int frameCount, BlendShapeChannel& channel);
const char* GetChannelName(const BlendShapeData& data, int index);
int GetChannelIndex(const BlendShapeData& data, const char* name);
int GetChannelIndex(const BlendShapeData& data, uint32_t nameHash);
void ClearBlendShapes(BlendShapeData& data);
