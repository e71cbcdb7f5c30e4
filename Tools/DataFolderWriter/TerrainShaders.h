#pragma once

// The shaders the terrain engine finds by name, as a game that draws terrains carries them:
// unlit, in the shader language with GLSL programs for the legacy device.

#include <string>
#include <vector>

struct TerrainShaderSource
{
    const char* name;
    std::string source;
};

extern const char* const kTerrainFirstPassShaderName;
extern const char* const kTerrainAddPassShaderName;
extern const char* const kTerrainBaseMapShaderName;
extern const char* const kTerrainGrassShaderName;

// The splat shaders: the add pass and the base map before the first pass, whose source
// names them as its dependencies (found by name when it is read).
const std::vector<TerrainShaderSource>& GetTerrainSplatShaderSources();
// The detail shaders of the three render modes, each drawing its atlas texture.
const std::vector<TerrainShaderSource>& GetTerrainDetailShaderSources();
// Far trees as quads cut from the imposter texture.
const TerrainShaderSource& GetTerrainBillboardTreeShaderSource();
// All of them, in an order that may be read one by one.
std::vector<TerrainShaderSource> GetTerrainEngineShaderSources();
