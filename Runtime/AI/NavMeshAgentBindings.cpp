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

ScriptingBool NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination(AgentArg self, const Vector3f& target)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->SetDestination(target);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_destination(AgentArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    value = agent->GetDestination();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_destination(AgentArg self, const Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetDestination(value);
}

float NavMeshAgent_Get_Custom_PropStoppingDistance(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetStoppingDistance();
}

void NavMeshAgent_Set_Custom_PropStoppingDistance(AgentArg self, float value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetStoppingDistance(value);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_velocity(AgentArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    value = agent->GetVelocity();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_velocity(AgentArg self, const Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetVelocity(value);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_nextPosition(AgentArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    value = agent->GetPosition();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_nextPosition(AgentArg self, const Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetPosition(value);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_steeringTarget(AgentArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    value = agent->GetSteeringTarget();
}

void NavMeshAgent_CUSTOM_INTERNAL_get_desiredVelocity(AgentArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    value = agent->GetDesiredVelocity();
}

float NavMeshAgent_Get_Custom_PropRemainingDistance(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetRemainingDistance();
}

float NavMeshAgent_Get_Custom_PropBaseOffset(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetBaseOffset();
}

void NavMeshAgent_Set_Custom_PropBaseOffset(AgentArg self, float value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetBaseOffset(value);
}

ScriptingBool NavMeshAgent_Get_Custom_PropIsOnOffMeshLink(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->IsOnOffMeshLink();
}

void NavMeshAgent_CUSTOM_ActivateCurrentOffMeshLink(AgentArg self, ScriptingBool activated)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->ActivateCurrentOffMeshLink(activated != 0);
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

void NavMeshAgent_CUSTOM_CompleteOffMeshLink(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->CompleteOffMeshLink();
}

ScriptingBool NavMeshAgent_Get_Custom_PropAutoTraverseOffMeshLink(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->GetAutoTraverseOffMeshLink();
}

void NavMeshAgent_Set_Custom_PropAutoTraverseOffMeshLink(AgentArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAutoTraverseOffMeshLink(value != 0);
}

ScriptingBool NavMeshAgent_Get_Custom_PropAutoBraking(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->GetAutoBraking();
}

void NavMeshAgent_Set_Custom_PropAutoBraking(AgentArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAutoBraking(value != 0);
}

ScriptingBool NavMeshAgent_Get_Custom_PropAutoRepath(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->GetAutoRepath();
}

void NavMeshAgent_Set_Custom_PropAutoRepath(AgentArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAutoRepath(value != 0);
}

ScriptingBool NavMeshAgent_Get_Custom_PropHasPath(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->HasPath();
}

ScriptingBool NavMeshAgent_Get_Custom_PropPathPending(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->PathPending();
}

ScriptingBool NavMeshAgent_Get_Custom_PropIsPathStale(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->IsPathStale();
}

int NavMeshAgent_Get_Custom_PropPathStatus(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0)
    return agent->GetPathStatus();
}

void NavMeshAgent_CUSTOM_INTERNAL_get_pathEndPosition(AgentArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    value = agent->GetEndPositionOfCurrentPath();
}

ScriptingBool NavMeshAgent_CUSTOM_INTERNAL_CALL_Warp(AgentArg self, const Vector3f& newPosition)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->Warp(newPosition);
}

void NavMeshAgent_CUSTOM_INTERNAL_CALL_Move(AgentArg self, const Vector3f& offset)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->Move(offset);
}

void NavMeshAgent_CUSTOM_StopInternal(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->Stop();
}

void NavMeshAgent_CUSTOM_Resume(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->Resume();
}

void NavMeshAgent_CUSTOM_ResetPath(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->ResetPath();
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

ScriptingBool NavMeshAgent_CUSTOM_FindClosestEdge(AgentArg self, NavMeshHit& hit)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->DistanceToEdge(hit);
}

ScriptingBool NavMeshAgent_CUSTOM_INTERNAL_CALL_Raycast(AgentArg self, const Vector3f& targetPosition, NavMeshHit& hit)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->Raycast(targetPosition, hit);
}

ScriptingBool NavMeshAgent_CUSTOM_INTERNAL_CALL_CalculatePathInternal(AgentArg self, const Vector3f& targetPosition, PathArg path)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    NavMeshPath* native = PathOrRaise(path);
    return native != nullptr && agent->CalculatePolygonPath(targetPosition, *native) > 0;
}

ScriptingBool NavMeshAgent_CUSTOM_SamplePathPosition(AgentArg self, int areaMask, float maxDistance, NavMeshHit& hit)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->SamplePathPosition(static_cast<uint32_t>(areaMask), maxDistance, hit);
}

