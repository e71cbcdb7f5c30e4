/*
 * Joins sub-meshes of several meshes into one target mesh, in a vertex pass followed by an index
 * pass. The vertex pass lays out a buffer with the union of the sources' channels and fills it one
 * channel at a time, with each instance's vertices placed after those of the one before. The index
 * pass turns each chosen sub-mesh into a triangle list and shifts it to where its vertices went.
 * The two passes agree only because both walk the instances in the same order and skip the same
 * ones through IsUsable. CombineMeshes adds the warnings and the final bounds and format updates
 * around them.
 */
#include "Runtime/Graphics/Mesh/MeshCombiner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const int kUvChannelCount = 4;

    // Decides which instances take part, in the vertex pass as well as the index pass. The tests
    // run left to right, so the null check guards the calls after it. Additional streams must have
    // exactly the mesh's vertex count, because their channels are read with that count.
    bool IsUsable(const CombineInstance& c)
    {
        return c.mesh != nullptr && c.mesh->GetVertexCount() != 0 && c.subMeshIndex >= 0 &&
               static_cast<size_t>(c.subMeshIndex) < c.mesh->GetSubMeshCount() &&
               (c.additionalVertexStreams == nullptr || c.additionalVertexStreams->GetVertexCount() == c.mesh->GetVertexCount());
    }

    bool IsIdentityScaleOffset(const Vector4f& st) { return st.x == 1 && st.y == 1 && st.z == 0 && st.w == 0; }

    // The mesh that supplies a channel: the additional streams where they have it.
    const Mesh& ChannelSource(const CombineInstance& c, int channel)
    {
        if (c.additionalVertexStreams != nullptr && c.additionalVertexStreams->HasChannel(channel))
            return *c.additionalVertexStreams;
        return *c.mesh;
    }

    uint32_t ChannelsOf(const CombineInstance& c)
    {
        uint32_t mask = c.mesh->GetAvailableChannels();
        if (c.additionalVertexStreams != nullptr)
            mask |= c.additionalVertexStreams->GetAvailableChannels();
        return mask;
    }

    // Means something only for a set that the mesh or its additional streams have, so callers test
    // ChannelsOf first.
    int UvDimension(const CombineInstance& c, int set)
    {
        const Mesh& source = ChannelSource(c, kShaderChannelTexCoord0 + set);
        return source.GetVertexData().GetChannel(kShaderChannelTexCoord0 + set).dimension;
    }

    // Guards the extract calls below: a channel that is absent, not stored as floats or too narrow
    // is reported as false, and the caller's default values stay in place.
    bool IsFloatChannel(const Mesh& mesh, int channel, int minimumDimension)
    {
        const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
        return info.IsValid() && info.format == kChannelFormatFloat && info.dimension >= minimumDimension;
    }

    template<size_t kSize>
    void WriteStrided(uint8_t* out, uint32_t stride, const uint8_t* in, size_t count)
    {
        // A fixed size lets each copy compile to a few moves.
        for (size_t i = 0; i < count; ++i)
            memcpy(out + i * stride, in + i * kSize, kSize);
    }

    // Writes one value per vertex into a channel from vertex first on, whatever its stream and stride.
    void WriteChannel(VertexData& data, int channel, const void* values, size_t valueSize, size_t first, size_t count)
    {
        // The channel must exist in the target, and valueSize must match the width it was laid out
        // with, or the copy would run into the neighbouring attribute.
        uint8_t* out = data.GetChannelDataPtr(channel) + first * data.GetChannelStride(channel);
        const uint32_t stride = data.GetChannelStride(channel);
        const uint8_t* in = static_cast<const uint8_t*>(values);
        // The channel has its stream to itself here, so the values are contiguous and one copy is
        // enough.
        if (stride == valueSize)
        {
            memcpy(out, in, valueSize * count);
            return;
        }
        switch (valueSize)
        {
        case 4: WriteStrided<4>(out, stride, in, count); return;
        case 8: WriteStrided<8>(out, stride, in, count); return;
        case 12: WriteStrided<12>(out, stride, in, count); return;
        case 16: WriteStrided<16>(out, stride, in, count); return;
        default:
            for (size_t i = 0; i < count; ++i)
                memcpy(out + i * stride, in + i * valueSize, valueSize);
        }
    }

    // The threshold keeps a degenerate vector from being divided by a length near zero; such a
    // vector comes out as zero.
    Vector3f NormalizeOrZero(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
    }
}

