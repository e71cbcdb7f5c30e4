/*
 * Keeps a render texture's parameters, makes device surfaces from them and binds those surfaces as
 * the current render target. Parameters are set while no surfaces exist; Create then makes a
 * colour surface, a depth surface and, when multisampled, a resolve surface, and Release destroys
 * them but keeps the parameters, so that Create can run again. The SetActive overloads feed one
 * another: the last resolves the outgoing multisampled target, sets the new targets on the device
 * and records the active texture, face and mip. Textures enter a linked list in AwakeFromLoad, and
 * ReleaseAll walks it when device resources are reloaded or render textures are switched off.
 */
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureSurfacesDestroyed.h"
#include "Runtime/Graphics/RenderingCamera.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxResourceReload.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(RenderTexture, false)

void RegisterClass_RenderTexture()
{
    RegisterInitializeClassCallback(RenderTexture::GetClassIDStatic(), &RenderTexture::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    // Highest format number the size table covers. It bounds the table lookup in
    // EstimateRenderTextureSize and the check in SetColorFormat, so it must grow together with the
    // table.
    const int kRTFormatLast = 21;
    // Indexed by colour format number, for one sample; GetRuntimeMemorySize multiplies by the
    // sample count afterwards.
    const int kRTBytesPerPixel[kRTFormatLast + 1] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
    // Indexed by depth format number; 0 means no depth buffer and costs nothing.
    const int kDepthBytesPerPixel[3] = {0, 2, 4};

    // Head of a doubly linked list threaded through m_PrevRT and m_NextRT. The list does not own
    // its textures, and gRenderTextureCount moves only together with it.
    RenderTexture* gRenderTextureList = nullptr;
    int gRenderTextureCount = 0;
    // The switch behind SetEnabled; IsEnabled combines it with the device's own capability.
    bool gIsRenderTexEnabled = true;

    // The mip the active texture was bound at, which the device does not keep; it holds for
    // that texture only.
    struct ActiveMipLevel
    {
        // 0 while the back buffer is bound. A reader must compare this with the active texture's
        // ID before using mipLevel.
        int instanceID;
        int mipLevel;
    };
    ActiveMipLevel s_ActiveMipLevel = {0, 0};

    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
    // Zero and negative numbers are refused first, since 0 would pass the bit test.
    bool IsPowerOfTwo(int n)
    {
        return n > 0 && (n & (n - 1)) == 0;
    }

    // Formats 7 and 9 stand for the device's default and default HDR formats and are looked up
    // only when surfaces are made. A stored texture can therefore carry either number and still
    // suit the device it is loaded on.
    RenderTextureFormat ResolveFormat(int format)
    {
        GfxDevice& device = GetGfxDevice();
        if (format == 7)
            return device.GetDefaultRTFormat();
        if (format == 9)
            return device.GetDefaultHDRRTFormat();
        return RenderTextureFormat(format);
    }

    // True for the depth formats whose content lives in the depth surface itself. Create then
    // gives the texture's ID to the depth surface, and the size estimate counts no colour bytes.
    bool IsNativeDepth(int format)
    {
        return (format == 3 && gGraphicsCaps.gl.hasNativeShadowMap) || (format == 1 && gGraphicsCaps.hasNativeDepthTexture);
    }

    // The device's render targets are stored upside down compared with textures.
    bool RenderTargetsNeedFlip()
    {
        return !GetGfxDevice().UsesOpenGLTextureCoords();
    }

    // Bit n of a mask stands for n samples, and both the colour and the depth mask must allow the
    // count. Asking for 8 with colour allowing 2 and 4 but depth only 2 tries 8, then 4, and
    // settles on 2. Counts that are not powers of two halve with rounding down, so 6 becomes 3 and
    // then 1.
    int LimitSamples(int samples, int colorFormat, int depthFormat, bool sRGB)
    {
        samples = std::clamp(samples, 1, 8);
        if (!gGraphicsCaps.hasMultiSample || samples < 2)
            return 1;
        // The format indexes the capability arrays, so a number outside them is pulled to the
        // nearest end rather than read past it.
        const int format = std::clamp(colorFormat, 0, kRTFormatCount - 1);
        const unsigned colorMask = sRGB ? gGraphicsCaps.msaaSampleCountMaskSRGB[format] : gGraphicsCaps.msaaSampleCountMask[format];
        const unsigned depthMask = gGraphicsCaps.msaaDepthSampleCountMask[std::clamp(depthFormat, 0, 2)];
        while (samples >= 2 && ((colorMask & (1u << samples)) == 0 || (depthMask & (1u << samples)) == 0))
            samples /= 2;
        return samples < 2 ? 1 : samples;
    }

    RectT<int> BackBufferViewport()
    {
        RectInt viewport;
        if (GetRenderingCamera().GetBackBufferViewport(viewport))
            return viewport;
        // No camera level to ask: the back buffer's own size when the device knows it.
        RenderSurfaceBase* color = GetGfxDevice().GetBackBufferColorSurface();
        if (color != nullptr && color->width > 0 && color->height > 0)
            return RectT<int>(0, 0, color->width, color->height);
        // Last resort: the viewport the device has now stays in force.
        return GetGfxDevice().GetViewport();
    }
}

// ---------------------------------------------------------------------------
// Lifecycle

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_Width(256)
    , m_Height(256)
    , m_AntiAliasing(1)
    , m_VolumeDepth(1)
    , m_ColorFormat(0)
    , m_DepthFormat(2)
    , m_Dimension(kTexDim2D)
    , m_MipMap(false)
    , m_GenerateMips(true)
    , m_SRGB(false)
    , m_VREyeTarget(false)
    , m_EnableRandomWrite(false)
    , m_DiscardableSurfaces(false)
    , m_DepthSurfaceFlag(false)
    , m_RegisteredMemorySize(0)
    , m_PrevRT(nullptr)
    , m_NextRT(nullptr)
    , m_Linked(false)
    , m_DepthTexIDUsed(false)
{
    m_TextureSettings.m_WrapMode = 1;
    // The ID is reserved for the object's whole life, although Create attaches a depth surface to
    // it only in some setups. Without a device none is made, which is why the destructor tests for
    // one too.
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        m_DepthTexID = device->CreateTextureID();
}

// MainThreadCleanup has normally unlinked the texture already; the second call then does nothing,
// because m_Linked is false.
RenderTexture::~RenderTexture()
{
    UnlinkFromList();
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        device->FreeTextureID(m_DepthTexID);
}

// The listener is told first, while the handles still name the surfaces. If surfaces exist and
// there is a device, Release then leads to a second call with false, so a listener must accept
// both. DestroySurfaces leaves the ID map alone, hence the depth ID is removed here.
void RenderTexture::MainThreadCleanup()
{
    TellSurfacesDestroyed(true);
    if (IsGfxDevice())
        Release();
    UnlinkFromList();
    RemoveTextureFromIDMap(m_DepthTexID);
    Super::MainThreadCleanup();
}

// Unlinking first makes a repeated call harmless: a texture awakened twice moves to the front
// instead of being linked and counted twice.
void RenderTexture::LinkIntoList()
{
    UnlinkFromList();
    m_PrevRT = nullptr;
    m_NextRT = gRenderTextureList;
    if (gRenderTextureList != nullptr)
        gRenderTextureList->m_PrevRT = this;
    gRenderTextureList = this;
    m_Linked = true;
    ++gRenderTextureCount;
}

// Does nothing for a texture that is not linked, so cleanup and destructor can both call it. A
// texture without a predecessor is the head, and the head pointer then moves on to its successor.
void RenderTexture::UnlinkFromList()
{
    if (!m_Linked)
        return;
    if (m_PrevRT != nullptr)
        m_PrevRT->m_NextRT = m_NextRT;
    else
        gRenderTextureList = m_NextRT;
    if (m_NextRT != nullptr)
        m_NextRT->m_PrevRT = m_PrevRT;
    m_PrevRT = m_NextRT = nullptr;
    m_Linked = false;
    --gRenderTextureCount;
}

RenderTexture* RenderTexture::GetFirstInList()
{
    return gRenderTextureList;
}

int RenderTexture::GetLiveRenderTextureCount()
{
    return gRenderTextureCount;
}

bool RenderTexture::IsEnabled()
{
    return gGraphicsCaps.hasRenderToTexture && gIsRenderTexEnabled;
}

// Brings stored values into range before anything uses them. A sample count such as 3 survives the
// clamp and is reduced later by LimitSamples.
void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    // Cube faces are square, and the width decides.
    if (m_Dimension == kTexDimCUBE)
        m_Height = m_Width;
    // Wrap mode 0 is kept only for power-of-two sizes, and the next test takes it from depth
    // formats whatever their size.
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    LinkIntoList();
    UpdateTexelSize();
}

