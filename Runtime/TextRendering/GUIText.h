#pragma once

// Screen-space text: a GUI element whose position gives its place in viewport units. The
// camera's GUI layer draws it through a cached text mesh with the font's material or one
// of its own, and hit-tests its screen rectangle.

#include <string>
#include <utility>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace Orlim { class Material; }

namespace TextRenderingPrivate
{
class Font;
class TextMeshGenerator;

class GUIText : public GUIElement
{
    ORLIM_DECLARE_OBJECT_CLASS(GUIText, GUIElement, 132)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    GUIText(MemLabelId label, ObjectCreationMode mode);
    ~GUIText() override;
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Font* GetFont() const;
    void SetFont(PPtr<Font> font) { m_Font = font; }
    PPtr<Font> GetFontPPtr() const { return m_Font; }
    Orlim::Material* GetMaterial();
    void SetMaterial(Orlim::Material* material);
    PPtr<Orlim::Material> GetMaterialPPtr() const { return m_Material; }
    // The font and the material to draw with; both null when either cannot be had.
    std::pair<Font*, Orlim::Material*> GetFontAndMaterial();

    // Scripts and the bindings store straight into the fields; the next draw uses them.
    std::string m_Text;
    int16_t m_Alignment;
    int16_t m_Anchor;
    float m_LineSpacing;
    float m_TabSize;
    bool m_PixelCorrect;
    bool m_RichText;
    Vector2f m_PixelOffset;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;

    static void CleanupClass();

private:
    TextMeshGenerator& RequestLayout(Font* font) const;

    PPtr<Font> m_Font;
    PPtr<Orlim::Material> m_Material;
};
}

namespace TextRendering
{
using TextRenderingPrivate::GUIText;
}
