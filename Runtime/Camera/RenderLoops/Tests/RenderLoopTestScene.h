#pragma once

// A camera and mesh renderers of real game objects on a headless device,
// drawn through the camera's own culling and render loop and read back.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"

namespace RenderLoopTesting
{
    template<class T> T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // One pass filling with _Color, depth-tested, both faces; extra pass text goes inside.
    inline std::string SolidShader(const char* name, const char* passOptions = "", const char* subShaderTags = "")
    {
        return std::string("Shader \"") + name + "\" {\n"
               "Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
               "SubShader { " + subShaderTags + " Pass { Cull Off " + passOptions + "\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram + "\" } }\n"
               "} } }\n";
    }

    // The forward base pass of a diffuse surface: _Color times (a dim ambient plus the
    // main light's colour by the cosine towards it).
    inline const char* const kLitGLSLProgram =
        "!!GLSL\n"
        "varying vec3 v_Normal;\n"
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "uniform vec4 _WorldSpaceLightPos0;\n"
        "uniform vec4 _LightColor0;\n"
        "void main() { float d = max(0.0, dot(normalize(v_Normal), _WorldSpaceLightPos0.xyz));\n"
        "  gl_FragColor = vec4(_Color.rgb * (0.1 + _LightColor0.rgb * d), 1.0); }\n"
        "#endif\n";

    inline std::string LitShader(const char* name)
    {
        return std::string("Shader \"") + name + "\" {\n"
               "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
               "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" }\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"" + kLitGLSLProgram + "\" } }\n"
               "} } }\n";
    }

    // A unit cube of 24 vertices, each face with its own outward normal.
    inline void FillCube(Mesh& mesh, float halfSize)
    {
        std::vector<Vector3f> positions, normals;
        std::vector<uint16_t> indices;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = -1; sign <= 1; sign += 2)
            {
                const Vector3f n = axes[axis] * float(sign);
                const Vector3f u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
                const uint16_t base = uint16_t(positions.size());
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const float* c : corners)
                {
                    positions.push_back((n + u * c[0] + v * c[1]) * halfSize);
                    normals.push_back(n);
                }
                const uint16_t face[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
                indices.insert(indices.end(), face, face + 6);
            }
        mesh.SetVertices(positions.data(), positions.size());
        mesh.SetNormals(normals.data(), normals.size());
        mesh.SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
    }

    template<int W, int H>
    class SceneTest : public HeadlessDeviceTest<W, H>
    {
    protected:
        typedef HeadlessDeviceTest<W, H> Base;
        using Base::m_Device;

        void SetUp() override
        {
            Base::SetUp();
            if (m_Device == nullptr)
                return;
            RenderManager::InitializeClass();
            GetRenderManager().SetWindowRect(Rectf(0, 0, float(W), float(H)));
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                for (Orlim::GameObject* gameObject : m_GameObjects)
                    DestroyGameObjectAndComponents(*gameObject);
                m_GameObjects.clear();
                Renderer::UpdateAllRenderersInternal();
                for (Object* object : m_Assets)
                    DestroySingleObject(object);
                // A test that makes its device again sets the scene up once more.
                m_Assets.clear();
                // The built-in textures (a spot's plain cookie, point lights' falloff) hold
                // their texels on this device: they go with it and are made again on the next.
                builtintex::DestroyBuiltinTextures();
                RenderManager::CleanupClass();
                GetMeshVertexFormatManager().ReleaseAll();
                Shader::HandleShadersWithErrors();
            }
            const bool deviceGoes = m_Device != nullptr;
            Base::TearDown();
            // As when the player makes its device again: the shared pass context holds values
            // inside the device it was set up on, and goes with it.
            if (deviceGoes && Techne::g_SharedPassContext != nullptr)
            {
                Techne::ShaderPassContextStaticDestroy();
                Techne::ShaderPassContextStaticInitialize();
            }
        }

        Orlim::GameObject& NewGameObject(const Vector3f& position)
        {
            Orlim::GameObject& gameObject = NewGameObjectWithTransform();
            gameObject.QueryComponent<Transform>()->SetPosition(position);
            m_GameObjects.push_back(&gameObject);
            return gameObject;
        }

        // Looks along +Z from the position, solid background, the whole window.
        Camera& AddCamera(const Vector3f& position, const ColorRGBAf& background, uint32_t clearFlags = 2)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            Camera* camera = Produce<Camera>();
            camera->Reset();
            camera->SetBackgroundColor(background);
            camera->SetClearFlags(clearFlags);
            gameObject.AddComponentInternal(camera);
            gameObject.Activate();
            camera->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *camera;
        }

        Shader& NewShader(const std::string& source)
        {
            Shader* shader = Produce<Shader>();
            // The tests' programs are written for the legacy device; the core one runs their twins.
            EXPECT_TRUE(shader->SetScript(WithGLCorePrograms(source)));
            m_Assets.push_back(shader);
            return *shader;
        }

        Orlim::Material& NewMaterial(Shader& shader, const ColorRGBAf& color)
        {
            Orlim::Material* material = Orlim::Material::CreateMaterial(shader, 0);
            material->SetColor(Techne::FastPropertyName("_Color"), color);
            m_Assets.push_back(material);
            return *material;
        }

        // A square of the given half size in the XY plane, two triangles.
        Mesh& NewSquare(float halfSize)
        {
            Mesh* mesh = Produce<Mesh>();
            mesh->Reset();
            const Vector3f positions[4] = {Vector3f(-halfSize, -halfSize, 0), Vector3f(halfSize, -halfSize, 0),
                                           Vector3f(halfSize, halfSize, 0), Vector3f(-halfSize, halfSize, 0)};
            mesh->SetVertices(positions, 4);
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
            m_Assets.push_back(mesh);
            return *mesh;
        }

        Mesh& NewCube(float halfSize)
        {
            Mesh* mesh = Produce<Mesh>();
            mesh->Reset();
            FillCube(*mesh, halfSize);
            m_Assets.push_back(mesh);
            return *mesh;
        }

        MeshRenderer& AddMeshRenderer(const Vector3f& position, Mesh& mesh, Orlim::Material& material)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            MeshFilter* filter = Produce<MeshFilter>();
            gameObject.AddComponentInternal(filter);
            MeshRenderer* renderer = Produce<MeshRenderer>();
            gameObject.AddComponentInternal(renderer);
            filter->SetSharedMesh(&mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(&material, 0);
            gameObject.Activate();
            return *renderer;
        }

        // What a frame does for one camera: renderers brought into the scene, culled, drawn.
        void RenderFrame(Camera& camera)
        {
            Renderer::UpdateAllRenderersInternal();
            CullResults results;
            camera.Cull(results);
            camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
        }

        Pixel At(const std::vector<Pixel>& pixels, int x, int y) const { return pixels[size_t(y) * W + x]; }

        std::vector<Orlim::GameObject*> m_GameObjects;
        std::vector<Object*> m_Assets;
    };

    // The scene with the pool of temporary render textures, emptied at the end.
    template<int W, int H>
    class PooledSceneTest : public SceneTest<W, H>
    {
    protected:
        typedef SceneTest<W, H> Scene;
        using Scene::m_Device;

        void SetUp() override
        {
            Scene::SetUp();
            if (m_Device != nullptr)
                InitRenderBufferManager();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                GetRenderBufferManager().Cleanup();
                Techne::Pass::DidClearAllTempRenderTextures();
                CleanupRenderBufferManager();
            }
            Scene::TearDown();
        }
    };
}
