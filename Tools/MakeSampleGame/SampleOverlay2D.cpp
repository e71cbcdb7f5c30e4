/*
 * Lays a second, orthographic camera over the main picture, with a small 2D physics scene of its
 * own: a fixed ground and boxes that fall onto it. One white sprite and one material serve all the
 * boxes, so they are made first; the size then comes from each object's scale and the colour from
 * its renderer. The builder of blended vertex-colour shaders is here too, and the sprite shader is
 * one use of it.
 */
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"

#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/Physics2DObjectsWriter.h"
#include "Tools/DataFolderWriter/TextureWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

// The fragment text goes in unchanged just before "#endif", so it has to end with a newline;
// without one the directive would land behind the closing brace and no longer be read as a
// directive. It supplies its own main, and must not declare v_Color, v_UV or _MainTex again, since
// the frame around it already does.
std::string BlendedVertexColorShader(const char* name, const char* properties, const char* fragment, const char* passState)
{
    // Starting from a std::string makes each + join text; two plain literals or pointers cannot be
    // added. The varyings stand before the #ifdef blocks so that the vertex and fragment programs
    // both get them.
    return std::string("Shader \"") + name + "\" {\n"
           "Properties { " + properties + " }\n"
           "SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { " + passState + "\n"
           "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
           "varying vec4 v_Color;\nvarying vec2 v_UV;\n"
           "#ifdef VERTEX\n"
           "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Color = gl_Color; v_UV = gl_MultiTexCoord0.xy; }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform sampler2D _MainTex;\n" +
           fragment +
           "#endif\n"
           "\" } } } } }\n";
}

namespace
{
    Orlim::Material* AddSpriteMaterial(DataFolderWriter& writer, int scene)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        if (shader == nullptr || material == nullptr)
            return nullptr;
        // The sprites' own colour, as the renderer hands it over in the vertices, over the frame.
        shader->SetScriptDontDirty(WithGLCorePrograms(BlendedVertexColorShader("Sample/Sprite", "[PerRendererData] _MainTex (\"Sprite Texture\", 2D) = \"white\" {}",
                                                                               "void main() { gl_FragColor = texture2D(_MainTex, v_UV) * v_Color; }\n")));
        writer.AddSharedAsset(scene, *shader);
        material->SetName("Sprite");
        material->SetShader(shader);
        writer.AddSharedAsset(scene, *material);
        return material;
    }

    // A white sprite one unit across, its pivot in the middle; each renderer tints it.
    Sprite* AddWhiteSprite(DataFolderWriter& writer, int scene)
    {
        TextureDescription white;
        white.name = "Sprite White";
        white.width = white.height = 4;
        white.filterMode = 0;
        // Four bytes a pixel: 4 * 4 * 4 = 64 bytes of 255, an opaque white. Multiplied by the
        // vertex colour in the shader, it leaves that colour unchanged.
        white.pixels.assign(size_t(white.width * white.height * 4), 255);
        Texture2D* texture = TextureWriter(writer, scene).AddTexture(white);
        Sprite* sprite = static_cast<Sprite*>(writer.Create(Sprite::GetClassIDStatic()));
        if (texture == nullptr || sprite == nullptr)
            return nullptr;
        sprite->SetName("White");
        // The pixels per unit equal the texture's width, so 4 pixels at 4 to the unit make a
        // sprite one unit wide whatever the width is. The height comes out as one unit too only
        // while the texture is square.
        sprite->Initialize(texture, Rectf(0, 0, float(white.width), float(white.height)), Vector2f(0.5f, 0.5f), float(white.width), 0,
                           kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
        writer.AddSharedAsset(scene, *sprite);
        return sprite;
    }

    // The sprite stretched over the object's size, in the colour.
    bool AddSpriteRenderer(DataFolderWriter& writer, int scene, Orlim::GameObject& object, Sprite& sprite, Orlim::Material& material, const Vector2f& size,
                           const float* color)
    {
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(writer.AddComponent(scene, object, SpriteRenderer::GetClassIDStatic()));
        if (renderer == nullptr)
            return false;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(&material, 0);
        renderer->SetSprite(&sprite);
        // Three floats are read from the colour, and the alpha is fixed at one, so the sprites
        // cover what is behind them in spite of the blended pass.
        renderer->SetColor(ColorRGBAf(color[0], color[1], color[2], 1.0f));
        // The scale does the sizing for the sprite and the collider together: a size of (4, 0.5)
        // turns the unit sprite and the unit box alike into 4 by 0.5.
        object.QueryComponent<Transform>()->SetLocalScale(Vector3f(size.x, size.y, 1.0f));
        return true;
    }
}

