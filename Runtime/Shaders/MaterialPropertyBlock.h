#pragma once

// Per-draw overrides of shader properties beside a material's own values: a flat,
// ordered list of fixed-size records over one float buffer, so that it can be copied
// byte for byte into command streams and viewed there again without allocating.
// Lookups scan from the first record; the device applies records in order, so the
// last of several records of one name is the one the GPU sees.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

class MaterialPropertyBlock
{
public:
    struct Property
    {
        int32_t nameIndex;
        uint8_t rows;
        uint8_t cols;
        uint8_t texDim;
        int32_t arraySize;
        int32_t offset;
    };

    static uint32_t s_ZeroHash;

    explicit MaterialPropertyBlock(MemLabelId label = kMemShader);
    // A block viewing records and values it does not own (a command stream's).
    MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values, size_t valueCount);
    MaterialPropertyBlock(const MaterialPropertyBlock& other) = delete;
    MaterialPropertyBlock& operator=(const MaterialPropertyBlock& other);

    // A block for a script holder starts with one reference; the last release frees it.
    static MaterialPropertyBlock* CreateForScripting();
    void RetainFromScripting() { m_RefCount.fetch_add(1); }
    void ReleaseFromScripting();

    void AddProperty(Techne::FastPropertyName name, const float* data, uint8_t rows, uint8_t cols, int count);
    void AddPropertyFloat(Techne::FastPropertyName name, float value);
    void AddPropertyVector(Techne::FastPropertyName name, const Vector4f& value);
    void AddPropertyColor(Techne::FastPropertyName name, const ColorRGBAf& value);
    void AddPropertyMatrix(Techne::FastPropertyName name, const Matrix4x4f& value);
    void AddPropertyTexture(Techne::FastPropertyName name, TextureDimension dim, TextureID id);

    void ReplacePropertyFloat(Techne::FastPropertyName name, float value);
    void ReplacePropertyVector(Techne::FastPropertyName name, const Vector4f& value);
    void ReplacePropertyColor(Techne::FastPropertyName name, const ColorRGBAf& value);
    void ReplacePropertyMatrix(Techne::FastPropertyName name, const Matrix4x4f& value);
    void ReplacePropertyTexture(Techne::FastPropertyName name, TextureDimension dim, TextureID id);
    void ReplacePartialFloatProperty(Techne::FastPropertyName name, float value, uint8_t cols, uint8_t component);
    void ReplacePartialFloatColorProperty(Techne::FastPropertyName name, float value, uint8_t cols, uint8_t component);

    int GetPropertyIndex(Techne::FastPropertyName name) const;
    const float* Find(Techne::FastPropertyName name, int rows, int cols, int count) const;
    const float* FindFloat(Techne::FastPropertyName name) const { return Find(name, 1, 1, 1); }
    const Vector4f* FindVector(Techne::FastPropertyName name) const;
    const Matrix4x4f* FindMatrix(Techne::FastPropertyName name) const;
    TextureID FindTexture(Techne::FastPropertyName name) const;
    bool GetColor(Techne::FastPropertyName name, ColorRGBAf& outColor) const;

    uint32_t ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    void Append(const MaterialPropertyBlock& other);
    void Clear();

    bool IsEmpty() const { return m_Properties.empty(); }
    const Property* GetPropertiesBegin() const { return m_Properties.begin(); }
    const Property* GetPropertiesEnd() const { return m_Properties.end(); }
    size_t GetPropertyCount() const { return m_Properties.size(); }
    const float* GetBufferBegin() const { return m_Buffer.begin(); }
    // For writers that fill a layout they added themselves, value by value in place.
    float* GetWritableBuffer() { return m_Buffer.begin(); }
    size_t GetBufferSize() const { return m_Buffer.size(); }
    size_t GetPropertyCapacity() const { return m_Properties.capacity(); }
    size_t GetBufferCapacity() const { return m_Buffer.capacity(); }

private:
    // The record's floats, or null when the name is absent; logs when its shape differs.
    float* FindForReplace(Techne::FastPropertyName name, uint8_t rows, uint8_t cols, int count, int& outIndex);
    void ReplaceWhole(Techne::FastPropertyName name, const float* data, uint8_t rows, uint8_t cols, int count);

    dynamic_array<Property> m_Properties;
    dynamic_array<float> m_Buffer;
    uint32_t m_Hash;
    std::atomic<int> m_RefCount;
};
