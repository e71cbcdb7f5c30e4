/*
 * Draws glowing sprites that face the camera, all in one triangle strip per camera. A Halo
 * component asks the scene's HaloManager for an entry when it is added, holds the handle, and
 * pushes its position, colour, size and layer into the entry whenever one of them is set or the
 * transform moves. The manager registers itself with the render manager, which calls
 * RenderRenderable; that turns the entries into view-space vertices and draws them with the shared
 * halo material. Handle 0 means not registered throughout, and updates made in that state are
 * dropped until AddToManager sends the current values.
 */
#include "Runtime/Camera/Halo.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Halo, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(HaloManager, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(HaloLayer, false)

namespace
{
    // 13 is 1 + 4 + 8, so bits 0, 2 and 3 are set. The mask picks the vertex declaration and has
    // to agree with the fields of HaloVertex.
    const uint32_t kHaloVertexChannels = 13; // position, colour, first texture coordinate
    PPtr<Orlim::Material> s_HaloMaterial;

    struct HaloVertex
    {
        float position[3];
        uint8_t color[4];
        float uv[2];
    };
    // Three floats, four bytes and two floats make 12 + 4 + 8 = 24. The size is passed on as the
    // vertex stride, so padding would shift every vertex after the first.
    static_assert(sizeof(HaloVertex) == 24, "halo vertex");

    void OnHaloTransformChanged(Object* receiver, int, MessageData&)
    {
        // The unchecked cast holds because the handler is registered under Halo's own class ID.
        static_cast<Halo*>(receiver)->TransformChanged();
    }

    // Writes one vertex and moves the caller's pointer on, so successive calls fill the chunk in
    // strip order.
    void PutHaloVertex(HaloVertex*& out, float x, float y, float z, const uint8_t color[4], float u, float v)
    {
        out->position[0] = x;
        out->position[1] = y;
        out->position[2] = z;
        for (int i = 0; i < 4; ++i)
            out->color[i] = color[i];
        out->uv[0] = u;
        out->uv[1] = v;
        ++out;
    }

    // Converts one colour byte from gamma to linear space. The clamp keeps the result within 0 to
    // 255 before it is narrowed to a byte.
    uint8_t HaloLinearByte(uint8_t value)
    {
        const float linear = GammaToLinearSpace(value / 255.0f);
        return uint8_t(std::lround(std::fmin(std::fmax(linear, 0.0f), 1.0f) * 255.0f));
    }
}

Orlim::Material* GetHaloMaterial()
{
    // The cached material is looked up by ID on each call, so one that was destroyed, or that lost
    // its shader, is replaced instead of used.
    if (Orlim::Material* material = static_cast<Orlim::Material*>(Object::IDToPointer(s_HaloMaterial.GetInstanceID())))
        if (material->GetShader() != nullptr)
            return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Halo") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 61);
    s_HaloMaterial = material;
    return material;
}

HaloManager* GetHaloManager()
{
    return static_cast<HaloManager*>(GetManagerFromContext(kHaloManagerSlot));
}

// ---------------------------------------------------------------------------

Halo::Halo(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Color(128, 128, 128, 255)
    , m_Size(5.0f)
    , m_Handle(0)
{
}

Halo::~Halo()
{
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    // The handle is not serialized: it refers to an entry of the running manager and is only
    // handed out by AddToManager.
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_Size, "m_Size", 2048);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Halo)

void Halo::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnHaloTransformChanged, kMessageParameterInt);
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A registered halo pushes its freshly loaded values into its entry; one without a handle
    // sends them later, from AddToManager.
    if ((mode & 1) == 0 && m_Handle != 0)
        UpdateEntry();
    GetHaloMaterial();
}

void Halo::UpdateEntry()
{
    HaloManager* manager = GetHaloManager();
    const Transform* transform = QueryComponent<Transform>();
    if (manager == nullptr || m_Handle == 0)
        return;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    // The layer number becomes a single bit, so that it can be tested against a camera's culling
    // mask: layer 8 gives 256.
    manager->UpdateHalo(m_Handle, position, m_Color, m_Size, 1u << GetGameObject().GetLayer());
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr)
        return;
    m_Handle = manager->AddHalo();
    UpdateEntry();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* manager = GetHaloManager())
        manager->DeleteHalo(m_Handle);
    // Cleared even when there is no manager. Handles can be given out again, so a stale one could
    // reach another halo's entry.
    m_Handle = 0;
}

