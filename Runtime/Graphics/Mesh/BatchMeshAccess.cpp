// Tells the device's batcher how to read meshes and draw their sub-meshes.

#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
    size_t BatchSubMeshCountOfMesh(const Mesh& mesh)
    {
        return mesh.GetSubMeshCount();
    }

    BatchSubMesh BatchSubMeshOfMesh(const Mesh& mesh, size_t index)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(index);
        // The braces fill BatchSubMesh by position, so the order here has to follow the order of
        // its fields.
        return BatchSubMesh{ subMesh.topology, subMesh.indexCount, subMesh.baseVertex, subMesh.firstVertex, subMesh.vertexCount };
    }

    const uint16_t* BatchSubMeshIndices16OfMesh(const Mesh& mesh, size_t index)
    {
        return mesh.GetSubMeshBuffer16(index);
    }

    DrawBuffersRange BatchSubMeshDrawRangeOfMesh(const Mesh& mesh, size_t index, bool tessellation)
    {
        return mesh.GetSubMeshDrawBuffersRange(index, tessellation);
    }

    uint32_t BatchAvailableChannelsOfMesh(const Mesh& mesh)
    {
        return mesh.GetAvailableChannels();
    }

    const ChannelInfo* BatchChannelsOfMesh(const Mesh& mesh)
    {
        return mesh.GetVertexData().GetChannels();
    }

    bool BatchMeshHasVertexData(const Mesh& mesh)
    {
        return mesh.HasVertexData();
    }

    void BatchVertexBufferDataOfMesh(const Mesh& mesh, VertexBufferData& data)
    {
        mesh.GetVertexBufferData(data);
    }

    // Fills buffers for the channels in channelMask; the bool result comes straight from the mesh
    // and has to be checked before buffers is used for a draw.
    bool BatchBuffersOfMesh(Mesh& mesh, MeshBuffers& buffers, uint32_t channelMask, Mesh* additionalStreams)
    {
        return mesh.GetMeshBuffers(buffers, channelMask, additionalStreams, false);
    }

    ThreadSharedObject* BatchAcquireSharedDataOfMesh(const Mesh& mesh)
    {
        return mesh.AcquireSharedMeshData();
    }

    // Describes the vertices as they look once the channels are merged into a single stream. The
    // stride comes back through the reference and the declaration as the result.
    VertexDeclaration* BatchMergedDeclarationOfMesh(const Mesh& mesh, uint32_t channels, uint32_t missing, uint32_t shaderMask,
                                                    uint32_t& stride)
    {
        VertexChannelsInfo layout;
        // The stride is written before the format lookup, so the caller receives it even when the
        // result is null. The same call fills layout.channels, which the lookup then uses as its
        // key.
        stride = BuildSingleStreamChannelInfo(channels, mesh.GetVertexData().GetChannelsLayout(), missing, VertexLayouts::kVertexChannelsDefault,
                                              layout.channels);
        MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
        // A layout without a format yields a null declaration, so callers need to test for it.
        return format != nullptr ? format->GetVertexDeclaration(shaderMask, nullptr) : nullptr;
    }

    void BatchDrawSubMeshOfMesh(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh)
    {
        DrawUtil::DrawMeshBuffersRaw(buffers, mesh, channels, subMesh, 0);
    }

    // The functions above have internal linkage, so the batcher reaches them only through the
    // pointers stored here.
    struct BatchMeshAccessRegistration
    {
        // Runs while the static objects of the program are being constructed, before main. The
        // order against static objects of other source files is not fixed, so none of their
        // constructors can count on the table being set.
        BatchMeshAccessRegistration()
        {
            // The table is filled locally and handed over whole in one call. A new field in
            // BatchMeshAccess needs its assignment here too.
            BatchMeshAccess access;
            access.subMeshCountOf = &BatchSubMeshCountOfMesh;
            access.subMeshOf = &BatchSubMeshOfMesh;
            access.subMeshIndices16Of = &BatchSubMeshIndices16OfMesh;
            access.subMeshDrawRangeOf = &BatchSubMeshDrawRangeOfMesh;
            access.availableChannelsOf = &BatchAvailableChannelsOfMesh;
            access.channelsOf = &BatchChannelsOfMesh;
            access.hasVertexData = &BatchMeshHasVertexData;
            access.vertexBufferDataOf = &BatchVertexBufferDataOfMesh;
            access.getBuffers = &BatchBuffersOfMesh;
            access.acquireSharedData = &BatchAcquireSharedDataOfMesh;
            access.mergedDeclarationOf = &BatchMergedDeclarationOfMesh;
            access.drawSubMesh = &BatchDrawSubMeshOfMesh;
            SetBatchMeshAccess(access);
        }
    } s_BatchMeshAccessRegistration;
}
