/*
 * Draws a GUI text element and reports the screen rectangle it covers. Both paths resolve a font,
 * hand the element's fields to a cached mesh generator and read back its bounds and offset, so
 * their placement maths must change together. Pixel-correct text is placed in pixels, other text
 * in viewport fractions scaled by the transform. A missing font or material is filled in from a
 * default font, which is looked up on demand and shared through one global until class cleanup.
 */
#include "Runtime/TextRendering/GUIText.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/Utilities/LogAssert.h"

using Orlim::Material;

namespace TextRenderingPrivate
{
ORLIM_IMPLEMENT_OBJECT_CLASS(GUIText, false)

namespace
{
const uint32_t kTextMeshChannelMask = 13; // position, colour, first texture coordinate
const int kLogModeMessage = 4;

// By instance ID, so that a destroyed default font is looked up again.
PPtr<Font> gDefaultGUIFont;

// Looked up until found; a missing resource is not a message here.
Font* DefaultGUIFont()
{
    Font* font = gDefaultGUIFont;
    if (font != nullptr || !AreResourcesInitialized())
        return font;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    // A miss leaves the global unset, so the next call searches again.
    if (resources.GetResourceInstanceID(Font::GetClassIDStatic(), "Arial.ttf") == 0)
        return nullptr;
    font = resources.GetResource<Font>("Arial.ttf");
    gDefaultGUIFont = font;
    return font;
}

float SnapToPixel(float v)
{
    // Halves round upwards for either sign: 2.5 gives 3 and -2.5 gives -2.
    return std::floor(v + 0.5f);
}

Vector3f PositionOf(const GUIText& text)
{
    const Transform* transform = text.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Vector3f LossyScaleOf(const GUIText& text)
{
    const Transform* transform = text.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
}
}

GUIText::GUIText(MemLabelId label, ObjectCreationMode mode)
    : GUIElement(label, mode)
    , m_Alignment(0)
    , m_Anchor(0)
    , m_LineSpacing(1)
    , m_TabSize(4)
    , m_PixelCorrect(true)
    , m_RichText(true)
    , m_PixelOffset(0, 0)
    , m_FontSize(0)
    , m_FontStyle(0)
    , m_Color(255, 255, 255, 255)
{
}

GUIText::~GUIText()
{
}

// Puts the layout fields back to their constructor values; text, font, material, size, style and
// colour are not touched here.
void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1;
    m_TabSize = 4;
    m_PixelOffset = Vector2f(0, 0);
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kDontAnimate);
    transfer.Transfer(m_Anchor, "m_Anchor", kDontAnimate);
    transfer.Transfer(m_Alignment, "m_Alignment", kDontAnimate);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(GUIText)

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return DefaultGUIFont();
}

// Gives the material that drawing would use, fallbacks included, while GetMaterialPPtr gives the
// stored one.
Material* GUIText::GetMaterial()
{
    return GetFontAndMaterial().second;
}

void GUIText::SetMaterial(Material* material)
{
    // Null is stored as ID 0, which makes GetFontAndMaterial fall back to the font's material.
    m_Material = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
}

// The element's own material comes before its font's, and whatever is still lacking comes from the
// default font. An element with only a material thus draws the default font with that material.
// Callers must test both members before use.
std::pair<Font*, Material*> GUIText::GetFontAndMaterial()
{
    Font* font = m_Font;
    Material* material = m_Material;
    if (font != nullptr && material == nullptr)
        material = font->GetMaterial();
    if (font != nullptr && material != nullptr)
        return std::make_pair(font, material);

    Font* defaultFont = gDefaultGUIFont;
    if (defaultFont == nullptr)
    {
        defaultFont = DefaultGUIFont();
        if (defaultFont == nullptr)
        {
            DebugStringToFile("Couldn't load default font!", 0, LogSourceFile(__FILE__), __LINE__, kLogModeMessage, 0);
            return std::make_pair(nullptr, nullptr);
        }
        if (defaultFont->GetMaterial().GetInstanceID() == 0 || static_cast<Material*>(defaultFont->GetMaterial()) == nullptr)
        {
            DebugStringToFile("Couldn't load default font material!", 0, LogSourceFile(__FILE__), __LINE__, kLogModeMessage, 0);
            return std::make_pair(nullptr, nullptr);
        }
    }
    if (font == nullptr)
        font = defaultFont;
    if (material == nullptr)
        material = defaultFont->GetMaterial();
    return std::make_pair(font, material);
}

