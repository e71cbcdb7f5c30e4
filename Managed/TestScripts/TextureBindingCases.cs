using System;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the texture, command buffer, LOD group and projector binding
// tests: each makes the calls a script would and reports what came back, or which
// exception was thrown.
public static class TextureBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    public static string RefusedCreations()
    {
        string r = "";
        Texture2D wide = null;
        try { wide = new Texture2D(20000, 4); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        try { new Cubemap(100, TextureFormat.ARGB32, false); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        try { new Texture3D(16, 16, 2048, TextureFormat.ARGB32, false); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        r += (wide == null);
        return r;
    }

    public static Texture2D NewTexture(string name, int width, int height)
    {
        Texture2D texture = new Texture2D(width, height, TextureFormat.RGBA32, false);
        texture.name = name;
        return texture;
    }

    // After Apply(makeNoLongerReadable) every readable-only call raises naming the texture;
    // the calls without the check still work.
    public static string Unreadable()
    {
        Texture2D texture = NewTexture("Locked", 4, 4);
        texture.Apply(false, true);
        string r = "";
        Action[] calls = {
            () => texture.GetPixel(0, 0), () => texture.SetPixels(new Color[16]), () => texture.GetPixels32(),
            () => texture.Apply(), () => texture.ReadPixels(new Rect(), 0, 0), () => texture.EncodeToPNG(), () => texture.EncodeToJPG(50),
            () => texture.SetPixels32(new Color32[16]), () => texture.LoadRawTextureData(new byte[64]),
        };
        for (int i = 0; i < calls.Length; ++i)
        {
            try { calls[i](); r += "quiet "; } catch (Exception e) { r += (i == 0 ? Describe(e) : e.GetType().Name) + "|"; }
        }
        r += texture.GetRawTextureData().Length;
        OrlimEngine.Object.DestroyImmediate(texture);
        return r;
    }

    // The mip and area checks log and write nothing; a short array is never read past.
    public static string Pixels32Checks()
    {
        Texture2D texture = NewTexture("Checked", 4, 4);
        Color32 red = new Color32(); red.r = 255; red.a = 255;
        Color32[] full = new Color32[16];
        for (int i = 0; i < 16; ++i) full[i] = red;
        texture.SetPixels32(full);
        Color32 blue = new Color32(); blue.b = 255; blue.a = 255;
        Color32[] three = new Color32[] { blue, blue, blue };
        texture.SetPixels32(three, 1);
        texture.SetPixels32(0, 0, 2, 2, three);
        texture.SetPixels32(0, 0, -2, -2, three);
        texture.SetPixels32(0, 0, 0, 0, new Color32[0]);
        string r = texture.mipmapCount + " " + (texture.GetPixels32(1) == null) + " ";
        Color32[] back = texture.GetPixels32();
        int red32 = 0;
        foreach (Color32 c in back) if (c.r == 255 && c.b == 0) ++red32;
        r += back.Length + " " + red32;
        OrlimEngine.Object.DestroyImmediate(texture);
        return r;
    }

    public static string JpgQualityClamps()
    {
        Texture2D texture = NewTexture("Jpg", 16, 16);
        Color32[] pixels = new Color32[256];
        for (int i = 0; i < 256; ++i) { pixels[i].r = (byte)i; pixels[i].g = (byte)(255 - i); pixels[i].b = (byte)(i * 7); pixels[i].a = 255; }
        texture.SetPixels32(pixels);
        string r = Same(texture.EncodeToJPG(250), texture.EncodeToJPG(100)) + " " + Same(texture.EncodeToJPG(-5), texture.EncodeToJPG(0)) + " "
                   + Same(texture.EncodeToJPG(100), texture.EncodeToJPG(0));
        OrlimEngine.Object.DestroyImmediate(texture);
        return r;
    }

    static bool Same(byte[] a, byte[] b)
    {
        if (a == null || b == null || a.Length != b.Length) return false;
        for (int i = 0; i < a.Length; ++i) if (a[i] != b[i]) return false;
        return true;
    }

    public static string BlocksAndTexels()
    {
        Texture2D texture = NewTexture("Blocks", 64, 32);
        texture.SetPixels32(new Color32[64 * 32]);
        Color[] past = texture.GetPixels(60, 0, 8, 2);
        int nonZero = 0;
        foreach (Color c in past) if (c.r != 0 || c.g != 0 || c.b != 0 || c.a != 0) ++nonZero;
        string r = past.Length + " " + nonZero + " " + texture.GetPixels(0, 0, 0, 5).Length + " ";
        // 641 x 6700417 is 2^32 + 1: one colour by the 32-bit product, and nothing written past it.
        r += texture.GetPixels(0, 0, 641, 6700417).Length + " " + texture.GetPixels(0, 0, -2, -3).Length + " ";
        Vector2 texel = texture.texelSize;
        r += (texel.x * 64) + " " + (texel.y * 32) + " " + texture.width + "x" + texture.height;
        OrlimEngine.Object.DestroyImmediate(texture);
        return r;
    }

    public static RenderTexture NewRenderTexture() { return new RenderTexture(16, 16, 24); }
    public static void DestroyRenderTexture(RenderTexture texture) { OrlimEngine.Object.DestroyImmediate(texture); }

    public static string RenderTextureSettings()
    {
        RenderTexture empty = new RenderTexture(0, 0, 0);
        RenderTexture rt = new RenderTexture(48, 32, 0);
        rt.depth = 17;
        string r = empty.isPowerOfTwo + " " + rt.isPowerOfTwo + " " + rt.depth + " ";
        rt.isPowerOfTwo = true;
        rt.depth = 16; r += rt.depth + " ";
        rt.depth = -3; r += rt.depth + " ";
        rt.isCubemap = true; r += rt.isCubemap + " " + rt.isVolume + " ";
        rt.isVolume = true; r += rt.isCubemap + " " + rt.isVolume + " ";
        RenderTexture dead = new RenderTexture(8, 8, 0);
        OrlimEngine.Object.DestroyImmediate(dead);
        try { RenderBuffer buffer = dead.colorBuffer; buffer = dead.depthBuffer; r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        Vector2 offset = dead.GetTexelOffset();
        r += offset.x + " " + offset.y;
        OrlimEngine.Object.DestroyImmediate(empty);
        OrlimEngine.Object.DestroyImmediate(rt);
        return r;
    }

    // ---- command buffers ----

    public static CommandBuffer NewCommandBuffer() { return new CommandBuffer(); }

    public static string CommandBufferLife()
    {
        CommandBuffer buffer = new CommandBuffer();
        string r = buffer.name + "|" + buffer.sizeInBytes + " ";
        buffer.SetGlobalFloat(7, 1.5f);
        buffer.ClearRenderTarget(true, true, new Color(1, 0, 0, 1), 1);
        buffer.name = "Mine";
        r += (buffer.sizeInBytes > 0) + " ";
        buffer.Clear();
        r += buffer.name + " " + buffer.sizeInBytes + " ";
        buffer.Dispose();
        try { r += buffer.name; } catch (Exception e) { r += Describe(e); }
        buffer.Dispose();
        return r;
    }

    // The count and null-args checks log even on a released buffer.
    public static string ReleasedBufferChecks()
    {
        CommandBuffer buffer = new CommandBuffer();
        buffer.Release();
        string r = "";
        try { buffer.SetRenderTarget(new RenderTargetIdentifier[0], BuiltinRenderTextureType.CameraTarget); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { buffer.SetRenderTarget(new RenderTargetIdentifier[9], BuiltinRenderTextureType.CameraTarget); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { buffer.DrawProceduralIndirect(Matrix4x4.identity, null, 0, MeshTopology.Triangles, null, 0, null); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { buffer.SetRenderTarget(new RenderTargetIdentifier[1], BuiltinRenderTextureType.CameraTarget); r += "quiet"; } catch (Exception e) { r += Describe(e); }
        return r;
    }

    public static void RecordClear(CommandBuffer buffer, bool clearDepth, bool clearColor) { buffer.ClearRenderTarget(clearDepth, clearColor, new Color(0.25f, 0.5f, 1, 1), 0.5f); }
    public static void RecordTemporary(CommandBuffer buffer, int depthBits) { buffer.GetTemporaryRT(5, 32, 16, depthBits, FilterMode.Bilinear, RenderTextureFormat.ARGB32, RenderTextureReadWrite.Linear, 2); }
    public static void RecordTargets(CommandBuffer buffer, Texture a, Texture b) { buffer.SetRenderTarget(new RenderTargetIdentifier[] { a, b }, BuiltinRenderTextureType.Depth); }

    // ---- LOD groups, projectors, lens flares, occlusion ----

    static LOD Level(float height, Renderer[] renderers) { LOD lod = new LOD(height, renderers); lod.fadeTransitionWidth = 2; return lod; }

    static string Heights(LODGroup group)
    {
        string r = group.lodCount + ":";
        foreach (LOD lod in group.GetLODs()) r += lod.screenRelativeTransitionHeight + "/" + lod.fadeTransitionWidth + "/" + lod.renderers.Length + ",";
        return r;
    }

    public static string LODLevels()
    {
        LODGroup group = new GameObject("Group").AddComponent<LODGroup>();
        MeshRenderer renderer = new GameObject("Level").AddComponent<MeshRenderer>();
        string r = "";
        LOD[] ten = new LOD[10];
        for (int i = 0; i < 10; ++i) ten[i] = Level(0.9f - i * 0.08f, new Renderer[] { renderer, null });
        group.SetLODs(ten);
        r += group.lodCount + " " + (group.GetLODs()[0].renderers[0] == renderer) + " " + (group.GetLODs()[0].renderers[1] == null) + " ";
        group.SetLODs(new LOD[] { Level(1.5f, null), Level(0.5f, null) });
        r += Heights(group) + " ";
        group.SetLODs(new LOD[] { Level(0.6f, null), Level(0.6f, null) });
        r += Heights(group) + " ";
        LODGroup dead = new GameObject("Dead").AddComponent<LODGroup>();
        OrlimEngine.Object.DestroyImmediate(dead.gameObject);
        try { dead.SetLODs(new LOD[] { Level(0.6f, null), Level(0.7f, null) }); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { dead.SetLODs(new LOD[] { Level(0.6f, null) }); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        group.ForceLOD(-1);
        group.ForceLOD(group.lodCount);
        group.SetLODs(null);
        r += group.lodCount + " ";
        try { LODGroup.crossFadeAnimationDuration = 0; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        LODGroup.crossFadeAnimationDuration = 0.25f;
        r += LODGroup.crossFadeAnimationDuration;
        OrlimEngine.Object.DestroyImmediate(group.gameObject);
        OrlimEngine.Object.DestroyImmediate(renderer.gameObject);
        return r;
    }

    public static string StoredSettings(Flare flare)
    {
        GameObject owner = new GameObject("Settings");
        Projector projector = owner.AddComponent<Projector>();
        projector.nearClipPlane = -2; projector.farClipPlane = 7; projector.fieldOfView = 500; projector.aspectRatio = 0;
        projector.orthographic = true; projector.orthographicSize = -1; projector.ignoreLayers = -1; projector.material = null;
        string r = projector.nearClipPlane + " " + projector.farClipPlane + " " + projector.fieldOfView + " " + projector.aspectRatio + " "
                   + projector.orthographic + " " + projector.orthographicSize + " " + projector.ignoreLayers + " " + (projector.material == null) + " ";
        LensFlare lens = owner.AddComponent<LensFlare>();
        lens.brightness = 3; lens.fadeSpeed = 0.5f; lens.color = new Color(0.5f, 0.25f, 1, 1); lens.flare = flare;
        r += lens.brightness + " " + lens.fadeSpeed + " " + lens.color.g + " " + lens.flare.name + " ";
        lens.flare = null;
        r += (lens.flare == null) + " ";
        OcclusionArea area = owner.AddComponent<OcclusionArea>();
        area.center = new Vector3(1, 2, 3); area.size = new Vector3(4, 5, 6);
        OcclusionPortal portal = owner.AddComponent<OcclusionPortal>();
        portal.open = false;
        r += area.center.y + " " + area.size.z + " " + portal.open;
        OrlimEngine.Object.DestroyImmediate(owner);
        return r;
    }
}

// The loop of the SetPixels32 benchmark: whole-texture writes as a script makes them.
public static class TextureBenchmarkCases
{
    public static void SetPixels32Loop(Texture2D texture, Color32[] pixels, int count)
    {
        for (int i = 0; i < count; ++i)
            texture.SetPixels32(pixels);
    }
}
