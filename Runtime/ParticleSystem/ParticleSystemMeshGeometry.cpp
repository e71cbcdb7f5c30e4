// Mesh particles: every particle drawn as a copy of one of the renderer's meshes,
// turned about its axis, scaled by its size and tinted by its colour, written straight
// into the device's dynamic vertex and index buffers.

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

namespace
{
// Added to a particle's seed before the mesh draw. The same seed gives the same mesh every frame,
// and another offset would reshuffle the meshes of live particles.
const uint32_t kMeshChoiceRandomOffset = 0xBC524E5Fu;
// Indices are 16 bits wide, and with at most this many vertices in a batch the highest index is
// 65534.
const size_t kMaxMeshBatchVertices = 65535;
const size_t kMaxMeshBatchIndices = 31999;

// Where to read one vertex attribute and how far to step per vertex. A stride of 0 repeats one
// constant for the whole mesh, which lets the transform loop treat missing channels like present
// ones.
struct SourceChannel
{
    const uint8_t* data;
    uint32_t stride;
};

// The pointers are borrowed from the mesh and the renderer's index buffers, so a value is good
// only while those stay unchanged, as within one draw call.
struct ParticleMeshData
{
    SourceChannel position, normal, tangent, color;
    SourceChannel texCoord[4];
    uint8_t texCoordDimension[4];
    int vertexCount;
    int indexCount;
    const uint16_t* indices;
};

const float kZeroVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// White leaves the tint exact: (255 + 1) * p >> 8 gives p back for every byte p.
const uint8_t kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};

SourceChannel ChannelSource(const VertexData& vertexData, int channel)
{
    return SourceChannel{vertexData.GetChannelDataPtr(channel), vertexData.GetChannelStride(channel)};
}

bool IsFloatChannel(const ChannelInfo& info, int minimumDimension)
{
    return info.dimension >= minimumDimension && info.format == kChannelFormatFloat;
}

// Fills the mesh's sources; false when the mesh cannot be drawn (the list ends there).
bool PrepareMesh(const Mesh& mesh, uint32_t sourceMap, const uint16_t* indices, int indexCount, ParticleMeshData& out,
                 VertexChannelsLayout& layout, int& texCoordSets)
{
    const VertexData& vertexData = mesh.GetVertexData();
    // Every rejection happens before layout or texCoordSets is touched, so an undrawable mesh
    // cannot widen the vertex format the others share.
    if (vertexData.GetDataPtr() == nullptr || indexCount == 0 || !vertexData.HasChannel(kShaderChannelVertex) ||
        !IsFloatChannel(vertexData.GetChannel(kShaderChannelVertex), 3))
        return false;
    out.position = ChannelSource(vertexData, kShaderChannelVertex);
    const bool hasNormal = vertexData.HasChannel(kShaderChannelNormal) && IsFloatChannel(vertexData.GetChannel(kShaderChannelNormal), 3);
    out.normal = hasNormal ? ChannelSource(vertexData, kShaderChannelNormal) : SourceChannel{reinterpret_cast<const uint8_t*>(kZeroVector), 0};
    const bool hasTangent = vertexData.HasChannel(kShaderChannelTangent) && IsFloatChannel(vertexData.GetChannel(kShaderChannelTangent), 4);
    out.tangent = hasTangent ? ChannelSource(vertexData, kShaderChannelTangent) : SourceChannel{reinterpret_cast<const uint8_t*>(kZeroVector), 0};
    const ChannelInfo& colorInfo = vertexData.GetChannel(kShaderChannelColor);
    const bool hasColor = vertexData.HasChannel(kShaderChannelColor) && colorInfo.format == kChannelFormatColor && colorInfo.dimension == 4;
    out.color = hasColor ? ChannelSource(vertexData, kShaderChannelColor) : SourceChannel{kWhite, 0};
    for (int j = 0; j < 4; ++j)
    {
        const int channel = kShaderChannelTexCoord0 + j;
        const ChannelInfo& info = vertexData.GetChannel(channel);
        out.texCoord[j] = SourceChannel{reinterpret_cast<const uint8_t*>(kZeroVector), 0};
        out.texCoordDimension[j] = 0;
        // Sets not stored as floats are left out: there is nothing to read them as.
        if (!vertexData.HasChannel(channel) || (sourceMap & (8u << j)) == 0 || info.format != kChannelFormatFloat || info.dimension == 0)
            continue;
        const uint8_t dimension = std::min<uint8_t>(info.dimension, 4);
        out.texCoord[j] = ChannelSource(vertexData, channel);
        out.texCoordDimension[j] = dimension;
        // All meshes share one vertex format, so a set takes the widest dimension found. If one
        // mesh stores two floats and another three, both write three and the first pads with zero.
        layout.channels[channel].dimension = std::max(layout.channels[channel].dimension, dimension);
        texCoordSets = std::max(texCoordSets, j + 1);
    }
    out.vertexCount = int(vertexData.GetVertexCount());
    out.indexCount = indexCount;
    out.indices = indices;
    return true;
}

