/*
 * Turns a light's stored settings into what rendering reads: final colour, cone factors, light
 * texture, shader keyword, light-space matrix and vertex-light data. Setters and loading change
 * the stored fields, then run Precalc, which refreshes the derived ones and also updates the halo
 * and flare. The transform is cached when the light joins the manager and again when its game
 * object moves. Vertex-light data is filled lazily: changes only mark it stale, and
 * SetupVertexLight rebuilds it at the next use. Halo and flare exist as handles in their managers
 * and must be given back when the light is disabled or leaves the light manager.
 */
#include "Runtime/Camera/Light.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingMaskBits.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/LightAttenuation.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Light, true)

namespace
{
    // SetLightKeyword loops from kSpotKeyword to kPointCookieKeyword, so the keyword values must
    // stay contiguous with those two at the ends.
    enum { kCubemapClassID = 89, kSpotKeyword = 0, kDirectionalKeyword = 1, kDirectionalCookieKeyword = 2,
           kPointKeyword = 3, kPointCookieKeyword = 4 };

    // The flare asset class has no code yet: its reference keeps the stored form.
    struct FlareReference
    {
        // A reference to the light's own field, so reading through this wrapper writes the
        // instance ID straight into m_Flare.
        int& m_InstanceID;
        static const char* GetTypeString() { return "PPtr<Flare>"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }
    };

    // Registered for Light in InitializeClass, which is what makes the unchecked cast of the
    // receiver valid.
    void OnLightTransformChanged(Object* receiver, int, MessageData&)
    {
        static_cast<Light*>(receiver)->TransformChanged();
    }

    // Null while the light has no game object, so callers need a fallback for that case.
    Transform* TransformOf(const Light& light)
    {
        Orlim::GameObject* gameObject = light.GetGameObjectPtr();
        return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryComponentTransform()) : nullptr;
    }

    // World direction of the local +Z axis, or +Z itself when there is no transform.
    Vector3f Forward(const Light& light)
    {
        const Transform* transform = TransformOf(light);
        return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
    }

    // Reads the live transform, not m_WorldPosition, and gives the origin without one.
    Vector3f PositionFromTransform(const Light& light)
    {
        const Transform* transform = TransformOf(light);
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }

    const Techne::FastPropertyName& LightTexture0Name()
    {
        static const Techne::FastPropertyName s_Name("_LightTexture0");
        return s_Name;
    }
}

// Mode 1 gives 1000, mode 2 gives -1000, and mode 0 or a value outside the table gives 0, so a bad
// stored mode cannot index past the array.
float GetRenderModeSortBias(int renderMode)
{
    static const float kBias[3] = { 0.0f, 1000.0f, -1000.0f };
    return renderMode >= 0 && renderMode < 3 ? kBias[renderMode] : 0.0f;
}

void Light::ShadowSettings::Reset()
{
    m_Type = kShadowNone;
    // -1 means no resolution of its own; GetFinalShadowResolution then asks the quality settings.
    m_Resolution = -1;
    m_Strength = 1.0f;
    m_Bias = 0.05f;
    m_NormalBias = 0.4f;
}

// The names passed here are the keys of the serialized fields, so renaming one loses stored values
// unless a name conversion is registered for it.
template<class TransferFunction>
void Light::ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", kDontAnimate);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
}

