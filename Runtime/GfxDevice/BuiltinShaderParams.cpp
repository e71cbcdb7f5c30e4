/*
 * Translates the names of built-in shader parameters into table indices and back, and sets up the
 * values those indices address. Name lookups search sorted lists that also hold synonyms, and find
 * nothing until InitializeBuiltinShaderParamNames has run. The way back reads the plain name
 * tables and needs no set-up. BuiltinShaderParamValues starts with cleared vectors and matrices
 * and gets its texture environments from a store of function pointers that is registered
 * separately.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // A name's position is its parameter index, so the order must follow the matching enum.
    // Swapping two entries would still compile but would make both names resolve to each other's
    // value.
    const char* const kInstanceMatrixNames[] = {
        "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
        "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0", "_glesNormalMatrix",
    };
    // kMatrixSynonyms refers to positions 5 to 8 of this table, which are "_World2Shadow" to
    // "_World2Shadow3"; an entry inserted before them means changing those numbers too.
    const char* const kMatrixNames[] = {
        "orlim_MatrixV", "glstate_matrix_projection", "orlim_MatrixVP", "_WorldToCamera", "_CameraToWorld",
        "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "orlim_LightmapMatrix", "_Projector",
        "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0", "orlim_CameraProjection",
        "orlim_CameraInvProjection",
    };
    // The light entries come in groups of eight: colours from 0, positions from 8, spot directions
    // from 16 and attenuations from 24. kVectorSynonyms relies on these starting points, and the
    // constructor below on the positions being consecutive.
    const char* const kVectorNames[] = {
        "orlim_LightColor0", "orlim_LightColor1", "orlim_LightColor2", "orlim_LightColor3", "orlim_LightColor4",
        "orlim_LightColor5", "orlim_LightColor6", "orlim_LightColor7", "orlim_LightPosition0", "orlim_LightPosition1",
        "orlim_LightPosition2", "orlim_LightPosition3", "orlim_LightPosition4", "orlim_LightPosition5",
        "orlim_LightPosition6", "orlim_LightPosition7", "orlim_SpotDirection0", "orlim_SpotDirection1",
        "orlim_SpotDirection2", "orlim_SpotDirection3", "orlim_SpotDirection4", "orlim_SpotDirection5",
        "orlim_SpotDirection6", "orlim_SpotDirection7", "orlim_LightAtten0", "orlim_LightAtten1", "orlim_LightAtten2",
        "orlim_LightAtten3", "orlim_LightAtten4", "orlim_LightAtten5", "orlim_LightAtten6", "orlim_LightAtten7",
        "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
        "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "orlim_OrthoParams", "_LightPositionRange",
        "orlim_Ambient", "orlim_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
        "_ShadowOffsets3", "_LightShadowData", "orlim_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
        "orlim_ShadowSplitSpheres0", "orlim_ShadowSplitSpheres1", "orlim_ShadowSplitSpheres2",
        "orlim_ShadowSplitSpheres3", "orlim_ShadowSplitSqRadii", "orlim_ShadowCascadeScales",
        "orlim_ShadowFadeCenterAndType", "orlim_LODFade", "orlim_LightmapST", "orlim_DynamicLightmapST", "orlim_SHAr",
        "orlim_SHAg", "orlim_SHAb", "orlim_SHBr", "orlim_SHBg", "orlim_SHBb", "orlim_SHC", "_Time", "_SinTime",
        "_CosTime", "_PiTime", "orlim_DeltaTime", "orlim_4LightPosX0", "orlim_4LightPosY0", "orlim_4LightPosZ0",
        "orlim_4LightAtten0", "orlim_FogStart", "orlim_FogEnd", "orlim_FogDensity", "orlim_FogColor",
        "orlim_FogParams", "orlim_ColorSpaceGrey", "orlim_ColorSpaceDouble", "orlim_ColorSpaceLuminance",
        "orlim_LightGammaCorrectionConsts", "orlim_NPOTScale", "orlim_CameraWorldClipPlanes0",
        "orlim_CameraWorldClipPlanes1", "orlim_CameraWorldClipPlanes2", "orlim_CameraWorldClipPlanes3",
        "orlim_CameraWorldClipPlanes4", "orlim_CameraWorldClipPlanes5", "orlim_AmbientSky", "orlim_AmbientEquator",
        "orlim_AmbientGround", "orlim_ColorSpaceDielectricSpec", "_PlanarReflection0", "_PlanarReflection1",
        "_PlanarReflection2", "_PlanarReflectionTangent0", "_PlanarReflectionTangent1", "_PlanarReflectionTangent2",
        "_PlanarReflectionBiTangent0", "_PlanarReflectionBiTangent1", "_PlanarReflectionBiTangent2",
        "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
        "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "blackCube_TexelSize",
        "lightmap_TexelSize", "orlim_Lightmap_TexelSize", "orlim_LightmapInd_TexelSize",
        "orlim_DynamicLightmap_TexelSize", "orlim_DynamicLightmapDirectionality_TexelSize",
        "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize",
        "_DitherMaskLOD2D_TexelSize", "orlim_RandomRotation16_TexelSize", "orlim_NHxRoughness_TexelSize",
        "orlim_SpecCube_TexelSize", "white_HDR", "black_HDR", "red_HDR", "gray_HDR", "grey_HDR", "grayscaleRamp_HDR",
        "greyscaleRamp_HDR", "bump_HDR", "blackCube_HDR", "lightmap_HDR", "orlim_Lightmap_HDR",
        "orlim_LightmapInd_HDR", "orlim_DynamicLightmap_HDR", "orlim_DynamicLightmapDirectionality_HDR",
        "_LightTextureB0_HDR", "_GUIClipTexture_HDR", "_DitherMaskLOD_HDR", "_DitherMaskLOD2D_HDR",
        "orlim_RandomRotation16_HDR", "orlim_NHxRoughness_HDR", "orlim_SpecCube0_HDR", "orlim_SpecCube0_BoxMax",
        "orlim_SpecCube0_BoxMin", "orlim_SpecCube0_ProbePosition", "orlim_SpecCube1_HDR", "orlim_SpecCube1_BoxMax",
        "orlim_SpecCube1_BoxMin", "orlim_SpecCube1_ProbePosition", "_glesFFColor", "_glesTextureEnvColor0",
        "_glesTextureEnvColor1", "_glesTextureEnvColor2", "_glesTextureEnvColor3", "_glesTextureST0",
        "_glesTextureST1", "_glesTextureST2", "_glesTextureST3", "_glesFrontMaterial.emission",
        "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse", "_glesFrontMaterial.specular",
        "_glesFrontMaterial.shininess", "_glesAlphaTestReference", "_glesFogColor", "_glesFogParams",
        "_glesLightColor0", "_glesLightColor1", "_glesLightColor2", "_glesLightColor3", "_glesLightColor4",
        "_glesLightColor5", "_glesLightColor6", "_glesLightColor7",
    };
    const char* const kTexEnvNames[] = {
        "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube", "lightmap",
        "orlim_Lightmap", "orlim_LightmapInd", "orlim_DynamicLightmap", "orlim_DynamicDirectionality",
        "orlim_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D", "orlim_RandomRotation16", "orlim_NHxRoughness",
        "orlim_SpecCube0", "orlim_SpecCube1", "_PlanarReflectionTex0", "_PlanarReflectionTex1",
        "_PlanarReflectionTex2",
    };

    // Several entries may carry the same index, one for the table's own name and others for its
    // synonyms.
    struct NameIndex
    {
        const char* name;
        int index;
    };

    // The numbers are positions in kVectorNames. "glstate_light2_position" maps to 10, which is 8
    // + 2 and so "orlim_LightPosition2"; asking for the name of index 10 gives that spelling and
    // never the synonym.
    const NameIndex kVectorSynonyms[] = {
        {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3},
        {"glstate_light0_position", 8}, {"glstate_light1_position", 9}, {"glstate_light2_position", 10}, {"glstate_light3_position", 11},
        {"glstate_light0_attenuation", 24}, {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26},
        {"glstate_light3_attenuation", 27},
        {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
        {"glstate_light3_spotDirection", 19},
    };

    // The spellings with and without a trailing 0 both lead to index 5, "_World2Shadow".
    const NameIndex kMatrixSynonyms[] = {
        {"orlim_World2Shadow", 5}, {"orlim_World2Shadow0", 5}, {"orlim_World2Shadow1", 6}, {"orlim_World2Shadow2", 7},
        {"orlim_World2Shadow3", 8},
    };

    // These are base names without an element number. Except for "orlim_World2Shadow", which is
    // also a matrix synonym, they are not found by the index lookups.
    const char* const kArrayNames[kBuiltinArrayNameCount] = {
        "orlim_LightColor", "orlim_LightPosition", "orlim_LightAtten", "orlim_World2Shadow", "orlim_ShadowSplitSpheres",
        "_ShadowOffsets", "orlim_CameraWorldClipPlanes",
    };

    // These checks catch a missing or surplus name at compile time, but they compare only counts,
    // so a wrong order goes unnoticed.
    static_assert(sizeof(kInstanceMatrixNames) / sizeof(kInstanceMatrixNames[0]) == kShaderInstanceMatCount, "instance matrices");
    static_assert(sizeof(kMatrixNames) / sizeof(kMatrixNames[0]) == kShaderMatCount, "matrices");
    static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == kShaderVecCount, "vectors");
    static_assert(sizeof(kTexEnvNames) / sizeof(kTexEnvNames[0]) == kShaderTexEnvCount, "texture environments");

    // One sorted list per table, synonyms included.
    struct NameList
    {
        // Owned by the list: allocated in BuildList and freed in CleanupBuiltinShaderParamNames.
        // The names themselves are string literals and are not freed.
        NameIndex* entries = nullptr;
        int count = 0;
    };

    // The values index s_Lists, so kListCount must stay last.
    enum { kInstanceList, kVectorList, kMatrixList, kTexEnvList, kListCount };
    NameList s_Lists[kListCount];
    // Makes repeated set-up or clean-up calls do nothing.
    bool s_ListsBuilt = false;

    // Copies the table entries with their positions as indices, appends the synonyms with the
    // indices they bring, and sorts everything by name. With a synonym count of 0 the synonyms
    // pointer is not read and may be null.
    void BuildList(NameList& list, const char* const* names, int count, const NameIndex* synonyms, int synonymCount)
    {
        list.count = count + synonymCount;
        list.entries = static_cast<NameIndex*>(ORLIM_MALLOC(kMemShader, sizeof(NameIndex) * list.count));
        for (int i = 0; i < count; ++i)
            list.entries[i] = {names[i], i};
        for (int i = 0; i < synonymCount; ++i)
            list.entries[count + i] = synonyms[i];
        // The order must be the same strcmp order that FindInList searches by, or the binary
        // search would miss names that are present. Names should be unique within a list, because
        // std::sort does not fix which of two equal ones comes first.
        std::sort(list.entries, list.entries + list.count,
                  [](const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
    }

    // Returns whether the name is in the chosen list. outIndex may be null when only the answer
    // matters, and it is left untouched when the name is not found.
    bool FindInList(int which, const char* name, int* outIndex)
    {
        // Before InitializeBuiltinShaderParamNames no name is built in.
        // The list is sorted: a lookup per draw (the clip planes) meets a few names, not all.
        const NameList& list = s_Lists[which];
        const NameIndex* begin = list.entries;
        const NameIndex* end = begin + list.count;
        // Gives the first entry that is not less than the name, which can be a different one.
        // Looking up "_Tim" among the vectors stops at "_Time", so the comparison below has to
        // confirm an exact match.
        const NameIndex* found = std::lower_bound(begin, end, name,
                                                  [](const NameIndex& entry, const char* text) { return std::strcmp(entry.name, text) < 0; });
        if (found == end || std::strcmp(found->name, name) != 0)
            return false;
        if (outIndex != nullptr)
            *outIndex = found->index;
        return true;
    }
}

void InitializeBuiltinShaderParamNames()
{
    // Building again would overwrite the entries pointers and lose the arrays already allocated.
    if (s_ListsBuilt)
        return;
    BuildList(s_Lists[kInstanceList], kInstanceMatrixNames, kShaderInstanceMatCount, nullptr, 0);
    BuildList(s_Lists[kVectorList], kVectorNames, kShaderVecCount, kVectorSynonyms, sizeof(kVectorSynonyms) / sizeof(kVectorSynonyms[0]));
    BuildList(s_Lists[kMatrixList], kMatrixNames, kShaderMatCount, kMatrixSynonyms, sizeof(kMatrixSynonyms) / sizeof(kMatrixSynonyms[0]));
    BuildList(s_Lists[kTexEnvList], kTexEnvNames, kShaderTexEnvCount, nullptr, 0);
    s_ListsBuilt = true;
}

void CleanupBuiltinShaderParamNames()
{
    if (!s_ListsBuilt)
        return;
    for (NameList& list : s_Lists)
    {
        ORLIM_FREE(kMemShader, list.entries);
        // Resetting the list to null and 0 makes later lookups find nothing instead of reading
        // freed memory, and lets the lists be built again.
        list = NameList();
    }
    s_ListsBuilt = false;
}

// The four lookups differ only in the list they search, and a name counts as built in only for its
// own kind: "_Time" is found as a vector but not as a matrix. The name must not be null, since it
// goes to strcmp.
bool IsShaderInstanceMatrixParam(const char* name, int* outIndex) { return FindInList(kInstanceList, name, outIndex); }
bool IsVectorBuiltinParam(const char* name, int* outIndex) { return FindInList(kVectorList, name, outIndex); }
bool IsMatrixBuiltinParam(const char* name, int* outIndex) { return FindInList(kMatrixList, name, outIndex); }
bool IsTexEnvBuiltinParam(const char* name, int* outIndex) { return FindInList(kTexEnvList, name, outIndex); }

// The four getters index their tables directly, so the index must lie between 0 and the table's
// count minus 1.
const char* GetShaderInstanceMatrixParamName(int index) { return kInstanceMatrixNames[index]; }
const char* GetBuiltinMatrixParamName(int index) { return kMatrixNames[index]; }
const char* GetBuiltinVectorParamName(int index) { return kVectorNames[index]; }
const char* GetBuiltinTexEnvParamName(int index) { return kTexEnvNames[index]; }

// Compares whole names, so "orlim_LightColor" matches but "orlim_LightColor0" does not. The scan
// reads the constant table and works before the lists are built.
bool IsBuiltinArrayName(const char* name)
{
    for (const char* arrayName : kArrayNames)
        if (std::strcmp(arrayName, name) == 0)
            return true;
    return false;
}

// Records where a shader keeps one of the per-instance matrices. "_Object2World" at index 16 with
// 4 rows and 4 columns resolves to 2 and fills mat[2]. For other names, shared built-in matrices
// included, it returns false and changes nothing.
bool BuiltinShaderParamIndices::CheckMatrixParam(const char* name, int index, int rowCount, int colCount, int cbID)
{
    int which = 0;
    if (!IsShaderInstanceMatrixParam(name, &which))
        return false;
    mat[which].gpuIndex = index;
    // Rows and columns are stored in 16 bits, so both counts must fit that range.
    mat[which].rows = static_cast<uint16_t>(rowCount);
    mat[which].cols = static_cast<uint16_t>(colCount);
    mat[which].cbID = cbID;
    return true;
}

namespace
{
    // Constant-initialised: the shaders set it from a static constructor.
    BuiltinTexEnvStore s_BuiltinTexEnvStore;
}

// Replaces both functions together. The constructor and the destructor each read the store at the
// time they run, so it should be set before the first values object is made, and the destroy
// function must suit what create produced.
void SetBuiltinTexEnvStore(const BuiltinTexEnvStore& store)
{
    s_BuiltinTexEnvStore = store;
}

// The pointers are nulled first, so that without a create function they stay null and the
// destructor has nothing to release.
BuiltinShaderParamValues::BuiltinShaderParamValues()
    : m_TexEnvParamValues{}
{
    if (s_BuiltinTexEnvStore.create != nullptr)
        s_BuiltinTexEnvStore.create(m_TexEnvParamValues);
    // Clears the vectors before the light positions are written below; the other way round would
    // wipe out their x of 1.
    std::memset(static_cast<void*>(m_VectorParamValues), 0, sizeof(m_VectorParamValues));
    std::memset(static_cast<void*>(m_MatrixParamValues), 0, sizeof(m_MatrixParamValues));
    // Unused light slots sit at a finite point rather than at the origin.
    for (int i = 0; i < kMaxSupportedVertexLights; ++i)
        m_VectorParamValues[kShaderVecLightPosition0 + i].x = 1.0f;
}

// The texture environments go from the last one down.
BuiltinShaderParamValues::~BuiltinShaderParamValues()
{
    // The first pointer stands for the whole array: when it is null, destroy is not called for any
    // slot.
    if (m_TexEnvParamValues[0] != nullptr && s_BuiltinTexEnvStore.destroy != nullptr)
        s_BuiltinTexEnvStore.destroy(m_TexEnvParamValues);
}
