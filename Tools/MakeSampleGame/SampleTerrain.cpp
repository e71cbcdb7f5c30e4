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
#include "Tools/DataFolderWriter/TextureWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // The layers weighted by the control map, each tiled by its scale-offset; no light.
    const char* const kSplatProgram =
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _Control;\n"
        "uniform sampler2D _Splat0;\n"
        "uniform sampler2D _Splat1;\n"
        "uniform vec4 _Splat0_ST;\n"
        "uniform vec4 _Splat1_ST;\n"
        "void main() { vec4 w = texture2D(_Control, v_UV);\n"
        "  gl_FragColor = vec4((w.r * texture2D(_Splat0, v_UV * _Splat0_ST.xy + _Splat0_ST.zw) +\n"
        "                       w.g * texture2D(_Splat1, v_UV * _Splat1_ST.xy + _Splat1_ST.zw)).rgb, 1.0); }\n"
        "#endif\n";

    // The base map far away, where the layers are no longer drawn; the same for the grass
    // the terrain could have.
    const char* const kBaseMapProgram =
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\n"
        "void main() { gl_FragColor = vec4(texture2D(_MainTex, v_UV).rgb, 1.0); }\n"
        "#endif\n";

    const char* const kFirstPassName = "Nature/Terrain/Standard";
    const char* const kAddPassName = "Hidden/TerrainEngine/Splatmap/Standard-AddPass";
    const char* const kBaseMapName = "Hidden/TerrainEngine/Splatmap/Standard-Base";

    // The first pass draws up to four layers; the add pass adds each further four over it.
    std::string SplatShader(const char* name, const char* passState, const std::string& dependencies)
    {
        return std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} "
               "_Control (\"Control\", 2D) = \"red\" {} _Splat0 (\"Layer 0\", 2D) = \"white\" {} _Splat1 (\"Layer 1\", 2D) = \"white\" {} "
               "_Splat2 (\"Layer 2\", 2D) = \"white\" {} _Splat3 (\"Layer 3\", 2D) = \"white\" {} } "
               "SubShader { Tags { \"SplatCount\" = \"4\" } Pass { " + passState + "\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
               kSplatProgram + "\" } }\n} } " + dependencies + "}";
    }

    std::string FirstPassShader()
    {
        return SplatShader(kFirstPassName, "", std::string("Dependency \"AddPassShader\" = \"") + kAddPassName + "\" Dependency \"BaseMapShader\" = \"" +
                                                   kBaseMapName + "\" ");
    }

    std::string TexturedShader(const char* name)
    {
        return std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass {\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" + kBaseMapProgram + "\" } }\n} } }";
    }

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
    Shader* addPass = AddNamedShader(writer, scene, kAddPassName, SplatShader(kAddPassName, "Blend One One ZWrite Off", ""));
    Shader* baseMap = AddNamedShader(writer, scene, kBaseMapName, TexturedShader(kBaseMapName));
    // The terrain's grass renderer looks for the shaders of every render mode; the grass's
    // own comes with the trees.
    for (const char* details : {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit"})
        if (AddNamedShader(writer, scene, details, TexturedShader(details)) == nullptr)
            return false;
    Shader* firstPass = AddNamedShader(writer, scene, kFirstPassName, FirstPassShader());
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
