using System;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the reflection probe and spherical-harmonics binding tests:
// each makes the calls a script would and reports what came back or what was thrown.
public static class ReflectionProbeBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name; }

    public static ReflectionProbe NewProbe(string name) { return new GameObject(name).AddComponent<ReflectionProbe>(); }

    // Settings the loader would clamp are kept as the script gave them.
    public static string StoredAsGiven(ReflectionProbe probe)
    {
        probe.nearClipPlane = 5; probe.farClipPlane = 2; probe.intensity = -1; probe.size = Vector3.zero;
        probe.resolution = 1; probe.shadowDistance = -3; probe.importance = -2; probe.clearFlags = 7;
        probe.cullingMask = -8; probe.hdr = false; probe.boxProjection = true; probe.type = 1; probe.timeSlicingMode = 5;
        probe.center = new Vector3(1, 2, 3); probe.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1);
        return probe.nearClipPlane + " " + probe.farClipPlane + " " + probe.intensity + " " + probe.size.x + probe.size.y + probe.size.z + " " +
               probe.resolution + " " + probe.shadowDistance + " " + probe.importance + " " + probe.clearFlags + " " + probe.cullingMask + " " +
               probe.hdr + " " + probe.boxProjection + " " + probe.type + " " + probe.timeSlicingMode + " " +
               probe.center.z + " " + probe.backgroundColor.g;
    }

    // The box as the scene sees it: centred on the probe's world position plus its offset.
    public static string WorldBounds(ReflectionProbe probe)
    {
        probe.transform.position = new Vector3(10, 0, 0);
        probe.center = new Vector3(0, 1, 0);
        probe.size = new Vector3(2, 4, 6);
        Bounds b = probe.bounds;
        return b.center.x + " " + b.center.y + " " + b.extents.x + " " + b.extents.y + " " + b.extents.z;
    }

    public static void SetMode(ReflectionProbe probe, int mode) { probe.mode = mode; }
    public static void SetRefreshMode(ReflectionProbe probe, int mode) { probe.refreshMode = mode; }

    public static string Textures(ReflectionProbe probe, Texture baked, Texture custom)
    {
        probe.bakedTexture = baked; probe.customBakedTexture = custom;
        string r = probe.bakedTexture.name + " " + probe.customBakedTexture.name + " ";
        probe.mode = 0; r += probe.texture.name + " ";
        probe.mode = 2; r += probe.texture.name + " ";
        probe.bakedTexture = null;
        r += (probe.bakedTexture == null ? "null" : "kept") + " " + probe.customBakedTexture.name;
        return r;
    }

    // A second request while the first is pending gets the first one's ID back.
    public static string RenderRequests(ReflectionProbe probe)
    {
        int first = probe.RenderProbe(null);
        int second = probe.RenderProbe(null);
        return (first == second) + " " + probe.IsFinishedRendering(first) + " " + probe.IsFinishedRendering(-9999) + " " +
               probe.IsFinishedRendering(first + 1);
    }

    public static int RenderProbe(ReflectionProbe probe) { return probe.RenderProbe(null); }
    public static bool IsFinished(ReflectionProbe probe, int id) { return probe.IsFinishedRendering(id); }

    // Every call with a receiver raises for a destroyed probe; the static blend has none.
    public static string DestroyedProbe()
    {
        ReflectionProbe probe = NewProbe("Gone");
        OrlimEngine.Object.DestroyImmediate(probe.gameObject);
        string r = "";
        try { r += probe.resolution; } catch (Exception e) { r += Describe(e) + " "; }
        try { probe.mode = 1; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { r += probe.RenderProbe(null); } catch (Exception e) { r += Describe(e) + " "; }
        try { r += probe.texture; } catch (Exception e) { r += Describe(e) + " "; }
        try { Vector3 c = probe.center; r += c.x; } catch (Exception e) { r += Describe(e) + " "; }
        r += ReflectionProbe.BlendCubemap(null, null, 0.5f, null);
        return r;
    }

    public static SphericalHarmonicsL2 AmbientAdded(SphericalHarmonicsL2 sh, Color color) { sh.AddAmbientLight(color); return sh; }
    public static SphericalHarmonicsL2 DirectionalAdded(SphericalHarmonicsL2 sh, Vector3 direction, Color color)
    {
        sh.AddDirectionalLight(direction, color);
        return sh;
    }
    public static SphericalHarmonicsL2 Cleared(SphericalHarmonicsL2 sh) { sh.Clear(); return sh; }
}
