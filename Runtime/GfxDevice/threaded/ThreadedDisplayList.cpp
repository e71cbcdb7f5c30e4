#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <cstring>
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // A binding's texture, mip bias and the byte holding its dimension: what a call refreshes.
    const size_t kPatchedTexEnvBytes = 13;

    template<class T> void WriteAt(uint8_t* data, ptrdiff_t offset, const T& value) { std::memcpy(data + offset, &value, sizeof(T)); }

    const void* FindGlobal(const Techne::ShaderPassContext& context, ShaderPropertyKind kind, Techne::FastPropertyName name)
    {
        return GetShaderPropertyLookup().findGlobal(context, kind, name);
    }
}

// ---------------------------------------------------------------------------
// Recording context

void DisplayListContext::ClearState()
{
    notRecordable = false;
    hasShaderState = false;
    for (bool& active : shadersActive)
        active = false;
    for (const GpuProgram*& program : activePrograms)
        program = nullptr;
    fogParamsOffset = -1;
    stencilRef = 0;
}

void DisplayListContext::Reset()
{
    ClearState();
    if (stream != nullptr)
        stream->ResetGrowable();
    patchInfo.Reset();
    calledLists.resize_uninitialized(0);
}

// ---------------------------------------------------------------------------
// Patchable data

ThreadedDisplayList::PatchableData::PatchableData() : data(kMemGfxThread) {}

int ThreadedDisplayList::PatchableData::AppendData(const void* bytes, int size)
{
    const int start = int(data.size());
    data.resize_uninitialized(data.size() + size_t(size));
    std::memcpy(data.data() + start, bytes, size_t(size));
    return start;
}

float ThreadedDisplayList::PatchableData::PatchFloat(const GfxPatch& patch, const Techne::ShaderPassContext& context) const
{
    if (patch.source != nullptr)
        return *static_cast<const float*>(patch.source);
    const float* value = static_cast<const float*>(FindGlobal(context, kShaderPropertyFloat, patch.name));
    return value != nullptr ? *value : 0.0f;
}

Vector4f ThreadedDisplayList::PatchableData::PatchVector(const GfxPatch& patch, const Techne::ShaderPassContext& context) const
{
    if (patch.source != nullptr)
        return *static_cast<const Vector4f*>(patch.source);
    const Vector4f* value = static_cast<const Vector4f*>(FindGlobal(context, kShaderPropertyVector, patch.name));
    return value != nullptr ? *value : Vector4f(0, 0, 0, 0);
}

Matrix4x4f ThreadedDisplayList::PatchableData::PatchMatrix(const GfxPatch& patch, const Techne::ShaderPassContext& context) const
{
    if (patch.source != nullptr)
        return *static_cast<const Matrix4x4f*>(patch.source);
    const Matrix4x4f* value = static_cast<const Matrix4x4f*>(FindGlobal(context, kShaderPropertyMatrix, patch.name));
    return value != nullptr ? *value : Matrix4x4f::identity;
}

TexEnvData ThreadedDisplayList::PatchableData::PatchTexEnv(const GfxTexEnvPatch& patch) const
{
    TexEnvData value;
    GetShaderPropertyLookup().prepareTexEnv(patch.texEnv, &value);
    return value;
}

ComputeBufferID ThreadedDisplayList::PatchableData::PatchBuffer(const GfxPatch& patch, const Techne::ShaderPassContext& context) const
{
    if (patch.source != nullptr)
        return *static_cast<const ComputeBufferID*>(patch.source);
    const ComputeBufferID* value = static_cast<const ComputeBufferID*>(FindGlobal(context, kShaderPropertyBuffer, patch.name));
    return value != nullptr ? *value : ComputeBufferID();
}

void ThreadedDisplayList::PatchableData::WriteParameters(ThreadedStreamBuffer& stream, const Techne::ShaderPassContext& context) const
{
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kFloat))
        stream.WriteValueType<float>(PatchFloat(patch, context));
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kVector))
    {
        const Vector4f value = PatchVector(patch, context);
        std::memcpy(stream.GetWriteDataPointer(sizeof(Vector4f), 4), &value, sizeof(Vector4f));
    }
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kMatrix))
    {
        const Matrix4x4f value = PatchMatrix(patch, context);
        std::memcpy(stream.GetWriteDataPointer(sizeof(Matrix4x4f), 4), &value, sizeof(Matrix4x4f));
    }
    for (const GfxTexEnvPatch& patch : patchInfo.GetTexEnvPatches())
    {
        const TexEnvData value = PatchTexEnv(patch);
        std::memcpy(stream.GetWriteDataPointer(sizeof(TexEnvData), 8), &value, sizeof(TexEnvData));
    }
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kBuffer))
    {
        const ComputeBufferID value = PatchBuffer(patch, context);
        std::memcpy(stream.GetWriteDataPointer(sizeof(ComputeBufferID), 8), &value, sizeof(ComputeBufferID));
    }
}

