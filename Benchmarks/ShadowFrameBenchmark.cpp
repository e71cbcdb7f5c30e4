// Frame time of a shadowed scene: 10^3 cubes standing on a ground, all casting and
// receiving a directional light's hard shadows, drawn through culling, the camera's depth
// texture, the cascaded shadow map, the screen-space collection and the forward path on
// the headless context (Mesa's software rasteriser) into a 640x480 window. Anchor: the
// same scene and frames with the quality level's shadows switched off, in the same run.
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/HeadlessWindowFrames.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace
{
    // The scene, the read-back and the printed window size share these values, so a change here
    // reaches all of them.
    const int kWidth = 640, kHeight = 480;
    // The cube count without the ground, which casts too; the check on drawn casters therefore
    // expects 1001 for 1000 cubes.
    const int kCasters = 1000;
    // Frames in one timed call. Times and device counters gathered over a call are divided by this
    // to give figures per frame.
    const int kFrames = 10;

    // Makes an engine object from the class id of T. The downcast holds because the id and the
    // cast come from the same type. The caller resets and wakes the object where its type needs
    // it, and ends its life with DestroySingleObject.
    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // The sample's receiver and caster passes: diffuse under the main light, scaled by the
    // collected shadow; the caster draws depth pushed back by the light's bias.
    const char* const kBody =
        "varying vec3 v_Normal;\n"
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _WorldSpaceLightPos0;\n"
        "#ifdef SCREEN_SHADOWS\n"
        "uniform sampler2D _ShadowMapTexture;\n"
        "uniform vec4 _ScreenParams;\n"
        "#endif\n"
        "void main() { float d = max(0.0, dot(normalize(v_Normal), _WorldSpaceLightPos0.xyz));\n"
        "#ifdef SCREEN_SHADOWS\n"
        "  d *= texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
        "#endif\n"
        "  gl_FragColor = vec4(vec3(0.15 + 0.8 * d), 1.0); }\n"
        "#endif\n";
    // The vertex is first drawn in along its normal by the z part of the bias, then its clip depth
    // is raised by the x part. The raise is multiplied by w so that it stays a constant step after
    // the perspective divide, and it is clamped to 0..1. The fragment colour is a constant, as the
    // pass is there for its depth.
    const char* const kCaster =
        "#ifdef VERTEX\n"
        "uniform vec4 orlim_LightShadowBias;\n"
        "void main() { vec4 p = gl_Vertex; p.xyz -= gl_Normal * orlim_LightShadowBias.z;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * p; gl_Position.z += clamp(orlim_LightShadowBias.x, 0.0, 1.0) * gl_Position.w; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = vec4(0.0); }\n"
        "#endif\n";

    // Builds the shader text around the two GLSL sources. The forward pass holds the same body
    // twice, once for each shadow keyword, and the second copy differs by a single define that
    // turns on the sampling of the collected shadow.
    std::string ShadowedShader()
    {
        // The leading std::string makes each later plus a string append, since two character
        // pointers cannot be added. The newline after the SCREEN_SHADOWS define matters: without
        // it the first line of the body would become part of the directive.
        return std::string("Shader \"Bench/Shadowed\" { SubShader {\n"
                           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Program \"vp\" {\n"
                           "SubProgram \"opengl \" { Keywords { \"SHADOWS_OFF\" } \"!!GLSL\n") + kBody + "\" }\n"
               "SubProgram \"opengl \" { Keywords { \"SHADOWS_SCREEN\" } \"!!GLSL\n#define SCREEN_SHADOWS\n" + kBody + "\" } } }\n"
               "Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" + kCaster + "\" } } }\n"
               "} }\n";
    }

    // A box of 24 vertices with face normals, half size 1.
    void FillBox(Mesh& mesh)
    {
        // The corners are not shared between faces, because each face needs its own normal: 6
        // faces of 4 vertices give the 24, with 36 indices.
        std::vector<Vector3f> positions, normals;
        std::vector<uint16_t> indices;
        // A face takes one axis as its normal and the next two, wrapping round, as its plane. For
        // axis 2 these are axes 0 and 1.
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = -1; sign <= 1; sign += 2)
            {
                const Vector3f n = axes[axis] * float(sign);
                Vector3f u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
                // Swapping the two plane axes on the negative side keeps u cross v pointing along
                // n. Without it three of the six faces would wind the other way and be treated as
                // back faces.
                if (sign < 0)
                    std::swap(u, v);
                // Taken before the four corners are pushed, so it is the index of the first of
                // them. The third face has base 8 and gets the triangles 8, 9, 10 and 8, 10, 11.
                const uint16_t base = uint16_t(positions.size());
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const float* c : corners)
                {
                    // For the positive x face n is (1, 0, 0), u is y and v is z, so the first
                    // corner lands on (1, -1, -1).
                    positions.push_back(n + u * c[0] + v * c[1]);
                    normals.push_back(n);
                }
                // The casts keep all six entries of one type. base + 1 alone is an int, and a
                // braced list of mixed types cannot be deduced by the loop.
                for (uint16_t index : {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)})
                    indices.push_back(index);
            }
        mesh.SetVertices(positions.data(), positions.size());
        mesh.SetNormals(normals.data(), normals.size());
        mesh.SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
    }

    // Keeps the raw pointers that DestroyScene needs. The camera is a component of one of the
    // listed objects, so it is destroyed with that object and not on its own.
    struct Scene
    {
        std::vector<Orlim::GameObject*> objects;
        Camera* camera = nullptr;
    };

    // Makes an object with nothing but a transform and records it in the scene for teardown. It is
    // not activated here: callers first add and set up their components and then call Activate
    // themselves.
    Orlim::GameObject& NewObject(Scene& scene, const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Orlim::GameObject* gameObject = Produce<Orlim::GameObject>();
        gameObject->Reset();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        // The transform is attached before its position and scale are set, so the values are given
        // to a component that already belongs to its object.
        gameObject->AddComponentInternal(transform);
        transform->SetPosition(position);
        transform->SetLocalScale(scale);
        scene.objects.push_back(gameObject);
        return *gameObject;
    }

    // Adds one drawable box. The mesh and the material are shared by pointer among all boxes, so
    // both have to outlive the scene.
    void AddBox(Scene& scene, const Vector3f& position, const Vector3f& scale, Mesh& box, Orlim::Material& material)
    {
        Orlim::GameObject& gameObject = NewObject(scene, position, scale);
        MeshFilter* filter = Produce<MeshFilter>();
        gameObject.AddComponentInternal(filter);
        MeshRenderer* renderer = Produce<MeshRenderer>();
        gameObject.AddComponentInternal(renderer);
        filter->SetSharedMesh(&box);
        // The material slot has to exist before slot 0 can be filled.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(&material, 0);
        gameObject.Activate();
    }

    // A ground of 40 x 40 with a grid of small cubes on it, the sun from the side above,
    // the camera looking down at the grid from behind.
    void MakeScene(Scene& scene, Mesh& box, Orlim::Material& material)
    {
        // The box mesh has half size 1, so this scale gives a slab 40 wide and 0.1 thick. Centred
        // at -0.05, its top lies at height 0, where the cubes of half size 0.3 rest with their
        // centres at 0.3.
        AddBox(scene, Vector3f(0, -0.05f, 0), Vector3f(20, 0.05f, 20), box, material);
        // The smallest square grid that holds the cubes: for 1000 the root is 31.6, so the side is
        // 32 and the last row is only partly filled.
        const int side = int(std::ceil(std::sqrt(double(kCasters))));
        // Column and row come from remainder and quotient, shifted by half a side to centre the
        // grid. Cube 0 stands at x and z of -17.6, cube 999 in column 7 and row 31 at x -9.9 and z
        // 16.5. All stay on the ground, with gaps of 0.5 between neighbours.
        for (int i = 0; i < kCasters; ++i)
            AddBox(scene, Vector3f((i % side - side / 2) * 1.1f, 0.3f, (i / side - side / 2) * 1.1f), Vector3f(0.3f, 0.3f, 0.3f), box, material);
        Orlim::GameObject& sunObject = NewObject(scene, Vector3f(0, 0, 0));
        // The right-hand rotation acts first: the light is tilted 50 degrees about x and then
        // turned 30 degrees about y. Its position stays at the origin, since a directional light
        // is defined by its direction alone.
        static_cast<Transform*>(sunObject.QueryComponentTransform())
            ->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(30.0f)) * AxisAngleToQuaternion(Vector3f(1, 0, 0), Deg2Rad(50.0f)));
        Light* sun = Produce<Light>();
        sun->Reset();
        sunObject.AddComponentInternal(sun);
        sun->SetType(kLightDirectional);
        sun->SetShadows(kShadowHard);
        sunObject.Activate();
        sun->AwakeFromLoad(kDefaultAwakeFromLoad);

        Orlim::GameObject& eye = NewObject(scene, Vector3f(0, 18, -30));
        // The tilt turns the forward z axis to about (0, -0.5, 0.87). From height 18 the view axis
        // meets the ground after 36 units, at z of about 1.2, close to the middle of the grid.
        static_cast<Transform*>(eye.QueryComponentTransform())->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), Deg2Rad(30.0f)));
        scene.camera = Produce<Camera>();
        scene.camera->Reset();
        scene.camera->SetClearFlags(2);
        eye.AddComponentInternal(scene.camera);
        eye.Activate();
        scene.camera->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Called once after the last object is active, rather than after each of the thousand
        // boxes.
        Renderer::UpdateAllRenderersInternal();
    }

    // Takes the scene apart object by object: deactivate, strip the components, then destroy the
    // object itself. The mesh and material are left alone, as they belong to main.
    void DestroyScene(Scene& scene)
    {
        for (Orlim::GameObject* gameObject : scene.objects)
        {
            gameObject->Deactivate(Orlim::kNormalDeactivate);
            // Each pass removes the component at index 0 and the rest move up, so the loop ends
            // when the count reaches zero. A component is detached before it is destroyed, so the
            // object never lists a dead one.
            while (gameObject->GetComponentCount() != 0)
            {
                Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
                Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
                DestroySingleObject(component);
            }
            DestroySingleObject(gameObject);
        }
        Renderer::UpdateAllRenderersInternal();
        // Clears the list and the camera pointer, both of which would otherwise refer to destroyed
        // objects.
        scene = Scene();
    }

    // The last frame's brightness summed over the window: shadows darken it.
    long FrameBrightness(GfxDevice& device)
    {
        // Four bytes a pixel, 1228800 in all. The sum takes red, green and blue and passes over
        // alpha, so the brightest possible frame gives 235008000.
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        long sum = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
        // The read went straight to OpenGL past the device, so the device is told not to rely on
        // the state it remembers.
        device.InvalidateState();
        return sum;
    }

    // Milliseconds per frame, the device finishing each.
    double FrameMilliseconds(GfxDevice& device, Camera& camera)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            // Each frame starts with fresh cull results, and culling has to come before the render
            // that consumes them. Both are inside the timed span.
            CullResults results;
            camera.Cull(results);
            camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
            // Waiting here puts the drawing itself into the measured time; otherwise the clock
            // could stop with work still queued.
            device.FinishRendering();
        }
        return std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count() / kFrames;
    }
}