// Counts from the requested size and flag, whether or not surfaces exist; a 256 by 256 texture
// with mips has 9 levels.
int RenderTexture::CountMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// ---------------------------------------------------------------------------
// Memory

int RenderTexture::EstimateRenderTextureSize(int width, int height, int depth, int format, int depthFormat, int dimension, bool mips)
{
    // An unknown format number counts as 4 bytes, so that a size can be given for a texture that
    // Create would refuse.
    int colorBytes = format >= 0 && format <= kRTFormatLast ? kRTBytesPerPixel[format] : 4;
    // The pixels of such a format are the depth buffer's, which is added below; counting colour as
    // well would count them twice.
    if (IsNativeDepth(format))
        colorBytes = 0;
    int64_t color = int64_t(colorBytes) * width * height;
    if (dimension == kTexDimCUBE)
        color *= 6;
    else if (dimension == kTexDim3D)
        color *= depth;
    // Each level has a quarter of the pixels of the one above, and the sum of those quarters
    // approaches a third. For 256 by 256 at 4 bytes, 262144 grows by 87381 to 349525; a 2-byte
    // depth buffer then adds 131072, giving 480597.
    if (gGraphicsCaps.gl.hasAutoMipMapGeneration && mips)
        color += color / 3;
    const int depthBytes = depthFormat >= 0 && depthFormat <= 2 ? kDepthBytesPerPixel[depthFormat] : 0;
    const int64_t total = color + int64_t(width) * height * depthBytes;
    // The sum is made in 64 bits and capped, because large volumes can pass what an int holds.
    return int(std::min<int64_t>(total, INT32_MAX));
}

