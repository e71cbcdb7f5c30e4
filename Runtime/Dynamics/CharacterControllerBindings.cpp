// The script calls of character controllers.
#include "generated/common/modules/NewDynamicsBindings.h"

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/QueryBindingHelpers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"

// Fixes the names controller and self, so a script call passes ORLIM_SELF_OR_RETURN only the
// remaining arguments.
#define ORLIM_CONTROLLER_OR_RETURN(...) ORLIM_SELF_OR_RETURN(controller, self, __VA_ARGS__)