void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    // Tested before anything is changed, so a refused target keeps its contents.
    if (!target.CanAccessFromScript())
    {
        ErrorString(Format("Cannot combine into mesh that does not allow access: %s", target.GetName()));
        return;
    }
    // Dropped instances leave no gap: with inputs A, null, B and no merging, B ends up in sub-mesh
    // 1, not 2.
    CombineInstances kept;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& c = instances[i];
        if (c.mesh == nullptr)
        {
            WarningString(Format("Combine mesh instance %zu is null.", i));
            continue;
        }
        // This ends the whole call instead of skipping one instance, because the vertex pass
        // clears the target before it reads the sources.
        if (c.mesh == &target)
        {
            ErrorString(Format("Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName()));
            return;
        }
        if (c.subMeshIndex < 0 || static_cast<size_t>(c.subMeshIndex) >= c.mesh->GetSubMeshCount())
        {
            WarningString(Format("Submesh index %d is invalid for mesh %s.", c.subMeshIndex, c.mesh->GetName()));
            continue;
        }
        if (!c.mesh->CanAccessFromScript())
        {
            WarningString(Format("Cannot combine mesh that does not allow access: %s", c.mesh->GetName()));
            continue;
        }
        if (c.mesh->GetVertexCount() == 0)
            continue;
        // The checks above cover every other condition of IsUsable, so what is left to fail here
        // is a vertex count mismatch with the additional streams.
        if (!IsUsable(c))
        {
            WarningString(Format("Cannot combine mesh: %s", c.mesh->GetName()));
            continue;
        }
        kept.push_back(c);
    }
    CombineMeshVerticesForStaticBatching(kept, target.GetName(), target, useMatrices);
    CombineMeshIndicesForStaticBatching(kept, target, mergeSubMeshes, false);
    // Waits until vertices and indices are both in place; the index pass sets the sub-mesh count
    // without recalculating bounds.
    target.RecalculateBounds();
    target.UpdateVertexFormat();
}

