/*
 * Converts a mesh to bit-packed vectors and back. Compress reads the mesh's channels, quantizes
 * the floats with the bit counts of a quality level, and reduces normals and tangents to x, y and
 * signs and bone weights to small integer levels. Decompress first runs Validate, then works out
 * the vertex layout from which vectors hold items, resizes the mesh and decodes each channel into
 * it. The two directions share unwritten conventions, namely the order of the texture sets, the
 * sign order and the rule that ends a vertex's weights, so a change to one needs the same change
 * in the other.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Indexed by level. From row 1 to row 3 no column ever gains bits, so a higher level is never
    // more precise.
    const CompressedMeshQuality s_CompressedMeshQualities[4] = {
        {-1, -1, -1, -1},
        {20, 8, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };

    // Items of zero bits cost no stored bytes; past this count a vector is taken as damaged
    // rather than allowed to make the reader allocate without bound.
    const uint32_t kMaxCompressedItems = 1u << 26;
    // The vertex count a mesh may have (its indices are 16-bit), and what the writer
    // stores per vertex at most: a count past these costs the reader time and memory
    // the stored bytes never paid for when the items have zero bits.
    const uint32_t kMaxCompressedVertices = 65535;
    // A fourth weight is never stored, since it follows from the first three; its bone index is
    // stored, hence the larger limit below.
    const uint32_t kMaxWeightLevelsPerVertex = 3;
    const uint32_t kMaxBoneIndicesPerVertex = 4;
    // Four texture sets of at most four components each.
    const uint32_t kMaxUVItemsPerVertex = 16;

    // The stored levels of a vertex, with an implied fourth, add up to this value; a weight of 1
    // becomes level 31.
    const int kWeightLevels = 31;
    // Vertices decoded per block: the temporaries stay on the stack, whatever the mesh size.
    const uint32_t kDecodeBlock = 512;

    bool IsPlausible(const PackedFloatVector& v) { return v.IsValid() && v.Count() <= kMaxCompressedItems; }
    bool IsPlausible(const PackedIntVector& v) { return v.IsValid() && v.Count() <= kMaxCompressedItems; }

    // Each texture set has four bits in uvInfo: the low two hold the dimension minus 1 and the
    // third marks the set as present. Set 0 with 2 components and set 1 with 3 give 5 and 6,
    // together 0x65.
    int UVDimension(uint32_t uvInfo, int channel) { return int((uvInfo >> (4 * channel)) & 3) + 1; }
    // The separate presence bit is what tells a one-component set, whose dimension code is 0, from
    // a missing one.
    bool UVPresent(uint32_t uvInfo, int channel) { return ((uvInfo >> (4 * channel)) & 4) != 0; }

    // Rebuilds a unit vector from x and y, as z is fixed up to its sign: x = 0.6 and y = 0 leave
    // 0.64, so z is 0.8 or -0.8.
    void DecodeUnitXY(float x, float y, bool positiveZ, Vector3f& out)
    {
        const float zz = 1.0f - x * x - y * y;
        float z;
        if (zz >= 0.0f)
            z = std::sqrt(zz);
        else
        {
            // Quantization can push x and y slightly outside the unit circle. For (0.8, 0.61) the
            // rest is -0.0121, which has no real root, so the pair is scaled back to length 1 and
            // z becomes 0.
            const float length = std::sqrt(x * x + y * y);
            x /= length;
            y /= length;
            z = 0.0f;
        }
        out = Vector3f(x, y, positiveZ ? z : -z);
    }
}

// Negative levels use row 0, so the index stays within the table for any int.
const CompressedMeshQuality& CompressedMesh::GetQuality(int level)
{
    // Levels above 3 have no row of their own: they compress as the strongest level.
    return s_CompressedMeshQualities[level < 0 ? 0 : (level > 3 ? 3 : level)];
}

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(CompressedMesh)

// ---------------------------------------------------------------------------

void CompressedMesh::Compress(Mesh& mesh, const CompressedMeshQuality& quality)
{
    // A channel the mesh lacks leaves its vector untouched, so this expects an object that holds
    // no earlier mesh.
    const uint32_t n = mesh.GetVertexCount();
    const VertexData& vd = mesh.GetVertexData();
    if (vd.HasChannel(kShaderChannelVertex) && n > 0)
    {
        dynamic_array<Vector3f> positions(n, kMemTempAlloc);
        mesh.ExtractVertexArray(positions.data());
        m_Vertices.PackFloats(&positions[0].x, 3, sizeof(Vector3f), int(n), quality.positionBits, false);
    }

    const dynamic_array<uint8_t, 16>& indices = mesh.GetIndexBuffer();
    // The index buffer is an array of bytes with two per index, hence the halved count.
    m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(indices.data()), int(indices.size() / 2));

    // The texture sets lie one after another, not interleaved by vertex. With 100 vertices and
    // sets of 2 and 3 components, set 0 fills floats 0 to 199 and set 1 fills 200 to 499.
    dynamic_array<float> uvs(kMemTempAlloc);
    m_UVInfo = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int channel = kShaderChannelTexCoord0 + k;
        const int d = vd.HasChannel(channel) ? vd.GetChannel(channel).dimension : 0;
        if (d == 0)
            continue;
        // Only 1 to 4 components have a code; a damaged layout cannot name more.
        const int dimension = d > 4 ? 4 : d;
        m_UVInfo |= uint32_t((dimension - 1) | 4) << (4 * k);
        // Kept as an offset because the resize may move the array; the pointer is formed only
        // afterwards.
        const size_t start = uvs.size();
        uvs.resize_uninitialized(start + size_t(n) * dimension);
        mesh.ExtractUvArray(k, uvs.data() + start, dimension);
    }
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), int(uvs.size()), int(uvs.size() * sizeof(float)), 1, quality.uvBits, true);

    if (vd.HasChannel(kShaderChannelNormal) && n > 0)
    {
        dynamic_array<Vector3f> normals(n, kMemTempAlloc);
        mesh.ExtractNormalArray(normals.data());
        dynamic_array<float> xy(size_t(n) * 2, kMemTempAlloc);
        dynamic_array<uint32_t> signs(n, kMemTempAlloc);
        for (uint32_t i = 0; i < n; ++i)
        {
            xy[i * 2] = normals[i].x;
            xy[i * 2 + 1] = normals[i].y;
            // Only the sign of z is kept, and a z of exactly 0 is stored as 0, the same as a
            // negative one.
            signs[i] = normals[i].z > 0.0f ? 1 : 0;
        }
        // Two floats per vertex, 8 bytes apart.
        m_Normals.PackFloats(xy.data(), 2, 8, int(n), quality.normalBits, false);
        m_NormalSigns.PackInts(signs.data(), int(n));
    }

    if (vd.HasChannel(kShaderChannelTangent) && n > 0)
    {
        dynamic_array<Vector4f> tangents(n, kMemTempAlloc);
        mesh.ExtractTangentArray(tangents.data());
        dynamic_array<float> xy(size_t(n) * 2, kMemTempAlloc);
        // Two signs per tangent, z first and then w. Of w nothing but the sign survives, so it
        // decodes as 1 or -1.
        dynamic_array<uint32_t> signs(size_t(n) * 2, kMemTempAlloc);
        for (uint32_t i = 0; i < n; ++i)
        {
            xy[i * 2] = tangents[i].x;
            xy[i * 2 + 1] = tangents[i].y;
            signs[i * 2] = tangents[i].z > 0.0f ? 1 : 0;
            signs[i * 2 + 1] = tangents[i].w > 0.0f ? 1 : 0;
        }
        m_Tangents.PackFloats(xy.data(), 2, 8, int(n), quality.normalBits, false);
        m_TangentSigns.PackInts(signs.data(), int(n) * 2);
    }

    if (vd.HasChannel(kShaderChannelColor) && n > 0)
    {
        dynamic_array<ColorRGBAf> colors(n, kMemTempAlloc);
        mesh.ExtractColorArray(colors.data());
        // Colours are packed as floats without clamping, and Decompress uses the packed range to
        // choose between byte and float storage.
        m_FloatColors.PackFloats(&colors[0].r, 4, 16, int(n), quality.colorBits, false);
    }

    const BoneInfluences& skin = mesh.GetBoneWeights();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> levels(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        for (const BoneInfluence& influence : skin)
        {
            // Finds the last slot in use, so that zero weights between used ones are still written
            // while trailing zeros are not.
            int last = 0;
            for (int k = 3; k >= 1 && last == 0; --k)
                if (influence.weight[k] != 0.0f)
                    last = k;
            int sum = 0;
            int j = 0;
            for (;; ++j)
            {
                // Truncates, so the levels of weights that add up to 1 do not exceed 31 in total
                // but may fall short of it.
                const int level = int(influence.weight[j] * float(kWeightLevels));
                levels.push_back(uint32_t(level));
                bones.push_back(uint32_t(influence.boneIndex[j]));
                sum += level;
                // A record ends at the last used weight, at the third, or as soon as the levels
                // reach 31, because the decoder stops at 31 as well.
                if (j == last || j == 2 || sum >= kWeightLevels)
                    break;
            }
            // With weights 0.4, 0.3, 0.2 and 0.1 the levels are 12, 9 and 6, and the missing 4
            // stand for the fourth. With fewer weights the shortfall goes to the last level: 0.5
            // and 0.5 give 15 and 15, stored as 15 and 16. Without that the decoder would not see
            // 31 and would read the next vertex's level into this one.
            if (last == 3)
            {
                // The fourth weight is implied: whatever the first three leave of 31.
                if (sum < kWeightLevels)
                    bones.push_back(uint32_t(influence.boneIndex[j + 1]));
            }
            else if (sum <= kWeightLevels - 1)
                levels.back() += uint32_t(kWeightLevels - sum);
        }
        m_Weights.PackInts(levels.data(), int(levels.size()));
        m_BoneIndices.PackInts(bones.data(), int(bones.size()));
    }
}

// ---------------------------------------------------------------------------

bool CompressedMesh::Validate() const
{
    // Comes first because the checks below rely on the counts of these vectors.
    if (!IsPlausible(m_Vertices) || !IsPlausible(m_UV) || !IsPlausible(m_Normals) || !IsPlausible(m_Tangents) ||
        !IsPlausible(m_FloatColors) || !IsPlausible(m_NormalSigns) || !IsPlausible(m_TangentSigns) || !IsPlausible(m_Weights) ||
        !IsPlausible(m_BoneIndices) || !IsPlausible(m_Triangles))
        return false;
    // Positions are stored as x, y, z, so a remainder would mean an incomplete vertex.
    if (m_Vertices.Count() % 3 != 0)
        return false;
    const uint32_t n = VertexCount();
    // The limit on n is tested first, which keeps the products in 32 bits: at most 65535 * 16 =
    // 1048560.
    if (n > kMaxCompressedVertices || m_Weights.Count() > n * kMaxWeightLevelsPerVertex ||
        m_BoneIndices.Count() > n * kMaxBoneIndicesPerVertex || m_UV.Count() > n * kMaxUVItemsPerVertex)
        return false;
    // An empty vector means the mesh has no normals; otherwise each vertex needs two floats and
    // one sign.
    if (m_Normals.Count() != 0 && (m_Normals.Count() != n * 2 || m_NormalSigns.Count() != n))
        return false;
    // Two floats and two signs per vertex make both counts equal.
    if (m_Tangents.Count() != 0 && (m_Tangents.Count() != n * 2 || m_TangentSigns.Count() != m_Tangents.Count()))
        return false;
    if (m_FloatColors.Count() != 0 && m_FloatColors.Count() != n * 4)
        return false;
    // Every item of a zero-bit index list is 0, so such a list stores nothing and can
    // declare any length; past one degenerate triangle a possible vertex it only costs memory.
    if (m_Triangles.GetBitSize() == 0 && m_Triangles.Count() > kMaxCompressedVertices * 3)
        return false;
    return true;
}

void CompressedMesh::Decompress(Mesh& mesh) const
{
    // Checked before the mesh is touched, so damaged data leaves it as it was.
    if (!Validate())
    {
        ErrorString("Corrupt compressed mesh");
        return;
    }
    const uint32_t n = VertexCount();

    dynamic_array<uint8_t, 16>& indexBuffer = mesh.GetIndexBufferWritable();
    indexBuffer.resize_uninitialized(size_t(m_Triangles.Count()) * 2);
    uint16_t* indexOut = reinterpret_cast<uint16_t*>(indexBuffer.data());
    // Scratch space shared by the indices and the normal and tangent signs; tangents need two
    // entries per vertex.
    uint32_t block[kDecodeBlock * 4];
    for (uint32_t first = 0; first < m_Triangles.Count(); first += kDecodeBlock)
    {
        // The last block may be shorter: 1300 indices decode as 512, 512 and 276.
        const uint32_t count = std::min(kDecodeBlock, m_Triangles.Count() - first);
        m_Triangles.UnpackInts(block, first, count);
        for (uint32_t i = 0; i < count; ++i)
            indexOut[first + i] = uint16_t(block[i]);
    }

    uint32_t mask = 0;
    // Starts from the default layout; below, only texture dimensions and possibly the colour
    // format are replaced.
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    if (m_Vertices.Count() != 0)
        mask |= 1u << kShaderChannelVertex;
    if (m_Normals.Count() != 0)
        mask |= 1u << kShaderChannelNormal;
    int uvDimensions[4] = {0, 0, 0, 0};
    if (m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
            if (UVPresent(m_UVInfo, k))
                uvDimensions[k] = UVDimension(m_UVInfo, k);
    }
    else if (m_UV.Count() != 0)
    {
        // Older writers: texture set 0, and set 1 after it when there are exactly 4n items.
        uvDimensions[0] = 2;
        if (m_UV.Count() == n * 4)
            uvDimensions[1] = 2;
    }
    for (int k = 0; k < 4; ++k)
    {
        if (uvDimensions[k] == 0)
            continue;
        mask |= 1u << (kShaderChannelTexCoord0 + k);
        layout.channels[kShaderChannelTexCoord0 + k].dimension = uint8_t(uvDimensions[k]);
    }
    if (m_Tangents.Count() != 0)
        mask |= 1u << kShaderChannelTangent;
    if (m_FloatColors.Count() != 0)
    {
        mask |= 1u << kShaderChannelColor;
        // Colours outside [0, 1] do not fit bytes.
        if (m_FloatColors.GetStart() < 0.0f || m_FloatColors.GetStart() + m_FloatColors.GetRange() > 1.0f)
            layout.channels[kShaderChannelColor] = ChannelFormatDimension{kChannelFormatFloat, 4};
    }

    // The mask and layout have to be complete here, since the channel pointers and strides used
    // below come from the resized vertex data.
    mesh.ResizeVertices(n, mask, mask, layout);
    mesh.UnswizzleVertexColors(false);
    VertexData& vd = mesh.GetVertexDataWritable();
    // Without vertex storage there is nowhere to decode to, so the channel pointers below are not
    // taken.
    if (vd.GetDataPtr() == nullptr && n != 0)
        return;

    // Decodes straight into the vertex buffer, stepping by the channel's stride past the other
    // channels.
    if ((mask & (1u << kShaderChannelVertex)) != 0)
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(vd.GetChannelDataPtr(kShaderChannelVertex)), 3,
                                int(vd.GetChannelStride(kShaderChannelVertex)));

    // Counts floats, not vertices, and follows the set order of Compress: 100 vertices with sets
    // of 2 and 3 components are read from 0 and from 200.
    int uvStart = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (uvDimensions[k] == 0)
            continue;
        const int channel = kShaderChannelTexCoord0 + k;
        m_UV.UnpackFloats(reinterpret_cast<float*>(vd.GetChannelDataPtr(channel)), uvDimensions[k], int(vd.GetChannelStride(channel)),
                          uvStart, int(n));
        uvStart += uvDimensions[k] * int(n);
    }

    if (m_Normals.Count() != 0)
    {
        uint8_t* p = vd.GetChannelDataPtr(kShaderChannelNormal);
        const uint32_t stride = vd.GetChannelStride(kShaderChannelNormal);
        float xy[kDecodeBlock * 2];
        for (uint32_t first = 0; first < n; first += kDecodeBlock)
        {
            const uint32_t count = std::min(kDecodeBlock, n - first);
            // The start is given in floats but the count in vertices, while the sign vector is
            // addressed by items in both arguments.
            m_Normals.UnpackFloats(xy, 2, 8, int(first * 2), int(count));
            m_NormalSigns.UnpackInts(block, first, count);
            for (uint32_t i = 0; i < count; ++i, p += stride)
            {
                Vector3f normal;
                DecodeUnitXY(xy[i * 2], xy[i * 2 + 1], block[i] != 0, normal);
                // Copies bytes, so the destination needs no particular alignment.
                memcpy(p, &normal, sizeof(normal));
            }
        }
    }

    if (m_Tangents.Count() != 0)
    {
        uint8_t* p = vd.GetChannelDataPtr(kShaderChannelTangent);
        const uint32_t stride = vd.GetChannelStride(kShaderChannelTangent);
        float xy[kDecodeBlock * 2];
        for (uint32_t first = 0; first < n; first += kDecodeBlock)
        {
            const uint32_t count = std::min(kDecodeBlock, n - first);
            m_Tangents.UnpackFloats(xy, 2, 8, int(first * 2), int(count));
            // Two signs per vertex, so start and count are both doubled, unlike for normals.
            m_TangentSigns.UnpackInts(block, first * 2, count * 2);
            for (uint32_t i = 0; i < count; ++i, p += stride)
            {
                Vector3f t;
                DecodeUnitXY(xy[i * 2], xy[i * 2 + 1], block[i * 2] != 0, t);
                const Vector4f tangent(t.x, t.y, t.z, block[i * 2 + 1] != 0 ? 1.0f : -1.0f);
                memcpy(p, &tangent, sizeof(tangent));
            }
        }
    }

    if (m_FloatColors.Count() != 0)
    {
        uint8_t* p = vd.GetChannelDataPtr(kShaderChannelColor);
        const uint32_t stride = vd.GetChannelStride(kShaderChannelColor);
        // Asks the resized vertex data for the format, so the writes below match what is really
        // stored there.
        const bool bytes = vd.GetChannel(kShaderChannelColor).format == kChannelFormatColor;
        float colors[kDecodeBlock * 4];
        for (uint32_t first = 0; first < n; first += kDecodeBlock)
        {
            const uint32_t count = std::min(kDecodeBlock, n - first);
            m_FloatColors.UnpackFloats(colors, 4, 16, int(first * 4), int(count));
            for (uint32_t i = 0; i < count; ++i, p += stride)
            {
                if (bytes)
                    for (int k = 0; k < 4; ++k)
                    {
                        // A stored colour that is not a number becomes 0, not an undefined byte.
                        const float c = colors[i * 4 + k];
                        // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 =
                        // 128, and 1 gives 255.5, cut to 255.
                        p[k] = c > 0.0f ? uint8_t(int(clamp01(c) * 255.0f + 0.5f)) : 0;
                    }
                else
                    memcpy(p, colors + i * 4, 16);
            }
        }
        // Runs after all bytes are in place; float colours do not go through it.
        if (bytes)
            mesh.SwizzleVertexColorsIfNeeded(true);
    }

    // The level list has no record lengths. A vertex ends when its levels reach 31 or after its
    // third level, and the bone indices are consumed in the order Compress wrote them.
    if (m_Weights.Count() != 0)
    {
        dynamic_array<uint32_t> levels(m_Weights.Count(), kMemTempAlloc);
        dynamic_array<uint32_t> bones(m_BoneIndices.Count(), kMemTempAlloc);
        m_Weights.UnpackInts(levels.data());
        m_BoneIndices.UnpackInts(bones.data());
        BoneInfluences& skin = mesh.GetBoneWeightsWritable();
        skin.clear();
        // Gives every vertex an influence up front, so those that a short level list never reaches
        // are not left uninitialized.
        skin.resize_initialized(n);
        size_t nextBone = 0;
        // A damaged record may hold fewer bone indices than levels: the rest read as bone 0.
        auto takeBone = [&]() { return nextBone < bones.size() ? int32_t(bones[nextBone++]) : 0; };
        uint32_t vertex = 0;
        int slot = 0;
        int sum = 0;
        // Stops at whichever ends first, the levels or the vertices, so surplus levels cannot
        // write past skin.
        for (size_t i = 0; i < levels.size() && vertex < n; ++i)
        {
            BoneInfluence& influence = skin[vertex];
            influence.weight[slot] = float(double(levels[i]) / double(kWeightLevels));
            influence.boneIndex[slot] = takeBone();
            sum += int(levels[i]);
            // Levels 15 and 16 reach 31 in slot 1, so slots 2 and 3 are cleared and no bone index
            // is read for them.
            if (sum >= kWeightLevels)
            {
                for (int k = slot + 1; k < 4; ++k)
                {
                    influence.weight[k] = 0.0f;
                    influence.boneIndex[k] = 0;
                }
            }
            else if (slot == 2)
            {
                // Three levels short of 31 imply the fourth weight: 12, 9 and 6 leave 4, which
                // becomes 4 / 31. Its bone index is the next one in the list.
                influence.weight[3] = float(double(kWeightLevels - sum) / double(kWeightLevels));
                influence.boneIndex[3] = takeBone();
            }
            else
            {
                // The record is not complete, so the next level goes to the next slot of the same
                // vertex. Slot never passes 2 this way.
                ++slot;
                continue;
            }
            ++vertex;
            slot = 0;
            sum = 0;
        }
    }
}
