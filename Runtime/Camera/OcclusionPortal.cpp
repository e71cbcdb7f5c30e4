#include "Runtime/Camera/OcclusionPortal.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(OcclusionPortal, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(OcclusionArea, false)

OcclusionPortal::OcclusionPortal(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_Open(true)
    , m_Center(0, 0, 0)
    , m_Size(1, 1, 1)
    , m_PortalIndex(-1)
{
}

OcclusionPortal::~OcclusionPortal()
{
}

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(OcclusionPortal)

bool OcclusionPortal::CalculatePortalEnabled() const
{
    const Orlim::GameObject* gameObject = GetGameObjectPtr();
    return gameObject == nullptr || !gameObject->IsActive() || m_Open;
}

void OcclusionPortal::SetIsOpen(bool open)
{
    m_Open = open;
    if (m_PortalIndex != -1)
        Orlim::GetRendererScene().SetOcclusionPortalEnabled(unsigned(m_PortalIndex), CalculatePortalEnabled());
}

void OcclusionPortal::Deactivate(Orlim::DeactivateOperation operation)
{
    // A deactivated portal never blocks the view.
    if (m_PortalIndex != -1)
        Orlim::GetRendererScene().SetOcclusionPortalEnabled(unsigned(m_PortalIndex), true);
    Super::Deactivate(operation);
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_PortalIndex != -1)
        Orlim::GetRendererScene().SetOcclusionPortalEnabled(unsigned(m_PortalIndex), CalculatePortalEnabled());
}

OcclusionArea::OcclusionArea(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_Size(1, 1, 1)
    , m_Center(0, 0, 0)
    , m_IsViewVolume(true)
{
}

OcclusionArea::~OcclusionArea()
{
}

void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
    m_IsViewVolume = true;
}

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Align();
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(OcclusionArea)

Vector3f OcclusionArea::GetGlobalCenter() const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

Vector3f OcclusionArea::GetGlobalExtents() const
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    return Vector3f(std::fabs(scale.x * m_Size.x * 0.5f), std::fabs(scale.y * m_Size.y * 0.5f), std::fabs(scale.z * m_Size.z * 0.5f));
}

void RegisterClass_OcclusionPortal()
{
    RegisterInitializeClassCallback(OcclusionPortal::kClassID, &OcclusionPortal::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_OcclusionArea()
{
    RegisterInitializeClassCallback(OcclusionArea::kClassID, &OcclusionArea::RegisterClass, nullptr, nullptr, nullptr);
}