void CombineMeshVerticesForStaticBatching(const CombineInstances& instances, const std::string& name, Mesh& target, bool useTransforms)
{
    // Instances dropped here add no vertices, and the index pass drops the same ones. If the two
    // filters differed, all later indices would point at the wrong vertices.
    CombineInstances usable;
    for (const CombineInstance& c : instances)
        if (IsUsable(c))
            usable.push_back(c);

    size_t total = 0;
    uint32_t channels = 1u << kShaderChannelVertex;
    // Each set starts at two components and widens to the widest source, so no source loses
    // components when it is copied.
    int uvDimension[kUvChannelCount] = { 2, 2, 2, 2 };
    bool skinned = false;
    size_t bindPoseTotal = 0;
    for (const CombineInstance& c : usable)
    {
        total += c.mesh->GetVertexCount();
        const uint32_t own = ChannelsOf(c);
        channels |= own;
        for (int k = 0; k < kUvChannelCount; ++k)
            if (own & (1u << (kShaderChannelTexCoord0 + k)))
                uvDimension[k] = std::max(uvDimension[k], UvDimension(c, k));
        if (own & (1u << kShaderChannelTexCoord0))
        {
            // Lightmap scale-offsets need their coordinate sets, made from set 0 when missing.
            if (!(own & (1u << kShaderChannelTexCoord1)) && !IsIdentityScaleOffset(c.lightmapScaleOffset))
            {
                channels |= 1u << kShaderChannelTexCoord1;
                uvDimension[1] = std::max(uvDimension[1], UvDimension(c, 0));
            }
            if (!(own & (1u << kShaderChannelTexCoord2)) && !IsIdentityScaleOffset(c.realtimeLightmapScaleOffset))
            {
                channels |= 1u << kShaderChannelTexCoord2;
                uvDimension[2] = std::max(uvDimension[2], UvDimension(c, 0));
            }
        }
        // One instance with both weights and bind poses makes the whole target skinned. Bind poses
        // are counted for every usable instance, because the copy below takes them all.
        if (!c.mesh->GetBoneWeights().empty() && !c.mesh->GetBindposes().empty())
            skinned = true;
        bindPoseTotal += c.mesh->GetBindposes().size();
    }
    // A missing set is filled from a lower one, so each set must be at least as wide as the set
    // before it. Widths of 4, 2, 2, 2 become 4, 4, 4, 4.
    for (int k = 1; k < kUvChannelCount; ++k)
        uvDimension[k] = std::max(uvDimension[k], uvDimension[k - 1]);

    // The vertex buffer is laid out directly: the script setters stop short of the
    // sizes static batching combines.
    target.Clear(true);
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    for (int k = 0; k < kUvChannelCount; ++k)
        layout.channels[kShaderChannelTexCoord0 + k].dimension = static_cast<uint8_t>(uvDimension[k]);
    target.ResizeVertices(static_cast<uint32_t>(total), channels, 0, layout);
    target.SetName(name.c_str());
    VertexData& data = target.GetVertexDataWritable();

    // Instance by instance through scratch arrays of one mesh, which stay in cache.
    std::vector<Vector3f> vectors;
    std::vector<Vector4f> tangents;
    std::vector<float> uvs;
    std::vector<float> scratch;
    std::vector<ColorRGBA32> colors;
    // First target vertex of the current instance. Each channel pass restarts it at zero and
    // advances it for every instance, even one that writes nothing, so that all channels of a
    // vertex line up.
    size_t offset = 0;
    for (const CombineInstance& c : usable)
    {
        const uint32_t count = c.mesh->GetVertexCount();
        vectors.resize(count);
        // Positions are read from the mesh itself and not through ChannelSource, then transformed
        // in place in the scratch array.
        c.mesh->ExtractVertexArray(vectors.data());
        if (useTransforms)
            TransformPoints3x4(c.transform, vectors.data(), vectors.data(), static_cast<int>(count));
        WriteChannel(data, kShaderChannelVertex, vectors.data(), sizeof(Vector3f), offset, count);
        offset += count;
    }

    if (channels & (1u << kShaderChannelNormal))
    {
        offset = 0;
        for (const CombineInstance& c : usable)
        {
            const uint32_t count = c.mesh->GetVertexCount();
            const Mesh& source = ChannelSource(c, kShaderChannelNormal);
            // Instances without normals get this upward default, since the target has the channel
            // as soon as one source has it.
            vectors.assign(count, Vector3f(0, 1, 0));
            if (IsFloatChannel(source, kShaderChannelNormal, 3))
            {
                source.ExtractNormalArray(vectors.data());
                if (useTransforms)
                {
                    const int type = ComputeTransformType(c.transform, 0.00001f);
                    Matrix3x3f m(c.transform);
                    // Under non-uniform scale the plain matrix would tilt normals off the surface,
                    // so the inverse transpose is used and the result renormalized. With scale (2,
                    // 1, 1), the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0) and then
                    // (0.447, 0.894, 0), still perpendicular to the stretched surface.
                    if (type & kScaleNonUniform)
                    {
                        m.InvertTranspose();
                        for (uint32_t v = 0; v < count; ++v)
                            vectors[v] = NormalizeOrZero(m.MultiplyVector3(vectors[v]));
                    }
                    else
                    {
                        // Dividing the scale out of the matrix once keeps unit normals at unit
                        // length without a square root per vertex.
                        if (type & kScaleUniform)
                            m *= 1.0f / ComputeUniformScale(c.transform);
                        for (uint32_t v = 0; v < count; ++v)
                            vectors[v] = m.MultiplyVector3(vectors[v]);
                    }
                }
            }
            // A normal channel of another format is left as it is.
            if (!source.HasChannel(kShaderChannelNormal) || IsFloatChannel(source, kShaderChannelNormal, 3))
                WriteChannel(data, kShaderChannelNormal, vectors.data(), sizeof(Vector3f), offset, count);
            offset += count;
        }
    }

    if (channels & (1u << kShaderChannelTangent))
    {
        offset = 0;
        for (const CombineInstance& c : usable)
        {
            const uint32_t count = c.mesh->GetVertexCount();
            const Mesh& source = ChannelSource(c, kShaderChannelTangent);
            // Default for instances without tangents: along x, with a handedness of 1.
            tangents.assign(count, Vector4f(1, 0, 0, 1));
            if (IsFloatChannel(source, kShaderChannelTangent, 4))
            {
                source.ExtractTangentArray(tangents.data());
                if (useTransforms)
                {
                    const int type = ComputeTransformType(c.transform, 0.00001f);
                    Matrix3x3f m(c.transform);
                    // Tangents run along the surface and so follow the matrix itself, not its
                    // inverse transpose as normals do. Uniform scale is divided out up front,
                    // while non-uniform scale needs the normalization per vertex below.
                    if (type & kScaleUniform)
                        m *= 1.0f / ComputeUniformScale(c.transform);
                    for (uint32_t v = 0; v < count; ++v)
                    {
                        Vector4f& t = tangents[v];
                        Vector3f xyz = m.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                        if (type & kScaleNonUniform)
                            xyz = NormalizeOrZero(xyz);
                        // The handedness sign in w is carried over unchanged; only the direction
                        // is transformed.
                        t = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
                    }
                }
            }
            if (!source.HasChannel(kShaderChannelTangent) || IsFloatChannel(source, kShaderChannelTangent, 4))
                WriteChannel(data, kShaderChannelTangent, tangents.data(), sizeof(Vector4f), offset, count);
            offset += count;
        }
    }

    for (int k = 0; k < kUvChannelCount; ++k)
    {
        if (!(channels & (1u << (kShaderChannelTexCoord0 + k))))
            continue;
        const int dimension = uvDimension[k];
        offset = 0;
        for (const CombineInstance& c : usable)
        {
            const uint32_t count = c.mesh->GetVertexCount();
            // Starting from zero settles all gaps: components the source lacks, and instances with
            // no usable set at or below k, stay 0.
            uvs.assign(static_cast<size_t>(count) * dimension, 0.0f);
            // The set itself, else the nearest lower set the source has.
            int set = k;
            // A source with sets 0 and 2 fills set 1 from set 0 and set 3 from set 2. The search
            // stops at 0 even if that set is missing too, and the float check then leaves the
            // zeros.
            while (set > 0 && !(ChannelsOf(c) & (1u << (kShaderChannelTexCoord0 + set))))
                --set;
            const int channel = kShaderChannelTexCoord0 + set;
            const Mesh& source = ChannelSource(c, channel);
            if (IsFloatChannel(source, channel, 1))
            {
                const int sourceDimension = std::min<int>(source.GetVertexData().GetChannel(channel).dimension, dimension);
                if (sourceDimension == dimension)
                    source.ExtractUvArray(set, uvs.data(), dimension);
                else
                {
                    // The source is narrower than the target, so its values are extracted tightly
                    // packed and then spread out: a two-component (u, v) in a four-component set
                    // becomes (u, v, 0, 0).
                    scratch.assign(static_cast<size_t>(count) * sourceDimension, 0.0f);
                    source.ExtractUvArray(set, scratch.data(), sourceDimension);
                    for (uint32_t v = 0; v < count; ++v)
                        for (int d = 0; d < sourceDimension; ++d)
                            uvs[static_cast<size_t>(v) * dimension + d] = scratch[static_cast<size_t>(v) * sourceDimension + d];
                }
            }
            // Set 1 takes the lightmap transform and set 2 the realtime one; sets 0 and 3 are
            // copied unchanged.
            const Vector4f* st = k == 1 ? &c.lightmapScaleOffset : k == 2 ? &c.realtimeLightmapScaleOffset : nullptr;
            if (dimension == 2 && st != nullptr && !IsIdentityScaleOffset(*st))
                for (uint32_t v = 0; v < count; ++v)
                {
                    // x and y scale, z and w offset: with (0.5, 0.5, 0.25, 0), the coordinate (1,
                    // 1) moves to (0.75, 0.5).
                    float* uv = &uvs[static_cast<size_t>(v) * 2];
                    uv[0] = uv[0] * st->x + st->z;
                    uv[1] = uv[1] * st->y + st->w;
                }
            WriteChannel(data, kShaderChannelTexCoord0 + k, uvs.data(), sizeof(float) * dimension, offset, count);
            offset += count;
        }
    }

    if (channels & (1u << kShaderChannelColor))
    {
        const ChannelInfo& info = data.GetChannel(kShaderChannelColor);
        // The values are written as four-byte ColorRGBA32, so the target channel must have that
        // very format.
        if (info.format == kChannelFormatColor && info.dimension >= 4)
        {
            offset = 0;
            for (const CombineInstance& c : usable)
            {
                const uint32_t count = c.mesh->GetVertexCount();
                const Mesh& source = ChannelSource(c, kShaderChannelColor);
                // White for instances without colours, which leaves a colour multiplied by it
                // unchanged.
                colors.assign(count, ColorRGBA32(255, 255, 255, 255));
                if (source.HasChannel(kShaderChannelColor))
                    source.ExtractColorArray(colors.data());
                WriteChannel(data, kShaderChannelColor, colors.data(), sizeof(ColorRGBA32), offset, count);
                offset += count;
            }
        }
        // Written in plain order; a device that reads them exchanged gets them exchanged here.
        target.SwizzleVertexColorsIfNeeded(true);
    }

    if (skinned)
    {
        // Sized for all vertices, so those of an instance without weights keep a
        // default-constructed influence.
        std::vector<BoneInfluence> weights(total);
        std::vector<Matrix4x4f> bindPoses(bindPoseTotal);
        dynamic_array<uint32_t> hashes(bindPoseTotal, 0u, kMemTempAlloc);
        offset = 0;
        size_t poseOffset = 0;
        for (const CombineInstance& c : usable)
        {
            const uint32_t count = c.mesh->GetVertexCount();
            const BoneInfluences& source = c.mesh->GetBoneWeights();
            if (!source.empty())
                for (uint32_t v = 0; v < count; ++v)
                {
                    // Bone indices are relative to their own mesh's bind poses and must be moved
                    // along with them: after a first mesh with 20 poses, bone 3 of the second
                    // becomes 23. A non-empty weight array is read up to the vertex count, so it
                    // needs one entry per vertex.
                    weights[offset + v] = source[v];
                    for (int b = 0; b < 4; ++b)
                        weights[offset + v].boneIndex[b] += static_cast<int32_t>(poseOffset);
                }
            const BindPoses& poses = c.mesh->GetBindposes();
            std::copy(poses.begin(), poses.end(), bindPoses.begin() + poseOffset);
            const dynamic_array<uint32_t>& names = c.mesh->GetBoneNameHashes();
            // Hashes are paired with poses by position. Where a mesh has a different number of
            // them, its range stays zero, so later meshes keep their alignment.
            if (names.size() == poses.size())
                std::copy(names.begin(), names.end(), hashes.begin() + poseOffset);
            poseOffset += poses.size();
            offset += count;
        }
        target.SetBoneWeights(weights.data(), weights.size());
        target.SetBindposes(bindPoses.data(), bindPoses.size());
        target.SetBoneNameHashes(hashes);
    }
    // The channels were written straight into the vertex data, past the setters, so the change has
    // to be announced here.
    target.SetChannelsDirty(channels, false);
    // The root bone comes from the first instance that has a mesh, whether or not that instance
    // was usable.
    for (const CombineInstance& c : instances)
        if (c.mesh != nullptr)
        {
            target.SetRootBoneNameHash(c.mesh->GetRootBoneNameHash());
            break;
        }
}

