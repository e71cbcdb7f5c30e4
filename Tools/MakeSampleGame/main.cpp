// Writes the sample game's data folder:
//   MakeSampleGame <data folder> <OrlimEngine.dll> <the sample's Assembly-CSharp.dll> [-graphics-api N]...
// Each "-graphics-api N" lists renderer N in the build settings, in the order given
// (17 the GL core device); with none the player takes its default device.
// "mainData" holds the settings managers, the scripting manager and the boot scene;
// "level0" the playing scene, a small hierarchy with a script on every game object;
// "level1" the scene the playing scene loads additively; "sharedassets%d.assets"
// the script assets of each scene; "Managed" the two assemblies. The scripts take
// their settings from serialized fields, so the tool runs the managed runtime over
// the Managed folder it writes to lay the fields out from the compiled classes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace fs = std::filesystem;

namespace
{
    // One script asset per class and scene, in that scene's shared assets, and a
    // component of its class on the game object. Null when the class is not in the
    // loaded assemblies.
    VezeVezozazuv* AddScript(DataFolderWriter& writer, int scene, Orlim::GameObject& gameObject, const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName(className);
        script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        writer.AddSharedAsset(scene, *script);
        if (script->GetClass() == nullptr)
        {
            fprintf(stderr, "the script class %s is not in Assembly-CSharp.dll\n", className);
            return nullptr;
        }
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(scene, gameObject, VezeVezozazuv::GetClassIDStatic()));
        if (behaviour == nullptr)
            return nullptr;
        behaviour->SetClass(script->GetClass());
        behaviour->SetEnabled(true);
        return behaviour->GetScript().GetInstanceID() == script->GetInstanceID() ? behaviour : nullptr;
    }

    // False, with the field's name on the error stream, when a script lacks a field
    // of that name and type: the tool and the scripts went out of step.
    bool Check(bool set, const char* className, const char* field)
    {
        if (!set)
            fprintf(stderr, "the script %s has no serialized field %s of that type\n", className, field);
        return set;
    }

    // Diffuse surfaces lit by the main light in the forward base pass, over a dim ambient;
    // with screen-space shadows the light is scaled by the collected shadow at the pixel.
    // The caster pass draws depth for the shadow maps, pushed back by the light's bias.
    const char* const kLitBody =
        "varying vec3 v_Normal;\n"
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "uniform vec4 _WorldSpaceLightPos0;\n"
        "uniform vec4 _LightColor0;\n"
        "#ifdef SCREEN_SHADOWS\n"
        "uniform sampler2D _ShadowMapTexture;\n"
        "uniform vec4 _ScreenParams;\n"
        "#endif\n"
        "void main() { float d = max(0.0, dot(normalize(v_Normal), _WorldSpaceLightPos0.xyz));\n"
        "#ifdef SCREEN_SHADOWS\n"
        "  d *= texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
        "#endif\n"
        "  gl_FragColor = vec4(_Color.rgb * (0.15 + _LightColor0.rgb * d), 1.0); }\n"
        "#endif\n";

    const char* const kCasterProgram =
        "#ifdef VERTEX\n"
        "uniform vec4 orlim_LightShadowBias;\n"
        "void main() { vec4 p = gl_Vertex; p.xyz -= gl_Normal * orlim_LightShadowBias.z;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * p; gl_Position.z += clamp(orlim_LightShadowBias.x, 0.0, 1.0) * gl_Position.w; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = vec4(0.0); }\n"
        "#endif\n";

    // Each point light near a surface adds its diffuse term, falling to nothing at its range:
    // the light matrix takes a world point to the light's space scaled by one over the range.
    const char* const kLitAddProgram =
        "varying vec3 v_Normal;\n"
        "varying vec3 v_World;\n"
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz;\n"
        "  v_World = (_Object2World * gl_Vertex).xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "uniform vec4 _WorldSpaceLightPos0;\n"
        "uniform vec4 _LightColor0;\n"
        "uniform mat4 _LightMatrix0;\n"
        "void main() { vec3 l = (_LightMatrix0 * vec4(v_World, 1.0)).xyz;\n"
        "  float d = max(0.0, dot(normalize(v_Normal), normalize(_WorldSpaceLightPos0.xyz - v_World))) * clamp(1.0 - dot(l, l), 0.0, 1.0);\n"
        "  gl_FragColor = vec4(_Color.rgb * _LightColor0.rgb * d, 1.0); }\n"
        "#endif\n";

    std::string LitShader()
    {
        return std::string("Shader \"Sample/Lit\" {\n"
                           "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
                           "SubShader {\n"
                           "Pass { Tags { \"LightMode\"=\"ForwardBase\" }\n"
                           "Program \"vp\" {\n"
                           "SubProgram \"opengl \" { Keywords { \"SHADOWS_OFF\" } \"!!GLSL\n") + kLitBody + "\" }\n"
               "SubProgram \"opengl \" { Keywords { \"SHADOWS_SCREEN\" } \"!!GLSL\n#define SCREEN_SHADOWS\n" + kLitBody + "\" }\n"
               "} }\n"
               "Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Blend One One ZWrite Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" + kLitAddProgram + "\" } } }\n"
               "Pass { Name \"ShadowCaster\" Tags { \"LightMode\"=\"ShadowCaster\" }\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" + kCasterProgram + "\" } } }\n"
               "} }\n";
    }

    // A sky from the horizon colour to the zenith colour by the view direction's height.
    const char* const kSkyShader =
        "Shader \"Sample/Sky\" {\n"
        "Properties { _Horizon (\"Horizon\", Color) = (0.8, 0.85, 0.9, 1) _Zenith (\"Zenith\", Color) = (0.2, 0.35, 0.7, 1) }\n"
        "SubShader { Tags { \"Queue\"=\"Background\" } Pass { ZWrite Off Cull Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "varying vec3 v_Direction;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Direction = gl_Vertex.xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Horizon;\n"
        "uniform vec4 _Zenith;\n"
        "void main() { float h = clamp(normalize(v_Direction).y, 0.0, 1.0); gl_FragColor = vec4(mix(_Horizon.rgb, _Zenith.rgb, h), 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    // The particles' own colour, as the renderer hands it over in the vertices; drawn after
    // the sky, which would cover what writes no depth.
    const char* const kParticleShader =
        "Shader \"Sample/Particle\" {\n"
        "SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { ZWrite Off Cull Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "varying vec4 v_Color;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Color = gl_Color; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = v_Color; }\n"
        "#endif\n"
        "\" } } } } }\n";

    MeshDescription Cube() { return SampleBox("Cube", SampleView::kCubeHalfSize); }

    // The ground: one square facing up, wound to face the sky.
    MeshDescription Ground()
    {
        MeshDescription ground;
        ground.name = "Ground";
        const float x = SampleView::kGroundHalfSizeX, z = SampleView::kGroundHalfSizeZ, y = SampleView::kGroundY;
        ground.positions = {Vector3f(-x, y, -z), Vector3f(-x, y, z), Vector3f(x, y, z), Vector3f(x, y, -z)};
        ground.normals.assign(4, Vector3f(0, 1, 0));
        ground.subMeshes = {{0, 1, 2, 0, 2, 3}};
        return ground;
    }

    Shader& AddShader(DataFolderWriter& writer, int scene, const std::string& source)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(WithGLCorePrograms(source));
        writer.AddSharedAsset(scene, *shader);
        return *shader;
    }

    Orlim::Material& AddMaterial(DataFolderWriter& writer, int scene, Shader& shader, const char* name)
    {
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material->SetName(name);
        material->SetShader(&shader);
        writer.AddSharedAsset(scene, *material);
        return *material;
    }

    // The stack of boxes and the body its script throws at it when the scene says.
    bool AddStackThrower(DataFolderWriter& writer, int scene, Shader& lit)
    {
        Orlim::GameObject* thrown = AddBoxStack(writer, scene, lit);
        VezeVezozazuv* thrower = thrown != nullptr ? AddScript(writer, scene, *thrown, "StackThrower") : nullptr;
        if (thrower == nullptr)
            return false;
        ScriptFieldWriter fields(*thrower);
        const float* velocity = SampleView::kThrowVelocity;
        bool set = Check(fields.SetInt("m_ThrowFrame", SampleView::kThrowFrame), "StackThrower", "m_ThrowFrame");
        AudioClip* knock = AddHitSound(writer, scene, *thrown);
        set &= knock != nullptr && Check(fields.SetReference("m_HitSound", knock), "StackThrower", "m_HitSound");
        set &= Check(fields.SetInt("m_ReportFrame", SampleView::kStackReportFrame), "StackThrower", "m_ReportFrame");
        return set && Check(fields.SetVector3("m_Velocity", velocity[0], velocity[1], velocity[2]), "StackThrower", "m_Velocity");
    }

    // The walker and the script that sends it on its way when the scene says.
    bool AddWalkerScript(DataFolderWriter& writer, int scene, Shader& lit, Shader& unlit)
    {
        using namespace SampleView;
        Orlim::GameObject* walker = AddWalker(writer, scene, lit, unlit);
        VezeVezozazuv* walk = walker != nullptr ? AddScript(writer, scene, *walker, "Walker") : nullptr;
        if (walk == nullptr)
            return false;
        ScriptFieldWriter fields(*walk);
        bool set = Check(fields.SetInt("m_WalkFrame", kWalkFrame), "Walker", "m_WalkFrame");
        return set && Check(fields.SetVector3("m_Destination", kWalkerDestination[0], kWalkerDestination[1], kWalkerDestination[2]), "Walker", "m_Destination");
    }

    // What the playing scene shows: a camera with its own sky, a sun, and two cubes of one
    // material (drawn as one batch) turned so that each shows a lit and an unlit face.
    VezeVezozazuv* AddView(DataFolderWriter& writer, int scene)
    {
        Shader& lit = AddShader(writer, scene, LitShader());
        Shader& sky = AddShader(writer, scene, kSkyShader);
        Orlim::Material& cubeMaterial = AddMaterial(writer, scene, lit, "Cube");
        // Saved directly: the tool never parses the shader, so the material has no saved
        // "_Color" for SetColor to update and the colour would not reach the file.
        const float* color = SampleView::kCubeColor;
        cubeMaterial.GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(color[0], color[1], color[2], 1.0f);
        Orlim::Material& skyMaterial = AddMaterial(writer, scene, sky, "Sky");
        Mesh& cube = MeshWriter(writer, scene).AddMesh(Cube());

        Orlim::GameObject& eye = writer.CreateGameObject(scene, "Main Camera");
        const float* eyePosition = SampleView::kCameraPosition;
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(eyePosition[0], eyePosition[1], eyePosition[2]));
        Camera* camera = static_cast<Camera*>(writer.AddComponent(scene, eye, Camera::GetClassIDStatic()));
        Skybox* skybox = static_cast<Skybox*>(writer.AddComponent(scene, eye, Skybox::GetClassIDStatic()));
        if (camera == nullptr || skybox == nullptr)
            return nullptr;
        camera->SetClearFlags(1);
        camera->SetFov(SampleView::kCameraFieldOfViewDegrees);
        skybox->SetMaterial(&skyMaterial);
        skybox->SetEnabled(true);

        Orlim::GameObject& sunObject = writer.CreateGameObject(scene, "Sun");
        // Shines along +X and down: faces turned to -X are lit, the ground right of each cube is in its shadow.
        sunObject.QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(SampleView::kSunYawDegrees)) *
                                                                AxisAngleToQuaternion(Vector3f(1, 0, 0), Deg2Rad(SampleView::kSunPitchDegrees)));
        Light* sun = static_cast<Light*>(writer.AddComponent(scene, sunObject, Light::GetClassIDStatic()));
        if (sun == nullptr)
            return nullptr;
        sun->SetType(kLightDirectional);
        sun->SetColor(ColorRGBAf(1, 1, 1, 1));
        sun->SetIntensity(1.0f);
        sun->SetShadows(kShadowHard);

        Orlim::Material& groundMaterial = AddMaterial(writer, scene, lit, "Ground");
        const float* grey = SampleView::kGroundColor;
        groundMaterial.GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(grey[0], grey[1], grey[2], 1.0f);
        Orlim::GameObject& groundObject = writer.CreateGameObject(scene, "Ground");
        MeshFilter* groundFilter = static_cast<MeshFilter*>(writer.AddComponent(scene, groundObject, MeshFilter::GetClassIDStatic()));
        MeshRenderer* groundRenderer = static_cast<MeshRenderer*>(writer.AddComponent(scene, groundObject, MeshRenderer::GetClassIDStatic()));
        if (groundFilter == nullptr || groundRenderer == nullptr)
            return nullptr;
        groundFilter->SetSharedMesh(&MeshWriter(writer, scene).AddMesh(Ground()));
        groundRenderer->SetMaterialCount(1);
        groundRenderer->SetMaterial(&groundMaterial, 0);

        for (float x : SampleView::kCubeCentresX)
        {
            Orlim::GameObject& box = writer.CreateGameObject(scene, "Cube");
            Transform* transform = box.QueryComponent<Transform>();
            transform->SetLocalPosition(Vector3f(x, SampleView::kCubeCentreY, SampleView::kCubeCentreZ));
            transform->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(SampleView::kCubeYawDegrees)));
            if (AddDrawnMesh(writer, scene, box, cube, cubeMaterial) == nullptr)
                return nullptr;
        }
        // One burst of a single particle that lives through the whole game, standing still.
        Orlim::Material& particleMaterial = AddMaterial(writer, scene, AddShader(writer, scene, kParticleShader), "Particle");
        ParticleSystemSettings sparkle;
        sparkle.rate = 0.0f;
        sparkle.burstCount = 1;
        sparkle.burstParticles = 1;
        sparkle.maxParticles = 1;
        sparkle.startSpeed = 0.0f;
        sparkle.startLifetime = 100000.0f;
        const float* where = SampleView::kParticlePosition;
        ParticleSystem& particles = ParticleSystemWriter(writer, scene).AddSystem("Sparkle", Vector3f(where[0], where[1], where[2]), sparkle);
        particles.SetStartColor(ColorRGBAf(1, 0, 0, 1));
        particles.SetStartSize(SampleView::kParticleSize);
        ParticleSystemRenderer* particleRenderer = static_cast<ParticleSystemRenderer*>(
            writer.AddComponent(scene, particles.GetGameObject(), ParticleSystemRenderer::GetClassIDStatic()));
        if (particleRenderer == nullptr)
            return nullptr;
        particleRenderer->SetMaterialCount(1);
        particleRenderer->SetMaterial(&particleMaterial, 0);
        if (!AddStackThrower(writer, scene, lit) || !AddFountain(writer, scene, eye, particleMaterial) || !AddTerrain(writer, scene))
            return nullptr;
        if (!AddCanvas(writer, scene) || !AddButton(writer, scene) || !AddOverlay2D(writer, scene) || !AddTexts(writer, scene, eye))
            return nullptr;
        Shader* unlit = AddUnlitShader(writer, scene);
        if (unlit == nullptr || !AddLODGroup(writer, scene, *unlit) || !AddReflectionProbe(writer, scene, *unlit) || !AddLift(writer, scene, *unlit) ||
            !AddWalkerScript(writer, scene, lit, *unlit))
            return nullptr;
        return AddScript(writer, scene, eye, "SampleShots");
    }

    bool WriteScenes(const std::string& folder, const std::vector<int>& graphicsAPIs)
    {
        DataFolderWriter writer(folder);
        writer.GetBuildSettings().m_GraphicsAPIs = graphicsAPIs;
        writer.GetPlayerSettings().productName = "Orlim Sample";
        writer.GetPlayerSettings().companyName = "Orlim";
        // The launch dialog shows when Alt is held or "-show-screen-selector" is given.
        writer.GetPlayerSettings().displayResolutionDialog = 2;
        const int boot = writer.AddScene("Assets/Boot.scene");
        const int playing = writer.AddScene("Assets/Playing.scene");
        const int extra = writer.AddScene("Assets/Extra.scene");

        // The scripting manager of the data folder is the running one: loading its
        // assemblies gives the script classes whose fields are written.
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        scripting->AwakeFromLoad(kDefaultAwakeFromLoad);
        writer.AddGlobalManager(*scripting);

        // The game starts at "Good"; its top level asks for 8 samples, more than many drivers offer.
        QualitySettings* quality = static_cast<QualitySettings*>(writer.Create(QualitySettings::GetClassIDStatic()));
        const int kGoodLevel = 3, kTopLevel = 5;
        quality->GetQualitySettingsForEditing()[kGoodLevel].vSyncCount = 0;
        quality->GetQualitySettingsForEditing()[kTopLevel].vSyncCount = 0;
        quality->GetQualitySettingsForEditing()[kTopLevel].antiAliasing = 8;
        quality->SetStoredCurrentIndex(kGoodLevel);
        writer.AddGlobalManager(*quality);

        VezeVezozazuv* sampleBoot = AddScript(writer, boot, writer.CreateGameObject(boot, "Boot"), "SampleBoot");

        Orlim::GameObject& rig = writer.CreateGameObject(playing, "Rig");
        Transform* rigTransform = rig.QueryComponent<Transform>();
        VezeVezozazuv* director = AddScript(writer, playing, rig, "SampleDirector");
        Orlim::GameObject& moverObject = writer.CreateGameObject(playing, "Mover", rigTransform);
        moverObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        VezeVezozazuv* mover = AddScript(writer, playing, moverObject, "Mover");
        VezeVezozazuv* spinner = AddScript(writer, playing, writer.CreateGameObject(playing, "Spinner", rigTransform), "Spinner");
        VezeVezozazuv* visitor = AddScript(writer, extra, writer.CreateGameObject(extra, "Visitor"), "Visitor");
        VezeVezozazuv* beaconLoader = AddScript(writer, extra, writer.CreateGameObject(extra, "Beacon Loader"), "BeaconLoader");
        VezeVezozazuv* shots = AddView(writer, playing);
        if (sampleBoot == nullptr || director == nullptr || mover == nullptr || spinner == nullptr || visitor == nullptr || shots == nullptr)
            return false;
        if (beaconLoader == nullptr)
            return false;

        // The settings of the run; every script's own defaults differ from them.
        bool set = Check(ScriptFieldWriter(*sampleBoot).SetInt("m_CaptureFramerate", 30), "SampleBoot", "m_CaptureFramerate");
        ScriptFieldWriter directorFields(*director);
        set &= Check(directorFields.SetInt("m_AdditiveLoadFrame", 15), "SampleDirector", "m_AdditiveLoadFrame");
        set &= Check(directorFields.SetInt("m_QuitFrame", 150), "SampleDirector", "m_QuitFrame");
        set &= Check(directorFields.SetString("m_ExtraSceneName", "Extra"), "SampleDirector", "m_ExtraSceneName");
        set &= Check(directorFields.SetInt("m_ExtraSceneIndex", extra), "SampleDirector", "m_ExtraSceneIndex");
        ScriptFieldWriter moverFields(*mover);
        set &= Check(moverFields.SetVector3("m_Velocity", 1.0f, 0.0f, 0.0f), "Mover", "m_Velocity");
        set &= Check(moverFields.SetFloat("m_ReportInterval", 1.0f), "Mover", "m_ReportInterval");
        set &= Check(ScriptFieldWriter(*spinner).SetFloat("m_DegreesPerSecond", 90.0f), "Spinner", "m_DegreesPerSecond");
        ScriptFieldWriter shotFields(*shots);
        set &= Check(shotFields.SetInt("m_PlainFrame", 30), "SampleShots", "m_PlainFrame");
        set &= Check(shotFields.SetInt("m_SuperSizeFrame", 60), "SampleShots", "m_SuperSizeFrame");
        set &= Check(shotFields.SetInt("m_LateFrame", SampleView::kCalmShotFrames[0]), "SampleShots", "m_LateFrame");
        set &= Check(shotFields.SetInt("m_LastFrame", SampleView::kCalmShotFrames[1]), "SampleShots", "m_LastFrame");
        ScriptFieldWriter beaconFields(*beaconLoader);
        const float* place = SampleView::kBeaconPosition;
        set &= Check(beaconFields.SetString("m_BundleFile", "beacon.bundle"), "BeaconLoader", "m_BundleFile");
        set &= Check(beaconFields.SetVector3("m_Place", place[0], place[1], place[2]), "BeaconLoader", "m_Place");
        // A game's "mainData" holds every global manager, not only those set here.
        writer.AddDefaultGlobalManagers();
        // The built-in resources (the error shader, the other built-in shaders, the GUI skin)
        // go beside the data folder, where a player with "Data" beside it looks; written while
        // the scripting manager above is alive, for the skin is an object of the engine
        // assembly's class and cannot be made without it, and after the scenes, whose
        // references into them are written first.
        return set && writer.Write() && WriteBuiltinResources(fs::path(folder).parent_path().string(), false, true);
    }
}