// The estimate is for one sample. Its product with the sample count is made in 64 bits and capped
// again, since even a capped estimate can be multiplied by up to 8.
int RenderTexture::GetRuntimeMemorySize() const
{
    const int64_t size = int64_t(EstimateRenderTextureSize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension,
                                                           m_MipMap)) * m_AntiAliasing;
    return int(std::min<int64_t>(size, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Creation and surfaces

bool RenderTexture::GetSupportedMipMapFlag(bool mipMap) const
{
    // The OpenGL devices allow chains on cube and volume targets alike.
    return mipMap && gGraphicsCaps.gl.hasAutoMipMapGeneration;
}

// Checks the parameters against the device, makes the surfaces, then registers the texture's size
// and IDs. A texture that is already created is left as it is and counts as success. Some checks
// adjust the members themselves (size, depth format), so these may differ from what was asked for
// afterwards.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    if (IsCreated())
        return true;
    const int id = GetInstanceID();
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (m_Dimension == kTexDimCUBE && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed: cube maps must be power of two and width must match height", id);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    // Halves a refused power-of-two size until the device accepts it: after 8192 by 1024 comes
    // 4096 by 512. No side is left below 4, so the aspect ratio can change for very narrow
    // textures. Other sizes fail at once, as halving them would not give whole steps.
    while (!device.IsRenderTargetConfigValid(unsigned(m_Width), unsigned(m_Height), RenderTextureFormat(m_ColorFormat),
                                             DepthBufferFormat(m_DepthFormat)))
    {
        if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
        {
            ErrorStringWithInstanceID("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        if (gGraphicsCaps.maxRenderTextureSize <= 3)
        {
            ErrorStringWithInstanceID("RenderTexture.Create failed: maxRenderTextureSize is too small", id);
            return false;
        }
        if (m_Width <= 4 && m_Height <= 4)
        {
            // Halving cannot go on; the device refuses even the smallest size.
            ErrorStringWithInstanceID("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        m_Width = std::max(m_Width / 2, 4);
        m_Height = std::max(m_Height / 2, 4);
    }
    // Stored textures may carry any number; only the three depth formats exist.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[m_ColorFormat] ||
        m_DepthFormat < 0 || m_DepthFormat > 2)
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed: format unsupported.", id);
        return false;
    }
    // Tested after the halving, which only ever happens to power-of-two sizes and so cannot turn
    // one into the other.
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && gGraphicsCaps.gl.npotRTSupport == 0 && gGraphicsCaps.npot == 0)
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDimCUBE && (!gGraphicsCaps.hasRenderToCubemap || IsDepthRTFormat(m_ColorFormat)))
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDim3D && !gGraphicsCaps.has3DTexture)
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }

    // The format is judged as stored, before ResolveFormat, in the same way as the size estimate
    // does it.
    const bool nativeDepth = IsNativeDepth(m_ColorFormat);
    if (nativeDepth && m_DepthFormat == 0)
    {
        WarningStringWithInstanceID("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 "
                                    "bit depth buffer.",
                                    id);
        // The depth surface is the whole content of such a texture, so it cannot go without one.
        // The change stays in the member, and the memory size and later calls see format 1.
        m_DepthFormat = 1;
    }
    // Mips are left out without a message when the size or the device does not allow them;
    // m_MipMap itself is not changed.
    const bool mips = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height) && m_MipMap && GetSupportedMipMapFlag(true);
    const RenderTextureFormat format = ResolveFormat(m_ColorFormat);
    int samples = LimitSamples(m_AntiAliasing, format, m_DepthFormat, m_SRGB);
    // Cube and volume targets are always single-sampled here, and so never get a resolve surface.
    if (m_Dimension != kTexDim2D)
        samples = 1;

    // The OpenGL devices never resolve multisampled surfaces implicitly.
    const bool separateResolve = samples > 1;
    // m_TexID must go to the surface that ends up holding the single-sampled image: the depth
    // surface for a single-sampled native depth format, the resolve surface for a multisampled
    // colour texture, and otherwise the colour surface.
    TextureID colorTexID, resolveTexID, depthTexID;
    m_DepthTexIDUsed = false;
    if (nativeDepth)
    {
        if (samples == 1)
            depthTexID = m_TexID;
    }
    else
    {
        if (separateResolve)
            resolveTexID = m_TexID;
        else
            colorTexID = m_TexID;
        // A single-sampled 2D colour texture also exposes its depth buffer as a texture, under the
        // second ID. m_DepthTexIDUsed tells ApplySettings and the ID map below that this ID is in
        // use.
        if (m_DepthFormat != 0 && m_Dimension == kTexDim2D && gGraphicsCaps.gl.hasRenderTextureDepthTexture && samples == 1)
        {
            depthTexID = m_DepthTexID;
            m_DepthTexIDUsed = true;
        }
    }

    unsigned colorFlags = 0;
    // The resolve surface is made with the same flags, so a multisampled texture asks for mipmaps
    // on neither of its colour surfaces.
    if (mips && samples == 1)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (m_EnableRandomWrite)
        colorFlags |= 16;
    if (nativeDepth)
        colorFlags |= 64;
    if (m_VREyeTarget)
        colorFlags |= kSurfaceCreateVR;
    const TextureDimension dimension = TextureDimension(m_Dimension);
    // Made even for native depth formats, then without a texture ID, because the texture counts as
    // created only if both the colour and the depth handle are valid.
    m_ColorSurface = device.CreateRenderColorSurface(colorTexID, m_Width, m_Height, samples, m_VolumeDepth, dimension, format, colorFlags);
    if (separateResolve)
        m_ResolveSurface = device.CreateRenderColorSurface(resolveTexID, m_Width, m_Height, 1, m_VolumeDepth, dimension, format, colorFlags);

    unsigned depthFlags = 0;
    if (m_ColorFormat == 3)
        depthFlags |= kSurfaceCreateShadowmap;
    if (m_DepthSurfaceFlag)
        depthFlags |= 32;
    // A depth surface is made even when no depth was asked for; the flag tells the device that
    // nothing will use it.
    if (!depthTexID.IsValid() && m_DepthFormat == 0)
        depthFlags |= kSurfaceCreateNeverUsed;
    m_DepthSurface = device.CreateRenderDepthSurface(depthTexID, m_Width, m_Height, samples, dimension, DepthBufferFormat(m_DepthFormat),
                                                     depthFlags);

    // One of the surfaces may have been made although the other failed, so both go through
    // DestroySurfaces. m_RegisteredMemorySize is still 0 here, and the statistics lose nothing.
    if (!m_ColorSurface.IsValid() || !m_DepthSurface.IsValid())
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed", id);
        DestroySurfaces();
        m_DepthTexIDUsed = false;
        return false;
    }

    // The number added is remembered so that DestroySurfaces takes off exactly the same one, even
    // if loading stored fields has changed the parameters in between.
    m_RegisteredMemorySize = GetRuntimeMemorySize();
    device.GetFrameStats().AddToRenderTextureBytes(m_RegisteredMemorySize);
    AddTextureToIDMap(m_TexID, this);
    if (m_DepthTexIDUsed)
        AddTextureToIDMap(m_DepthTexID, this);
    if (m_DiscardableSurfaces)
    {
        device.SetSurfaceFlags(m_ColorSurface, 2, ~3u);
        device.SetSurfaceFlags(m_DepthSurface, 2, ~3u);
    }
    device.SetRenderSurfaceName(m_ColorSurface.object, GetName());
    device.SetRenderSurfaceName(m_DepthSurface.object, GetName());
    // Must come before ApplySettings, which reads m_ColorSpace as well as m_DepthTexIDUsed.
    m_ColorSpace = m_SRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear;
    ApplySettings();
    // The size may have been halved above, which makes the texel size from the setters stale.
    UpdateTexelSize();
    return true;
}

