/*
 * Builds cubes and materials from source for drawing tests and owns all the engine objects it
 * makes. Make and MaterialFromSource enter them in m_Made, and TearDown destroys them from last to
 * first, before the base fixture is taken down. Render buffers are set up and cleaned up only when
 * the base SetUp has provided a device. A fixture that builds on this one has to call SetUp before
 * making objects, and TearDown after its own clean-up.
 */
#pragma once

// A headless scene for realtime GI's albedo: a shader whose Meta pass writes its red
// colour in realtime lightmap UV space, and unit cubes whose six faces all lie on the whole
// of their lightmap square.
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"

namespace ShaderDrawing
{
    // A pass for the cameras and a Meta pass that places the mesh by its realtime
    // lightmap UVs and writes the material colour where the albedo output is on.
    const char* const kRedMetaShader =
        "Shader \"Test/RedMeta\" {\n"
        "Properties { _Color (\"Color\", Color) = (1, 0, 0, 1) }\n"
        "SubShader {\n"
        "Pass { Cull Off ZTest Always Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n\" } } }\n"
        "Pass { Name \"META\" Tags { \"LightMode\" = \"Meta\" } Cull Off ZTest Always ZWrite Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\nuniform vec4 orlim_DynamicLightmapST;\n"
        "void main() { vec2 uv = gl_MultiTexCoord1.xy * orlim_DynamicLightmapST.xy + orlim_DynamicLightmapST.zw;\n"
        "gl_Position = gl_ModelViewProjectionMatrix * vec4(uv, 0.0, 1.0); }\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 orlim_MetaFragmentControl;\n"
        "void main() { gl_FragColor = vec4(_Color.rgb * orlim_MetaFragmentControl.x, 1.0); }\n#endif\n\" } } }\n"
        "} }\n";

    // Texels per side of the square albedo target. A UV range of 0.25 to 0.75 covers texels 2 to
    // 5, which leaves two texels free on each side to show dilation.
    const int kAlbedoSize = 8;

    class GIAlbedoDrawingTest : public ShaderAssetDrawingTest
    {
    protected:
        void SetUp() override
        {
            ShaderAssetDrawingTest::SetUp();
            if (m_Device == nullptr)
                return;
            InitRenderBufferManager();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // No render texture may stay active while the buffers behind it are released.
                RenderTexture::SetActive(nullptr);
                GetRenderBufferManager().Cleanup();
            }
            // The index is unsigned, so it is tested before it is lowered: the loop runs from size
            // - 1 down to 0 and not at all for an empty list. Going backwards destroys a material
            // before the shader it was made from.
            for (size_t i = m_Made.size(); i-- > 0;)
                DestroySingleObject(m_Made[i]);
            ShaderAssetDrawingTest::TearDown();
        }

        // The fixture keeps ownership of the result. A test that destroyed the object itself would
        // have it destroyed again in TearDown.
        template<class T> T* Make()
        {
            T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            object->Reset();
            m_Made.push_back(object);
            return object;
        }

        // A unit cube whose six faces all lie on the whole of its realtime lightmap square.
        Mesh* Cube()
        {
            Mesh* mesh = Make<Mesh>();
            std::vector<Vector3f> positions;
            std::vector<Vector2f> uvs;
            std::vector<uint16_t> indices;
            // Three axes with two sides each give six faces, 24 vertices and 36 indices. Faces
            // share no vertices, because a cube corner has a different UV in different faces.
            for (int axis = 0; axis < 3; ++axis)
                for (float side : {-0.5f, 0.5f})
                {
                    // Taken before the face's corners are added, so it is the index of its first
                    // vertex: 0, 4, 8 and so on up to 20.
                    const uint16_t first = uint16_t(positions.size());
                    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
                    for (const Vector2f& c : corners)
                    {
                        Vector3f p;
                        // The other two axes follow in cyclic order. For axis 1, side 0.5 and
                        // corner (1, 0), y is 0.5, z is 0.5 and x is -0.5.
                        p[axis] = side;
                        p[(axis + 1) % 3] = c.x - 0.5f;
                        p[(axis + 2) % 3] = c.y - 0.5f;
                        positions.push_back(p);
                        uvs.push_back(c);
                    }
                    // Both sides of an axis use the same corner order, so one of the two faces
                    // winds the other way. Shaders for this mesh need Cull Off, as kRedMetaShader
                    // has, to draw all six.
                    for (uint16_t i : {0, 1, 2, 0, 2, 3})
                        indices.push_back(uint16_t(first + i));
                }
            mesh->SetVertices(positions.data(), positions.size());
            mesh->SetUv(0, uvs.data(), uvs.size());
            // The Meta pass of kRedMetaShader reads its position from gl_MultiTexCoord1, so
            // channel 1 must be filled as well as channel 0.
            mesh->SetUv(1, uvs.data(), uvs.size());
            mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
            return mesh;
        }

        Orlim::Material* MaterialFromSource(const char* source)
        {
            Shader* shader = Make<Shader>();
            shader->SetScript(WithGLCorePrograms(source));
            Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
            // CreateMaterial does not go through Make, so the material is entered by hand, after
            // its shader.
            m_Made.push_back(material);
            return material;
        }

        MeshRenderer* CubeObject(Orlim::Material& material)
        {
            Orlim::GameObject* gameObject = Make<Orlim::GameObject>();
            Transform* transform = Make<Transform>();
            gameObject->AddComponentInternal(transform);
            MeshRenderer* renderer = Make<MeshRenderer>();
            gameObject->AddComponentInternal(renderer);
            // The slot has to exist before a material can be put into index 0.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(&material, 0);
            renderer->SetSharedMesh(Cube());
            return renderer;
        }

        std::vector<Object*> m_Made;
    };
}
