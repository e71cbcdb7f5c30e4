/*
 * A mesh assigned by a setter, read from disk or instantiated on demand ends up in HandOver, which
 * pushes it into the components beside the filter. The setters push in every case, while loading
 * and the add-component message push to the renderer only a mesh it does not hold yet. The emitter
 * callback is one static pointer shared by all filters and is skipped while null.
 */
#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(MeshFilter, false)

namespace
{
    MeshFilter::MeshEmitterHandOver s_MeshEmitterHandOver = nullptr;

    void OnDidAddComponent(Object* receiver, int, MessageData&)
    {
        static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
    }
}

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
{
}

MeshFilter::~MeshFilter()
{
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kDontAnimate);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MeshFilter)

void MeshFilter::InitializeClass()
{
    // Data saved with the field under its other name, m_LodMesh, still loads into m_Mesh.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidAddComponent, &OnDidAddComponent, Orlim::Component::GetClassIDStatic());
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::HandOver(bool onlyWhenDifferent)
{
    // A filter without a game object has nobody to hand to, and GetGameObject below needs one.
    if (GetGameObjectPtr() == nullptr)
        return;
    // Exactly the mesh renderer: the skinned one keeps a mesh reference of its own.
    MeshRenderer* renderer = static_cast<MeshRenderer*>(GetGameObject().QueryComponentExactTypeImplementation(MeshRenderer::kClassID));
    if (renderer != nullptr && (!onlyWhenDifferent || renderer->GetSharedMesh() != m_Mesh))
        renderer->SetSharedMesh(m_Mesh);
    // Called whatever onlyWhenDifferent says: comparing with the emitter's present mesh is left to
    // the callback.
    if (s_MeshEmitterHandOver != nullptr)
        s_MeshEmitterHandOver(GetGameObject(), m_Mesh);
}

void MeshFilter::SetMeshEmitterHandOver(MeshEmitterHandOver handOver)
{
    s_MeshEmitterHandOver = handOver;
}

void MeshFilter::AssignMeshToRenderer()
{
    HandOver(true);
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    HandOver(false);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = ::GetInstantiatedMesh(static_cast<Mesh*>(m_Mesh), this);
    // When the mesh returned is the one already held, nothing is stored or pushed, so repeated
    // calls cost no hand-over.
    if (PPtr<Mesh>(instance) != m_Mesh)
    {
        m_Mesh = instance;
        HandOver(false);
    }
    return instance;
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    m_Mesh = mesh;
    HandOver(false);
}

void RegisterClass_MeshFilter()
{
    RegisterInitializeClassCallback(MeshFilter::kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr, nullptr);
}
