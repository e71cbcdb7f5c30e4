/*
 * Draws lens flares as view-space quads and fades them in and out per camera as they become
 * visible or hidden. Each enabled lens flare component holds a slot in one shared manager and
 * copies its settings there, while a flare layer registers its camera for fading. Rendering steps
 * the current camera's fades first, then asks each flare asset with a fade above zero to write its
 * elements into the dynamic vertex buffer. A handle indexes both the slot array and every camera's
 * fade array, so these must keep the same length and slots are never erased.
 */
#include "Runtime/Camera/Flare.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingMaskBits.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Flare, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(LensFlare, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(FlareLayer, false)

namespace
{
    const uint32_t kFlareVertexChannels = 13; // position, colour, first texture coordinate
    FlareManager* s_FlareManager = nullptr;

    // The size is the vertex stride given to GetChunk: 12 bytes of position, 4 of colour and 8 of
    // texture coordinate. Change it together with kFlareVertexChannels, from which the vertex
    // declaration is made.
    struct FlareVertex
    {
        float position[3];
        uint8_t color[4];
        float uv[2];
    };
    static_assert(sizeof(FlareVertex) == 24, "flare vertex");

    // Late in the process's clean-up, after the engine's objects (and their map) went: the
    // manager goes without looking its material up.
    void CleanupFlareManagerCallback(void*)
    {
        ORLIM_DELETE(s_FlareManager, kMemRenderer);
        s_FlareManager = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_FlareManagerCallbacks(nullptr, &CleanupFlareManagerCallback);

    // UpdateFlare returns at once without a handle, so a move of an unregistered flare has no
    // effect.
    void OnLensFlareTransformChanged(Object* receiver, int, MessageData&)
    {
        static_cast<LensFlare*>(receiver)->UpdateFlare();
    }

    // Follows the sRGB curve below 1 and a plain 1/2.2 power from there on, so brightness above 1
    // is kept rather than clipped: 0.5 gives about 0.735 and 2 about 1.37. The early return keeps
    // negative values out of pow.
    float FlareLinearToGamma(float b)
    {
        if (b <= 0.0f)
            return 0.0f;
        if (b <= 0.0031308f)
            return 12.92f * b;
        if (b < 1.0f)
            return 1.055f * std::pow(b, 0.41666f) - 0.055f;
        return std::pow(b, 0.45454547f);
    }

    // The inverse curve. Render passes it bytes divided by 255, so its input there stays within 0
    // to 1.
    float FlareGammaToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        return std::pow(c, 2.2f);
    }

    // Clamps before scaling, as products of brightness and colour may exceed 1 and would wrap in a
    // byte. Rounds to nearest: 0.5 becomes 127.5, then 128.
    uint8_t FlareByte(float c)
    {
        return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
    }
}

// ---------------------------------------------------------------------------

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

// A new flare starts with one default element. The half-texel size of -1 means "not yet computed";
// Render fills it in on first use.
Flare::Flare(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_TextureLayout(0)
    , m_Elements(kMemRenderer)
    , m_UseFog(true)
    , m_HalfTexelSize(-1, -1)
{
    m_Elements.push_back(FlareElement());
}

Flare::~Flare()
{
}

void Flare::Reset()
{
    Super::Reset();
    m_FlareTexture = PPtr<Texture>();
    m_TextureLayout = 0;
    m_Elements.clear();
    m_Elements.push_back(FlareElement());
    m_UseFog = true;
}

// Loading may have changed the texture, so the cached half-texel size is dropped and the next
// Render measures it again.
void Flare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_HalfTexelSize = Vector2f(-1, -1);
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    transfer.Transfer(m_Elements, "m_Elements", 0x800);
    transfer.Transfer(m_UseFog, "m_UseFog");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Flare)

Texture* Flare::GetTexture() const
{
    return m_FlareTexture;
}

