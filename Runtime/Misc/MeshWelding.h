#pragma once

// Welding vertices: finding the vertices that are equal in every channel (positions
// within a tolerance) and where every vertex goes once they are merged; and welding
// exactly equal positions in place, for collision geometry.

#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class VertexDataInfo;
struct BoneInfluence;

struct WeldVerticesChannel
{
    int32_t format;       // 0 float, 1 half, 2 colour, 3 byte, 4 32-bit
    uint64_t length;      // float, half and 32-bit: components; colour and byte: bytes
    const uint8_t* data;  // the value of vertex 0
    uint64_t stride;
    float tolerance;      // float channels: the largest distance still equal
};

struct WeldVerticesInput
{
    dynamic_array<WeldVerticesChannel> channels;
    uint32_t vertexCount;

    WeldVerticesInput() : channels(kMemTempAlloc), vertexCount(0) {}
};

struct WeldVerticesOutput
{
    // Input indices of the welded vertices, ascending.
    dynamic_array<uint32_t> keptVertices;
    // Per input vertex, the index into keptVertices of the vertex it became.
    dynamic_array<uint32_t> remap;
};

// The first channel must be float positions of three components.
void WeldVertices(const WeldVerticesInput& input, WeldVerticesOutput& output);
// One channel per present vertex channel; extra values (one per vertex) never weld apart.
void WeldVertices(const VertexDataInfo& vertexData, const dynamic_array<uint32_t>& extra, float tolerance, WeldVerticesOutput& output);

// Merges vertices whose positions compare equal (and whose bone weights match, when
// given), in place; remap gets the new index of every old vertex. True when some were
// merged: the positions are then cut and the triangles rewritten. The positions hold at
// most 65536 vertices.
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence, 16>& boneWeights, dynamic_array<uint16_t>& triangles,
                     dynamic_array<uint16_t>& remap);
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles, dynamic_array<uint16_t>& remap);
