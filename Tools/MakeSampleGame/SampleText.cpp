/*
 * Puts one word into the sample scene twice, as a 3D text mesh in the world and as a GUI text over
 * the camera's view, both drawn with the same font. The font is built first, since both texts
 * point at it, and a missing font file ends the work before a sign or a label exists. Text, sizes
 * and colours are set before the font is handed over, because receiving it is what starts the
 * layout. A failed step returns false and leaves whatever was already added where it is.
 */
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Tools/DataFolderWriter/BuiltinFontWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/TextureWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // Reads three channels in the range 0 to 1 and makes the result opaque. Rounding matters: 0.05
    // becomes 12.75 and then 13, where a bare cast would give 12.
    ColorRGBA32 Color32(const float* color)
    {
        return ColorRGBA32(uint8_t(std::lround(color[0] * 255.0f)), uint8_t(std::lround(color[1] * 255.0f)), uint8_t(std::lround(color[2] * 255.0f)), 255);
    }

    // The font with its face embedded, its material on the game's text shader (the vertex
    // colour, the text's, over the frame by the atlas's coverage) and a stand-in atlas;
    // null when the face cannot be read.
    TextRendering::Font* AddFont(DataFolderWriter& writer, int scene)
    {
        // Read before anything is created, so that a missing face leaves no half-made font assets
        // with the writer.
        const std::vector<char> face = ReadFontFace(SampleView::kFontFile);
        if (face.empty())
        {
            std::fprintf(stderr, "the sample's font needs %s (package fonts-dejavu-core)\n", SampleView::kFontFile);
            return nullptr;
        }
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        Texture2D* texture = TextureWriter(writer, scene).AddTexture(DynamicFontAtlasStandIn("Sample Font Texture"));
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        TextRendering::Font* font = static_cast<TextRendering::Font*>(writer.Create(TextRendering::Font::GetClassIDStatic()));
        // One check covers all four objects, since the steps below link them to one another.
        if (shader == nullptr || texture == nullptr || material == nullptr || font == nullptr)
            return nullptr;
        shader->SetScriptDontDirty(WithGLCorePrograms(BlendedVertexColorShader("Sample/Text", "_MainTex (\"Font Texture\", 2D) = \"white\" {}",
                                                                               "void main() { gl_FragColor = vec4(v_Color.rgb, v_Color.a * texture2D(_MainTex, v_UV).a); }\n")));
        // Added as a plain shared asset and not through AddNamedShader: the font's material refers
        // to it directly.
        writer.AddSharedAsset(scene, *shader);
        material->SetName("Sample Font Material");
        material->SetShader(shader);
        // The material already has its shader here. The font is set up at the text mesh's size,
        // 48; the GUI text asks for its own 32 through m_FontSize.
        SetUpEmbeddedFont(*font, "DejaVu Sans", SampleView::kTextMeshFontSize, face, *texture, *material);
        // The text mesh lays its text out as soon as it is given it: its atlas must be ready.
        if (!font->ResetCachedTexture())
            return nullptr;
        // The material and the font join the shared assets only once the atlas could be reset.
        writer.AddSharedAsset(scene, *material);
        writer.AddSharedAsset(scene, *font);
        return font;
    }
}

// The eye is the object that receives the GUI layer. The sign and the label are objects of their
// own.
bool AddTexts(DataFolderWriter& writer, int scene, Orlim::GameObject& eye)
{
    using namespace SampleView;
    TextRendering::Font* font = AddFont(writer, scene);
    if (font == nullptr)
        return false;

    Orlim::GameObject& sign = writer.CreateGameObject(scene, "Sign");
    sign.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kTextMeshPosition[0], kTextMeshPosition[1], kTextMeshPosition[2]));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(scene, sign, MeshRenderer::GetClassIDStatic()));
    TextRendering::TextMesh* sign3D = static_cast<TextRendering::TextMesh*>(writer.AddComponent(scene, sign, TextRendering::TextMesh::GetClassIDStatic()));
    if (renderer == nullptr || sign3D == nullptr)
        return false;
    // One slot is enough, as the whole text is drawn with the font's material.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(font->GetMaterial(), 0);
    renderer->SetShadowCastingMode(0);
    renderer->SetReceiveShadows(false);
    sign3D->SetText(kTextWord);
    // Middle left.
    sign3D->SetAnchor(3);
    sign3D->SetFontSize(kTextMeshFontSize);
    sign3D->SetCharacterSize(kTextMeshCharacterSize);
    sign3D->SetColor(Color32(kTextMeshColor));
    sign3D->SetFont(PPtr<TextRendering::Font>(font));
    // The text mesh makes its mesh when the game loads it; the one made here is not saved.
    renderer->SetSharedMesh(PPtr<Mesh>());

    // The GUI text is drawn by this layer, so without it the label would not show.
    if (writer.AddComponent(scene, eye, GUILayer::GetClassIDStatic()) == nullptr)
        return false;
    Orlim::GameObject& label = writer.CreateGameObject(scene, "Label");
    // Fractions of the view, not metres: in a window 1000 pixels wide, x = 0.03 lies 30 pixels
    // from the left edge.
    label.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kGUITextPosition[0], kGUITextPosition[1], 0.0f));
    TextRendering::GUIText* label2D = static_cast<TextRendering::GUIText*>(writer.AddComponent(scene, label, TextRendering::GUIText::GetClassIDStatic()));
    if (label2D == nullptr)
        return false;
    label2D->m_Text = kTextWord;
    // The same middle left anchor as the sign's, so the position marks the left end of the word.
    label2D->m_Anchor = 3;
    label2D->m_FontSize = kGUITextFontSize;
    label2D->m_Color = Color32(kGUITextColor);
    label2D->SetFont(PPtr<TextRendering::Font>(font));
    return true;
}