// Finds an element's cell in the texture atlas, with v growing from the edge that Render later
// flips. The index is not checked, so it must suit the layout for the rectangle to stay inside the
// texture.
void Flare::GetImageRect(uint32_t image, float& umin, float& vmin, float& umax, float& vmax) const
{
    // Each edge is drawn in by half a texel so that bilinear filtering does not pick up the
    // neighbouring cell. A size that is unset or zero gives no inset.
    const float hx = m_HalfTexelSize.x > 0 ? m_HalfTexelSize.x : 0.0f;
    const float hy = m_HalfTexelSize.y > 0 ? m_HalfTexelSize.y : 0.0f;
    auto cell = [&](float u0, float v0, float w, float h) {
        umin = u0 + hx;
        vmin = v0 + hy;
        umax = u0 + w - hx;
        vmax = v0 + h - hy;
    };
    // Layout 0 has one image over the full width of the first half and four smaller ones in a 2 by
    // 2 grid below. Image 4 has column 3 % 2 = 1 and row 3 / 2 = 1, so it starts at u 0.5, v 0.75.
    if (m_TextureLayout == 0)
    {
        if (image == 0)
            cell(0, 0, 1, 0.5f);
        else
            cell(0.5f * float((image - 1) % 2), 0.5f + 0.25f * float((image - 1) / 2), 0.5f, 0.25f);
        return;
    }
    // Layout 1 has one large image, two medium ones stacked in the left half, and from index 3 a
    // grid two cells wide in the right half. Image 10 gives column 1 and row 3, so it starts at u
    // 0.75, v 0.875, the last cell.
    if (m_TextureLayout == 1)
    {
        if (image <= 2)
        {
            // The three large images have no inset at their minimum corner.
            const float v0 = image == 0 ? 0.0f : image == 1 ? 0.5f : 0.75f;
            const float w = image == 0 ? 1.0f : 0.5f, h = image == 0 ? 0.5f : 0.25f;
            umin = 0;
            vmin = v0;
            umax = w - hx;
            vmax = v0 + h - hy;
            return;
        }
        cell(0.5f + 0.25f * float((image - 3) % 2), 0.5f + 0.125f * float((image - 3) / 2), 0.25f, 0.125f);
        return;
    }
    // The other layouts are square grids of n by n cells. Layout 4 gives n = 3, where image 5 lies
    // in column 2, row 1 and starts at u 2/3, v 1/3.
    const int n = m_TextureLayout - 1;
    const float size = 1.0f / float(n);
    cell(size * float(image % uint32_t(n)), size * float(image / uint32_t(n)), size, size);
}

// Writes one quad per element around p, the flare's position in view space. The caller must have
// set identity view and world matrices and the material pass whose channels it hands over.
void Flare::Render(const Vector3f& p, float brightness, const ColorRGBAf& color, const ChannelAssigns& channels)
{
    // Done once per load, not per frame. Without a texture the size becomes 0 rather than -1, so
    // the lookup is not repeated.
    if (m_HalfTexelSize.x == -1 && m_HalfTexelSize.y == -1)
    {
        const Texture* texture = GetTexture();
        m_HalfTexelSize = texture != nullptr ? Vector2f(0.5f * texture->GetTexelSizeX(), 0.5f * texture->GetTexelSizeY()) : Vector2f(0, 0);
    }
    if (m_Elements.empty())
        return;
    // The direction from the view axis to the flare, used to turn rotating elements. Close to the
    // axis it has no usable length, so a fixed direction avoids a division by zero.
    Vector2f d(1, 0);
    if (p.x * p.x + p.y * p.y > 1e-5f)
    {
        const float length = std::sqrt(p.x * p.x + p.y * p.y);
        d = Vector2f(p.x / length, p.y / length);
    }
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Two brightness values are kept: b, after fog, scales the size of zooming elements, and its
    // gamma form g scales colours, which are multiplied in gamma space below.
    const float b = m_UseFog && settings != nullptr ? brightness * (1.0f - settings->CalcFogFactor(p.z)) : brightness;
    const float g = FlareLinearToGamma(b);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t vertexCount = uint32_t(m_Elements.size()) * 4;
    // Four vertices per element and no indices. The loop must write exactly this many, since the
    // same count is released and drawn.
    if (!vbo.GetChunk(sizeof(FlareVertex), vertexCount, 0, kPrimitiveQuads, &vertices, &indices))
        return;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swapped = gGraphicsCaps.needsToSwizzleVertexColors;
    FlareVertex* out = static_cast<FlareVertex*>(vertices);
    for (const FlareElement& element : m_Elements)
    {
        float umin, vmin, umax, vmax;
        GetImageRect(element.m_ImageIndex, umin, vmin, umax, vmax);
        // Scaling by depth cancels the perspective division, so an element keeps its size on
        // screen. Size 10 without zoom gives -2 at z = -20 and -4 at z = -40. With a negative z
        // the half-size is negative too, which puts the first corner, with umax, on the right.
        const float s = element.m_Size * p.z * (element.m_Zoom ? 0.01f * b : 0.01f);
        // Without rotation e is half the diagonal of an upright square. With it, e lies along the
        // direction d, and 1.4, close to the square root of 2, keeps the square about as large.
        const Vector2f e = element.m_Rotate ? Vector2f(1.4f * s * d.x, 1.4f * s * d.y) : Vector2f(s, s);
        // Elements are strung along the line through the flare and the view axis: position 0 sits
        // on the flare, 1 on the axis, and 1.5 with p.x = 4 lands at -2, on the far side.
        const Vector2f c(p.x * (1.0f - element.m_Position), p.y * (1.0f - element.m_Position));
        ColorRGBAf k = element.m_Color;
        // An element using the light's colour dims with brightness only if m_Fade is set;
        // otherwise it keeps full strength until its flare's fade reaches 0 and the manager skips
        // it. An element with its own colour dims regardless.
        if (element.m_UseLightColor)
        {
            k = ColorRGBAf(k.r * color.r, k.g * color.g, k.b * color.b, k.a * color.a);
            if (element.m_Fade)
                k = ColorRGBAf(k.r * g, k.g * g, k.b * g, k.a * g);
        }
        else
            k = ColorRGBAf(k.r * g, k.g * g, k.b * g, k.a * g);
        uint8_t bytes[4] = {FlareByte(k.r), FlareByte(k.g), FlareByte(k.b), FlareByte(k.a)};
        // In linear colour space the finished gamma bytes are converted for the shader, for
        // example 128 to 55. Alpha is coverage, not colour, and stays as it is.
        if (linear)
            for (int i = 0; i < 3; ++i)
                bytes[i] = FlareByte(FlareGammaToLinear(bytes[i] / 255.0f));
        const uint8_t packed[4] = {swapped ? bytes[2] : bytes[0], bytes[1], swapped ? bytes[0] : bytes[2], bytes[3]};
        // The corners are c - e, c + e turned by a quarter, c + e and its opposite, which go round
        // the quad in order. The v values are flipped to count from the texture's other edge.
        const float corners[4][4] = {{c.x - e.x, c.y - e.y, umax, 1 - vmin}, {c.x + e.y, c.y - e.x, umin, 1 - vmin},
                                     {c.x + e.x, c.y + e.y, umin, 1 - vmax}, {c.x - e.y, c.y + e.x, umax, 1 - vmax}};
        for (const float* corner : corners)
        {
            out->position[0] = corner[0];
            out->position[1] = corner[1];
            out->position[2] = p.z;
            std::copy(packed, packed + 4, out->color);
            out->uv[0] = corner[2];
            out->uv[1] = corner[3];
            ++out;
        }
    }
    // The chunk has to be released, with the count written, before it can be drawn.
    vbo.ReleaseChunk(vertexCount, 0);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kFlareVertexChannels);
    vbo.DrawChunk(channels, format != nullptr ? format->GetVertexDeclaration(kFlareVertexChannels, nullptr) : nullptr);
}

