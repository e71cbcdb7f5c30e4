#pragma once

// A box the baked occlusion data treat as a gate that opens and closes at run time (a
// door), and the box that marks where a viewer can be for the bake.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class OcclusionPortal : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(OcclusionPortal, Orlim::Component, 41)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    OcclusionPortal(MemLabelId label, ObjectCreationMode mode);
    ~OcclusionPortal() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;

    // Open without a game object, on an inactive one, or when its flag says so.
    bool CalculatePortalEnabled() const;
    bool GetIsOpen() const { return m_Open; }
    void SetIsOpen(bool open);
    int GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int index) { m_PortalIndex = index; }

private:
    bool m_Open;
    Vector3f m_Center;
    Vector3f m_Size;
    int m_PortalIndex;
};

class OcclusionArea : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(OcclusionArea, Orlim::Component, 192)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    OcclusionArea(MemLabelId label, ObjectCreationMode mode);
    ~OcclusionArea() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    Vector3f GetGlobalCenter() const;
    Vector3f GetGlobalExtents() const;

private:
    Vector3f m_Size;
    Vector3f m_Center;
    bool m_IsViewVolume;
};
