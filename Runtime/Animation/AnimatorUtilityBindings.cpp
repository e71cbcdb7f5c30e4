// The animator utility's script calls: hierarchy optimisation with the exposed paths
// a script names (a null array exposes nothing), and its undoing.
#include "generated/common/modules/AnimatorUtilityBindings.h"

#include <string>
#include <vector>
#include "Runtime/Animation/OptimizeTransformHierarchy.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

void AnimatorUtility_CUSTOM_OptimizeTransformHierarchy(ReadOnlyScriptingObjectOfType<Orlim::GameObject> go, MonoArray* exposedTransforms)
{
    std::vector<std::string> names;
    const uintptr_t count = scripting_array_length_safe(exposedTransforms);
    names.reserve(count);
    for (uintptr_t i = 0; i < count; ++i)
        names.push_back(scripting_cpp_string_for(Scripting::GetScriptingArrayStringElementNoRefImpl(exposedTransforms, int(i))));
    ORLIM_SELF_OR_RETURN(gameObject, go)
    OptimizeTransformHierarchy(*gameObject, names.empty() ? nullptr : names.data(), unsigned(names.size()));
}

void AnimatorUtility_CUSTOM_DeoptimizeTransformHierarchy(ReadOnlyScriptingObjectOfType<Orlim::GameObject> go)
{
    ORLIM_SELF_OR_RETURN(gameObject, go)
    DeoptimizeTransformHierarchy(*gameObject);
}
