#pragma once

// Holds the mesh of its game object and hands it to the mesh renderer and the legacy mesh
// particle emitter there.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Mesh;

class MeshFilter : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(MeshFilter, Orlim::Component, 33)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);
    ~MeshFilter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    Mesh* GetInstantiatedMesh();
    void SetInstantiatedMesh(Mesh* mesh);
    // Hands the mesh over only where it differs.
    void AssignMeshToRenderer();
    void OnDidAddMesh() { AssignMeshToRenderer(); }

    // The legacy particle module, above this one, gives its emitters their mesh through this:
    // it stores the mesh in the game object's mesh emitter where that holds another.
    using MeshEmitterHandOver = void (*)(Orlim::GameObject& gameObject, PPtr<Mesh> mesh);
    static void SetMeshEmitterHandOver(MeshEmitterHandOver handOver);

private:
    void HandOver(bool onlyWhenDifferent);

    PPtr<Mesh> m_Mesh;
};
