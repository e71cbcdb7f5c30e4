/*
 * Keeps two kinds of state side by side: the settings that Transfer reads and writes, and a cache
 * of mesh data that is left out of the stream and has to be rebuilt after loading. The setters
 * only store what they are given, so neither the range checks nor the cache follow a change by
 * themselves. Start is the entry point for new particles, and the private mesh methods serve it
 * from the cached vertices and triangles. Random numbers come from a generator that belongs to the
 * module.
 */
#pragma once

// The emitter shape: where on or in the shape each new particle starts and which way
// it travels, keeping the speed it has. Its generator is seeded on load right after
// the initial module's, so seedless systems draw their global seeds in the same order.

#include <cstddef>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class Matrix4x4f;
class Mesh;
class MinMaxAABB;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// These values are written to stored data as the plain int "type", so existing numbers must keep
// their meaning. A new shape goes just before kShapeTypeCount, which takes the next number by
// itself: 13 after kShapeLine = 12.
enum ParticleSystemShapeType
{
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBoxVolume = 5,
    kShapeMesh = 6,
    kShapeConeBaseRim = 7,
    kShapeConeVolume = 8,
    kShapeConeSurface = 9,
    kShapeCircle = 10,
    kShapeCircleEdge = 11,
    kShapeLine = 12,
    kShapeTypeCount
};

// Also stored as a plain int, under "placementMode", so the numbers are part of the data format.
enum ParticleSystemMeshPlacement
{
    kMeshPlacementVertex = 0,
    kMeshPlacementEdge = 1,
    kMeshPlacementTriangle = 2,
};

struct ParticleSystemEmitterMeshVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};

// The 16-bit indices can address vertices 0 to 65535 only.
struct MeshTriangleData
{
    float area;
    uint16_t indices[3];
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule() : ParticleSystemModule(true) {}
    // Copying is barred because the object embeds a list node and a raw mesh pointer, both tied to
    // this one instance.
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    // Resolves the mesh, joins its users and rebuilds the caches, then seeds.
    void AwakeFromLoad(Object* owner, const ParticleSystemReadOnlyState& roState);
    void DidModifyMeshData();
    void DidDeleteMesh();
    void MainThreadCleanup();
    size_t GetCachedVertexCount() const { return m_CachedVertices.size(); }
    size_t GetCachedTriangleCount() const { return m_CachedTriangles.size(); }
    float GetCachedTotalArea() const { return m_CachedTotalTriangleArea; }
    void ResetSeed(const ParticleSystemReadOnlyState& roState);
    // Handed out by reference, so each number a caller draws advances the module's own sequence
    // and changes what later draws return.
    Rand& GetRandom() { return m_Random; }

    void Start(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
               const Matrix4x4f& matrix, size_t fromIndex, float t);
    // The box of the shape widened by the particles' travel (smallest, largest distance).
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& emitterScale, Vector2f minMaxBounds) const;

    int GetType() const { return m_Type; }
    // Takes a plain int and does not check that it names a shape.
    void SetType(int type) { m_Type = type; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    float GetAngle() const { return m_Angle; }
    void SetAngle(float angle) { m_Angle = angle; }
    float GetLength() const { return m_Length; }
    void SetLength(float length) { m_Length = length; }
    Vector3f GetBoxSize() const { return Vector3f(m_BoxX, m_BoxY, m_BoxZ); }
    void SetBoxSize(const Vector3f& size) { m_BoxX = size.x; m_BoxY = size.y; m_BoxZ = size.z; }
    float GetArc() const { return m_Arc; }
    void SetArc(float arc) { m_Arc = arc; }
    int GetPlacementMode() const { return m_PlacementMode; }
    void SetPlacementMode(int mode) { m_PlacementMode = mode; }
    bool GetRandomDirection() const { return m_RandomDirection; }
    void SetRandomDirection(bool value) { m_RandomDirection = value; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    // Changes the reference alone: m_CachedMesh, the list node and the cached arrays go on
    // describing the earlier mesh until they are rebuilt.
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

private:
    void StartFromMesh(const ParticleSystemState& state, ParticleSystemParticles& ps, const Matrix4x4f& matrix, size_t fromIndex);
    void GetPositionMesh(Vector3f& position, Vector3f& normal, ColorRGBA32& color, Rand& random) const;

    int m_Type = kShapeConeBase;
    float m_Radius = 1.0f;
    float m_Angle = 25.0f;
    float m_Length = 5.0f;
    float m_BoxX = 1.0f;
    float m_BoxY = 1.0f;
    float m_BoxZ = 1.0f;
    float m_Arc = 360.0f;
    // 0 is kMeshPlacementVertex; kept as an int so that it can be transferred directly.
    int m_PlacementMode = 0;
    PPtr<Mesh> m_Mesh;
    bool m_RandomDirection = false;
    Rand m_Random;
    // Runtime state from here down is not transferred. The raw pointer does not own the mesh and
    // is null until a mesh has been resolved.
    Mesh* m_CachedMesh = nullptr;
    ListNode<Object> m_MeshNode;
    dynamic_array<ParticleSystemEmitterMeshVertex> m_CachedVertices;
    dynamic_array<MeshTriangleData> m_CachedTriangles;
    float m_CachedTotalTriangleArea = 0.0f;
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    // Goes with the IsOldVersion(1) test below: data written now is marked 2 and so skips that
    // upgrade.
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Type, "type");
    transfer.Transfer(m_Radius, "radius");
    transfer.Transfer(m_Angle, "angle");
    transfer.Transfer(m_Length, "length");
    transfer.Transfer(m_BoxX, "boxX");
    transfer.Transfer(m_BoxY, "boxY");
    transfer.Transfer(m_BoxZ, "boxZ");
    transfer.Transfer(m_Arc, "arc");
    transfer.Transfer(m_PlacementMode, "placementMode");
    // The stored name carries the m_ prefix, unlike its neighbours; it is a key into saved data
    // and must stay as it is.
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_RandomDirection, "randomDirection");
    // The bool takes one byte, so the stream is padded here before whatever follows. The upgrade
    // below has to stay after the reads, since it tests the loaded type and overwrites the loaded
    // flag.
    transfer.Align();
    // Version-1 cone bases always emitted in random directions.
    if (transfer.IsOldVersion(1) && m_Type == kShapeConeBase)
        m_RandomDirection = true;
}
