/*
 * Turns particles into camera-facing, stretched or fixed quads, or passes them on to be drawn as
 * meshes. RenderParticleSystemInternal drives the work: it borrows or gathers the particle arrays,
 * has them sorted and their colours and sizes computed, fills the values one draw shares, then
 * hands ranges of particles to the generator of the render mode. A single system is sorted before
 * its modules run, while a combined one is updated system by system and sorted afterwards together
 * with the results. Quad positions are in view space and their normals in world space.
 */
#include "Runtime/ParticleSystem/ParticleSystemGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

namespace
{
const float kPi = 3.14159265358979323846f;
// Sort scratch up to this many bytes stays on the stack.
const size_t kMaxStackSortBytes = 1999;

Vector3f RotateByMatrix(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Very short vectors become zero instead of being divided by almost nothing, so callers must
    // cope with a zero result.
    return length > 0.00001f ? v / length : Vector3f::zero;
}

// The size limit of a particle at view depth z, applied only when it is not negative.
inline float LimitedSize(const ParticleSystemGeomConstInputData& constData, float size, float viewZ)
{
    // In front of the camera view z is negative, and so is the perspective scale. With a scale of
    // -0.05, a particle at z = -10 is limited to 0.5 and one at z = -20 to 1.0. Behind the camera
    // the limit turns negative and the size is left alone.
    const float limit = constData.maxPlaneScale * viewZ + constData.maxOrthoSize;
    return limit >= 0.0f && limit < size ? limit : size;
}

// Texture coordinates of the current and next frames and the blend, per particle.
struct FrameCorners
{
    ParticleSheetFrame current, next;
    float blend;
};

inline FrameCorners CornersOf(const ParticleSystemGeomConstInputData& constData, const ParticleSystemParticlesTempData& temp, size_t i)
{
    FrameCorners corners;
    // Without a sheet both frames are the whole texture and the blend is 0, and temp.sheetIndex
    // must not be read because it was never allocated.
    if (!constData.usesSheetIndex)
    {
        corners.current = corners.next = ParticleSheetFrame{0.0f, 0.0f, 1.0f, 1.0f};
        corners.blend = 0.0f;
        return corners;
    }
    long long frame = 0, next = 0;
    GetParticleSheetFrames(temp.sheetIndex[i], constData.numTilesX, constData.numTilesY, frame, next, corners.blend);
    corners.current = GetParticleSheetFrame(frame, constData.numTilesX, constData.numTilesY);
    corners.next = GetParticleSheetFrame(next, constData.numTilesX, constData.numTilesY);
    return corners;
}

inline void WriteVertex(ParticleSystemVertex& v, const Vector3f& position, const Vector3f& normal, ColorRGBA32 color, float u, float vv,
                        float nextU, float nextV, float blend)
{
    v.position = position;
    v.normal = normal;
    v.color = color;
    v.uv[0] = u;
    v.uv[1] = vv;
    // The tangent channel carries no tangent here: it holds the next frame's coordinates and the
    // blend weight, so a shader can mix two frames.
    v.tangent[0] = nextU;
    v.tangent[1] = nextV;
    v.tangent[2] = blend;
    v.tangent[3] = 0.0f;
}

// The four corners in the order 0 (uMin, vMax), 1 (uMax, vMax), 2 (uMax, vMin), 3 (uMin, vMin).
inline void WriteQuad(ParticleSystemVertex* out, const Vector3f* positions, const Vector3f* corners, const ParticleSystemGeomConstInputData& constData,
                      const Matrix4x4f& inverseView, ColorRGBA32 color, const FrameCorners& f)
{
    const ParticleSheetFrame& c = f.current;
    const ParticleSheetFrame& n = f.next;
    const float us[4] = {c.uMin, c.uMax, c.uMax, c.uMin}, vs[4] = {c.vMax, c.vMax, c.vMin, c.vMin};
    const float nus[4] = {n.uMin, n.uMax, n.uMax, n.uMin}, nvs[4] = {n.vMax, n.vMax, n.vMin, n.vMin};
    for (int k = 0; k < 4; ++k)
    {
        // The corner direction spreads the normals outwards and bentNormalVector pulls them
        // towards one common direction. Corners are in view space, so inverseView takes them to
        // world space first.
        const Vector3f normal = constData.bentNormalVector + RotateByMatrix(inverseView, corners[k]) * constData.bentNormalFactor;
        WriteVertex(out[k], positions[k], normal, color, us[k], vs[k], nus[k], nvs[k], f.blend);
    }
}

void GenerateBillboards(const ParticleSystemGeomConstInputData& constData, const Matrix4x4f& viewWorld, const Matrix4x4f& inverseView,
                        const ParticleSystemParticles& ps, const ParticleSystemParticlesTempData& temp, ParticleSystemVertex* out, size_t first,
                        size_t count)
{
    for (size_t i = first; i < first + count; ++i, out += 4)
    {
        const Vector3f centre = viewWorld.MultiplyPoint3(ps.position[i]);
        const float h = LimitedSize(constData, temp.size[i], centre.z) * 0.5f;
        const float c = std::cos(ps.rotation[i]), s = std::sin(ps.rotation[i]);
        // At rotation 0 these are (-1, 1) and (1, 1), the upper left and upper right corners; the
        // other two are their negatives. Each has length sqrt(2), so with h as half the size the
        // quad's side equals the full size. A positive rotation turns the quad clockwise in view
        // space.
        const Vector3f d0(s - c, s + c, 0.0f), d1(s + c, c - s, 0.0f);
        const Vector3f corners[4] = {d0, d1, -d0, -d1};
        const Vector3f positions[4] = {centre + d0 * h, centre + d1 * h, centre - d0 * h, centre - d1 * h};
        WriteQuad(out, positions, corners, constData, inverseView, temp.color[i], CornersOf(constData, temp, i));
    }
}

void GenerateStretched(const ParticleSystemGeomConstInputData& constData, const ParticleSystemRendererData& rendererData,
                       const Matrix4x4f& viewWorld, const Matrix4x4f& inverseView, const ParticleSystemParticles& ps,
                       const ParticleSystemParticlesTempData& temp, ParticleSystemVertex* out, size_t first, size_t count)
{
    // SetupCameraTerms already rotated the camera velocity into view space, so it can be
    // subtracted directly from the particle velocity once that is in view space too.
    const Vector3f cameraVelocity = constData.cameraVelocity * rendererData.cameraVelocityScale;
    for (size_t i = first; i < first + count; ++i, out += 4)
    {
        const Vector3f centre = viewWorld.MultiplyPoint3(ps.position[i]);
        const Vector3f u = viewWorld.MultiplyVector3(ps.velocity[i] + ps.animatedVelocity[i]) - cameraVelocity;
        const float speedSquared = u.x * u.x + u.y * u.y + u.z * u.z;
        Vector3f tail = centre;
        float kx = 1.0f, ky = 0.0f;
        // A particle that hardly moves has no direction to stretch along. Its tail stays at the
        // centre, which puts the four corners on one line and gives the quad no area.
        if (speedSquared > 1e-5f)
        {
            // Dividing by the speed cancels the length of u in the next line, so the streak
            // measures size * lengthScale + speed * velocityScale. With size 2, lengthScale 2,
            // speed 4 and velocityScale 0.5 the factor is 1.5 and the streak 6 long. The unlimited
            // size is used, so the size limit narrows the width only.
            const float length = temp.size[i] * rendererData.lengthScale / std::sqrt(speedSquared) + rendererData.velocityScale;
            tail = centre - u * length;
            // These are the x and y of the cross product of tail and centre, both seen from the
            // eye at the origin, so the width runs across the streak as it appears on screen. A
            // centre of (0, 0, -10) with its tail at (0, -1, -10) gives (10, 0), a horizontal
            // width for a vertical streak.
            const float x = centre.z * tail.y - centre.y * tail.z, y = centre.x * tail.z - centre.z * tail.x;
            const float screen = std::sqrt(x * x + y * y);
            // A streak pointing straight at the eye has no sideways direction; zero here avoids a
            // division by zero and leaves the quad without width.
            kx = screen > 0.0f ? x / screen : 0.0f;
            ky = screen > 0.0f ? y / screen : 0.0f;
        }
        const float h = LimitedSize(constData, temp.size[i], centre.z) * 0.5f;
        const Vector3f d(kx, ky, 0.0f);
        const Vector3f corners[4] = {d, d, -d, -d};
        // The order matches WriteQuad's texture corners, so u grows from the particle's centre to
        // its tail.
        const Vector3f positions[4] = {centre + d * h, tail + d * h, tail - d * h, centre - d * h};
        WriteQuad(out, positions, corners, constData, inverseView, temp.color[i], CornersOf(constData, temp, i));
    }
}

// Horizontal and vertical billboards: one generator, their spans differ.
void GenerateFixed(const ParticleSystemGeomConstInputData& constData, const Matrix4x4f& viewWorld, const Matrix4x4f& inverseView,
                   const ParticleSystemParticles& ps, const ParticleSystemParticlesTempData& temp, ParticleSystemVertex* out, size_t first,
                   size_t count)
{
    for (size_t i = first; i < first + count; ++i, out += 4)
    {
        const Vector3f centre = viewWorld.MultiplyPoint3(ps.position[i]);
        const float h = LimitedSize(constData, temp.size[i], centre.z) * 0.5f;
        // The extra 45 degrees put the first corner on the diagonal between the two spans at
        // rotation 0, so the quad's edges, not its corners, line up with the spans.
        const float a = ps.rotation[i] + kPi * 0.25f;
        const float c = std::cos(a), s = std::sin(a);
        const Vector3f d1 = constData.xSpan * c + constData.ySpan * s;
        const Vector3f d2 = constData.ySpan * c - constData.xSpan * s;
        const Vector3f corners[4] = {d1, d2, -d1, -d2};
        const Vector3f positions[4] = {centre + d1 * h, centre + d2 * h, centre - d1 * h, centre - d2 * h};
        WriteQuad(out, positions, corners, constData, inverseView, temp.color[i], CornersOf(constData, temp, i));
    }
}

// The caller owns the block and must release it with ORLIM_FREE under the same label.
void* AllocateTemp(size_t bytes)
{
    return ORLIM_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
}

// Appends a system and the renderer-less systems below it to the combined buffer.
void CombineParticleBuffersRec(size_t& offset, ParticleSystemParticles& destination, ParticleSystemParticlesTempData& temp, ParticleSystem& system,
                               bool isRoot, bool needsAxis)
{
    // A child with its own renderer ends the walk there, along with everything below it. The root
    // is exempt because its renderer is the one drawing.
    if (!isRoot && system.GetGameObject().QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    const ParticleSystemParticles& ps = system.GetParticles();
    const size_t count = ps.array_size();
    if (count > 0)
    {
        destination.array_merge_preallocated(ps, offset, needsAxis && ps.usesAxisOfRotation, false);
        // The combined buffer is drawn with an identity world matrix, so particles kept in local
        // space are moved to world space now. Directions go through MultiplyVector3 so that the
        // translation does not touch them.
        if (system.GetReadOnlyState().moveWithTransform)
        {
            const Matrix4x4f m = (*system.QueryComponent<Transform>()).GetLocalToWorldMatrixNoScale();
            for (size_t i = offset; i < offset + count; ++i)
            {
                destination.position[i] = m.MultiplyPoint3(destination.position[i]);
                destination.velocity[i] = m.MultiplyVector3(destination.velocity[i]);
                destination.animatedVelocity[i] = m.MultiplyVector3(destination.animatedVelocity[i]);
                if (needsAxis && destination.usesAxisOfRotation)
                    destination.axisOfRotation[i] = m.MultiplyVector3(destination.axisOfRotation[i]);
            }
        }
        // Modules run on this system's own range while it is still contiguous; once the combined
        // buffer is sorted, particles of different systems are mixed. The offset may only advance
        // afterwards.
        system.UpdateModulesNonIncremental(destination, temp, offset, offset + count);
        offset += count;
    }
    Transform& transform = (*system.QueryComponent<Transform>());
    // Only direct children that have a ParticleSystem are entered, so a plain object in between
    // cuts off the systems below it.
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        if (ParticleSystem* child = transform.GetChild(c).GetGameObject().QueryComponent<ParticleSystem>())
            CombineParticleBuffersRec(offset, destination, temp, *child, false, needsAxis);
}

// The camera terms of the size limit and the camera velocity; no camera limits nothing.
void SetupCameraTerms(ParticleSystemGeomConstInputData& constData, const ParticleSystemRendererData& data)
{
    // These defaults make the limit in LimitedSize infinite, so sizes pass through unchanged when
    // there is no camera.
    constData.cameraVelocity = Vector3f::zero;
    constData.maxPlaneScale = 0.0f;
    constData.maxOrthoSize = INFINITY;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    // This reads constData.viewMatrix, which the caller must set beforehand.
    constData.cameraVelocity = RotateByMatrix(constData.viewMatrix, camera->GetVelocity());
    const float farWidth = camera->CalculateFarPlaneWorldSpaceLength();
    if (camera->GetOrthographic())
    {
        constData.maxOrthoSize = farWidth * data.maxParticleSize;
        constData.maxPlaneScale = 0.0f;
    }
    else
    {
        // At the far plane, where view z is -far, the limit comes to farWidth * maxParticleSize,
        // and it shrinks in proportion towards the camera. The minus sign offsets the negative
        // view z.
        constData.maxPlaneScale = -farWidth * data.maxParticleSize / camera->GetFar();
        constData.maxOrthoSize = 0.0f;
    }
}
}

int32_t ParticleSortKey(float value)
{
    // 2147483648 is exactly representable: anything at or beyond it does not fit.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    return int32_t(value);
}

// Writes one entry per particle, so entries must have room for ps.array_size() of them. Keys are
// meant for an ascending sort, and a mode not handled here gives every particle key 0.
void GenerateSortIndices(ParticleSort* entries, const Vector3f& depthAxis, const ParticleSystemParticles& ps, int sortMode)
{
    const size_t count = ps.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        float key = 0.0f;
        if (sortMode == kSSMByDistance)
        {
            const Vector3f& p = ps.position[i];
            // Scaling by 40000 keeps fractions of a unit through the truncation to an integer:
            // depths -10 and -9.5 become -400000 and -380000, and the farther particle sorts
            // first. The translation is left out since it shifts all depths equally and cannot
            // change the order.
            key = (p.x * depthAxis.x + p.y * depthAxis.y + p.z * depthAxis.z) * 40000.0f;
        }
        else if (sortMode == kSSMYoungestFirst)
            key = (ps.startLifetime[i] - ps.lifetime[i]) * 40000.0f;
        else if (sortMode == kSSMOldestFirst)
            key = (ps.startLifetime[i] - ps.lifetime[i]) * -40000.0f;
        entries[i].index = int32_t(i);
        entries[i].key = ParticleSortKey(key);
    }
}