inline Vector3f ReadVector3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline uint8_t* WriteFloats(uint8_t* out, const float* values, int count)
{
    std::memcpy(out, values, size_t(count) * sizeof(float));
    return out + size_t(count) * sizeof(float);
}

// One mesh's vertices for one particle. Normals and tangents only when the pass reads them.
uint8_t* TransformParticleMesh(const ParticleMeshData& mesh, const Matrix4x4f& scaled, const Matrix4x4f& rotation, ColorRGBA32 color,
                               bool writeNormal, bool writeTangent, int texCoordSets, const VertexChannelsLayout& layout, uint8_t* out)
{
    // Attributes are written in the order position, normal, colour, texture coordinates, tangent,
    // which must match the channels and stride that DrawMeshParticles builds. A change here
    // without one there shifts everything after it.
    const uint8_t* position = mesh.position.data;
    const uint8_t* normal = mesh.normal.data;
    const uint8_t* tangent = mesh.tangent.data;
    const uint8_t* meshColor = mesh.color.data;
    const uint8_t* texCoord[4] = {mesh.texCoord[0].data, mesh.texCoord[1].data, mesh.texCoord[2].data, mesh.texCoord[3].data};
    const uint8_t particle[4] = {color.r, color.g, color.b, color.a};
    for (int v = 0; v < mesh.vertexCount; ++v)
    {
        const Vector3f p = scaled.MultiplyPoint3(ReadVector3(position));
        out = WriteFloats(out, &p.x, 3);
        if (writeNormal)
        {
            // Normals use the matrix without the size, so a large or small particle does not
            // change their length.
            const Vector3f n = rotation.MultiplyVector3(ReadVector3(normal));
            out = WriteFloats(out, &n.x, 3);
        }
        // Multiplies two bytes without a division: a mesh value of 127 and a particle value of 255
        // give 128 * 255 >> 8 = 127, and 0 stays 0.
        for (int b = 0; b < 4; ++b)
            out[b] = uint8_t(((uint32_t(meshColor[b]) + 1) * particle[b]) >> 8);
        out += 4;
        for (int j = 0; j < texCoordSets; ++j)
        {
            float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(values, texCoord[j], size_t(mesh.texCoordDimension[j]) * sizeof(float));
            out = WriteFloats(out, values, layout.channels[kShaderChannelTexCoord0 + j].dimension);
        }
        if (writeTangent)
        {
            float t[4];
            std::memcpy(t, tangent, sizeof(t));
            const Vector3f r = rotation.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            // The fourth component carries handedness, not direction, so it passes through
            // unrotated.
            const float values[4] = {r.x, r.y, r.z, t[3]};
            out = WriteFloats(out, values, 4);
        }
        position += mesh.position.stride;
        normal += mesh.normal.stride;
        tangent += mesh.tangent.stride;
        meshColor += mesh.color.stride;
        for (int j = 0; j < 4; ++j)
            texCoord[j] += mesh.texCoord[j].stride;
    }
    return out;
}

// Splits 0 to 1 into equal ranges and returns the one the draw falls in. With 4 meshes, 0.6 lies
// between 0.5 and 0.75 and picks mesh 2; exactly 0.25 picks mesh 0, since the first match wins.
// meshCount must be at least 1.
int ChooseMesh(uint32_t randomSeed, int meshCount)
{
    Rand rand(randomSeed + kMeshChoiceRandomOffset);
    const float r = rand.GetFloat();
    const float step = 1.0f / float(meshCount);
    for (int k = 0; k < meshCount; ++k)
        if (float(k) * step <= r && r <= float(k + 1) * step)
            return k;
    // Covers a draw that rounding leaves outside every range.
    return meshCount - 1;
}
}

int ChooseParticleMesh(uint32_t randomSeed, int meshCount)
{
    return ChooseMesh(randomSeed, meshCount);
}

