#pragma once

// A device that writes every operation it receives, with its arguments, into a log:
// the unit tests compare call sequences against it and the benchmarks measure the
// interface with it. Buffers are plain memory, named "ib1", "vb1" in the order made.
// It draws nothing and otherwise answers as the null device.

#include <mutex>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

// Logs every operation with its arguments, then answers as the null device.
class GfxDeviceCallLog : public GfxDeviceNull
{
public:
    typedef std::basic_string<char, std::char_traits<char>, LabelledAllocator<char, kMemGfxDeviceId> > RecordedCall;
    typedef std::vector<RecordedCall, LabelledAllocator<RecordedCall, kMemGfxDeviceId> > CallLog;

    const CallLog& GetLog() const { return m_Log; }
    std::vector<std::string> GetCalls() const;
    // The logged calls whose text starts with one of the prefixes.
    std::vector<std::string> GetCallsStartingWith(const std::vector<std::string>& prefixes) const;
    void ClearLog()
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        m_Log.clear();
    }
    // Logging costs memory; a long benchmark run may switch it off between checks.
    void SetLogging(bool enabled) { m_Logging = enabled; }

#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing) Result Name Parameters override;
#define GFX_DEVICE_REQUIRED GFX_DEVICE_OPERATION
#define GFX_DEVICE_THREADABLE GFX_DEVICE_OPERATION
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
    void OnDeviceCreated(bool callingFromRenderThread) override;
    bool IsCombineModeSupported(unsigned combiner) override;
    void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors, const ColorRGBAf* fixedColors) override;
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer) override;

    // The log's own helpers; public so the recording dynamic buffer can write to it.
    template<class... Args> void Record(const char* name, const Args&... args) const;
    template<class... Args> size_t BeginRecord(const char* name, const Args&... args) const;
    template<class Result> void EndRecord(size_t entry, const Result& result) const;
    void AppendRaw(size_t entry, const char* text) const;
    size_t PushEntry(RecordedCall&& text) const;

protected:
    // The threaded client asks a few answers of the device from the main thread while
    // the render thread drives it.
    mutable std::mutex m_LogMutex;
    mutable CallLog m_Log;
    bool m_Logging = true;
};

// The call log with buffers of plain memory that the tests read back.
class GfxDeviceRecording : public GfxDeviceCallLog
{
public:
    GfxDeviceRecording();
    ~GfxDeviceRecording() override;

    // Faults to show the callers' failure paths.
    void SetFailCreateBuffers(bool fail) { m_FailCreateBuffers = fail; }
    void SetFailBufferLocks(bool fail) { m_FailBufferLocks = fail; }
    // Buffer updates above this many bytes leave the buffer as it was (0: no limit).
    void SetMaxBufferBytes(uint32_t bytes) { m_MaxBufferBytes = bytes; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void SetThreadable(bool threadable) { m_IsThreadable = threadable; }

    // Contents of a buffer made by this device (null for others).
    const uint8_t* GetBufferData(const IndexBuffer* buffer) const;
    const uint8_t* GetBufferData(const VertexBuffer* buffer) const;
    // Contents of the live buffer named "ib<id>" or "vb<id>" (null when there is none).
    const uint8_t* GetIndexBufferData(int id) const;
    const uint8_t* GetVertexBufferData(int id) const;

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                           unsigned flags) override;
    void* BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                            unsigned flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& declKey) override;
    void DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                     const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                     const ChannelAssigns& channels) override;
    DynamicVBO* CreateDynamicVBO() override;

private:
    struct RecordingIndexBuffer;
    struct RecordingVertexBuffer;
    class RecordingDeclaration;

    bool m_FailCreateBuffers;
    bool m_FailBufferLocks;
    uint32_t m_MaxBufferBytes;
    int m_NextIndexBufferID;
    int m_NextVertexBufferID;
    std::vector<RecordingDeclaration*, LabelledAllocator<RecordingDeclaration*, kMemGfxDeviceId> > m_Declarations;
};
