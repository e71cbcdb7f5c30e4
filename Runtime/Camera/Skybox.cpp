/*
 * Draws a sky material around a camera by enclosing the camera in scaled geometry and running the
 * material's passes on it. RenderSkybox replaces the matrices, has SetupSun load the light
 * constants and only then sets passes; a six-pass material without lit passes goes to the cube,
 * one face per pass, and any other to the subdivided sphere. Both shapes sit in vertex buffers
 * shared by all skies and tied to the creation serial of their device, so each getter first drops
 * pointers left from another device. The component itself only stores a material; the drawing
 * routines are static.
 */
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Skybox, false)

int Skybox::m_DisableSun = 0;

namespace
{
    enum
    {
        kSixFaceChannelMask = 13, // position, colour, first texture coordinate
    };

    struct SixFaceVertex
    {
        float position[3];
        uint32_t color;
        float uv[2];
    };
    // The draw passes this size as the stride while the vertex format describes the fields, so
    // padding or a new field would shift what the shader reads: 12 + 4 + 8 bytes.
    static_assert(sizeof(SixFaceVertex) == 24, "six-face vertex");

    struct CubemapSkyboxVertex
    {
        float position[3];
        uint32_t color;
        float uvw[3];
    };
    // Same order as the six-face vertex with one more float of coordinate: 12 + 4 + 12 bytes.
    static_assert(sizeof(CubemapSkyboxVertex) == 28, "sphere vertex");

    struct V3
    {
        float x, y, z;
    };

    // The row number is also the pass number that draws the face: +Z, -Z, +X, -X, +Y, -Y.
    // Reordering rows would put a material's textures on the wrong sides.
    const float kFaceCorners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    // Indexed by the same corner number as kFaceCorners, so corner 0 of a face has the texture's
    // (0, 1) and corner 2 its (1, 0).
    const float kCornerUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

    // An octahedron as a plain triangle list, four triangles above the horizon and four below;
    // BuildSphere starts from it.
    const V3 kOctaVerts[24] = {
        {0, 1, 0}, {0, 0, -1}, {1, 0, 0},   {0, 1, 0}, {1, 0, 0}, {0, 0, 1},
        {0, 1, 0}, {0, 0, 1}, {-1, 0, 0},   {0, 1, 0}, {-1, 0, 0}, {0, 0, -1},
        {0, -1, 0}, {1, 0, 0}, {0, 0, -1},  {0, -1, 0}, {0, 0, 1}, {1, 0, 0},
        {0, -1, 0}, {-1, 0, 0}, {0, 0, 1},  {0, -1, 0}, {0, 0, -1}, {-1, 0, 0},
    };

    VertexBuffer* g_SkyboxVB = nullptr;
    VertexBuffer* g_SkyboxVBUVW = nullptr;
    // Written together with the sphere buffer, so a draw must ask for the buffer before it reads
    // the count.
    int g_CubemapSkyboxVertexCount = 0;
    // The device the buffers were made on: a device made since (also at a gone one's
    // address) never sees them, they went with theirs.
    uint32_t g_SkyboxBuffersDevice = 0;

    // Drops the pointers without deleting, since they belong to another device, and adopts this
    // device's serial. It must run before either pointer is tested for null, or a stale buffer
    // would be taken for a usable one.
    void ForgetBuffersOfAGoneDevice(GfxDevice& device)
    {
        if (device.GetCreationSerial() == g_SkyboxBuffersDevice)
            return;
        g_SkyboxVB = nullptr;
        g_SkyboxVBUVW = nullptr;
        g_SkyboxBuffersDevice = device.GetCreationSerial();
    }

    // The buffers go with the device that made them, while it can still delete them.
    void ReleaseBuffersOfADeviceThatGoes(GfxDevice& device)
    {
        // Buffers made on another device are not this one's to delete.
        if (device.GetCreationSerial() != g_SkyboxBuffersDevice)
            return;
        if (g_SkyboxVB != nullptr)
            device.DeleteVertexBuffer(g_SkyboxVB);
        if (g_SkyboxVBUVW != nullptr)
            device.DeleteVertexBuffer(g_SkyboxVBUVW);
        g_SkyboxVB = nullptr;
        g_SkyboxVBUVW = nullptr;
    }
    // The constructor of the static instance registers the callback during static initialisation,
    // so no start-up code has to call it.
    struct SkyboxBuffersRelease
    {
        SkyboxBuffersRelease() { GlobalCallbacks::Get().beforeGfxDeviceDelete.Register(&ReleaseBuffersOfADeviceThatGoes); }
    } s_SkyboxBuffersRelease;

