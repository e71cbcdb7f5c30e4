/*
 * Turns the particles of the emitter on the same game object into one quad each and draws them all
 * in a single chunk. UpdateRenderer shows or hides the renderer by whether there are particles and
 * reports changed bounds, which UpdateTransformInfo works out from the emitter's private info.
 * Render then builds the corners in view space according to the render mode, picks a texture frame
 * from the energy left, and draws with an identity view matrix that it replaces afterwards.
 * Sorting reorders the emitter's own array, so drawing is not read-only. The texture frames are a
 * cached grid, rebuilt when the tile counts change.
 */
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ParticleRenderer, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ParticleRenderer)

static_assert(sizeof(LegacyParticleVertex) == 36, "legacy particle vertices are 36 bytes");

namespace
{
// Position, normal, colour and texture coordinate 0.
const uint32_t kLegacyParticleChannels = 0xF;
// An entry takes 8 bytes, which gives the stack buffer 250 slots. The size test is strict, so up
// to 249 particles are sorted on the stack and 250 or more use a temporary allocation.
const size_t kMaxStackDepthBytes = 2000;

float LegacyLength(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// What every particle of one draw shares.
struct LegacyDrawConstants
{
    Matrix4x4f matrix;
    // In the same space as the particle velocities, so that the two can be subtracted directly.
    Vector3f cameraVelocity;
    bool orthographic;
    // The largest size in an orthographic view, where distance does not matter. Without a camera
    // it stays infinite and no size is cut.
    float orthoLimit;
    float perspectiveScale;  // limit = scale × (−z)
    // Edge directions of the horizontal and vertical billboards. They are applied to the
    // particle's position before the matrix, not in view space.
    Vector3f axisA, axisB;
    bool swizzle;
};

// Cuts the size to the limit at this depth and returns half of it. View space looks along −z, so
// −viewZ is the distance. With a scale of 0.25, a particle of size 2 at z = −4 is limited to 1 and
// gets 0.5; at z = −20 the limit is 5 and it gets its full half, 1.
float HalfSize(const LegacyDrawConstants& k, float size, float viewZ)
{
    const float limit = k.orthographic ? k.orthoLimit : k.perspectiveScale * -viewZ;
    return std::min(limit, size) * 0.5f;
}

// Ascending by depth, the farthest first, equal depths keeping their order: the order
// of a gnome sort, in O(n log n). The array keeps the new order.
void SortByDepth(ParticleArray& particles, const Matrix4x4f& matrix)
{
    struct DepthEntry
    {
        float depth;
        uint32_t index;
    };
    const size_t count = particles.size();
    const size_t bytes = count * sizeof(DepthEntry);
    DepthEntry stackEntries[kMaxStackDepthBytes / sizeof(DepthEntry)];
    DepthEntry* entries = bytes < kMaxStackDepthBytes ? stackEntries : static_cast<DepthEntry*>(ORLIM_MALLOC(kMemTempAlloc, bytes));
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f& p = particles[i].position;
        // The translation in the matrix row is left out: it would add the same amount to each
        // depth and cannot change the order.
        entries[i] = DepthEntry{matrix.Get(2, 0) * p.x + matrix.Get(2, 1) * p.y + matrix.Get(2, 2) * p.z, uint32_t(i)};
    }
    std::stable_sort(entries, entries + count, [](const DepthEntry& a, const DepthEntry& b) { return a.depth < b.depth; });
    // The entries refer to the old positions, so the particles are gathered in a second array
    // first. Writing straight back would overwrite some that are still to be read.
    ParticleArray sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = particles[entries[i].index];
    std::copy(sorted.begin(), sorted.end(), particles.begin());
    if (entries != stackEntries)
        ORLIM_FREE(kMemTempAlloc, entries);
}
}

