#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/TerrainDataWriter.h"
#include "Tools/DataFolderWriter/TerrainShaders.h"
#include "Tools/DataFolderWriter/TextureWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // A layer's texture: a checker of its two colours, repeated, by nearest texel and with
    // no smaller levels, so that every pixel shows one of the two at any distance.
    Texture2D* AddLayerTexture(DataFolderWriter& writer, int scene, int layer)
    {
        TextureDescription texture;
        texture.name = "Terrain Layer " + std::to_string(layer);
        texture.width = texture.height = 2;
        texture.wrapMode = 0;
        texture.filterMode = 0;
        for (int y = 0; y < texture.height; ++y)
            for (int x = 0; x < texture.width; ++x)
            {
                const float* color = SampleView::kTerrainLayerColors[layer][(x + y) % 2];
                for (int channel = 0; channel < 4; ++channel)
                    texture.pixels.push_back(uint8_t(std::lround((channel < 3 ? color[channel] : 1.0f) * 255.0f)));
            }
        return TextureWriter(writer, scene).AddTexture(texture);
    }
}

Shader* AddNamedShader(DataFolderWriter& writer, int scene, const char* name, const std::string& source)
{
    Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
    if (shader == nullptr)
        return nullptr;
    shader->SetScriptDontDirty(WithGLCorePrograms(source));
    writer.AddSharedAsset(scene, *shader);
    writer.AddNamedShader(name, *shader);
    return shader;
}

bool AddTerrain(DataFolderWriter& writer, int scene)
{
    using namespace SampleView;
    const std::vector<TerrainShaderSource>& splatShaders = GetTerrainSplatShaderSources();
    Shader* addPass = AddNamedShader(writer, scene, splatShaders[0].name, splatShaders[0].source);
    Shader* baseMap = AddNamedShader(writer, scene, splatShaders[1].name, splatShaders[1].source);
    // The terrain's grass renderer looks for the shaders of every render mode; the grass's
    // own comes with the trees.
    for (const TerrainShaderSource& details : GetTerrainDetailShaderSources())
        if (details.name != std::string(kTerrainGrassShaderName) && AddNamedShader(writer, scene, details.name, details.source) == nullptr)
            return false;
    Shader* firstPass = AddNamedShader(writer, scene, splatShaders[2].name, splatShaders[2].source);
    if (addPass == nullptr || baseMap == nullptr || firstPass == nullptr)
        return false;
    // As a build stores them: the shaders its source depends on, found when it is read
    // while the game's shader map is still loading.
    firstPass->GetDependencies().push_back(PPtr<Shader>(addPass));
    firstPass->GetDependencies().push_back(PPtr<Shader>(baseMap));
    TerrainDataDescription land;
    land.name = "Sample Terrain";
    land.resolution = kTerrainResolution;
    land.size = Vector3f(kTerrainSize[0], kTerrainSize[1], kTerrainSize[2]);
    // The ridge rises over the back right quarter.
    const int side = kTerrainResolution;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float u = float(x) / float(side - 1), v = float(y) / float(side - 1);
            land.heights.push_back(std::max(0.0f, (u - 0.6f) * 2.5f) * std::max(0.0f, (v - 0.7f) * 3.3f));
        }
    TerrainData& data = TerrainDataWriter(writer, scene).AddTerrainData(land);
    if (!AddTreesAndGrass(writer, scene, data))
        return false;

    SplatDatabase& splats = data.GetSplatDatabase();
    // Half a metre a texel: the layers meet in a narrow band along x = 0.
    const int alphamapSide = 128;
    splats.Init(alphamapSide, kTerrainBaseMapResolution);
    dynamic_array<SplatPrototype> layers(2, kMemTempAlloc);
    for (int layer = 0; layer < 2; ++layer)
    {
        Texture2D* texture = AddLayerTexture(writer, scene, layer);
        if (texture == nullptr)
            return false;
        layers[layer].texture = texture;
        layers[layer].tileSize = Vector2f(kTerrainLayerTile, kTerrainLayerTile);
    }
    splats.SetSplatPrototypes(layers);
    // The first layer left of the middle, the second right of it.
    std::vector<float> weights(size_t(alphamapSide) * alphamapSide * 2);
    for (int y = 0; y < alphamapSide; ++y)
        for (int x = 0; x < alphamapSide; ++x)
        {
            const bool left = x < alphamapSide / 2;
            weights[size_t(y * alphamapSide + x) * 2 + 0] = left ? 1.0f : 0.0f;
            weights[size_t(y * alphamapSide + x) * 2 + 1] = left ? 0.0f : 1.0f;
        }
    splats.SetAlphamaps(0, 0, alphamapSide, alphamapSide, weights.data());
    for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
    {
        Texture2D* alphamap = splats.GetAlphaTexture(i);
        if (alphamap == nullptr)
            return false;
        alphamap->SetHideFlags(0);
        writer.AddSharedAsset(scene, *alphamap);
    }

    Orlim::GameObject& object = writer.CreateGameObject(scene, "Terrain");
    object.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kTerrainCorner[0], kTerrainCorner[1], kTerrainCorner[2]));
    Terrain* terrain = static_cast<Terrain*>(writer.AddComponent(scene, object, Terrain::GetClassIDStatic()));
    if (terrain == nullptr)
        return false;
    terrain->SetTerrainData(PPtr<TerrainData>(&data));
    terrain->m_CastShadows = false;
    terrain->m_TreeBillboardDistance = kTreeBillboardDistance;
    terrain->m_SplatMapDistance = kBaseMapDistance;
    return true;
}
