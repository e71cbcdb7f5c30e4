#pragma once

// The component that looks into the scene: projection settings, the viewport inside
// its target, clear settings, culling mask and the target it draws into. Matrices are
// cached and rebuilt lazily from the transform and the settings until a script sets
// them explicitly.

#include <string>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderingPath.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace Techne { struct ShaderPassContext; }
class IntermediateRenderers;
class Plane;
class Ray;
class RenderEventsContext;
class RenderTexture;
class Texture;
class Shader;
struct ImageFilter;
struct CullingParameters;
struct CullResults;
struct SceneCullingParameters;
struct ShadowCullData;
struct RenderLoop;
namespace Orlim { class Material; }


// Keywords the camera's render set-up turns on and off, made at class initialisation.
extern int kKeywordHDRDeferredOn;
extern int kKeywordGammaColorspace;

// One camera's culling request; the cull flags are the kCull* values below.
struct ShadowMapCache;
class Camera;
class AABB;
struct IndexList;
struct SceneNode;
typedef void PostCullCallback(const SceneNode* nodes, const AABB* bounds, IndexList& visible, void* userData);
struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
    int cullFlags = 0;
    // Run on each list's visible indices after culling (a cube-map render's own test).
    PostCullCallback* postCullCallback = nullptr;
    void* postCullUserData = nullptr;
};

// The points of a camera's render where its command buffers run.
enum RenderCameraEventType
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kRenderCameraEventCount = 23,
};

struct CameraTemporarySettings
{
    int renderingPath;
    float fieldOfView;
    float aspect;
    bool implicitAspect;
};