int main()
{
    StartDrawingBenchmarkRuntime();
    platform::PlatformWindow* window = nullptr;
    GfxDevice* device = StartHeadlessGLDevice(window, kWidth, kHeight);
    if (device == nullptr)
        return 1;
    // Needs the device that was just started, and is undone at the end once the scene and its
    // shaders are gone.
    InitRenderBufferManager();
    BuildSettings* build = Produce<BuildSettings>();
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    QualitySettings* quality = Produce<QualitySettings>();
    quality->Reset();
    // One quality level only, stored as current index 0, so later edits of entry 0 take effect on
    // the level in use.
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    quality->GetQualitySettingsForEditing()[0].shadows = QualitySettings::kShadowsHardOnly;
    // The farthest ground corner, (20, 0, 20), is about 56.8 units from the camera at (0, 18,
    // -30), so the whole ground lies within this distance.
    quality->GetQualitySettingsForEditing()[0].shadowDistance = 60.0f;
    quality->GetQualitySettingsForEditing()[0].shadowResolution = 2;
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    ScriptMapper* mapper = Produce<ScriptMapper>();
    SetManagerPtrInContext(kScriptMapperSlot, mapper);


    std::vector<Shader*> shaders;
    // Picks the shadow collection shader out of the built-in sources and registers it with the
    // mapper. It joins the list of shaders so that the teardown destroys it along with the
    // benchmark's own.
    for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
        if (std::string(source.resourceName) == "Internal-PrePassCollectShadows.shader")
        {
            Shader* collector = Produce<Shader>();
            collector->SetScript(source.source);
            mapper->AddShader(*collector);
            shaders.push_back(collector);
        }
    Shader* shader = Produce<Shader>();
    shaders.push_back(shader);
    if (!shader->SetScript(ShadowedShader()))
    {
        printf("the benchmark shader did not compile\n");
        return 1;
    }
    Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
    Mesh* box = Produce<Mesh>();
    box->Reset();
    FillBox(*box);

    Scene scene;
    MakeScene(scene, *box, *material);
    printf("frames of %d shadow-casting cubes on a ground under a directional light with hard shadows, %dx%d, headless context (%s), "
           "best of 3 alternating runs of %d frames\n",
           kCasters, kWidth, kHeight, gGraphicsCaps.rendererString.c_str(), kFrames);
    // The quality level's lowest and second-highest shadow resolutions: maps of 512 and 2048.
    for (int resolution : {0, 2})
    {
        // Set before the runs, so all three at this setting use the same map size. It replaces the
        // value given at start-up.
        quality->GetQualitySettingsForEditing()[0].shadowResolution = resolution;
        double shadowed = 1e30, plain = 1e30;
        int casters = 0, calls = 0, merged = 0;
        long shadowedBrightness = 0, plainBrightness = 0;
        for (int run = 0; run < 3; ++run)
        {
            quality->GetQualitySettingsForEditing()[0].shadows = QualitySettings::kShadowsHardOnly;
            shadowed = std::min(shadowed, FrameMilliseconds(*device, *scene.camera));
            // The counted frames are a separate call whose time is thrown away, which keeps the
            // gathering of statistics out of the timed figure. The reset makes the counters cover
            // just these frames.
            device->GetFrameStats().ResetFrame();
            device->BeginFrameStats();
            FrameMilliseconds(*device, *scene.camera);
            device->EndFrameStats();
            // Has to be read before the shadows are switched off, while the window still holds a
            // shadowed frame.
            shadowedBrightness = FrameBrightness(*device);
            // The counter sums over the whole call: 10 frames of 1001 casters give 10010, which
            // divides back to 1001.
            casters = device->GetFrameStats().GetClientStats().shadowCasters / kFrames;
            calls = device->GetFrameStats().GetDrawStats().calls / kFrames;
            merged = device->GetFrameStats().GetDrawStats().batchedCalls / kFrames;
            // The light itself keeps its hard shadows. Changing the quality level alone leaves the
            // same scene, camera and materials on both sides.
            quality->GetQualitySettingsForEditing()[0].shadows = QualitySettings::kShadowsDisable;
            plain = std::min(plain, FrameMilliseconds(*device, *scene.camera));
            plainBrightness = FrameBrightness(*device);
        }
        // Every cube and the ground cast, and their shadows darken the frame against the one without.
        RequireWork(casters == kCasters + 1, "%d shadow casters drawn a frame of the %d cubes and the ground", casters, kCasters);
        // Asks for a frame more than one percent darker: against an unshadowed sum of 1000000 the
        // shadowed one has to be under 990000. The first condition rules out a black frame.
        RequireWork(plainBrightness > 0 && shadowedBrightness * 100 < plainBrightness * 99,
                    "the shadowed frame's brightness %ld is not below the unshadowed frame's %ld", shadowedBrightness, plainBrightness);
        // The map size follows from the level by a shift: level 0 gives 4096 >> 3, which is 512,
        // and level 2 gives 4096 >> 1, which is 2048.
        printf("  shadow resolution %d (a %d-texel map), shadow casters drawn a frame: %d (the device: %d draw calls, %d objects merged)\n", resolution,
               4096 >> (3 - resolution), casters, calls, merged);
        printf("    engine, shadows on (depth texture, map, collection, forward): %.2f ms per frame\n", shadowed);
        printf("    anchor, the same frames with shadows off: %.2f ms per frame\n", plain);
        printf("    ratio shadows on / off: %.2f\n", shadowed / plain);
    }

    // Users go before what they use: the renderers in the scene, then the mesh and the material,
    // then the shaders the material was made from.
    DestroyScene(scene);
    DestroySingleObject(box);
    DestroySingleObject(material);
    for (Shader* s : shaders)
        DestroySingleObject(s);
    GetRenderBufferManager().Cleanup();
    CleanupRenderBufferManager();
    // Each manager's slot is emptied before the manager is destroyed, so the context never points
    // at a dead object.
    SetManagerPtrInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
    SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
    return BenchmarkExitStatus();
}