// The most indices a sub-mesh's triangle list can hold. Its stored triangle-list count is set
// only by an upload, so a strip or quad sub-mesh never drawn would be sized by its own count,
// which its triangles exceed (1.5 times for quads, nearly 3 for strips).
namespace
{
size_t TriangleListIndexBound(const SubMesh& subMesh)
{
    // Eight quad indices make 2 quads and so 12 triangle indices; a strip of 10 makes at most 8
    // triangles, or 24 indices. The test for at least 3 strip indices keeps the unsigned
    // subtraction from wrapping.
    size_t count = std::max<size_t>(subMesh.indexCount, subMesh.triangleIndexCount);
    if (subMesh.topology == kPrimitiveQuads)
        count = std::max<size_t>(count, size_t(subMesh.indexCount / 4) * 6);
    else if (subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount >= 3)
        count = std::max<size_t>(count, (size_t(subMesh.indexCount) - 2) * 3);
    return count;
}
}

// Writes one instance's triangle indices to out, shifted to its vertices in the target, and
// returns how many it wrote. The mesh must not be null, and out needs room for
// TriangleListIndexBound entries, since nothing here checks its size.
size_t ExtractMeshIndices(std::vector<uint32_t>& scratch, const CombineInstance& instance, bool useVertexOffset, int& vertexCounter,
                          uint16_t* out)
{
    scratch.clear();
    const Mesh& mesh = *instance.mesh;
    if (instance.subMeshIndex < 0 || static_cast<size_t>(instance.subMeshIndex) >= mesh.GetSubMeshCount())
        return 0;
    // Taken before the counter advances: after a mesh of 100 vertices, index 3 of the next one
    // becomes 103.
    const int base = useVertexOffset ? instance.vertexOffset : vertexCounter;
    // Advances by the whole mesh, not by the sub-mesh's share, because the vertex pass copies all
    // vertices of each instance. A mesh listed twice for two sub-meshes therefore counts twice.
    vertexCounter += static_cast<int>(mesh.GetVertexCount());
    TriangleList triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles, instance.subMeshIndex);
    // Reversing this list below turns (a, b, c), (d, e, f) into (f, e, d), (c, b, a): each
    // triangle stays whole with its winding flipped, and the triangle order is reversed too.
    scratch.assign(triangles.begin(), triangles.end());
    // A mirroring transform flips every triangle's winding; reversing the list restores it.
    if (Matrix3x3f(instance.transform).GetDeterminant() < 0)
        std::reverse(scratch.begin(), scratch.end());
    // The target stores 16-bit indices, so base plus index has to stay within 65535.
    for (size_t i = 0; i < scratch.size(); ++i)
        out[i] = static_cast<uint16_t>(base + scratch[i]);
    return scratch.size();
}

