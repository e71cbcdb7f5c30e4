/*
 * Keeps shader property overrides as records pointing into one shared float array, and reads them
 * back by name. The Add methods append a record and its floats without looking for an earlier one
 * of that name; the Replace methods overwrite an existing record in place and append only when the
 * name is absent. Adding, replacing and appending leave the stored hash as it was, so ComputeHash
 * has to run after the last edit for GetHash to reflect it.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cstring>
#include "External/MurmurHash/MurmurHash2.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/LogAssert.h"

using Techne::FastPropertyName;

namespace
{
    const uint32_t kHashSeed = 0x9747B28C;
    const char* const kShapeMismatch = "The material property is different from already stored property.";

    bool IsLinear()
    {
        return GetActiveColorSpace() == kLinearColorSpace;
    }

    // Gives the form colours are kept in: linear values when the active colour space is linear,
    // the input unchanged otherwise. GetColor reverses this, so the two must stay in step.
    ColorRGBAf ToStored(const ColorRGBAf& color)
    {
        return IsLinear() ? GammaToLinearSpace(color) : color;
    }
}

uint32_t MaterialPropertyBlock::s_ZeroHash = MurmurHash2A(nullptr, 0, kHashSeed);

MaterialPropertyBlock::MaterialPropertyBlock(MemLabelId label)
    : m_Properties(label)
    , m_Buffer(label)
    , m_Hash(s_ZeroHash)
    , m_RefCount(1)
{
}

// The hash starts as that of an empty block even when the viewed values are not empty, until
// ComputeHash runs.
MaterialPropertyBlock::MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values, size_t valueCount)
    : m_Properties(properties, propertyCount, kMemShader)
    , m_Buffer(values, valueCount, kMemShader)
    , m_Hash(s_ZeroHash)
    , m_RefCount(1)
{
}

// The reference count is not copied: it counts the holders of this object, which stay the same
// when its contents change.
MaterialPropertyBlock& MaterialPropertyBlock::operator=(const MaterialPropertyBlock& other)
{
    if (this == &other)
        return *this;
    m_Properties = other.m_Properties;
    m_Buffer = other.m_Buffer;
    m_Hash = other.m_Hash;
    return *this;
}

MaterialPropertyBlock* MaterialPropertyBlock::CreateForScripting()
{
    return ORLIM_NEW(MaterialPropertyBlock, kMemShader)(kMemShader);
}

void MaterialPropertyBlock::ReleaseFromScripting()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The step is atomic, so only one of several releasing threads can see that value
    // and delete.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        MaterialPropertyBlock* self = this;
        ORLIM_DELETE(self, kMemShader);
    }
}

// The data must not point into this block's own buffer, which may move when it grows.
void MaterialPropertyBlock::AddProperty(FastPropertyName name, const float* data, uint8_t rows, uint8_t cols, int count)
{
    const size_t floats = size_t(rows) * cols * size_t(count);
    Property property;
    property.nameIndex = name.index;
    property.rows = rows;
    property.cols = cols;
    property.texDim = 0;
    property.arraySize = count;
    // Offsets count floats, not bytes, and are taken before the buffer grows. In an empty block a
    // float gets offset 0 and a matrix added next gets offset 1, leaving 17 floats in the buffer.
    property.offset = int32_t(m_Buffer.size());
    // Records grow by doubling; values to exactly what they hold.
    m_Properties.push_back(property);
    const size_t start = m_Buffer.size();
    m_Buffer.resize_uninitialized(start + floats);
    std::memcpy(m_Buffer.data() + start, data, floats * sizeof(float));
}

void MaterialPropertyBlock::AddPropertyFloat(FastPropertyName name, float value)
{
    AddProperty(name, &value, 1, 1, 1);
}

void MaterialPropertyBlock::AddPropertyVector(FastPropertyName name, const Vector4f& value)
{
    AddProperty(name, value.GetPtr(), 1, 4, 1);
}

void MaterialPropertyBlock::AddPropertyColor(FastPropertyName name, const ColorRGBAf& value)
{
    const ColorRGBAf stored = ToStored(value);
    AddProperty(name, stored.GetPtr(), 1, 4, 1);
}

void MaterialPropertyBlock::AddPropertyMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    AddProperty(name, value.GetPtr(), 4, 4, 1);
}

// A texture ID travels through the float buffer as raw bits in two slots, giving a record of one
// row, one column and array size 2. The slots are only ever copied as bytes, not used as numbers.
// AddProperty sets texDim to 0, so the dimension is written afterwards on the record just added.
void MaterialPropertyBlock::AddPropertyTexture(FastPropertyName name, TextureDimension dim, TextureID id)
{
    float slots[2];
    std::memcpy(slots, &id.m_ID, sizeof(slots));
    AddProperty(name, slots, 1, 1, 2);
    m_Properties.back().texDim = uint8_t(dim);
}

// Callers tell the two null results apart by outIndex: -1 means the name is absent and may be
// added, while an index with a null pointer means the shape differs and the stored value must
// stay. The pointer holds only until the buffer next grows.
float* MaterialPropertyBlock::FindForReplace(FastPropertyName name, uint8_t rows, uint8_t cols, int count, int& outIndex)
{
    outIndex = GetPropertyIndex(name);
    if (outIndex < 0)
        return nullptr;
    const Property& property = m_Properties[outIndex];
    if (property.rows != rows || property.cols != cols || property.arraySize != count)
    {
        ErrorString(kShapeMismatch);
        return nullptr;
    }
    return m_Buffer.data() + property.offset;
}

// A stored shape is never changed: writing a 4x4 matrix over a name held as a 1x4 vector logs the
// error and leaves the vector as it was.
void MaterialPropertyBlock::ReplaceWhole(FastPropertyName name, const float* data, uint8_t rows, uint8_t cols, int count)
{
    int index;
    float* values = FindForReplace(name, rows, cols, count, index);
    if (index < 0)
        AddProperty(name, data, rows, cols, count);
    else if (values != nullptr)
        std::memcpy(values, data, size_t(rows) * cols * count * sizeof(float));
}

void MaterialPropertyBlock::ReplacePropertyVector(FastPropertyName name, const Vector4f& value)
{
    ReplaceWhole(name, value.GetPtr(), 1, 4, 1);
}

void MaterialPropertyBlock::ReplacePropertyColor(FastPropertyName name, const ColorRGBAf& value)
{
    const ColorRGBAf stored = ToStored(value);
    ReplaceWhole(name, stored.GetPtr(), 1, 4, 1);
}

void MaterialPropertyBlock::ReplacePropertyMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    ReplaceWhole(name, value.GetPtr(), 4, 4, 1);
}

void MaterialPropertyBlock::ReplacePropertyTexture(FastPropertyName name, TextureDimension dim, TextureID id)
{
    int index;
    float* values = FindForReplace(name, 1, 1, 2, index);
    if (index < 0)
    {
        AddPropertyTexture(name, dim, id);
        return;
    }
    if (values == nullptr)
        return;
    std::memcpy(values, &id.m_ID, sizeof(id.m_ID));
    m_Properties[index].texDim = uint8_t(dim);
}

// Writes one component and keeps its neighbours. The component must be below cols, and cols at
// most 4, the size of the local array; neither is checked.
void MaterialPropertyBlock::ReplacePartialFloatProperty(FastPropertyName name, float value, uint8_t cols, uint8_t component)
{
    int index;
    float* values = FindForReplace(name, 1, cols, 1, index);
    if (index >= 0)
    {
        if (values != nullptr)
            values[component] = value;
        return;
    }
    // Components not given start at zero: setting component 2 of an absent four-column property
    // stores 0, 0, value, 0.
    float data[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    data[component] = value;
    AddProperty(name, data, 1, cols, 1);
}

void MaterialPropertyBlock::ReplacePartialFloatColorProperty(FastPropertyName name, float value, uint8_t cols, uint8_t component)
{
    // Animated colours convert each component alike, alpha included.
    ReplacePartialFloatProperty(name, IsLinear() ? GammaToLinearSpace(value) : value, cols, component);
}

void MaterialPropertyBlock::ReplacePropertyFloat(FastPropertyName name, float value)
{
    ReplacePartialFloatProperty(name, value, 1, 0);
}

int MaterialPropertyBlock::GetPropertyIndex(FastPropertyName name) const
{
    for (size_t i = 0; i < m_Properties.size(); ++i)
        if (m_Properties[i].nameIndex == name.index)
            return int(i);
    return -1;
}

// A record with the right name but other rows or columns is passed over and the scan goes on. The
// last argument, the array size, is not compared.
const float* MaterialPropertyBlock::Find(FastPropertyName name, int rows, int cols, int) const
{
    for (const Property& property : m_Properties)
        if (property.nameIndex == name.index && property.rows == rows && property.cols == cols)
            return m_Buffer.data() + property.offset;
    return nullptr;
}

const Vector4f* MaterialPropertyBlock::FindVector(FastPropertyName name) const
{
    return reinterpret_cast<const Vector4f*>(Find(name, 1, 4, 1));
}

const Matrix4x4f* MaterialPropertyBlock::FindMatrix(FastPropertyName name) const
{
    return reinterpret_cast<const Matrix4x4f*>(Find(name, 4, 4, 1));
}

TextureID MaterialPropertyBlock::FindTexture(FastPropertyName name) const
{
    // A non-zero texDim is what marks a record as a texture, so number records of the same name
    // are skipped.
    for (const Property& property : m_Properties)
        if (property.nameIndex == name.index && property.texDim != 0)
        {
            TextureID id;
            std::memcpy(&id.m_ID, m_Buffer.data() + property.offset, sizeof(id.m_ID));
            return id;
        }
    return TextureID();
}

// When nothing matches, outColor is left untouched. A record added as a plain vector has the same
// 1x4 shape and is converted too.
bool MaterialPropertyBlock::GetColor(FastPropertyName name, ColorRGBAf& outColor) const
{
    const float* values = Find(name, 1, 4, 1);
    if (values == nullptr)
        return false;
    const ColorRGBAf stored(values[0], values[1], values[2], values[3]);
    outColor = IsLinear() ? LinearToGammaSpace(stored) : stored;
    return true;
}

// Only the float values are hashed; names, shapes and offsets do not enter into it.
uint32_t MaterialPropertyBlock::ComputeHash()
{
    m_Hash = MurmurHash2A(m_Buffer.data(), int(m_Buffer.size() * sizeof(float)), kHashSeed);
    return m_Hash;
}

void MaterialPropertyBlock::Append(const MaterialPropertyBlock& other)
{
    const int32_t floatCount = int32_t(m_Buffer.size());
    const size_t recordCount = m_Properties.size();
    m_Properties.resize_uninitialized(recordCount + other.m_Properties.size());
    for (size_t i = 0; i < other.m_Properties.size(); ++i)
    {
        m_Properties[recordCount + i] = other.m_Properties[i];
        // The other block's offsets count from its own first float, so they move up by what this
        // buffer already held: with 5 floats here, its offset 4 becomes 9.
        m_Properties[recordCount + i].offset += floatCount;
    }
    const size_t newSize = m_Buffer.size() + other.m_Buffer.size();
    // Reserving at least double keeps repeated appends from reallocating each time. From a
    // capacity of 16, a need for 20 reserves 32, while a need for 40 reserves 40.
    if (newSize > m_Buffer.capacity())
        m_Buffer.reserve(newSize > m_Buffer.capacity() * 2 ? newSize : m_Buffer.capacity() * 2);
    m_Buffer.resize_uninitialized(newSize);
    if (!other.m_Buffer.empty())
        std::memcpy(m_Buffer.data() + floatCount, other.m_Buffer.data(), other.m_Buffer.size() * sizeof(float));
}

void MaterialPropertyBlock::Clear()
{
    m_Properties.resize_uninitialized(0);
    m_Buffer.resize_uninitialized(0);
    m_Hash = s_ZeroHash;
}
