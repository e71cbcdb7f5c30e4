// The terrain and tree calls that convert lightmap indices, colours and references,
// look up reflection probes or reach the terrain manager; the rest forward through
// the call list.
#include "generated/common/modules/TerrainsBindings.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Export/ModuleBindingForwards.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Export/ReflectionProbeBlendListBindingHelpers.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tree.h"

namespace
{
    // Each binding on a terrain or tree resolves its receiver with ORLIM_SELF_OR_RETURN before
    // using it, and the macro's last argument is what the caller gets when that fails; setters
    // leave it out because they return nothing. Properties that refer to other objects cross as
    // instance IDs repacked in a PPtr, so the types on the two sides need not match.
    typedef ReadOnlyScriptingObjectOfType<Terrain> TerrainArg;

    // Each channel clamped to 0..1, scaled and rounded half up.
    uint8_t ColorChannelToByte(float channel)
    {
        // The clamp has to come before the cast, because converting a float outside the byte's
        // range is undefined. 0.5 gives 127.5 + 0.5 = 128; 1.0 gives 255.5, which truncates to
        // 255.
        return uint8_t(std::min(std::max(channel, 0.0f), 1.0f) * 255.0f + 0.5f);
    }
}

MonoObject* Terrain_Get_Custom_PropTerrainData(TerrainArg self)
{
    ORLIM_SELF_OR_RETURN(terrain, self, nullptr)
    return PPtrToScriptingWrapper(PPtr<Object>(terrain->GetTerrainDataReference().GetInstanceID()));
}

void Terrain_Set_Custom_PropTerrainData(TerrainArg self, ReadOnlyScriptingObjectOfType<TerrainData> value)
{
    // Only the instance ID of the script's reference is used, so this function never dereferences
    // the terrain data itself.
    ORLIM_SELF_OR_RETURN(terrain, self)
    terrain->SetTerrainData(PPtr<TerrainData>(ScriptingObjectToPPtr(value.GetScriptingObject()).GetInstanceID()));
}

float Terrain_Get_Custom_PropDetailObjectDensity(TerrainArg self)
{
    ORLIM_SELF_OR_RETURN(terrain, self, 0.0f)
    return terrain->m_DetailObjectDensity;
}

int Terrain_Get_Custom_PropLightmapIndex(TerrainArg self)
{
    ORLIM_SELF_OR_RETURN(terrain, self, 0)
    const int index = terrain->GetLightmapIndex(kStaticLightmap);
    // The all-ones 16-bit index reaches scripts as -1; every other index passes through unchanged.
    return index == 0xFFFF ? -1 : index;
}

void Terrain_Set_Custom_PropLightmapIndex(TerrainArg self, int value)
{
    ORLIM_SELF_OR_RETURN(terrain, self)
    terrain->SetLightmapIndex(value, kStaticLightmap);
}

void Terrain_CUSTOM_GetClosestReflectionProbesInternal(TerrainArg self, MonoObject* result)
{
    // The registry first: a dead receiver still raises after it.
    ReflectionProbes* probes = GetReflectionProbesPtr();
    ORLIM_SELF_OR_RETURN(terrain, self)
    if (!IsReflectionProbeBlendList(result))
        return;
    // Taken only after both checks, since it needs a live terrain and is of no use without a list
    // to fill.
    const AABB bounds = terrain->GetWorldAABB();
    dynamic_array<ReflectionProbeBlendInfo> found(kMemTempAlloc);
    // Without a registry the search is skipped but the store below still runs, with an empty
    // result.
    if (probes != nullptr)
        probes->GetClosestProbes(bounds, nullptr, terrain->m_ReflectionProbeUsage, found);
    StoreReflectionProbeBlendList(result, found);
}

MonoObject* Terrain_Get_Custom_PropMaterialTemplate(TerrainArg self)
{
    ORLIM_SELF_OR_RETURN(terrain, self, nullptr)
    return PPtrToScriptingWrapper(PPtr<Object>(terrain->GetMaterialTemplate().GetInstanceID()));
}

void Terrain_Set_Custom_PropMaterialTemplate(TerrainArg self, ReadOnlyScriptingObjectOfType<Orlim::Material> value)
{
    ORLIM_SELF_OR_RETURN(terrain, self)
    terrain->SetMaterialTemplate(PPtr<Orlim::Material>(ScriptingObjectToPPtr(value.GetScriptingObject()).GetInstanceID()));
}

void Terrain_CUSTOM_INTERNAL_get_legacySpecular(TerrainArg self, ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(terrain, self)
    const ColorRGBA32& stored = terrain->GetLegacySpecular();
    // Dividing by 255 is undone by the setter's scaling and rounding: a stored 128 reads as about
    // 0.502 and is written back as 128.
    value = ColorRGBAf(stored.r / 255.0f, stored.g / 255.0f, stored.b / 255.0f, stored.a / 255.0f);
}

void Terrain_CUSTOM_INTERNAL_set_legacySpecular(TerrainArg self, const ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(terrain, self)
    terrain->SetLegacySpecular(
        ColorRGBA32(ColorChannelToByte(value.r), ColorChannelToByte(value.g), ColorChannelToByte(value.b), ColorChannelToByte(value.a)));
}

MonoObject* Terrain_Get_Custom_PropActiveTerrain()
{
    TerrainManager* manager = GetTerrainManager();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->GetActiveTerrain()) : nullptr;
}

MonoArray* Terrain_Get_Custom_PropActiveTerrains()
{
    TerrainManager* manager = GetTerrainManager();
    // Looked up before the manager is tested because the empty array returned without a manager
    // needs its element class too.
    MonoClass* terrainClass = GetScriptingManager().ClassIDToScriptingClass(ClassID(Terrain));
    if (manager == nullptr)
        return CreateScriptingObjectArray(nullptr, 0, terrainClass);
    const dynamic_array<Terrain*>& terrains = manager->GetActiveTerrains();
    // The array helper takes Object pointers, and an array of Terrain pointers can't stand in for
    // one, so each pointer is converted into a temporary copy that is needed only until the script
    // array is built.
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.assign(terrains.begin(), terrains.end());
    return CreateScriptingObjectArray(objects.data(), int(objects.size()), terrainClass);
}

MonoObject* Terrain_CUSTOM_CreateTerrainGameObject(ReadOnlyScriptingObjectOfType<TerrainData> assignTerrain)
{
    TerrainManager* manager = GetTerrainManager();
    if (manager == nullptr)
        return nullptr;
    // Here the data is resolved to a native pointer, unlike in the property setters, which pass on
    // an ID.
    return Scripting::ScriptingWrapperFor(manager->CreateTerrainGameObject(assignTerrain.GetPtr()));
}

MonoObject* Tree_Get_Custom_PropData(ReadOnlyScriptingObjectOfType<Tree> self)
{
    ORLIM_SELF_OR_RETURN(tree, self, nullptr)
    return PPtrToScriptingWrapper(PPtr<Object>(tree->GetTreeData().GetInstanceID()));
}

void Tree_Set_Custom_PropData(ReadOnlyScriptingObjectOfType<Tree> self, ReadOnlyScriptingObjectOfType<ScriptableObject> value)
{
    // The script side hands over a ScriptableObject while the tree takes a PPtr of another type;
    // going through the instance ID changes the pointer's type without casting the object.
    ORLIM_SELF_OR_RETURN(tree, self)
    tree->SetTreeData(PPtr<VezeVezozazuv>(ScriptingObjectToPPtr(value.GetScriptingObject()).GetInstanceID()));
}