class Camera : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Camera, Behaviour, 20)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kMaxColorBuffers = 8, kNumLayers = 32 };
    enum SortMode { kSortDefault = 0, kSortPerspective = 1, kSortOrthographic = 2 };

    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f skyboxProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitSkyboxProjection;
    };

    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // Frees what the camera owns apart from its game object (also run by the destructor).
    void ThreadedCleanup();
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();

    // ---- settings ----
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float fov);
    float GetNear() const { return m_NearClip; }
    void SetNear(float nearClip);
    float GetFar() const { return m_FarClip; }
    void SetFar(float farClip);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    bool GetImplicitAspect() const { return m_ImplicitAspect; }
    void WindowSizeHasChanged();

    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth);
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    bool GetHDR() const { return m_HDR; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool on) { m_OcclusionCulling = on; }
    uint32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(uint32_t display) { m_TargetDisplay = display; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(bool mirror) { m_StereoMirrorMode = mirror; }
    int GetSortMode() const { return m_SortMode; }
    void SetSortMode(int mode) { m_SortMode = mode; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kNumLayers]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }

    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetScreenViewportRect(const Rectf& pixelRect);

    void SetReplacementShader(PPtr<Shader> shader, const std::string& tag);
    PPtr<Shader> GetReplacementShader() const { return m_ReplacementShader; }
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    void SetTemporarySettings(const CameraTemporarySettings& settings);
    CameraTemporarySettings GetTemporarySettings() const;

    bool IsCurrentlyRendering() const { return m_IsRendering; }
    bool GetRenderImmediateObjects() const { return false; }
    Vector3f GetPosition() const;
    void TransformChanged();
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // ---- rectangles (pixels) ----
    Rectf GetCameraRect(bool zeroOrigin) const;
    RectInt GetScreenViewportRectInt() const;
    Rectf GetRenderRectangle() const;
    bool IsValidToRender() const;

    // ---- targets ----
    PPtr<RenderTexture> GetTargetTexturePPtr() const { return m_TargetTexture; }
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* originatedFrom);
    void SetTargetTextureBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colors,
                                 RenderSurfaceHandle depth, RenderTexture* originatedFrom);
    // A script buffer: render texture instance ID (0 for the screen) and its surface.
    struct ScriptingRenderBuffer
    {
        int renderTextureInstanceID;
        RenderSurfaceBase* surface;
    };
    void SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth);
    // The surfaces are being destroyed: the camera never binds a freed surface. Buffers all of a
    // texture only released wait for it to be created again; any other set becomes the screen's.
    void ForgetTargetSurfaces(const RenderTexture& texture, const RenderSurfaceHandle* surfaces, int count, bool textureDestroyed);
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceHandle GetTargetColorBuffer(int index) const { return m_TargetColorBuffers[index]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderTexture* GetTargetBuffersOriginatedFrom() const { return m_TargetBuffersOriginatedFrom; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    // Makes the texture (null: the camera's own target) the current target and activates it.
    void ActivateCurrentTargetTexture(RenderTexture* texture);
    // Image effects, forwarded to the render loop's chains.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    // Type 2 is the texture the current render goes into; the others are the render loop's.
    Texture* GetBuiltinRenderTexture(int type) const;
    // Draw requests for this camera alone, emptied after it rendered.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    void ClearIntermediateRenderers(size_t startIndex = 0);
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }

    void CopyFrom(const Camera& other);

    // ---- rendering ----
    enum CullFlag
    {
        kCullFlagForceEvenIfCameraIsNotActive = 1,
        kCullFlagOcclusionCull = 2,
        kCullFlagNeedsLighting = 4,
    };
    enum RenderFlag
    {
        kRenderFlagStandalone = 1,
        kRenderFlagSetRenderTarget = 2,
        kRenderFlagPrepareImageFilters = 4,
        kRenderFlagDontRestoreRenderState = 8,
        kRenderFlagSetRenderTargetFinal = 16,
        kRenderFlagNoScriptMessages = 32,
        kRenderFlagKeepIntermediateRenderers = 64,
    };
    void Cull(CullResults& results);
    void CustomCull(const CameraCullingParameters& parameters, CullResults& results);
    void StandaloneCull(Shader* replacementShader, const std::string& replacementTag, CullResults& results);
    // The camera's side of the shadow range light culling reads.
    void SetupShadowCullData(ShadowCullData& data) const;
    void PrepareSceneCullingParameters(const CameraCullingParameters& parameters, RenderingPath path, CullResults& results);
    // Every LOD group manager's masks and fades for this camera, before culling reads them.
    void CalculateLODData(SceneCullingParameters& scp, CullResults& results);
    void Render(CullResults& results, Techne::ShaderPassContext& passContext, int flags);
    // False when a script destroyed the camera in OnPostRender: it is freed.
    bool DoRender(CullResults& results, int flags);
    void SetupRender(Techne::ShaderPassContext& passContext, int flags);
    void StandaloneSetup(Techne::ShaderPassContext& passContext);
    void StandaloneRender(int flags, Shader* replacementShader, const std::string& replacementTag);
    void CleanupAfterRendering(CullResults* results);
    // The depth and depth-normals textures this render needs, drawn before it.
    void UpdateDepthTextures(CullResults& results);
    void RenderDepthTexture(CullResults& results, Techne::ShaderPassContext& passContext);
    void RenderDepthNormalsTexture(CullResults& results, Techne::ShaderPassContext& passContext);
    void CleanupDepthTextures();
    // Up to six faces of a cube map or cube render texture from the camera's position.
    bool StandaloneRenderToCubemap(Texture* texture, int faceMask, PostCullCallback* cullFunction = nullptr, void* cullData = nullptr);
    // Both eyes of the VR device; the shadow maps of the first eye serve the second.
    void RenderStereo(int flags);
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    void DoRenderPostLayers();
    void DoRenderGUILayer();
    // Activates the current target; whether its first colour surface is a back buffer.
    bool ApplyRenderTexture();
    // Made on first use (CameraRender.cpp): the render loops sit above the camera.
    RenderLoop& GetRenderLoop();
    // The command buffers attached to this camera, one list per RenderCameraEventType.
    RenderEventsContext& GetRenderEventsContext() { return *m_RenderEvents; }
    void ExecuteCommandBuffers(RenderCameraEventType event, Techne::ShaderPassContext& passContext);

    // ---- render decisions ----
    RenderingPath CalculateRenderingPath() const;
    bool CalculateUsingHDR() const;
    void DisplayHDRWarnings() const;
    bool CalculateNeedsToRenderIntoRT() const;
    int CalculateAntiAliasingForRT() const;
    bool GetUsesScreenForCompositing(bool forceIntoRT) const;
    bool GetStereoEnabled() const;
    bool CalculateCanDoShadows() const;
    float CalculateShadowDistance() const;
    Orlim::Material* GetSkyboxMaterial() const;
    bool GetUsingHDR() const { return m_UsingHDR; }

    // ---- clearing ----
    void Clear();
    void ClearNoSkybox(bool noDepth);
    void RenderSkybox();
    static void ClearFramebuffer(uint32_t mask, const ColorRGBAf& color, const Rectf& rect);
    static void ClearWithSkybox(bool clearDepth, Camera* camera);

    // ---- matrices ----
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetClipToWorldMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void ResetProjectionMatrix();
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    Matrix4x4f GetImplicitProjectionMatrix(float overrideNear) const;
    Matrix4x4f GetImplicitProjectionMatrix(float overrideNear, float overrideFar) const;
    Matrix4x4f GetSkyboxProjectionMatrix(float overrideNear) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    void SaveMatrixState(MatrixState& state) const;
    void RestoreMatrixState(const MatrixState& state);
    void CalculateFarCullDistances(float* distances, float baseFar) const;
    // Six planes of the matrix; with an implicit view (or when forced) near and far
    // are put square to the view axis at exactly near and farDistance.
    void CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& worldToClip, float farDistance, float& baseFar,
                                bool forceNearFar) const;
    void CalculateCullingParameters(CullingParameters& parameters) const;
    void CalculateCustomCullingParameters(CullingParameters& parameters, const Plane* planes, int planeCount) const;

    // ---- conversions ----
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* success = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    // World width of the pixel rectangle at the far (near) plane.
    float CalculateFarPlaneWorldSpaceLength() const;
    float CalculateNearPlaneWorldSpaceLength() const;
    // The built-in camera values shaders read: position, matrices, clip planes, planes,
    // screen and depth-buffer parameters.
    void SetCameraShaderProps(Techne::ShaderPassContext& passContext) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const { return ScreenToViewportPoint(WorldToScreenPoint(point)); }
    Vector3f ViewportToWorldPoint(const Vector3f& point) const { return ScreenToWorldPoint(ViewportToScreenPoint(point)); }
    Ray ScreenPointToRay(const Vector2f& point) const;
    Ray ViewportPointToRay(const Vector2f& point) const;

    bool IsDirtyWorldToCamera() const { return m_DirtyWorldToCameraMatrix; }
    bool IsDirtyProjection() const { return m_DirtyProjectionMatrix; }
    bool IsDirtyWorldToClip() const { return m_DirtyWorldToClipMatrix; }

