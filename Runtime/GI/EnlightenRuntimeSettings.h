#pragma once

// What the realtime GI runtime reads of the scene's lightmap settings, each part absent
// while there are none, and the sorted GUID lists it keeps.

#include <algorithm>
#include "PlatformLayer/Enlighten/EnlightenRuntime.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace gi
{
    inline const GISettings* SceneGISettings()
    {
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        return settings != nullptr ? &settings->GetGISettings() : nullptr;
    }

    inline bool RealtimeLightmapsOn()
    {
        const GISettings* settings = SceneGISettings();
        return settings != nullptr && settings->m_EnableRealtimeLightmaps;
    }

    // Baked lightmaps count as on without settings.
    inline bool BakedLightmapsOn()
    {
        const GISettings* settings = SceneGISettings();
        return settings == nullptr || settings->m_EnableBakedLightmaps;
    }

    inline LightProbes* SceneLightProbes()
    {
        LightmapSettings* settings = GetLightmapSettingsPtr();
        return settings != nullptr ? settings->GetLightProbes() : nullptr;
    }

    inline const EnlightenSceneMapping* SceneMapping()
    {
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
    }

    // Keeps the list sorted; a GUID already there is not added again.
    inline void InsertSortedGuid(dynamic_array<Geo::GeoGuid>& guids, const Geo::GeoGuid& guid)
    {
        Geo::GeoGuid* at = std::lower_bound(guids.begin(), guids.end(), guid);
        if (at == guids.end() || *at != guid)
            guids.insert(at, guid);
    }
}
