/*
 * Keeps a mesh's vertices, indices, skin and blend shapes, derives its bounds and vertex ranges,
 * and tells its users when they change. Vertices, indices and skin sit in a reference-counted
 * block, and blend shapes in a second one; either can be held by others, so it is copied before a
 * write when more than one reference exists. Edits raise dirty flags and send messages to the
 * object users, while bounds changes also reach the intermediate users. Sub-meshes are byte ranges
 * into the one index buffer, and code that walks such a range first checks that it lies inside.
 * Main-thread cleanup tells the users first and then gives up the shared block, after which the
 * methods that read that block can't be called.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Mesh, false)

namespace
{
    // Null outside the span between the initialize and cleanup callbacks, so code that takes or
    // returns an ID tests it first.
    UniqueIDGenerator* s_MeshIDGenerator = nullptr;
    const uint32_t kDynamicBatchingVertexLimit = 300;
}

void Mesh::InitializeMeshIDGenerator()
{
    if (s_MeshIDGenerator == nullptr)
        s_MeshIDGenerator = ORLIM_NEW(UniqueIDGenerator, kMemResource)(kMemResource);
}

void Mesh::CleanupMeshIDGenerator()
{
    if (s_MeshIDGenerator == nullptr)
        return;
    s_MeshIDGenerator->Cleanup();
    ORLIM_DELETE(s_MeshIDGenerator, kMemResource);
}

// Hands the ID generator's setup and teardown to the class registry as callbacks.
void RegisterClass_Mesh()
{
    RegisterInitializeClassCallback(Mesh::GetClassIDStatic(), &Mesh::RegisterClass, &Mesh::InitializeMeshIDGenerator, nullptr,
                                    &Mesh::CleanupMeshIDGenerator);
}

// ---------------------------------------------------------------------------
// Lifecycle

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_SharedData(ORLIM_NEW(SharedMeshData, kMemVertexData)())
    , m_MeshCompression(0)
    , m_IsReadable(true)
    , m_KeepVertices(false)
    , m_KeepIndices(false)
    , m_MeshID(0)
    , m_MeshUsageFlags(0)
    , m_SubMeshes(1)
    , m_Shapes(ORLIM_NEW(SharedBlendShapeData, kMemGeometry)())
    , m_BoneNameHashes(label)
    , m_RootBoneNameHash(0)
    , m_CachedBonesAABB(label)
    , m_GpuSkinSourceBuffers{nullptr, nullptr, nullptr}
    , m_MaxBoneIndex(-1)
    , m_LocalAABB(AABB::zero)
    , m_InstantiatedFor(0)
    , m_VertexFormat(nullptr)
    , m_VerticesDirty(true)
    , m_IndicesDirty(true)
    , m_IsDynamic(false)
    , m_BufferLabel(0)
    , m_VertexColorsSwizzled(false)
{
}

// Repeats parts of MainThreadCleanup, which may or may not have run; ReleaseSharedData does
// nothing the second time because it nulls the pointer. The blend shape reference is given up only
// here.
Mesh::~Mesh()
{
    m_CollisionMesh.Cleanup();
    UnloadFromGfxDevice();
    m_ObjectUsers.clear();
    m_IntermediateUsers.Clear();
    // An object destroyed without its main-thread clean-up (a refused load) still owns its block.
    ReleaseSharedData();
    m_Shapes->Release();
    ThreadedCleanup();
}

void Mesh::ThreadedCleanup()
{
    m_CollisionMesh.Cleanup();
}

// Gives up this mesh's reference only; the block lives on while someone who acquired it still
// holds one.
void Mesh::ReleaseSharedData()
{
    if (m_SharedData == nullptr)
        return;
    m_SharedData->Release();
    m_SharedData = nullptr;
}

void Mesh::MainThreadCleanup()
{
    // Read the next node first: a user may unlink itself while it handles the message.
    ListNode<Object>* node = m_ObjectUsers.empty() ? nullptr : &m_ObjectUsers.front();
    while (node != nullptr && !m_ObjectUsers.IsHead(*node))
    {
        ListNode<Object>* next = node->GetNext();
        MessageData data;
        data.SetData(this, kClassID);
        Orlim::SendMessageDirect(*node->GetData(), kDidDeleteMesh, data);
        node = next;
    }
    // Users have been told while the mesh still had its data; only then are the lists emptied and
    // the data released.
    m_ObjectUsers.clear();
    m_IntermediateUsers.Notify(kImNotifyAssetDeleted);
    m_IntermediateUsers.Clear();
    m_CollisionMesh.Cleanup();
    UnloadFromGfxDevice();
    ReleaseSharedData();
    // The ID goes back only if one was taken and the generator still exists. Setting it to 0 marks
    // the mesh as having none, which is what AwakeFromLoad tests.
    if (m_MeshID != 0 && s_MeshIDGenerator != nullptr)
        s_MeshIDGenerator->DestroyPureIndex(m_MeshID);
    m_MeshID = 0;
}

void Mesh::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    m_CollisionMesh.AwakeFromLoadThreaded(*this);
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_CollisionMesh.AwakeFromLoad();
    UploadMeshData(!m_IsReadable);
    // Waking the mesh again keeps the ID it already has.
    if (m_MeshID == 0 && s_MeshIDGenerator != nullptr)
        m_MeshID = s_MeshIDGenerator->CreatePureIndex();
}

// ---------------------------------------------------------------------------
// Shared block

void Mesh::UnshareMeshData()
{
    // A sole owner can write in place. Otherwise the mesh moves to a copy of its own, and the
    // other holders keep the old block unchanged. Call this before writing to the block, and fetch
    // pointers into it afterwards, since earlier ones may still point to the old block.
    if (m_SharedData->GetRefCount() == 1)
        return;
    // The copy is made while this mesh still holds its reference, so the source can't vanish
    // during copying.
    SharedMeshData* copy = ORLIM_NEW(SharedMeshData, kMemVertexData)(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

// The caller owns the added reference and must release it. While it is held,
// GetWritableBlendShapeData copies before writing, so the holder's data stays as it was.
SharedBlendShapeData* Mesh::AcquireBlendShapeData() const
{
    m_Shapes->AddRef();
    return m_Shapes;
}

BlendShapeData& Mesh::GetWritableBlendShapeData()
{
    // Copy-on-write for the blend shapes, separate from UnshareMeshData: one block can be copied
    // while the other stays shared.
    if (m_Shapes->GetRefCount() > 1)
    {
        SharedBlendShapeData* copy = ORLIM_NEW(SharedBlendShapeData, kMemGeometry)();
        copy->data = m_Shapes->data;
        m_Shapes->Release();
        m_Shapes = copy;
    }
    return m_Shapes->data;
}

// The reference taken here belongs to the caller. It also raises the count above 1, which makes
// the next UnshareMeshData copy the block rather than let this mesh write into it.
SharedMeshData* Mesh::AcquireSharedMeshData() const
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// ---------------------------------------------------------------------------
// Sub-meshes and indices

const uint16_t* Mesh::GetSubMeshBuffer16(size_t subMesh) const
{
    const dynamic_array<uint8_t, 16>& indices = m_SharedData->m_IndexBuffer;
    const SubMesh& sm = m_SubMeshes[subMesh];
    // Only the start of the range is tested here, not its end, so callers that read every index
    // also use SubMeshRangeIsInside.
    if (indices.empty() || sm.firstByte >= indices.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indices.data() + sm.firstByte);
}

DrawBuffersRange Mesh::GetSubMeshDrawBuffersRange(size_t subMesh, bool tessellation) const
{
    const SubMesh& sm = m_SubMeshes[subMesh];
    DrawBuffersRange range;
    range.topology = uint32_t(sm.topology);
    range.firstIndexByte = sm.firstByte;
    range.indexCount = sm.indexCount;
    range.baseVertex = sm.baseVertex;
    range.firstVertex = sm.firstVertex;
    range.vertexCount = sm.vertexCount;
    range.reserved = sm.reserved;
    // Picks the sub-mesh's second, triangle-list index range where the stored topology isn't to be
    // used: strips when tessellating, quads when not. In the opposite cases, quads with
    // tessellation and strips without, the original range stays. Base vertex and vertex range are
    // the same for both.
    const bool useTriangles = tessellation ? sm.topology == kPrimitiveTriangleStrip : sm.topology == kPrimitiveQuads;
    if (useTriangles)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = sm.triangleFirstByte;
        range.indexCount = sm.triangleIndexCount;
    }
    return range;
}

void Mesh::UpdateSubMeshVertexRange(size_t subMesh)
{
    SubMesh& sm = m_SubMeshes[subMesh];
    const uint16_t* indices = GetSubMeshBuffer16(subMesh);
    // Without readable indices the range is empty, which also keeps the loops below from running
    // past the buffer.
    if (sm.indexCount == 0 || indices == nullptr || !SubMeshRangeIsInside(sm, m_SharedData->m_IndexBuffer.size()))
    {
        sm.firstVertex = 0;
        sm.vertexCount = 0;
        return;
    }
    // Eight indices a step; SSE2 has only signed 16-bit min and max, so the values are
    // moved by 0x8000 into the signed range and back.
    const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
    // Each start value is the worst possible one, so the first real index replaces it. With the
    // bias, index 0 becomes -32768 and 65535 becomes 32767, which keeps their order under signed
    // comparison.
    __m128i low = _mm_set1_epi16(0x7FFF), high = _mm_set1_epi16(int16_t(0x8000));
    uint32_t i = 0;
    for (; i + 8 <= sm.indexCount; i += 8)
    {
        // The unaligned load is needed because a sub-mesh can start at a byte offset that isn't a
        // multiple of 16.
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), bias);
        low = _mm_min_epi16(low, v);
        high = _mm_max_epi16(high, v);
    }
    alignas(16) uint16_t lows[8], highs[8];
    // Removes the bias again. With fewer than eight indices the loop never ran, and the lanes hold
    // 0xFFFF and 0, which leave the minimum and maximum below unaffected.
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), _mm_xor_si128(low, bias));
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), _mm_xor_si128(high, bias));
    uint16_t lowest = 0xFFFF, highest = 0;
    for (int lane = 0; lane < 8; ++lane)
    {
        lowest = std::min(lowest, lows[lane]);
        highest = std::max(highest, highs[lane]);
    }
    // Handles the up to seven indices left over after the last full step.
    for (; i < sm.indexCount; ++i)
    {
        lowest = std::min(lowest, indices[i]);
        highest = std::max(highest, indices[i]);
    }
    sm.firstVertex = lowest;
    // Indices 5, 9 and 7 give first vertex 5 and count 5, a span that includes unused vertices.
    // The sum is made in 32 bits, so a range from 0 to 65535 gives 65536 instead of wrapping to 0.
    sm.vertexCount = uint32_t(highest) - lowest + 1;
}

bool Mesh::ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t count) const
{
    // A null pointer means the mesh's whole index buffer, and the count passed in is then ignored.
    // With no indices at all the result is true.
    if (indices == nullptr)
    {
        indices = reinterpret_cast<const uint16_t*>(m_SharedData->m_IndexBuffer.data());
        count = m_SharedData->m_IndexBuffer.size() / 2;
    }
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

// Works from index counts alone, without reading the indices. Quads count as two primitives each,
// so 10 indices give 4, and a strip of 5 gives 3. The tests on strip lengths keep the unsigned
// subtraction from wrapping on very short strips.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (const SubMesh& sm : m_SubMeshes)
    {
        const uint32_t n = sm.indexCount;
        switch (sm.topology)
        {
            case kPrimitiveTriangles: count += n / 3; break;
            case kPrimitiveTriangleStrip: count += n >= 2 ? n - 2 : 0; break;
            case kPrimitiveQuads: count += n / 4 * 2; break;
            case kPrimitiveLines: count += n / 2; break;
            case kPrimitiveLineStrip: count += n >= 1 ? n - 1 : 0; break;
            case kPrimitivePoints: count += n; break;
            default: break;
        }
    }
    return count;
}

uint32_t Mesh::CalculateTriangleCount() const
{
    uint32_t count = 0;
    for (size_t s = 0; s < m_SubMeshes.size(); ++s)
    {
        const SubMesh& sm = m_SubMeshes[s];
        // Only triangle lists and strips contribute; other topologies add nothing, unlike in
        // GetPrimitiveCount. Strips are counted by reading their indices, so their range has to be
        // checked first.
        if (sm.topology == kPrimitiveTriangles)
            count += sm.indexCount / 3;
        else if (sm.topology == kPrimitiveTriangleStrip && SubMeshRangeIsInside(sm, m_SharedData->m_IndexBuffer.size()))
        {
            const uint16_t* indices = GetSubMeshBuffer16(s);
            if (indices != nullptr)
                count += CountTrianglesInStrip(indices, int(sm.indexCount));
        }
    }
    return count;
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    // One bit for each topology value present: values 0 and 2 give 5. Masking with 31 keeps the
    // shift below the width of the integer, beyond which it would be undefined.
    for (const SubMesh& sm : m_SubMeshes)
        mask |= 1u << (sm.topology & 31);
    return mask;
}

bool Mesh::IsSuitableSizeForDynamicBatching() const
{
    // Each sub-mesh is judged by itself: 300 vertices pass and 301 fail. UpdateSubMeshVertexRange
    // sets vertexCount to the span of the indices, so a sub-mesh using just vertices 0 and 400
    // counts as 401.
    for (const SubMesh& sm : m_SubMeshes)
        if (sm.vertexCount > kDynamicBatchingVertexLimit)
            return false;
    return true;
}

void Mesh::ByteSwapIndices()
{
    dynamic_array<uint8_t, 16>& indices = m_SharedData->m_IndexBuffer;
    // Swaps the two bytes of each 16-bit index in place, so a second call undoes the first. A
    // single odd byte at the end is left alone.
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        std::swap(indices[i], indices[i + 1]);
}

// ---------------------------------------------------------------------------
// Bounds

void Mesh::RecalculateBoundsInternal()
{
    const VertexData& vd = m_SharedData->m_VertexData;
    const uint32_t count = vd.GetVertexCount();
    const ChannelInfo& channel = vd.GetChannel(kShaderChannelVertex);
    const uint8_t* positions = vd.GetChannelDataPtr(kShaderChannelVertex);
    // Positions are copied as three floats, so a missing, differently formatted or shorter channel
    // gives a zero box instead.
    if (count == 0 || positions == nullptr || channel.format != kChannelFormatFloat || channel.dimension < 3)
    {
        m_LocalAABB = AABB::zero;
    }
    else
    {
        const uint32_t stride = vd.GetChannelStride(kShaderChannelVertex);
        MinMaxAABB box;
        Vector3f p;
        for (uint32_t v = 0; v < count; ++v)
        {
            // Copying the bytes avoids relying on the alignment of the interleaved vertex data.
            memcpy(&p, positions + size_t(v) * stride, sizeof(p));
            box.Encapsulate(p);
        }
        // The bounds hold every blend shape fully applied.
        for (const BlendShapeVertex& delta : GetBlendShapeData().vertices)
        {
            // A delta that names a vertex the mesh doesn't have is ignored, since its position
            // would lie outside the data.
            if (delta.index >= count)
                continue;
            memcpy(&p, positions + size_t(delta.index) * stride, sizeof(p));
            // The delta is added to the undeformed position: (1, 0, 0) with delta (0, 2, 0)
            // extends the box to (1, 2, 0). The plain position is already inside.
            box.Encapsulate(p + delta.vertex);
        }
        m_LocalAABB = AABB(box);
    }
    // Sub-mesh boxes are refreshed even when the whole mesh got a zero box. They are built from
    // indexed positions only, without blend shape deltas.
    for (size_t s = 0; s < m_SubMeshes.size(); ++s)
        RecalculateSubmeshBoundsInternal(s);
}

void Mesh::RecalculateSubmeshBoundsInternal(size_t subMesh)
{
    SubMesh& sm = m_SubMeshes[subMesh];
    const VertexData& vd = m_SharedData->m_VertexData;
    const uint16_t* indices = GetSubMeshBuffer16(subMesh);
    const uint8_t* positions = vd.GetChannelDataPtr(kShaderChannelVertex);
    const ChannelInfo& channel = vd.GetChannel(kShaderChannelVertex);
    if (sm.indexCount == 0 || indices == nullptr || positions == nullptr || channel.format != kChannelFormatFloat ||
        channel.dimension < 3 || !SubMeshRangeIsInside(sm, m_SharedData->m_IndexBuffer.size()))
    {
        sm.localAABB = AABB::zero;
        return;
    }
    const uint32_t stride = vd.GetChannelStride(kShaderChannelVertex);
    MinMaxAABB box;
    Vector3f p;
    for (uint32_t i = 0; i < sm.indexCount; ++i)
    {
        if (indices[i] >= vd.GetVertexCount())
            continue;
        memcpy(&p, positions + size_t(indices[i]) * stride, sizeof(p));
        box.Encapsulate(p);
    }
    // If each index was out of range, nothing was added to the box, and zero bounds are stored
    // rather than an invalid box.
    sm.localAABB = box.IsValid() ? AABB(box) : AABB::zero;
}

void Mesh::NotifyBoundsChanged()
{
    NotifyObjectUsers(kDidModifyBounds);
}

// Users get one message, after the mesh box and the sub-mesh boxes are all up to date.
void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

// Updates just this sub-mesh's box; the box of the whole mesh stays as it is, though users are
// told.
void Mesh::RecalculateSubmeshBounds(size_t subMesh)
{
    RecalculateSubmeshBoundsInternal(subMesh);
    NotifyBoundsChanged();
}

// The box given here lasts until the next recalculation overwrites it. Sub-mesh boxes are not
// touched.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::SetBounds(size_t subMesh, const AABB& bounds)
{
    m_SubMeshes[subMesh].localAABB = bounds;
    NotifyBoundsChanged();
}

// ---------------------------------------------------------------------------
// Vertex layout

VertexStreamsLayout Mesh::CalculateStreamsLayout() const
{
    // Skin or blend shape channels force the split layout; otherwise the streams already in use
    // are kept.
    if (!m_SharedData->m_Skinning.m_Skin.empty() || !GetBlendShapeData().channels.empty())
        return VertexLayouts::kVertexStreamsSkinnedHotColdSplit;
    VertexStreamsLayout layout = m_SharedData->m_VertexData.GetStreamsLayout();
    // Stream 0 takes every channel that streams 1 to 3 don't claim, so a newly added channel has a
    // stream to go to. If those three together claim 0x02, stream 0 gets 0xFD.
    layout.channelMasks[0] = ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]) & 0xFF;
    return layout;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels)
{
    ResizeVertices(vertexCount, channels, 0, VertexLayouts::kVertexChannelsDefault, CalculateStreamsLayout());
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t reformat, const VertexChannelsLayout& layout)
{
    ResizeVertices(vertexCount, channels, reformat, layout, CalculateStreamsLayout());
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t reformat, const VertexChannelsLayout& layout,
                          const VertexStreamsLayout& streams)
{
    // The channels argument is the complete wanted set, not an addition. With 0b0011 present and
    // 0b0110 wanted, 0b0100 is added and 0b0001 removed; reformat forces channels into the add set
    // even when they already exist.
    const uint32_t current = GetAvailableChannels();
    const uint32_t add = (channels & ~current) | reformat;
    const uint32_t remove = current & ~channels;
    // Returning before UnshareMeshData spares a copy of the block when nothing changes. A
    // different stream layout alone doesn't count as a change.
    if (vertexCount == GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    // Colour can be both present and in the add set only through reformat. Its components are put
    // back in order before the conversion to another format, while the old layout still applies.
    if ((current & (1u << kShaderChannelColor)) != 0 && (add & (1u << kShaderChannelColor)) != 0 &&
        layout.channels[kShaderChannelColor].format != kChannelFormatColor)
        UnswizzleVertexColors(true);
    m_SharedData->m_VertexData.Resize(vertexCount, add, remove, streams, layout);
    BoneInfluences& skin = m_SharedData->m_Skinning.m_Skin;
    // A skin has one entry per vertex, so it follows the new count; an unskinned mesh stays
    // without one.
    if (!skin.empty())
        skin.resize_initialized(vertexCount);
    m_VerticesDirty = true;
}

void Mesh::CreateDefaultFormatChannel(int channel)
{
    // Works on the block as it stands, without unsharing it or setting a dirty flag.
    m_SharedData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(), VertexLayouts::kVertexChannelsDefault);
}

void Mesh::CreateCustomFormatChannel(int channel, int format, int dimension)
{
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    layout.channels[channel].format = uint8_t(format);
    layout.channels[channel].dimension = uint8_t(dimension);
    m_SharedData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(), layout);
}

void Mesh::RemoveChannel(int channel)
{
    m_SharedData->m_VertexData.Resize(GetVertexCount(), 0, 1u << channel, CalculateStreamsLayout(), VertexLayouts::kVertexChannelsDefault);
}

void Mesh::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channels)
{
    ClearVertexDataChannels(firstVertex, count, channels, m_SharedData->m_VertexData);
}

// ---------------------------------------------------------------------------
// Changes and users

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    ListNode<Object>* node = m_ObjectUsers.empty() ? nullptr : &m_ObjectUsers.front();
    while (node != nullptr && !m_ObjectUsers.IsHead(*node))
    {
        // The next node is taken before sending, since the receiver may unlink itself.
        ListNode<Object>* next = node->GetNext();
        MessageData data;
        data.SetData(this, kClassID);
        Orlim::SendMessageDirect(*node->GetData(), message, data);
        node = next;
    }
    // The message is recognised by its address, so this must be the kDidModifyBounds object
    // itself. Other messages don't reach the intermediate users from here.
    if (&message == &kDidModifyBounds)
        m_IntermediateUsers.Notify(kImNotifyBoundsChanged);
}

void Mesh::SetChannelsDirty(uint32_t channels, bool indices)
{
    // The flags are only ever raised here, so a call that reports no change can't cancel an
    // earlier one.
    m_VerticesDirty = m_VerticesDirty || channels != 0;
    m_IndicesDirty = m_IndicesDirty || indices;
    // Collision data and the cached bone boxes depend on positions and indices; a change to, say,
    // colours alone keeps them.
    if ((channels & (1u << kShaderChannelVertex)) != 0 || indices)
    {
        m_CollisionMesh.VertexDataHasChanged();
        m_CachedBonesAABB.clear();
        m_CachedBonesAABB.shrink_to_fit();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Read before the vertex data goes, because afterwards the channels may be gone. It marks the
    // vertices dirty at the end even if the mesh had channels but no vertices.
    const bool hadChannels = GetAvailableChannels() != 0;
    // A cleared mesh still has one default sub-mesh, as a newly constructed one does.
    m_SubMeshes.assign(1, SubMesh());
    ClearBlendShapes(GetWritableBlendShapeData());
    m_SharedData->m_IndexBuffer.clear();
    if (GetVertexCount() > 0)
    {
        // Keeping the layout resizes to zero vertices with the same channel set, so no channel is
        // added or removed. The other branch swaps in an empty object and thereby drops the
        // channels; the old data goes when that local is destroyed.
        if (keepVertexLayout)
            ResizeVertices(0, GetAvailableChannels(), 0, VertexLayouts::kVertexChannelsDefault, CalculateStreamsLayout());
        else
        {
            VertexData empty;
            m_SharedData->m_VertexData.Swap(empty);
            m_VerticesDirty = true;
        }
    }
    m_SharedData->m_Skinning.m_Skin.clear();
    m_SharedData->m_Skinning.m_Skin.shrink_to_fit();
    m_VertexColorsSwizzled = false;
    ClearSkinCache();
    m_VerticesDirty = m_VerticesDirty || hadChannels;
    m_IndicesDirty = true;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::SwapBlendShapeData(const BlendShapeData& shapes)
{
    UnshareMeshData();
    // The argument is copied in, not exchanged, and stays unchanged. Passing the mesh's own shapes
    // skips the assignment, but users are still notified.
    if (&shapes != &GetBlendShapeData())
        GetWritableBlendShapeData() = shapes;
    NotifyObjectUsers(kDidModifyMesh);
}

Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner)
{
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // A mesh already made for this owner is returned as it is, so repeated calls don't pile up
    // copies. Without an owner the ID is 0, which also matches a mesh that was never instantiated
    // for anyone.
    if (mesh != nullptr && mesh->GetInstantiatedFor() == ownerID)
        return mesh;
    if (!IsWorldPlaying())
        ErrorStringWithInstanceID("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use MeshFilter.sharedMesh instead.", ownerID);

    Mesh* target = mesh;
    // A mesh with vertex data is never altered here: the owner gets a copy. For owner 42, "Rock"
    // yields "Rock Instance", marked with 42, and passing that copy in again returns it at once.
    if (mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        CopySerialized(*mesh, *copy);
        std::string name = std::string(mesh->GetName()) + " Instance";
        copy->SetName(name.c_str());
        copy->SetInstantiatedForInternal(ownerID);
        return copy;
    }
    // Null input gets a new empty mesh. A mesh that exists but has no vertex data isn't copied; it
    // is renamed after the owner and claimed for it below.
    if (target == nullptr)
    {
        target = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        target->Reset();
    }
    target->SetName(owner != nullptr ? owner->GetName() : "");
    target->SetInstantiatedForInternal(ownerID);
    // Waking comes last, when name and owner are set; it uploads the mesh and gives it an ID if it
    // has none.
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return target;
}