    // Needs a non-zero vector: a zero length would divide zero by zero and give NaN. The callers
    // here pass octahedron corners or midpoints of a triangle's edge, which are never opposite
    // points.
    V3 Normalize(V3 v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return {v.x / length, v.y / length, v.z / length};
    }

    // Normalising pushes the edge's midpoint back out to the unit sphere; without it, subdividing
    // would only cut the flat octahedron faces into smaller flat ones.
    V3 Mid(const V3& a, const V3& b) { return Normalize({a.x / 2 + b.x / 2, a.y / 2 + b.y / 2, a.z / 2 + b.z / 2}); }

    float SqrDistance(const V3& a, const V3& b)
    {
        const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return x * x + y * y + z * z;
    }

    void Emit(dynamic_array<V3>& out, const V3& a, const V3& b, const V3& c)
    {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }

    // Three rounds of splitting each triangle into four turn 8 triangles into 512; two further
    // rounds split only those near the horizon into three. The result is an unindexed list, three
    // vertices per triangle, and every split keeps the winding of its source triangle.
    void BuildSphere(dynamic_array<V3>& vertices)
    {
        vertices.clear();
        for (const V3& v : kOctaVerts)
            vertices.push_back(Normalize(v));
        // Output goes to a second array because a, b and c below are references into the first,
        // which growth could move.
        dynamic_array<V3> next(kMemTempAlloc);
        for (int step = 0; step < 3; ++step)
        {
            next.clear();
            next.reserve(vertices.size() * 4);
            for (size_t i = 0; i + 2 < vertices.size(); i += 3)
            {
                const V3 &a = vertices[i], &b = vertices[i + 1], &c = vertices[i + 2];
                const V3 ab = Mid(a, b), bc = Mid(b, c), ca = Mid(c, a);
                Emit(next, a, ab, ca);
                Emit(next, ab, b, bc);
                Emit(next, bc, ca, ab);
                Emit(next, c, ca, bc);
            }
            vertices.swap(next);
        }
        // Finer triangles near the horizon, where skies change fastest.
        for (int r = 0; r < 2; ++r)
        {
            // The band narrows each round: 0.5 first, then 0.25. A triangle is split only if all
            // three corners lie within it, so those closest to the horizon are split twice.
            const float threshold = std::pow(0.5f, float(r + 1));
            next.clear();
            next.reserve(vertices.size() * 4);
            for (size_t i = 0; i + 2 < vertices.size(); i += 3)
            {
                const V3 &a = vertices[i], &b = vertices[i + 1], &c = vertices[i + 2];
                const float maxY = std::max(std::fabs(a.y), std::max(std::fabs(b.y), std::fabs(c.y)));
                if (maxY > threshold)
                {
                    Emit(next, a, b, c);
                    continue;
                }
                // Finds the edge with the smallest height difference and names it p-q, with rr the
                // corner opposite. With heights 0, 0 and 0.2 for a, b and c, p-q is a-b and rr is
                // c. Ties that fit neither test take the last branch. Each choice is a rotation of
                // a, b, c, which preserves the winding.
                const float dAB = std::fabs(a.y - b.y), dBC = std::fabs(b.y - c.y), dCA = std::fabs(c.y - a.y);
                V3 p, q, rr;
                if (dBC > dAB && dCA > dAB)
                    p = a, q = b, rr = c;
                else if (dCA > dBC && dAB > dBC)
                    p = b, q = c, rr = a;
                else
                    p = c, q = a, rr = b;
                // Only the two steeper edges are halved, which adds detail in height, while the
                // flat edge stays whole.
                const V3 m1 = Mid(p, rr), m2 = Mid(q, rr);
                Emit(next, rr, m1, m2);
                // Below the small triangle at rr remains the four-sided piece m1, p, q, m2. It is
                // cut along its shorter diagonal to avoid thin triangles.
                if (SqrDistance(m2, p) > SqrDistance(m1, q))
                {
                    Emit(next, m1, p, q);
                    Emit(next, m2, m1, q);
                }
                else
                {
                    Emit(next, m2, m1, p);
                    Emit(next, m2, p, q);
                }
            }
            vertices.swap(next);
        }
    }