void ThreadedDisplayList::PatchableData::PatchImmediate(const Techne::ShaderPassContext& context)
{
    uint8_t* bytes = data.data();
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kFloat))
        WriteAt(bytes, patch.offset, PatchFloat(patch, context));
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kVector))
        WriteAt(bytes, patch.offset, PatchVector(patch, context));
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kMatrix))
        WriteAt(bytes, patch.offset, PatchMatrix(patch, context));
    for (const GfxTexEnvPatch& patch : patchInfo.GetTexEnvPatches())
    {
        const TexEnvData value = PatchTexEnv(patch);
        std::memcpy(bytes + patch.offset, &value, kPatchedTexEnvBytes);
    }
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kBuffer))
        WriteAt(bytes, patch.offset, PatchBuffer(patch, context));
}

void ThreadedDisplayList::PatchableData::Patch(ThreadedStreamBuffer& stream)
{
    uint8_t* bytes = data.data();
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kFloat))
        WriteAt(bytes, patch.offset, stream.ReadValueType<float>());
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kVector))
        std::memcpy(bytes + patch.offset, stream.GetReadDataPointer(sizeof(Vector4f), 4), sizeof(Vector4f));
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kMatrix))
        std::memcpy(bytes + patch.offset, stream.GetReadDataPointer(sizeof(Matrix4x4f), 4), sizeof(Matrix4x4f));
    for (const GfxTexEnvPatch& patch : patchInfo.GetTexEnvPatches())
        std::memcpy(bytes + patch.offset, stream.GetReadDataPointer(sizeof(TexEnvData), 8), kPatchedTexEnvBytes);
    for (const GfxPatch& patch : patchInfo.GetPatches(GfxPatchInfo::kBuffer))
        std::memcpy(bytes + patch.offset, stream.GetReadDataPointer(sizeof(ComputeBufferID), 8), sizeof(ComputeBufferID));
}

// ---------------------------------------------------------------------------
// The list

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* data, size_t size, const DisplayListContext& context)
    : GfxDisplayList(kMemGfxThread), m_Client(client), m_HasShaderState(context.hasShaderState), m_FogParamsOffset(context.fogParamsOffset),
      m_StencilRef(context.stencilRef)
{
    m_CommandData.AppendData(data, int(size));
    m_CommandData.patchInfo = context.patchInfo;
    for (int stage = 0; stage < 6; ++stage)
        m_ShadersActive[stage] = context.shadersActive[stage];
    if (context.fogParamsOffset >= 0)
        m_FogParamsOffset = CopyClientData(context.fogParamsOffset, int(sizeof(GfxFogParams)));
    m_CalledLists = context.calledLists;
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* list : m_CalledLists)
        list->Release();
}

int ThreadedDisplayList::CopyClientData(int offset, int size)
{
    const int start = m_ClientData.AppendData(m_CommandData.data.data() + offset, size);
    const ptrdiff_t moved = ptrdiff_t(start) - ptrdiff_t(offset);
    const GfxPatchInfo::PatchKind kinds[] = {GfxPatchInfo::kFloat, GfxPatchInfo::kVector, GfxPatchInfo::kMatrix, GfxPatchInfo::kBuffer};
    for (GfxPatchInfo::PatchKind kind : kinds)
        for (const GfxPatch& patch : m_CommandData.patchInfo.GetPatches(kind))
            if (patch.offset >= offset && patch.offset < offset + size)
            {
                GfxPatch copy = patch;
                copy.offset += moved;
                m_ClientData.patchInfo.GetPatches(kind).push_back(copy);
            }
    return start;
}

void ThreadedDisplayList::Call(const Techne::ShaderPassContext& context)
{
    GfxDeviceClient& client = m_Client;
    if (!client.CallsRealDevice<kWorkerCmd_CallDisplayList>())
    {
        // Live, the worker drops this reference at the list's end command; recorded, the
        // recorded list holds it and the worker takes one for each execution.
        AddRef();
        if (client.IsRecording())
            client.GetCurrentContext().calledLists.push_back(this);
        ThreadedStreamBuffer& stream = *client.GetCommandQueue();
        stream.WriteValueType<int32_t>(kWorkerCmd_CallDisplayList);
        stream.WriteValueType<ThreadedDisplayList*>(this);
        m_CommandData.WriteParameters(stream, context);
    }
    else if (GfxDeviceWorker* worker = client.GetWorker())
    {
        m_CommandData.PatchImmediate(context);
        worker->CallImmediate(this);
    }
    UpdateClientDevice(client, context);
}

void ThreadedDisplayList::UpdateClientDevice(GfxDeviceClient& client, const Techne::ShaderPassContext& context)
{
    if (!m_ClientData.data.empty())
        m_ClientData.PatchImmediate(context);
    if (m_FogParamsOffset == -2)
        client.UpdateFogDisabled();
    else if (m_FogParamsOffset >= 0)
    {
        GfxFogParams fog;
        std::memcpy(&fog, m_ClientData.data.data() + m_FogParamsOffset, sizeof(fog));
        client.UpdateFogEnabled(fog);
    }
    if (m_HasShaderState)
        client.UpdateShadersActive(m_ShadersActive);
    client.SetStencilRefWhenStencilWasSkipped(m_StencilRef);
}
