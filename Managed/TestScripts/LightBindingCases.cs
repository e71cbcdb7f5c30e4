using System;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the light binding tests: each makes the calls a script would
// and reports what came back, or which exception was thrown.
public static class LightBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    static Light MakeLight(string name, LightType type)
    {
        Light light = new GameObject(name).AddComponent<Light>();
        light.type = type;
        return light;
    }

    public static Light NewLight(string name) { return MakeLight(name, LightType.Spot); }

    // Each setter's path: checked and recomputed, clamped only, or stored as given.
    public static string SettingsReadBack()
    {
        Light light = MakeLight("Settings", LightType.Spot);
        string r = "";
        light.spotAngle = 200; r += light.spotAngle + " ";
        light.spotAngle = 0; r += light.spotAngle + " ";
        light.range = -5; r += light.range + " ";
        light.range = float.NaN; r += light.range + " ";
        light.intensity = 9; r += light.intensity + " ";
        light.shadowBias = 20; r += light.shadowBias + " ";
        light.cookieSize = -3; r += light.cookieSize + " ";
        light.shadowStrength = 0.25f; light.shadowNormalBias = 7; light.bounceIntensity = 3;
        r += light.shadowStrength + " " + light.shadowNormalBias + " " + light.bounceIntensity + " ";
        light.shadows = LightShadows.Soft; light.cullingMask = 6; light.alreadyLightmapped = true;
        r += light.shadows + " " + light.cullingMask + " " + light.alreadyLightmapped + " ";
        light.color = new Color(0.5f, 0.25f, 1, 1);
        light.type = LightType.Point;
        r += light.color.g + " " + light.type;
        OrlimEngine.Object.DestroyImmediate(light.gameObject);
        return r;
    }

    // A destroyed light: a null reference would fail in the runtime before the call.
    public static string RenderModes()
    {
        Light none = MakeLight("Dead", LightType.Spot);
        OrlimEngine.Object.DestroyImmediate(none.gameObject);
        string r = "";
        try { none.renderMode = (LightRenderMode)3; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { none.renderMode = (LightRenderMode)(-1); r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { none.renderMode = LightRenderMode.ForcePixel; r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        Light light = MakeLight("Modes", LightType.Point);
        light.renderMode = LightRenderMode.ForceVertex;
        r += light.renderMode;
        OrlimEngine.Object.DestroyImmediate(light.gameObject);
        return r;
    }

    // Only the softness pairs and the static calls ignore their receiver.
    public static string DestroyedLight()
    {
        Light light = MakeLight("Gone", LightType.Spot);
        OrlimEngine.Object.DestroyImmediate(light.gameObject);
        string r = light.shadowSoftness + " " + light.shadowSoftnessFade + " ";
        light.shadowSoftness = 9; light.shadowSoftnessFade = 9;
        try { float i = light.intensity; r += "quiet " + i; } catch (Exception e) { r += Describe(e) + " "; }
        try { light.spotAngle = 5; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { light.RemoveAllCommandBuffers(); r += "quiet"; } catch (Exception e) { r += e.GetType().Name; }
        return r;
    }

    public static string LightsOnALayer()
    {
        Light a = MakeLight("A", LightType.Point); a.cullingMask = 1 << 1;
        Light b = MakeLight("B", LightType.Spot); b.cullingMask = 1 << 1;
        Light c = MakeLight("C", LightType.Point); c.cullingMask = 1 << 4;
        Light d = MakeLight("D", LightType.Point); d.cullingMask = -1;
        string r = "";
        foreach (Light l in Light.GetLights(LightType.Point, 33)) r += l.name;
        r += " " + Light.GetLights(LightType.Point, 4).Length + " " + Light.GetLights(LightType.Area, 1).Length;
        foreach (Light l in new Light[] { a, b, c, d }) OrlimEngine.Object.DestroyImmediate(l.gameObject);
        return r;
    }

    public static string CommandBuffers(Light light, CommandBuffer first, CommandBuffer second)
    {
        light.AddCommandBuffer(LightEvent.AfterShadowMap, first);
        light.AddCommandBuffer(LightEvent.AfterShadowMap, second);
        light.AddCommandBuffer(LightEvent.AfterShadowMap, first);
        light.AddCommandBuffer(LightEvent.AfterScreenspaceMask, second);
        string r = light.commandBufferCount + " " + light.GetCommandBuffers(LightEvent.AfterShadowMap).Length + " ";
        light.RemoveCommandBuffer(LightEvent.AfterShadowMap, first);
        r += light.commandBufferCount + " ";
        try { light.AddCommandBuffer((LightEvent)4, first); r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { light.AddCommandBuffer((LightEvent)(-1), first); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { light.AddCommandBuffer(LightEvent.BeforeShadowMap, null); r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { light.RemoveCommandBuffer(LightEvent.BeforeShadowMap, null); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { light.RemoveCommandBuffers((LightEvent)7); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { light.GetCommandBuffers((LightEvent)4); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        r += light.commandBufferCount;
        return r;
    }

    public static CommandBuffer[] AttachedBuffers(Light light, int evt) { return light.GetCommandBuffers((LightEvent)evt); }

    public static string ClearCommandBuffers(Light light)
    {
        light.RemoveCommandBuffers(LightEvent.AfterScreenspaceMask);
        string r = light.commandBufferCount + " ";
        light.RemoveAllCommandBuffers();
        return r + light.commandBufferCount;
    }

    public static string PixelLightCount()
    {
        Light.pixelLightCount = 3;
        return Light.pixelLightCount + " " + QualitySettings.pixelLightCount;
    }

    public static string CookieAndFlare(Light light, Texture cookie, Flare flare)
    {
        light.cookie = cookie;
        string r = (light.cookie == null ? "none" : light.cookie.name) + " ";
        light.flare = flare;
        r += (light.flare == null ? "none" : light.flare.name) + " ";
        light.flare = null;
        return r + (light.flare == null ? "none" : "kept");
    }

    public static string GroupPositions()
    {
        LightProbeGroup group = new GameObject("Group").AddComponent<LightProbeGroup>();
        group.probePositions = new Vector3[] { new Vector3(1, 2, 3) };
        string r = group.probePositions.Length + " ";
        OrlimEngine.Object.DestroyImmediate(group.gameObject);
        return r + group.probePositions.Length;
    }
}