    // Looked up at each draw: the format manager goes with the run-time, a pointer kept
    // here would outlive it.
    MeshVertexFormat* GetSixFaceSkyboxVertexFormat()
    {
        return GetMeshVertexFormatManager().GetDefault(kSixFaceChannelMask);
    }

    // Takes the default layout but widens the texture coordinate to three floats, to match
    // CubemapSkyboxVertex. The mask is the same as for the cube, since only the coordinate's size
    // differs.
    MeshVertexFormat* GetCubemapSkyboxVertexFormat()
    {
        VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
        layout.channels[kShaderChannelTexCoord0].dimension = 3;
        VertexChannelsInfo info;
        BuildSingleStreamChannelInfo(kSixFaceChannelMask, layout, info.channels);
        return GetMeshVertexFormatManager().GetMeshVertexFormat(info);
    }

    VertexBuffer* GetSixFaceSkyboxVB()
    {
        ForgetBuffersOfAGoneDevice(GetGfxDevice());
        if (g_SkyboxVB != nullptr)
            return g_SkyboxVB;
        SixFaceVertex vertices[36];
        // Two triangles per face sharing the diagonal from corner 0 to corner 2, hence 6 vertices
        // per face and 36 in all.
        static const int kCornerOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int face = 0; face < 6; ++face)
            for (int k = 0; k < 6; ++k)
            {
                SixFaceVertex& v = vertices[face * 6 + k];
                const int corner = kCornerOrder[k];
                std::memcpy(v.position, kFaceCorners[face][corner], sizeof(v.position));
                v.color = 0xFFFFFFFFu;
                v.uv[0] = kCornerUV[corner][0];
                v.uv[1] = kCornerUV[corner][1];
            }
        GfxDevice& device = GetGfxDevice();
        g_SkyboxVB = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(g_SkyboxVB, kGfxBufferModeImmutable, GfxBufferLabel(0), sizeof(vertices), vertices, 0);
        return g_SkyboxVB;
    }

    VertexBuffer* GetCubemapSkyboxVB()
    {
        ForgetBuffersOfAGoneDevice(GetGfxDevice());
        if (g_SkyboxVBUVW != nullptr)
            return g_SkyboxVBUVW;
        dynamic_array<V3> directions(kMemTempAlloc);
        BuildSphere(directions);
        dynamic_array<CubemapSkyboxVertex> vertices(kMemTempAlloc);
        vertices.resize_uninitialized(directions.size());
        for (size_t i = 0; i < directions.size(); ++i)
        {
            const V3& d = directions[i];
            CubemapSkyboxVertex& v = vertices[i];
            // On a unit sphere the position is also the lookup direction. The world matrix scales
            // only the position; the coordinate goes to the shader as stored.
            v.position[0] = v.uvw[0] = d.x;
            v.position[1] = v.uvw[1] = d.y;
            v.position[2] = v.uvw[2] = d.z;
            v.color = 0xFFFFFFFFu;
        }
        GfxDevice& device = GetGfxDevice();
        g_SkyboxVBUVW = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(g_SkyboxVBUVW, kGfxBufferModeImmutable, GfxBufferLabel(0), vertices.size() * sizeof(CubemapSkyboxVertex),
                                  vertices.data(), 0);
        g_CubemapSkyboxVertexCount = int(vertices.size());
        return g_SkyboxVBUVW;
    }

    // Draws a triangle list from a single stream. The channel assignments must come from the pass
    // just set, because they decide which vertex channels the declaration has to supply.
    void DrawSkyboxBuffer(VertexBuffer* buffer, uint32_t stride, MeshVertexFormat* format, const ChannelAssigns& channels,
                          uint32_t firstVertex, uint32_t vertexCount)
    {
        if (buffer == nullptr || format == nullptr)
            return;
        MeshBuffers buffers;
        buffers.vertexStreamCount = 1;
        buffers.vertexStreams[0].buffer = buffer;
        buffers.vertexStreams[0].stride = stride;
        const uint32_t required = channels.GetSourceMap();
        buffers.vertexDecl = format->GetVertexDeclaration(required, nullptr);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.firstVertex = firstVertex;
        range.vertexCount = vertexCount;
        // Fills in channels the shader asks for but the sky vertices do not have.
        AddDefaultStreamsToMeshBuffers(buffers, range, required, format->GetAvailableChannels());
        GetGfxDevice().DrawBuffers(nullptr, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, buffers.vertexDecl, channels);
    }

    // Looks through all subshaders, not just the active one, so one pass with a listed mode
    // anywhere in the shader sends the material to the sphere. A null or unparsed shader counts as
    // having none.
    bool ShaderHasLitPasses(const Shader* shader)
    {
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            return false;
        for (const Techne::SubShader* sub : parsed->m_SubShaders)
            for (const Techne::Pass* pass : sub->m_Passes)
            {
                const int mode = pass->m_State.m_LightMode;
                if (mode == 1 || mode == 4 || mode == 5 || mode == 6 || mode == 7)
                    return true;
            }
        return false;
    }

    // Gives null for a missing shader or an index out of range. The negative tests come before the
    // casts to size_t, which would turn -1 into a huge index.
    const Techne::Pass* PassAt(const Shader* shader, int subShader, int pass)
    {
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr || subShader < 0 || size_t(subShader) >= parsed->m_SubShaders.size())
            return nullptr;
        const Techne::SubShader& sub = *parsed->m_SubShaders[subShader];
        return pass >= 0 && size_t(pass) < sub.m_Passes.size() ? sub.m_Passes[pass] : nullptr;
    }
}

