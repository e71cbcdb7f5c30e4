// Combining 10^3 meshes of 500 vertices (position, normal, one texture set) for static
// batching, each with its own transform: ms and vertices per second, beside a plain
// loop that transforms and copies the same vertex arrays in the same run.
#include <cmath>
#include <cstdio>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Player.h"

namespace
{
    const int kMeshCount = 1000;
    const int kVerticesPerMesh = 500;
    const int kRepeats = 5;

    // The cast holds because Produce is given Mesh's own class ID. Reset runs before the mesh is
    // handed out, for sources and target alike.
    Mesh* NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        return mesh;
    }

    // Vertices lie in pairs along x: i / 2 is an integer division that picks the column, and i % 2
    // picks the row. With seed 0, vertex 5 gets x = 0.2 and z = 1. The seed shifts z slightly, so
    // no two source meshes hold the same positions.
    Mesh* MakeStrip(int seed)
    {
        std::vector<Vector3f> positions(kVerticesPerMesh), normals(kVerticesPerMesh);
        std::vector<Vector2f> uvs(kVerticesPerMesh);
        for (int i = 0; i < kVerticesPerMesh; ++i)
        {
            const float x = float(i / 2) * 0.1f, z = float(i % 2) + seed * 0.001f;
            positions[i] = Vector3f(x, std::sin(x), z);
            normals[i] = Vector3f(0, 1, 0);
            uvs[i] = Vector2f(x, z);
        }
        std::vector<uint16_t> indices;
        // Each vertex with two after it starts a triangle, so 500 vertices give 498 triangles and
        // 1494 indices. The highest index, 499, fits in 16 bits.
        for (int i = 0; i + 2 < kVerticesPerMesh; ++i)
            indices.insert(indices.end(), { uint16_t(i), uint16_t(i + 1), uint16_t(i + 2) });
        Mesh* mesh = NewMesh();
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetUv(0, uvs.data(), uvs.size());
        mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
        return mesh;
    }

    double Ms(BenchmarkClock::time_point start, BenchmarkClock::time_point end)
    {
        return std::chrono::duration<double, std::milli>(end - start).count();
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

    CombineInstances instances(kMeshCount);
    for (int i = 0; i < kMeshCount; ++i)
    {
        instances[i].mesh = MakeStrip(i);
        Matrix4x4f m;
        // Meshes stand on a grid 32 wide with a spacing of 5: mesh 33 goes to x = 5, z = 5. The
        // scale stays 1, so the plain loop can turn normals with the same matrix as positions,
        // with no inverse transpose or normalizing.
        m.SetTRS(Vector3f(float(i % 32) * 5, 0, float(i / 32) * 5), AxisAngleToQuaternion(Vector3f(0, 1, 0), i * 0.01f), Vector3f(1, 1, 1));
        instances[i].transform = m;
        instances[i].lightmapScaleOffset = Vector4f(0.5f, 0.5f, float(i % 2) * 0.5f, 0);
    }
    const double vertices = double(kMeshCount) * kVerticesPerMesh;

    double best = 1e30;
    // One target serves all repeats, so the checks at the end see what the last repeat left in it.
    Mesh* target = NewMesh();
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        CombineMeshVerticesForStaticBatching(instances, "Combined Mesh", *target, true);
        CombineMeshIndicesForStaticBatching(instances, *target, false, false);
        // The fastest of the repeats counts, which leaves out those slowed by other work on the
        // machine or by first-time allocation.
        best = std::min(best, Ms(start, BenchmarkClock::now()));
    }

    // The anchor: transform positions and normals and copy texture coordinates of the
    // same source arrays into packed destination arrays, nothing else.
    std::vector<Vector3f> sourcePositions(kVerticesPerMesh), sourceNormals(kVerticesPerMesh);
    // Only the first mesh's arrays are read, and before the clock starts, so extraction is no part
    // of the anchor's time.
    std::vector<Vector2f> sourceUvs(kVerticesPerMesh);
    instances[0].mesh->ExtractVertexArray(sourcePositions.data());
    instances[0].mesh->ExtractNormalArray(sourceNormals.data());
    // The call takes a float pointer and the number of components, so the Vector2f array is passed
    // as pairs of floats.
    instances[0].mesh->ExtractUvArray(0, reinterpret_cast<float*>(sourceUvs.data()), 2);
    const size_t total = static_cast<size_t>(kMeshCount) * kVerticesPerMesh;
    // The destinations get their full 500,000 elements here, so the timed loop never allocates.
    std::vector<Vector3f> outPositions(total), outNormals(total);
    std::vector<Vector2f> outUvs(total);
    double anchor = 1e30;
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        size_t offset = 0;
        for (const CombineInstance& c : instances)
        {
            const Matrix3x3f rotation(c.transform);
            // The offset runs on across meshes while v starts again at 0: vertex 3 of mesh 2 lands
            // at 1003.
            for (int v = 0; v < kVerticesPerMesh; ++v, ++offset)
            {
                outPositions[offset] = c.transform.MultiplyPoint3(sourcePositions[v]);
                outNormals[offset] = rotation.MultiplyVector3(sourceNormals[v]);
                outUvs[offset] = sourceUvs[v];
            }
        }
        anchor = std::min(anchor, Ms(start, BenchmarkClock::now()));
    }

    // Vertices per millisecond divided by 1000 are millions per second: 500,000 vertices in 2.5 ms
    // print as 200.
    printf("combine %d meshes of %d vertices for static batching: %8.2f ms  %6.1f M vertices/s\n", kMeshCount, kVerticesPerMesh, best,
           vertices / best / 1000.0);
    // The checksum reads one element from each destination array, so the compiler cannot drop the
    // loop as unused work.
    printf("anchor: plain transform-and-copy loop over the same vertices: %8.2f ms  %6.1f M vertices/s (checksum %.1f)\n", anchor,
           vertices / anchor / 1000.0, double(outPositions[12345].x + outNormals[999].y + outUvs[4321].x));
    printf("ratio (combine / plain loop time): %.2f\n", best / anchor);
    // The combined mesh holds every mesh's vertices where its transform puts them, and every
    // triangle. (The plain loop moves the first mesh's vertices for all: the same work.)
    long misplaced = long(total);
    // The count of misplaced vertices starts at the total, so a target of the wrong size fails the
    // check below. Extraction runs only when the sizes match, as the array holds exactly that
    // many.
    if (target->GetVertexCount() == total)
    {
        std::vector<Vector3f> combined(total), own(kVerticesPerMesh);
        target->ExtractVertexArray(combined.data());
        misplaced = 0;
        size_t at = 0;
        for (const CombineInstance& c : instances)
        {
            // Each mesh's own positions are read again here, because the seed makes them differ
            // from the first mesh's.
            c.mesh->ExtractVertexArray(own.data());
            for (int v = 0; v < kVerticesPerMesh; ++v, ++at)
                misplaced += Magnitude(combined[at] - c.transform.MultiplyPoint3(own[v])) > 1e-3f;
        }
    }
    RequireWork(Magnitude(outPositions[total - 1] - instances[kMeshCount - 1].transform.MultiplyPoint3(sourcePositions[kVerticesPerMesh - 1])) < 1e-4f,
                "the plain loop did not move the vertices");
    // This is a number of indices, three for each triangle: 1000 * 498 * 3 = 1,494,000.
    const size_t triangles = size_t(kMeshCount) * (kVerticesPerMesh - 2) * 3;
    RequireWork(target->GetVertexCount() == total && misplaced == 0 && target->GetTotalIndexCount() == triangles,
                "the combined mesh holds %u vertices (%ld not where their transforms put them) and %u indices, not %zu and %zu", target->GetVertexCount(),
                misplaced, unsigned(target->GetTotalIndexCount()), total, triangles);

    // Both global device pointers are cleared before the delete, so neither is left pointing at a
    // freed device.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
    return BenchmarkExitStatus();
}
