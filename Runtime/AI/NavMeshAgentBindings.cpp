// The native side of the script's navigation agent.
#include "generated/common/modules/NavMeshAgentBindings.h"

#include "Runtime/AI/Internal/NavMeshPath.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<NavMeshAgent> AgentArg;
typedef ScriptingObjectWithIntPtrField<NavMeshPath> PathArg;

// A missing path is refused before the receiver is looked at; a path whose native
// side is gone answers as every path call does.
NavMeshPath* PathOrRaise(PathArg path)
{
    if (Scripting::RaiseIfNull(path.GetScriptingObject()))
        return nullptr;
    NavMeshPath* native = path.GetPtr();
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    return native;
}
}

OffMeshLinkData NavMeshAgent_CUSTOM_GetCurrentOffMeshLinkDataInternal(AgentArg self)
{
    OffMeshLinkData data = {};
    ORLIM_SELF_OR_RETURN(agent, self, data)
    agent->GetCurrentOffMeshLinkData(data);
    return data;
}

OffMeshLinkData NavMeshAgent_CUSTOM_GetNextOffMeshLinkDataInternal(AgentArg self)
{
    OffMeshLinkData data = {};
    ORLIM_SELF_OR_RETURN(agent, self, data)
    agent->GetNextOffMeshLinkData(data);
    return data;
}

ScriptingBool NavMeshAgent_CUSTOM_SetPath(AgentArg self, PathArg path)
{
    NavMeshPath* native = PathOrRaise(path);
    if (native == nullptr)
        return false;
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->SetPath(*native);
}

void NavMeshAgent_CUSTOM_CopyPathTo(AgentArg self, PathArg path)
{
    NavMeshPath* native = PathOrRaise(path);
    if (native == nullptr)
        return;
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->CopyPath(*native);
}

ScriptingBool NavMeshAgent_CUSTOM_INTERNAL_CALL_CalculatePathInternal(AgentArg self, const Vector3f& targetPosition, PathArg path)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    NavMeshPath* native = PathOrRaise(path);
    return native != nullptr && agent->CalculatePolygonPath(targetPosition, *native) > 0;
}

// The old names of the area calls.
