// The native side of the script's navigation obstacle.
#include "generated/common/modules/NavMeshObstacleBindings.h"

#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

typedef ReadOnlyScriptingObjectOfType<NavMeshObstacle> ObstacleArg;