void NavMeshAgent_CUSTOM_SetAreaCost(AgentArg self, int areaIndex, float areaCost)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAreaCost(static_cast<unsigned int>(areaIndex), areaCost);
}

float NavMeshAgent_CUSTOM_GetAreaCost(AgentArg self, int areaIndex)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetAreaCost(static_cast<unsigned int>(areaIndex));
}

// The old names of the area calls.
void NavMeshAgent_CUSTOM_SetLayerCost(AgentArg self, int layer, float cost) { NavMeshAgent_CUSTOM_SetAreaCost(self, layer, cost); }
float NavMeshAgent_CUSTOM_GetLayerCost(AgentArg self, int layer) { return NavMeshAgent_CUSTOM_GetAreaCost(self, layer); }

int NavMeshAgent_Get_Custom_PropAreaMask(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0)
    return int(agent->GetAreaMask());
}

void NavMeshAgent_Set_Custom_PropAreaMask(AgentArg self, int value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAreaMask(static_cast<uint32_t>(value));
}

int NavMeshAgent_Get_Custom_PropWalkableMask(AgentArg self) { return NavMeshAgent_Get_Custom_PropAreaMask(self); }
void NavMeshAgent_Set_Custom_PropWalkableMask(AgentArg self, int value) { NavMeshAgent_Set_Custom_PropAreaMask(self, value); }

float NavMeshAgent_Get_Custom_PropSpeed(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetSpeed();
}

void NavMeshAgent_Set_Custom_PropSpeed(AgentArg self, float value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetSpeed(value);
}

float NavMeshAgent_Get_Custom_PropAngularSpeed(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetAngularSpeed();
}

void NavMeshAgent_Set_Custom_PropAngularSpeed(AgentArg self, float value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAngularSpeed(value);
}

float NavMeshAgent_Get_Custom_PropAcceleration(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetAcceleration();
}

void NavMeshAgent_Set_Custom_PropAcceleration(AgentArg self, float value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAcceleration(value);
}

ScriptingBool NavMeshAgent_Get_Custom_PropUpdatePosition(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->GetUpdatePosition();
}

void NavMeshAgent_Set_Custom_PropUpdatePosition(AgentArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetUpdatePosition(value != 0);
}

ScriptingBool NavMeshAgent_Get_Custom_PropUpdateRotation(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->GetUpdateRotation();
}

void NavMeshAgent_Set_Custom_PropUpdateRotation(AgentArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetUpdateRotation(value != 0);
}

float NavMeshAgent_Get_Custom_PropRadius(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetRadius();
}

void NavMeshAgent_Set_Custom_PropRadius(AgentArg self, float value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetRadius(value);
}

float NavMeshAgent_Get_Custom_PropHeight(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0.0f)
    return agent->GetHeight();
}

void NavMeshAgent_Set_Custom_PropHeight(AgentArg self, float value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetHeight(value);
}

int NavMeshAgent_Get_Custom_PropObstacleAvoidanceType(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0)
    return agent->GetObstacleAvoidanceType();
}

void NavMeshAgent_Set_Custom_PropObstacleAvoidanceType(AgentArg self, int value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetObstacleAvoidanceType(value);
}

int NavMeshAgent_Get_Custom_PropAvoidancePriority(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, 0)
    return agent->GetAvoidancePriority();
}

void NavMeshAgent_Set_Custom_PropAvoidancePriority(AgentArg self, int value)
{
    ORLIM_SELF_OR_RETURN(agent, self)
    agent->SetAvoidancePriority(value);
}

ScriptingBool NavMeshAgent_Get_Custom_PropIsOnNavMesh(AgentArg self)
{
    ORLIM_SELF_OR_RETURN(agent, self, false)
    return agent->IsOnNavMesh();
}
