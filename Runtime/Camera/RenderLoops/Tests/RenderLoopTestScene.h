#pragma once

// A camera and mesh renderers of real game objects on the headless legacy device,
// drawn through the camera's own culling and render loop and read back.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"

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
                {
                    while (gameObject->GetComponentCount() != 0)
                    {
                        Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
                        Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
                        DestroySingleObject(component);
                    }
                    DestroySingleObject(gameObject);
                }
                Renderer::UpdateAllRenderersInternal();
                for (Object* object : m_Assets)
                    DestroySingleObject(object);
                RenderManager::CleanupClass();
                GetMeshVertexFormatManager().ReleaseAll();
                Shader::HandleShadersWithErrors();
            }
            Base::TearDown();
        }

        Orlim::GameObject& NewGameObject(const Vector3f& position)
        {
            Orlim::GameObject* gameObject = Produce<Orlim::GameObject>();
            gameObject->Reset();
            Transform* transform = Produce<Transform>();
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            transform->SetPosition(position);
            m_GameObjects.push_back(gameObject);
            return *gameObject;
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
            EXPECT_TRUE(shader->SetScript(source));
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
            camera.Render(results, *Techne::g_SharedPassContext, 0);
        }

        Pixel At(const std::vector<Pixel>& pixels, int x, int y) const { return pixels[size_t(y) * W + x]; }

        std::vector<Orlim::GameObject*> m_GameObjects;
        std::vector<Object*> m_Assets;
    };
}
