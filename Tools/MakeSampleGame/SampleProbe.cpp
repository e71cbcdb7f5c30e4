/*
 * Builds a mirror that shows a marker the main camera cannot see directly. One object carries both
 * the realtime reflection probe and the mirror's square, whose shader looks up the probe's cube
 * map; the marker's colour reaches the picture through that reflection. The probe refreshes on
 * awake, so what it should show has to be in place when the scene starts.
 */
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // A perfect mirror: the probe's cube map along the view direction reflected about the
    // surface's normal, in world space.
    const char* const kMirrorShader =
        "Shader \"Sample/Mirror\" {\n"
        "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "varying vec3 v_Normal;\nvarying vec3 v_World;\n"
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz;\n"
        "  v_World = (_Object2World * gl_Vertex).xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform samplerCube orlim_SpecCube0;\n"
        "uniform vec3 _WorldSpaceCameraPos;\n"
        "void main() { vec3 r = reflect(normalize(v_World - _WorldSpaceCameraPos), normalize(v_Normal));\n"
        "  gl_FragColor = vec4(textureCube(orlim_SpecCube0, r).rgb, 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    // A square in the XY plane facing -Z, towards the camera.
    MeshDescription MirrorQuad()
    {
        MeshDescription quad;
        quad.name = "Mirror";
        const float h = SampleView::kMirrorHalfSize;
        // The corners run bottom left, top left, top right, bottom right as seen from -Z, so both
        // triangles wind towards -Z, in agreement with the normals. There are no texture
        // coordinates because the mirror's shader reads none.
        quad.positions = {Vector3f(-h, -h, 0), Vector3f(-h, h, 0), Vector3f(h, h, 0), Vector3f(h, -h, 0)};
        // One normal for all four corners keeps the mirror flat. A view direction of (0, 0, 1)
        // reflects about (0, 0, -1) to (0, 0, -1), straight back past the camera, which is why the
        // marker can stand behind it.
        quad.normals.assign(4, Vector3f(0, 0, -1));
        quad.subMeshes = {{0, 1, 2, 0, 2, 3}};
        return quad;
    }
}

bool AddReflectionProbe(DataFolderWriter& writer, int scene, Shader& unlit)
{
    using namespace SampleView;
    Shader* mirrorShader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
    if (mirrorShader == nullptr)
        return false;
    mirrorShader->SetScriptDontDirty(WithGLCorePrograms(kMirrorShader));
    writer.AddSharedAsset(scene, *mirrorShader);
    // AddColoredMaterial saves a "_Color" in every material it makes. The mirror's shader does not
    // read it, so this white does not tint the reflection.
    const float white[3] = {1.0f, 1.0f, 1.0f};
    Orlim::Material& mirrorMaterial = AddColoredMaterial(writer, scene, *mirrorShader, "Mirror", white);

    const Vector3f at(kMirrorPosition[0], kMirrorPosition[1], kMirrorPosition[2]);
    Orlim::GameObject& mirror = writer.CreateGameObject(scene, "Mirror");
    mirror.QueryComponent<Transform>()->SetLocalPosition(at);
    // The probe sits on the mirror's own object, so the surroundings are captured from where the
    // mirror stands.
    ReflectionProbe* probe = static_cast<ReflectionProbe*>(writer.AddComponent(scene, mirror, ReflectionProbe::GetClassIDStatic()));
    if (probe == nullptr || AddDrawnMesh(writer, scene, mirror, MeshWriter(writer, scene).AddMesh(MirrorQuad()), mirrorMaterial) == nullptr)
        return false;
    probe->SetMode(ReflectionProbe::kModeRealtime);
    probe->SetRefreshMode(ReflectionProbe::kRefreshOnAwake);
    // Without time slicing the cube's faces are not spread over several frames, so no
    // half-finished reflection is shown.
    probe->SetTimeSlicingMode(ReflectionProbe::kNoTimeSlicing);
    probe->SetResolution(kProbeResolution);
    // The shader takes the cube map's rgb as the final colour with no decoding step, which suits a
    // plain low-range map.
    probe->SetHDR(false);

    Orlim::GameObject& marker = writer.CreateGameObject(scene, "Mirror Marker");
    marker.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kMarkerPosition[0], kMarkerPosition[1], kMarkerPosition[2]));
    // Drawn with the unlit shader, the marker enters the cube map in its exact colour, whatever
    // the scene's lights are.
    return AddDrawnMesh(writer, scene, marker, MeshWriter(writer, scene).AddMesh(SampleBox("Marker", kMarkerHalfSize)),
                        AddColoredMaterial(writer, scene, unlit, "Mirror Marker", kMarkerColor)) != nullptr;
}
