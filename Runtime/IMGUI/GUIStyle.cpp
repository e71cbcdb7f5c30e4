/*
 * Picks the look a control is drawn with, falls through a chain of fonts, and makes, publishes and
 * drops the clip texture and materials that GUI drawing shares. Shared objects are remembered by
 * instance ID and resolved on use, so one deleted elsewhere reads as gone and is looked up or
 * built again. SetGUIClipRect turns the clip rectangle into a matrix that maps it onto the clip
 * texture, and building a material also brings that texture into being. A device callback destroys
 * the texture and materials; CleanupGUIStyleResources also forgets the fonts and skins.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/TextUtil.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

using TextRenderingPrivate::Font;
using TextRenderingPrivate::TextMeshGenerator;

namespace
{
    const int kHideAndDontSave = 61;
    const int kFontClassID = 128;
    const int kScriptObjectClassID = 114;
    const int kScriptAssetClassID = 115;

    namespace GUIStyle_Static
    {
        // 0 = no default chosen. GetDefaultFont also writes the built-in font's ID here when the
        // stored one does not resolve.
        int s_DefaultFont = 0;
        int s_BuiltinFont = 0;
    }

    // The built-in skin's first miss was logged; the retries are silent.
    bool s_MissingSkinReported = false;

    Rectf s_GUIClipRect(0, 0, 0, 0);
    // By instance ID: engine clean-up deletes every object, these among them, and a later
    // engine or device makes them again.
    int s_ClipTexture = 0;
    int s_BlitMaterial = 0;
    int s_BlendMaterial = 0;
    int s_TextMaterial = 0;

    int* BuiltinSkinTable()
    {
        static int s_Skins[3] = {0, 0, 0};
        return s_Skins;
    }

    // The type is checked before the cast, since an instance ID alone does not say what class of
    // object it names.
    Font* ResolveFont(int instanceID)
    {
        Object* object = PPtrDereference(instanceID);
        return object != nullptr && object->Is<Font>() ? static_cast<Font*>(object) : nullptr;
    }

    Texture2D* ResolveTexture2D(const PPtr<Texture2D>& reference)
    {
        Object* object = PPtrDereference(reference.GetInstanceID());
        return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
    }

    int BuiltinFontInstanceID()
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Object* font = resources != nullptr ? resources->GetResource(kFontClassID, "Arial.ttf") : nullptr;
        return font != nullptr ? font->GetInstanceID() : 0;
    }

    // Fetches the ID and resolves it here instead of calling GetResource, which LookUpBuiltinSkin
    // keeps for the tries that may log.
    Object* QuietBuiltinResource(BuiltinResourceManager& resources, int classID, const char* name)
    {
        const int instanceID = resources.GetResourceInstanceID(classID, name);
        Object* object = instanceID != 0 ? PPtrDereference(instanceID) : nullptr;
        return object != nullptr && object->IsDerivedFrom(classID) ? object : nullptr;
    }

    // The instance ID of the built-in skin, 0 when the resources do not hold it.
    int LookUpBuiltinSkin()
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        if (resources == nullptr)
            return 0;
        const char* const kScript = "GUISkin";
        const char* const kSkin = "GameSkin/GameSkin.guiskin";
        Object* skin;
        // The skin's script is loaded first: a skin that wakes before its script finds no class.
        if (s_MissingSkinReported)
        {
            QuietBuiltinResource(*resources, kScriptAssetClassID, kScript);
            skin = QuietBuiltinResource(*resources, kScriptObjectClassID, kSkin);
        }
        else
        {
            resources->GetResource(kScriptAssetClassID, kScript);
            skin = resources->GetResource(kScriptObjectClassID, kSkin);
        }
        // Before the table is registered the lookup says nothing, so nothing was reported yet.
        s_MissingSkinReported = skin == nullptr && AreResourcesInitialized();
        return skin != nullptr ? skin->GetInstanceID() : 0;
    }

    // A transparent one-texel frame around an opaque interior.
    void GUIClipTexture(Texture2D*, uint8_t* texel, int x, int y, int width, int height)
    {
        *texel = (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 0 : 255;
    }

    Orlim::Material* MaterialFromBuiltinShader(const char* name)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Shader* shader = resources != nullptr ? resources->GetResource<Shader>(name) : nullptr;
        // Without the shader there is nothing to draw with; the lookup has said why.
        if (shader == nullptr)
            return nullptr;
        Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, kHideAndDontSave);
        // The clip texture is made along with the material, because a device clean-up drops both;
        // while it still exists this call returns at once.
        InitializeGUIClipTexture();
        return material;
    }

    int GUIClipMatrixIndex()
    {
        static int s_Index = -1;
        // A negative index means the name is not resolved yet, so the question is put again on the
        // next call; once found, the index is kept.
        if (s_Index < 0)
            IsMatrixBuiltinParam("_GUIClipTextureMatrix", &s_Index);
        return s_Index;
    }

    template<class T>
    T* ResolveOwned(int instanceID)
    {
        Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    // The material of one of the GUI's built-in shaders, made on first use and again once gone.
    Orlim::Material* OwnedMaterial(int& instanceID, const char* shaderName)
    {
        if (Orlim::Material* material = ResolveOwned<Orlim::Material>(instanceID))
            return material;
        Orlim::Material* material = MaterialFromBuiltinShader(shaderName);
        instanceID = material != nullptr ? material->GetInstanceID() : 0;
        return material;
    }

    void DestroyOwned(int& instanceID)
    {
        // An ID of 0 or one whose object is gone is skipped, so running the clean-up twice, from
        // the device callback and from CleanupGUIStyleResources, does no harm.
        if (Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr)
            DestroySingleObject(object);
        instanceID = 0;
    }

    // What the GUI draws with goes with the device's resources, and is made again on the
    // next draw: the clip texture is then published to the pass context that device has.
    void CleanupGUIStyleDeviceResources()
    {
        DestroyOwned(s_BlitMaterial);
        DestroyOwned(s_BlendMaterial);
        DestroyOwned(s_TextMaterial);
        // The shared sheet must not keep a texture that is gone.
        if (ResolveOwned<Texture2D>(s_ClipTexture) != nullptr && Techne::g_SharedPassContext != nullptr)
            Techne::g_SharedPassContext->properties.SetTexture(Techne::FastPropertyName("_GUIClipTexture"), nullptr);
        DestroyOwned(s_ClipTexture);
    }

    void RegisterDeviceCleanup(void*)
    {
        GfxDevice::AddResourcesCallback(GfxDevice::CleanupGfxDeviceResourcesCallbacks, &CleanupGUIStyleDeviceResources);
    }

    void UnregisterDeviceCleanup(void*)
    {
        // Must name the same list and function as the registration, or the callback would stay
        // behind in the list.
        GfxDevice::RemoveResourcesCallback(GfxDevice::CleanupGfxDeviceResourcesCallbacks, &CleanupGUIStyleDeviceResources);
    }

    RegisterRuntimeInitializeAndCleanup s_RegisterDeviceCleanup(&RegisterDeviceCleanup, &UnregisterDeviceCleanup);
}

ColorRGBA32 GUIColorToRGBA32(const ColorRGBAf& c)
{
    // Clamping comes first because converting a float that does not fit uint8_t is undefined. 0.5
    // gives 127.5 + 0.5 = 128; 1.0 gives 255.5, cut to 255; 1.7 is clamped and gives 255 too.
    auto channel = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

GUIStyle::GUIStyle()
    : m_Alignment(0), m_WordWrap(false), m_RichText(true), m_TextClipping(0), m_ImagePosition(kImageLeft), m_ContentOffset(0, 0),
      m_ClipOffset(0, 0), m_FixedWidth(0), m_FixedHeight(0), m_FontSize(0), m_FontStyle(0), m_StretchWidth(true), m_StretchHeight(false)
{
}

// Later tests replace earlier ones: hover, then focus, then active, then disabled. A look counts
// just when its background resolves, except m_Normal, which is the last resort, so the result is
// never null. Example: on, hovered and pressed, with a background in m_OnHover but none in
// m_OnActive, gives m_OnHover; with neither it gives m_OnNormal, or m_Normal if that has none.
const GUIStyleState* GUIStyle::GetGUIStyleState(const GUIState& state, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const GUIStyleState* hover = on ? &m_OnHover : &m_Hover;
    const GUIStyleState* active = on ? &m_OnActive : &m_Active;
    const GUIStyleState* focused = on ? &m_OnFocused : &m_Focused;
    auto usable = [](const GUIStyleState* look) { return look != nullptr && ResolveTexture2D(look->m_Background) != nullptr; };
    const bool enabled = state.m_OnGUIState.enabled != 0;

    const GUIStyleState* candidate = nullptr;
    if (isHover && usable(hover))
        candidate = hover;
    // Focus is judged after hover and so replaces it. A style without a focused background shows
    // its hover look while focused, even with the mouse elsewhere.
    if (hasKeyboardFocus)
    {
        if (usable(focused))
            candidate = focused;
        else if (usable(hover))
            candidate = hover;
    }
    // A held control looks pressed just while the mouse is over it; once the mouse leaves, what
    // the focus test chose stands.
    if (isActive && isHover && usable(active))
        candidate = active;
    // Disabled drops the choices above; when on is set, the test further down turns this into
    // m_OnNormal.
    if (!enabled)
        candidate = &m_Normal;
    if (!on)
        return usable(candidate) ? candidate : &m_Normal;
    if (!usable(candidate) || !enabled)
        candidate = &m_OnNormal;
    return usable(candidate) ? candidate : &m_Normal;
}

void GUIStyle::SetStyleState(int index, const ColorRGBAf& textColor, Texture2D* background)
{
    // An index outside 0 to 7 is ignored, since GetState would reach past the eight looks.
    if (index < 0 || index > 7)
        return;
    GUIStyleState& look = GetState(index);
    look.m_Background = background;
    look.m_TextColor = textColor;
}

Rectf GUIStyle::ClampRect(const Rectf& rect) const
{
    // A fixed size of 0 means not fixed, and the position is kept. Fixed width 120 and fixed
    // height 0 turn (10, 20, 300, 40) into (10, 20, 120, 40).
    return Rectf(rect.x, rect.y, m_FixedWidth != 0 ? m_FixedWidth : rect.width, m_FixedHeight != 0 ? m_FixedHeight : rect.height);
}

Font* GUIStyle::GetCurrentFont() const
{
    if (Font* own = ResolveFont(m_Font.GetInstanceID()))
        return own;
    // Reads the default directly instead of through GetDefaultFont, so asking for a style's font
    // does not store the built-in font as the default.
    if (Font* fallback = ResolveFont(GUIStyle_Static::s_DefaultFont))
        return fallback;
    return GetBuiltinFont();
}

void GUIStyle::SetDefaultFont(Font* font)
{
    GUIStyle_Static::s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

Font* GUIStyle::GetDefaultFont()
{
    if (Font* font = ResolveFont(GUIStyle_Static::s_DefaultFont))
        return font;
    // From here on the built-in font counts as the default until SetDefaultFont or the clean-up
    // replaces it.
    GUIStyle_Static::s_DefaultFont = BuiltinFontInstanceID();
    return ResolveFont(GUIStyle_Static::s_DefaultFont);
}

Font* GUIStyle::GetBuiltinFont()
{
    if (Font* font = ResolveFont(GUIStyle_Static::s_BuiltinFont))
        return font;
    GUIStyle_Static::s_BuiltinFont = BuiltinFontInstanceID();
    Font* font = ResolveFont(GUIStyle_Static::s_BuiltinFont);
    if (font == nullptr)
        DebugStringToFile("Couldn't load default font or font material!", 0, LogSourceFile(__FILE__), __LINE__, kLogMessage, 0);
    return font;
}

Texture* GUIStyle::GetClipTexture()
{
    // Null before InitializeGUIClipTexture has run and after a clean-up; the texture is not built
    // from here.
    return ResolveOwned<Texture2D>(s_ClipTexture);
}

void GUIStyle::SetGUIClipRect(const Rectf& rect)
{
    s_GUIClipRect = rect;
    const float inf = std::numeric_limits<float>::infinity();
    Matrix4x4f m = Matrix4x4f::identity;
    // Maps the rectangle onto the part of the clip texture inside its frame, 0.0625 to 0.9375. For
    // x = 100 and width = 200 the scale is 0.875 / 200 = 0.004375 and the offset 0.0625 - 0.4375 =
    // -0.375, so x = 100 lands on 0.0625 and x = 300 on 0.9375. Positions just outside fall on the
    // transparent frame.
    m.Get(0, 0) = rect.width > 0 ? 0.875f / rect.width : inf;
    m.Get(1, 1) = rect.height > 0 ? 0.875f / rect.height : inf;
    m.Get(0, 3) = 0.0625f - m.Get(0, 0) * rect.x;
    m.Get(1, 3) = 0.0625f - m.Get(1, 1) * rect.y;
    m.Get(2, 2) = 0;
    m.Get(2, 3) = 1;
    const int index = GUIClipMatrixIndex();
    // Without a device the rectangle is still kept for GetGUIClipRect, but no matrix is set.
    if (IsGfxDevice() && index >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, m);
}

const Rectf& GUIStyle::GetGUIClipRect()
{
    return s_GUIClipRect;
}

void GUIStyle::SetMouseTooltip(GUIState& state, const UTF16String& tooltip, const Rectf&)
{
    state.m_OnGUIState.SetMouseTooltip(tooltip);
}

// ---- shared resources

Object* GetBuiltinSkin(int index)
{
    if (index < 0 || index > 2)
        return nullptr;
    int* skins = BuiltinSkinTable();
    // Looked up again on every call until found; only the first miss is logged, as the GUI
    // asks for its skin in every event.
    if (skins[0] == 0 || PPtrDereference(skins[0]) == nullptr)
        skins[0] = LookUpBuiltinSkin();
    return skins[index] != 0 ? PPtrDereference(skins[index]) : nullptr;
}

Object* GetDefaultSkin(int)
{
    return GetBuiltinSkin(0);
}

void InitializeGUIClipTexture()
{
    if (ResolveOwned<Texture2D>(s_ClipTexture) != nullptr)
        return;
    // The size is tied to SetGUIClipRect: 1/16 = 0.0625 is the width of the frame texel and 14/16
    // = 0.875 that of the interior. Another size here needs other numbers there.
    Texture2D* texture = builtintex::BuildTexture("OrlimGUIClip", 16, 16, kTexFormatAlpha8, &GUIClipTexture, kTexColorSpaceLinear, false);
    s_ClipTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    if (texture == nullptr)
        return;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    if (Techne::g_SharedPassContext != nullptr)
        Techne::g_SharedPassContext->properties.SetTexture(Techne::FastPropertyName("_GUIClipTexture"), texture);
}

Orlim::Material* GetGUIBlitMaterial()
{
    return OwnedMaterial(s_BlitMaterial, "Internal-GUITextureBlit.shader");
}

Orlim::Material* GetGUIBlendMaterial()
{
    return OwnedMaterial(s_BlendMaterial, "Internal-GUITextureClip.shader");
}

Orlim::Material* GetGUITextMaterial()
{
    return OwnedMaterial(s_TextMaterial, "Internal-GUITextureClipText.shader");
}

void CleanupGUIStyleResources()
{
    CleanupGUIStyleDeviceResources();
    // Fonts and skins are forgotten, not destroyed, as they were not made here; resetting the
    // report flag lets the next engine log its own first miss.
    GUIStyle_Static::s_DefaultFont = 0;
    GUIStyle_Static::s_BuiltinFont = 0;
    int* skins = BuiltinSkinTable();
    skins[0] = skins[1] = skins[2] = 0;
    s_MissingSkinReported = false;
}
