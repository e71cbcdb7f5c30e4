// The native side of the script's static navigation queries and global settings.
#include "generated/common/modules/NavMeshBindings.h"

#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshAreas.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// Unit costs: only path calculation puts the global costs in, inside the manager.
dtQueryFilter FilterFor(int areaMask)
{
    dtQueryFilter filter;
    // Each area gets a cost, so the filter does not depend on the defaults of its constructor.
    for (int area = 0; area < DT_MAX_AREAS; ++area)
        filter.setAreaCost(area, 1.0f);
    // The script passes the mask as a signed number; -1 becomes 0xFFFFFFFF, which admits all
    // areas.
    filter.setAreaMask(static_cast<unsigned int>(areaMask));
    return filter;
}

// Copies the values bytewise into a new script array. T must therefore have the size and layout of
// klass's elements, as Vector3f and int have below. Empty input gives an array of length 0, not
// null, and skips the copy because there is no element 0 to take the address of.
template<class T>
MonoArray* ToScripting(MonoClass* klass, const dynamic_array<T>& values)
{
    MonoArray* array = scripting_array_new(klass, sizeof(T), values.size());
    if (!values.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

// Fills just those outputs whose pointer is given. Without a manager the triangulation stays
// empty, and the script receives empty arrays instead of null.
void TriangulateInto(MonoArray** vertices, MonoArray** indices, MonoArray** areas)
{
    Triangulation triangulation;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(triangulation);
    const CommonScriptingClasses& classes = GetScriptingManager().GetCommonClasses();
    if (vertices != nullptr)
        *vertices = ToScripting(classes.vector3, triangulation.vertices);
    if (indices != nullptr)
        *indices = ToScripting(mono_get_int32_class(), triangulation.indices);
    if (areas != nullptr)
        *areas = ToScripting(mono_get_int32_class(), triangulation.areas);
}
}

// The hit is invalidated before the manager is looked up, so the script gets a defined hit even
// when there is no navigation manager and the answer is false.
ScriptingBool NavMesh_CUSTOM_INTERNAL_CALL_Raycast(const Vector3f& sourcePosition, const Vector3f& targetPosition, NavMeshHit& hit, int areaMask)
{
    InvalidateNavMeshHit(hit);
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->Raycast(hit, sourcePosition, targetPosition, FilterFor(areaMask));
}

// The path is checked before the manager, so a path without its native side raises an exception
// even when no manager exists. With a path but no manager the answer is false and the path is left
// as it was. A result above 0 from the manager counts as success.
ScriptingBool NavMesh_CUSTOM_INTERNAL_CALL_CalculatePathInternal(const Vector3f& sourcePosition, const Vector3f& targetPosition, int areaMask, MonoObject* path)
{
    ScriptingObjectWithIntPtrField<NavMeshPath> holder{path};
    NavMeshPath* native = holder.GetPtr();
    if (native == nullptr)
    {
        Scripting::RaiseNullException("path");
        return false;
    }
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->CalculatePolygonPath(*native, sourcePosition, targetPosition, FilterFor(areaMask)) > 0;
}

ScriptingBool NavMesh_CUSTOM_INTERNAL_CALL_FindClosestEdge(const Vector3f& sourcePosition, NavMeshHit& hit, int areaMask)
{
    InvalidateNavMeshHit(hit);
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->DistanceToEdge(hit, sourcePosition, FilterFor(areaMask));
}

// The distance comes before the mask in the script's call but last in the manager's, after the
// filter.
ScriptingBool NavMesh_CUSTOM_INTERNAL_CALL_SamplePosition(const Vector3f& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask)
{
    InvalidateNavMeshHit(hit);
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->SamplePosition(hit, sourcePosition, FilterFor(areaMask), maxDistance);
}

// The cost is dropped if the area table does not exist; nothing is stored for later.
void NavMesh_CUSTOM_SetAreaCost(int areaIndex, float cost)
{
    if (NavMeshAreas* areas = GetNavMeshAreasPtr())
        areas->SetAreaCost(static_cast<unsigned int>(areaIndex), cost);
}

float NavMesh_CUSTOM_GetAreaCost(int areaIndex)
{
    NavMeshAreas* areas = GetNavMeshAreasPtr();
    // 1.0 is the neutral cost, the same value that FilterFor gives each area.
    return areas != nullptr ? areas->GetAreaCost(static_cast<unsigned int>(areaIndex)) : 1.0f;
}

int NavMesh_CUSTOM_GetAreaFromName(ICallString areaName)
{
    NavMeshAreas* areas = GetNavMeshAreasPtr();
    // -1 can be told from a real area, since area indices start at 0.
    return areas != nullptr ? areas->GetAreaFromName(areaName.AsUTF8()) : -1;
}

// The layer calls go straight to the area calls and so share their table and fallbacks: a cost set
// for layer 3 is read back as the cost of area 3.
void NavMesh_CUSTOM_SetLayerCost(int layer, float cost) { NavMesh_CUSTOM_SetAreaCost(layer, cost); }
float NavMesh_CUSTOM_GetLayerCost(int layer) { return NavMesh_CUSTOM_GetAreaCost(layer); }
int NavMesh_CUSTOM_GetNavMeshLayerFromName(ICallString layerName) { return NavMesh_CUSTOM_GetAreaFromName(layerName); }

void NavMesh_CUSTOM_TriangulateInternal(MonoArray** vertices, MonoArray** indices, MonoArray** areas)
{
    TriangulateInto(vertices, indices, areas);
}

// Same vertices and indices as the call above; the null pointer leaves out the area array.
void NavMesh_CUSTOM_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    TriangulateInto(vertices, indices, nullptr);
}

void NavMesh_CUSTOM_AddOffMeshLinks() {}
void NavMesh_CUSTOM_RestoreNavMesh() {}

// Without a manager the new value is lost, and the getter below answers 0 rather than the value
// just set.
void NavMesh_CUSTOM_SetAvoidancePredictionTime(float t)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAvoidancePredictionTime(t);
}

float NavMesh_CUSTOM_GetAvoidancePredictionTime()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetAvoidancePredictionTime() : 0.0f;
}

void NavMesh_CUSTOM_SetPathfindingIterationsPerFrame(int iter)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetPathfindingIterationsPerFrame(iter);
}

// 0 stands for a missing manager here, as in the prediction time getter.
int NavMesh_CUSTOM_GetPathfindingIterationsPerFrame()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetPathfindingIterationsPerFrame() : 0;
}
