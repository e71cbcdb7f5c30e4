// 10^5 billboards of one particle system written by its renderer into the device's
// dynamic vertex buffer (sorted by nothing, colour and size modules off), as MB of
// vertices per second, beside memcpy of the same bytes into the same buffer in the
// same run. Best of several rounds: the machine is shared.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
// This count sizes the device's buffer, the particle limit and the emission, and it is the number
// the final check expects, so all four change together.
const int kParticles = 100000;
const int kRounds = 9;

// Hands out one buffer large enough for every chunk, as a mapped dynamic buffer would.
class BufferVBO : public DynamicVBO
{
public:
    // The vector zero-fills its bytes, so the buffer's memory has been written once before the
    // first timed round.
    explicit BufferVBO(size_t bytes) : m_Buffer(bytes) {}
    // Each call returns the start of the same buffer, so a later chunk overwrites an earlier one
    // and Data() shows the most recent. A request of stride times vertices beyond the buffer's
    // size fails with false and leaves the outputs untouched; the size_t cast keeps that product
    // from wrapping in 32 bits.
    bool GetChunk(uint32_t stride, uint32_t vertices, uint32_t, GfxPrimitiveType, void** outVertices, void** outIndices) override
    {
        if (size_t(stride) * vertices > m_Buffer.size())
            return false;
        *outVertices = m_Buffer.data();
        // The caller may pass null when it wants no indices. Otherwise it receives a null index
        // pointer, because this buffer holds vertices alone.
        if (outIndices != nullptr)
            *outIndices = nullptr;
        return true;
    }
    // The count builds up over all rounds and is not reset; main compares the total with the
    // expected work at the end.
    void ReleaseChunk(uint32_t vertices, uint32_t) override { written += vertices; }
    // Drawing does nothing, so the timed draw covers the writing of vertices and not their
    // rasterisation.
    void DrawChunk(const ChannelAssigns&, VertexDeclaration*) override {}
    uint8_t* Data() { return m_Buffer.data(); }
    size_t written = 0;

private:
    std::vector<uint8_t> m_Buffer;
};

class BufferDevice : public GfxDeviceRecording
{
public:
    // Room for four vertices per particle: 100000 particles need 400000 vertices. The typed
    // pointer is kept so that VBO() can reach Data() and written, which the base type does not
    // declare here.
    DynamicVBO* CreateDynamicVBO() override { m_VBO = ORLIM_NEW(BufferVBO, kMemGfxDevice)(size_t(kParticles) * 4 * sizeof(ParticleSystemVertex)); return m_VBO; }
    // m_VBO stays null until CreateDynamicVBO has run, so the base class getter is called before
    // the pointer is dereferenced.
    BufferVBO& VBO() { GetDynamicVBO(); return *m_VBO; }

private:
    BufferVBO* m_VBO = nullptr;
};

// The cast is unchecked: T has to be the class registered under the ID it reports.
template<class T> T* ProduceManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
}
}

int main()
{
    // The order of this setup matters, and the teardown at the end of main runs through it
    // backwards: scene object, render manager, device, managers, module, job system, batch delete.
    InitializeBatchDelete();
    CreateJobSystem();
    StartObjectModel(InitializeModule_ParticleSystem);
    TimeManager* time = ProduceManager<TimeManager>();
    SetManagerPtrInContext(kTimeManagerSlot, time);
    QualitySettings* quality = ProduceManager<QualitySettings>();
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    BufferDevice* device = new BufferDevice();
    device->SetLogging(false);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    RenderManager::InitializeClass();

    Orlim::GameObject& gameObject = CreateGameObject("Particles", "Transform", nullptr);
    ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(gameObject, "ParticleSystem"));
    ParticleSystemRenderer& renderer = *gameObject.QueryComponent<ParticleSystemRenderer>();
    // Stopping and clearing first means that Emit starts from an empty system. With the limit
    // raised, a rate of zero and a very long lifetime, the count stays at exactly the number
    // emitted.
    system.Stop();
    system.Clear();
    system.SetMaxNumParticles(kParticles);
    system.SetStartLifeTime(100000.0f);
    system.SetEmissionRate(0.0f);
    system.Emit(kParticles);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);

    // Fetching the buffer here creates it before the clock starts, so its allocation does not fall
    // into the first round.
    BufferVBO& vbo = device->VBO();
    const size_t bytes = size_t(system.GetParticleCount()) * 4 * sizeof(ParticleSystemVertex);
    // Filling the source touches its memory ahead of the timed copies.
    std::vector<uint8_t> source(bytes, 0x5A);
    // The starting values are far above a real round's time, so the first round replaces them.
    double bestDraw = 1e30, bestCopy = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        renderer.Render(0, channels);
        // A divisor of 1 leaves the time of one whole draw in nanoseconds; the copy below is
        // measured the same way, so the two compare directly.
        bestDraw = std::min(bestDraw, NanosecondsPer(start, BenchmarkClock::now(), 1.0));
        start = BenchmarkClock::now();
        // The copy overwrites the vertices just drawn. That is harmless to the check, which uses
        // the released vertex count and not the buffer's contents.
        std::memcpy(vbo.Data(), source.data(), bytes);
        bestCopy = std::min(bestCopy, NanosecondsPer(start, BenchmarkClock::now(), 1.0));
    }
    // Each draw writes four vertices for every one of the emitted particles.
    RequireWork(system.GetParticleCount() == kParticles && vbo.written == size_t(kRounds) * kParticles * 4,
                "the renderer wrote %zu vertices for %d draws of %d particles", vbo.written, kRounds, system.GetParticleCount());
    // Bytes per nanosecond times 1000 is MB per second, with a MB of 10^6 bytes: 8000000 bytes in
    // 2000000 ns is 4 bytes per ns, or 4000 MB/s.
    const double drawMBs = double(bytes) / bestDraw * 1e3;
    const double copyMBs = double(bytes) / bestCopy * 1e3;
    std::printf("%d billboards, %zu vertex bytes a draw (%zu vertices written in all)\n", system.GetParticleCount(), bytes, vbo.written);
    std::printf("  renderer: %.3f ms a draw, %.0f MB/s   memcpy of the same bytes (anchor): %.3f ms, %.0f MB/s   ratio %.2f\n",
                bestDraw / 1e6, drawMBs, bestCopy / 1e6, copyMBs, drawMBs / copyMBs);

    DestroyObjectHighLevel(&gameObject);
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    // Both global device pointers are cleared before the delete, so neither is left pointing at a
    // freed device.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
    // Each slot is emptied before its manager is deleted, so that a lookup in between cannot
    // return a dangling pointer.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(quality);
    delete_object_internal(time);
    Object::CleanupAllClasses();
    CleanupModule_ParticleSystem();
    DestroyJobSystem();
    CleanupBatchDelete();
    return BenchmarkExitStatus();
}
