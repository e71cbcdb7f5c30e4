#pragma once

// The physic material asset (class 134). Only its identity is here: colliders and
// the physics manager refer to it by reference. Until its own code is built such a
// reference never resolves, and the kit's default material is used.

#include "Runtime/BaseClasses/NamedObject.h"

namespace physx { class PxMaterial; }

class PhysicMaterial : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, 134)
public:
    PhysicMaterial(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// The material a reference names, or null while materials are not built or the
// reference does not resolve.
PhysicMaterial* ResolvePhysicMaterial(const PPtr<PhysicMaterial>& reference);