private:
    void MarkProjectionDirty() { m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true; }
    void MarkViewDirty() { m_DirtyWorldToCameraMatrix = m_DirtyWorldToClipMatrix = true; }
    void RecomputeAspect();
    void UpdateImplicitAspectIfNeeded();
    // Takes the surfaces of the released origin of the target buffers once it can be created.
    void RetakeReleasedTargetBuffers();
    // The target and its buffers, kept across a render into another target. While it is kept,
    // textures dropping their surfaces update it as they do the camera's own buffers; textures
    // the scripts destroyed meanwhile are not given back: the screen's buffers are.
    struct SavedTargetBuffers
    {
        explicit SavedTargetBuffers(const Camera& camera);
        ~SavedTargetBuffers();
        SavedTargetBuffers(const SavedTargetBuffers&) = delete;
        SavedTargetBuffers& operator=(const SavedTargetBuffers&) = delete;
        RenderTexture* texture;
        int textureID;
        int colorCount;
        RenderSurfaceHandle colors[kMaxColorBuffers];
        RenderSurfaceHandle depth;
        RenderTexture* origin;
        int originID;
        int releasedColorSlot;
        SavedTargetBuffers* next;
        // Takes it out of the sets kept now; again does nothing.
        void Unkeep();
    };
    // Gives the saved set back and stops keeping it.
    void RestoreTargetBuffers(SavedTargetBuffers& saved);
    // The sets kept now by every camera, innermost first; guarded by the live cameras' lock.
    static SavedTargetBuffers* s_KeptTargetBuffers;
    static void ForgetSurfacesInCameras(const RenderTexture& texture, const RenderSurfaceHandle* surfaces, int count, bool textureDestroyed);
    void ReAddToManager();
    Matrix4x4f ImplicitProjection(float nearClip, float farClip) const;

    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    uint32_t m_CullingMask;
    int m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;
    uint32_t m_TargetDisplay;
    bool m_HDR;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;
    bool m_StereoMirrorMode;

    uint32_t m_EventMask;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_LayerCullDistances[kNumLayers];
    bool m_LayerCullSpherical;
    float m_Aspect;
    bool m_ImplicitAspect;
    int m_SortMode;
    int m_DepthTextureMode;
    bool m_ClearStencilAfterLightingPass;

    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_SkyboxProjectionMatrix;
    mutable bool m_DirtyWorldToCameraMatrix;
    mutable bool m_DirtyProjectionMatrix;
    mutable bool m_DirtyWorldToClipMatrix;
    bool m_ImplicitWorldToCameraMatrix;
    bool m_ImplicitProjectionMatrix;
    bool m_ImplicitSkyboxProjectionMatrix;

    bool m_UsingHDR;
    bool m_IsRendering;
    bool m_IsRenderingStereo;
    bool m_IsCulling;

    RenderSurfaceHandle m_TargetColorBuffers[kMaxColorBuffers];
    int m_TargetColorBufferCount;
    RenderSurfaceHandle m_TargetDepthBuffer;
    RenderTexture* m_TargetBuffersOriginatedFrom;
    // -1, or the surface of the released origin to take once it is created (0 colour, 1 resolved).
    int m_ReleasedTargetColorSlot;
    RenderTexture* m_CurrentTargetTexture;
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    IntermediateRenderers* m_IntermediateRenderers;
    RenderLoop* m_RenderLoop;
    // This frame's shadow maps per light, kept for the camera's later renders of the frame.
    ShadowMapCache* m_ShadowCache;
    RenderEventsContext* m_RenderEvents;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
};

// "Hidden/Camera-DepthNormalTexture" when found and supported, else null.
Shader* GetCameraDepthNormalsTextureShader();

// The rectangle of the camera's target in pixels.
Rectf GetCameraTargetRect(const Camera& camera, bool zeroOrigin);
// The camera's pixel rectangle, or the render manager's window when there is no camera.
Rectf GetCameraOrWindowRect(const Camera* camera);
// The device's display target for a camera's render: its own display when that is not
// the main one, else the main display again once another display is active.
void HandleSecondaryDisplay(const Camera& camera);
// The main display as the device's target again, when another display is active.
void SelectMainDisplay();

// The device state a script render saves and puts back.
struct CameraRenderOldState
{
    RectT<int> viewport;
    int activeRenderTexture;
    bool sRGBWrite;
    int currentCamera;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
};
void StoreRenderState(CameraRenderOldState& state);
void RestoreRenderState(const CameraRenderOldState& state, Techne::ShaderPassContext& passContext);