Skybox::Skybox(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

Skybox::~Skybox()
{
}

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Skybox)

Orlim::Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

void Skybox::SetMaterial(Orlim::Material* material)
{
    m_CustomSkybox = material;
}

// Must run before the material's passes are set, so that they see these values. Without a sun the
// colour is black and the direction (0, 0, -1).
void Skybox::SetupSun(const Camera& camera, GfxDevice& device)
{
    (void)camera;
    RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    Vector3f direction(0, 0, -1);
    ColorRGBAf color(0, 0, 0, 0);
    if (sun != nullptr)
    {
        // Disabling the sun blackens its colour only; the direction below still follows the light.
        if (m_DisableSun == 0)
            color = sun->GetFinalColor();
        // The light's local -Z in world space, that is, pointing back towards the light rather
        // than along its beam. It goes out with w = 0, marking a direction and not a position.
        direction = static_cast<Transform*>(sun->GetGameObject().QueryComponentTransform())->TransformDirection(Vector3f(0, 0, -1));
    }
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(direction, 0));
    values.SetVectorParam(kShaderVecForwardLightColor, Vector4f(color.r, color.g, color.b, color.a));
    device.DisableLights(0);
    // Clears the ambient probe constants too, so the sky is not lit by whatever was drawn before
    // it.
    ApplyBuiltinInstanceProperty applier;
    applier.Init(device);
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    SetSHConstants(applier, zero);
    if (applier.HasPendingProperties())
        applier.PerformFlushMaterialProperties();
}

void Skybox::RenderSkybox(Orlim::Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Has to be created before the world and projection matrices are replaced below, and to live
    // until the draws are done.
    DeviceMVPMatricesState saved(device);
    const float farClip = camera.GetFar();
    if (camera.GetStereoEnabled())
    {
        Matrix4x4f world;
        // In stereo the projection is left alone, so the geometry must fit inside the far clip. A
        // cube corner lies at the square root of 3 times the scale, which 0.57735026 cancels: a
        // far clip of 1000 gives a scale of about 571.6 and corners at 990.
        world.SetScale(Vector3f(1, 1, 1) * (farClip * 0.99f * 0.57735026f));
        world.SetPosition(camera.GetPosition());
        device.SetWorldMatrix(world);
    }
    else
    {
        const float nearPrime = camera.GetNear() * 0.01f;
        // An orthographic camera starts from identity; the -1 written to (3, 2) below makes w grow
        // with distance, so its sky is still drawn in perspective.
        Matrix4x4f projection = camera.GetOrthographic() ? Matrix4x4f::identity : camera.GetSkyboxProjectionMatrix(nearPrime);
        uint32_t bits = 0xBF7FFFEFu;
        float m22;
        std::memcpy(&m22, &bits, sizeof(m22));
        // These terms remove the far plane. For a perspective camera, a point at view distance d
        // gets a depth of about 0.999999 - 1.999999 * nearPrime / d, which stays below 1 however
        // large d is. That is why the geometry may be scaled to ten times the far clip.
        projection.Get(2, 2) = m22;
        projection.Get(2, 3) = nearPrime * -1.999999f;
        projection.Get(3, 2) = -1.0f;
        Matrix4x4f world;
        world.SetScale(Vector3f(1, 1, 1) * (farClip * 10.0f));
        // Centred on the camera, so moving it never brings it nearer to the sky.
        world.SetPosition(camera.GetPosition());
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
    }
    SetupSun(camera, device);
    if (material->GetPassCount() == 6 && !ShaderHasLitPasses(material->GetShader()))
    {
        for (int face = 0; face < 6; ++face)
            RenderSingleFace(material, face);
    }
    else
        RenderAllFaces(material);
}

