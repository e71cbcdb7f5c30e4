#pragma once

// A realtime light of the scene. While enabled on an active game object it sits in the
// light manager's list and keeps the values culling, per-object light selection and
// the render paths read every frame (final colour, spot cone terms, light texture and
// keyword, a fixed-function light) so that none of them recomputes them.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class GfxDevice;
class RenderEventsContext;
class Texture;
class Flare;

class Light;

enum ShadowType
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

// The kind of texture a light's shaders sample as _LightTexture0.
enum LightTextureKind
{
    kLightTextureSpot = 0,
    kLightTexturePoint = 1,
    kLightTextureDirectionalCookie = 2,
    kLightTextureDirectional = 3,
};

// The light manager's intrusive list runs through this node; both links null: unlinked.
struct LightListNode
{
    LightListNode* prev = nullptr;
    LightListNode* next = nullptr;
    Light* light = nullptr;
};

// The shadow-map code runs a light's command buffers at these; this player draws no shadows.
enum RenderLightEventType
{
    kRenderLightEventBeforeShadowMap = 0,
    kRenderLightEventAfterShadowMap = 1,
    kRenderLightEventBeforeScreenspaceMask = 2,
    kRenderLightEventAfterScreenspaceMask = 3,
    kRenderLightEventCount = 4,
};

// +1000 important, -1000 not important: a light's importance never crosses the other modes'.
float GetRenderModeSortBias(int renderMode);

class Light : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Light, Behaviour, 108)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum Lightmapping
    {
        kLightmappingBakedAndRealtime = 1,
        kLightmappingBakedOnly = 2,
        kLightmappingRealtimeOnly = 4,
    };

    struct ShadowSettings
    {
        int m_Type;
        int m_Resolution;
        float m_Strength;
        float m_Bias;
        float m_NormalBias;

        ShadowSettings() { Reset(); }
        void Reset();
        static const char* GetTypeString() { return "ShadowSettings"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass() {}

    // ---- persisted settings ----
    LightType GetType() const { return static_cast<LightType>(m_Type); }
    void SetType(LightType type);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity);
    float GetRange() const { return m_Range; }
    void SetRange(float range) { m_Range = range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float angle) { m_SpotAngle = angle; }
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size) { m_CookieSize = size; }
    int GetShadows() const { return m_Shadows.m_Type; }
    void SetShadows(int type) { m_Shadows.m_Type = type; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    ShadowSettings& GetShadowSettingsForEditing() { return m_Shadows; }
    Texture* GetCookie() const;
    void SetCookie(Texture* cookie);
    int GetCookieInstanceID() const { return m_Cookie.GetInstanceID(); }
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw) { m_DrawHalo = draw; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool lightmapped);
    int GetFlareInstanceID() const { return m_Flare; }
    void SetFlare(Flare* flare);
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    int GetLightmappingMode() const { return m_Lightmapping; }
    void SetLightmappingMode(int mode) { m_Lightmapping = mode; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float intensity) { m_BounceIntensity = intensity; }

    // ---- derived values ----
    int GetFinalShadowResolution() const;
    int GetLightmappingForBake() const { return m_Type == kLightArea ? kLightmappingBakedOnly : m_Lightmapping; }
    bool IsValidToRender() const;
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    ColorRGBAf GetFinalLightColorLinearSpace() const;
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    int GetLightTextureInstanceID() const { return m_LightTextureID; }
    int GetLightTextureKind() const { return m_LightTextureKind; }
    int GetLightKeyword() const { return m_LightKeyword; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocalMatrix; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    // Its transform's matrix without scale; a light off any game object stands at its position.
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    bool IsVertexLightCacheValid() const { return m_GfxLightValid; }
    // Rebuilt at the light's next use as a vertex light.
    void InvalidateVertexLight() { m_GfxLightValid = false; }

    static float AttenuateNormalized(float normalizedSquaredDistance);
    static float CalcQuadFac(float range) { return 25.0f / (range * range); }
    // 1 / (1 + 25 d² / r²): the falloff a local light's importance is measured with.
    float AttenuateApprox(float squaredDistance) const { return 1.0f / (1.0f + CalcQuadFac(m_Range) * squaredDistance); }

    // ---- shader and device set-up ----
    void SetPropsToTechne(float fade) const;
    void SetLightKeyword() const;
    void GetMatrix(const Matrix4x4f* worldToLight, Matrix4x4f* out) const;
    void ComputeGfxLight(GfxVertexLight& light) const;
    void SetupVertexLight(int index, float fade);
    const GfxVertexLight& GetCachedVertexLight() const { return m_GfxLight; }

    void Precalc();
    void SetupAttenuation();
    // Keeps the light's entry in the scene's halo manager while it draws a halo.
    void SetupHalo();
    int GetHaloHandle() const { return m_HaloHandle; }
    // Keeps the light's entry in the flare manager while it has a flare asset.
    void SetupFlare();
    int GetFlareHandle() const { return m_FlareHandle; }
    // The manager's list node; only the light manager links it.
    LightListNode& GetListNode() { return m_ListNode; }
    RenderEventsContext& GetRenderEventsContext() { return *m_RenderEvents; }

    void TransformChanged();

private:
    void RefreshCachedTransform();
    bool IsEnabledOnActiveGameObject() const { return GetEnabled() && IsActive(); }

    int m_Type;
    ColorRGBAf m_Color;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo;
    int m_HaloHandle;
    int m_FlareHandle;
    bool m_ActuallyLightmapped;
    int m_Flare;
    int m_RenderMode;
    uint32_t m_CullingMask;
    int m_Lightmapping;
    float m_BounceIntensity;

    LightListNode m_ListNode;
    Matrix4x4f m_WorldToLocalMatrix;
    Vector3f m_WorldPosition;
    ColorRGBAf m_FinalColor;
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
    int m_LightTextureID;
    int m_LightTextureKind;
    int m_LightKeyword;
    GfxVertexLight m_GfxLight;
    bool m_GfxLightValid;
    RenderEventsContext* m_RenderEvents;
};

// A local light's additional pass touches only its screen rectangle (viewport units),
// mapped into the viewport; offset by the viewport's origin unless withoutOffset.
void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, bool withoutOffset, GfxDevice& device);
// Puts back the scissor state remembered before the light passes.
void ClearScissorRect(bool previouslyEnabled, const RectT<int>& previousRect, GfxDevice& device);

// The script API's fixed-function set-up: ambient, then the listed lights from index 0.
void SetupVertexLights(Light* const* lights, int count);