void Halo::TransformChanged()
{
    if (m_Handle != 0)
        UpdateEntry();
}

void Halo::SetColor(const ColorRGBA32& color)
{
    m_Color = color;
    UpdateEntry();
}

void Halo::SetSize(float size)
{
    m_Size = size;
    UpdateEntry();
}

// ---------------------------------------------------------------------------

HaloManager::HaloManager(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
    , m_Halos(kMemRenderer)
    , m_Registered(false)
{
}

HaloManager::~HaloManager()
{
}

void HaloManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without a render manager the flag stays false and a later awake tries again. Once it is set,
    // further awakes do not register a second time.
    if (RenderManager* renderManager = GetRenderManagerPtr())
        if (!m_Registered)
        {
            renderManager->AddCameraRenderable(this, kRenderQueue);
            m_Registered = true;
        }
}

void HaloManager::MainThreadCleanup()
{
    // The render manager was given this object's pointer, so it has to be taken back before the
    // object goes away.
    if (m_Registered)
        if (RenderManager* renderManager = GetRenderManagerPtr())
            renderManager->RemoveCameraRenderable(this);
    m_Registered = false;
    Super::MainThreadCleanup();
}

int HaloManager::AddHalo()
{
    // Inside HaloManager the name Halo means the nested entry struct, not the component.
    Halo entry;
    entry.position = Vector3f(0, 0, 0);
    entry.color = ColorRGBA32(0, 0, 0, 255);
    entry.size = 1.0f;
    // One more than the last handle, starting at 1 so that 0 stays free for "none". This is unique
    // while the list is in ascending order, as appending keeps it. With 1, 2, 3 in the list,
    // deleting 2 makes the next handle 4, while deleting 3 makes it 3 again.
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    entry.layers = 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

// A linear search by handle; an unknown handle changes nothing.
void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers)
{
    for (Halo& entry : m_Halos)
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layers = layers;
            return;
        }
}

// Handle 0 matches no entry, so removing a halo that was never registered does nothing.
void HaloManager::DeleteHalo(int handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].handle == handle)
        {
            m_Halos.erase(m_Halos.begin() + i);
            return;
        }
}