// Gives back the texture only when it can be rendered to, and null otherwise, so callers need a
// single test. A null argument is allowed.
RenderTexture* RenderTexture::EnsureRenderTextureIsCreated(RenderTexture* rt)
{
    if (!IsEnabled() || rt == nullptr)
        return nullptr;
    rt->Create();
    return rt->IsCreated() ? rt : nullptr;
}

// Releasing the active texture is reported as an error but still carried out, with the back buffer
// bound first. The object stays in the list, and the next bind creates its surfaces again.
void RenderTexture::Release()
{
    GfxDevice& device = GetGfxDevice();
    if (device.GetActiveRenderTexture() == this)
    {
        ErrorStringWithInstanceID("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        // Bind the back buffer so that no destroyed surface stays bound.
        SetActive(nullptr, 0, -1, 0);
        device.SetActiveRenderTexture(nullptr);
    }
    DestroySurfaces();
}

// For a texture that is about to lose its surfaces while another one is active. If this texture is
// itself the active one nothing happens here, as Release handles that case.
void RenderTexture::UnbindFromAnotherTarget()
{
    if (!IsCreated() || !IsGfxDevice() || GetActive() == this || !IsAnySurfaceBound(GetGfxDevice()))
        return;
    // An image effect chain leaves the scene's depth of its pooled source bound under the
    // final target. Bind the active texture's own surfaces, so that none of ours stays bound,
    // at the mip, face and viewport the game set; one no longer created is not made again
    // here: the back buffer takes its place.
    RenderTexture* active = GetActive();
    if (active != nullptr && !active->IsCreated())
    {
        SetActive(nullptr, 0, -1, 0);
        return;
    }
    // The recorded mip counts only if it was recorded for this very texture; otherwise the top
    // level is bound.
    const int mipLevel = active != nullptr && s_ActiveMipLevel.instanceID == active->GetInstanceID() ? s_ActiveMipLevel.mipLevel : 0;
    // With no active texture this binds the back buffer. The flag leaves the viewport as it is,
    // where a plain bind would reset it to the full size of the target.
    SetActive(active, mipLevel, GetGfxDevice().GetActiveCubemapFace(), kFlagDontSetViewport);
}

// Looks at the depth slot and every colour slot, not just the first, since a surface can be bound
// as a secondary target or together with another texture's colour.
bool RenderTexture::IsAnySurfaceBound(GfxDevice& device) const
{
    // An empty slot is ruled out first: it could otherwise equal a handle of ours that is empty
    // too, such as the resolve surface of a single-sampled texture.
    const auto ours = [this](const RenderSurfaceHandle& bound) {
        return bound.IsValid() && (bound.object == m_ColorSurface.object || bound.object == m_ResolveSurface.object || bound.object == m_DepthSurface.object);
    };
    if (ours(device.GetActiveRenderDepthSurface()))
        return true;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (ours(device.GetActiveRenderColorSurface(i)))
            return true;
    return false;
}

namespace
{
    RenderTextureSurfacesDestroyedFunc s_SurfacesDestroyed = nullptr;
}

// There is one listener at a time: a new function replaces the old one, and null turns the notice
// off.
void SetRenderTextureSurfacesDestroyedFunc(RenderTextureSurfacesDestroyedFunc func)
{
    s_SurfacesDestroyed = func;
}

// Runs before the surfaces are freed, so the listener can still compare handles with those it
// holds. Handles are passed as they are; some may be empty. The flag is true when the whole object
// goes and false when only its surfaces do.
void RenderTexture::TellSurfacesDestroyed(bool textureDestroyed)
{
    if (s_SurfacesDestroyed == nullptr)
        return;
    const RenderSurfaceHandle surfaces[3] = {m_ColorSurface, m_ResolveSurface, m_DepthSurface};
    s_SurfacesDestroyed(*this, surfaces, 3, textureDestroyed);
}

// The resolve surface is tested separately, so that one left by a failed Create is freed although
// the texture never counted as created.
void RenderTexture::DestroySurfaces()
{
    if (!IsCreated() && !m_ResolveSurface.IsValid())
        return;
    TellSurfacesDestroyed(false);
    GfxDevice& device = GetGfxDevice();
    device.GetFrameStats().AddToRenderTextureBytes(-int64_t(m_RegisteredMemorySize));
    m_RegisteredMemorySize = 0;
    if (m_ColorSurface.IsValid())
        device.DestroyRenderSurface(m_ColorSurface);
    if (m_ResolveSurface.IsValid())
        device.DestroyRenderSurface(m_ResolveSurface);
    if (m_DepthSurface.IsValid())
        device.DestroyRenderSurface(m_DepthSurface);
    // Empty handles make the texture count as not created, so a second call finds nothing to free
    // and the setters accept changes again.
    m_ColorSurface.Reset();
    m_ResolveSurface.Reset();
    m_DepthSurface.Reset();
}

void RenderTexture::DiscardContents()
{
    DiscardContents(true, true);
}

// A texture without surfaces has no contents to drop, and it is not created for this.
void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    if (IsCreated())
        RenderTextureDiscardContents(this, discardColor, discardDepth);
}

