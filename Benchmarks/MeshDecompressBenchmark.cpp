// Reading a stored mesh of 64000 vertices (position, normal, tangent, colour, one texture
// set) and building its vertex buffer: the compressed record (level 2) in ms and
// vertices per second, beside the same mesh stored uncompressed in the same run.
// The sheet stays within the vertices a mesh may hold (its indices are 16-bit): the
// compressed reader refuses a record of more, as damaged. A read that fails fails the run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    const uint32_t kVertexCount = 400 * 160;
    const int kRepeats = 7;

    Vector3f SheetPosition(uint32_t i)
    {
        const float x = float(i % 400) * 0.1f, z = float(i / 400) * 0.1f;
        return Vector3f(x, std::sin(x) * std::cos(z), z);
    }

    Mesh* NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        return mesh;
    }

    // A wavy sheet of 160 rows of 400 vertices, written through the vertex data directly.
    Mesh* MakeSheet(int compression)
    {
        Mesh* mesh = NewMesh();
        mesh->ResizeVertices(kVertexCount, 0x8F);
        VertexData& vd = mesh->GetVertexDataWritable();
        for (uint32_t i = 0; i < kVertexCount; ++i)
        {
            const Vector3f p = SheetPosition(i);
            const float x = p.x, z = p.z;
            const Vector3f n = Normalize(Vector3f(-std::cos(x) * std::cos(z), 1.0f, std::sin(x) * std::sin(z)));
            const Vector4f t(1, 0, 0, 1);
            const float uv[2] = {x / 40.0f, z / 25.0f};
            const uint8_t color[4] = {uint8_t(i), uint8_t(i >> 8), 128, 255};
            memcpy(vd.GetChannelDataPtr(kShaderChannelVertex) + i * vd.GetChannelStride(kShaderChannelVertex), &p, 12);
            memcpy(vd.GetChannelDataPtr(kShaderChannelNormal) + i * vd.GetChannelStride(kShaderChannelNormal), &n, 12);
            memcpy(vd.GetChannelDataPtr(kShaderChannelTangent) + i * vd.GetChannelStride(kShaderChannelTangent), &t, 16);
            memcpy(vd.GetChannelDataPtr(kShaderChannelTexCoord0) + i * vd.GetChannelStride(kShaderChannelTexCoord0), uv, 8);
            memcpy(vd.GetChannelDataPtr(kShaderChannelColor) + i * vd.GetChannelStride(kShaderChannelColor), color, 4);
        }
        std::vector<uint32_t> triangles;
        for (uint32_t row = 0; row + 1 < 160; ++row)
            for (uint32_t column = 0; column + 1 < 400; ++column)
            {
                const uint32_t a = row * 400 + column;
                triangles.insert(triangles.end(), {a, a + 400, a + 1, a + 1, a + 400, a + 401});
            }
        mesh->SetIndices(triangles.data(), triangles.size(), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        mesh->SetMeshCompression(compression);
        return mesh;
    }

    struct Timing
    {
        double total = 1e30;
        double read = 1e30;
        bool failed = true;
    };

    // The read-back mesh holds every vertex, each where the sheet put it (within the
    // level's quantisation, far below the sheet's spacing of 0.1).
    bool ReadBackWhole(Mesh& mesh)
    {
        if (mesh.GetVertexCount() != kVertexCount || mesh.GetUploadedData().vertexBuffers[0] == nullptr)
            return false;
        std::vector<Vector3f> positions(kVertexCount);
        mesh.ExtractVertexArray(positions.data());
        for (uint32_t i = 0; i < kVertexCount; ++i)
            if (Magnitude(positions[i] - SheetPosition(i)) > 0.01f)
                return false;
        return true;
    }

    // Best of several reads of the stored bytes into a fresh mesh and its upload, in ms.
    Timing BestReadAndUploadMs(const dynamic_array<uint8_t>& stored)
    {
        Timing best;
        best.failed = false;
        for (int r = 0; r < kRepeats; ++r)
        {
            Mesh* mesh = NewMesh();
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            MemoryCacheReader source(stored);
            StreamedBinaryRead<false> reader;
            CachedReader& cache = reader.Init(0, kMemTempAlloc);
            cache.InitRead(source, 0, stored.size());
            mesh->VirtualRedirectTransfer(reader);
            cache.End();
            const BenchmarkClock::time_point read = BenchmarkClock::now();
            mesh->UploadMeshData(false);
            best.total = std::min(best.total, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
            best.read = std::min(best.read, NanosecondsPer(start, read, 1e6));
            if (!RequireWork(ReadBackWhole(*mesh), "mesh not read back"))
                best.failed = true;
            DestroySingleObject(mesh);
        }
        return best;
    }

    Timing Measure(int compression, size_t& storedBytes)
    {
        Mesh* sheet = MakeSheet(compression);
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(*sheet, &stored, 0);
        DestroySingleObject(sheet);
        storedBytes = stored.size();
        return BestReadAndUploadMs(stored);
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    GfxDeviceRecording* device = new GfxDeviceRecording();
    device->SetLogging(false);
    SetGfxDevice(device);
    SetRealGfxDevice(device);

    size_t compressedBytes = 0, plainBytes = 0;
    const Timing compressed = Measure(2, compressedBytes);
    const Timing plain = Measure(0, plainBytes);
    printf("decompress %u-vertex mesh (level 2, %zu bytes) and build its vertex buffer: %8.2f ms  %6.1f M vertices/s (read alone %.2f ms)\n",
           kVertexCount, compressedBytes, compressed.total, kVertexCount / compressed.total / 1000.0, compressed.read);
    printf("anchor: the same mesh stored uncompressed (%zu bytes), read and uploaded: %8.2f ms  %6.1f M vertices/s (read alone %.2f ms)\n",
           plainBytes, plain.total, kVertexCount / plain.total / 1000.0, plain.read);
    printf("ratio (compressed / uncompressed time): %.2f\n", compressed.total / plain.total);
    const bool failed = compressed.failed || plain.failed;

    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
    RuntimeCleanup();
    RequireWork(!failed, "a stored mesh did not read back whole");
    return BenchmarkExitStatus();
}
