#pragma once

// The reflected inputs of one GPU program, each tied to a shader property: uniforms
// (globally or in constant buffers), textures and buffers, with the size of the flat
// value block that gathering their values fills.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

struct PropertyNamesSet;
class GfxPatchInfo;

enum ShaderParamType
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
};

namespace Techne { class PropertySheet; struct ShaderPassContext; }

class GpuProgramParameters
{
public:
    enum
    {
        kVectorValueSize = 16,
        kMatrixValueSize = 68,  // a 4-byte count, then 64 bytes of matrix
        kTextureValueSize = 16,
        kBufferValueSize = 8,
    };

    enum Status
    {
        kStatusNew = 0,
        kStatusChanged = 1,
        kStatusReady = 2,
    };

    struct ValueParameter
    {
        Techne::FastPropertyName m_Name;
        int m_Index = 0;
        int m_ArraySize = 1;
        ShaderParamType m_Type = kShaderParamFloat;
        uint8_t m_RowCount = 1;
        uint8_t m_ColCount = 1;
        bool m_IsMatrix = false;
    };

    struct TextureParameter
    {
        Techne::FastPropertyName m_Name;
        int m_Index = 0;
        int m_SamplerIndex = 0;
        TextureDimension m_Dim = kTexDimNone;
    };

    struct BufferParameter
    {
        Techne::FastPropertyName m_Name;
        int m_Index = 0;
        int m_Value = -1;
    };

    // An image a shader reads or writes through an image unit; no value goes with it.
    struct ImageParameter
    {
        Techne::FastPropertyName m_Name;
        int m_Unit = 0;
    };

    struct NameToValueIndex
    {
        int m_Name;
        int16_t m_CBIndex;      // -1 for the global list
        int16_t m_ValueIndex;
    };

    typedef dynamic_array<ValueParameter> ValueParameterArray;

    struct ConstantBuffer
    {
        Techne::FastPropertyName m_Name;
        ValueParameterArray m_ValueParams;
        int m_Size = 0;
        int m_BindIndex = 0;
    };

    GpuProgramParameters();
    ~GpuProgramParameters();

    void AddVectorParam(int index, ShaderParamType type, int dim, const char* nameStr, int cbIndex, PropertyNamesSet* outNames);
    void AddMatrixParam(int index, ShaderParamType type, const char* nameStr, int rowCount, int colCount, int cbIndex,
                        PropertyNamesSet* outNames);
    void AddTextureParam(int index, int samplerIndex, const char* nameStr, TextureDimension dim, PropertyNamesSet* outNames);
    void AddBufferParam(int index, const char* nameStr, PropertyNamesSet* outNames, int value);
    void AddImageParam(int unit, const char* nameStr);
    void AddValueParam(const ValueParameter& param);
    void AddTextureParam(const TextureParameter& param);
    // A constant buffer the Add operations can then fill by its index.
    int AddConstantBuffer(const char* nameStr, int size, int bindIndex);

    void MakeReady();
    // Gathers every parameter's value for a draw (material sheet, global values, built-ins)
    // into the flat buffer the device uploads, GetValuesSize() bytes; returns its end.
    // While a display list is recorded, values that must be refreshed at each call are
    // registered in patches (offsets from recordingStart), and a texture property found
    // nowhere sets missingTexture.
    uint8_t* PrepareValues(const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context, uint8_t* dest,
                           const uint8_t* recordingStart = nullptr, GfxPatchInfo* patches = nullptr, bool* missingTexture = nullptr);
    const ValueParameterArray& GetValueParams();
    // Searches the name index as it stands; does not make the parameters ready.
    const ValueParameter* FindParam(const Techne::FastPropertyName& name, int* outCBIndex) const;
    const TextureParameter* FindTextureParam(const Techne::FastPropertyName& name, TextureDimension dim) const;

    const std::vector<TextureParameter, LabelledAllocator<TextureParameter, kMemShaderId> >& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<ImageParameter>& GetImageParams() const { return m_ImageParams; }
    const std::vector<ConstantBuffer, LabelledAllocator<ConstantBuffer, kMemShaderId> >& GetConstantBuffers() const { return m_ConstantBuffers; }
    const dynamic_array<NameToValueIndex>& GetNameIndex() const { return m_NamedParams; }
    const BuiltinShaderParamIndices& GetBuiltinParams() const { return m_BuiltinParams; }
    int GetValuesSize() const { return m_ValuesSize; }
    Status GetStatus() const { return m_Status; }
    std::vector<int, LabelledAllocator<int, kMemShaderId> >& GetAtomicCounterBuffers() { return m_AtomicCounterBuffers; }

private:
    GpuProgramParameters(const GpuProgramParameters&) = delete;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = delete;

    ValueParameterArray& ListFor(int cbIndex);
    void NoteName(const Techne::FastPropertyName& name, int bytes, PropertyNamesSet* outNames);

    ValueParameterArray m_ValueParams;
    dynamic_array<NameToValueIndex> m_NamedParams;
    std::vector<TextureParameter, LabelledAllocator<TextureParameter, kMemShaderId> > m_TextureParams;
    dynamic_array<BufferParameter> m_BufferParams;
    dynamic_array<ImageParameter> m_ImageParams;
    std::vector<ConstantBuffer, LabelledAllocator<ConstantBuffer, kMemShaderId> > m_ConstantBuffers;
    std::vector<int, LabelledAllocator<int, kMemShaderId> > m_AtomicCounterBuffers;
    BuiltinShaderParamIndices m_BuiltinParams;
    int m_ValuesSize;
    Status m_Status;
};
