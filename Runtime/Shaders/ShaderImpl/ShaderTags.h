#pragma once

// Tag keys and values of sub-shaders and passes as small integer ids, from one
// case-insensitive registry. Ids 0 to 11 are fixed; code tests those directly.

#include <map>

namespace shadertag
{
    enum
    {
        kLightMode = 0,
        kShadowCaster = 1,
        kShadowCollector = 2,
        kVertex = 3,
        kVertexLM = 4,
        kVertexLMRGBM = 5,
        kTrue = 6,
        kQueue = 7,
        kRequireOptions = 8,
        kForceNoShadowCasting = 9,
        kIgnoreProjector = 10,
        kShadowSupport = 11,
        kPredefinedTagCount = 12,
    };

    void Initialize();
    void Cleanup();
    int GetShaderTagID(const char* text);
    const char* GetShaderTagName(int id);
}

// Key id to value id.
typedef std::map<int, int> ShaderTagMap;
