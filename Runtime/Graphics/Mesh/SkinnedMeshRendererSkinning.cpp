/*
 * Turns a renderer's mesh, bones, blend shape weights and cloth into one skinning record, then
 * runs that record on the GPU, in a geometry job, in a cloth job or directly on the calling
 * thread. PrepareSkinCommon builds the record and may schedule a job that fills its matrices from
 * the animator. SkinMesh consumes the record for drawing, while the cloth and baking paths point
 * its destination at memory of their own. The vertex buffer, the job id and the cloth vertex array
 * live on the renderer between frames, so a pending job must be synced before its buffer is used
 * again. Flags passed to the preparation decide which of these resources it touches.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The size of the on-stack instruction array in UpdateAllSkinnedMeshes: 62 renderers still
    // fit, 63 take a temporary allocation.
    enum { kStackGeometryInstructions = 62 };

    // Calls through the pointer unchecked, because CreateSkinMatricesTask returns no task when the
    // pointer is null and so this job is not scheduled.
    void SkinMatricesJob(void* task, unsigned index)
    {
        gCalculateAnimatorSkinMatricesFunc(task, index);
    }

    // SkinMesh stores the record in the instruction under the opaque GeometryJobData type, so the
    // cast here has to mirror the one there.
    void DeformSkinnedMeshGeometryJob(GeometryJobData* data)
    {
        DeformSkinnedMeshJob(reinterpret_cast<SkinMeshInfo*>(data));
    }

    // Skins one whole record, so the job index is ignored.
    void DeformSkinnedMeshClothJob(void* data, unsigned)
    {
        DeformSkinnedMeshJob(static_cast<SkinMeshInfo*>(data));
    }

    // Where the cloth reads the skinned vertices, taken before the job frees the record.
    struct ClothHandOff
    {
        uint8_t* vertices;
        uint8_t* normals;
        uint8_t* tangents;
        int stride;
    };

    // Normals and tangents are offsets into the same interleaved vertices, so one stride serves
    // the three pointers. A null pointer tells the cloth that the channel is not deformed. The
    // record's destination must already be set, which kPrepareIntoClothVertices does during
    // preparation.
    ClothHandOff MakeClothHandOff(const SkinMeshInfo& info)
    {
        ClothHandOff handOff;
        handOff.vertices = info.dstVertices;
        handOff.normals = info.deformNormals ? info.dstVertices + info.normalOffset : nullptr;
        handOff.tangents = info.deformTangents ? info.dstVertices + info.tangentOffset : nullptr;
        handOff.stride = info.dstStride;
        return handOff;
    }

    // Does nothing when no physics module is present.
    void HandVerticesToCloth(Orlim::Cloth* cloth, const ClothHandOff& handOff, bool readBack)
    {
        if (IPhysics* physics = GetIPhysics())
            physics->SetUpSkinnedBuffersOnSkinnedCloth(cloth, handOff.vertices, handOff.normals, handOff.tangents, handOff.stride, readBack);
    }
}

// Covers the conditions that belong to the renderer, the player settings and the hardware.
// PrepareSkinCommon adds those of the call: real skinning, no blend shapes and kPrepareAllowGPU.
// Cloth rules the GPU out because the cloth reads its vertices from CPU memory.
bool SkinnedMeshRenderer::DoesQualifyForGPUSkinning() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return m_Cloth == nullptr && m_GPUSkinPoseBuffer != nullptr && settings != nullptr && settings->gpuSkinning && gGraphicsCaps.hasGPUSkinning;
}

// Returns null when there is no animator binding or no function to run. The task keeps a raw
// pointer into m_CachedAnimatorBoneIndices and writes to out, so both must stay in place until the
// job has finished. With applyBindPoses it also takes a reference on the shared mesh data.
CalculateSkinMatricesTask* SkinnedMeshRenderer::CreateSkinMatricesTask(Matrix4x4f* out, int count, bool applyBindPoses)
{
    // The binding is built on first use; if the array is still empty afterwards, there is no
    // animator to read from.
    if (m_CachedAnimatorBoneIndices.empty())
        CreateCachedAnimatorBinding();
    if (m_CachedAnimatorBoneIndices.empty() || gCalculateAnimatorSkinMatricesFunc == nullptr)
        return nullptr;
    CalculateSkinMatricesTask* task =
        static_cast<CalculateSkinMatricesTask*>(ORLIM_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CalculateSkinMatricesTask), 16));
    task->animator = m_CachedAnimator;
    task->boneIndices = m_CachedAnimatorBoneIndices.data();
    task->rootIndex = m_CachedAnimatorRootIndex;
    task->boneCount = count;
    task->sharedMeshData = applyBindPoses && m_CachedMesh != nullptr ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    task->outMatrices = out;
    return task;
}

// The synchronous counterpart of the animator job, used when the renderer has its own bone list.
// The poses are written to out first and then combined with base and the bind poses in place, so
// out is both input and result.
bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& base, Matrix4x4f* out, int count)
{
    if (!CalculateAnimatedPoses(out, count))
        return false;
    const BindPoses& bindPoses = m_CachedMesh->GetBindposes();
    // PrepareSkinCommon passes the number of bind poses as count, so the condition holds on that
    // path.
    if (int(bindPoses.size()) >= count)
        MultiplyMatrixArrayWithBase4x4REF(&base, out, bindPoses.data(), out, size_t(count));
    return true;
}

// Builds the record that the other methods consume. The caller owns the result and must deallocate
// it or give it to a job that does. Null means there is nothing to skin or a step failed, and a
// record already allocated by then has been released here.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCommon(int flags, JobBatchDispatcher* dispatcher)
{
    m_NeedsImmediateSkin = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const int bindPoseCount = int(mesh->GetBindposes().size());
    const int blendShapeCount = GetValidBlendShapeWeightCount();

    // Runs before anything is allocated. The matrix array gets one entry per bind pose, so a
    // vertex naming bone 40 of a 30-bone mesh would read past its end.
    if (bindPoseCount > 0 && !mesh->VerifyBoneIndices(bindPoseCount))
    {
        ErrorStringWithInstanceID("Bone influences do not match bones.", GetInstanceID());
        return nullptr;
    }
    bool skinned = false;
    // Influences must cover every vertex: the loops read one record per vertex.
    if (bindPoseCount > 0 && !mesh->GetBoneWeights().empty() && mesh->GetBoneWeights().size() >= mesh->GetVertexCount())
    {
        // An explicit bone list wins over the animator's bones. With neither, the mesh is treated
        // as unskinned and gets a bone count of zero, but blend shapes may still apply.
        if (!m_Bones.empty())
            skinned = true;
        else
        {
            if (m_CachedAnimatorBoneIndices.empty())
                CreateCachedAnimatorBinding();
            skinned = !m_CachedAnimatorBoneIndices.empty();
        }
    }
    const int boneCount = skinned ? bindPoseCount : 0;
    const bool useGPU = skinned && blendShapeCount == 0 && (flags & kPrepareAllowGPU) != 0 && DoesQualifyForGPUSkinning();

    const VertexData& vertexData = mesh->GetVertexData();
    m_SourceChannels = vertexData.GetChannelMask();
    // The record is sized from these two counts, so they are settled first and must not change
    // afterwards.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(boneCount, blendShapeCount);
    info->boneCount = boneCount;
    info->blendShapeCount = blendShapeCount;
    info->vertexCount = int(mesh->GetVertexCount());
    info->useGPU = useGPU;

    if (skinned)
    {
        info->bonesPerVertex = GetBonesPerVertexCount();
        info->skinInfluences = mesh->GetSkinInfluence(info->bonesPerVertex);
        const Matrix4x4f worldToRoot = GetActualRootBone().GetWorldToLocalMatrixNoScale();
        if (m_Bones.empty())
        {
            CalculateSkinMatricesTask* task = CreateSkinMatricesTask(info->skinMatrices, boneCount, true);
            if (task == nullptr)
            {
                SkinMeshInfo::Deallocate(info);
                return nullptr;
            }
            // Jobs that write the animator's pose share this fence. Its value is copied as the
            // dependency before the fence is overwritten below.
            JobFence* poseFence = GetIAnimation() != nullptr ? GetIAnimation()->GetReadWriteGlobalSpaceSkeletonPoseFence(*m_CachedAnimator) : nullptr;
            const JobFence dependency = poseFence != nullptr ? *poseFence : JobFence();
            // With a dispatcher the job waits for KickJobs, which lets UpdateAllSkinnedMeshes
            // start the matrix jobs of many renderers together.
            if (dispatcher != nullptr)
                dispatcher->ScheduleJobDependsInternal(m_SkinMatricesFence, &SkinMatricesJob, task, dependency);
            else
                ScheduleJobDependsInternal(m_SkinMatricesFence, &SkinMatricesJob, task, dependency, kJobPriorityNormal);
            // The animator's next pose write must wait for this read.
            if (poseFence != nullptr)
            {
                // Dropping the old fence without waiting loses nothing: the new job depends on it,
                // so whoever waits for the new fence waits for both.
                ClearFenceWithoutSync(*poseFence);
                *poseFence = m_SkinMatricesFence;
            }
            // The record carries its own copy so that SkinMesh can wait for the matrices before
            // uploading them.
            info->matricesFence = m_SkinMatricesFence;
        }
        else if (!CalculateSkinningMatrices(worldToRoot, info->skinMatrices, boneCount))
        {
            SkinMeshInfo::Deallocate(info);
            return nullptr;
        }
    }
    else
    {
        info->skinInfluences = nullptr;
        // Without influences the matrix array serves another use: cloth without blend shapes gets
        // one matrix holding the root bone's world scale.
        if (m_Cloth != nullptr && blendShapeCount == 0)
            *info->skinMatrices = Matrix4x4f(GetActualRootBone().GetWorldScale());
        else
            info->skinMatrices = nullptr;
    }

    if (blendShapeCount > 0)
    {
        // The weights are copied into the record, so later changes to the renderer do not reach a
        // job already under way.
        for (int i = 0; i < blendShapeCount; ++i)
            info->blendShapeWeights[i] = m_BlendShapeWeights[i];
        // Held like the vertices: the job may run after the mesh is changed or destroyed.
        info->sharedBlendShapeData = mesh->AcquireBlendShapeData();
        info->blendShapeData = &info->sharedBlendShapeData->data;
    }

    const StreamInfo& stream0 = vertexData.GetStream(0);
    if (!SetSkinSourceChannels(vertexData, *info))
    {
        SkinMeshInfo::Deallocate(info);
        return nullptr;
    }

    // Baking and UpdateClothData pass kPrepareKeepVertexBuffer because their output goes elsewhere
    // and the buffer used for drawing must stay as it is.
    if ((flags & kPrepareKeepVertexBuffer) == 0 && IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (m_SkinnedVertexBuffer == nullptr)
            m_SkinnedVertexBuffer = device.CreateVertexBuffer();
        if (m_SkinnedVertexBuffer != nullptr)
        {
            const int mode = useGPU ? kGfxBufferModeStreamOut : device.GetRenderer() == kGfxRendererOpenGL ? kGfxBufferModeCircular : kGfxBufferModeDynamic;
            const uint32_t size = uint32_t(info->vertexCount) * stream0.stride;
            // The buffer is set up again when its mode or size changes. 1000 vertices with a
            // stride of 40 need 40000 bytes; a renderer that gains a blend shape keeps that size
            // but moves from stream-out to a CPU-written mode.
            if (mode != m_SkinnedBufferMode || size != m_SkinnedVertexBuffer->m_Size)
            {
                device.UpdateVertexBuffer(m_SkinnedVertexBuffer, GfxBufferMode(mode), kGfxBufferLabelDefault, size, nullptr, 0);
                m_SkinnedBufferMode = mode;
            }
        }
    }
    if (useGPU)
        return info;

    // Other CPU callers supply the destination later: BakeMesh points it into the target mesh, and
    // SkinMesh names the vertex buffer in its instruction.
    if ((flags & kPrepareIntoClothVertices) != 0)
    {
        const size_t bytes = size_t(info->vertexCount) * size_t(info->dstStride);
        if (m_ClothVertices.capacity() < bytes)
            m_ClothVertices.reserve(bytes);
        m_ClothVertices.resize_uninitialized(bytes);
        // Taken after the resize, since growing the array may move its storage.
        info->dstVertices = m_ClothVertices.data();
    }
    return info;
}

// Adds the GPU source buffer for a single renderer; UpdateAllSkinnedMeshes does the same step
// itself after its own preparation.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(int flags, JobBatchDispatcher* dispatcher)
{
    SkinMeshInfo* info = PrepareSkinCommon(flags, dispatcher);
    if (info != nullptr && info->useGPU)
        info->gpuSourceBuffer = m_CachedMesh->QueryGpuSkinSourceBuffer(info->bonesPerVertex);
    return info;
}

// A job id of zero means no job is pending, so a second call returns at once.
void SkinnedMeshRenderer::EndCurrentSkinningInstance()
{
    if (m_SkinJobID == 0 || !IsGfxDevice())
        return;
    GetGfxDevice().SyncGeometryJob(m_SkinJobID);
    m_SkinJobID = 0;
}

// Takes ownership of the record on every path: the GPU path and the path without a buffer free it
// here, and the CPU path passes it to the job. Only the CPU path fills an instruction and advances
// count, so the caller must leave room for one more entry.
void SkinnedMeshRenderer::SkinMesh(SkinMeshInfo* info, bool lastGPURenderer, GfxDevice& device, GeometryJobInstruction* instructions, int& count)
{
    // The previous job may still be writing to the vertex buffer that is about to be filled again.
    if (m_SkinJobID != 0)
    {
        device.SyncGeometryJob(m_SkinJobID);
        m_SkinJobID = 0;
    }
    if (info->useGPU && m_SkinnedVertexBuffer != nullptr)
    {
        // The pose upload below reads the matrices on this thread, so the animator job has to be
        // done by now.
        if (info->matricesFence.HasWork())
            CompleteFenceInternal(info->matricesFence);
        device.UpdateSkinPoseBuffer(m_GPUSkinPoseBuffer, info->skinMatrices, info->boneCount);
        MeshBuffers buffers;
        m_CachedMesh->GetMeshBuffers(buffers, m_CachedMesh->GetVertexData().GetStream(0).channelMask);
        device.SkinOnGPU(buffers.vertexStreams[0], info->gpuSourceBuffer, m_GPUSkinPoseBuffer, m_SkinnedVertexBuffer, info->vertexCount,
                         info->bonesPerVertex, m_CachedMesh->GetVertexData().GetStream(0).channelMask, lastGPURenderer);
        GfxDeviceStats& stats = device.GetFrameStats();
        if (stats.IsGatheringStats())
        {
            ++stats.GetDrawStats().calls;
            stats.GetDrawStats().verts += info->vertexCount;
        }
        SkinMeshInfo::Deallocate(info);
        return;
    }
    // Without a buffer (the device could not make one) there is nothing to write into.
    if (m_SkinnedVertexBuffer == nullptr)
    {
        SkinMeshInfo::Deallocate(info);
        return;
    }
    // The job reads the mesh's vertices; this reference keeps them alive.
    info->sharedMeshData = m_CachedMesh->AcquireSharedMeshData();
    // The id stays on the renderer so that the next SkinMesh or EndCurrentSkinningInstance can
    // wait for this job.
    m_SkinJobID = device.CreateGeometryJobFence();
    GeometryJobInstruction& instruction = instructions[count++];
    instruction.fence = m_SkinJobID;
    instruction.data = reinterpret_cast<GeometryJobData*>(info);
    instruction.vertexBuffer = m_SkinnedVertexBuffer;
    instruction.offset = 0;
    instruction.size = m_SkinnedVertexBuffer != nullptr ? m_SkinnedVertexBuffer->m_Size : 0;
}

// Skins one renderer outside the batched update. The flags are zero, so the GPU path is never
// chosen and at most one instruction results. True means that a record was prepared; count stays
// zero if there was no vertex buffer to fill.
bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    SkinMeshInfo* info = PrepareSkinCommon(0, nullptr);
    if (info == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    GeometryJobInstruction instruction;
    int count = 0;
    SkinMesh(info, false, device, &instruction, count);
    if (count != 0)
        device.ScheduleGeometryJobsInternal(&DeformSkinnedMeshGeometryJob, &instruction, 1);
    return true;
}

// Works in two passes, preparing the renderers first and skinning them second, so that matrix jobs
// can run while the remaining records are built.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(UpdateType type, dynamic_array<SkinnedMeshRenderer*>* prepared)
{
    const int flags = type == kUpdateNonCloth ? kPrepareAllowGPU : kPrepareIntoClothVertices;
    List<SkinnedMeshRenderer>& queue = GetActiveSkinnedMeshes();
    size_t queued = 0;
    for (List<SkinnedMeshRenderer>::iterator it = queue.begin(); it != queue.end(); ++it)
        ++queued;
    if (queued == 0)
        return;
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> records(kMemTempAlloc);
    renderers.reserve(queued);
    records.reserve(queued);
    JobBatchDispatcher dispatcher(kJobPriorityNormal, -1);
    SkinMeshInfo* lastGPURecord = nullptr;
    for (List<SkinnedMeshRenderer>::iterator it = queue.begin(); it != queue.end(); ++it)
    {
        SkinnedMeshRenderer& renderer = *it;
        // The two update types split the queue: a renderer with cloth is handled by the cloth
        // update, one without by the other.
        if ((renderer.m_Cloth != nullptr) != (type == kUpdateCloth))
            continue;
        SkinMeshInfo* info = renderer.PrepareSkinCommon(flags, &dispatcher);
        if (info == nullptr)
            continue;
        if (info->useGPU)
        {
            info->gpuSourceBuffer = renderer.m_CachedMesh->QueryGpuSkinSourceBuffer(info->bonesPerVertex);
            // Ends up as the last GPU record in queue order. For CPU, GPU, GPU, CPU it is the
            // third, and SkinMesh tells the device that no GPU skinning follows it.
            lastGPURecord = info;
        }
        renderers.push_back(&renderer);
        records.push_back(info);
    }
    // Every skin-matrix job of the frame starts at once.
    dispatcher.KickJobs();
    if (renderers.empty())
        return;

    if (type == kUpdateNonCloth)
    {
        GfxDevice& device = GetGfxDevice();
        alignas(16) GeometryJobInstruction stackInstructions[kStackGeometryInstructions];
        GeometryJobInstruction* instructions = stackInstructions;
        // One entry per renderer is the upper bound, since GPU renderers add no instruction.
        if (renderers.size() > kStackGeometryInstructions)
            instructions = static_cast<GeometryJobInstruction*>(
                ORLIM_MALLOC_ALIGNED(kMemTempAlloc, sizeof(GeometryJobInstruction) * renderers.size(), 16));
        int count = 0;
        for (size_t i = 0; i < renderers.size(); ++i)
            renderers[i]->SkinMesh(records[i], records[i] == lastGPURecord, device, instructions, count);
        if (count != 0)
            device.ScheduleGeometryJobsInternal(&DeformSkinnedMeshGeometryJob, instructions, unsigned(count));
        if (instructions != stackInstructions)
            ORLIM_FREE(kMemTempAlloc, instructions);
    }
    else
    {
        dynamic_array<JobFence> fences(kMemTempAlloc);
        dynamic_array<ClothHandOff> handOffs(kMemTempAlloc);
        fences.resize_initialized(renderers.size());
        handOffs.resize_uninitialized(renderers.size());
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            handOffs[i] = MakeClothHandOff(*records[i]);
            dispatcher.ScheduleJobDependsInternal(fences[i], &DeformSkinnedMeshClothJob, records[i], JobFence());
        }
        dispatcher.KickJobs();
        // The cloth may read its vertices only once the job has written them. The pointers outlive
        // the record because they lead into the renderer's own m_ClothVertices.
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            CompleteFenceInternal(fences[i]);
            HandVerticesToCloth(renderers[i]->m_Cloth, handOffs[i], false);
        }
    }
    // Receives the renderers that got a record, in queue order. The early returns above leave the
    // list as the caller passed it.
    if (prepared != nullptr)
        prepared->assign(renderers.begin(), renderers.end());
}

void SkinnedMeshRenderer::ReadSkinningDataForCloth(const SkinMeshInfo& info, bool readBack)
{
    HandVerticesToCloth(m_Cloth, MakeClothHandOff(info), readBack);
}

// Skins on the calling thread and hands the result over with readBack set. DeformSkinnedMesh
// leaves the record alive, unlike the job, so it is read afterwards and freed here.
void SkinnedMeshRenderer::UpdateClothData()
{
    if (m_Cloth == nullptr)
        return;
    SkinMeshInfo* info = PrepareSkinCommon(kPrepareKeepVertexBuffer | kPrepareIntoClothVertices, nullptr);
    if (info == nullptr)
        return;
    DeformSkinnedMesh(*info);
    ReadSkinningDataForCloth(*info, true);
    SkinMeshInfo::Deallocate(info);
}

// Copies the cloth vertices held on the CPU into the vertex buffers and refreshes the bounds.
// Renderers whose cloth array is empty are skipped.
void SkinnedMeshRenderer::UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        if (renderer->m_ClothVertices.empty())
            continue;
        if (renderer->m_SkinnedVertexBuffer != nullptr && IsGfxDevice())
        {
            GfxDevice& device = GetGfxDevice();
            if (void* mapped = device.BeginWriteVertices(renderer->m_SkinnedVertexBuffer, 0, 0))
            {
                memcpy(mapped, renderer->m_ClothVertices.data(), renderer->m_ClothVertices.size());
                device.EndWriteVertices(renderer->m_SkinnedVertexBuffer, renderer->m_ClothVertices.size());
            }
        }
        IPhysics* physics = GetIPhysics();
        if (physics != nullptr && renderer->m_Cloth != nullptr)
        {
            Vector3f center, extent;
            physics->GetClothWorldBounds(renderer->m_Cloth, center, extent);
            const AABB clothBounds(center, extent);
            // The cloth reports a world-space box, while m_AABB is kept relative to the root bone.
            // Clearing the dirty flag marks this box as current.
            TransformAABB(clothBounds, renderer->GetActualRootBone().GetWorldToLocalMatrix(), renderer->m_AABB);
            renderer->m_DirtyAABB = false;
        }
        renderer->BoundsChanged();
    }
}

// Writes the current pose into target as a plain mesh without bone weights, on the calling thread.
// The renderer's vertex buffer is left untouched.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    if (source == nullptr)
        return;
    const PPtr<Transform> savedRoot = m_RootBone;
    // Cleared for the duration of the bake, so every return after this point has to put the saved
    // root back.
    m_RootBone = PPtr<Transform>();
    SkinMeshInfo* info = PrepareSkinCommon(kPrepareKeepVertexBuffer, nullptr);
    if (info == nullptr)
    {
        m_RootBone = savedRoot;
        return;
    }
    target.SetBoneWeights(nullptr, 0);
    const VertexData& sourceData = source->GetVertexData();
    target.UnshareMeshData();
    VertexData& targetData = target.GetVertexDataWritable();
    // Taking over the source's stream and channel layout keeps the record's stride and offsets
    // valid for the target. m_SourceChannels was set by the preparation above.
    targetData.Resize(uint32_t(info->vertexCount), m_SourceChannels, ~m_SourceChannels, sourceData.GetStreamsLayout(), sourceData.GetChannelsLayout());
    info->dstVertices = targetData.GetDataPtr() != nullptr ? targetData.GetDataPtr() + targetData.GetStream(0).offset : nullptr;
    DeformSkinnedMesh(*info);
    // Skinning fills stream 0, so channels in other streams are copied unchanged. With a source
    // mask of 11011 and stream 0 holding 00011, the copy covers 11000.
    const uint32_t otherStreams = m_SourceChannels & ~sourceData.GetStream(0).channelMask;
    if (otherStreams != 0)
        CopyVertexDataChannels(uint32_t(info->vertexCount), otherStreams, sourceData, targetData);
    SkinMeshInfo::Deallocate(info);

    target.CopyIndicesAndSubMeshesFrom(*source);
    target.SetChannelsDirty(1, true);

    const int count = GetBindposeCount();
    if (count > 0)
    {
        // The bounds come from the bones rather than the baked vertices. If the poses cannot be
        // computed, the target keeps its bounds.
        dynamic_array<Matrix4x4f, 16> poses(kMemTempAlloc);
        poses.resize_uninitialized(size_t(count));
        if (CalculateAnimatedPoses(poses.data(), count))
        {
            const Matrix4x4f worldToLocal = GetTransform().GetWorldToLocalMatrixNoScale();
            for (Matrix4x4f& pose : poses)
            {
                // The copy is needed because pose is also the destination of the multiplication.
                const Matrix4x4f world = pose;
                MultiplyMatrices4x4REF(&worldToLocal, &world, &pose);
            }
            MinMaxAABB bounds;
            if (CalculateBoneBasedBounds(poses.data(), count, bounds))
                target.SetLocalAABBDirect(AABB(bounds));
        }
    }
    m_RootBone = savedRoot;
}