// Reorders the particles in place. The matrix must take their positions to view space, so it
// includes the world matrix when they are still local. Particles with equal keys may end up in any
// order, because std::sort is not stable.
void SortParticles(const Matrix4x4f& matrix, ParticleSystemParticles& ps, int sortMode, ParticleSystemParticlesTempData* temp, bool permuteTemp)
{
    const size_t count = ps.array_size();
    if (count < 2)
        return;
    // An entry takes 8 bytes, so 248 particles need 1984 + 15 = 1999 bytes and still fit on the
    // stack; 249 go to the temporary allocator.
    const size_t bytes = count * sizeof(ParticleSort) + 15;
    alignas(16) unsigned char stackScratch[kMaxStackSortBytes + 1];
    void* scratch = bytes <= kMaxStackSortBytes ? static_cast<void*>(stackScratch) : AllocateTemp(bytes);
    ParticleSort* entries = static_cast<ParticleSort*>(scratch);
    // The depth axis is the third row of the sort matrix.
    GenerateSortIndices(entries, Vector3f(matrix.Get(2, 0), matrix.Get(2, 1), matrix.Get(2, 2)), ps, sortMode);
    std::sort(entries, entries + count, &ParticleSort::CompareValue);

    // entries[position].index is the particle that goes to that position; keep per
    // particle its destination, then follow the cycles.
    for (size_t position = 0; position < count; ++position)
        entries[entries[position].index].key = int32_t(position);
    for (size_t i = 0; i < count; ++i)
    {
        size_t destination = size_t(entries[i].key);
        while (destination != i)
        {
            // Each swap puts one particle in its final place. With sorted indices 2, 0, 1 the
            // destinations are 1, 2, 0; swapping slots 0 and 1, then 0 and 2, leaves particles 2,
            // 0, 1.
            ps.element_swap(i, destination);
            // Colours and sizes that were computed before the sort must travel with their
            // particles.
            if (permuteTemp && temp != nullptr)
                temp->element_swap(i, destination);
            // The destinations move along with the particles, so slot i now tells where its new
            // occupant belongs.
            std::swap(entries[i].key, entries[destination].key);
            destination = size_t(entries[i].key);
        }
    }
    if (scratch != stackScratch)
        ORLIM_FREE(kMemTempAlloc, scratch);
}

