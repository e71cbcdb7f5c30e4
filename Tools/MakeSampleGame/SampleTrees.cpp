/*
 * Adds the trees, the grass and the wind that moves them to terrain data that already exists.
 * Shaders come first, because the tree's materials and its billboard dependency point at them;
 * then a two-part tree mesh becomes a prefab, which the terrain data lists as a prototype with its
 * placed instances. The grass is a single detail layer over a small strip of cells. Last comes a
 * wind zone with a script that is given both the zone and the terrain data, so that it can carry
 * the wind's strength over to the grass.
 */
#include "Tools/MakeSampleGame/SampleParts.h"

#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/WindZone.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"
#include "Tools/DataFolderWriter/TerrainShaders.h"
#include "Tools/DataFolderWriter/TextureWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // Each of these two names is used both inside shader source and when the shader is registered,
    // so they are kept in one place. The imposter's also appears in the tree shader's Dependency
    // line, which must match it.
    const char* const kTreeShaderName = "Sample/Tree";
    const char* const kTreeImposterShaderName = "Sample/TreeImposter";

    // The tree's colour, unlit; the terrain's bend bows it with the wind, the more the
    // higher the vertex. Far away the terrain draws it with its billboard shader instead.
    std::string TreeShader()
    {
        // The zero in the fourth component drops the bend matrix's translation. The blend follows
        // the vertex height, clamped to 0 to 1: the trunk's foot at 0 stays put, its top at 0.2
        // goes a fifth of the way to the bent position and the crown's top at 0.45 goes 45
        // percent.
        return std::string("Shader \"") + kTreeShaderName + "\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { Pass { Cull Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "#ifdef VERTEX\n"
               "uniform mat4 _TerrainEngineBendTree;\n"
               "void main() { vec3 bent = (_TerrainEngineBendTree * vec4(gl_Vertex.xyz, 0.0)).xyz;\n"
               "  gl_Position = gl_ModelViewProjectionMatrix * vec4(mix(gl_Vertex.xyz, bent, clamp(gl_Vertex.y, 0.0, 1.0)), 1.0); }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "uniform vec4 _Color;\n"
               "void main() { gl_FragColor = vec4(_Color.rgb, 1.0); }\n"
               "#endif\n"
               "\" } } } } Dependency \"BillboardShader\" = \"" + kTreeImposterShaderName + "\" }";
    }

    // The colour is written into the source as numbers, 0.15 as 0.150000, so the shader has no
    // properties and a material cannot change it. Three channels are read and alpha is fixed at 1.
    std::string FlatColorShader(const char* name, const float* color)
    {
        return std::string("Shader \"") + name + "\" { SubShader { Pass { Cull Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(" + std::to_string(color[0]) + ", " + std::to_string(color[1]) + ", " +
               std::to_string(color[2]) + ", 1.0); }\n#endif\n\" } } } } }";
    }

    // Blades of their texture's colour, their tops swinging sideways with the wind time, as
    // far as the terrain's waving amount says (the terrain hands it over six times).
    std::string GrassShader()
    {
        // The sway grows with the texture's vertical coordinate, so the blades' feet at 0 stay
        // fixed. The factor is 0.24 / 6 = 0.04: a waving amount of 0.5 arrives as 3, and the tops
        // swing at most 0.12 to either side.
        return std::string("Shader \"Hidden/TerrainEngine/Details/WavingDoublePass\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { Cull Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "varying vec2 v_UV;\n"
               "#ifdef VERTEX\n"
               "uniform vec4 _WaveAndDistance;\n"
               "void main() { vec4 p = gl_Vertex; p.x += sin(_WaveAndDistance.x * 60.0) * _WaveAndDistance.z * ") +
               std::to_string(SampleView::kGrassSwayPerAmount / 6.0f) + " * gl_MultiTexCoord0.y;\n"
               "  gl_Position = gl_ModelViewProjectionMatrix * p; v_UV = gl_MultiTexCoord0.xy; }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "uniform sampler2D _MainTex;\n"
               "void main() { gl_FragColor = vec4(texture2D(_MainTex, v_UV).rgb, 1.0); }\n"
               "#endif\n"
               "\" } } } } }";
    }

    // A box from the bottom to the top about the vertical axis, as a sub-mesh of the description.
    void AddUprightBox(MeshDescription& mesh, float halfWidth, float bottom, float top)
    {
        // Indices count from the first vertex of this box, so a second box in the same mesh starts
        // at 8 and does not reuse the first one's corners.
        const uint32_t first = uint32_t(mesh.positions.size());
        // The bits of i choose the corner: 1 for the right side, 2 for the top, 4 for the far
        // side. Corner 5 is thus right, bottom, far.
        for (int i = 0; i < 8; ++i)
            mesh.positions.push_back(Vector3f(i & 1 ? halfWidth : -halfWidth, i & 2 ? top : bottom, i & 4 ? halfWidth : -halfWidth));
        // The sides in order: near, far, left, right, bottom, top. All are wound the same way as
        // seen from outside, which a new or changed row should keep.
        const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
        // Each side is cut along its diagonal into two triangles: the first gives 0, 1, 3 and 0,
        // 3, 2. That makes 36 indices a box.
        std::vector<uint32_t> indices;
        for (const uint32_t* f : faces)
            for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u})
                indices.push_back(first + f[corner]);
        // The order of calls sets the sub-mesh number, and with it the material slot that colours
        // the box.
        mesh.subMeshes.push_back(indices);
    }

    // All 16 texels are the same opaque colour, so neither filtering nor the blade's size changes
    // what is seen.
    Texture2D* AddGrassTexture(DataFolderWriter& writer, int scene)
    {
        TextureDescription texture;
        texture.name = "Grass";
        texture.width = texture.height = 4;
        texture.wrapMode = 1;
        for (int i = 0; i < texture.width * texture.height; ++i)
            for (int channel = 0; channel < 4; ++channel)
                texture.pixels.push_back(uint8_t(std::lround((channel < 3 ? SampleView::kGrassColor[channel] : 1.0f) * 255.0f)));
        return TextureWriter(writer, scene).AddTexture(texture);
    }

    // Takes world metres, while the terrain stores positions as fractions of its size.
    TreeInstance Tree(float x, float z, float scale)
    {
        using namespace SampleView;
        TreeInstance tree;
        // For the near tree, x is (0.5 + 32) / 64 = 0.5078 and z is (-3.5 + 8) / 64 = 0.0703. The
        // height of 0 fits the four trees placed here, which all stand on flat land short of the
        // ridge.
        tree.position = Vector3f((x - kTerrainCorner[0]) / kTerrainSize[0], 0.0f, (z - kTerrainCorner[2]) / kTerrainSize[2]);
        tree.widthScale = tree.heightScale = scale;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        return tree;
    }
}

