/*
 * Provides the RuntimeUndo calls as empty functions that ignore their arguments. They are
 * registered all the same, so that scripts calling them find a native function; Mono throws when
 * an internal call has none.
 */
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

// The player keeps no undo history.
namespace
{
    void RuntimeUndo_CUSTOM_SetTransformParent(MonoObject*, MonoObject*, ICallString) {}
    void RuntimeUndo_CUSTOM_RecordObject(MonoObject*, ICallString) {}
    void RuntimeUndo_CUSTOM_RecordObjects(MonoArray*, ICallString) {}
}

#define ORLIM_RUNTIMEUNDO_ICALLS(ICALL)                                                      \
    ICALL("OrlimEngine.RuntimeUndo::SetTransformParent", RuntimeUndo_CUSTOM_SetTransformParent) \
    ICALL("OrlimEngine.RuntimeUndo::RecordObject", RuntimeUndo_CUSTOM_RecordObject)          \
    ICALL("OrlimEngine.RuntimeUndo::RecordObjects", RuntimeUndo_CUSTOM_RecordObjects)

ORLIM_DEFINE_BINDINGS_GROUP(RuntimeUndo, ORLIM_RUNTIMEUNDO_ICALLS)
