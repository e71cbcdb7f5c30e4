/*
 * Walks an array of instances from front to back and cuts it into runs that one drawing path can
 * take. The instance at the front picks the path: a static batch index leads to a multi-range
 * draw, a small enough sub-mesh opens a merged batch, and the rest go through DrawOneByOne. The
 * instance that ends a run becomes the front of the next one, so the array order is kept.
 * Renderers and meshes are reached through two tables of function pointers, which start null and
 * are called unchecked, so both must be set before the first draw.
 */
#include "Runtime/GfxDevice/BatchRendering.h"

#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/TransformVertex.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Covers bits 2 to 6 of a channel mask; ExtendChannelMask leaves the bits outside this range
    // as they are.
    const unsigned kColorAndTexCoordMask = 0x7C;
    const uint32_t kMaxBatchedVertices = 300;
    // Tightens the vertex limit as the channel count grows: with 3 channels a sub-mesh may have
    // 300 vertices, with 5 channels only 900 / 5 = 180.
    const uint32_t kMaxBatchedVertexChannelProduct = 900;
    const uint32_t kMaxBatchedIndices = 32000;
    // Keeps the vertices of a merged batch within the reach of 16-bit indices.
    const uint32_t kMaxBatchVertexTotal = 65535;
    const size_t kStackRangesBytes = 2000;

    // The colour and texture coordinates the shader reads, widened to one contiguous block.
    uint32_t ExtendChannelMask(uint32_t mask)
    {
        const uint32_t block = mask & kColorAndTexCoordMask;
        if (block == 0)
            return mask;
        // Zero has to be handled before this point, because both bit scans are undefined for it.
        // For a block of 0x24 (bits 2 and 5) the scans give 2 and 5, and the return builds 0x3F
        // without 0x03, which is 0x3C, so bits 3 and 4 join the mask.
        const int lowest = __builtin_ctz(block);
        const int highest = 31 - __builtin_clz(block);
        return mask | (((2u << highest) - 1) & ~((1u << lowest) - 1));
    }

    BatchMeshAccess s_MeshAccess;

    // The last sub-mesh for an index past it (or negative); -1 for a mesh without any.
    int ClampSubMesh(const Mesh& mesh, int subsetIndex)
    {
        const size_t count = s_MeshAccess.subMeshCountOf(mesh);
        if (count == 0)
            return -1;
        // Going through unsigned turns a negative index into a huge one, so a single comparison
        // handles both ends: with 3 sub-meshes, -1 and 7 both give 2.
        const size_t index = static_cast<size_t>(static_cast<unsigned>(subsetIndex));
        return int(index < count ? index : count - 1);
    }

    BatchRendererAccess s_RendererAccess;

    BatchRendererKind KindOf(const BaseRenderer& renderer)
    {
        return s_RendererAccess.kindOf(renderer);
    }

    // The mesh of a renderer kind that has one: mesh renderers and intermediate renderers.
    Mesh* MeshOf(BaseRenderer& renderer)
    {
        return s_RendererAccess.meshOf(renderer);
    }

    // Only mesh renderers are asked; for the other kinds the answer is null without calling the
    // accessor.
    Mesh* AdditionalStreamsOf(BaseRenderer& renderer)
    {
        return KindOf(renderer) == kBatchRendererMesh ? s_RendererAccess.additionalStreamsOf(renderer) : nullptr;
    }

    bool HasAdditionalStreams(BaseRenderer& renderer)
    {
        return AdditionalStreamsOf(renderer) != nullptr;
    }

    // Renderers that are not mesh renderers get 0, the value for "no static batch", which keeps
    // them out of the static path.
    int StaticBatchIndexOf(BaseRenderer& renderer)
    {
        return KindOf(renderer) == kBatchRendererMesh ? s_RendererAccess.staticBatchIndexOf(renderer) : 0;
    }

    // A run usually shares one mesh: its buffers and vertex description are fetched once.
    class MeshCache
    {
    public:
        explicit MeshCache(uint32_t channelMask) : m_ChannelMask(channelMask) {}

        // Fetches only when the mesh differs from the previous one, so the sequence A, A, B, A
        // costs three fetches. A failure is remembered as well: asking again for the same mesh
        // returns false without another try.
        bool GetBuffers(Mesh& mesh)
        {
            if (&mesh != m_BuffersMesh)
            {
                m_BuffersMesh = &mesh;
                m_Buffers.Clear();
                m_Valid = s_MeshAccess.getBuffers(mesh, m_Buffers, m_ChannelMask, nullptr);
            }
            return m_Valid;
        }
        // Refers to the mesh asked for last, so read it only after the call above returned true.
        // Asking for another mesh overwrites what the reference shows.
        const MeshBuffers& GetBuffers() const { return m_Buffers; }
        const VertexBufferData& GetVertexBufferData(const Mesh& mesh)
        {
            // The vertex data has its own key, since the scan for a run moves the buffers on to
            // other meshes before MergeRun asks for any vertex data.
            if (&mesh != m_VertexDataMesh)
            {
                m_VertexDataMesh = &mesh;
                s_MeshAccess.vertexBufferDataOf(mesh, m_VertexData);
            }
            return m_VertexData;
        }

    private:
        uint32_t m_ChannelMask;
        Mesh* m_BuffersMesh = nullptr;
        bool m_Valid = false;
        MeshBuffers m_Buffers;
        const Mesh* m_VertexDataMesh = nullptr;
        VertexBufferData m_VertexData;
    };

    // What the CPU merge needs of a sub-mesh besides the limits: vertex bytes in memory,
    // its indices starting at vertex 0 of the data, and the transformed channels in the
    // layout the vertex transform reads (float positions and normals, float4 tangents).
    bool CanMergeSubMesh(const Mesh& mesh, const BatchSubMesh& subMesh, uint32_t channelMask, int channelCount)
    {
        if (!s_MeshAccess.hasVertexData(mesh) || subMesh.baseVertex != 0)
            return false;
        // The channel count is that of the widened mask, so channels the mesh itself lacks count
        // against the limit too.
        if (subMesh.vertexCount > kMaxBatchedVertices || subMesh.vertexCount * uint32_t(channelCount) > kMaxBatchedVertexChannelProduct)
            return false;
        const ChannelInfo* vertices = s_MeshAccess.channelsOf(mesh);
        const ChannelInfo& position = vertices[kShaderChannelVertex];
        if (position.format != kChannelFormatFloat || position.dimension != 3)
            return false;
        // Only channels that the mesh holds and the mask asks for are checked. A mesh without
        // normals therefore passes, and MergeRun may request defaults for them.
        const uint32_t available = s_MeshAccess.availableChannelsOf(mesh) & channelMask;
        if ((available & (1u << kShaderChannelNormal)) != 0)
        {
            const ChannelInfo& normal = vertices[kShaderChannelNormal];
            if (normal.format != kChannelFormatFloat || normal.dimension != 3 || normal.stream != position.stream)
                return false;
        }
        if ((available & (1u << kShaderChannelTangent)) != 0)
        {
            const ChannelInfo& tangent = vertices[kShaderChannelTangent];
            if (tangent.format != kChannelFormatFloat || tangent.dimension != 4 || tangent.stream != position.stream)
                return false;
        }
        return true;
    }

    // Streams and offsets may differ here, because MergeRun hands over each mesh's own vertex data
    // description. Format and dimension must agree, as the merged vertices share one declaration.
    bool SameBlockFormats(const Mesh& a, const Mesh& b, uint32_t blockMask)
    {
        const ChannelInfo* channelsA = s_MeshAccess.channelsOf(a);
        const ChannelInfo* channelsB = s_MeshAccess.channelsOf(b);
        for (int c = kShaderChannelColor; c < kShaderChannelTangent; ++c)
        {
            if ((blockMask & (1u << c)) == 0)
                continue;
            const ChannelInfo& x = channelsA[c];
            const ChannelInfo& y = channelsB[c];
            if (x.format != y.format || x.dimension != y.dimension)
                return false;
        }
        return true;
    }

    // Stricter than SameBlockFormats: a static run is drawn with the first mesh's streams and
    // declaration, so stream and offset must match as well.
    bool SameChannels(const Mesh& a, const Mesh& b, uint32_t mask)
    {
        const ChannelInfo* channelsA = s_MeshAccess.channelsOf(a);
        const ChannelInfo* channelsB = s_MeshAccess.channelsOf(b);
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            const ChannelInfo& x = channelsA[c];
            const ChannelInfo& y = channelsB[c];
            if (x.stream != y.stream || x.offset != y.offset || x.format != y.format || x.dimension != y.dimension)
                return false;
        }
        return true;
    }

    // Instances without a mesh, without usable buffers or without an index buffer are skipped, and
    // the loop goes on with the next one.
    void DrawOneByOne(GfxDevice& device, const BatchInstanceData* instances, size_t count, const ChannelAssigns& channels,
                      const MaterialPropertyBlock* properties, MeshCache& cache, uint32_t channelMask)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const BatchInstanceData& instance = instances[i];
            BaseRenderer& renderer = *instance.renderer;
            Mesh* mesh = MeshOf(renderer);
            if (mesh == nullptr)
                continue;
            MeshBuffers own;
            const MeshBuffers* buffers = &own;
            if (HasAdditionalStreams(renderer))
            {
                // Buffers that include additional streams belong to this renderer and not just to
                // its mesh. They go into a local object, because the cache is keyed by mesh alone
                // and would give them to other renderers.
                Mesh* additional = AdditionalStreamsOf(renderer);
                if (!s_MeshAccess.getBuffers(*mesh, own, channelMask, additional))
                    continue;
            }
            else
            {
                if (!cache.GetBuffers(*mesh))
                    continue;
                buffers = &cache.GetBuffers();
            }
            if (buffers->indexBuffer == nullptr)
                continue;
            if (properties != nullptr)
                device.SetMaterialProperties(*properties);
            device.SetWorldMatrixAndType(instance.xform, static_cast<TransformType>(instance.xformType));
            s_MeshAccess.drawSubMesh(*buffers, *mesh, channels, instance.subsetIndex);
        }
    }

    void MergeRun(GfxDevice& device, const BatchInstanceData* instances, size_t count, const ChannelAssigns& channels, Mesh& firstMesh,
                  uint32_t extendedMask, int topology, size_t vertexTotal, size_t indexTotal, MeshCache& cache)
    {
        // A default is requested only for a channel that the shader reads, the first mesh lacks
        // and the graphics caps list as required. The result holds for the whole run, since every
        // member has the same available channels.
        const uint32_t shaderMask = channels.GetSourceMap();
        const uint32_t firstChannels = s_MeshAccess.availableChannelsOf(firstMesh) & extendedMask;
        const uint32_t missing = shaderMask & ~firstChannels & uint32_t(gGraphicsCaps.requiredChannelsMask);
        uint32_t flags = 0;
        if ((missing & (1u << kShaderChannelNormal)) != 0)
            flags |= kTransformAddDefaultNormal;
        if ((missing & (1u << kShaderChannelColor)) != 0)
            flags |= kTransformAddDefaultColor;
        if ((missing & (1u << kShaderChannelTexCoord0)) != 0)
            flags |= kTransformAddDefaultUV;
        if ((missing & (1u << kShaderChannelTangent)) != 0)
            flags |= kTransformAddDefaultTangent;
        // Under non-uniform scale a normal needs the inverse transpose to stay perpendicular to
        // its surface. With scale (2, 1, 1), the normal (1, 1, 0) must become (0.5, 1, 0) before
        // normalising, not (2, 1, 0). The flag is left out when the shader reads no normals.
        const bool readsNormals = (shaderMask & (1u << kShaderChannelNormal)) != 0;
        const uint32_t scaledFlags = readsNormals ? flags | kTransformNormalsInverseTranspose : flags;

        uint32_t stride = 0;
        // Fills in stride by reference, so this has to come before BeginDynamicBatching, which
        // takes it.
        VertexDeclaration* declaration = s_MeshAccess.mergedDeclarationOf(firstMesh, firstChannels, missing, shaderMask, stride);
        device.BeginDynamicBatching(channels, firstChannels, stride, declaration, vertexTotal, indexTotal, GfxPrimitiveType(topology));
        for (size_t i = 0; i < count; ++i)
        {
            const BatchInstanceData& instance = instances[i];
            // The scan in RenderMultipleMeshes has already rejected null meshes and meshes without
            // sub-meshes, so neither the pointer nor the index is tested again.
            Mesh& mesh = *MeshOf(*instance.renderer);
            const int index = ClampSubMesh(mesh, instance.subsetIndex);
            const BatchSubMesh subMesh = s_MeshAccess.subMeshOf(mesh, size_t(index));
            const bool nonUniform = (instance.xformType & kScaleNonUniform) != 0;
            device.DynamicBatchMesh(instance.xform, cache.GetVertexBufferData(mesh), subMesh.firstVertex, subMesh.vertexCount,
                                    s_MeshAccess.subMeshIndices16Of(mesh, size_t(index)), subMesh.indexCount,
                                    GfxTransformVerticesFlags(nonUniform ? scaledFlags : flags));
            // A device that reads the vertices later keeps them alive until then.
            device.ReleaseSharedMeshData(s_MeshAccess.acquireSharedData(mesh));
        }
        // Each mesh went in with its own matrix, so the merged draw itself carries no scale.
        device.EndDynamicBatching(kScaleNone);
    }
}