void DrawMeshParticles(const ParticleSystemGeomConstInputData& constData, const ParticleSystemRendererData& rendererData,
                       const Matrix4x4f& worldMatrix, const ParticleSystemParticles& ps, const ParticleSystemParticlesTempData& temp,
                       const ChannelAssigns& channels)
{
    const uint32_t sourceMap = channels.GetSourceMap();
    ParticleMeshData meshes[kMaxNumParticleMeshes];
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    int texCoordSets = 0;
    int meshCount = 0;
    // Stops at the first empty or undrawable slot, so the usable meshes are numbered without gaps
    // and later slots are ignored.
    for (int slot = 0; slot < kMaxNumParticleMeshes; ++slot)
    {
        const Mesh* mesh = rendererData.cachedMesh[slot];
        if (mesh == nullptr || constData.meshIndexCount[slot] == 0 ||
            !PrepareMesh(*mesh, sourceMap, constData.meshIndexBuffer[slot], constData.meshIndexCount[slot], meshes[slot], layout, texCoordSets))
            break;
        ++meshCount;
    }
    if (meshCount == 0)
        return;
    // Unused sets must take no room in the vertex, as the transform loop writes nothing for them.
    for (int j = texCoordSets; j < 4; ++j)
        layout.channels[kShaderChannelTexCoord0 + j].dimension = 0;

    const bool writeTangent = (sourceMap & 0x80u) != 0;
    const bool writeNormal = writeTangent || (sourceMap & 0x2u) != 0;
    // Position and colour are always written. The subtraction sets one bit per texture set: two
    // sets give 32 - 8 = 24, the bits 8 and 16, and no sets give 0.
    const uint32_t channelMask = 0x1u | 0x4u | ((8u << texCoordSets) - 8u) | (writeNormal ? 0x2u : 0u) | (writeTangent ? 0x80u : 0u);
    VertexChannelsInfo info;
    const uint32_t stride = BuildSingleStreamChannelInfo(channelMask, layout, info.channels);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(info);
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(channelMask, nullptr) : nullptr;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const size_t count = ps.array_size();
    const bool hasAxis = ps.usesAxisOfRotation && ps.axisOfRotation.size() >= count;
    // Each turn measures a run of particles that fits in one chunk, then writes and draws it. With
    // a mesh of 1000 vertices and 3000 indices, ten particles make 30000 indices and the eleventh
    // would pass 31999, so it begins the next batch.
    for (size_t first = 0; first < count;)
    {
        size_t vertices = 0, indices = 0, end = first;
        while (end < count)
        {
            const ParticleMeshData& mesh = meshes[ChooseMesh(ps.randomSeed[end], meshCount)];
            const bool fits = vertices + size_t(mesh.vertexCount) <= kMaxMeshBatchVertices && indices + size_t(mesh.indexCount) <= kMaxMeshBatchIndices;
            // A mesh too big for the limits still goes through as a batch of one, otherwise the
            // loop would never advance.
            if (!fits && end > first)
                break;
            vertices += size_t(mesh.vertexCount);
            indices += size_t(mesh.indexCount);
            ++end;
        }
        void* vertexMemory = nullptr;
        void* indexMemory = nullptr;
        // A refused chunk ends this system's drawing for the frame.
        if (!vbo.GetChunk(stride, uint32_t(vertices), uint32_t(indices), kPrimitiveTriangles, &vertexMemory, &indexMemory))
            return;
        uint8_t* vertexOut = static_cast<uint8_t*>(vertexMemory);
        uint16_t* indexOut = static_cast<uint16_t*>(indexMemory);
        uint32_t base = 0;
        for (size_t i = first; i < end; ++i)
        {
            // Must choose as the measuring loop did, or the writes would not match the space
            // requested.
            const ParticleMeshData& mesh = meshes[ChooseMesh(ps.randomSeed[i], meshCount)];
            Vector3f axis = hasAxis ? ps.axisOfRotation[i] : Vector3f(0.0f, 1.0f, 0.0f);
            const float axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            axis = axisLength > 1e-5f ? axis / axisLength : Vector3f(0.0f, 1.0f, 0.0f);
            // A quaternion takes half the angle: a turn of pi about the up axis gives s = 1 and q
            // = (0, 1, 0, 0).
            const float half = ps.rotation[i] * 0.5f;
            const float s = std::sin(half);
            const Quaternionf q(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
            Matrix4x4f rotation;
            rotation.SetTR(ps.position[i], q);
            Matrix4x4f scaled = rotation;
            // Scales the three basis columns and leaves the fourth, the translation, so a particle
            // grows about its own position.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    scaled.Get(row, column) *= temp.size[i];
            vertexOut = TransformParticleMesh(mesh, scaled, rotation, temp.color[i], writeNormal, writeTangent, texCoordSets, layout, vertexOut);
            // Mesh indices start at 0 for each copy, so they are moved past the vertices already
            // written: after one four-vertex particle, index 2 becomes 6.
            for (int k = 0; k < mesh.indexCount; ++k)
                *indexOut++ = uint16_t(mesh.indices[k] + base);
            base += uint32_t(mesh.vertexCount);
        }
        vbo.ReleaseChunk(uint32_t(vertices), uint32_t(indices));
        device.SetViewMatrix(constData.viewMatrix);
        device.SetWorldMatrix(worldMatrix);
        vbo.DrawChunk(channels, declaration);
        first = end;
    }
}