bool AddOverlay2D(DataFolderWriter& writer, int scene)
{
    using namespace SampleView;
    // The ground and the boxes take their x from the camera's, so moving the camera sideways takes
    // the whole 2D scene along. Their heights are in world units and do not follow it.
    const float* eye = kOverlay2DCameraPosition;
    Orlim::GameObject& cameraObject = writer.CreateGameObject(scene, "2D Camera");
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(eye[0], eye[1], eye[2]));
    Camera* camera = static_cast<Camera*>(writer.AddComponent(scene, cameraObject, Camera::GetClassIDStatic()));
    Sprite* sprite = AddWhiteSprite(writer, scene);
    Orlim::Material* material = AddSpriteMaterial(writer, scene);
    if (camera == nullptr || sprite == nullptr || material == nullptr)
        return false;
    // Over the main camera, keeping its picture: only the depth is cleared.
    camera->SetClearFlags(3);
    // Cameras draw in rising order of depth, so this value has to stay above the main camera's for
    // the overlay to land on top.
    camera->SetDepth(1.0f);
    camera->SetOrthographic(true);
    // Orthographic size is half the visible height: a size of 2 shows 4 units from bottom to top.
    camera->SetOrthographicSize(kOverlay2DOrthographicSize);
    camera->SetNormalizedViewportRect(Rectf(kOverlay2DViewport[0], kOverlay2DViewport[1], kOverlay2DViewport[2], kOverlay2DViewport[3]));

    // The collider's box and the drawn one are the same: the unit sprite scaled to the size
    // is matched by a unit box collider on the scaled object.
    Physics2DObjectsWriter physics(writer, scene);
    const Vector2f groundSize(kOverlay2DGroundSize[0], kOverlay2DGroundSize[1]);
    // The constant gives the top edge and the box is placed by its centre, so half the height
    // comes off: a top at 0 and a height of 0.5 put the centre at -0.25.
    Orlim::GameObject& ground = physics.AddBox("2D Ground", Vector3f(eye[0], kOverlay2DGroundTop - groundSize.y * 0.5f, 0.0f), Vector2f(1, 1), false);
    if (!AddSpriteRenderer(writer, scene, ground, *sprite, *material, groundSize, kOverlay2DGroundColor))
        return false;
    const Vector2f boxSize(kOverlay2DBoxSize, kOverlay2DBoxSize);
    for (int i = 0; i < kOverlay2DBoxCount; ++i)
    {
        // The start arrays need at least kOverlay2DBoxCount entries each. Names count from one, so
        // the first is "2D Box 1".
        Orlim::GameObject& box = physics.AddBox("2D Box " + std::to_string(i + 1), Vector3f(eye[0] + kOverlay2DBoxStartX[i], kOverlay2DBoxStartY[i], 0.0f),
                                                Vector2f(1, 1), true);
        Rigidbody2D* body = box.QueryComponent<Rigidbody2D>();
        if (body == nullptr || !AddSpriteRenderer(writer, scene, box, *sprite, *material, boxSize, kOverlay2DBoxColor))
            return false;
        // Scales the 2D gravity for this body alone, so the speed of the fall can be tuned without
        // touching the world's setting.
        body->SetGravityScale(kOverlay2DGravityScale);
    }
    return true;
}