ParticleRenderer::ParticleRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererLegacyParticle, label, mode), m_UVFrames(kMemParticles)
{
    // Gives the scalar settings their first values, as they have no initialisers. Within a
    // constructor the call goes to this class's own Reset.
    Reset();
    // Stays hidden until UpdateRenderer finds particles in the emitter.
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer()
{
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = kLegacyBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Comparisons with NaN are false, so NaN ends as 0 here, just as negative values do. The
    // cycles below are treated the same way.
    m_MaxParticleSize = m_MaxParticleSize >= 0.0f ? m_MaxParticleSize : 0.0f;
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    m_UVAnimation.cycles = m_UVAnimation.cycles >= 0.0f ? m_UVAnimation.cycles : 0.0f;
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The frames are not stored in files, so they are built again from the tile counts. Frames set
    // through SetUVFrames are replaced here.
    GenerateUVFrames();
}

void ParticleRenderer::GenerateUVFrames()
{
    // Both counts are divisors below, and callers need not have run CheckConsistency first, so
    // they are clamped here as well.
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    const int columns = m_UVAnimation.xTile, rows = m_UVAnimation.yTile;
    m_UVFrames.clear();
    // A grid too large to hold gets no frames: the whole texture shows.
    const long long frames = (long long)columns * rows;
    // The product is taken in 64 bits because two large ints could overflow. A single tile needs
    // no rectangle either, since Render takes an empty list as the whole texture.
    if (frames <= 1 || frames > kMaxLegacyParticleCount * 64)
        return;
    m_UVFrames.resize(size_t(frames));
    // Frames run left to right from the top row, while v grows upwards. With 4 columns and 2 rows,
    // frame 0 starts at (0, 0.5) and frame 5 at (0.25, 0), each 0.25 wide and 0.5 high.
    for (int i = 0; i < int(frames); ++i)
        m_UVFrames[size_t(i)] = RectT<float>(float(i % columns) / float(columns), 1.0f - 1.0f / float(rows) - float(i / columns) / float(rows),
                                             1.0f / float(columns), 1.0f / float(rows));
}

// Replaces the grid with the caller's rectangles and leaves the tile counts alone. They last until
// GenerateUVFrames runs again. The list is cleared before the copy, so the pointer must not lead
// into m_UVFrames itself; it may be null when count is 0.
void ParticleRenderer::SetUVFrames(const RectT<float>* frames, int count)
{
    m_UVFrames.clear();
    if (count > 0)
        m_UVFrames.assign(frames, frames + count);
}

void ParticleRenderer::SetUVAnimationXTile(int value)
{
    value = std::max(value, 1);
    // Compared after clamping, so 0 counts as 1. An unchanged count returns early and thereby also
    // keeps frames given through SetUVFrames.
    if (value == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = value;
    GenerateUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int value)
{
    value = std::max(value, 1);
    if (value == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = value;
    GenerateUVFrames();
}

// Looked up afresh on each call, so no pointer can outlive an emitter that was removed.
ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<ParticleEmitter>() : nullptr;
}

void ParticleRenderer::UpdateRenderer()
{
    if (ParticleEmitter* emitter = GetEmitter())
    {
        const bool any = emitter->GetParticleCount() > 0;
        // Hidden while seen, it sends OnBecameInvisible, whose script may destroy it.
        const int instanceID = GetInstanceID();
        SetVisible(any);
        // Looks the saved ID up instead of touching a member, because the object may be gone by
        // now. The ID and the flag are locals for that reason.
        if (Object::IDToPointer(instanceID) != this)
            return;
        // Particles move without the transform moving, so the bounds have to be reported as
        // changed on each update that has any.
        if (any)
            BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Super::UpdateRenderer();
}

void ParticleRenderer::UpdateTransformInfo()
{
    Super::UpdateTransformInfo();
    const ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
    {
        m_TransformedAABB = m_LocalAABB = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    const PrivateParticleInfo& info = emitter->GetPrivateInfo();
    MinMaxAABB box = info.aabb;
    // The stretched mode draws a tail behind the particle, so the tail's end joins the box. It
    // lies length scale × size + velocity scale × speed away: with size 1, speed 5 and scales 2
    // and 0.1 the factor is 2 / 5 + 0.1 = 0.5, and 0.5 × 5 gives 2.5.
    if (m_StretchParticles == kLegacyStretched)
        for (const Particle& p : emitter->GetParticles())
        {
            const float speed = LegacyLength(p.velocity);
            // Keeps the division by speed away from zero. Render uses the same threshold for its
            // stretch.
            if (speed * speed > 0.00001f)
                EncapsulateLegacy(box, p.position - p.velocity * (p.size * m_LengthScale / speed + m_VelocityScale));
        }
    // An invalid box has no usable centre or extent, so an empty box at the origin takes its
    // place.
    if (!box.IsValid())
    {
        m_TransformedAABB = m_LocalAABB = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    // Half the diagonal of a unit square. A square quad reaches that far from its centre however
    // it is turned: 1.414 for a size of 2.
    const float pad = info.maxParticleSize * 0.70710677f;
    box.m_Min -= Vector3f(pad, pad, pad);
    box.m_Max += Vector3f(pad, pad, pad);
    const Transform& transform = GetTransform();
    const AABB padded(box.GetCenter(), box.GetExtent());
    // Particles in world space give the world box directly and the local one is derived from it;
    // otherwise it is the other way round. Scale takes no part in either, in keeping with the
    // matrix Render uses.
    if (info.useWorldSpace)
    {
        m_TransformedAABB = padded;
        InverseTransformAABB(padded, transform.GetPosition(), transform.GetRotation(), m_LocalAABB);
    }
    else
    {
        m_LocalAABB = padded;
        TransformAABB(padded, transform.GetPosition(), transform.GetRotation(), m_TransformedAABB);
    }
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
        return;
    ParticleArray& particles = emitter->GetParticles();
    GfxDevice& device = GetGfxDevice();
    // Held by value, because it is needed again at the end, after the device has been given
    // another view matrix.
    const Matrix4x4f view = device.GetViewMatrix();
    const Transform& transform = GetTransform();
    const bool worldSpace = emitter->GetPrivateInfo().useWorldSpace;

    LegacyDrawConstants k;
    // Takes a particle's position to view space. Local particles follow the transform's position
    // and rotation but not its scale.
    k.matrix = worldSpace ? view : view * transform.GetLocalToWorldMatrixNoScale();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    const Vector3f cameraVelocity = camera != nullptr ? camera->GetVelocity() : Vector3f::zero;
    k.cameraVelocity = worldSpace ? cameraVelocity : transform.InverseTransformDirection(cameraVelocity);
    k.orthographic = true;
    k.orthoLimit = INFINITY;
    k.perspectiveScale = 0.0f;
    if (camera != nullptr)
    {
        const float farWidth = camera->CalculateFarPlaneWorldSpaceLength();
        k.orthographic = camera->GetOrthographic();
        k.orthoLimit = farWidth * m_MaxParticleSize;
        // The visible extent of a perspective view grows in proportion to distance, so dividing by
        // the far distance gives the limit per unit. A far plane 1000 away and 1000 long, with a
        // maximum of 0.25, gives 0.25.
        k.perspectiveScale = farWidth * m_MaxParticleSize / camera->GetFar();
    }
    k.axisA = Vector3f(1, 0, 0);
    k.axisB = Vector3f(0, 0, 1);
    if (m_StretchParticles == kLegacyVerticalBillboard)
    {
        Vector3f forward(0, 0, 1);
        if (camera != nullptr)
            if (const Transform* cameraTransform = camera->QueryComponent<Transform>())
                forward = RotateVectorByQuat(cameraTransform->GetRotation(), forward);
        const Vector3f cross = Cross(Vector3f(0, 1, 0), forward);
        const float length = LegacyLength(cross);
        // A camera looking straight up or down makes the cross product vanish. The zero axis
        // avoids the division, and the quads then collapse to lines.
        k.axisA = length > 0.00001f ? cross / length : Vector3f::zero;
        k.axisB = Vector3f(0, 1, 0);
    }
    k.swizzle = gGraphicsCaps.needsToSwizzleVertexColors;

    // Has to come before the loop below, since quads are written in array order.
    if (m_StretchParticles == kLegacySortedBillboard)
        SortByDepth(particles, k.matrix);

    const size_t count = particles.size();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* memory = nullptr;
    void* indices = nullptr;
    // Leaving here needs no clean-up, as the view matrix has not been touched yet.
    if (!vbo.GetChunk(sizeof(LegacyParticleVertex), uint32_t(count * 4), 0, kPrimitiveQuads, &memory, &indices))
        return;
    LegacyParticleVertex* out = static_cast<LegacyParticleVertex*>(memory);
    const int frameCount = int(m_UVFrames.size());
    const float cycleFrames = std::floor(float(frameCount) * m_UVAnimation.cycles);
    for (const Particle& p : particles)
    {
        Vector3f corners[4];
        const Vector3f P = k.matrix.MultiplyPoint3(p.position);
        switch (m_StretchParticles)
        {
            case kLegacyHorizontalBillboard:
            case kLegacyVerticalBillboard:
            {
                // The square does not face the camera, so its corners differ in depth. The limit
                // is taken half a diagonal beyond the centre, which allows a little more size than
                // the centre's own depth would.
                const float h = HalfSize(k, p.size, P.z - 0.70710677f * p.size);
                // A rotated particle turns its square within the plane of the two axes.
                const float c = std::cos(p.rotation), s = std::sin(p.rotation);
                // Turns both axes together, so they stay at right angles. At a quarter turn A
                // becomes axisB and B becomes −axisA.
                const Vector3f A = k.axisA * c + k.axisB * s, B = k.axisB * c - k.axisA * s;
                corners[0] = k.matrix.MultiplyPoint3(p.position - A * h + B * h);
                corners[1] = k.matrix.MultiplyPoint3(p.position + A * h + B * h);
                corners[2] = k.matrix.MultiplyPoint3(p.position + A * h - B * h);
                corners[3] = k.matrix.MultiplyPoint3(p.position - A * h - B * h);
                break;
            }
            case kLegacyStretched:
            {
                const Vector3f v = p.velocity - k.cameraVelocity * m_CameraVelocityScale;
                const float speed = LegacyLength(v);
                // A factor for v, not a distance. With v = (3, 4, 0), size 1, length scale 2 and
                // velocity scale 0 it is 0.4, which puts the tail 2 units behind.
                const float length = speed * speed > 0.00001f ? m_VelocityScale + m_LengthScale * p.size / speed : 0.0f;
                const Vector3f H = P, T = k.matrix.MultiplyPoint3(p.position - v * length);
                // At right angles to both the line of sight to the head and the streak, so its x
                // and y give the direction of the width. For a particle too slow to stretch, T
                // equals H, the product is zero and the four corners coincide.
                const Vector3f cross = Cross(H, H - T);
                Vector3f W(cross.x, cross.y, 0.0f);
                const float width = std::sqrt(W.x * W.x + W.y * W.y);
                if (width > 0.0f)
                    W = W / width;
                const float h = HalfSize(k, p.size, T.z);
                corners[0] = H + W * h;
                corners[1] = T + W * h;
                corners[2] = T - W * h;
                corners[3] = H - W * h;
                break;
            }
            case kLegacyForwardStretch:
            {
                const Vector3f v = p.velocity - k.cameraVelocity * m_CameraVelocityScale;
                const float speed = LegacyLength(v);
                const float length = speed * speed > 0.00001f ? m_VelocityScale + m_LengthScale * p.size / speed : 0.0f;
                // Here the quad reaches ahead of the particle, from P to Q, and its width is
                // limited at the depth of Q.
                const Vector3f Q = k.matrix.MultiplyPoint3(p.position + v * length);
                float dx = Q.x - P.x, dy = Q.y - P.y;
                // Motion along the line of sight, or hardly any motion, has no direction on
                // screen. The x axis stands in, so d below cannot be zero.
                if (dx * dx + dy * dy < 0.00001f)
                {
                    dx = 1.0f;
                    dy = 0.0f;
                }
                const float d = std::sqrt(dx * dx + dy * dy);
                const float h = HalfSize(k, p.size, Q.z);
                // The direction turned by a quarter and scaled to half the width: for (dx, dy) =
                // (3, 4) and h = 0.5 it is (−0.4, 0.3).
                const Vector3f O(-dy / d * h, dx / d * h, 0.0f);
                corners[0] = P + O;
                corners[1] = Q + O;
                corners[2] = Q - O;
                corners[3] = P - O;
                break;
            }
            default:
            {
                // Billboards; a render mode no file should hold draws as one too.
                const float h = HalfSize(k, p.size, P.z);
                // A shortcut without sine and cosine; the other branch gives the same corners at
                // 0.
                if (p.rotation == 0.0f)
                {
                    corners[0] = P + Vector3f(-h, h, 0);
                    corners[1] = P + Vector3f(h, h, 0);
                    corners[2] = P + Vector3f(h, -h, 0);
                    corners[3] = P + Vector3f(-h, -h, 0);
                }
                else
                {
                    // Angles are in radians and turn clockwise on screen. At a quarter turn R is
                    // (0, −h) and U is (h, 0), so the top left corner moves to the top right.
                    const Vector3f R(std::cos(p.rotation) * h, -std::sin(p.rotation) * h, 0), U(std::sin(p.rotation) * h, std::cos(p.rotation) * h, 0);
                    corners[0] = P - R + U;
                    corners[1] = P + R + U;
                    corners[2] = P + R - U;
                    corners[3] = P - R - U;
                }
                break;
            }
        }
        RectT<float> frame(0, 0, 1, 1);
        if (frameCount > 0)
        {
            // The share of energy left. With 8 frames and 2 cycles, cycleFrames is 16; energy 1 of
            // 4 leaves 0.25, so the index is 12 and the frame 12 % 8 = 4. At zero energy the index
            // is 16, which wraps to frame 0.
            const float t = p.startEnergy > 0.0f ? std::clamp(p.energy / p.startEnergy, 0.0f, 1.0f) : 0.0f;
            const float index = (1.0f - t) * cycleFrames;
            // Converting NaN, infinity or a value beyond the integer's range is undefined, so such
            // an index falls back to frame 0.
            const long long whole = std::isfinite(index) && index < 1e18f ? (long long)index : 0;
            frame = m_UVFrames[size_t(whole % frameCount)];
        }
        ColorRGBA32 color = p.color;
        if (k.swizzle)
            std::swap(color.r, color.b);
        // In the order top left, top right, bottom right, bottom left, like the corners of an
        // unrotated billboard, with v growing upwards.
        const float uvs[4][2] = {{frame.x, frame.y + frame.height}, {frame.x + frame.width, frame.y + frame.height}, {frame.x + frame.width, frame.y},
                                 {frame.x, frame.y}};
        for (int c = 0; c < 4; ++c, ++out)
        {
            out->position = corners[c];
            out->normal = Vector3f(0, 0, 1);
            out->color = color;
            out->uv[0] = uvs[c][0];
            out->uv[1] = uvs[c][1];
        }
    }
    vbo.ReleaseChunk(uint32_t(count * 4), 0);
    // The corners are in view space already, so the view matrix must not be applied a second time.
    device.SetViewMatrix(Matrix4x4f::identity);
    if (m_CustomProperties != nullptr)
        device.SetMaterialProperties(*m_CustomProperties);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kLegacyParticleChannels);
    vbo.DrawChunk(channels, format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap(), nullptr) : nullptr);
    device.SetViewMatrix(view);
}

void RegisterClass_ParticleRenderer()
{
    RegisterInitializeClassCallback(ParticleRenderer::kClassID, &ParticleRenderer::RegisterClass, nullptr, nullptr, nullptr);
}