// The defaults agree with each other: the cone factors are cot(15°) = 3.7320507 and 1/cos(15°) =
// 1.0352762, matching the 30 degree spot angle. The two handles have different empty values, 0 for
// the halo and -1 for the flare, and later tests depend on them.
Light::Light(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Type(kLightPoint)
    , m_Color(1, 1, 1, 1)
    , m_Intensity(1.0f)
    , m_Range(10.0f)
    , m_SpotAngle(30.0f)
    , m_CookieSize(10.0f)
    , m_DrawHalo(false)
    , m_HaloHandle(0)
    , m_FlareHandle(-1)
    , m_ActuallyLightmapped(false)
    , m_Flare(0)
    , m_RenderMode(kLightRenderModeAuto)
    , m_CullingMask(0xFFFFFFFFu)
    , m_Lightmapping(kLightmappingRealtimeOnly)
    , m_BounceIntensity(1.0f)
    , m_WorldPosition(0, 0, 0)
    , m_FinalColor(1, 1, 1, 1)
    , m_CotanHalfSpotAngle(3.7320507f)
    , m_InvCosHalfSpotAngle(1.0352762f)
    , m_LightTextureID(0)
    , m_LightTextureKind(kLightTexturePoint)
    , m_LightKeyword(kDirectionalKeyword)
    , m_GfxLightValid(false)
    , m_RenderEvents(ORLIM_NEW(RenderEventsContext, label)(kRenderLightEventCount))
{
    // The manager's list links nodes, so each node needs a pointer back to its light.
    m_ListNode.light = this;
    m_WorldToLocalMatrix.SetIdentity();
    // Only a defined starting value: m_GfxLightValid is false, so the first SetupVertexLight call
    // computes the real data.
    const GfxVertexLight initial = { { 0, 0, 0, 1 }, { 0, 0, 1, 1 }, { 0, 0, 0, 1 }, 0.0f, 0.0f, 0.0f, kLightDirectional };
    m_GfxLight = initial;
}

Light::~Light()
{
    // A light destroyed without leaving its game object first must not stay in the list.
    if (m_ListNode.prev != nullptr || m_ListNode.next != nullptr)
        GetLightManager().RemoveLight(this);
    // Empty already after the main-thread clean-up; not for a light that never had one.
    m_RenderEvents->RemoveAllCommandBuffers();
    // Uses the light's own memory label, the same one the constructor allocated the context with.
    ORLIM_DELETE(m_RenderEvents, GetMemoryLabel());
}

// Serves reading, writing and reference remapping alike, so the order of the calls is the stored
// layout. A change of layout or meaning needs a higher version and an upgrade step at the end.
template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // Remapping cares only about object references, so just the cookie and the flare are visited
    // and the plain values are skipped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Cookie, "m_Cookie");
        FlareReference flare{ m_Flare };
        transfer.Transfer(flare, "m_Flare");
        return;
    }
    transfer.Transfer(m_Type, "m_Type", kDontAnimate);
    transfer.Transfer(m_Color, "m_Color", kDontAnimate);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", kDontAnimate);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kDontAnimate);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kDontAnimate);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
    // The bools before this take one byte each; aligning here puts the flare reference back on an
    // aligned offset for readers and writers alike.
    transfer.Align();
    FlareReference flare{ m_Flare };
    transfer.Transfer(flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    // Wraps the mask so that it is transferred in its own serialized form instead of as a plain
    // integer.
    CullingMaskBits mask{ m_CullingMask };
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");

    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // Files before the directional cookie size sized it from the cone.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_CookieSize = 2.0f * m_SpotAngle;
        // Intensity used to be stored at half its value, and as a linear value in linear projects.
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            // Doubling has to come before the gamma conversion, because that curve is not linear.
            // A stored 0.5 becomes 1.0, which the conversion then leaves at 1.0.
            m_Intensity *= 2.0f;
            if (GetActiveColorSpace() == kLinearColorSpace)
                m_Intensity = LinearToGammaSpace(m_Intensity);
        }
    }
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Light)

void Light::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnLightTransformChanged, kMessageParameterInt);
    // Lets data saved under m_IndirectIntensity still load into m_BounceIntensity.
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
}

// Restores the same defaults as the constructor but leaves the cookie, the flare and the
// lightmapped flag as they are. Derived values are not recomputed here; they follow at the next
// Precalc.
void Light::Reset()
{
    Super::Reset();
    m_Shadows.Reset();
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_DrawHalo = false;
    m_RenderMode = kLightRenderModeAuto;
    m_CullingMask = 0xFFFFFFFFu;
    m_Lightmapping = kLightmappingRealtimeOnly;
    m_BounceIntensity = 1.0f;
}