VezeVezozazuv* AddSampleScript(DataFolderWriter& writer, int scene, Orlim::GameObject& gameObject, const char* className)
{
    return AddScript(writer, scene, gameObject, className);
}

bool CheckSampleField(bool set, const char* className, const char* field)
{
    return Check(set, className, field);
}

namespace
{
    // The bundle the boot script loads from the data folder: one text asset, stored
    // uncompressed, as a bundle file is loaded.
    bool WriteSampleBundle(const std::string& folder)
    {
        AssetBundleContents contents;
        contents.bundleName = "sample";
        contents.assets.push_back({ "assets/sample/greeting.txt", "greeting", "hello from the sample bundle" });
        WebStreamWriterOptions stored;
        stored.compressed = false;
        return WriteBytesFile(folder + "/sample.bundle", WriteWebStream(MakeAssetBundleFiles(contents), stored));
    }
}

int main(int argc, char** argv)
{
    std::vector<int> graphicsAPIs;
    bool usage = argc < 4 || (argc - 4) % 2 != 0;
    for (int i = 4; !usage && i < argc; i += 2)
    {
        char* end = nullptr;
        const long renderer = std::strtol(argv[i + 1], &end, 10);
        usage = std::strcmp(argv[i], "-graphics-api") != 0 || end == argv[i + 1] || *end != '\0' || renderer < 0;
        graphicsAPIs.push_back(int(renderer));
    }
    if (usage)
    {
        fprintf(stderr, "usage: %s <data folder> <OrlimEngine.dll> <Assembly-CSharp.dll> [-graphics-api N]...\n", argv[0]);
        return 2;
    }
    const fs::path data = argv[1];
    std::error_code error;
    fs::remove_all(data, error);
    fs::create_directories(data / "Managed");
    fs::copy_file(argv[2], data / "Managed/OrlimEngine.dll", fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::copy_file(argv[3], data / "Managed/Assembly-CSharp.dll", fs::copy_options::overwrite_existing, error);
    if (error)
    {
        fprintf(stderr, "could not copy the assemblies into %s: %s\n", data.c_str(), error.message().c_str());
        return 1;
    }

    // The assemblies are found as the player finds them, "Managed/<name>" from the
    // data folder; the files are written there by their bare names.
    const fs::path folder = fs::absolute(data);
    RuntimeInitialize();
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    File::SetCurrentDirectory(folder.string());
    bool written = false;
    if (InitializeMonoFromMain({(folder / "Managed").string()}, (folder / "Managed/etc").string(), 0, nullptr))
    {
        written = WriteScenes(folder.string(), graphicsAPIs) && WriteSampleBundle(folder.string());
        written = written && WriteBeaconBundle(folder.string());
        CleanupEngine();
        // The managed runtime's threads stop once no engine object can call into it any more;
        // its root domain goes last, as the player's does at its exit.
        BeginMonoCleanup();
    }
    else
    {
        fprintf(stderr, "the managed runtime could not be started over %s\n", (folder / "Managed").c_str());
        CleanupEngine();
    }
    CleanupPersistentManager();
    if (!written)
        fprintf(stderr, "could not write the sample game into %s\n", data.c_str());
    else
        printf("sample game written to %s\n", data.c_str());
    const int status = written ? 0 : 1;
    FinishMonoCleanup(status);
    return status;
}