// ---------------------------------------------------------------------------

FlareManager::FlareManager()
    : m_Flares(kMemRenderer)
{
    // Without the shader the material stays unset, and RenderFlares then returns before drawing.
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Flare") : nullptr)
        m_Material = Orlim::Material::CreateMaterial(*shader, 61);
}

FlareManager::~FlareManager()
{
}

// Takes the first free slot or appends one, and gives every registered camera a zero fade for it,
// so that a reused slot does not inherit the last flare's visibility. The slot's other fields may
// be stale until UpdateFlare is called, which LensFlare does straight away.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            for (CameraFades::value_type& fades : m_CameraFades)
                fades.second[i] = 0.0f;
            return int(i);
        }
    FlareEntry entry;
    entry.used = true;
    m_Flares.push_back(entry);
    for (CameraFades::value_type& fades : m_CameraFades)
        fades.second.push_back(0.0f);
    return int(m_Flares.size()) - 1;
}

// For a directional flare, position holds a direction instead of a point. The asset is stored by
// instance ID, so one destroyed later is looked up as null instead of being left as a dangling
// pointer.
void FlareManager::UpdateFlare(int handle, Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                               float fadeSpeed, unsigned, unsigned ignoreLayers)
{
    if (handle < 0 || handle >= int(m_Flares.size()))
        return;
    FlareEntry& entry = m_Flares[handle];
    entry.color = color;
    entry.position = position;
    entry.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
    entry.directional = directional;
}

// Only marks the slot free: erasing it would shift the handles of later flares and their fades.
void FlareManager::DeleteFlare(int handle)
{
    if (handle >= 0 && handle < int(m_Flares.size()))
        m_Flares[handle].used = false;
}

// Fades start at 0, so flares fade in for a new camera; adding a camera again restarts them. The
// map is keyed by the camera's address, so the entry must be removed before the camera goes.
void FlareManager::AddCamera(Camera& camera)
{
    dynamic_array<float> fades(kMemRenderer);
    fades.resize_initialized(m_Flares.size(), 0.0f);
    m_CameraFades[&camera] = fades;
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_CameraFades.erase(&camera);
}