// A null texture stands for the screen; its resolve handle stays empty and is skipped below.
// Colour covers both the multisampled surface and the resolved one, so neither keeps old pixels.
void RenderTextureDiscardContents(RenderTexture* rt, bool discardColor, bool discardDepth)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color, resolved, depth;
    if (rt != nullptr)
    {
        color = rt->GetColorSurfaceHandle();
        resolved = rt->GetResolvedColorSurfaceHandle();
        depth = rt->GetDepthSurfaceHandle();
    }
    else
    {
        color = RenderSurfaceHandle(device.GetBackBufferColorSurface());
        depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
    }
    if (discardColor)
    {
        if (color.IsValid())
            device.DiscardContents(color);
        if (resolved.IsValid())
            device.DiscardContents(resolved);
    }
    if (discardDepth && depth.IsValid())
        device.DiscardContents(depth);
}

bool RenderTextureSupportsStencil(RenderTexture* rt)
{
    if (!gGraphicsCaps.hasStencil)
        return false;
    // Of the depth formats 0 to 2, only 2 counts as having stencil; 1 is the 16 bit format. The
    // texture need not be created for this answer.
    if (rt != nullptr)
        return rt->GetDepthFormat() > 1;
    // The back buffer's depth is made with stencil whenever it exists.
    return GetGfxDevice().GetBackBufferDepthSurface() != nullptr;
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice& device = GetGfxDevice();
    device.IgnoreNextUnresolveOnRS(m_ColorSurface);
    device.IgnoreNextUnresolveOnRS(m_DepthSurface);
    device.IgnoreNextUnresolveOnRS(m_ResolveSurface);
}

