/*
 * Records rendering commands into one flat byte stream and replays them later on the device. An
 * Add method appends an aligned 32-bit code, a fixed-layout record and, for some draws, a property
 * block; ExecuteCommandBuffer walks the stream with the same alignment steps, so both sides must
 * change together. Objects are stored as instance IDs and looked up at replay. Temporary textures
 * fetched during replay stay in m_TempRTs until a recorded release or ReleaseTempRTs returns them
 * to the pool. Replay puts back the matrices, the stencil flag and any changed render targets, but
 * values set in the property sheet remain.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Orlim::Material;
using Techne::FastPropertyName;

namespace
{
    // Records as they lie in the stream; targets are stored instance ID first.
    struct TargetRecord
    {
        int32_t instanceID;
        // A value from 1 to 14 selects a built-in render texture and is looked at before the other
        // two fields.
        int32_t type;
        // Looked at only when type is outside 1 to 14: -1 means no name, so instanceID decides,
        // and another value names a temporary texture of this buffer.
        int32_t nameID;
    };

    // Holding IDs instead of pointers lets a renderer or material be destroyed between recording
    // and replay: the lookup then gives null and the draw is skipped.
    struct DrawRendererRecord
    {
        int32_t renderer;
        int32_t material;
        int16_t subMesh;
        int16_t pass;
    };

    // Takes 84 bytes: 64 for the matrix, 8 for two IDs, 4 for two 16-bit indices and 8 for the
    // counts, with no padding. The counts tell the reader how many properties and floats follow
    // the record; both are 0 when no block was written.
    struct DrawMeshRecord
    {
        float matrix[16];
        int32_t mesh;
        int32_t material;
        int16_t subMesh;
        int16_t pass;
        int32_t propertyCount;
        int32_t valueCount;
    };

    // Takes 92 bytes without padding, so sizeof is also its length in the stream. The pass has 32
    // bits here but 16 in DrawMeshRecord.
    struct DrawProceduralRecord
    {
        float matrix[16];
        int32_t material;
        int32_t pass;
        int32_t topology;
        int32_t vertexCount;
        int32_t instanceCount;
        int32_t propertyCount;
        int32_t valueCount;
    };

    // Starts on an 8-byte boundary for its 64-bit buffer handle.
    struct DrawProceduralIndirectRecord
    {
        float matrix[16];
        int32_t material;
        int32_t pass;
        int32_t topology;
        // The field before ends at byte 76 and a 64-bit integer aligned to 8 starts at 80, so four
        // padding bytes lie between them.
        int64_t buffer;
        uint32_t argsOffset;
        int32_t propertyCount;
        // Starts at byte 96 and ends at 100, while sizeof is rounded up to 104 by the 8-byte
        // alignment. The stream holds the 100 bytes.
        int32_t valueCount;
    };
    // Tail padding is not part of the record.
    const size_t kIndirectRecordSize = offsetof(DrawProceduralIndirectRecord, valueCount) + sizeof(int32_t);

    struct SetRenderTargetMultiRecord
    {
        // Stored as the caller gave it; replay clamps it to the range 1 to
        // kMaxSupportedRenderTargets.
        int32_t colorCount;
        int32_t colorInstanceIDs[kMaxSupportedRenderTargets];
        int32_t colorTypes[kMaxSupportedRenderTargets];
        int32_t colorNameIDs[kMaxSupportedRenderTargets];
        TargetRecord depth;
    };

    struct BlitRecord
    {
        TargetRecord source;
        TargetRecord destination;
        int32_t material;
        // The fields end at byte 30 and the struct is padded to 32. The whole 32 bytes go into the
        // stream.
        int16_t pass;
    };

    struct ClearRecord
    {
        float color[4];
        uint32_t clearFlags;
        float depth;
        uint32_t stencil;
    };

    struct GetTempRTRecord
    {
        int32_t name;
        int32_t width;
        int32_t height;
        int32_t format;
        int32_t depthFormat;
        int32_t filter;
        int32_t readWrite;
        int32_t antiAliasing;
    };

    struct NameRecord
    {
        int32_t name;
    };

    struct FloatRecord
    {
        int32_t name;
        float value;
    };

    struct VectorRecord
    {
        int32_t name;
        float value[4];
    };

    struct MatrixRecord
    {
        int32_t name;
        float value[16];
    };

    struct TextureRecord
    {
        int32_t name;
        TargetRecord target;
    };

    // The alignment must be a power of two, because the mask clears the low bits. For example, 13
    // with alignment 4 gives (13 + 3) & ~3 = 16, and 16 stays 16.
    inline size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

    TargetRecord MakeTarget(const RenderTextureParam& param) { return TargetRecord{ param.instanceID, param.type, param.nameID }; }

    // Gives null both when the ID leads to no object and when the object is of another type, so
    // callers need a single null test before using it.
    template<class T> T* Resolve(int instanceID)
    {
        Object* object = PPtrDereference(instanceID);
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    // A texture of another type gives null, the same result as no texture at all.
    RenderTexture* AsRenderTexture(Texture* texture)
    {
        return texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
    }

    // Reads a record out of the stream (records are only 4-byte aligned there).
    template<class T> T ReadRecord(const uint8_t* data, size_t offset)
    {
        // Copied into a local instead of cast in place, because T may need a stricter alignment
        // than the stream gives. T must be plain data for the byte copy to be valid.
        T record;
        std::memcpy(&record, data + offset, sizeof(T));
        return record;
    }

    Matrix4x4f ToMatrix(const float* values)
    {
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), values, sizeof(float) * 16);
        return matrix;
    }

    // The property block recorded after a draw's record: a view on the stream, no copy.
    struct RecordedBlock
    {
        MaterialPropertyBlock::Property* properties = nullptr;
        float* values = nullptr;
        size_t propertyCount = 0;
        size_t valueCount = 0;
    };

    // Mirrors AppendPropertyBlock: align to 4, properties, align to 4, floats. Returns the offset
    // after the block, or the offset unchanged when there is none. The block's pointers lead into
    // the stream, so they hold only while the buffer is neither moved nor rewritten.
    size_t ReadBlock(uint8_t* data, size_t offset, int propertyCount, int valueCount, RecordedBlock& block)
    {
        block = RecordedBlock();
        if (propertyCount == 0 || valueCount == 0)
            return offset;
        offset = AlignUp(offset, 4);
        block.properties = reinterpret_cast<MaterialPropertyBlock::Property*>(data + offset);
        block.propertyCount = size_t(propertyCount);
        offset += sizeof(MaterialPropertyBlock::Property) * block.propertyCount;
        offset = AlignUp(offset, 4);
        block.values = reinterpret_cast<float*>(data + offset);
        block.valueCount = size_t(valueCount);
        return offset + sizeof(float) * block.valueCount;
    }

    // A draw's record and the property block recorded after it; the offset moves past both.
    template<class Record> Record ReadDrawRecord(uint8_t* data, size_t& offset, RecordedBlock& block)
    {
        // Advances by sizeof(Record), so it suits only records that were appended at their full
        // size. The indirect draw is stored without its tail padding and is read by hand in its
        // own case.
        const Record record = ReadRecord<Record>(data, offset);
        offset = ReadBlock(data, offset + sizeof(Record), record.propertyCount, record.valueCount, block);
        return record;
    }

    void LogInvalidPass(const char* command, int pass)
    {
        LogRepeatingStringWithFlags(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, command), kLogScriptError);
    }

    // Sets each pass to draw (all for -1) and calls draw with its channels; a pass out of
    // range is reported and draws nothing.
    template<class DrawFunction> void ForEachPass(Material& material, int pass, const char* command, Techne::ShaderPassContext& context,
                                                  DrawFunction draw)
    {
        const int passCount = material.GetPassCount();
        // With two passes, -1 gives the range 0 to 2, 1 gives 1 to 2, and 2 is reported. A
        // material without passes draws nothing for -1 and logs nothing.
        if (pass != -1 && (pass < 0 || pass >= passCount))
        {
            LogInvalidPass(command, pass);
            return;
        }
        const int first = pass == -1 ? 0 : pass;
        const int end = pass == -1 ? passCount : pass + 1;
        for (int i = first; i < end; ++i)
        {
            // A null result from SetPass skips the draw of this pass only; the loop goes on with
            // the next one.
            if (const ChannelAssigns* channels = material.SetPass(i, context))
                draw(*channels);
        }
    }

    // A recorded draw: the recorded matrix, then per pass the recorded block and the draw.
    template<class DrawFunction> void DrawWithRecordedBlock(GfxDevice& device, Material& material, int pass, const char* command,
                                                            Techne::ShaderPassContext& context, const float* matrix,
                                                            const RecordedBlock& recorded, DrawFunction draw)
    {
        // The block is built over the recorded memory and used before this function returns, so
        // the stream must stay in place for the whole call. With no recorded block the pointers
        // are null and the counts 0.
        const MaterialPropertyBlock block(recorded.properties, recorded.propertyCount, recorded.values, recorded.valueCount);
        device.SetWorldMatrixAndType(ToMatrix(matrix), kScaleUniform);
        ForEachPass(material, pass, command, context, [&](const ChannelAssigns& channels) {
            // Runs after SetPass and before the draw, once for each pass that could be set, so
            // that every such pass is drawn with the recorded values.
            device.SetMaterialProperties(block);
            draw(channels);
        });
    }

    // What execution changes on the device and puts back afterwards.
    struct SavedDeviceState
    {
        // Takes its snapshot on construction, so it has to be created before replay changes a
        // matrix, a target or the stencil flag. The members are initialised in the order of their
        // declaration, which this list follows.
        explicit SavedDeviceState(GfxDevice& device)
            : world(device.GetWorldMatrix())
            , view(device.GetViewMatrix())
            , projection(device.GetProjectionMatrix())
            , activeTexture(RenderTexture::GetActive())
            , targetCount(device.GetActiveRenderTargetCount())
            , depth(device.GetActiveRenderDepthSurface())
            , face(device.GetActiveCubemapFace())
            , allowStencil(Techne::g_GlobalAllowShaderStencil)
        {
            // The array has room for kMaxSupportedRenderTargets handles, and RestoreTargets passes
            // the same count on, so the count is cut before the array is filled.
            if (targetCount > int(kMaxSupportedRenderTargets))
                targetCount = kMaxSupportedRenderTargets;
            for (int i = 0; i < targetCount; ++i)
                colors[i] = device.GetActiveRenderColorSurface(i);
        }

        // Binds the saved surfaces themselves together with the texture that was active, so a
        // setup with several colour targets or a cube face comes back as it was.
        void RestoreTargets() const { RenderTexture::SetActive(targetCount, colors, depth, activeTexture, 0, face, 0); }

        void RestoreMatrices(GfxDevice& device) const
        {
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(world);
        }

        Matrix4x4f world;
        Matrix4x4f view;
        Matrix4x4f projection;
        RenderTexture* activeTexture;
        int targetCount;
        RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
        RenderSurfaceHandle depth;
        int face;
        bool allowStencil;
    };
}

// The count starts at 1, so the creator holds the first reference and gives it up with Release.
// Lists that attach the buffer add references of their own.
RenderingCommandBuffer::RenderingCommandBuffer()
    : m_Buffer(256, 8192)
    , m_TempRTs(kMemRenderer)
    , m_Name("Unnamed command buffer")
    , m_RefCount(1)
{
}

RenderingCommandBuffer::~RenderingCommandBuffer() = default;

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the value before the subtraction, so just the caller that takes the count
    // from 1 to 0 deletes the object. After Release the caller must not touch the buffer unless it
    // holds another reference.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        RenderingCommandBuffer* self = this;
        ORLIM_DELETE(self, kMemRenderer);
    }
}

// ---------------------------------------------------------------------------
// Recording

void RenderingCommandBuffer::Append(const void* data, size_t size)
{
    // Grows the storage only when the new end passes the reserved size: with 250 bytes used and
    // 256 reserved, 12 more bytes need 262, so the buffer is enlarged before the copy. Growth may
    // move the data, so pointers into the stream don't outlast an append.
    const size_t position = m_Buffer.GetSize();
    const size_t end = position + size;
    if (end > m_Buffer.GetReservedSize())
        m_Buffer.EnlargeBuffer(position, end);
    std::memcpy(m_Buffer.GetData() + position, data, size);
    m_Buffer.SetSize(end);
}

void RenderingCommandBuffer::AppendPadding(size_t alignment)
{
    // Padding is written as zeros, so the stream never holds stale memory.
    static const uint8_t kZeros[8] = {};
    // The gap is at most alignment - 1 bytes, so the eight zeros cover alignments up to 8; a
    // larger one needs a longer array. On an aligned position the size is 0 and nothing is added.
    Append(kZeros, AlignUp(m_Buffer.GetSize(), alignment) - m_Buffer.GetSize());
}

// Puts the code on a 4-byte boundary and then pads to the boundary the record needs. With
// alignment 8, a code at 16 ends at 20 and the record starts at 24, while a code at 12 ends at 16
// and needs no padding. The reader must skip the same gap.
void RenderingCommandBuffer::AppendCode(int code, size_t alignment)
{
    AppendPadding(4);
    const int32_t value = code;
    Append(&value, sizeof(value));
    AppendPadding(alignment);
}

void RenderingCommandBuffer::AppendPropertyBlock(const MaterialPropertyBlock* properties)
{
    // A block lacking either properties or values is left out entirely. BlockCounts applies the
    // same test to the counts in the record; if the two differed, the reader would take the next
    // command for block data or the reverse.
    if (properties == nullptr || properties->GetPropertyCount() == 0 || properties->GetBufferSize() == 0)
        return;
    AppendPadding(4);
    // Properties and values are copied, so the caller may change or free its block after recording
    // without affecting replay.
    Append(properties->GetPropertiesBegin(), sizeof(MaterialPropertyBlock::Property) * properties->GetPropertyCount());
    AppendPadding(4);
    Append(properties->GetBufferBegin(), sizeof(float) * properties->GetBufferSize());
}

namespace
{
    // Sets both counts to 0 if either is 0: three properties with no values are recorded as 0 and
    // 0, which tells ReadBlock that nothing follows.
    void BlockCounts(const MaterialPropertyBlock* properties, int32_t& propertyCount, int32_t& valueCount)
    {
        propertyCount = properties != nullptr ? int32_t(properties->GetPropertyCount()) : 0;
        valueCount = properties != nullptr ? int32_t(properties->GetBufferSize()) : 0;
        if (propertyCount == 0 || valueCount == 0)
            propertyCount = valueCount = 0;
    }
}

void RenderingCommandBuffer::AddDrawRenderer(Renderer* renderer, Material* material, int subMesh, int pass)
{
    // The renderer's matrix is not recorded, unlike in the mesh and procedural draws: it is read
    // at replay, so the draw uses the transform of that moment.
    const DrawRendererRecord record{ InstanceIDOrZero(renderer), InstanceIDOrZero(material), int16_t(subMesh), int16_t(pass) };
    AppendCode(kRenderCommandDrawRenderer, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int subMesh, int pass,
                                         MaterialPropertyBlock* properties)
{
    DrawMeshRecord record;
    std::memcpy(record.matrix, matrix.GetPtr(), sizeof(record.matrix));
    record.mesh = InstanceIDOrZero(mesh);
    record.material = InstanceIDOrZero(material);
    record.subMesh = int16_t(subMesh);
    record.pass = int16_t(pass);
    // The counts have to be in the record before it is appended, and the block has to follow it
    // directly, because the reader finds the block by its position alone.
    BlockCounts(properties, record.propertyCount, record.valueCount);
    AppendCode(kRenderCommandDrawMesh, 4);
    Append(&record, sizeof(record));
    AppendPropertyBlock(properties);
}

void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, Material* material, int pass, GfxPrimitiveType topology,
                                               int vertexCount, int instanceCount, MaterialPropertyBlock* properties)
{
    DrawProceduralRecord record;
    std::memcpy(record.matrix, matrix.GetPtr(), sizeof(record.matrix));
    record.material = InstanceIDOrZero(material);
    record.pass = pass;
    record.topology = topology;
    record.vertexCount = vertexCount;
    record.instanceCount = instanceCount;
    BlockCounts(properties, record.propertyCount, record.valueCount);
    AppendCode(kRenderCommandDrawProcedural, 4);
    Append(&record, sizeof(record));
    AppendPropertyBlock(properties);
}

void RenderingCommandBuffer::AddDrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int pass, GfxPrimitiveType topology,
                                                       ComputeBufferID buffer, int argsOffset, MaterialPropertyBlock* properties)
{
    DrawProceduralIndirectRecord record;
    // Clears the padding between topology and buffer, which is copied into the stream along with
    // the fields.
    std::memset(&record, 0, sizeof(record));
    std::memcpy(record.matrix, matrix.GetPtr(), sizeof(record.matrix));
    record.material = InstanceIDOrZero(material);
    record.pass = pass;
    record.topology = topology;
    record.buffer = buffer.m_ID;
    record.argsOffset = uint32_t(argsOffset);
    BlockCounts(properties, record.propertyCount, record.valueCount);
    // Alignment 8 here pairs with the AlignUp to 8 in the replay case. Changing one without the
    // other shifts every field that is read.
    AppendCode(kRenderCommandDrawProceduralIndirect, 8);
    Append(&record, kIndirectRecordSize);
    AppendPropertyBlock(properties);
}

void RenderingCommandBuffer::AddSetRenderTarget(const RenderTextureParam& target)
{
    const TargetRecord record = MakeTarget(target);
    AppendCode(kRenderCommandSetRenderTarget, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddSetRenderTarget(int count, const RenderTextureParam* colors, const RenderTextureParam& depth)
{
    SetRenderTargetMultiRecord record;
    record.colorCount = count;
    // Fills all slots, as the whole fixed-size record is written. Slots at or past count get
    // instance ID 0, type 0 and name -1, which means no target; colours beyond the array's size
    // are not recorded.
    for (int i = 0; i < int(kMaxSupportedRenderTargets); ++i)
    {
        const bool used = i < count;
        record.colorInstanceIDs[i] = used ? colors[i].instanceID : 0;
        record.colorTypes[i] = used ? colors[i].type : 0;
        record.colorNameIDs[i] = used ? colors[i].nameID : -1;
    }
    record.depth = MakeTarget(depth);
    AppendCode(kRenderCommandSetRenderTargetMulti, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddBlitRenderTarget(const RenderTextureParam& source, const RenderTextureParam& destination, Material* material,
                                                 int pass)
{
    BlitRecord record;
    // Clears the two bytes of tail padding, since the append below copies the full struct.
    std::memset(&record, 0, sizeof(record));
    record.source = MakeTarget(source);
    record.destination = MakeTarget(destination);
    record.material = InstanceIDOrZero(material);
    record.pass = int16_t(pass);
    AppendCode(kRenderCommandBlit, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddClearRenderTarget(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil)
{
    const ClearRecord record{ { color.r, color.g, color.b, color.a }, clearFlags, depth, stencil };
    AppendCode(kRenderCommandClearRenderTarget, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddGetTempRT(FastPropertyName name, int width, int height, RenderTextureFormat format,
                                          DepthBufferFormat depthFormat, TextureFilterMode filter, int readWrite, int antiAliasing)
{
    // Only the request is recorded. The texture is taken from the pool at replay, so every replay
    // of the buffer fetches one of its own.
    const GetTempRTRecord record{ name.index, width, height, int32_t(format), int32_t(depthFormat), int32_t(filter), readWrite, antiAliasing };
    AppendCode(kRenderCommandGetTemporaryRT, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddReleaseTempRT(FastPropertyName name)
{
    const NameRecord record{ name.index };
    AppendCode(kRenderCommandReleaseTemporaryRT, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddSetGlobalFloat(FastPropertyName name, float value)
{
    const FloatRecord record{ name.index, value };
    AppendCode(kRenderCommandSetGlobalFloat, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddSetGlobalVector(FastPropertyName name, const Vector4f& value)
{
    const VectorRecord record{ name.index, { value.x, value.y, value.z, value.w } };
    AppendCode(kRenderCommandSetGlobalVector, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddSetGlobalMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    MatrixRecord record;
    record.name = name.index;
    std::memcpy(record.value, value.GetPtr(), sizeof(record.value));
    AppendCode(kRenderCommandSetGlobalMatrix, 4);
    Append(&record, sizeof(record));
}

void RenderingCommandBuffer::AddSetGlobalTexture(FastPropertyName name, const RenderTextureParam& texture)
{
    const TextureRecord record{ name.index, MakeTarget(texture) };
    AppendCode(kRenderCommandSetGlobalTexture, 4);
    Append(&record, sizeof(record));
}

// ---------------------------------------------------------------------------
// Temporary textures

RenderTexture* RenderingCommandBuffer::FindTempRT(FastPropertyName name) const
{
    // Null can mean that the name is unknown or that its entry holds no texture, because replay
    // also lists a request the pool could not fill.
    const int index = FindTempRTIndex(name);
    return index >= 0 ? m_TempRTs[index].texture : nullptr;
}

int RenderingCommandBuffer::FindTempRTIndex(FastPropertyName name) const
{
    // Returns the first match. A name may be listed more than once, since fetching a temporary
    // doesn't look for an earlier entry of that name.
    for (size_t i = 0; i < m_TempRTs.size(); ++i)
    {
        if (m_TempRTs[i].name == name)
            return int(i);
    }
    return -1;
}

// Returns whatever the stream fetched but did not release. Clearing the list makes a second call
// harmless, and it happens even without a pool, so no texture pointer is left behind.
void RenderingCommandBuffer::ReleaseTempRTs()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (const TempRT& entry : m_TempRTs)
    {
        if (pool != nullptr && entry.texture != nullptr)
            pool->ReleaseTempBuffer(entry.texture);
    }
    m_TempRTs.clear();
}

// Decides which texture a recorded target means. The caller passes in the texture found by
// instance ID; a built-in type or a temporary name replaces it, and with neither it is left alone.
// False means that the target could not be found, a warning was logged and the command should be
// dropped. True can still come with a null texture.
bool RenderingCommandBuffer::GetAndCheckRT(int type, int nameID, const char* context, Texture*& texture) const
{
    if (type >= 1 && type <= 14)
    {
        texture = GetRenderingCamera().GetBuiltinRenderTexture(type);
        // A null active texture or camera target is the back buffer.
        if (texture != nullptr || type == 1 || type == 2)
            return true;
        LogRepeatingStringWithFlags(
            Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type, m_Name.c_str(), context),
            kLogScriptWarning);
        return false;
    }
    // Without a name the caller's texture stands, even if it is null; the target commands then use
    // the back buffer.
    if (nameID == -1)
        return true;
    const FastPropertyName name(nameID);
    const int index = FindTempRTIndex(name);
    // An entry whose texture is null counts as not found, so a request the pool could not fill
    // leads to the warning below as well.
    if (index >= 0 && m_TempRTs[index].texture != nullptr)
    {
        texture = m_TempRTs[index].texture;
        return true;
    }
    texture = nullptr;
    // The name may have no text, and passing null to a %s format is not allowed, so an empty
    // string is used instead.
    const char* propertyName = name.GetName();
    LogRepeatingStringWithFlags(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                                       propertyName != nullptr ? propertyName : "", m_Name.c_str(), context),
                                kLogScriptWarning);
    return false;
}

// ---------------------------------------------------------------------------
// Execution

void RenderingCommandBuffer::ExecuteCommandBuffer(Techne::ShaderPassContext& context)
{
    // Leaves before the snapshot, so an empty buffer reads and changes no device state.
    if (m_Buffer.GetSize() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Must come before the next line, which overwrites the stencil flag that the snapshot keeps.
    const SavedDeviceState saved(device);
    Techne::g_GlobalAllowShaderStencil = true;
    Techne::PropertySheet& sheet = context.properties;

    bool targetsChanged = false;
    // Appears in the message for an unknown code as the previous command when the very first code
    // is the unknown one.
    int previous = kRenderCommandCount;
    // Fetched once for the whole replay, so nothing may be recorded into this buffer while the
    // loop runs: growth could move the memory under this pointer and under the blocks that point
    // into it.
    uint8_t* const data = m_Buffer.GetData();
    size_t offset = 0;
    while (offset < m_Buffer.GetSize())
    {
        // Matches the padding AppendCode writes before a code. Each case must move the offset past
        // its record and block before it can break out; otherwise a skipped command would leave
        // the loop reading the middle of a record as the next code.
        offset = AlignUp(offset, 4);
        int32_t code;
        std::memcpy(&code, data + offset, sizeof(code));
        offset += sizeof(code);
        switch (code)
        {
        case kRenderCommandDrawRenderer:
        {
            const DrawRendererRecord record = ReadRecord<DrawRendererRecord>(data, offset);
            offset += sizeof(record);
            Material* material = Resolve<Material>(record.material);
            if (material == nullptr)
                break;
            Renderer* renderer = Resolve<Renderer>(record.renderer);
            // The shader is tested as well as the objects, so a material without one is skipped
            // before its passes are counted.
            if (renderer == nullptr || material->GetShader() == nullptr)
                break;
            // The matrix first: reading it refreshes the transform type read after it.
            const Matrix4x4f& world = renderer->GetWorldMatrix();
            device.SetWorldMatrixAndType(world, TransformType(renderer->GetTransformType()));
            // The recorded index is translated by the renderer at replay, and the result is shared
            // by all passes of this draw.
            const int subset = renderer->GetSubsetIndex(record.subMesh);
            ForEachPass(*material, record.pass, "DrawRenderer", context,
                        [&](const ChannelAssigns& channels) { renderer->Render(subset, channels); });
            break;
        }
        case kRenderCommandDrawMesh:
        {
            RecordedBlock recorded;
            // Record and block are both consumed here, so the breaks below for a missing material
            // or mesh leave the offset at the next command.
            const DrawMeshRecord record = ReadDrawRecord<DrawMeshRecord>(data, offset, recorded);
            Material* material = Resolve<Material>(record.material);
            if (material == nullptr)
                break;
            Mesh* mesh = Resolve<Mesh>(record.mesh);
            if (mesh == nullptr)
                break;
            DrawWithRecordedBlock(device, *material, record.pass, "DrawMesh", context, record.matrix, recorded,
                                  [&](const ChannelAssigns& channels) { DrawUtil::DrawMeshRaw(channels, *mesh, record.subMesh, 0, nullptr); });
            break;
        }
        case kRenderCommandDrawProcedural:
        {
            RecordedBlock recorded;
            const DrawProceduralRecord record = ReadDrawRecord<DrawProceduralRecord>(data, offset, recorded);
            Material* material = Resolve<Material>(record.material);
            if (material == nullptr)
                break;
            DrawWithRecordedBlock(device, *material, record.pass, "DrawProcedural", context, record.matrix, recorded, [&](const ChannelAssigns&) {
                DrawUtil::DrawProcedural(GfxPrimitiveType(record.topology), record.vertexCount, record.instanceCount);
            });
            break;
        }
        case kRenderCommandDrawProceduralIndirect:
        {
            // Skips the gap AppendCode left for alignment 8. The stream's length is then used
            // instead of sizeof, which would swallow the first four bytes of the block or of the
            // next command.
            offset = AlignUp(offset, 8);
            DrawProceduralIndirectRecord record;
            // The copy below stops short of the tail padding, so the whole struct is given a
            // defined value first.
            std::memset(&record, 0, sizeof(record));
            std::memcpy(&record, data + offset, kIndirectRecordSize);
            offset += kIndirectRecordSize;
            RecordedBlock recorded;
            offset = ReadBlock(data, offset, record.propertyCount, record.valueCount, recorded);
            Material* material = Resolve<Material>(record.material);
            if (material == nullptr)
                break;
            DrawWithRecordedBlock(device, *material, record.pass, "DrawProceduralIndirect", context, record.matrix, recorded,
                                  [&](const ChannelAssigns&) {
                                      DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(record.topology), ComputeBufferID(record.buffer),
                                                                       record.argsOffset);
                                  });
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            const TargetRecord record = ReadRecord<TargetRecord>(data, offset);
            offset += sizeof(record);
            Texture* texture = Resolve<Texture>(record.instanceID);
            // On failure the targets bound so far stay, and later commands in the stream go on
            // drawing to them.
            if (!GetAndCheckRT(record.type, record.nameID, "SetRenderTarget", texture))
                break;
            RenderTexture* target = AsRenderTexture(texture);
            RenderTexture::SetActive(target, 0, -1, 0);
            targetsChanged = true;
            break;
        }
        case kRenderCommandSetRenderTargetMulti:
        {
            const SetRenderTargetMultiRecord record = ReadRecord<SetRenderTargetMultiRecord>(data, offset);
            offset += sizeof(record);
            // A count of 0 becomes 1 and reads the first slot, which was recorded as no target, so
            // the back buffer's colour surface is bound.
            const int count = std::clamp(int(record.colorCount), 1, int(kMaxSupportedRenderTargets));
            RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
            RenderTexture* first = nullptr;
            bool ok = true;
            // Stops after the first colour that can't be found. The targets are resolved
            // completely before any is bound, so a failure changes nothing on the device.
            for (int i = 0; i < count && ok; ++i)
            {
                Texture* texture = Resolve<Texture>(record.colorInstanceIDs[i]);
                ok = GetAndCheckRT(record.colorTypes[i], record.colorNameIDs[i], "SetRenderTarget color buffer", texture);
                // The texture must be created before its surface handle is read. Null stands for
                // the back buffer, whose surface is taken on the next line.
                RenderTexture* rt = RenderTexture::EnsureRenderTextureIsCreated(AsRenderTexture(texture));
                colors[i] = rt != nullptr ? rt->GetColorSurfaceHandle() : RenderSurfaceHandle(device.GetBackBufferColorSurface());
                if (i == 0)
                    first = rt;
            }
            Texture* depthTexture = Resolve<Texture>(record.depth.instanceID);
            // With ok already false, the lookup is skipped and no second warning is logged for the
            // same command.
            ok = ok && GetAndCheckRT(record.depth.type, record.depth.nameID, "SetRenderTarget depth buffer", depthTexture);
            RenderTexture* depthRT = RenderTexture::EnsureRenderTextureIsCreated(AsRenderTexture(depthTexture));
            const RenderSurfaceHandle depth =
                depthRT != nullptr ? depthRT->GetDepthSurfaceHandle() : RenderSurfaceHandle(device.GetBackBufferDepthSurface());
            if (!ok)
                break;
            RenderTexture::SetActive(count, colors, depth, first, 0, -1, 0);
            targetsChanged = true;
            break;
        }
        case kRenderCommandBlit:
        {
            const BlitRecord record = ReadRecord<BlitRecord>(data, offset);
            offset += sizeof(record);
            Texture* source = Resolve<Texture>(record.source.instanceID);
            // Kept apart from source because a built-in lookup can succeed with null, which would
            // wipe out the texture found by instance ID. It replaces source only when it holds
            // something.
            Texture* checkedSource = nullptr;
            if (!GetAndCheckRT(record.source.type, record.source.nameID, "Blit source", checkedSource))
                break;
            if (checkedSource != nullptr)
                source = checkedSource;
            // Resolved as a RenderTexture, while the source may be a texture of any type: a blit
            // can read from a plain texture but writes to a render target.
            Texture* destination = Resolve<RenderTexture>(record.destination.instanceID);
            if (!GetAndCheckRT(record.destination.type, record.destination.nameID, "Blit destination", destination))
                break;
            RenderTexture* target = AsRenderTexture(destination);
            if (Material* material = Resolve<Material>(record.material))
                ImageFilters::Blit(source, target, material, record.pass, true, -1);
            else
                ImageFilters::Blit(source, target);
            // Set because the blit is given a target of its own. Without it the caller's targets
            // would not be restored when a blit is the only command that touches them.
            targetsChanged = true;
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const ClearRecord record = ReadRecord<ClearRecord>(data, offset);
            offset += sizeof(record);
            // Acts on the targets bound at this point of the stream, so its place relative to the
            // target commands matters.
            device.Clear(record.clearFlags, ColorRGBAf(record.color[0], record.color[1], record.color[2], record.color[3]), record.depth,
                         record.stencil);
            break;
        }
        case kRenderCommandGetTemporaryRT:
        {
            const GetTempRTRecord record = ReadRecord<GetTempRTRecord>(data, offset);
            offset += sizeof(record);
            RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(record.width, record.height, record.depthFormat, record.format, 0,
                                                                           RenderTextureReadWrite(record.readWrite), record.antiAliasing);
            if (texture != nullptr)
                texture->SetFilterMode(record.filter);
            // Binds the texture under its name, so shaders can sample it without a separate
            // SetGlobalTexture command. If the pool gave nothing, null is bound.
            sheet.SetTexture(FastPropertyName(record.name), texture);
            // Listed even when null, so the later release command finds an entry to remove.
            m_TempRTs.push_back(TempRT{ FastPropertyName(record.name), texture });
            break;
        }
        case kRenderCommandReleaseTemporaryRT:
        {
            const NameRecord record = ReadRecord<NameRecord>(data, offset);
            offset += sizeof(record);
            // A name that isn't listed is skipped silently: it was never fetched or is already
            // released.
            const int index = FindTempRTIndex(FastPropertyName(record.name));
            if (index < 0)
                break;
            RenderTexture* texture = m_TempRTs[index].texture;
            // The pool hands the texture to its next user: the sheet must not keep drawing with it.
            const Techne::PropertySheet::TextureProperty* bound = sheet.FindTextureProperty(FastPropertyName(record.name));
            // The binding is cleared only if it still is this texture. If the name was fetched
            // twice, the lookup can find the first texture while the sheet holds the second, which
            // must stay bound.
            if (texture != nullptr && bound != nullptr && bound->texEnv != nullptr && bound->texEnv->GetTexture() == texture)
                sheet.SetTexture(FastPropertyName(record.name), nullptr);
            if (texture != nullptr)
                GetRenderBufferManager().ReleaseTempBuffer(texture);
            m_TempRTs.erase_swap_back(m_TempRTs.begin() + index);
            break;
        }
        case kRenderCommandSetGlobalFloat:
        {
            const FloatRecord record = ReadRecord<FloatRecord>(data, offset);
            offset += sizeof(record);
            // Written to the context's sheet and not undone at the end, so the value is still
            // there for whatever uses the same context after this buffer. The vector, matrix and
            // texture cases work the same way.
            sheet.SetFloat(FastPropertyName(record.name), record.value);
            break;
        }
        case kRenderCommandSetGlobalVector:
        {
            const VectorRecord record = ReadRecord<VectorRecord>(data, offset);
            offset += sizeof(record);
            sheet.SetVector(FastPropertyName(record.name), Vector4f(record.value[0], record.value[1], record.value[2], record.value[3]));
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            const MatrixRecord record = ReadRecord<MatrixRecord>(data, offset);
            offset += sizeof(record);
            sheet.SetMatrix(FastPropertyName(record.name), ToMatrix(record.value));
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            const TextureRecord record = ReadRecord<TextureRecord>(data, offset);
            offset += sizeof(record);
            Texture* texture = Resolve<Texture>(record.target.instanceID);
            // If the texture can't be found, the name keeps its earlier binding. A target with no
            // type, name or object passes the check and binds null.
            if (GetAndCheckRT(record.target.type, record.target.nameID, "SetGlobalTexture", texture))
                sheet.SetTexture(FastPropertyName(record.name), texture);
            break;
        }
        default:
            LogRepeatingStringWithFlags(
                Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", code, previous, m_Name.c_str()),
                kLogScriptError);
            // The length of an unknown command can't be known, so the next code can't be located.
            // Moving to the end stops the loop, and the restoring steps below still run.
            offset = m_Buffer.GetSize();
            break;
        }
        // Reached after skipped commands too, since break leaves only the switch, so the message
        // names the last code read and not the last one that drew.
        previous = code;
    }

    // Targets are bound again only if a command changed them, which spares buffers that just draw
    // or set values a needless switch.
    if (targetsChanged)
        saved.RestoreTargets();
    Techne::g_GlobalAllowShaderStencil = saved.allowStencil;
    // Done without a condition, because draws set the world matrix without marking anything as
    // changed.
    saved.RestoreMatrices(device);
}