// Drawing and measuring both ask through here, so they pass the same settings and work from
// matching bounds.
TextMeshGenerator& GUIText::RequestLayout(Font* font) const
{
    const UTF16String text(m_Text.c_str());
    return TextMeshGenerator::Get(text, font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText, m_PixelCorrect, m_Color,
                                  m_FontSize, m_FontStyle);
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return;
    // The font and material are used after the layout: the rebuilt callback waits until then.
    const TextureRebuiltCallbackHold hold;
    const std::pair<Font*, Material*> fontAndMaterial = GetFontAndMaterial();
    Font* font = fontAndMaterial.first;
    Material* material = fontAndMaterial.second;
    if (font == nullptr || material == nullptr)
        return;
    TextMeshGenerator& generator = RequestLayout(font);
    Mesh* mesh = generator.GetMesh();
    if (mesh == nullptr || mesh->GetTotalIndexCount() == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // Both branches below replace the projection and view, so the device's matrices are saved
    // first.
    DeviceMVPMatricesState savedMatrices(device);
    const float tw = generator.GetBounds().width, th = generator.GetBounds().height;
    Vector2f offset = generator.GetTextOffset(Rectf(0, 0, -tw, 2 * th));
    // Alignment 1 shifts the mesh by half the text width and 2 by all of it; for 1, a width of 101
    // gives 51 when pixel-correct and 50.5 otherwise. GetScreenRect uses the offset without this
    // shift.
    if (m_Alignment == 1)
        offset.x += m_PixelCorrect ? SnapToPixel(tw * 0.5f) : tw * 0.5f;
    else if (m_Alignment == 2)
        offset.x += tw;

    const Vector3f p = PositionOf(*this);
    Matrix4x4f view, scale, anchor;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), device, true, false);
        // Snapping follows the conversion to pixels: 0.5 of a width of 801 is 400.5, which becomes
        // 401.
        view.SetTranslate(Vector3f(SnapToPixel(p.x * cameraRect.width + m_PixelOffset.x), SnapToPixel(p.y * cameraRect.height + m_PixelOffset.y), 0));
        scale.SetScale(Vector3f(1, -1, 1));
        // The offset's y is negated because the flip in scale is applied after it, so the text
        // still moves by +offset.y.
        anchor.SetTranslate(Vector3f(offset.x, -offset.y, 0));
        view = view * scale * anchor;
    }
    else
    {
        Matrix4x4f projection;
        // The projection spans 0 to 1 on both axes, so the position is used without conversion.
        // m_PixelOffset has no part in this branch.
        projection.SetOrtho(0, 1, 0, 1, -1, 100);
        device.SetProjectionMatrix(projection);
        const Vector3f s = LossyScaleOf(*this);
        const float q = font->GetPixelScale();
        // With pixel scale and transform scale both 1, one mesh unit covers 0.05 of the viewport
        // on each axis. The negative sy flips the mesh, hence the minus before sy * offset.y
        // below.
        const float sx = 0.05f * q * s.x, sy = -0.05f * q * s.y;
        view.SetTranslate(Vector3f(p.x + sx * offset.x, p.y - sy * offset.y, 0));
        scale.SetScale(Vector3f(sx, sy, 1));
        view = view * scale;
    }
    device.SetViewMatrix(view);

    // A pass for which SetPass returns null is skipped; the remaining ones still draw.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPass(pass, *Techne::g_SharedPassContext, 0, true))
            DrawUtil::DrawTextMeshRaw(*channels, *mesh, kTextMeshChannelMask);
}

// Measures against the render manager's window and ignores the rectangle passed in. Empty text or
// no font gives an empty rectangle.
Rectf GUIText::GetScreenRect(const Rectf&)
{
    if (m_Text.empty())
        return Rectf(0, 0, 0, 0);
    const TextureRebuiltCallbackHold hold;
    Font* font = GetFontAndMaterial().first;
    if (font == nullptr)
        return Rectf(0, 0, 0, 0);
    const TextMeshGenerator& generator = RequestLayout(font);
    const float tw = generator.GetBounds().width, th = generator.GetBounds().height;
    const Vector2f offset = generator.GetTextOffset(Rectf(0, 0, -tw, 2 * th));
    const Rectf& window = GetRenderManager().GetWindowRect();
    const float W = window.width, H = window.height;
    const Vector3f p = PositionOf(*this);

    Rectf rect;
    if (m_PixelCorrect)
        rect = Rectf(SnapToPixel(W * p.x + m_PixelOffset.x) + offset.x, SnapToPixel(H * p.y + m_PixelOffset.y) + offset.y, tw, -th);
    else
    {
        const Vector3f s = LossyScaleOf(*this);
        const float q = font->GetPixelScale();
        const float sx = 0.05f * q * s.x, sy = -0.05f * q * s.y;
        // Viewport fractions times the window size: with no offset, x 0.5 in a window 800 wide
        // starts at 400, and a text width of 4 at sx 0.05 spans 160 pixels.
        rect = Rectf((p.x + sx * offset.x) * W, (p.y - sy * offset.y) * H, tw * sx * W, th * sy * H);
    }
    // Text extends down from its top edge, so a positive scale gives a negative height. Moving y
    // to the other edge turns y 100, height -20 into y 80, height 20.
    if (rect.height < 0)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

void GUIText::CleanupClass()
{
    // Once the reference is dropped, the next lookup searches the resources again.
    gDefaultGUIFont = PPtr<Font>();
}
}

void RegisterClass_GUIText()
{
    using TextRenderingPrivate::GUIText;
    RegisterInitializeClassCallback(GUIText::GetClassIDStatic(), &GUIText::RegisterClass, nullptr, nullptr, &GUIText::CleanupClass);
}
