/*
 * Collects the inputs a GPU program declares and later writes their current values into one flat
 * block. The Add methods append to per-kind lists and, for the kinds that carry values, raise
 * m_ValuesSize by the slot size PrepareValues will write, so the two must change together. Adding
 * uniforms, textures or constant buffers also marks the object changed. MakeReady then sorts the
 * uniform lists by name and rebuilds the name index that FindParam reads. PrepareValues writes
 * global uniforms, constant buffer uniforms, textures and buffers in that order, and a reader of
 * the block has to walk it the same way.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Utilities/LogAssert.h"

// Starts as new rather than changed, so MakeReady on an object without parameters goes straight to
// ready with no sorting.
GpuProgramParameters::GpuProgramParameters()
    : m_ValueParams(kMemDynamicArray)
    , m_NamedParams(kMemDynamicArray)
    , m_BufferParams(kMemDynamicArray)
    , m_ImageParams(kMemDynamicArray)
    , m_ValuesSize(0)
    , m_Status(kStatusNew)
{
}

GpuProgramParameters::~GpuProgramParameters() = default;

// An index outside the existing constant buffers, such as -1, selects the global list. A constant
// buffer must therefore be added before its members, or they end up among the globals.
GpuProgramParameters::ValueParameterArray& GpuProgramParameters::ListFor(int cbIndex)
{
    if (cbIndex >= 0 && cbIndex < static_cast<int>(m_ConstantBuffers.size()))
        return m_ConstantBuffers[cbIndex].m_ValueParams;
    return m_ValueParams;
}

// Reports the name and its slot size to the shader's set. A null set is allowed and means nobody
// collects names; the parameter itself is already stored by then.
void GpuProgramParameters::NoteName(const Techne::FastPropertyName& name, int bytes, PropertyNamesSet* outNames)
{
    if (outNames != nullptr)
        outNames->Add(name.index, size_t(bytes));
}

// The slot is a full 16 bytes whatever dim is. A dim of 1 is remembered in m_ColCount and later
// makes PrepareValueList look up a float instead of a vector.
void GpuProgramParameters::AddVectorParam(int index, ShaderParamType type, int dim, const char* nameStr, int cbIndex,
                                          PropertyNamesSet* outNames)
{
    ValueParameter param;
    param.m_Name.Init(nameStr);
    param.m_Index = index;
    param.m_Type = type;
    param.m_ColCount = static_cast<uint8_t>(dim);
    ListFor(cbIndex).push_back(param);
    m_ValuesSize += kVectorValueSize;
    m_Status = kStatusChanged;
    NoteName(param.m_Name, kVectorValueSize, outNames);
}

// A matrix recognised as built-in is recorded in m_BuiltinParams alone: it takes no slot in the
// flat block, is not reported to outNames and leaves the status untouched. Other matrices go to
// the list cbIndex selects.
void GpuProgramParameters::AddMatrixParam(int index, ShaderParamType type, const char* nameStr, int rowCount, int colCount,
                                          int cbIndex, PropertyNamesSet* outNames)
{
    int cbDescriptor = 0;
    if (cbIndex >= 0 && cbIndex < static_cast<int>(m_ConstantBuffers.size()))
    {
        const ConstantBuffer& cb = m_ConstantBuffers[cbIndex];
        // Packs the buffer's size above bit 16 and its name index below: size 256 with name index
        // 5 gives 0x01000005. A matrix outside any constant buffer passes 0.
        cbDescriptor = static_cast<int>((static_cast<uint32_t>(cb.m_Size) << 16) | static_cast<uint32_t>(cb.m_Name.index));
    }
    // The per-object matrices are the device's own: it sets them at every draw.
    if (m_BuiltinParams.CheckMatrixParam(nameStr, index, rowCount, colCount, cbDescriptor))
        return;
    ValueParameter param;
    param.m_Name.Init(nameStr);
    param.m_Index = index;
    param.m_Type = type;
    param.m_RowCount = static_cast<uint8_t>(rowCount);
    param.m_ColCount = static_cast<uint8_t>(colCount);
    param.m_IsMatrix = true;
    ListFor(cbIndex).push_back(param);
    m_ValuesSize += kMatrixValueSize;
    m_Status = kStatusChanged;
    NoteName(param.m_Name, kMatrixValueSize, outNames);
}

void GpuProgramParameters::AddTextureParam(int index, int samplerIndex, const char* nameStr, TextureDimension dim,
                                           PropertyNamesSet* outNames)
{
    TextureParameter param;
    param.m_Name.Init(nameStr);
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_Dim = dim;
    m_TextureParams.push_back(param);
    m_ValuesSize += kTextureValueSize;
    m_Status = kStatusChanged;
    NoteName(param.m_Name, kTextureValueSize, outNames);
}

// The list position equals the buffer index, so adding index 2 to an empty list creates three
// entries and 24 bytes of slots. Adding the same index again overwrites the entry without growing
// the size. The status stays as it is because the name index does not cover buffers.
void GpuProgramParameters::AddBufferParam(int index, const char* nameStr, PropertyNamesSet* outNames, int value)
{
    // A negative index would skip the growing loop below and then address memory before the list.
    if (index < 0)
    {
        ErrorString("GpuProgramParameters: negative buffer index");
        return;
    }
    while (static_cast<int>(m_BufferParams.size()) <= index)
    {
        BufferParameter empty;
        // Fills the gap below the requested index. A gap entry still takes its 8 bytes in
        // PrepareValues, which is why the size grows here and not once per call.
        empty.m_Index = 0;
        empty.m_Value = -1;
        m_BufferParams.push_back(empty);
        m_ValuesSize += kBufferValueSize;
    }
    BufferParameter& param = m_BufferParams[index];
    param.m_Name.Init(nameStr);
    param.m_Index = index;
    param.m_Value = value;
    NoteName(param.m_Name, kBufferValueSize, outNames);
}

// Leaves the size and status alone, as images have no slot in the flat block and no entry in the
// name index.
void GpuProgramParameters::AddImageParam(int unit, const char* nameStr)
{
    ImageParameter param;
    param.m_Name.Init(nameStr);
    param.m_Unit = unit;
    m_ImageParams.push_back(param);
}

// Takes a parameter that is already filled in and puts it in the global list. Unlike
// AddMatrixParam, it does not test for built-in matrices and reports no name.
void GpuProgramParameters::AddValueParam(const ValueParameter& param)
{
    m_ValueParams.push_back(param);
    // As much as PrepareValues writes for it: a matrix or an array goes as the count and a
    // whole matrix, anything else as one vector, so the flat buffer is never overrun.
    m_ValuesSize += param.m_IsMatrix || param.m_ArraySize > 1 ? kMatrixValueSize : kVectorValueSize;
    m_Status = kStatusChanged;
}

void GpuProgramParameters::AddTextureParam(const TextureParameter& param)
{
    m_TextureParams.push_back(param);
    m_ValuesSize += kTextureValueSize;
    m_Status = kStatusChanged;
}

// Returns the position to pass as cbIndex. It stays valid because buffers are only appended and
// MakeReady sorts their contents, not the buffers themselves. The declared size does not count
// towards m_ValuesSize; the members add their own slots.
int GpuProgramParameters::AddConstantBuffer(const char* nameStr, int size, int bindIndex)
{
    ConstantBuffer cb;
    cb.m_Name.Init(nameStr);
    cb.m_Size = size;
    cb.m_BindIndex = bindIndex;
    m_ConstantBuffers.push_back(cb);
    m_Status = kStatusChanged;
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

namespace
{
    // Orders by the number of the interned name, not alphabetically.
    bool NameLess(const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b)
    {
        return a.m_Name.index < b.m_Name.index;
    }
}

// Sorting moves parameters in place, so pointers obtained from FindParam before a rebuild may
// afterwards refer to a different parameter.
void GpuProgramParameters::MakeReady()
{
    if (m_Status == kStatusChanged)
    {
        m_NamedParams.clear();
        // The sort has to come before the index is filled, since the index stores positions in the
        // sorted list.
        std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), NameLess);
        for (size_t i = 0; i < m_ValueParams.size(); ++i)
            m_NamedParams.push_back({m_ValueParams[i].m_Name.index, -1, static_cast<int16_t>(i)});
        for (size_t c = 0; c < m_ConstantBuffers.size(); ++c)
        {
            ValueParameterArray& params = m_ConstantBuffers[c].m_ValueParams;
            std::stable_sort(params.begin(), params.end(), NameLess);
            for (size_t i = 0; i < params.size(); ++i)
                m_NamedParams.push_back({params[i].m_Name.index, static_cast<int16_t>(c), static_cast<int16_t>(i)});
        }
        // Globals were pushed first and constant buffers in order, and a stable sort keeps that
        // among equal names. A name present both globally and in buffer 0 is thus found as the
        // global one.
        std::stable_sort(m_NamedParams.begin(), m_NamedParams.end(),
                         [](const NameToValueIndex& a, const NameToValueIndex& b) { return a.m_Name < b.m_Name; });
    }
    m_Status = kStatusReady;
}

const GpuProgramParameters::ValueParameterArray& GpuProgramParameters::GetValueParams()
{
    if (m_Status == kStatusChanged)
        MakeReady();
    return m_ValueParams;
}

// Parameters added since the last MakeReady are not found yet; older entries still point to the
// right place because adding appends. outCBIndex is written on success only, with -1 for a global
// parameter.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindParam(const Techne::FastPropertyName& name, int* outCBIndex) const
{
    for (const NameToValueIndex& entry : m_NamedParams)
    {
        if (entry.m_Name != name.index)
            continue;
        const ValueParameterArray& list = entry.m_CBIndex < 0 ? m_ValueParams : m_ConstantBuffers[entry.m_CBIndex].m_ValueParams;
        if (entry.m_ValueIndex < 0 || entry.m_ValueIndex >= static_cast<int>(list.size()))
            return nullptr;
        if (outCBIndex != nullptr)
            *outCBIndex = entry.m_CBIndex;
        return &list[entry.m_ValueIndex];
    }
    return nullptr;
}

// Both name and dimension must match, so one property name can serve textures of different
// dimensions. This reads the list directly and needs no MakeReady.
const GpuProgramParameters::TextureParameter* GpuProgramParameters::FindTextureParam(const Techne::FastPropertyName& name,
                                                                                     TextureDimension dim) const
{
    for (const TextureParameter& param : m_TextureParams)
        if (param.m_Name == name && param.m_Dim == dim)
            return &param;
    return nullptr;
}

namespace
{
    // Writes one list from dest onwards and returns the position after it. The branches must
    // advance by the same sizes the Add methods counted.
    uint8_t* PrepareValueList(const GpuProgramParameters::ValueParameterArray& params, const Techne::PropertySheet* sheet,
                              const Techne::ShaderPassContext& context, uint8_t* dest, const uint8_t* start, GfxPatchInfo* patches)
    {
        const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
        ShaderPropertyLocation location = kShaderPropertyLocal;
        // The location matters only for registering patches, so it is not requested when nothing
        // is being recorded.
        ShaderPropertyLocation* where = patches != nullptr ? &location : nullptr;
        for (const GpuProgramParameters::ValueParameter& param : params)
        {
            if (param.m_IsMatrix || param.m_ArraySize > 1)
            {
                // The count of 16 floats precedes the 64 bytes of matrix, so the patch below has
                // to target the position after the count. The 68-byte slot also leaves later slots
                // merely 4-aligned, hence the memcpy calls.
                const int32_t count = 16;
                std::memcpy(dest, &count, sizeof(count));
                const Matrix4x4f* value = lookup.getMatrix(sheet, context, param.m_Name, where);
                std::memcpy(dest + sizeof(count), value->GetPtr(), 64);
                if (patches != nullptr)
                    patches->AddPatchIfNeeded(GfxPatchInfo::kMatrix, param.m_Name, location, value, dest + sizeof(count), start);
                dest += GpuProgramParameters::kMatrixValueSize;
            }
            else if (param.m_ColCount == 1)
            {
                const float* found = lookup.getFloat(sheet, context, param.m_Name, where);
                // Pads the float to a whole vector slot: 0.5 is stored as 0.5, 0, 0, 0.
                const float value[4] = {*found, 0.0f, 0.0f, 0.0f};
                std::memcpy(dest, value, sizeof(value));
                // The patch receives the looked-up pointer, not the local padded copy, which is
                // gone after this iteration.
                if (patches != nullptr)
                    patches->AddPatchIfNeeded(GfxPatchInfo::kFloat, param.m_Name, location, found, dest, start);
                dest += GpuProgramParameters::kVectorValueSize;
            }
            else
            {
                const Vector4f* found = lookup.getVector(sheet, context, param.m_Name, where);
                std::memcpy(dest, found, 16);
                if (patches != nullptr)
                    patches->AddPatchIfNeeded(GfxPatchInfo::kVector, param.m_Name, location, found, dest, start);
                dest += GpuProgramParameters::kVectorValueSize;
            }
        }
        return dest;
    }
}

// With one float, one matrix, one texture and one buffer this writes 16 + 68 + 16 + 8 = 108 bytes,
// matching GetValuesSize(). When patches is given, recordingStart must be the start of the same
// memory dest points into. missingTexture is only ever set to true, so the caller clears it
// beforehand.
uint8_t* GpuProgramParameters::PrepareValues(const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context, uint8_t* dest,
                                             const uint8_t* recordingStart, GfxPatchInfo* patches, bool* missingTexture)
{
    // Must happen before the first write, because sorting decides which slot a uniform gets.
    if (m_Status == kStatusChanged)
        MakeReady();
    dest = PrepareValueList(m_ValueParams, sheet, context, dest, recordingStart, patches);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        dest = PrepareValueList(buffer.m_ValueParams, sheet, context, dest, recordingStart, patches);
    const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
    for (const TextureParameter& param : m_TextureParams)
    {
        TexEnvData data;
        if (patches != nullptr)
        {
            // The stream's value slots are only 4-aligned: filled here, patched at the slot.
            if (!patches->AddPatchableTexEnvAt(param.m_Name, param.m_Dim, &data, nullptr, dest - recordingStart, sheet, context) &&
                missingTexture != nullptr)
                *missingTexture = true;
        }
        else
            lookup.prepareTexture(sheet, context, param.m_Name, param.m_Dim, &data);
        std::memcpy(dest, &data, kTextureValueSize);
        dest += kTextureValueSize;
    }
    ShaderPropertyLocation location = kShaderPropertyLocal;
    for (const BufferParameter& param : m_BufferParams)
    {
        const ComputeBufferID* id = lookup.getComputeBuffer(sheet, context, param.m_Name, patches != nullptr ? &location : nullptr);
        // Stores the buffer's ID, while the patch below keeps the property's name and location so
        // the slot can be refreshed.
        std::memcpy(dest, &id->m_ID, kBufferValueSize);
        if (patches != nullptr)
            patches->AddPatchIfNeeded(GfxPatchInfo::kBuffer, param.m_Name, location, id, dest, recordingStart);
        dest += kBufferValueSize;
    }
    return dest;
}