// The face number picks both the pass and the vertices: face 4 runs pass 4 on vertices 24 to 29. A
// missing or non-normal pass leaves that face undrawn.
void Skybox::RenderSingleFace(Orlim::Material* material, int face)
{
    VertexBuffer* buffer = GetSixFaceSkyboxVB();
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    const Techne::Pass* pass = PassAt(shader, subShader, face);
    if (pass == nullptr || pass->m_Type != Techne::Pass::kPassNormal)
        return;
    const ChannelAssigns* channels = material->SetPassWithShader(face, shader, *Techne::g_SharedPassContext, subShader);
    if (channels == nullptr)
        return;
    DrawSkyboxBuffer(buffer, sizeof(SixFaceVertex), GetSixFaceSkyboxVertexFormat(), *channels, uint32_t(6 * face), 6);
}

// Draws the whole sphere once for each accepted pass, in pass order. Fetching the buffer first
// also sets the vertex count used below.
void Skybox::RenderAllFaces(Orlim::Material* material)
{
    VertexBuffer* buffer = GetCubemapSkyboxVB();
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    const int passCount = material->GetPassCount();
    for (int p = 0; p < passCount; ++p)
    {
        const Techne::Pass* pass = PassAt(shader, subShader, p);
        if (pass == nullptr || pass->m_Type != Techne::Pass::kPassNormal)
            continue;
        const int mode = pass->m_State.m_LightMode;
        // Narrower than the list in ShaderHasLitPasses: modes 5, 6 and 7 send a material here, yet
        // their passes are skipped.
        if (mode != 0 && mode != 1 && mode != 4)
            continue;
        const ChannelAssigns* channels = material->SetPassWithShader(p, shader, *Techne::g_SharedPassContext, subShader);
        if (channels != nullptr)
            DrawSkyboxBuffer(buffer, sizeof(CubemapSkyboxVertex), GetCubemapSkyboxVertexFormat(), *channels, 0, uint32_t(g_CubemapSkyboxVertexCount));
    }
}

// Zero until the sphere buffer is first made; releasing the buffers does not reset it.
int SkyboxGenerator::GetCubemapSkyboxVertexCount()
{
    return g_CubemapSkyboxVertexCount;
}

// Rebuilds the sphere on the CPU and needs no device. The count is the full number of vertices
// even when capacity is smaller, so a caller can learn the size by passing 0 and then call again.
void SkyboxGenerator::BuildCubemapSkyboxDirections(float* positions, int capacity, int& count)
{
    dynamic_array<V3> directions(kMemTempAlloc);
    BuildSphere(directions);
    count = int(directions.size());
    for (int i = 0; i < count && i < capacity; ++i)
    {
        positions[3 * i] = directions[i].x;
        positions[3 * i + 1] = directions[i].y;
        positions[3 * i + 2] = directions[i].z;
    }
}

// The next draw makes the buffers again, as the getters rebuild whatever is null.
void SkyboxGenerator::ReleaseSkyboxVertexBuffers()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // Leaves only buffers made on this device, so none from another is passed to its delete call.
    ForgetBuffersOfAGoneDevice(*device);
    if (g_SkyboxVB != nullptr)
        device->DeleteVertexBuffer(g_SkyboxVB);
    if (g_SkyboxVBUVW != nullptr)
        device->DeleteVertexBuffer(g_SkyboxVBUVW);
    g_SkyboxVB = nullptr;
    g_SkyboxVBUVW = nullptr;
}

void RegisterClass_Skybox()
{
    RegisterInitializeClassCallback(Skybox::kClassID, &Skybox::RegisterClass, nullptr, nullptr, nullptr);
}