// Brings stored values into the ranges the rest of the class relies on. It runs no Precalc, so a
// caller that changes a live light has to do that afterwards, as SetCookie does.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = GetCookie())
    {
        // A point light projects in all directions and needs a cubemap, while the other types need
        // a flat texture. A mismatched cookie is dropped silently; only a non-square spot cookie,
        // such as 256x128, logs an error.
        const bool isCube = cookie->GetClassID() == kCubemapClassID;
        if (m_Type == kLightPoint && !isCube)
            m_Cookie = nullptr;
        else if (m_Type != kLightPoint && isCube)
            m_Cookie = nullptr;
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringWithInstanceID("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
            m_Cookie = nullptr;
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    if (m_Lightmapping != kLightmappingBakedAndRealtime && m_Lightmapping != kLightmappingBakedOnly &&
        m_Lightmapping != kLightmappingRealtimeOnly)
        m_Lightmapping = kLightmappingRealtimeOnly;
    m_Range = std::max(0.0f, m_Range);
    // Keeps the half angle between 0.5 and 89.5 degrees, so neither the sine nor the cosine that
    // Precalc divides by reaches zero.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = std::max(0.0f, m_CookieSize);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
}

// The cached transform is refreshed before Precalc because the halo and flare set-up inside it can
// fall back to the cached position.
void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 1) == 0 && IsEnabledOnActiveGameObject())
        RefreshCachedTransform();
    InvalidateVertexLight();
    Precalc();
}

void Light::MainThreadCleanup()
{
    // Releases the command buffers on the main thread; the emptied context itself lives until the
    // destructor deletes it.
    m_RenderEvents->RemoveAllCommandBuffers();
    Super::MainThreadCleanup();
}

// The transform comes first so that the light enters the manager with a current position and
// matrix.
void Light::AddToManager()
{
    RefreshCachedTransform();
    GetLightManager().AddLight(this);
    SetupHalo();
    SetupFlare();
}

// Can be called repeatedly: the list links are tested and each handle returns to its empty value,
// so a second call finds nothing to remove.
void Light::RemoveFromManager()
{
    if (m_ListNode.prev != nullptr || m_ListNode.next != nullptr)
        GetLightManager().RemoveLight(this);
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
        // Cleared even if the halo manager is already gone, so that a stale handle is not used
        // later.
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        GetFlareManager().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// A light outside the manager only marks its vertex data stale, since AddToManager refreshes the
// transform anyway. For an added light, Precalc is what carries the new position to the halo and
// flare.
void Light::TransformChanged()
{
    if (IsAddedToManager())
    {
        RefreshCachedTransform();
        Precalc();
    }
    InvalidateVertexLight();
}

void Light::RefreshCachedTransform()
{
    const Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    // Scale is left out so that range and cookie size stay in world units however the object is
    // scaled; GetMatrix applies its own scaling on top. Without a transform the previous cached
    // values remain.
    transform->GetWorldToLocalMatrixNoScale(m_WorldToLocalMatrix);
    m_WorldPosition = transform->GetPosition();
}

// ---- setters ----

void Light::SetType(LightType type)
{
    m_Type = type;
    InvalidateVertexLight();
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    InvalidateVertexLight();
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    // The 0 to 8 limit belongs to this setter; CheckConsistency does not apply it to loaded
    // values.
    m_Intensity = std::clamp(intensity, 0.0f, 8.0f);
    InvalidateVertexLight();
    Precalc();
}

// Resolves the reference on each call and checks the class before casting, so a missing object or
// one that is not a texture counts as no cookie.
Texture* Light::GetCookie() const
{
    Object* object = PPtrDereference(m_Cookie.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture)) ? static_cast<Texture*>(object) : nullptr;
}

