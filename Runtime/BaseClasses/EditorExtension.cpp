/*
 * Implements the class record of EditorExtension, a non-abstract class, and records its register
 * callback with the class registry.
 */
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(EditorExtension, false)

void RegisterClass_EditorExtension()
{
    RegisterInitializeClassCallback(EditorExtension::GetClassIDStatic(), &EditorExtension::RegisterClass, nullptr, nullptr, nullptr);
}
