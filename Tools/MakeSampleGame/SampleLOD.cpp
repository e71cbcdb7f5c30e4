/*
 * Builds two cubes, one mesh in two colours, under a LOD group that shows one or the other by its
 * size on the screen, and supplies the unlit shader they are drawn with. The group's start and the
 * far point handed to its script lie on one ray from the camera, so the move changes how large the
 * group looks but not where it appears. A shader, such as the one AddUnlitShader returns, has to
 * exist before AddLODGroup is called.
 */
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"

#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // The material's colour as it is, unlit, so that each level shows its own colour whole.
    const char* const kUnlitShader =
        "Shader \"Sample/Unlit\" {\n"
        "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
        "SubShader { Pass {\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "void main() { gl_FragColor = vec4(_Color.rgb, 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    // The point at the distance along the ray from the camera through the window point.
    Vector3f AlongRay(float distance)
    {
        using namespace SampleView;
        // Half the picture's height over the tangent of half the vertical field of view gives the
        // focal length in pixels; dividing by 360 rather than 180 does the halving. A field of
        // view of 60 degrees gives 240 / tan(30°), about 415.7.
        const float focal = 240.0f / std::tan(kCameraFieldOfViewDegrees * 3.14159265f / 360.0f);
        // Window y counts downwards and world y upwards, hence the swapped subtraction. With that
        // focal length, the point (420, 140) gives about (0.24, 0.24, 1), and the centre (320,
        // 240) gives (0, 0, 1). No rotation is applied, so this holds for a camera looking
        // straight along +Z.
        Vector3f ray((float(kLODScreenPoint[0]) - 320.0f) / focal, (240.0f - float(kLODScreenPoint[1])) / focal, 1.0f);
        // At unit length the distance is measured along the ray and not as depth, so off-centre
        // points are not pushed further out than asked.
        ray = ray / std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
        return Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]) + ray * distance;
    }
}

// Hands out the plain source, before WithGLCorePrograms; a caller that needs those programs has to
// add them as AddUnlitShader does.
const char* UnlitShaderSource() { return kUnlitShader; }

Shader* AddUnlitShader(DataFolderWriter& writer, int scene)
{
    Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
    if (shader == nullptr)
        return nullptr;
    shader->SetScriptDontDirty(WithGLCorePrograms(kUnlitShader));
    writer.AddSharedAsset(scene, *shader);
    return shader;
}

bool AddLODGroup(DataFolderWriter& writer, int scene, Shader& unlit)
{
    using namespace SampleView;
    Shader* shader = &unlit;
    // SampleBox takes half an edge, so the cube's edge is kLODSize, the same size the group is
    // given below.
    Mesh& cube = MeshWriter(writer, scene).AddMesh(SampleBox("LOD Cube", kLODSize * 0.5f));

    Orlim::GameObject& object = writer.CreateGameObject(scene, "LOD Group");
    object.QueryComponent<Transform>()->SetLocalPosition(AlongRay(kLODNearDistance));
    LODGroup* group = static_cast<LODGroup*>(writer.AddComponent(scene, object, LODGroup::GetClassIDStatic()));
    VezeVezozazuv* mover = AddSampleScript(writer, scene, object, "SampleLODMover");
    if (group == nullptr || mover == nullptr)
        return false;
    LODGroup::LODArray levels(2);
    for (int level = 0; level < 2; ++level)
    {
        // Neither child gets a position of its own here, so both follow the group, and the script
        // has only the parent to move.
        Orlim::GameObject& child = writer.CreateGameObject(scene, level == 0 ? "LOD 0" : "LOD 1", object.QueryComponent<Transform>());
        MeshFilter* filter = static_cast<MeshFilter*>(writer.AddComponent(scene, child, MeshFilter::GetClassIDStatic()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(scene, child, MeshRenderer::GetClassIDStatic()));
        if (filter == nullptr || renderer == nullptr)
            return false;
        filter->SetSharedMesh(&cube);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(&AddColoredMaterial(writer, scene, *shader, level == 0 ? "LOD 0" : "LOD 1", kLODColors[level]), 0);
        // Level 0 is the one for the largest view, so the heights in kLODHeights have to fall from
        // one level to the next.
        levels[level].screenRelativeHeight = kLODHeights[level];
        levels[level].renderers.push_back({PPtr<Renderer>(renderer)});
    }
    group->SetSize(kLODSize);
    group->SetLODArray(levels);
    ScriptFieldWriter fields(*mover);
    const Vector3f far = AlongRay(kLODFarDistance);
    // The second field is set only if the first one was, so a failure reports the first missing
    // field alone.
    return CheckSampleField(fields.SetVector3("m_Far", far.x, far.y, far.z), "SampleLODMover", "m_Far") &&
           CheckSampleField(fields.SetInt("m_FarFrame", kLODFarFrame), "SampleLODMover", "m_FarFrame");
}