// Brings the sampled image up to date, since the resolve surface carries the texture's ID.
// Single-sampled textures have no such surface and need no work.
void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolveSurface.IsValid())
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolveSurface);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    // A multisampled texture takes the pixels straight into its resolve surface, the one that is
    // sampled.
    const RenderSurfaceHandle target = m_AntiAliasing < 2 ? m_ColorSurface : m_ResolveSurface;
    if (!target.IsValid())
        return;
    // A negative start is cut off rather than shifted: x = -10 with a width of 100 becomes x = 0
    // with a width of 90. The size is then capped to that of the texture.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(target, m_DepthSurface, x, y, width, height);
    // A grab changes the render target like a bind does.
    if (device.GetFrameStats().IsGatheringStats())
        ++device.GetFrameStats().GetStateStats().renderTexture;
}

// ---------------------------------------------------------------------------
// Parameters

void RenderTexture::UpdateTexelSize()
{
    // Rewrites both texel sizes as positive numbers, which undoes a sign change made by
    // CorrectVerticalTexelSize. A zero size keeps the old values, avoiding a division by zero.
    m_UVScaleX = 1.0f;
    m_UVScaleY = 1.0f;
    NotifyUVScaleChanged();
    if (m_Width != 0 && m_Height != 0)
    {
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
    }
}

// The value is not checked here; Create refuses sizes below 1.
void RenderTexture::SetWidth(int width)
{
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Can't resize already created RenderTexture", GetInstanceID());
        return;
    }
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Can't resize already created RenderTexture", GetInstanceID());
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetAntiAliasing(int samples)
{
    // Setting the present value again is accepted even on a created texture, so this test comes
    // before the error. Several of the setters below do the same.
    if (samples == m_AntiAliasing)
        return;
    if (samples < 1 || samples > 8 || !IsPowerOfTwo(samples))
    {
        ErrorStringWithInstanceID("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Setting anti-aliasing of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Can't change depth format of already created RenderTexture", GetInstanceID());
        return;
    }
    // The cast turns negative numbers into very large ones, so one comparison refuses both ends.
    if (unsigned(format) >= 3)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Can't change color format of already created RenderTexture", GetInstanceID());
        return;
    }
    // Format 7 is replaced at once, so m_ColorFormat holds the real format from here on. Format 9
    // is kept as it is and looked up in Create.
    if (format == 7)
        format = GetGfxDevice().GetDefaultRTFormat();
    if (format < 0 || format > kRTFormatLast)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    m_ColorFormat = format;
    if (IsDepthRTFormat(format) || m_VREyeTarget)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(int dimension)
{
    if (dimension == m_Dimension)
        return;
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Setting dimension of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_Dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_VolumeDepth)
        return;
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Setting volume depth of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_VolumeDepth = depth;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    // The wish is first reduced to what the device can do. Asking for mips on a device without
    // them thus equals a present value of false and returns with no error.
    mipMap = GetSupportedMipMapFlag(mipMap);
    if (mipMap == m_MipMap)
        return;
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Setting mipmap mode of already render texture is not supported!", GetInstanceID());
        return;
    }
    m_MipMap = mipMap;
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (generate == m_GenerateMips)
        return;
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Can't change mipmap generation of already created RenderTexture", GetInstanceID());
        return;
    }
    // Looks at the mip and depth settings made so far, so those should be set before this one.
    if (m_MipMap && m_DepthFormat != 0 && !generate)
    {
        WarningStringWithInstanceID("Mipmapped RenderTextures with manual mip generation can't have depth buffer", GetInstanceID());
        generate = true;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Can't change sRGB mode of already created RenderTexture", GetInstanceID());
        return;
    }
    // The request is kept only in linear colour space and not for the device's default HDR format.
    // The answer depends on the present colour format, which must therefore be set first.
    m_SRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}

void RenderTexture::SetVR(bool vr)
{
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Setting VR mode of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_VREyeTarget = vr;
}