void SetBatchRendererAccess(const BatchRendererAccess& access)
{
    s_RendererAccess = access;
}

void SetBatchMeshAccess(const BatchMeshAccess& access)
{
    s_MeshAccess = access;
}

// Draws all instances with one matrix, that of the first, and one set of buffers. The instances
// contribute only their sub-mesh index, so they must agree in everything else.
void RenderStaticBatchDrawRanges(Mesh& mesh, const MeshBuffers& buffers, const BatchInstanceData* instances, size_t count,
                                 const ChannelAssigns& channels)
{
    if (count == 0 || s_MeshAccess.subMeshCountOf(mesh) == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(instances[0].xform, kScaleNone);
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange stackRanges[(kStackRangesBytes - 15) / sizeof(DrawBuffersRange)];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    // The stack array holds 1985 / sizeof(DrawBuffersRange) entries. A count that fails this test
    // needs at most 1984 bytes and so fits; larger ones move to temporary memory, whose entries
    // stay uninitialised until the loop below fills them.
    if (count * sizeof(DrawBuffersRange) + 15 >= kStackRangesBytes)
    {
        heapRanges.resize_uninitialized(count);
        ranges = heapRanges.data();
    }
    uint32_t primitives = 0;
    uint32_t vertices = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Cannot be -1, because a mesh without sub-meshes returned at the top.
        const int index = ClampSubMesh(mesh, instances[i].subsetIndex);
        ranges[i] = s_MeshAccess.subMeshDrawRangeOf(mesh, size_t(index), tessellation);
        primitives += uint32_t(PrimitiveCountOfIndices(int(ranges[i].topology), ranges[i].indexCount));
        vertices += ranges[i].vertexCount;
    }
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, ranges, int(count), buffers.vertexDecl, channels);
    device.AddStaticBatchStats(primitives, vertices, unsigned(count));
}

