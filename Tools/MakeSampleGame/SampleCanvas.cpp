/*
 * Adds the sample's user interface to a scene: a canvas with a text element and a picture element,
 * and a separate button object. The shaders and the picture texture are created first, then the
 * objects, and last the script fields are filled with references, colours and sizes from
 * SampleView. The renderers get no content here; the canvas script receives them by reference.
 * Both entry points return false when an object or a field could not be set up.
 */
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"

#include <cmath>
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"
#include "Tools/DataFolderWriter/TextureWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // The game's own UI shaders, under the names the canvas asks for: the texture (the
    // font's alpha for text) times the vertex colour, blended over the frame, with the
    // stencil values masks change and the depth test the canvas passes choose.
    std::string UIShader(const char* name, const char* fragment)
    {
        // The bracketed names in the state line read the properties declared above them, so a
        // rename has to be made in both places. orlim_GUIZTestMode is not among the properties:
        // its value has to come from outside the material.
        return BlendedVertexColorShader(name,
                                        "_MainTex (\"Texture\", 2D) = \"white\" {}\n"
                                        "_StencilComp (\"Stencil Comparison\", Float) = 8\n"
                                        "_Stencil (\"Stencil ID\", Float) = 0\n"
                                        "_StencilOp (\"Stencil Operation\", Float) = 0\n"
                                        "_StencilWriteMask (\"Stencil Write Mask\", Float) = 255\n"
                                        "_StencilReadMask (\"Stencil Read Mask\", Float) = 255\n"
                                        "_ColorMask (\"Color Mask\", Float) = 15\n",
                                        fragment,
                                        "Stencil { Ref [_Stencil] Comp [_StencilComp] Pass [_StencilOp] ReadMask [_StencilReadMask] WriteMask [_StencilWriteMask] }\n"
                                        "Cull Off Lighting Off ZWrite Off ZTest [orlim_GUIZTestMode] Blend SrcAlpha OneMinusSrcAlpha ColorMask [_ColorMask]");
    }

    // Registers the shader twice: as a shared asset, so that it is stored with the scene, and
    // under its name, so that it can be found by that name.
    bool AddUIShader(DataFolderWriter& writer, int scene, const char* name, const char* fragment)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        if (shader == nullptr)
            return false;
        shader->SetScriptDontDirty(WithGLCorePrograms(UIShader(name, fragment)));
        writer.AddSharedAsset(scene, *shader);
        writer.AddNamedShader(name, *shader);
        return true;
    }

    // The picture: its left half one colour, its right half the other, sampled by nearest
    // texel so that each half shows its colour up to the middle.
    Texture2D* AddPicture(DataFolderWriter& writer, int scene)
    {
        // The format stays at the description's default RGBA32, so the loops below must push four
        // bytes per texel, 8 * 4 * 4 = 128 in all. Mips stay off as well.
        TextureDescription picture;
        picture.name = "Canvas Picture";
        picture.width = 8;
        picture.height = 4;
        picture.filterMode = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                // Columns 0 to 3 take the first colour and columns 4 to 7 the second.
                const float* color = SampleView::kCanvasImageColors[x < picture.width / 2 ? 0 : 1];
                // Rounds instead of cutting off: a channel of 0.5 gives 127.5 and is stored as
                // 128. The colours must lie between 0 and 1 to fit a byte.
                for (int channel = 0; channel < 3; ++channel)
                    picture.pixels.push_back(uint8_t(std::lround(color[channel] * 255.0f)));
                picture.pixels.push_back(255);
            }
        return TextureWriter(writer, scene).AddTexture(picture);
    }

    // Makes a child of the canvas with a RectTransform in place of the plain transform and returns
    // its renderer, which may be null; the caller checks it.
    UI::CanvasRenderer* AddElement(DataFolderWriter& writer, int scene, Orlim::GameObject& canvas, const char* name)
    {
        Orlim::GameObject& element = writer.CreateGameObject(scene, name, canvas.QueryComponent<Transform>(), UI::RectTransform::GetClassIDStatic());
        return static_cast<UI::CanvasRenderer*>(writer.AddComponent(scene, element, UI::CanvasRenderer::GetClassIDStatic()));
    }
}

