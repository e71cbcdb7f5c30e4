#pragma once

// Spawns legacy particles on the vertices or triangle surfaces of a mesh, with a start
// speed along the surface normal.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

class Mesh;
class Matrix4x4f;

class MeshParticleEmitter : public ParticleEmitter
{
    ORLIM_DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, 87)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    MeshParticleEmitter(MemLabelId label, ObjectCreationMode mode);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();
    void Reset() override;

    void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation, int firstIndex) override;

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    bool GetInterpolateTriangles() const { return m_InterpolateTriangles; }
    void SetInterpolateTriangles(bool value) { m_InterpolateTriangles = value; }
    bool GetSystematic() const { return m_Systematic; }
    void SetSystematic(bool value) { m_Systematic = value; }
    float GetMinNormalVelocity() const { return m_MinNormalVelocity; }
    void SetMinNormalVelocity(float value) { m_MinNormalVelocity = value; }
    float GetMaxNormalVelocity() const { return m_MaxNormalVelocity; }
    void SetMaxNormalVelocity(float value) { m_MaxNormalVelocity = value; }
    int GetVertexIndex() const { return m_VertexIndex; }

    static void ResetRandSeedForMeshParticleEmitter();

private:
    struct Source;
    void SetupParticle(Particle& p, const Vector3f& position, const Vector3f* normal, const Source& source);

    PPtr<Mesh> m_Mesh;
    int m_VertexIndex;
    float m_MinNormalVelocity;
    float m_MaxNormalVelocity;
    bool m_InterpolateTriangles;
    bool m_Systematic;
};

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