void HaloManager::RenderRenderable(const CullResults& results, Techne::ShaderPassContext& passContext)
{
    // Halos are left out when the camera renders with a replacement shader.
    if (m_Halos.empty() || results.shaderReplaceData.replacementShader != nullptr)
        return;
    Orlim::Material* material = GetHaloMaterial();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (material == nullptr || camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Reserves room for the largest possible batch, 3120 * 21 = 65520 vertices and no indices,
    // because the number of visible halos is not known yet.
    if (!vbo.GetChunk(sizeof(HaloVertex), kMaxHalos * kVerticesPerHalo, 0, kPrimitiveTriangleStrip, &vertices, &indices))
        return;

    const uint32_t mask = camera->GetCullingMask();
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swapped = gGraphicsCaps.needsToSwizzleVertexColors;
    HaloVertex* out = static_cast<HaloVertex*>(vertices);
    int drawn = 0;
    // The limit applies to entries before culling: those past the first 3120 are not looked at,
    // even if earlier ones turn out to be hidden.
    const size_t count = m_Halos.size() < size_t(kMaxHalos) ? m_Halos.size() : size_t(kMaxHalos);
    for (size_t i = 0; i < count; ++i)
    {
        const Halo& entry = m_Halos[i];
        const Vector3f p = view.MultiplyPoint3(entry.position);
        const float s = entry.size;
        // The camera looks along negative z in view space. This drops halos behind it or nearer
        // than one size, and those whose layer it does not draw.
        if (p.z > -s || (entry.layers & mask) == 0)
            continue;
        ColorRGBA32 c = entry.color;
        // The factor f runs from 0 at one size to 255 at two, and scales all four channels. With
        // size 5 and p.z = -7.5 it is floor(382.5 - 255 + 0.5) = 128, so a channel of 128 becomes
        // 128 * 129 / 256 = 64. Size 0 cannot reach the division: p.z would have to be above 0,
        // which was skipped earlier.
        if (p.z > -2.0f * s)
        {
            // Halos fade in between one and two sizes in front of the camera.
            const int f = int(std::floor(-p.z * 255.0f / s - 255.0f + 0.5f));
            for (int k = 0; k < 4; ++k)
                c[k] = uint8_t((int(c[k]) * (f + 1)) / 256);
        }
        // Applied after the fade, and to the colour only; alpha keeps its faded value.
        if (linear)
        {
            c.r = HaloLinearByte(c.r);
            c.g = HaloLinearByte(c.g);
            c.b = HaloLinearByte(c.b);
        }
        const uint8_t color[4] = {swapped ? c.b : c.r, c.g, swapped ? c.r : c.b, c.a};
        // The centre is pulled a third of the size towards the camera, which makes the sprite a
        // shallow cone: size 5 at z = -10 puts it at -8.335.
        const float cz = p.z + 0.333f * s;
        // Each row is x, y, u, v. The ring walks round a square with sides of twice the size and
        // ends on its first point again, which closes the eighth triangle.
        const float rim[9][4] = {{p.x - s, p.y, 0, 0.5f}, {p.x - s, p.y - s, 0, 0}, {p.x, p.y - s, 0.5f, 0}, {p.x + s, p.y - s, 1, 0},
                                 {p.x + s, p.y, 1, 0.5f}, {p.x + s, p.y + s, 1, 1}, {p.x, p.y + s, 0.5f, 1}, {p.x - s, p.y + s, 0, 1},
                                 {p.x - s, p.y, 0, 0.5f}};
        // Alternating centre and rim gives eight real triangles, each from two neighbouring rim
        // points and the centre. The extra centre vertices at both ends make only triangles
        // without area, so the strip can run on to the next halo unseen. That is 1 + 9 * 2 + 2 =
        // 21 vertices, which must match kVerticesPerHalo.
        PutHaloVertex(out, p.x, p.y, cz, color, 0.5f, 0.5f);
        for (const float* r : rim)
        {
            PutHaloVertex(out, p.x, p.y, cz, color, 0.5f, 0.5f);
            PutHaloVertex(out, r[0], r[1], p.z, color, r[2], r[3]);
        }
        PutHaloVertex(out, p.x, p.y, cz, color, 0.5f, 0.5f);
        PutHaloVertex(out, p.x, p.y, cz, color, 0.5f, 0.5f);
        ++drawn;
    }
    // The chunk is handed back with the count really written, and before the early return, so it
    // is released even when no halo was visible.
    vbo.ReleaseChunk(drawn * kVerticesPerHalo, 0);
    if (drawn == 0)
        return;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The vertices are already in view space, so both matrices must be identity or they would be
    // transformed twice. The saved ones are put back below for whatever draws next.
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    Shader* shader = material->GetShader();
    if (const ChannelAssigns* channels = material->SetPass(0, passContext, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0))
    {
        MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kHaloVertexChannels);
        vbo.DrawChunk(*channels, format != nullptr ? format->GetVertexDeclaration(kHaloVertexChannels, nullptr) : nullptr);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// ---------------------------------------------------------------------------

HaloLayer::HaloLayer(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

HaloLayer::~HaloLayer()
{
}

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    // The layer component has no data of its own; only the base class state is stored.
    Super::Transfer(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(HaloLayer)

void RegisterClass_Halo()
{
    // Halo is the one class of the three that passes an initialize step, which hooks up its
    // transform message.
    RegisterInitializeClassCallback(Halo::kClassID, &Halo::RegisterClass, &Halo::InitializeClass, nullptr, nullptr);
}

void RegisterClass_HaloManager()
{
    RegisterInitializeClassCallback(HaloManager::kClassID, &HaloManager::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_HaloLayer()
{
    RegisterInitializeClassCallback(HaloLayer::kClassID, &HaloLayer::RegisterClass, nullptr, nullptr, nullptr);
}
