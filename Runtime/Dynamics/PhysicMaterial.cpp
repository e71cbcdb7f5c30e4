/*
 * Keeps a surface's friction, bounce and combine modes as serialized fields and mirrors them into
 * a kit material. AwakeFromLoad creates the kit material and pushes all the fields. After that,
 * setters for values the kit knows update the field first and the kit material second. Each setter
 * ends by refreshing the manager's default kit material if this object is the default. The kit
 * material can be missing, so every use of it is guarded, and the fields remain the source of
 * truth.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(PhysicMaterial, false)

namespace
{
// Scripts number the combine modes 0 average, 1 multiply, 2 minimum, 3 maximum; the
// kit 0 average, 1 minimum, 2 multiply, 3 maximum. The swap is its own inverse.
int SwapMinimumAndMultiply(int mode)
{
    // The unsigned cast turns negative modes into large numbers, so one comparison rejects both
    // ends: -1 and 4 both become 0, average.
    if (static_cast<unsigned>(mode) > 3u)
        return 0;
    // A script's multiply, 1, is stored as the kit's 2, and reading it back gives 1 again; 0 and 3
    // mean the same on both sides.
    return mode == 1 ? 2 : mode == 2 ? 1 : mode;
}

float ClampBounciness(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}
}

// No kit material is made here; it has to wait for AwakeFromLoad, when the fields hold their
// loaded values.
PhysicMaterial::PhysicMaterial(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_FrictionDirection2(0, 0, 0)
    , m_FrictionCombine(0)
    , m_BounceCombine(0)
    , m_DynamicFriction(0.6f)
    , m_StaticFriction(0.6f)
    , m_Bounciness(0)
    , m_DynamicFriction2(0)
    , m_StaticFriction2(0)
    , m_PxMaterial(nullptr)
    , m_OwnerInstanceID(0)
{
}

// The kit material is released in MainThreadCleanup, which must have run before the object is
// destroyed.
PhysicMaterial::~PhysicMaterial()
{
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Such a transfer only looks for object references, and the fields below are plain numbers and
    // a vector.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", kDontAnimate);
    transfer.Transfer(m_StaticFriction, "staticFriction", kDontAnimate);
    transfer.Transfer(m_Bounciness, "bounciness", kDontAnimate);
    // The modes are saved in the kit's numbering, not the scripts'.
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    transfer.Transfer(m_FrictionDirection2, "frictionDirection2");
    transfer.Transfer(m_DynamicFriction2, "dynamicFriction2");
    transfer.Transfer(m_StaticFriction2, "staticFriction2");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PhysicMaterial)

void PhysicMaterial::InitializeClass()
{
    // Data saved under the older spelling still loads into the bounciness field.
    RegisterAllowNameConversion("PhysicMaterial", "bouncyness", "bounciness");
}

// Restores the constructor's values in the fields alone. The kit material keeps its old values
// until InitPxMaterial runs, and the owner ID is untouched.
void PhysicMaterial::Reset()
{
    Super::Reset();
    m_FrictionDirection2 = Vector3f(0, 0, 0);
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0;
    m_DynamicFriction2 = 0;
    m_StaticFriction2 = 0;
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Waking again reuses the kit material, so shapes that hold it see the new values instead of
    // keeping a stale one.
    if (m_PxMaterial == nullptr)
    {
        if (PxPhysics* sdk = GetDynamicsSDK())
            m_PxMaterial = sdk->createMaterial(m_StaticFriction, m_DynamicFriction, ClampBounciness(m_Bounciness));
        if (m_PxMaterial == nullptr)
            ErrorStringWithInstanceID("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.", GetInstanceID());
    }
    // Needed after creation too, because createMaterial takes no combine modes.
    if (m_PxMaterial != nullptr)
        InitPxMaterial(nullptr);
    UpdateDefaultMaterial();
}

void PhysicMaterial::MainThreadCleanup()
{
    ReleasePxMaterial();
    Super::MainThreadCleanup();
}

void PhysicMaterial::ReleasePxMaterial()
{
    if (m_PxMaterial == nullptr)
        return;
    m_PxMaterial->release();
    // Clearing the pointer makes a second call harmless and stops later setters from touching the
    // released material.
    m_PxMaterial = nullptr;
}

// Pushes every field the kit knows into the target, or into this object's own kit material when
// the target is null. With neither it does nothing.
void PhysicMaterial::InitPxMaterial(PxMaterial* target) const
{
    PxMaterial* material = target != nullptr ? target : m_PxMaterial;
    if (material == nullptr)
        return;
    material->setDynamicFriction(m_DynamicFriction);
    material->setStaticFriction(m_StaticFriction);
    // Clamped here as well, since values from loading or LoadDesc have not passed through
    // SetBounciness.
    material->setRestitution(ClampBounciness(m_Bounciness));
    // The stored mode is already in the kit's numbering, so a plain cast is enough.
    material->setFrictionCombineMode(static_cast<PxCombineMode::Enum>(m_FrictionCombine));
    material->setRestitutionCombineMode(static_cast<PxCombineMode::Enum>(m_BounceCombine));
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager no material counts as the default.
    return manager != nullptr && manager->GetDefaultMaterial() == this;
}

void PhysicMaterial::UpdateDefaultMaterial() const
{
    if (IsDefaultMaterial())
        CopyMaterialToDefault();
}

void PhysicMaterial::ChangedMaterial()
{
    UpdateDefaultMaterial();
}

// The default is a kit material of its own held by PhysicsManager, so changes to this object must
// be copied into it. While there is none, this object's own kit material is refreshed instead.
void PhysicMaterial::CopyMaterialToDefault() const
{
    PxMaterial* target = PhysicsManager::GetDefaultPxMaterial();
    if (target == nullptr)
        target = m_PxMaterial;
    if (target != nullptr)
        InitPxMaterial(target);
}

float PhysicMaterial::CheckedFriction(float value, const char* field) const
{
    // Written as a test for good values so that NaN, which fails every comparison, is also logged
    // and replaced by 0.
    if (value >= 0)
        return value;
    ErrorString(Format("Physics material %s cannot have %s = %f", GetName(), field, value));
    return 0;
}

void PhysicMaterial::SetDynamicFriction(float friction)
{
    m_DynamicFriction = CheckedFriction(friction, "dynamicFriction");
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setDynamicFriction(m_DynamicFriction);
    UpdateDefaultMaterial();
}

void PhysicMaterial::SetStaticFriction(float friction)
{
    m_StaticFriction = CheckedFriction(friction, "staticFriction");
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setStaticFriction(m_StaticFriction);
    UpdateDefaultMaterial();
}

void PhysicMaterial::SetBounciness(float bounciness)
{
    // A value out of range is logged and then clamped rather than refused: 1.5 is stored as 1.
    if (bounciness < 0 || bounciness > 1)
    {
        ErrorString(Format("Physics material %s cannot have bounciness = %f", GetName(), bounciness));
        bounciness = ClampBounciness(bounciness);
    }
    m_Bounciness = bounciness;
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setRestitution(bounciness);
    UpdateDefaultMaterial();
}

// The kit material has no second friction: the second pair is stored and copied only,
// and never overwrites the first pair the solver uses.
void PhysicMaterial::SetDynamicFriction2(float friction)
{
    m_DynamicFriction2 = CheckedFriction(friction, "dynamicFriction2");
    UpdateDefaultMaterial();
}

void PhysicMaterial::SetStaticFriction2(float friction)
{
    m_StaticFriction2 = CheckedFriction(friction, "staticFriction2");
    UpdateDefaultMaterial();
}

void PhysicMaterial::SetFrictionDirection2(const Vector3f& direction)
{
    m_FrictionDirection2 = direction;
    UpdateDefaultMaterial();
}

int PhysicMaterial::GetFrictionCombine() const { return SwapMinimumAndMultiply(m_FrictionCombine); }

void PhysicMaterial::SetFrictionCombine(int mode)
{
    // Scripts pass their own numbering; the swap must happen before the value is stored or cast to
    // the kit's enum.
    m_FrictionCombine = SwapMinimumAndMultiply(mode);
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setFrictionCombineMode(static_cast<PxCombineMode::Enum>(m_FrictionCombine));
    UpdateDefaultMaterial();
}

int PhysicMaterial::GetBounceCombine() const { return SwapMinimumAndMultiply(m_BounceCombine); }

void PhysicMaterial::SetBounceCombine(int mode)
{
    m_BounceCombine = SwapMinimumAndMultiply(mode);
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setRestitutionCombineMode(static_cast<PxCombineMode::Enum>(m_BounceCombine));
    UpdateDefaultMaterial();
}

// Copies the raw fields, with the modes in the kit's numbering, so only LoadDesc should take them
// back without a swap.
void PhysicMaterial::DumpDesc(PhysicMaterialDesc& desc) const
{
    desc.frictionDirection2 = m_FrictionDirection2;
    desc.frictionCombine = m_FrictionCombine;
    desc.bounceCombine = m_BounceCombine;
    desc.dynamicFriction = m_DynamicFriction;
    desc.staticFriction = m_StaticFriction;
    desc.bounciness = m_Bounciness;
    desc.dynamicFriction2 = m_DynamicFriction2;
    desc.staticFriction2 = m_StaticFriction2;
}

// Changes the fields only; the caller must run AwakeFromLoad or InitPxMaterial afterwards for the
// kit to see them.
void PhysicMaterial::LoadDesc(const PhysicMaterialDesc& desc)
{
    m_FrictionDirection2 = desc.frictionDirection2;
    m_FrictionCombine = desc.frictionCombine;
    m_BounceCombine = desc.bounceCombine;
    m_DynamicFriction = desc.dynamicFriction;
    m_StaticFriction = desc.staticFriction;
    m_Bounciness = desc.bounciness;
    m_DynamicFriction2 = desc.dynamicFriction2;
    m_StaticFriction2 = desc.staticFriction2;
}

// Gives an owner its private copy, so that changing it leaves the shared material alone. A copy
// this owner already has is returned as it is, so repeated calls do not pile up copies; another
// owner's copy is copied again.
PhysicMaterial* PhysicMaterial::GetInstantiatedMaterial(PhysicMaterial* material, const Object& owner)
{
    const int ownerID = owner.GetInstanceID();
    if (material != nullptr && material->m_OwnerInstanceID == ownerID)
        return material;
    PhysicMaterial* copy = static_cast<PhysicMaterial*>(Object::Produce(kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Sets the defaults first; they are what a null material's instance keeps.
    copy->Reset();
    if (material == nullptr)
    {
        copy->SetName("Default (Instance)");
    }
    else
    {
        copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
        PhysicMaterialDesc desc;
        material->DumpDesc(desc);
        copy->LoadDesc(desc);
    }
    // The description does not carry the owner, so it is set here; without it the next call would
    // make yet another copy.
    copy->m_OwnerInstanceID = ownerID;
    // Must come after the fields are filled, because it creates the kit material from them.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    return copy;
}

PhysicMaterial* ResolvePhysicMaterial(const PPtr<PhysicMaterial>& reference)
{
    // An ID of 0 means that no material was assigned, and it is answered without resolving the
    // reference.
    if (reference.GetInstanceID() == 0)
        return nullptr;
    return reference;
}

void RegisterClass_PhysicMaterial()
{
    RegisterInitializeClassCallback(PhysicMaterial::kClassID, &PhysicMaterial::RegisterClass, &PhysicMaterial::InitializeClass, nullptr, []() {});
}
