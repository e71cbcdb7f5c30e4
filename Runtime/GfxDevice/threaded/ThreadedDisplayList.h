#pragma once

// A display list of the threaded device: the command bytes of one recording and the
// patches of the values that each call refreshes. The client writes a call as command
// 10119 with the list's address and the current patch values; the worker writes the
// values into the bytes and reads on from them until the list's end command. Without a
// render thread the list is patched and run on the calling thread.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceClient;
class ThreadedStreamBuffer;
class ThreadedDisplayList;
class GpuProgram;

// The state of one recording level of the client: its stream, the patches registered
// while recording and what the recording did that the client must mirror after a call.
struct DisplayListContext
{
    ThreadedStreamBuffer* stream = nullptr;
    GfxPatchInfo patchInfo;
    bool notRecordable = false;
    bool hasShaderState = false;
    bool shadersActive[6] = {};
    // The program each stage slot was set with, where known (not after a list call): a
    // destroyed bound one leaves its stages inactive, as on the real device.
    const GpuProgram* activePrograms[6] = {};
    // -1 fog untouched, -2 fog disabled, else the offset of the recorded fog parameters.
    int fogParamsOffset = -1;
    int stencilRef = 0;
    // Lists called while recording: the recorded list keeps them alive, since its bytes
    // call them at every execution.
    dynamic_array<ThreadedDisplayList*> calledLists;

    void ClearState();
    // Also empties the level's recording stream and its patches.
    void Reset();
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    struct PatchableData
    {
        dynamic_array<uint8_t, 16> data;
        GfxPatchInfo patchInfo;

        PatchableData();
        int AppendData(const void* bytes, int size);
        // The current value of every patch into the stream, in the order Patch reads them.
        void WriteParameters(ThreadedStreamBuffer& stream, const Techne::ShaderPassContext& context) const;
        void PatchImmediate(const Techne::ShaderPassContext& context);
        void Patch(ThreadedStreamBuffer& stream);
        void CheckParametersValid(const Techne::ShaderPassContext&) const {}

        float PatchFloat(const GfxPatch& patch, const Techne::ShaderPassContext& context) const;
        Vector4f PatchVector(const GfxPatch& patch, const Techne::ShaderPassContext& context) const;
        Matrix4x4f PatchMatrix(const GfxPatch& patch, const Techne::ShaderPassContext& context) const;
        TexEnvData PatchTexEnv(const GfxTexEnvPatch& patch) const;
        ComputeBufferID PatchBuffer(const GfxPatch& patch, const Techne::ShaderPassContext& context) const;
    };

    ThreadedDisplayList(GfxDeviceClient& client, const void* data, size_t size, const DisplayListContext& context);
    ~ThreadedDisplayList() override;

    void Call(const Techne::ShaderPassContext& context) override;
    // The client-mirroring part of a call alone.
    void UpdateClientDevice(GfxDeviceClient& client, const Techne::ShaderPassContext& context);
    // Worker side: the values that follow command 10119 go into the command bytes.
    void Patch(ThreadedStreamBuffer& stream) { m_CommandData.Patch(stream); }
    int CopyClientData(int offset, int size);

    const uint8_t* GetData() const { return m_CommandData.data.data(); }
    size_t GetSize() const { return m_CommandData.data.size(); }
    const PatchableData& GetCommandData() const { return m_CommandData; }
    int GetFogParamsOffset() const { return m_FogParamsOffset; }

private:
    GfxDeviceClient& m_Client;
    PatchableData m_CommandData;
    PatchableData m_ClientData;
    bool m_HasShaderState;
    bool m_ShadersActive[6];
    int m_FogParamsOffset;
    int m_StencilRef;
    dynamic_array<ThreadedDisplayList*> m_CalledLists;
};
