/*
 * Answers whether a material or a property block has tree wind switched on, looking values up by
 * property names that are built once, on first use.
 */
#include "Runtime/Terrain/TreeWindUtility.h"

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"

Techne::FastPropertyName TreeWindName()
{
    static const Techne::FastPropertyName name("_Wind");
    return name;
}

bool MaterialAsksForWind(int materialInstanceID)
{
    static const Techne::FastPropertyName kWindQuality("_WindQuality");
    Orlim::Material* material = ResolveTerrainReference<Orlim::Material>(materialInstanceID);
    if (material == nullptr)
        return false;
    const OrlimPropertySheet::FloatMap& floats = material->GetSavedProperties().m_Floats;
    const OrlimPropertySheet::FloatMap::const_iterator found = floats.find(kWindQuality);
    // A property the material doesn't store counts as no wind, just like a missing material above.
    return found != floats.end() && found->second != 0.0f;
}

bool WindEnabledIn(const MaterialPropertyBlock& block)
{
    static const Techne::FastPropertyName kWindEnabled("_WindEnabled");
    const float* value = block.FindFloat(kWindEnabled);
    // The comparison is exact: an absent value or 0.5 counts as off.
    return value != nullptr && *value == 1.0f;
}