ParticleSheetFrame GetParticleSheetFrame(long long frame, int tilesX, int tilesY)
{
    const float uScale = 1.0f / float(tilesX), vScale = 1.0f / float(tilesY);
    ParticleSheetFrame f;
    f.uMin = float(frame % tilesX) * uScale;
    f.uMax = f.uMin + uScale;
    // Rows count from the top of the sheet while v grows upwards. On a 4 by 2 sheet, frame 5 is
    // column 1 of row 1: u runs from 0.25 to 0.5 and v from 0 to 0.5.
    f.vMin = (1.0f - vScale) - float(frame / tilesX) * vScale;
    f.vMax = f.vMin + vScale;
    return f;
}

void GetParticleSheetFrames(float sheetIndex, int tilesX, int tilesY, long long& frame, long long& next, float& blend)
{
    // Stored tile counts may be any ints: their product is taken in 64 bits.
    const long long tiles = (long long)tilesX * tilesY;
    // The sheet index is a fraction of the whole animation. On 8 tiles, 0.4 gives 3.2: frame 3,
    // next frame 4, blend about 0.2. An index of 0.95 gives 7.6: frame 7 blending into frame 0.
    const float t = sheetIndex * float(tiles);
    const float whole = std::floor(t);
    frame = std::isfinite(t) ? (long long)std::clamp(double(whole), 0.0, double(tiles)) : 0;
    blend = std::isfinite(t) ? t - whole : 0.0f;
    // The frame after the last tile is the first again, not a row below the sheet.
    next = frame + 1 >= tiles ? 0 : frame + 1;
}

