#pragma once

// What the terrain's parts share about the objects they reference and create.

#include "Runtime/BaseClasses/PPtr.h"

// Objects the terrain makes at run time: hidden and never saved.
const int kTerrainRuntimeHideFlags = 61;

// The referenced object when it is of class T (or derived), else null; loads it
// when it is not in memory.
template<class T> T* ResolveTerrainReference(int instanceID)
{
    Object* object = PPtrDereference(instanceID);
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// The object when it is of class T (or derived), else null.
template<class T> T* TerrainObjectAs(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}