// Returns -1 for an unregistered camera or a handle out of range, which differs from 0, a flare
// fully faded out.
float FlareManager::GetFade(const Camera& camera, int handle) const
{
    CameraFades::const_iterator found = m_CameraFades.find(&camera);
    if (found == m_CameraFades.end() || handle < 0 || size_t(handle) >= found->second.size())
        return -1.0f;
    return found->second[handle];
}

// Moves each used slot's fade for the current camera one step towards 1 if the flare is on screen
// and unobstructed, else towards 0. A camera without a flare layer has no entry and is left alone.
void FlareManager::Update()
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    CameraFades::iterator found = camera != nullptr ? m_CameraFades.find(camera) : m_CameraFades.end();
    if (found == m_CameraFades.end() || m_Flares.empty())
        return;
    dynamic_array<float>& fades = found->second;
    const TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    // Outside play a step counts as one full second, so at the default speed of 3 a fade completes
    // in a single call.
    const float delta = IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;
    const Vector3f eye = camera->GetPosition();
    const IRaycast* raycast = GetRaycastInterface();
    for (size_t i = 0; i < m_Flares.size() && i < fades.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        if (!entry.used)
            continue;
        // Fading out takes twice as long as fading in. At speed 3 and 0.02 seconds per frame the
        // steps are 0.06 up and 0.03 down, about 17 and 34 frames for the whole range.
        const float up = entry.fadeSpeed * delta;
        const float down = up / 2.0f;
        float visible = 1.0f;
        const Vector3f viewport = camera->WorldToViewportPoint(entry.directional ? eye + entry.position : entry.position);
        // A directional flare has no distance, so the far plane does not apply to it. The negated
        // comparison here and below also hides a flare whose coordinates are not numbers.
        if (!entry.directional && !(viewport.z < camera->GetFar()))
            visible = 0.0f;
        if (!(viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f))
            visible = 0.0f;
        // The ray is cast only for flares that are still candidates, which spares the query for
        // those off screen.
        if (visible > 0.0f && raycast != nullptr)
        {
            // A batch of one segment: a hit anywhere on it hides the flare.
            dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
            dynamic_array<BatchedRaycastResult> hits(kMemTempAlloc);
            // A directional flare's source lies against its direction, so the segment runs 10000
            // units that way; any other flare is tested up to its own position.
            const Vector3f to = entry.directional ? eye - entry.position * 10000.0f : entry.position;
            rays.push_back(BatchedRaycast{0, eye, to});
            if (raycast->BatchIntersect(rays, hits, ~entry.ignoreLayers, false) > 0)
                visible = 0.0f;
        }
        // The step is limited to the target, so a fade stays within 0 to 1 and does not swing
        // around its end value.
        float& fade = fades[i];
        if (visible > fade)
            fade = std::min(fade + up, 1.0f);
        else if (visible < fade)
            fade = std::max(fade - down, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    // Looked up by ID because the engine's object clean-up may already have destroyed the
    // material.
    Orlim::Material* material = static_cast<Orlim::Material*>(Object::IDToPointer(m_Material.GetInstanceID()));
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (shader == nullptr || camera == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    // Must come before the fades are read below, so that this frame draws with the current
    // visibility.
    Update();
    CameraFades::iterator found = m_CameraFades.find(camera);
    if (found == m_CameraFades.end())
        return;
    GfxDevice& device = GetGfxDevice();
    // Flare positions are transformed to view space here on the CPU, so both matrices become
    // identity for the draws and are put back afterwards for whatever is rendered next.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    const Texture* lastTexture = nullptr;
    const ChannelAssigns* channels = nullptr;
    static const Techne::FastPropertyName kFlareTexture("_FlareTexture");
    for (size_t i = 0; i < m_Flares.size() && i < found->second.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        const float fade = found->second[i];
        Flare* flare = dynamic_cast<Flare*>(Object::IDToPointer(entry.flare));
        if (!entry.used || fade <= 0.0f || flare == nullptr)
            continue;
        // A directional flare is only rotated, not translated, and placed twice the near distance
        // towards its source, 0.6 units for a near plane of 0.3, so that it is not clipped. As
        // quads scale with depth, this closeness does not alter their size on screen.
        const Vector3f position = entry.directional ? worldToCamera.MultiplyVector3(entry.position * (-2.0f * camera->GetNear()))
                                                    : worldToCamera.MultiplyPoint3(entry.position);
        Texture* texture = flare->GetTexture();
        if (texture == nullptr)
            continue;
        // Successive flares with the same texture share one pass set-up. The texture has to be in
        // the shared properties before the pass is set. If that yields no channels, the flares
        // that follow with this texture are skipped as well.
        if (texture != lastTexture)
        {
            Techne::g_SharedPassContext->properties.SetTexture(kFlareTexture, texture);
            channels = material->SetPassWithShader(0, shader, *Techne::g_SharedPassContext, subShader);
            lastTexture = texture;
        }
        if (channels != nullptr)
            flare->Render(position, fade * entry.brightness, entry.color, *channels);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Created on first use, and again if asked for after a clean-up, then with no slots or cameras.
FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = ORLIM_NEW(FlareManager, kMemRenderer)();
    return *s_FlareManager;
}

void CleanupFlareManager()
{
    // Its material is the manager's (the engine's object clean-up may have taken it already).
    if (s_FlareManager != nullptr)
        if (Object* material = Object::IDToPointer(s_FlareManager->GetMaterial().GetInstanceID()))
            DestroySingleObject(material);
    ORLIM_DELETE(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
}

// ---------------------------------------------------------------------------

LensFlare::LensFlare(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Color(1, 1, 1, 0)
    , m_Brightness(1.0f)
    , m_FadeSpeed(3.0f)
    , m_IgnoreLayers(6)
    , m_Directional(false)
    , m_Handle(-1)
{
}

LensFlare::~LensFlare()
{
}

// Restores the default settings but keeps the handle, so a registered flare keeps its slot. The
// manager sees the new values at the next UpdateFlare.
void LensFlare::Reset()
{
    Super::Reset();
    m_Flare = PPtr<Flare>();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    // The wrapper refers to m_IgnoreLayers itself, so reading fills the field directly, including
    // the conversion of old masks.
    CullingMaskBits ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(LensFlare)

void LensFlare::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnLensFlareTransformChanged, kMessageParameterInt);
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 1) == 0 && m_Handle != -1)
        UpdateFlare();
}

// The update must follow at once, as a reused slot still holds the previous flare's settings.
void LensFlare::AddToManager()
{
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlare();
}

// Clearing the handle makes a second call harmless and stops later setters from writing to a slot
// that another flare may have taken.
void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        GetFlareManager().DeleteFlare(m_Handle);
    m_Handle = -1;
}

// Copies the settings to the manager, which does not read the component itself, so each change has
// to be pushed through here. A directional flare sends its forward axis in place of its position;
// without a transform it sends zero.
void LensFlare::UpdateFlare()
{
    if (m_Handle == -1)
        return;
    const Transform* transform = QueryComponent<Transform>();
    Vector3f position(0, 0, 0);
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    GetFlareManager().UpdateFlare(m_Handle, m_Flare, position, m_Directional, m_Brightness, m_Color, m_FadeSpeed,
                                  1u << GetGameObject().GetLayer(), m_IgnoreLayers);
}

// Before registration a setter only stores its value, and AddToManager sends it later.
void LensFlare::UpdateIfRegistered()
{
    if (m_Handle != -1)
        UpdateFlare();
}

void LensFlare::SetBrightness(float brightness) { m_Brightness = brightness; UpdateIfRegistered(); }
void LensFlare::SetFadeSpeed(float speed) { m_FadeSpeed = speed; UpdateIfRegistered(); }
void LensFlare::SetColor(const ColorRGBAf& color) { m_Color = color; UpdateIfRegistered(); }
void LensFlare::SetFlare(Flare* flare) { m_Flare = flare; UpdateIfRegistered(); }

// ---------------------------------------------------------------------------

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

FlareLayer::~FlareLayer()
{
}

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(FlareLayer)

void FlareLayer::AddToManager()
{
    // The layer acts on a camera of the same game object; without one it does nothing.
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    // This discards the camera's fades, so its flares fade in from zero when the layer is enabled
    // again.
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().RemoveCamera(*camera);
}

void RegisterClass_Flare()
{
    RegisterInitializeClassCallback(Flare::kClassID, &Flare::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_LensFlare()
{
    // Of the three classes only this one has an initialiser, as it must register its handler for
    // transform changes.
    RegisterInitializeClassCallback(LensFlare::kClassID, &LensFlare::RegisterClass, &LensFlare::InitializeClass, nullptr, nullptr);
}

void RegisterClass_FlareLayer()
{
    RegisterInitializeClassCallback(FlareLayer::kClassID, &FlareLayer::RegisterClass, nullptr, nullptr, nullptr);
}
