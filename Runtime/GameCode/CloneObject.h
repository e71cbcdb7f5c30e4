#pragma once

// Copies an object at run time: a single asset-like object, or, for a game object
// or a component, the whole hierarchy below its game object. References inside
// the copied set are redirected to the copies; references out of it are kept.

#include <utility>
#include <vector>
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

class Object;
class Vector3f;
class Quaternionf;

// Sorted by source instance ID: (source, clone).
typedef std::vector<std::pair<int, int> > TempRemapTable;

class RemapFunctorTempRemapTable : public PPtrRemapFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int GenerateInstanceID(int instanceID, int metaFlags) override;

private:
    const TempRemapTable& m_Table;
};

Object* CloneObject(Object& object);
Object* InstantiateObject(Object& object, const Vector3f& position, const Quaternionf& rotation);
// Copies and places without waking; the caller wakes the clones with AwakeAndActivateClonedObjects.
Object* InstantiateObject(Object& object, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& remap);
void AwakeAndActivateClonedObjects(const TempRemapTable& remap);