// AddTerrain calls this once the terrain data exists, and gives up the whole terrain when it
// returns false.
bool AddTreesAndGrass(DataFolderWriter& writer, int scene, TerrainData& data)
{
    using namespace SampleView;
    // Made before the tree shader, whose dependency list needs a pointer to it.
    Shader* imposter = AddNamedShader(writer, scene, kTreeImposterShaderName, FlatColorShader(kTreeImposterShaderName, kTreeBillboardColor));
    if (imposter == nullptr || AddNamedShader(writer, scene, GetTerrainBillboardTreeShaderSource().name, GetTerrainBillboardTreeShaderSource().source) == nullptr ||
        AddNamedShader(writer, scene, "Hidden/TerrainEngine/Details/WavingDoublePass", GrassShader()) == nullptr)
        return false;
    Shader* treeShader = AddNamedShader(writer, scene, kTreeShaderName, TreeShader());
    if (treeShader == nullptr)
        return false;
    // Stored with the shader as a build stores it, found while the shader map still loads.
    treeShader->GetDependencies().push_back(PPtr<Shader>(imposter));

    MeshDescription shape;
    shape.name = "Tree";
    AddUprightBox(shape, kTreeTrunkHalfWidth, 0.0f, kTreeTrunkHeight);
    // The crown begins where the trunk ends, at 0.2, so the two boxes meet without a gap. It is
    // added second to be sub-mesh 1.
    AddUprightBox(shape, kTreeCrownHalfWidth, kTreeTrunkHeight, kTreeHeight);
    Orlim::GameObject& prefab = writer.CreatePrefab(scene, "Tree");
    MeshFilter* filter = static_cast<MeshFilter*>(writer.AddPrefabComponent(scene, prefab, MeshFilter::GetClassIDStatic()));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddPrefabComponent(scene, prefab, MeshRenderer::GetClassIDStatic()));
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(&MeshWriter(writer, scene).AddMesh(shape));
    // One slot for each sub-mesh: bark on the trunk, leaves on the crown.
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(&AddColoredMaterial(writer, scene, *treeShader, "Bark", kTreeBarkColor), 0);
    renderer->SetMaterial(&AddColoredMaterial(writer, scene, *treeShader, "Leaves", kTreeLeafColor), 1);

    TreeDatabase& trees = data.GetTreeDatabase();
    // Stored only: the prefab becomes an asset when the folder is written, and the player
    // builds its runtime prototypes from the stored ones when it loads the terrain.
    TreePrototype prototype;
    prototype.prefab = &prefab;
    trees.GetTreePrototypes().push_back(prototype);
    // The near tree keeps the mesh's height of 0.45 and stands 2.5 metres in front of the camera
    // along Z. The far ones are 8 times as large, 3.6 high, and 40 metres away, well past the
    // billboard distance of 25.
    trees.GetInstances().push_back(Tree(kNearTreePosition[0], kNearTreePosition[1], 1.0f));
    for (int i = 0; i < kFarTreeCount; ++i)
        trees.GetInstances().push_back(Tree(kFarTreesX[i], kFarTreesZ, kFarTreeScale));

    Texture2D* grassTexture = AddGrassTexture(writer, scene);
    if (grassTexture == nullptr)
        return false;
    DetailDatabase& details = data.GetDetailDatabase();
    // Half a metre a cell, as the alphamap.
    const int cells = 128;
    details.SetDetailResolution(cells, 8);
    DetailPrototype grass;
    grass.prototypeTexture = grassTexture;
    grass.minWidth = 0.05f;
    grass.maxWidth = 0.08f;
    grass.minHeight = 0.15f;
    grass.maxHeight = 0.2f;
    // White leaves the blades untinted; GrassShader takes their colour from the texture alone.
    grass.healthyColor = grass.dryColor = ColorRGBAf(1, 1, 1, 1);
    dynamic_array<DetailPrototype> grasses(kMemTempAlloc);
    grasses.push_back(grass);
    details.SetDetailPrototypes(grasses);
    // 64 / 128 = 0.5 metres. The X size serves for Z as well, which holds only while the terrain
    // is square.
    const float cell = kTerrainSize[0] / float(cells);
    // From the terrain's corner to the nearest cell edge, the end not included: x runs from 63 to
    // 64, a single column.
    const int x0 = int(std::lround((kGrassMin[0] - kTerrainCorner[0]) / cell)), x1 = int(std::lround((kGrassMax[0] - kTerrainCorner[0]) / cell));
    // Likewise z runs from 8 to 10, two rows.
    const int z0 = int(std::lround((kGrassMin[1] - kTerrainCorner[2]) / cell)), z1 = int(std::lround((kGrassMax[1] - kTerrainCorner[2]) / cell));
    // One count for each cell of the strip, here two. The maximum must not lie below the minimum,
    // or the negative difference would turn into a huge size.
    std::vector<int> counts(size_t(x1 - x0) * size_t(z1 - z0), kGrassPerCell);
    // Layer 0 is the one grass prototype set above.
    details.SetLayer(x0, z0, x1 - x0, z1 - z0, 0, counts.data());

    Orlim::GameObject& wind = writer.CreateGameObject(scene, "Wind");
    // Turned from +Z to blow along +X, across the view.
    wind.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0.0f, 90.0f, 0.0f));
    WindZone* zone = static_cast<WindZone*>(writer.AddComponent(scene, wind, WindZone::GetClassIDStatic()));
    if (zone == nullptr)
        return false;
    zone->SetMode(WindZone::kDirectional);
    zone->SetWindMain(kWindMain);
    zone->SetWindPulseMagnitude(kWindPulseMagnitude);
    zone->SetWindPulseFrequency(kWindPulseFrequency);
    VezeVezozazuv* script = AddSampleScript(writer, scene, wind, "SampleWind");
    if (script == nullptr)
        return false;
    // The fields are filled in on the script just added; a field that cannot be set makes the
    // whole function fail.
    ScriptFieldWriter fields(*script);
    bool set = CheckSampleField(fields.SetReference("m_Zone", zone), "SampleWind", "m_Zone");
    // This reference is to the terrain data, not to the Terrain component, which AddTerrain
    // creates only after this function returns.
    set &= CheckSampleField(fields.SetReference("m_Terrain", &data), "SampleWind", "m_Terrain");
    // 0.5 / 3 for each unit of main wind, so the full wind of 3 gives a waving amount of 0.5.
    set &= CheckSampleField(fields.SetFloat("m_GrassPerWind", kGrassWavePerWind), "SampleWind", "m_GrassPerWind");
    // The checks joined with &= all run even after a failure; this last one is skipped if an
    // earlier one failed.
    return set && CheckSampleField(fields.SetInt("m_CalmFrame", kWindCalmFrame), "SampleWind", "m_CalmFrame");
}
