// The script calls of terrain colliders.
#include "generated/common/modules/TerrainPhysicsBindings.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

// A null script object is passed on as instance ID 0. SetTerrainData rebuilds the collider only if
// the ID differs from the stored one.
void TerrainCollider_Set_Custom_PropTerrainData(ReadOnlyScriptingObjectOfType<TerrainCollider> self, ReadOnlyScriptingObjectOfType<TerrainData> value)
{
    ORLIM_SELF_OR_RETURN(collider, self)
    collider->SetTerrainData(value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0);
}