void RenderMultipleMeshes(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The first instance's properties stand for the whole array; those of the later instances are
    // not looked up.
    const MaterialPropertyBlock* properties = s_RendererAccess.customPropertiesOf(*data.instances[0].renderer);
    if (properties != nullptr)
        device.SetMaterialProperties(*properties);

    const uint32_t extendedMask = ExtendChannelMask(channels.GetSourceMap());
    const int channelCount = __builtin_popcount(extendedMask);
    const uint32_t blockMask = extendedMask & kColorAndTexCoordMask;
    const uint32_t maxStaticIndices = uint32_t(device.GetMaxStaticBatchIndices());
    MeshCache cache(extendedMask);

    const BatchInstanceData* const instances = data.instances;
    size_t i = 0;
    while (i < data.count)
    {
        const BatchInstanceData& first = instances[i];
        Mesh* firstMesh = MeshOf(*first.renderer);
        // An instance that cannot be drawn is dropped alone, and the scan starts again behind it.
        if (firstMesh == nullptr || !cache.GetBuffers(*firstMesh))
        {
            ++i;
            continue;
        }
        const int firstIndex = ClampSubMesh(*firstMesh, first.subsetIndex);
        if (firstIndex < 0)
        {
            ++i;
            continue;
        }
        // A copy is needed, because the scans below ask the cache for other meshes and so replace
        // its contents.
        const MeshBuffers firstBuffers = cache.GetBuffers();
        const BatchSubMesh firstSubMesh = s_MeshAccess.subMeshOf(*firstMesh, size_t(firstIndex));
        const int topology = firstSubMesh.topology;
        const bool strip = topology == kPrimitiveTriangleStrip;
        // Strips are counted with extra indices for joining them: 1 for the first and 3 for each
        // later one. Strips of 10 and 20 indices count as 11 + 23 = 34.
        const uint32_t firstIndexCount = firstSubMesh.indexCount + (strip ? 1 : 0);

        const int staticBatchIndex = StaticBatchIndexOf(*first.renderer);
        // Members of a static batch are handled here whether or not dynamic batching is enabled,
        // and never reach the merge below.
        if (staticBatchIndex != 0)
        {
            uint32_t indexTotal = firstIndexCount;
            // The run always contains the first instance, even if its own index count exceeds the
            // device's limit; the limit only stops further ones from joining.
            size_t end = i + 1;
            for (; end < data.count; ++end)
            {
                BaseRenderer& renderer = *instances[end].renderer;
                if (KindOf(renderer) != kBatchRendererMesh || StaticBatchIndexOf(renderer) != staticBatchIndex)
                    break;
                Mesh* mesh = MeshOf(renderer);
                const int index = mesh != nullptr ? ClampSubMesh(*mesh, instances[end].subsetIndex) : -1;
                if (index < 0 || s_MeshAccess.subMeshOf(*mesh, size_t(index)).topology != topology)
                    break;
                // One draw binds one index buffer, so a mesh stored in a different buffer ends the
                // run.
                if (!cache.GetBuffers(*mesh) || cache.GetBuffers().indexBuffer != firstBuffers.indexBuffer)
                    break;
                if (!SameChannels(*mesh, *firstMesh, extendedMask))
                    break;
                const uint32_t added = s_MeshAccess.subMeshOf(*mesh, size_t(index)).indexCount + (strip ? 3 : 0);
                if (indexTotal + added > maxStaticIndices)
                    break;
                indexTotal += added;
            }
            if (firstBuffers.indexBuffer != nullptr)
                RenderStaticBatchDrawRanges(*firstMesh, firstBuffers, instances + i, end - i, channels);
            else
                DrawOneByOne(device, instances + i, end - i, channels, properties, cache, extendedMask);
            i = end;
            continue;
        }

        const uint32_t firstChannels = s_MeshAccess.availableChannelsOf(*firstMesh) & extendedMask;
        // Mirrored instances are kept out because a negative scale flips the triangle winding, and
        // one merged draw has a single culling setup. Line strips are kept out because joining
        // them would draw a visible line between the two.
        const bool canStart = data.enableDynamicBatching && firstBuffers.indexBuffer != nullptr &&
                              CanMergeSubMesh(*firstMesh, firstSubMesh, extendedMask, channelCount) && firstIndexCount < kMaxBatchedIndices &&
                              (first.xformType & kScaleOddNegative) == 0 && topology != kPrimitiveLineStrip &&
                              !HasAdditionalStreams(*first.renderer);
        if (!canStart)
        {
            DrawOneByOne(device, instances + i, 1, channels, properties, cache, extendedMask);
            ++i;
            continue;
        }
        size_t vertexTotal = firstSubMesh.vertexCount;
        size_t indexTotal = firstIndexCount;
        size_t end = i + 1;
        for (; end < data.count; ++end)
        {
            const BatchInstanceData& next = instances[end];
            if ((next.xformType & kScaleOddNegative) != 0)
                break;
            BaseRenderer& renderer = *next.renderer;
            const BatchRendererKind kind = KindOf(renderer);
            // A mesh renderer must be outside any static batch and have no additional streams. Of
            // the other kinds, only intermediate renderers may join.
            if (kind == kBatchRendererMesh ? StaticBatchIndexOf(renderer) != 0 || HasAdditionalStreams(renderer) : kind != kBatchRendererIntermediate)
                break;
            Mesh* mesh = MeshOf(renderer);
            const int index = mesh != nullptr ? ClampSubMesh(*mesh, next.subsetIndex) : -1;
            if (index < 0)
                break;
            const BatchSubMesh subMesh = s_MeshAccess.subMeshOf(*mesh, size_t(index));
            if (subMesh.topology != topology || !CanMergeSubMesh(*mesh, subMesh, extendedMask, channelCount))
                break;
            // With triangle lists of 300 vertices and 900 indices, 35 instances fit (31500
            // indices); the 36th would make 32400, pass the 32000 limit and start the next run.
            const size_t addedIndices = subMesh.indexCount + (strip ? 3 : 0);
            if (vertexTotal + subMesh.vertexCount > kMaxBatchVertexTotal || indexTotal + addedIndices > kMaxBatchedIndices)
                break;
            if (!cache.GetBuffers(*mesh) || cache.GetBuffers().indexBuffer == nullptr)
                break;
            // The first mesh trivially matches itself. Another mesh must hold exactly the same
            // requested channels, because the stride, the declaration and the default flags are
            // worked out once, from the first mesh.
            if (mesh != firstMesh &&
                (!SameBlockFormats(*mesh, *firstMesh, blockMask) || (s_MeshAccess.availableChannelsOf(*mesh) & extendedMask) != firstChannels))
                break;
            vertexTotal += subMesh.vertexCount;
            indexTotal += addedIndices;
        }
        // Holds only when no member has vertices or no member has indices, so the whole run can be
        // passed over.
        if (vertexTotal == 0 || indexTotal == 0)
        {
            i = end;
            continue;
        }
        // Merging a single instance would cost the vertex transform without saving a draw.
        if (end - i >= 2)
            MergeRun(device, instances + i, end - i, channels, *firstMesh, extendedMask, topology, vertexTotal, indexTotal, cache);
        else
            DrawOneByOne(device, instances + i, 1, channels, properties, cache, extendedMask);
        // end is at least i + 1, so the outer loop always moves forward.
        i = end;
    }
}