// Particles are read from index first onwards, but vertices is written from its own start, so it
// must point at the batch's memory and have room for 4 * count vertices.
void DrawParticlesInternal(const ParticleSystemGeomConstInputData& constData, const ParticleSystemRendererData& rendererData,
                           const Matrix4x4f& viewWorld, const Matrix4x4f& inverseView, const ParticleSystemParticles& ps,
                           const ParticleSystemParticlesTempData& temp, ParticleSystemVertex* vertices, size_t first, size_t count, int renderMode)
{
    // A mode nothing names (from a file or a script) draws billboards: the vertices handed
    // to the device are always written.
    switch (renderMode)
    {
        case kSRMStretch3D: GenerateStretched(constData, rendererData, viewWorld, inverseView, ps, temp, vertices, first, count); break;
        case kSRMBillboardFixedHorizontal:
        case kSRMBillboardFixedVertical: GenerateFixed(constData, viewWorld, inverseView, ps, temp, vertices, first, count); break;
        default: GenerateBillboards(constData, viewWorld, inverseView, ps, temp, vertices, first, count); break;
    }
}

VertexDeclaration* GetParticleVertexDeclaration(const ChannelAssigns& channels)
{
    // The format is looked up by channel mask, so kParticleVertexChannels must stay in step with
    // the members of ParticleSystemVertex.
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kParticleVertexChannels);
    return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap(), nullptr) : nullptr;
}