void RenderTexture::SetEnableRandomWrite(bool randomWrite)
{
    if (randomWrite == m_EnableRandomWrite)
        return;
    if (IsCreated())
    {
        ErrorStringWithInstanceID("Can't change random write mode of already created render texture", GetInstanceID());
        return;
    }
    m_EnableRandomWrite = randomWrite;
}

// Used by Create, and again whenever sampling settings change. Depth content and eye targets lose
// anisotropic filtering, and this is written back into the settings themselves.
void RenderTexture::ApplySettings()
{
    if (IsDepthRTFormat(m_ColorFormat) || m_DepthTexIDUsed || m_VREyeTarget)
        m_TextureSettings.m_Aniso = 0;
    // Outside linear colour space sampling is set up as linear, whatever m_ColorSpace says, so no
    // conversion takes place.
    const TextureColorSpace colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : kTexColorSpaceLinear;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace);
    if (m_DepthTexIDUsed)
        m_TextureSettings.Apply(m_DepthTexID, GetDimension(), HasMipMap(), colorSpace);
    NotifyMipBiasChanged();
}

// Without a shared pass context there is nowhere to keep the property, and the call has no effect.
// Scale 1 and offset 0 map the texture unchanged.
void RenderTexture::SetGlobalProperty(const char* name)
{
    if (Techne::g_SharedPassContext == nullptr)
        return;
    Techne::g_SharedPassContext->properties.SetTextureWithPlacement(Techne::FastPropertyName(name), this, Vector2f(1.0f, 1.0f),
                                                                    Vector2f(0.0f, 0.0f));
}

// The sign of the vertical texel size tells a shader which way up the image is. It is changed only
// on devices that store targets upside down, and the size itself stays; calling twice with the
// same wish changes nothing further.
void RenderTexture::CorrectVerticalTexelSize(bool wantPositive)
{
    if (!RenderTargetsNeedFlip())
        return;
    if ((m_TexelSizeY < 0.0f && wantPositive) || (m_TexelSizeY > 0.0f && !wantPositive))
        m_TexelSizeY = -m_TexelSizeY;
}

// ---------------------------------------------------------------------------
// Binding

RenderTexture* RenderTexture::GetActive()
{
    return static_cast<RenderTexture*>(GetGfxDevice().GetActiveRenderTexture());
}

// Creates the texture when needed. If that fails, or render textures are off, the back buffer is
// bound instead and the result is still true, so a caller that must know what was bound has to ask
// GetActive.
bool RenderTexture::SetActive(RenderTexture* rt, int mipLevel, int face, unsigned flags)
{
    if (rt != nullptr && IsEnabled())
        rt->Create();
    if (rt == nullptr || !IsEnabled() || !rt->IsCreated())
    {
        GfxDevice& device = GetGfxDevice();
        RenderSurfaceHandle color(device.GetBackBufferColorSurface());
        return SetActive(1, &color, RenderSurfaceHandle(device.GetBackBufferDepthSurface()), nullptr, 0, face, flags);
    }
    const RenderSurfaceHandle color = rt->m_ColorSurface;
    return SetActive(1, &color, rt->m_DepthSurface, rt, rt->HasMipMap() ? mipLevel : 0, face, flags);
}

