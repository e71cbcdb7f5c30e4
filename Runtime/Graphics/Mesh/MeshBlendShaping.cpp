/*
 * Builds a morphed copy of a vertex buffer on the CPU by adding weighted blend shape deltas to it.
 * ApplyBlendShapes copies the source vertices to the destination, then turns each channel's weight
 * into one or two frame shapes with a strength of at most 1. ApplyBlendShape checks a shape's
 * delta range and picks the template instance for the attributes present. Contributions add up in
 * the destination, so the copy has to come first.
 */
#include "Runtime/Graphics/Mesh/MeshSkinning.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"

namespace
{
    const float kBlendShapeApplyEpsilon = 0.0001f;

    inline void AddScaledVector3(uint8_t* p, const Vector3f& delta, float weight)
    {
        Vector3f v;
        memcpy(&v, p, sizeof(v));
        v += delta * weight;
        memcpy(p, &v, sizeof(v));
    }

    template<bool kNormals, bool kTangents>
    void ApplyBlendShapeTmpl(const BlendShapeVertex* deltas, uint32_t count, uint32_t vertexCount, int normalOffset, int tangentOffset,
                             int stride, float weight, uint8_t* destination)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const BlendShapeVertex& delta = deltas[i];
            // Loading checks the indices; the write is bounded anyway, the buffer is ours.
            if (delta.index >= vertexCount)
                continue;
            uint8_t* vertex = destination + size_t(delta.index) * size_t(stride);
            AddScaledVector3(vertex, delta.vertex, weight);
            if constexpr (kNormals)
                AddScaledVector3(vertex + normalOffset, delta.normal, weight);
            if constexpr (kTangents)
                AddScaledVector3(vertex + tangentOffset, delta.tangent, weight);
        }
    }
}

void ApplyBlendShape(const BlendShape& shape, const BlendShapeVertex* deltas, float weight, const SkinMeshInfo& info, uint8_t* destination)
{
    // The negated comparison rejects a NaN weight along with zero, tiny and negative ones.
    if (!(weight > kBlendShapeApplyEpsilon))
        return;
    // The bound is tested against this array, so deltas must point at its start. Adding in 64 bits
    // keeps a large firstVertex from wrapping past the test.
    if (uint64_t(shape.firstVertex) + shape.vertexCount > info.blendShapeData->vertices.size())
        return;
    weight = std::min(weight, 1.0f);
    const BlendShapeVertex* first = deltas + shape.firstVertex;
    const uint32_t vertexCount = uint32_t(std::max(info.vertexCount, 0));
    // Tangent deltas are applied only together with normal deltas; a shape with tangents but no
    // normals moves positions alone.
    if (info.deformNormals && info.deformTangents && shape.hasNormals && shape.hasTangents)
        ApplyBlendShapeTmpl<true, true>(first, shape.vertexCount, vertexCount, info.normalOffset, info.tangentOffset, info.srcStride, weight,
                                        destination);
    else if (info.deformNormals && shape.hasNormals)
        ApplyBlendShapeTmpl<true, false>(first, shape.vertexCount, vertexCount, info.normalOffset, 0, info.srcStride, weight, destination);
    else
        ApplyBlendShapeTmpl<false, false>(first, shape.vertexCount, vertexCount, 0, 0, info.srcStride, weight, destination);
}

void ApplyBlendShapes(SkinMeshInfo& info, uint8_t* destination)
{
    memcpy(destination, info.srcVertices, size_t(std::max(info.vertexCount, 0)) * size_t(info.srcStride));
    const BlendShapeData& data = *info.blendShapeData;
    const BlendShapeVertex* deltas = data.vertices.data();
    const float* fullWeights = data.fullWeights.data();
    const int channelCount = std::min<int>(info.blendShapeCount, int(data.channels.size()));
    for (int i = 0; i < channelCount; ++i)
    {
        const float w = info.blendShapeWeights[i];
        if (!(w > kBlendShapeApplyEpsilon))
            continue;
        const BlendShapeChannel& channel = data.channels[i];
        const int f = channel.frameIndex;
        const int c = channel.frameCount;
        // Frames that name no shape or full weight are skipped, whoever made the data.
        if (c < 1 || f < 0 || size_t(f) + size_t(c) > data.shapes.size() || size_t(f) + size_t(c) > data.fullWeights.size())
            continue;
        // Below its full weight the first frame fades in from zero: full weight 50 and w 25 give
        // 0.5. A single frame also comes here above its full weight, and ApplyBlendShape clamps
        // the ratio to 1.
        if (fullWeights[f] > w || c == 1)
        {
            ApplyBlendShape(data.shapes[f], deltas, w / fullWeights[f], info, destination);
            continue;
        }
        int k = -1;
        for (int j = 0; j <= c - 2; ++j)
            if (w <= fullWeights[f + j + 1])
            {
                k = j;
                break;
            }
        // Past the last frame's full weight the last frame applies fully, as a
        // single-frame channel clamps at its frame.
        if (k < 0)
        {
            ApplyBlendShape(data.shapes[f + c - 1], deltas, 1.0f, info, destination);
            continue;
        }
        // Blends the two frames around w: with full weights 50 and 100 and w 75, k is 0, a is 0.5
        // and each applies at half strength.
        const float a = (w - fullWeights[f + k]) / (fullWeights[f + k + 1] - fullWeights[f + k]);
        ApplyBlendShape(data.shapes[f + k], deltas, 1.0f - a, info, destination);
        ApplyBlendShape(data.shapes[f + k + 1], deltas, a, info, destination);
    }
}
