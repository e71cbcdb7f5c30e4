// The type trees the player generates for its stored classes, node by node, as files
// written by other writers store them: a difference in a single flag sends every object
// of such a file through the slower tolerant reader. A child's flags include its
// parents' (all but the alignment mark 0x8000), as the tree generation gives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/TypeTreeOutline.h"

namespace
{
    std::string OutlineOfClass(const char* className)
    {
        const int classID = Object::StringToClassID(className);
        Object* object = classID != -1 ? Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked) : nullptr;
        if (object == nullptr)
            return std::string("cannot produce ") + className;
        object->Reset();
        TypeTree tree;
        GenerateTypeTree(*object, tree, 0);
        DestroySingleObject(object);
        return TypeTreeOutline(tree);
    }
}

namespace
{
    // A stored probe: 27 floats named "sh[ 0]" to "sh[26]".
    std::string ProbeOutline(const char* name)
    {
        std::string outline = std::string("  ") + name + " SphericalHarmonicsL2 0x0\n";
        char line[32];
        for (int i = 0; i < 27; ++i)
        {
            snprintf(line, sizeof(line), "    sh[%2d] float 0x0\n", i);
            outline += line;
        }
        return outline;
    }
}

TEST(StoredLayout, EachClassGeneratesTheNodesItsStoredFormHas)
{
    struct Case { const char* className; std::string outline; };
    const Case kCases[] = {
        { "GameObject",
          "Base GameObject 0x8000 v4\n"
          "  m_Component vector 0x10041\n"
          "    Array Array 0x10041\n"
          "      size int 0x10041\n"
          "      data pair 0x10041\n"
          "        first int 0x10041\n"
          "        second PPtr<Component> 0x10041\n"
          "          m_FileID int 0x10041\n"
          "          m_PathID SInt64 0x10041\n"
          "  m_Layer unsigned int 0x0\n"
          "  m_Name string 0x8000\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_Tag UInt16 0x0\n"
          "  m_IsActive bool 0x0\n" },
        { "Transform",
          "Base Transform 0x0\n"
          "  m_GameObject PPtr<GameObject> 0x10041\n"
          "    m_FileID int 0x10041\n"
          "    m_PathID SInt64 0x10041\n"
          "  m_LocalRotation Quaternionf 0x200800\n"
          "    x float 0x200800\n"
          "    y float 0x200800\n"
          "    z float 0x200800\n"
          "    w float 0x200800\n"
          "  m_LocalPosition Vector3f 0x200800\n"
          "    x float 0x200800\n"
          "    y float 0x200800\n"
          "    z float 0x200800\n"
          "  m_LocalScale Vector3f 0x200800\n"
          "    x float 0x200800\n"
          "    y float 0x200800\n"
          "    z float 0x200800\n"
          "  m_Children vector 0x10041\n"
          "    Array Array 0x10041\n"
          "      size int 0x10041\n"
          "      data PPtr<Transform> 0x10041\n"
          "        m_FileID int 0x10041\n"
          "        m_PathID SInt64 0x10041\n"
          "  m_Father PPtr<Transform> 0x10001\n"
          "    m_FileID int 0x10001\n"
          "    m_PathID SInt64 0x10001\n" },
        { "TextAsset",
          "Base TextAsset 0x8000\n"
          "  m_Name string 0x8001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_Script string 0x4008001\n"
          "    Array Array 0x4004001\n"
          "      size int 0x4000001\n"
          "      data char 0x4000001\n"
          "  m_PathName string 0x8001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n" },
        { "VezeVezozazuv",
          "Base VezeVezozazuv 0x8000\n"
          "  m_GameObject PPtr<GameObject> 0x10041\n"
          "    m_FileID int 0x10041\n"
          "    m_PathID SInt64 0x10041\n"
          "  m_Enabled UInt8 0x4101\n"
          "  m_Script PPtr<MonoScript> 0x0\n"
          "    m_FileID int 0x1\n"
          "    m_PathID SInt64 0x1\n"
          "  m_Name string 0xC001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n" },
        { "MonoScript",
          "Base MonoScript 0x8000 v4\n"
          "  m_Name string 0x8001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_ExecutionOrder int 0x10\n"
          "  m_PropertiesHash Hash128 0x10\n"
          "    bytes[0] UInt8 0x10\n"
          "    bytes[1] UInt8 0x10\n"
          "    bytes[2] UInt8 0x10\n"
          "    bytes[3] UInt8 0x10\n"
          "    bytes[4] UInt8 0x10\n"
          "    bytes[5] UInt8 0x10\n"
          "    bytes[6] UInt8 0x10\n"
          "    bytes[7] UInt8 0x10\n"
          "    bytes[8] UInt8 0x10\n"
          "    bytes[9] UInt8 0x10\n"
          "    bytes[10] UInt8 0x10\n"
          "    bytes[11] UInt8 0x10\n"
          "    bytes[12] UInt8 0x10\n"
          "    bytes[13] UInt8 0x10\n"
          "    bytes[14] UInt8 0x10\n"
          "    bytes[15] UInt8 0x10\n"
          "  m_ClassName string 0x8010\n"
          "    Array Array 0x4011\n"
          "      size int 0x11\n"
          "      data char 0x11\n"
          "  m_Namespace string 0x8010\n"
          "    Array Array 0x4011\n"
          "      size int 0x11\n"
          "      data char 0x11\n"
          "  m_AssemblyName string 0x8010\n"
          "    Array Array 0x4011\n"
          "      size int 0x11\n"
          "      data char 0x11\n"
          "  m_IsEditorScript bool 0x1\n" },
        { "TagManager",
          "Base TagManager 0x8000 v2\n"
          "  tags vector 0x8800\n"
          "    Array Array 0x8800\n"
          "      size int 0x800\n"
          "      data string 0x8800\n"
          "        Array Array 0x4801\n"
          "          size int 0x801\n"
          "          data char 0x801\n"
          "  layers vector 0x8800\n"
          "    Array Array 0x8800\n"
          "      size int 0x800\n"
          "      data string 0x8800\n"
          "        Array Array 0x4801\n"
          "          size int 0x801\n"
          "          data char 0x801\n"
          "  m_SortingLayers vector 0x8000\n"
          "    Array Array 0x8000\n"
          "      size int 0x0\n"
          "      data SortingLayerEntry 0x8000\n"
          "        name string 0x8000\n"
          "          Array Array 0x4001\n"
          "            size int 0x1\n"
          "            data char 0x1\n"
          "        uniqueID unsigned int 0x0\n" },
        { "QualitySettings",
          "Base QualitySettings 0x8000 v5\n"
          "  m_CurrentQuality int 0x800\n"
          "  m_QualitySettings vector 0x8800\n"
          "    Array Array 0x8800\n"
          "      size int 0x800\n"
          "      data QualitySetting 0x8800 v2\n"
          "        name string 0x8800\n"
          "          Array Array 0x4801\n"
          "            size int 0x801\n"
          "            data char 0x801\n"
          "        pixelLightCount int 0x800\n"
          "        shadows int 0x800\n"
          "        shadowResolution int 0x800\n"
          "        shadowProjection int 0x800\n"
          "        shadowCascades int 0x800\n"
          "        shadowDistance float 0x800\n"
          "        shadowCascade2Split float 0x800\n"
          "        shadowCascade4Split Vector3f 0x200800\n"
          "          x float 0x200800\n"
          "          y float 0x200800\n"
          "          z float 0x200800\n"
          "        blendWeights int 0x800\n"
          "        textureQuality int 0x800\n"
          "        anisotropicTextures int 0x800\n"
          "        antiAliasing int 0x800\n"
          "        softParticles bool 0x800\n"
          "        softVegetation bool 0x801\n"
          "        realtimeReflectionProbes bool 0x800\n"
          "        billboardsFaceCameraPosition bool 0x4800\n"
          "        vSyncCount int 0x800\n"
          "        lodBias float 0x800\n"
          "        maximumLODLevel int 0x800\n"
          "        particleRaycastBudget int 0x4800\n"
          "  m_StrippedMaximumLODLevel int 0x0\n" },
        { "Light",
          "Base Light 0x8000 v6\n"
          "  m_GameObject PPtr<GameObject> 0x10041\n"
          "    m_FileID int 0x10041\n"
          "    m_PathID SInt64 0x10041\n"
          "  m_Enabled UInt8 0x4101\n"
          "  m_Type int 0x800\n"
          "  m_Color ColorRGBA 0x200800\n"
          "    r float 0x200801\n"
          "    g float 0x200801\n"
          "    b float 0x200801\n"
          "    a float 0x200801\n"
          "  m_Intensity float 0x0\n"
          "  m_Range float 0x800\n"
          "  m_SpotAngle float 0x800\n"
          "  m_CookieSize float 0x0\n"
          "  m_Shadows ShadowSettings 0x0\n"
          "    m_Type int 0x800\n"
          "    m_Resolution int 0x0\n"
          "    m_Strength float 0x0\n"
          "    m_Bias float 0x0\n"
          "    m_NormalBias float 0x0\n"
          "  m_Cookie PPtr<Texture> 0x0\n"
          "    m_FileID int 0x1\n"
          "    m_PathID SInt64 0x1\n"
          "  m_DrawHalo bool 0x800\n"
          "  m_ActuallyLightmapped bool 0x804001\n"
          "  m_Flare PPtr<Flare> 0x0\n"
          "    m_FileID int 0x1\n"
          "    m_PathID SInt64 0x1\n"
          "  m_RenderMode int 0x0\n"
          "  m_CullingMask BitField 0x0 v2\n"
          "    m_Bits unsigned int 0x400001\n"
          "  m_Lightmapping int 0x0\n"
          "  m_BounceIntensity float 0x0\n" },
        { "RenderSettings",
          "Base RenderSettings 0x8000 v6\n"
          "  m_Fog bool 0x4800\n"
          "  m_FogColor ColorRGBA 0x200800\n"
          "    r float 0x200801\n"
          "    g float 0x200801\n"
          "    b float 0x200801\n"
          "    a float 0x200801\n"
          "  m_FogMode int 0x800\n"
          "  m_FogDensity float 0x800\n"
          "  m_LinearFogStart float 0x800\n"
          "  m_LinearFogEnd float 0x800\n"
          "  m_AmbientSkyColor ColorRGBA 0x200000\n"
          "    r float 0x200001\n"
          "    g float 0x200001\n"
          "    b float 0x200001\n"
          "    a float 0x200001\n"
          "  m_AmbientEquatorColor ColorRGBA 0x200000\n"
          "    r float 0x200001\n"
          "    g float 0x200001\n"
          "    b float 0x200001\n"
          "    a float 0x200001\n"
          "  m_AmbientGroundColor ColorRGBA 0x200000\n"
          "    r float 0x200001\n"
          "    g float 0x200001\n"
          "    b float 0x200001\n"
          "    a float 0x200001\n"
          "  m_AmbientIntensity float 0x0\n"
          "  m_AmbientMode int 0x4000\n"
          "  m_SkyboxMaterial PPtr<Material> 0x800\n"
          "    m_FileID int 0x801\n"
          "    m_PathID SInt64 0x801\n"
          "  m_HaloStrength float 0x0\n"
          "  m_FlareStrength float 0x0\n"
          "  m_FlareFadeSpeed float 0x0\n"
          "  m_HaloTexture PPtr<Texture2D> 0x0\n"
          "    m_FileID int 0x1\n"
          "    m_PathID SInt64 0x1\n"
          "  m_SpotCookie PPtr<Texture2D> 0x0\n"
          "    m_FileID int 0x1\n"
          "    m_PathID SInt64 0x1\n"
          "  m_DefaultReflectionMode int 0x0\n"
          "  m_DefaultReflectionResolution int 0x0\n"
          "  m_ReflectionBounces int 0x0\n"
          "  m_ReflectionIntensity float 0x0\n"
          "  m_CustomReflection PPtr<Cubemap> 0x800\n"
          "    m_FileID int 0x801\n"
          "    m_PathID SInt64 0x801\n"
          + ProbeOutline("m_AmbientProbe") +
          ProbeOutline("m_AmbientProbeInGamma") +
          "  m_GeneratedSkyboxReflection PPtr<Cubemap> 0x800\n"
          "    m_FileID int 0x801\n"
          "    m_PathID SInt64 0x801\n"
          "  m_Sun PPtr<Light> 0x0\n"
          "    m_FileID int 0x1\n"
          "    m_PathID SInt64 0x1\n" },
        { "Shader",
          "Base Shader 0x8000\n"
          "  m_Name string 0x8001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_Script string 0x4008001\n"
          "    Array Array 0x4004001\n"
          "      size int 0x4000001\n"
          "      data char 0x4000001\n"
          "  m_PathName string 0x8001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_Dependencies vector 0x0\n"
          "    Array Array 0x0\n"
          "      size int 0x0\n"
          "      data PPtr<Shader> 0x0\n"
          "        m_FileID int 0x1\n"
          "        m_PathID SInt64 0x1\n"
          "  m_ShaderIsBaked bool 0x4000\n" },
        { "ScriptMapper",
          "Base ScriptMapper 0x8000\n"
          "  m_Shaders NameToObjectMap 0x8000\n"
          "    m_ObjectToName map 0x8000\n"
          "      Array Array 0x8000\n"
          "        size int 0x0\n"
          "        data pair 0x8000\n"
          "          first PPtr<Shader> 0x0\n"
          "            m_FileID int 0x1\n"
          "            m_PathID SInt64 0x1\n"
          "          second string 0x8000\n"
          "            Array Array 0x4001\n"
          "              size int 0x1\n"
          "              data char 0x1\n"
          "  m_PreloadShaders bool 0x0\n" },
        { "GraphicsSettings",
          "Base GraphicsSettings 0x0 v3\n"
          "  m_Deferred BuiltinShaderSettings 0x0\n"
          "    m_Mode int 0x0\n"
          "    m_Shader PPtr<Shader> 0x0\n"
          "      m_FileID int 0x1\n"
          "      m_PathID SInt64 0x1\n"
          "  m_LegacyDeferred BuiltinShaderSettings 0x0\n"
          "    m_Mode int 0x0\n"
          "    m_Shader PPtr<Shader> 0x0\n"
          "      m_FileID int 0x1\n"
          "      m_PathID SInt64 0x1\n"
          "  m_AlwaysIncludedShaders vector 0x0\n"
          "    Array Array 0x0\n"
          "      size int 0x0\n"
          "      data PPtr<Shader> 0x0\n"
          "        m_FileID int 0x1\n"
          "        m_PathID SInt64 0x1\n"
          "  m_PreloadedShaders vector 0x0\n"
          "    Array Array 0x0\n"
          "      size int 0x0\n"
          "      data PPtr<ShaderVariantCollection> 0x0\n"
          "        m_FileID int 0x1\n"
          "        m_PathID SInt64 0x1\n" },
        { "ShaderVariantCollection",
          "Base ShaderVariantCollection 0x8000\n"
          "  m_Name string 0x8001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_Shaders map 0x8000\n"
          "    Array Array 0x8000\n"
          "      size int 0x0\n"
          "      data pair 0x8000\n"
          "        first PPtr<Shader> 0x0\n"
          "          m_FileID int 0x1\n"
          "          m_PathID SInt64 0x1\n"
          "        second ShaderInfo 0x8000\n"
          "          variants set 0x8000\n"
          "            Array Array 0x8000\n"
          "              size int 0x0\n"
          "              data VariantInfo 0x8000\n"
          "                keywords string 0x8000\n"
          "                  Array Array 0x4001\n"
          "                    size int 0x1\n"
          "                    data char 0x1\n"
          "                passType int 0x0\n" },
        { "Material",
          "Base Material 0x8000 v6\n"
          "  m_Name string 0x8001\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_Shader PPtr<Shader> 0x0\n"
          "    m_FileID int 0x1\n"
          "    m_PathID SInt64 0x1\n"
          "  m_ShaderKeywords string 0x8000\n"
          "    Array Array 0x4001\n"
          "      size int 0x1\n"
          "      data char 0x1\n"
          "  m_LightmapFlags unsigned int 0x0\n"
          "  m_CustomRenderQueue int 0x0\n"
          "  stringTagMap map 0x8000\n"
          "    Array Array 0x8000\n"
          "      size int 0x0\n"
          "      data pair 0x8000\n"
          "        first string 0x8000\n"
          "          Array Array 0x4001\n"
          "            size int 0x1\n"
          "            data char 0x1\n"
          "        second string 0x8000\n"
          "          Array Array 0x4001\n"
          "            size int 0x1\n"
          "            data char 0x1\n"
          "  m_SavedProperties OrlimPropertySheet 0x8000 v2\n"
          "    m_TexEnvs map 0x8000\n"
          "      Array Array 0x8000\n"
          "        size int 0x0\n"
          "        data pair 0x8000\n"
          "          first FastPropertyName 0x8000\n"
          "            name string 0x8000\n"
          "              Array Array 0x4001\n"
          "                size int 0x1\n"
          "                data char 0x1\n"
          "          second OrlimTexEnv 0x0\n"
          "            m_Texture PPtr<Texture> 0x0\n"
          "              m_FileID int 0x1\n"
          "              m_PathID SInt64 0x1\n"
          "            m_Scale Vector2f 0x200000\n"
          "              x float 0x200000\n"
          "              y float 0x200000\n"
          "            m_Offset Vector2f 0x200000\n"
          "              x float 0x200000\n"
          "              y float 0x200000\n"
          "    m_Floats map 0x8000\n"
          "      Array Array 0x8000\n"
          "        size int 0x0\n"
          "        data pair 0x8000\n"
          "          first FastPropertyName 0x8000\n"
          "            name string 0x8000\n"
          "              Array Array 0x4001\n"
          "                size int 0x1\n"
          "                data char 0x1\n"
          "          second float 0x0\n"
          "    m_Colors map 0x8000\n"
          "      Array Array 0x8000\n"
          "        size int 0x0\n"
          "        data pair 0x8000\n"
          "          first FastPropertyName 0x8000\n"
          "            name string 0x8000\n"
          "              Array Array 0x4001\n"
          "                size int 0x1\n"
          "                data char 0x1\n"
          "          second ColorRGBA 0x200000\n"
          "            r float 0x200001\n"
          "            g float 0x200001\n"
          "            b float 0x200001\n"
          "            a float 0x200001\n" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(OutlineOfClass(c.className), c.outline) << c.className;
}

TEST(StoredLayout, AStringAlignsItselfAndMarksOnlyItsArray)
{
    // A string field is the field node with 0x8000 and its "Array" with 0x4001; the
    // field itself carries 0x4000 only where its owner asks for alignment after it.
    const std::string gameObject = OutlineOfClass("GameObject");
    EXPECT_NE(gameObject.find("  m_Name string 0x8000\n    Array Array 0x4001\n"), std::string::npos) << gameObject;
    const std::string script = OutlineOfClass("VezeVezozazuv");
    EXPECT_NE(script.find("  m_Name string 0xC001\n"), std::string::npos) << script;
}

TEST(StoredLayout, PlayerSettingsReferToTheirTexturesAsTextures)
{
    const std::string settings = OutlineOfClass("PlayerSettings");
    EXPECT_NE(settings.find("\n  defaultCursor PPtr<Texture2D> 0x0\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\n  ps3SplashScreen PPtr<Texture2D> 0x0\n"), std::string::npos) << settings;
}