// Turns loose surface handles into a target setup. Empty handles are replaced by the back
// buffer's, and with render textures disabled the whole request becomes a plain back buffer bind.
bool RenderTexture::SetActive(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* rt, int mipLevel,
                              int face, unsigned flags)
{
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle backColor(device.GetBackBufferColorSurface());
    const RenderSurfaceHandle backDepth(device.GetBackBufferDepthSurface());
    GfxRenderTargetSetup setup;
    if (!IsEnabled())
    {
        count = 1;
        setup.color[0] = backColor;
        depth = backDepth;
    }
    else
    {
        count = std::clamp(count, 1, int(kMaxSupportedRenderTargets));
        for (int i = 0; i < count; ++i)
            setup.color[i] = colors[i].IsValid() ? colors[i] : backColor;
        if (!depth.IsValid())
            depth = backDepth;
    }
    setup.colorCount = count;
    setup.depth = depth;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = setup.color[i].object;
        if (surface == nullptr)
            continue;
        // Load and store actions are set on a surface for one bind: they are taken here and reset
        // to 0, so the next bind does not inherit them. A surface standing in two slots gives its
        // actions to the first slot only. A don't-restore flag puts 2 in place of the pending load
        // action.
        setup.colorLoadAction[i] = (flags & kFlagDontRestoreColor) != 0 ? 2 : uint8_t(surface->loadAction);
        setup.colorStoreAction[i] = uint8_t(surface->storeAction);
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    if (RenderSurfaceBase* surface = depth.object)
    {
        setup.depthLoadAction = (flags & kFlagDontRestoreDepth) != 0 ? 2 : uint8_t(surface->loadAction);
        setup.depthStoreAction = uint8_t(surface->storeAction);
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    RenderSurfaceBase* first = setup.color[0].object;
    // The first colour surface decides how many levels exist: at 256 by 256 there are 9, so a
    // request for mip 12 binds mip 8. The back buffer has one level.
    const int levels = first == nullptr || first->backBuffer ? 1 : CalculateMipMapCount3D(first->width, first->height, 1);
    setup.mipLevel = std::clamp(mipLevel, 0, levels - 1);
    setup.cubemapFace = face;
    setup.flags = 0;
    // The setup has its own bit values, which differ from the caller's flags; the next overload
    // tests bit 2 of them, the one for depth that is not restored.
    if ((flags & kFlagDontRestoreColor) != 0)
        setup.flags |= 1;
    if ((flags & kFlagDontRestoreDepth) != 0)
        setup.flags |= 2;
    if ((flags & kFlagForceResolve) != 0)
        setup.flags |= 8;
    return SetActive(rt, setup, flags);
}

// Where the other overloads end. The setup is used as given: its mipLevel must already lie within
// the chain, because the viewport is worked out from it without a check. Volume textures are
// refused before any state changes, the one case that returns false.
bool RenderTexture::SetActive(RenderTexture* rt, GfxRenderTargetSetup& setup, unsigned flags)
{
    if (rt != nullptr && rt->m_Dimension == kTexDim3D)
        return false;
    GfxDevice& device = GetGfxDevice();
    // The outgoing multisampled texture is resolved before its surfaces are replaced, so that
    // sampling it later shows what was drawn. Binding the same first colour surface again skips
    // this, unless the depth contents are to be dropped.
    if (device.GetActiveRenderColorSurface(0) != setup.color[0] || (setup.flags & 2) != 0)
    {
        RenderTexture* active = static_cast<RenderTexture*>(device.GetActiveRenderTexture());
        if (active != nullptr && active->m_AntiAliasing >= 2 && active->m_ResolveSurface.IsValid())
            device.ResolveColorSurface(active->m_ColorSurface, active->m_ResolveSurface);
    }
    device.SetRenderTargets(setup);
    device.SetActiveRenderTexture(rt);
    device.SetActiveCubemapFace(setup.cubemapFace);
    // The device does not keep the mip, so it is noted here with its owner for
    // UnbindFromAnotherTarget.
    s_ActiveMipLevel = ActiveMipLevel{rt != nullptr ? rt->GetInstanceID() : 0, setup.mipLevel};
    if ((flags & kFlagDontSetViewport) == 0)
    {
        RenderSurfaceBase* first = setup.color[0].object;
        // The viewport covers the bound mip: a 1024 by 512 surface at mip 2 gives 256 by 128. A
        // null texture gets the back buffer's viewport, even if the setup names other surfaces.
        if (rt != nullptr && first != nullptr)
            device.SetViewport(RectT<int>(0, 0, first->width >> setup.mipLevel, first->height >> setup.mipLevel));
        else
            device.SetViewport(BackBufferViewport());
    }
    // Set on each bind, so that returning to the back buffer also takes the inversion off again.
    device.SetInvertProjectionMatrix(rt != nullptr && RenderTargetsNeedFlip());
    return true;
}

// The back buffer is bound first; otherwise releasing the active texture would log an error.
// Release does not unlink, so the walk can go on from the same element.
void RenderTexture::ReleaseAll()
{
    SetActive(nullptr, 0, -1, 0);
    for (RenderTexture* rt = gRenderTextureList; rt != nullptr; rt = rt->m_NextRT)
        rt->Release();
}

namespace
{
    // Material bindings stay: the textures come back under their old identifiers.
    void ReloadTexturesForDevice()
    {
        // Render textures lose their surfaces before the textures are reloaded, and are not made
        // again here; each comes back at its next Create or bind.
        RenderTexture::ReleaseAll();
        Texture::ReloadAll(true, true, false, true);
    }
    GfxResourceReloadRegistration s_TextureReload(kGfxReloadTextures, &ReloadTexturesForDevice);
    GfxResourceReloadRegistration s_RenderTextureRelease(kGfxReloadRenderTextures, &RenderTexture::ReleaseAll);
}

// Switching off frees all surfaces at once, and from then on Create fails and binds go to the back
// buffer. Switching on makes nothing by itself.
void RenderTexture::SetEnabled(bool enabled)
{
    if (!enabled)
        ReleaseAll();
    gIsRenderTexEnabled = enabled;
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A pass that only remaps object references needs just the base class, since the fields below
    // hold none.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    // The order and names of these fields are the stored layout. Dimension, volume depth, eye
    // target and random write are not stored, so a load leaves them as the constructor or a setter
    // made them.
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // Brings the stream back to its alignment after the bools, before the settings follow; reading
    // and writing must both do this at the same place.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(RenderTexture)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(RenderTexture)