void Light::SetCookie(Texture* cookie)
{
    if (PPtr<Texture>(cookie) == m_Cookie)
        return;
    m_Cookie = cookie;
    // May drop the new cookie at once if it does not suit the light type, so it must run before
    // Precalc picks the texture and keyword. Vertex lights carry no cookie, so their data stays
    // valid.
    CheckConsistency();
    Precalc();
}

void Light::SetActuallyLightmapped(bool lightmapped)
{
    if (m_ActuallyLightmapped == lightmapped)
        return;
    m_ActuallyLightmapped = lightmapped;
    InvalidateVertexLight();
}

// ---- derived values ----

int Light::GetFinalShadowResolution() const
{
    // An explicit value wins; otherwise the current quality level decides, and 0 is returned when
    // there are no quality settings.
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

// Rejects ranges and cones too small to light anything, which also keeps GetMatrix from dividing
// by a zero range for point and spot lights. Other types have no such limits and pass.
bool Light::IsValidToRender() const
{
    if (m_Type == kLightSpot)
        return !(m_Range < 0.001f || m_SpotAngle < 0.001f);
    if (m_Type == kLightPoint)
        return !(m_Range < 1e-8f);
    return true;
}

// Converts to linear whatever the active colour space, unlike Precalc, which converts only in
// linear projects. Intensity is applied before the conversion, so it scales the gamma-space
// colour.
ColorRGBAf Light::GetFinalLightColorLinearSpace() const
{
    const ColorRGBAf c(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
    return GammaToLinearSpace(c);
}

float Light::AttenuateNormalized(float x)
{
    return LightAttenuateNormalized(x);
}

// Must run after any change to type, colour, intensity, spot angle or cookie, since rendering
// reads the results and not the settings.
void Light::Precalc()
{
    ColorRGBAf c(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
    if (GetActiveColorSpace() == kLinearColorSpace)
        c = GammaToLinearSpace(c);
    m_FinalColor = c;

    // Half the cone angle in radians: 30 degrees gives about 0.2618, hence a cotangent of 3.732
    // and an inverse cosine of 1.0353.
    const double h = double(m_SpotAngle) * 0.5 / 360.0 * 2.0 * M_PI;
    m_CotanHalfSpotAngle = float(std::cos(h) / std::sin(h));
    m_InvCosHalfSpotAngle = float(1.0 / std::cos(h));

    SetupAttenuation();
    SetupHalo();
    SetupFlare();
}

void Light::SetFlare(Flare* flare)
{
    const int instanceID = flare != nullptr ? flare->GetInstanceID() : 0;
    if (instanceID == m_Flare)
        return;
    m_Flare = instanceID;
    // On an inactive light only the reference is stored; AddToManager creates the flare later. A
    // null flare on an active light makes SetupFlare delete the existing one.
    if (GetEnabled() && IsActive())
        SetupFlare();
}

// Brings the flare manager in line with the current state: creates the flare on first need,
// updates it on later calls, and deletes it once the asset is missing or the light is inactive.
void Light::SetupFlare()
{
    Flare* flare = dynamic_cast<Flare*>(PPtrDereference(m_Flare));
    if (flare != nullptr && GetEnabled() && IsActive())
    {
        const Transform* transform = TransformOf(*this);
        const bool directional = m_Type == kLightDirectional;
        Vector3f position = m_WorldPosition;
        if (transform != nullptr)
            position = directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
        FlareManager& flares = GetFlareManager();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettingsPtr();
        // The colour goes out without the linear conversion, so m_FinalColor cannot be used here.
        const ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
        flares.UpdateFlare(m_FlareHandle, flare, position, directional, settings != nullptr ? settings->GetFlareStrength() : 1.0f, color,
                           settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f, 1u << GetGameObject().GetLayer(), 6);
    }
    else if (m_FlareHandle != -1)
    {
        GetFlareManager().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// Follows the same create, update or delete pattern as SetupFlare, but does nothing at all while
// there is no halo manager.
void Light::SetupHalo()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr)
        return;
    if (m_DrawHalo && GetEnabled() && IsActive())
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float h = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        // AddHalo can fail with 0; the handle then stays empty and the next call tries again.
        if (m_HaloHandle == 0)
            return;
        const float g = LinearToGammaSpace(h);
        // Rounds to the nearest byte, so 0.5 becomes 128. Values above 1, common with intensities
        // above 1, are caught first and give 255 instead of wrapping around.
        auto toByte = [](float v) { v = std::max(v, 0.0f); return uint8_t(v > 1.0f ? 255 : int(v * 255.0f + 0.5f)); };
        const ColorRGBA32 color(toByte(m_Color.r * m_Intensity * g), toByte(m_Color.g * m_Intensity * g),
                                toByte(m_Color.b * m_Intensity * g), toByte(m_Color.a * m_Intensity * g));
        const Transform* transform = TransformOf(*this);
        const Vector3f position = transform != nullptr ? transform->GetPosition() : m_WorldPosition;
        // The unconverted strength scales the range, so a strength of 0.5 and a range of 10 pass
        // 5; the gamma-converted one affects only the colour.
        halos->UpdateHalo(m_HaloHandle, position, color, h * m_Range, 1u << GetGameObject().GetLayer());
    }
    else if (m_HaloHandle != 0)
    {
        halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

// Chooses the texture, the matrix kind and the shader keyword together, because GetMatrix and
// SetLightKeyword must agree with the texture that SetPropsToTechne binds.
void Light::SetupAttenuation()
{
    const Texture* cookie = GetCookie();
    switch (m_Type)
    {
        case kLightPoint:
        {
            const Texture* attenuation = cookie == nullptr ? builtintex::GetAttenuationTexture() : nullptr;
            // The cookie takes the place of the attenuation texture in the same slot; the keyword
            // tells the shader which one it is getting.
            m_LightTextureID = cookie != nullptr ? cookie->GetInstanceID() : attenuation != nullptr ? attenuation->GetInstanceID() : 0;
            m_LightTextureKind = kLightTexturePoint;
            m_LightKeyword = cookie != nullptr ? kPointCookieKeyword : kPointKeyword;
            break;
        }
        case kLightDirectional:
            m_LightTextureID = cookie != nullptr ? cookie->GetInstanceID() : 0;
            m_LightTextureKind = cookie != nullptr ? kLightTextureDirectionalCookie : kLightTextureDirectional;
            m_LightKeyword = cookie != nullptr ? kDirectionalCookieKeyword : kDirectionalKeyword;
            break;
        case kLightSpot:
            if (cookie != nullptr)
                m_LightTextureID = cookie->GetInstanceID();
            else if (IsEnabledOnActiveGameObject())
            {
                // A spot light without a cookie still needs a texture to shape its cone, so an
                // active one borrows the default from the render settings. The keyword is the same
                // either way.
                const RenderSettings* settings = GetRenderSettingsPtr();
                const Texture* spotCookie = settings != nullptr ? settings->GetDefaultSpotCookie() : nullptr;
                m_LightTextureID = spotCookie != nullptr ? spotCookie->GetInstanceID() : 0;
            }
            else
                m_LightTextureID = 0;
            m_LightTextureKind = kLightTextureSpot;
            m_LightKeyword = kSpotKeyword;
            break;
        default:
            break;
    }
}

// ---- shader and device set-up ----

void Light::SetPropsToTechne(float fade) const
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecForwardLightColor,
        Vector4f(m_FinalColor.r * fade, m_FinalColor.g * fade, m_FinalColor.b * fade, m_FinalColor.a * fade));
    // An ID of 0, as on a directional light without a cookie, leaves the texture property
    // untouched.
    if (m_LightTextureID == 0)
        return;
    // Only the ID is kept between frames, so it is resolved at each use and a texture that no
    // longer exists is skipped.
    Object* object = PPtrDereference(m_LightTextureID);
    if (object != nullptr && object->IsDerivedFrom(ClassID(Texture)))
        Techne::g_SharedPassContext->properties.SetTexture(LightTexture0Name(), static_cast<Texture*>(object));
}

void Light::SetLightKeyword() const
{
    ShaderKeywordSet& keywords = Techne::g_SharedPassContext->keywords;
    // The keyword set is shared between lights, so all five are cleared first; otherwise the
    // previous light's variant would stay on beside this one.
    for (int k = kSpotKeyword; k <= kPointCookieKeyword; ++k)
        keywords.Disable(k);
    keywords.Enable(m_LightKeyword);
}

// Extends world-to-light with the scaling the light texture expects. The rightmost matrix applies
// first. A directional light without a cookie has no texture to project, and *out is then left as
// the caller passed it.
void Light::GetMatrix(const Matrix4x4f* worldToLight, Matrix4x4f* out) const
{
    Matrix4x4f scale;
    switch (m_LightTextureKind)
    {
        case kLightTexturePoint:
        {
            // Distances become fractions of the range: with range 10, a point 10 units away lands
            // at length 1.
            const float s = 1.0f / m_Range;
            scale.SetScale(Vector3f(s, s, s));
            *out = scale * *worldToLight;
            break;
        }
        case kLightTextureDirectionalCookie:
        {
            // Maps the cookie's square onto 0 to 1: with size 10, a local x of -5 gives 0 and 5
            // gives 1. The zero z scale drops depth, as the cookie looks the same all along the
            // beam.
            const float s = 1.0f / m_CookieSize;
            Matrix4x4f translate;
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            scale.SetScale(Vector3f(s, s, 0.0f));
            *out = translate * scale * *worldToLight;
            break;
        }
        case kLightTextureSpot:
        {
            // Projects the cone so that x/w and y/w reach +-0.5 at its edge.
            Matrix4x4f projection;
            projection.SetIdentity();
            // Makes w equal to 2·tan(half angle)·z. At 30 degrees the factor is 0.536; at depth 10
            // the cone edge is at x = 2.68 and w is 5.36, so x/w is 0.5. The range scale cancels
            // in that ratio.
            projection.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
            projection.Get(3, 3) = 0.0f;
            const float s = 1.0f / m_Range;
            scale.SetScale(Vector3f(s, s, s));
            *out = projection * scale * *worldToLight;
            break;
        }
        default:
            break;
    }
}

// Fills the device's description from the live transform. The fourth position component tells the
// kinds apart: 1 marks a point in space, 0 a direction. A spot angle of -1 marks a light without a
// cone.
void Light::ComputeGfxLight(GfxVertexLight& light) const
{
    light.type = m_Type;
    switch (m_Type)
    {
        case kLightSpot:
        {
            const Vector3f p = PositionFromTransform(*this);
            const Vector3f d = Forward(*this);
            light.position[0] = p.x; light.position[1] = p.y; light.position[2] = p.z; light.position[3] = 1.0f;
            light.spotDirection[0] = d.x; light.spotDirection[1] = d.y; light.spotDirection[2] = d.z; light.spotDirection[3] = 0.0f;
            light.spotAngle = m_SpotAngle;
            light.quadAtten = CalcQuadFac(m_Range);
            break;
        }
        case kLightDirectional:
        {
            const Vector3f d = Forward(*this);
            // The direction the light shines in goes into the position field, not negated.
            light.position[0] = d.x; light.position[1] = d.y; light.position[2] = d.z; light.position[3] = 0.0f;
            light.spotDirection[0] = 1.0f; light.spotDirection[1] = 0.0f; light.spotDirection[2] = 0.0f; light.spotDirection[3] = 0.0f;
            light.quadAtten = 0.0f;
            light.spotAngle = -1.0f;
            break;
        }
        case kLightPoint:
        {
            const Vector3f p = PositionFromTransform(*this);
            light.position[0] = p.x; light.position[1] = p.y; light.position[2] = p.z; light.position[3] = 1.0f;
            light.spotDirection[0] = 1.0f; light.spotDirection[1] = 0.0f; light.spotDirection[2] = 0.0f; light.spotDirection[3] = 0.0f;
            light.spotAngle = -1.0f;
            light.quadAtten = CalcQuadFac(m_Range);
            break;
        }
        case kLightArea:
            break;
        default:
            ErrorString("Unsupported light type");
            break;
    }
    light.color[0] = m_FinalColor.r; light.color[1] = m_FinalColor.g; light.color[2] = m_FinalColor.b; light.color[3] = m_FinalColor.a;
    light.range = m_Range;
}

// Geometry is cached in m_GfxLight, but the colour is rewritten on each call because fade can
// differ between calls.
void Light::SetupVertexLight(int index, float fade)
{
    if (!m_GfxLightValid)
    {
        ComputeGfxLight(m_GfxLight);
        m_GfxLightValid = true;
    }
    m_GfxLight.color[0] = m_FinalColor.r * fade;
    m_GfxLight.color[1] = m_FinalColor.g * fade;
    m_GfxLight.color[2] = m_FinalColor.b * fade;
    m_GfxLight.color[3] = 1.0f;
    GetGfxDevice().SetLight(index, m_GfxLight);
}

// Packs the lights into consecutive device slots: for A, null, B the slots are A at 0 and B at 1,
// and DisableLights receives 2, the number actually set.
void SetupVertexLights(Light* const* lights, int count)
{
    GfxDevice& device = GetGfxDevice();
    const RenderSettings* settings = GetRenderSettingsPtr();
    device.SetAmbient(settings != nullptr ? settings->GetFFAmbientDeviceColor() : ColorRGBAf(0, 0, 0, 0));
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        if (lights[i] == nullptr)
            continue;
        lights[i]->SetupVertexLight(n, 1.0f);
        ++n;
    }
    device.DisableLights(n);
}

void RegisterClass_Light()
{
    RegisterInitializeClassCallback(Light::kClassID, &Light::RegisterClass, &Light::InitializeClass, nullptr, &Light::CleanupClass);
}

// Takes the light rectangle as fractions of the viewport: x 0.25 in an 800 wide viewport gives
// 200, or 300 with the offset of a viewport starting at 100. The flip works on final pixels, so it
// follows the offset and the rounding.
void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, bool withoutOffset, GfxDevice& device)
{
    Rectf rect(lightRect.x * viewport.width, lightRect.y * viewport.height, lightRect.width * viewport.width,
               lightRect.height * viewport.height);
    if (!withoutOffset)
    {
        rect.x += viewport.x;
        rect.y += viewport.y;
    }
    RectInt pixels = RectfToRectInt(rect);
    FlipScreenRectIfNeeded(device, pixels);
    device.SetScissorRect(pixels);
}

// Puts back the scissor state the caller saved before SetLightScissorRect, including the case
// where scissoring was off.
void ClearScissorRect(bool previouslyEnabled, const RectT<int>& previousRect, GfxDevice& device)
{
    if (previouslyEnabled)
        device.SetScissorRect(previousRect);
    else
        device.DisableScissor();
}

// Without a transform, the result is an unrotated matrix at the last cached position, so callers
// still get a usable placement.
Matrix4x4f Light::GetLocalToWorldMatrixNoScale() const
{
    const Orlim::GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryComponentTransform()) : nullptr;
    if (transform != nullptr)
        return transform->GetLocalToWorldMatrixNoScale();
    Matrix4x4f m;
    m.SetIdentity();
    m.SetPosition(m_WorldPosition);
    return m;
}
