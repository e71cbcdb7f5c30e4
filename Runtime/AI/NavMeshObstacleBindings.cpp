// The native side of the script's navigation obstacle.
#include "generated/common/modules/NavMeshObstacleBindings.h"

#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

typedef ReadOnlyScriptingObjectOfType<NavMeshObstacle> ObstacleArg;

float NavMeshObstacle_Get_Custom_PropHeight(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self, 0.0f)
    return obstacle->GetHeight();
}

void NavMeshObstacle_Set_Custom_PropHeight(ObstacleArg self, float value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetHeight(value);
}

float NavMeshObstacle_Get_Custom_PropRadius(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self, 0.0f)
    return obstacle->GetRadius();
}

void NavMeshObstacle_Set_Custom_PropRadius(ObstacleArg self, float value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetRadius(value);
}

void NavMeshObstacle_CUSTOM_INTERNAL_get_velocity(ObstacleArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    value = obstacle->GetVelocity();
}

void NavMeshObstacle_CUSTOM_INTERNAL_set_velocity(ObstacleArg self, const Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetVelocity(value);
}

ScriptingBool NavMeshObstacle_Get_Custom_PropCarving(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self, 0)
    return obstacle->GetCarving();
}

void NavMeshObstacle_Set_Custom_PropCarving(ObstacleArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetCarving(value != 0);
}

ScriptingBool NavMeshObstacle_Get_Custom_PropCarveOnlyStationary(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self, 0)
    return obstacle->GetCarveOnlyStationary();
}

void NavMeshObstacle_Set_Custom_PropCarveOnlyStationary(ObstacleArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetCarveOnlyStationary(value != 0);
}

float NavMeshObstacle_Get_Custom_PropCarvingMoveThreshold(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self, 0.0f)
    return obstacle->GetMoveThreshold();
}

void NavMeshObstacle_Set_Custom_PropCarvingMoveThreshold(ObstacleArg self, float value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetMoveThreshold(value);
}

float NavMeshObstacle_Get_Custom_PropCarvingTimeToStationary(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self, 0.0f)
    return obstacle->GetTimeToStationary();
}

void NavMeshObstacle_Set_Custom_PropCarvingTimeToStationary(ObstacleArg self, float value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetTimeToStationary(value);
}

int NavMeshObstacle_Get_Custom_PropShape(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self, 0)
    return obstacle->GetShape();
}

void NavMeshObstacle_Set_Custom_PropShape(ObstacleArg self, int value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetShape(value);
}

void NavMeshObstacle_CUSTOM_INTERNAL_get_center(ObstacleArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    value = obstacle->GetCenter();
}

void NavMeshObstacle_CUSTOM_INTERNAL_set_center(ObstacleArg self, const Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetCenter(value);
}

void NavMeshObstacle_CUSTOM_INTERNAL_get_size(ObstacleArg self, Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    value = obstacle->GetSize();
}

void NavMeshObstacle_CUSTOM_INTERNAL_set_size(ObstacleArg self, const Vector3f& value)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->SetSize(value);
}

void NavMeshObstacle_CUSTOM_FitExtents(ObstacleArg self)
{
    ORLIM_SELF_OR_RETURN(obstacle, self)
    obstacle->FitExtents();
}
