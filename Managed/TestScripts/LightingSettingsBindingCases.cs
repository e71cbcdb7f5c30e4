using System;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the render, quality and lightmap settings binding tests.
public static class LightingSettingsBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    // The old names reach the same settings as the new ones.
    public static string AmbientAliases()
    {
        RenderSettings.ambientLight = new Color(0.25f, 0.5f, 0.75f, 1);
        string r = RenderSettings.ambientSkyColor.b + " ";
        RenderSettings.ambientSkyboxAmount = 1.5f;
        r += RenderSettings.ambientIntensity + " ";
        RenderSettings.ambientIntensity = 0.5f;
        r += RenderSettings.ambientSkyboxAmount + " " + RenderSettings.ambientLight.g;
        return r;
    }

    // Only the reflection setters run the settings' check, which also repairs the fog.
    public static string ClampsOfTheSettingsCheck()
    {
        RenderSettings.fogDensity = 5;
        string r = RenderSettings.fogDensity + " ";
        RenderSettings.fogStartDistance = 10; RenderSettings.fogEndDistance = 2;
        r += RenderSettings.fogEndDistance + " ";
        RenderSettings.reflectionBounces = 9;
        r += RenderSettings.reflectionBounces + " " + RenderSettings.fogDensity + " " + RenderSettings.fogEndDistance + " ";
        RenderSettings.defaultReflectionResolution = 1;
        r += RenderSettings.defaultReflectionResolution + " ";
        RenderSettings.fog = true; RenderSettings.fogMode = FogMode.Linear; RenderSettings.haloStrength = 0.25f;
        r += RenderSettings.fog + " " + RenderSettings.fogMode + " " + RenderSettings.haloStrength;
        return r;
    }

    public static SphericalHarmonicsL2 AmbientProbeRoundTrip(SphericalHarmonicsL2 probe)
    {
        RenderSettings.ambientMode = AmbientMode.Custom;
        RenderSettings.ambientProbe = probe;
        return RenderSettings.ambientProbe;
    }

    public static string SkyboxAndReflection(Material material, Cubemap cube)
    {
        RenderSettings.skybox = material;
        string r = (RenderSettings.skybox == null ? "none" : RenderSettings.skybox.name) + " ";
        RenderSettings.skybox = null;
        r += (RenderSettings.skybox == null ? "none" : "kept") + " ";
        RenderSettings.defaultReflectionMode = DefaultReflectionMode.Custom;
        RenderSettings.customReflection = cube;
        RenderSettings.reflectionIntensity = 0.5f;
        r += RenderSettings.customReflection.name + " " + RenderSettings.defaultReflectionMode + " " + RenderSettings.reflectionIntensity;
        return r;
    }

    public static string ResetRenderSettings()
    {
        RenderSettings.fogDensity = 0.75f;
        RenderSettings.Reset();
        return RenderSettings.fogDensity.ToString();
    }

    public static string ShadowCascades()
    {
        string r = "";
        foreach (int n in new int[] { 3, 0, 9, 2 }) { QualitySettings.shadowCascades = n; r += QualitySettings.shadowCascades + " "; }
        QualitySettings.shadowCascade4Split = new Vector3(-1, 0.5f, 2);
        Vector3 split = QualitySettings.shadowCascade4Split;
        QualitySettings.shadowDistance = -4; QualitySettings.shadowCascade2Split = 3; QualitySettings.shadowProjection = (ShadowProjection)5;
        return r + split.x + " " + split.y + " " + split.z + " " + QualitySettings.shadowDistance + " " + QualitySettings.shadowCascade2Split + " " + QualitySettings.shadowProjection;
    }

    public static string QualityLevels()
    {
        string r = QualitySettings.names.Length + " " + QualitySettings.names[0] + " ";
        QualitySettings.currentLevel = -1;
        r += QualitySettings.GetQualityLevel() + " ";
        QualitySettings.SetQualityLevel(QualitySettings.names.Length - 1, false);
        QualitySettings.IncreaseLevel(false);
        r += QualitySettings.currentLevel + " ";
        QualitySettings.DecreaseLevel(true);
        r += QualitySettings.currentLevel + " ";
        QualitySettings.pixelLightCount = 7; QualitySettings.softVegetation = true; QualitySettings.lodBias = 2;
        r += QualitySettings.pixelLightCount + " " + QualitySettings.softVegetation + " " + QualitySettings.lodBias;
        return r;
    }

    public static string QueuedFrames(int value)
    {
        QualitySettings.maxQueuedFrames = value;
        return QualitySettings.maxQueuedFrames.ToString();
    }

    public static string ColorSpaces() { return QualitySettings.desiredColorSpace + " " + QualitySettings.activeColorSpace; }

    public static string Lightmaps(Texture2D far, Texture2D near)
    {
        LightmapData first = new LightmapData(); first.lightmapFar = far;
        LightmapData second = new LightmapData(); second.lightmapFar = far; second.lightmapNear = near;
        LightmapSettings.lightmaps = new LightmapData[] { first, second };
        LightmapData[] read = LightmapSettings.lightmaps;
        string r = read.Length + " " + read[0].lightmapFar.name + " " + (read[0].lightmapNear == null) + " " + read[1].lightmapNear.name + " ";
        try { LightmapSettings.lightmaps = new LightmapData[] { first, null, second }; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        r += LightmapSettings.lightmaps.Length + " ";
        LightmapSettings.lightmaps = null;
        return r + LightmapSettings.lightmaps.Length;
    }

    public static string LightmapModes()
    {
        string r = "";
        LightmapSettings.lightmapsModeLegacy = LightmapsModeLegacy.Directional;
        r += (int)LightmapSettings.lightmapsModeLegacy + " ";
        LightmapSettings.lightmapsMode = LightmapsMode.SeparateDirectional;
        try { LightmapSettings.lightmapsMode = (LightmapsMode)3; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { LightmapSettings.lightmapsMode = (LightmapsMode)(-1); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        r += LightmapSettings.lightmapsMode + " ";
        LightmapSettings.Reset();
        return r + LightmapSettings.lightmapsMode;
    }

    // What the lookup gives at the point, or the probe as it was passed when it writes nothing.
    public static SphericalHarmonicsL2 InterpolatedProbe(Vector3 position, SphericalHarmonicsL2 start)
    {
        SphericalHarmonicsL2 probe = start;
        LightProbes.GetInterpolatedProbe(position, null, out probe);
        return probe;
    }

    public static void SetProbes(LightProbes probes) { LightmapSettings.lightProbes = probes; }

    public static string ProbeData(LightProbes probes)
    {
        string r = (LightmapSettings.lightProbes == probes) + " " + probes.count + " " + probes.cellCount + " " + probes.positions.Length + " ";
        SphericalHarmonicsL2[] baked = probes.bakedProbes;
        r += baked.Length + " ";
        try { probes.bakedProbes = new SphericalHarmonicsL2[1]; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        probes.bakedProbes = new SphericalHarmonicsL2[baked.Length];
        return r + probes.bakedProbes.Length;
    }

    public static string DestroyedProbes(LightProbes probes)
    {
        string r = "";
        try { probes.bakedProbes = new SphericalHarmonicsL2[2]; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { r += probes.count; } catch (Exception e) { r += e.GetType().Name; }
        return r;
    }

    public static string SkyboxComponent(Material material)
    {
        Skybox sky = new GameObject("Sky").AddComponent<Skybox>();
        sky.material = material;
        string r = sky.material.name + " ";
        sky.material = null;
        r += (sky.material == null);
        OrlimEngine.Object.DestroyImmediate(sky.gameObject);
        return r;
    }

    // Before a scene is loaded there are no settings managers to reach.
    public static string WithoutManagers()
    {
        RenderSettings.fogDensity = 3;
        RenderSettings.Reset();
        QualitySettings.IncreaseLevel(true);
        LightmapSettings.lightmaps = new LightmapData[] { new LightmapData() };
        LightmapSettings.lightmapsMode = LightmapsMode.NonDirectional;
        SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
        LightProbes.GetInterpolatedProbe(Vector3.zero, null, out probe);
        return RenderSettings.fogDensity + " " + (RenderSettings.skybox == null) + " " + QualitySettings.names.Length + " " +
               QualitySettings.shadowCascades + " " + (LightmapSettings.lightmaps == null) + " " + (LightmapSettings.lightProbes == null);
    }
}