void CombineMeshIndicesForStaticBatching(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets)
{
    size_t size = 0;
    for (const CombineInstance& c : instances)
    {
        if (!IsUsable(c))
            continue;
        // Merged instances are written one after another and need the sum of their bounds;
        // separate ones reuse the buffer from its start and need only the largest.
        const size_t count = TriangleListIndexBound(c.mesh->GetSubMesh(c.subMeshIndex));
        size = mergeSubMeshes ? size + count : std::max(size, count);
    }
    // The extra element keeps the buffer from being empty, so data() points at real storage even
    // when no instance is usable.
    std::vector<uint16_t> buffer(size + 1);
    std::vector<uint32_t> scratch;
    scratch.reserve(size);
    int vertexCounter = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1, false);
        size_t written = 0;
        // The same instances as the vertices and the sizing above: an unusable one has no vertices to index.
        for (const CombineInstance& c : instances)
            if (IsUsable(c))
                written += ExtractMeshIndices(scratch, c, useVertexOffsets, vertexCounter, buffer.data() + written);
        // The source is passed as an untyped pointer, so this flag has to match the uint16_t
        // elements of the buffer.
        target.SetIndicesComplex(buffer.data(), written, 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
        return;
    }
    // One sub-mesh per entry, usable or not: a skipped instance keeps its slot, so sub-mesh i
    // still belongs to instances[i].
    target.SetSubMeshCount(instances.size(), false);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        if (!IsUsable(instances[i]))
            continue;
        // Each round overwrites the buffer from its start, so the indices must be handed to the
        // target before the next instance is extracted.
        const size_t written = ExtractMeshIndices(scratch, instances[i], useVertexOffsets, vertexCounter, buffer.data());
        target.SetIndicesComplex(buffer.data(), written, i, kPrimitiveTriangles, kSetIndicesSource16Bit);
    }
}
