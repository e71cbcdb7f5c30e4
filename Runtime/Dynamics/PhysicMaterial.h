#pragma once

// The surface asset of 3D colliders (class 134): frictions, bounciness and how a pair
// combines them, mirrored into one kit material that the colliders' shapes use. It
// also keeps a second friction pair and direction that it stores, reports and copies;
// the kit material has no second friction. Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace physx { class PxMaterial; }

struct PhysicMaterialDesc
{
    Vector3f frictionDirection2;
    int frictionCombine;
    int bounceCombine;
    float dynamicFriction;
    float staticFriction;
    float bounciness;
    float dynamicFriction2;
    float staticFriction2;
};

class PhysicMaterial : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, 134)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    PhysicMaterial(MemLabelId label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    static void InitializeClass();

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float friction);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);
    float GetDynamicFriction2() const { return m_DynamicFriction2; }
    void SetDynamicFriction2(float friction);
    float GetStaticFriction2() const { return m_StaticFriction2; }
    void SetStaticFriction2(float friction);
    const Vector3f& GetFrictionDirection2() const { return m_FrictionDirection2; }
    void SetFrictionDirection2(const Vector3f& direction);
    // In the script's numbering (1 multiply, 2 minimum); stored in the kit's.
    int GetFrictionCombine() const;
    void SetFrictionCombine(int mode);
    int GetBounceCombine() const;
    void SetBounceCombine(int mode);

    static PhysicMaterial* GetInstantiatedMaterial(PhysicMaterial* material, const Object& owner);
    void CopyMaterialToDefault() const;
    void ReleasePxMaterial();
    bool IsDefaultMaterial() const;
    void InitPxMaterial(physx::PxMaterial* target) const;
    void ChangedMaterial();
    void DumpDesc(PhysicMaterialDesc& desc) const;
    void LoadDesc(const PhysicMaterialDesc& desc);
    void UpdateFrictionDirection2(physx::PxMaterial*) const {}

    physx::PxMaterial* GetPxMaterial() const { return m_PxMaterial; }
    int GetOwnerInstanceID() const { return m_OwnerInstanceID; }

private:
    void UpdateDefaultMaterial() const;
    float CheckedFriction(float value, const char* field) const;

    Vector3f m_FrictionDirection2;
    int m_FrictionCombine;
    int m_BounceCombine;
    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    float m_DynamicFriction2;
    float m_StaticFriction2;
    physx::PxMaterial* m_PxMaterial;
    int m_OwnerInstanceID;
};

// The material a reference names, or null when it does not resolve.
PhysicMaterial* ResolvePhysicMaterial(const PPtr<PhysicMaterial>& reference);
