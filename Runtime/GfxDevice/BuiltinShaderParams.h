#pragma once

// The uniforms the engine supplies to every shader, known by small fixed indices:
// per-instance matrices, matrices, vectors and texture environments. The names are
// the shaders' own; the value store lives in every device.

#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace Techne { class TexEnv; }

enum
{
    kShaderInstanceMatCount = 7,
    kShaderMatCount = 17,
    kShaderVecCount = 180,
    kShaderTexEnvCount = 24,
    kBuiltinArrayNameCount = 7,
};

enum BuiltinShaderInstanceMatrixParam
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV = 1,
    kShaderInstanceMatM = 2,
    kShaderInstanceMatInvM = 3,
    kShaderInstanceMatTransMV = 4,
    kShaderInstanceMatInvTransMV = 5,
    kShaderInstanceMatNormalMatrix = 6,
};

enum BuiltinShaderMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    kShaderMatWorldToShadow = 5,
    kShaderMatLightmapMatrix = 9,
    kShaderMatLightMatrix = 14,
};

enum BuiltinShaderVectorParam
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecLightModelAmbient = 32,
    kShaderVecWorldSpaceLightPos0 = 33,
    kShaderVecForwardLightColor = 34,
    kShaderVecProjectionParams = 36,
    kShaderVecLightPositionRange = 40,
    kShaderVecAmbient = 41,
    kShaderVecLightmapFade = 42,
    kShaderVecShadowOffsets0 = 43,
    kShaderVecLightShadowData = 47,
    kShaderVecLightShadowBias = 48,
    kShaderVecLightSplitsNear = 49,
    kShaderVecLightSplitsFar = 50,
    kShaderVecShadowSplitSpheres0 = 51,
    kShaderVecShadowSplitSqRadii = 55,
    kShaderVecShadowCascadeScales = 56,
    kShaderVecShadowFadeCenterAndType = 57,
    kShaderVecLODFade = 58,
    kShaderVecLightmapST = 59,
    kShaderVec4LightPosX0 = 73,
    kShaderVec4LightPosY0 = 74,
    kShaderVec4LightPosZ0 = 75,
    kShaderVec4LightAtten0 = 76,
    kShaderVecFogStart = 77,
    kShaderVecFogEnd = 78,
    kShaderVecFogDensity = 79,
    kShaderVecFogColor = 80,
    kShaderVecFogParams = 81,
    kShaderVecAmbientSky = 93,
    kShaderVecAmbientEquator = 94,
    kShaderVecAmbientGround = 95,
};

enum { kMaxSupportedVertexLights = 8 };

// Where a program keeps each per-instance matrix: uniform index (-1 unused), size
// and the constant buffer that holds it.
struct BuiltinShaderParamIndices
{
    struct MatrixParamData
    {
        int gpuIndex = -1;
        uint16_t rows = 0;
        uint16_t cols = 0;
        int cbID = -1;
    };

    MatrixParamData mat[kShaderInstanceMatCount];

    // True (and the entry filled) when the name is a per-instance matrix.
    bool CheckMatrixParam(const char* name, int index, int rowCount, int colCount, int cbID);
};

class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();
    ~BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(int index) const { return m_VectorParamValues[index]; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_MatrixParamValues[index]; }
    const Techne::TexEnv& GetTexEnvParam(int index) const { return *m_TexEnvParamValues[index]; }
    Vector4f& GetWritableVectorParam(int index) { return m_VectorParamValues[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index) { return m_MatrixParamValues[index]; }
    Techne::TexEnv& GetWritableTexEnvParam(int index) { return *m_TexEnvParamValues[index]; }
    void SetVectorParam(int index, const Vector4f& v) { m_VectorParamValues[index] = v; }
    void SetMatrixParam(int index, const Matrix4x4f& m) { m_MatrixParamValues[index] = m; }

private:
    BuiltinShaderParamValues(const BuiltinShaderParamValues&) = delete;
    BuiltinShaderParamValues& operator=(const BuiltinShaderParamValues&) = delete;

    Vector4f m_VectorParamValues[kShaderVecCount];
    Matrix4x4f m_MatrixParamValues[kShaderMatCount];
    // Texture environments are the shaders' type: the table comes from their store.
    Techne::TexEnv* m_TexEnvParamValues[kShaderTexEnvCount];
};

// Makes and frees the kShaderTexEnvCount texture environments of a device's value
// store, one block for all of them. The shaders set it at start-up, before any store is made.
struct BuiltinTexEnvStore
{
    void (*create)(Techne::TexEnv* (&table)[kShaderTexEnvCount]) = nullptr;
    void (*destroy)(Techne::TexEnv* (&table)[kShaderTexEnvCount]) = nullptr;
};

void SetBuiltinTexEnvStore(const BuiltinTexEnvStore& store);

void InitializeBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

bool IsShaderInstanceMatrixParam(const char* name, int* outIndex = nullptr);
bool IsVectorBuiltinParam(const char* name, int* outIndex = nullptr);
bool IsMatrixBuiltinParam(const char* name, int* outIndex = nullptr);
bool IsTexEnvBuiltinParam(const char* name, int* outIndex = nullptr);

// No range check: the index must be one of the table's.
const char* GetShaderInstanceMatrixParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinTexEnvParamName(int index);

bool IsBuiltinArrayName(const char* name);