void RenderParticleSystemInternal(ParticleSystem& system, ParticleSystemRenderer& renderer, const ChannelAssigns& channels,
                                  ParticleSystemVertex* vertexMemory, size_t particleTotal)
{
    GfxDevice& device = GetGfxDevice();
    const ParticleSystemRendererData& data = renderer.GetData();
    ParticleSystemGeomConstInputData constData;
    constData.viewMatrix = device.GetViewMatrix();
    const Matrix4x4f& view = constData.viewMatrix;

    ParticleSystemParticles* ps = &system.GetParticles();
    size_t n = ps->array_size();
    // A total above the system's own count means that child systems contribute. Otherwise the
    // system's own arrays are used directly, and sorting reorders them for good.
    const bool combining = particleTotal > n;
    ParticleSystemParticles combined;
    void* combinedBuffer = nullptr;
    if (combining)
    {
        // The total must match what CombineParticleBuffersRec appends, because the arrays are
        // sized from it and all n particles are sorted and drawn.
        n = particleTotal;
        combined.usesAxisOfRotation = data.renderMode == kSRMMesh;
        combinedBuffer = AllocateTemp(n * ParticleSystemParticles::GetParticleSize());
        combined.array_assign_external(combinedBuffer, n);
        ps = &combined;
    }
    // Nothing has been allocated if this returns: combining requires a total above the system's
    // own count, so n is then at least 1.
    if (n == 0)
        return;
    if (data.renderMode == kSRMMesh)
        ParticleSystemRenderer::SetUsesAxisOfRotationRec(system, true);

    // Combined particles were already brought to world space while merging; using the transform
    // here as well would apply it twice.
    Matrix4x4f world = Matrix4x4f::identity;
    if (!combining && system.GetReadOnlyState().moveWithTransform)
        world = (*system.QueryComponent<Transform>()).GetLocalToWorldMatrixNoScale();

    ParticleSystemParticlesTempData temp;
    temp.color = static_cast<ColorRGBA32*>(AllocateTemp(n * sizeof(ColorRGBA32)));
    temp.size = static_cast<float*>(AllocateTemp(n * sizeof(float)));
    temp.particleCount = n;
    if (combining)
    {
        size_t offset = 0;
        CombineParticleBuffersRec(offset, combined, temp, system, true, data.renderMode == kSRMMesh);
        // The modules have already filled temp, so it is permuted too. In the other branch the
        // sort comes first and temp is still empty.
        if (data.sortMode != kSSMNone)
            SortParticles(view, combined, data.sortMode, &temp, true);
    }
    else
    {
        // Whether this array exists later decides usesSheetIndex, and with it whether quads show a
        // tile or the whole texture.
        if (system.GetUVModule().GetEnabled())
            temp.sheetIndex = static_cast<float*>(AllocateTemp(n * sizeof(float)));
        if (data.sortMode != kSSMNone)
        {
            Matrix4x4f sortMatrix;
            MultiplyMatrices3x4(view, world, sortMatrix);
            SortParticles(sortMatrix, *ps, data.sortMode, nullptr, false);
        }
        system.UpdateModulesNonIncremental(*ps, temp, 0, n);
    }

    SetupCameraTerms(constData, data);
    constData.renderer = &renderer;
    for (int slot = 0; slot < kMaxNumParticleMeshes; ++slot)
    {
        const bool used = renderer.GetCachedMesh(slot) != nullptr;
        constData.meshIndexBuffer[slot] = used ? renderer.GetCachedMeshIndices(slot) : nullptr;
        constData.meshIndexCount[slot] = used ? renderer.GetCachedMeshIndexCount(slot) : 0;
    }
    system.GetNumTiles(constData.numTilesX, constData.numTilesY);
    constData.numTilesFloat = float((long long)constData.numTilesX * constData.numTilesY);
    constData.animUScale = 1.0f / float(constData.numTilesX);
    constData.animVScale = 1.0f / float(constData.numTilesY);
    constData.usesSheetIndex = temp.sheetIndex != nullptr;

    // The horizontal quad lies in the world's xz plane, and the cross product of these spans is
    // (0, 1, 0), so it faces up.
    Vector3f xSpan(-1.0f, 0.0f, 0.0f), ySpan(0.0f, 0.0f, 1.0f);
    if (data.renderMode == kSRMBillboardFixedVertical)
    {
        ySpan = Vector3f(0.0f, 1.0f, 0.0f);
        // The cross product keeps xSpan at right angles to the upright ySpan. If its two inputs
        // are parallel the span is zero and the quads have no width.
        xSpan = NormalizedOrZero(Cross(ySpan, RotateByMatrix(view, Vector3f(0.0f, 0.0f, 1.0f))));
    }
    constData.xSpan = RotateByMatrix(view, xSpan);
    constData.ySpan = RotateByMatrix(view, ySpan);

    Matrix4x4f inverseView;
    InvertMatrix4x4_General3D(view.GetPtr(), inverseView.GetPtr());
    // A normalDirection of 0 gives 0 degrees, with normals spreading out through the corners; 1
    // gives 90 degrees, with all of them along one direction. Values between mix the two by cosine
    // and sine.
    const float angle = data.normalDirection * 90.0f * (kPi / 180.0f);
    // Billboard corner directions have length sqrt(2), and 0.70710677 brings them back to length
    // 1.
    constData.bentNormalFactor = std::cos(angle) * (data.renderMode == kSRMBillboard ? 0.70710677f : 1.0f);
    if (data.renderMode == kSRMBillboardFixedHorizontal || data.renderMode == kSRMBillboardFixedVertical)
    {
        // The quad's plane normal, brought from view into world space like the corners.
        const Vector3f planeNormal = NormalizedOrZero(Cross(constData.xSpan, constData.ySpan));
        constData.bentNormalVector = RotateByMatrix(inverseView, planeNormal) * std::sin(angle);
    }
    else
        constData.bentNormalVector = RotateByMatrix(inverseView, Vector3f(0.0f, 0.0f, 1.0f)) * std::sin(angle);

    const Matrix4x4f viewWorld = view * world;
    if (data.renderMode == kSRMMesh)
        DrawMeshParticles(constData, data, world, *ps, temp, channels);
    else if (vertexMemory != nullptr)
        DrawParticlesInternal(constData, data, viewWorld, inverseView, *ps, temp, vertexMemory, 0, n, data.renderMode);
    else
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        for (size_t first = 0; first < n; first += ParticleSystemRenderer::kMaxParticlesPerBatch)
        {
            const size_t count = std::min(n - first, size_t(ParticleSystemRenderer::kMaxParticlesPerBatch));
            void* vertices = nullptr;
            void* indices = nullptr;
            // A refused chunk ends this system's drawing for the frame: asking again could wait for ever.
            if (!vbo.GetChunk(sizeof(ParticleSystemVertex), uint32_t(count * 4), 0, kPrimitiveQuads, &vertices, &indices))
                break;
            // The chunk holds this batch alone, so the source range starts at first while the
            // output starts at the chunk's beginning.
            DrawParticlesInternal(constData, data, viewWorld, inverseView, *ps, temp, static_cast<ParticleSystemVertex*>(vertices), first,
                                  count, data.renderMode);
            vbo.ReleaseChunk(uint32_t(count * 4), 0);
            // The vertices are already in view space, so the view matrix must be identity for the
            // draw or it would be applied twice. It is restored at once for whatever is drawn
            // next.
            device.SetViewMatrix(Matrix4x4f::identity);
            vbo.DrawChunk(channels, GetParticleVertexDeclaration(channels));
            device.SetViewMatrix(view);
        }
    }

    // A refused chunk only leaves the loop, so it reaches these releases as well. They must stay
    // behind all drawing, which reads these arrays.
    ORLIM_FREE(kMemTempAlloc, temp.color);
    ORLIM_FREE(kMemTempAlloc, temp.size);
    if (temp.sheetIndex != nullptr)
        ORLIM_FREE(kMemTempAlloc, temp.sheetIndex);
    if (combinedBuffer != nullptr)
        ORLIM_FREE(kMemTempAlloc, combinedBuffer);
}
