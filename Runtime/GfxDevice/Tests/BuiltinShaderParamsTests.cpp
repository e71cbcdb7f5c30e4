/*
 * Checks the tables of built-in shader parameter names, the property names that build on them, and
 * the values the built-in parameters start with. Instance matrices, vectors, matrices and texture
 * environments have a table each, which maps names to indices; several names may share an index.
 * The tests on names run in a fixture that fills the tables first, while the last test looks only
 * at a fresh value store and needs no names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"

namespace
{
    struct Names : public ::testing::Test
    {
        // GoogleTest calls this before each test of the fixture, so the initialisation has to bear
        // being repeated in one process.
        void SetUp() override { InitializeBuiltinShaderParamNames(); }
    };
}

TEST_F(Names, LookupsFindNamesAndSynonymsExactly)
{
    enum Table { kInstance, kVector, kMatrix, kTexEnv };
    struct Case { Table table; const char* name; bool found; int index; };
    // Synonyms share an index: orlim_World2Shadow0 and _World2Shadow both give 5. A name belongs
    // to its own table only: glstate_matrix_mvp is instance matrix 0 but unknown among the
    // matrices. The other misses differ from a real name by case, a missing digit or an extra
    // letter.
    const Case kCases[] = {
        {kVector, "glstate_light2_position", true, 10},
        {kVector, "glstate_light3_spotDirection", true, 19},
        {kVector, "orlim_LightColor0", true, 0},
        {kVector, "orlim_lightcolor0", false, -1},
        {kVector, "orlim_LightColor", false, -1},
        {kVector, "orlim_LODFade", true, 58},
        {kVector, "_glesFrontMaterial.shininess", true, 168},
        {kVector, "_glesLightColor7", true, 179},
        {kVector, "orlim_SpecCube_TexelSize", true, 126},
        {kVector, "orlim_NHxRoughness_HDR", true, 146},
        {kMatrix, "orlim_World2Shadow0", true, 5},
        {kMatrix, "_World2Shadow", true, 5},
        {kMatrix, "orlim_World2Shadow3", true, 8},
        {kMatrix, "orlim_CameraInvProjection", true, 16},
        {kMatrix, "glstate_matrix_mvp", false, -1},
        {kInstance, "glstate_matrix_mvp", true, 0},
        {kInstance, "_glesNormalMatrix", true, 6},
        {kInstance, "orlim_MatrixV", false, -1},
        {kTexEnv, "grey", true, 4},
        {kTexEnv, "_PlanarReflectionTex2", true, 23},
        {kTexEnv, "whitee", false, -1},
    };
    for (const Case& c : kCases)
    {
        // Starts at the value expected of a miss, so a failed lookup may leave the index alone or
        // write -1.
        int index = -1;
        bool found = false;
        switch (c.table)
        {
        case kInstance: found = IsShaderInstanceMatrixParam(c.name, &index); break;
        case kVector: found = IsVectorBuiltinParam(c.name, &index); break;
        case kMatrix: found = IsMatrixBuiltinParam(c.name, &index); break;
        case kTexEnv: found = IsTexEnvBuiltinParam(c.name, &index); break;
        }
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        // Asked of each row, whatever its table, so the rows of the other tables also show that
        // their names are not taken for vectors.
        EXPECT_EQ(IsVectorBuiltinParam(c.name), c.table == kVector && c.found) << c.name;
    }
}

TEST_F(Names, EveryTableNameLooksUpToItsOwnIndex)
{
    struct Table { int count; const char* (*name)(int); bool (*lookup)(const char*, int*); };
    const Table kTables[] = {
        {kShaderInstanceMatCount, GetShaderInstanceMatrixParamName, IsShaderInstanceMatrixParam},
        {kShaderMatCount, GetBuiltinMatrixParamName, IsMatrixBuiltinParam},
        {kShaderVecCount, GetBuiltinVectorParamName, IsVectorBuiltinParam},
        {kShaderTexEnvCount, GetBuiltinTexEnvParamName, IsTexEnvBuiltinParam},
    };
    // The way from index to name and back must end where it began, so two entries of one table
    // cannot share a name: one of them would come back with the other's index.
    for (const Table& table : kTables)
        for (int i = 0; i < table.count; ++i)
        {
            int index = -1;
            EXPECT_TRUE(table.lookup(table.name(i), &index)) << table.name(i);
            EXPECT_EQ(index, i) << table.name(i);
        }
    // The round trip would still pass if a table were reordered; these lines tie names to fixed
    // indices. They also show which synonym is the table's own: index 5 answers _World2Shadow, not
    // orlim_World2Shadow0.
    EXPECT_STREQ(GetBuiltinVectorParamName(58), "orlim_LODFade");
    EXPECT_STREQ(GetBuiltinVectorParamName(36), "_ProjectionParams");
    EXPECT_STREQ(GetBuiltinMatrixParamName(5), "_World2Shadow");
}

TEST_F(Names, ArrayBaseNames)
{
    EXPECT_TRUE(IsBuiltinArrayName("orlim_LightAtten"));
    EXPECT_TRUE(IsBuiltinArrayName("orlim_CameraWorldClipPlanes"));
    // The base name counts only without an element number.
    EXPECT_FALSE(IsBuiltinArrayName("orlim_LightAtten0"));
    EXPECT_FALSE(IsBuiltinArrayName("orlim_SpotDirection"));
}

TEST_F(Names, OnlyPerInstanceMatricesFillTheIndices)
{
    BuiltinShaderParamIndices indices;
    // _Object2World is instance matrix 2, so GPU index 12, 4 rows and buffer 7 land in mat[2].
    EXPECT_TRUE(indices.CheckMatrixParam("_Object2World", 12, 4, 4, 7));
    EXPECT_EQ(indices.mat[2].gpuIndex, 12);
    EXPECT_EQ(indices.mat[2].rows, 4);
    EXPECT_EQ(indices.mat[2].cbID, 7);
    // Not a per-instance matrix: the call must refuse it and write no slot, which the loop below
    // confirms by finding -1 in the others.
    EXPECT_FALSE(indices.CheckMatrixParam("orlim_MatrixV", 3, 4, 4, 0));
    for (int i = 0; i < kShaderInstanceMatCount; ++i)
    {
        if (i != 2)
        {
            EXPECT_EQ(indices.mat[i].gpuIndex, -1) << i;
        }


    }
}

TEST_F(Names, PropertyNamesOfBuiltinsCarryTheTopBits)
{
    // An index of -1 marks a name that is no built-in; 0 would not do, as glstate_light0_diffuse
    // is vector 0.
    struct Case { const char* name; bool vector; bool matrix; bool texEnv; int index; };
    const Case kCases[] = {
        {"orlim_LODFade", true, false, false, 58},
        {"glstate_light0_diffuse", true, false, false, 0},
        {"orlim_MatrixVP", false, true, false, 2},
        {"bump", false, false, true, 7},
        {"_MainTex", false, false, false, -1},
    };
    for (const Case& c : kCases)
    {
        Techne::FastPropertyName name(c.name);
        EXPECT_EQ(name.IsBuiltinVector(), c.vector) << c.name;
        EXPECT_EQ(name.IsBuiltinMatrix(), c.matrix) << c.name;
        EXPECT_EQ(name.IsBuiltinTexEnv(), c.texEnv) << c.name;
        if (c.index >= 0)
        {
            EXPECT_EQ(name.BuiltinIndex(), c.index) << c.name;
        }
        else
        {
            EXPECT_FALSE(name.IsBuiltin()) << c.name;
            EXPECT_STREQ(name.GetName(), c.name);
        }
    }
    // Synonyms resolve to the table's own name.
    EXPECT_STREQ(Techne::FastPropertyName("glstate_light0_diffuse").GetName(), "orlim_LightColor0");
    EXPECT_EQ(Techne::FastPropertyName("_MainTex"), Techne::FastPropertyName("_MainTex"));
    EXPECT_NE(Techne::FastPropertyName("_MainTex"), Techne::FastPropertyName("_BumpMap"));
}

TEST(BuiltinShaderParamValues, StartZeroWithLightsAtOne)
{
    BuiltinShaderParamValues* values = new BuiltinShaderParamValues();
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        const Vector4f& v = values->GetVectorParam(i);
        // The eight light positions start at (1, 0, 0, 0), the other vectors at zero.
        const bool lightPosition = i >= kShaderVecLightPosition0 && i < kShaderVecLightPosition0 + 8;
        EXPECT_EQ(v.x, lightPosition ? 1.0f : 0.0f) << i;
        EXPECT_EQ(v.y + v.z + v.w, 0.0f) << i;
    }
    for (int i = 0; i < kShaderMatCount; ++i)
        for (float element : values->GetMatrixParam(i).m_Data)
            EXPECT_EQ(element, 0.0f) << i;
    for (int i = 0; i < kShaderTexEnvCount; ++i)
        EXPECT_FALSE(values->GetTexEnvParam(i).GetResolvedTextureID().IsValid()) << i;
    // Reached even after a failed check, because EXPECT carries on where ASSERT would return.
    delete values;
}