bool AddCanvas(DataFolderWriter& writer, int scene)
{
    using namespace SampleView;
    // The two shaders differ in what they take from the texture. The first multiplies all four
    // channels by the vertex colour; the font one keeps the vertex colour's rgb and uses only the
    // texture's alpha, as coverage. If the first cannot be added, the second is not tried.
    const bool shaders = AddUIShader(writer, scene, "UI/Default", "void main() { gl_FragColor = texture2D(_MainTex, v_UV) * v_Color; }\n") &&
                         AddUIShader(writer, scene, "UI/Default Font",
                                     "void main() { gl_FragColor = vec4(v_Color.rgb, v_Color.a * texture2D(_MainTex, v_UV).a); }\n");
    Texture2D* picture = AddPicture(writer, scene);
    Orlim::GameObject& object = writer.CreateGameObject(scene, "Canvas", nullptr, UI::RectTransform::GetClassIDStatic());
    UI::Canvas* canvas = static_cast<UI::Canvas*>(writer.AddComponent(scene, object, UI::Canvas::GetClassIDStatic()));
    UI::CanvasRenderer* text = AddElement(writer, scene, object, "Counts");
    UI::CanvasRenderer* image = AddElement(writer, scene, object, "Picture");
    VezeVezozazuv* script = AddSampleScript(writer, scene, object, "SampleCanvas");
    // One test for everything made above, placed before the first use of these pointers. On false,
    // what was already added stays in the writer.
    if (!shaders || picture == nullptr || canvas == nullptr || text == nullptr || image == nullptr || script == nullptr)
        return false;
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    // Fields are found by their names as strings, so these must match the fields of the
    // SampleCanvas script exactly.
    ScriptFieldWriter fields(*script);
    const float* color = kCanvasTextColor;
    bool set = CheckSampleField(fields.SetReference("m_Text", text), "SampleCanvas", "m_Text");
    // &= does not short-circuit: after a field fails, the remaining ones are still set and
    // checked, and the result stays false.
    set &= CheckSampleField(fields.SetReference("m_Image", image), "SampleCanvas", "m_Image");
    set &= CheckSampleField(fields.SetReference("m_Picture", picture), "SampleCanvas", "m_Picture");
    set &= CheckSampleField(fields.SetVector3("m_TextColor", color[0], color[1], color[2]), "SampleCanvas", "m_TextColor");
    // Pairs each integer field with its SampleView constant; a new integer field needs only a new
    // row here.
    const struct { const char* field; int value; } kInts[] = {{"m_FontSize", kCanvasFontSize},     {"m_Margin", kCanvasMargin},
                                                              {"m_TextWidth", kCanvasTextWidth},   {"m_TextHeight", kCanvasTextHeight},
                                                              {"m_ImageWidth", kCanvasImageWidth}, {"m_ImageHeight", kCanvasImageHeight}};
    for (const auto& field : kInts)
        set &= CheckSampleField(fields.SetInt(field.field, field.value), "SampleCanvas", field.field);
    return set;
}

// The button has no canvas and no renderer here: it is a plain object whose script gets a
// rectangle as four integers, with the vertical position given as a bottom edge.
bool AddButton(DataFolderWriter& writer, int scene)
{
    using namespace SampleView;
    VezeVezozazuv* script = AddSampleScript(writer, scene, writer.CreateGameObject(scene, "Button"), "SampleButton");
    if (script == nullptr)
        return false;
    ScriptFieldWriter fields(*script);
    const struct { const char* field; int value; } kInts[] = {{"m_X", kButtonX}, {"m_Bottom", kButtonBottom}, {"m_Width", kButtonWidth}, {"m_Height", kButtonHeight}};
    // Starts true and can only turn false, so the result is true only if all four fields were set.
    bool set = true;
    for (const auto& field : kInts)
        set &= CheckSampleField(fields.SetInt(field.field, field.value), "SampleButton", field.field);
    return set;
}
