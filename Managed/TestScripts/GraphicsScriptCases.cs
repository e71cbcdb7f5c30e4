using System;
using System.Reflection;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the drawing, GL, screen, shader and primitive binding tests:
// each makes the calls a script would and reports what came back or what was thrown.
public static class GraphicsScriptCases
{
    static string Describe(Exception e)
    {
        if (e is TargetInvocationException && e.InnerException != null)
            e = e.InnerException;
        return e.GetType().Name + ":" + e.Message;
    }

    // The engine assembly's internal calls that scripts reach only through its public API.
    static object CallInternal(Type type, object target, string name, object[] arguments)
    {
        BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | (target == null ? BindingFlags.Static : BindingFlags.Instance);
        return type.GetMethod(name, flags).Invoke(target, arguments);
    }

    static string Try(Action action)
    {
        try { action(); return "ok"; } catch (Exception e) { return Describe(e); }
    }

    // A buffer kept past its texture's release: its actions are neither written nor read, and
    // a texture made since keeps its own; a live buffer's actions are.
    public static string StaleBufferActions()
    {
        RenderTexture released = new RenderTexture(16, 16, 24);
        RenderBuffer stale = released.colorBuffer;
        released.Release();
        RenderTexture spare = new RenderTexture(16, 16, 24);
        RenderBuffer live = spare.colorBuffer;
        CallInternal(typeof(RenderBufferHelper), null, "SetLoadAction", new object[] { stale, 2 });
        CallInternal(typeof(RenderBufferHelper), null, "SetStoreAction", new object[] { stale, 1 });
        string r = CallInternal(typeof(RenderBufferHelper), null, "GetLoadAction", new object[] { stale }) + " "
                 + CallInternal(typeof(RenderBufferHelper), null, "GetStoreAction", new object[] { stale }) + " "
                 + CallInternal(typeof(RenderBufferHelper), null, "GetLoadAction", new object[] { live }) + " "
                 + CallInternal(typeof(RenderBufferHelper), null, "GetStoreAction", new object[] { live });
        CallInternal(typeof(RenderBufferHelper), null, "SetLoadAction", new object[] { live, 2 });
        r += " " + CallInternal(typeof(RenderBufferHelper), null, "GetLoadAction", new object[] { live });
        CallInternal(typeof(RenderBufferHelper), null, "SetLoadAction", new object[] { live, 0 });
        OrlimEngine.Object.DestroyImmediate(released);
        OrlimEngine.Object.DestroyImmediate(spare);
        return r;
    }

    public static string BeginModes()
    {
        string r = "";
        foreach (int mode in new int[] { 0, 2, 3, 6, 1, 4, 5, 7 })
        {
            r += mode + "=" + Try(() => { GL.Begin(mode); }) + " ";
            GL.End();
        }
        return r.Trim();
    }

    public static string SixteenPushesAndPops()
    {
        for (int i = 0; i < 16; ++i)
        {
            Matrix4x4 m = Matrix4x4.identity;
            m.m03 = i;
            GL.MultMatrix(m);
            GL.PushMatrix();
        }
        string r = "";
        for (int i = 0; i < 16; ++i)
        {
            GL.PopMatrix();
            r += GL.modelview.m03 + " ";
        }
        return r.Trim();
    }

    public static void PopWithoutPush() { GL.PopMatrix(); }

    public static string MultMatrixReplaces()
    {
        GL.LoadIdentity();
        Matrix4x4 m = Matrix4x4.identity;
        m.m03 = 2;
        GL.MultMatrix(m);
        GL.MultMatrix(m);
        return GL.modelview.m03.ToString();
    }

    public static string PropertyBlockValues()
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        string r = block.GetFloat("_Missing") + " " + block.GetMatrix("_Missing").m00 + "," + block.GetMatrix("_Missing").m01;
        block.SetFloat("_Value", 2.5f);
        block.SetFloat("_Value", 3.5f);
        Vector4 v = new Vector4(); v.x = 1; v.y = 2; v.z = 3; v.w = 4;
        block.SetVector("_Vec", v);
        r += " " + block.GetFloat("_Value") + " " + block.GetVector("_Vec").z;
        block.AddFloat("_Added", 7);
        r += " " + block.GetFloat("_Added");
        block.SetTexture("_Tex", null);
        r += " " + (block.GetTexture("_Tex") == null ? "no texture" : "texture");
        block.Clear();
        r += " " + block.GetFloat("_Value");
        return r;
    }

    public static string PropertyBlockWithoutNativeBlock()
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        CallInternal(typeof(MaterialPropertyBlock), block, "DestroyBlock", new object[0]);
        string r = Try(() => block.SetTexture("_Tex", null));
        r += " " + Try(() => block.SetFloat("_Value", 1));
        return r;
    }

    public static string ImmediateDrawWithoutPass()
    {
        return Try(() => Graphics.DrawMeshNow(null, Vector3.zero, Quaternion.identity));
    }

    public static string PlaneArrays()
    {
        string r = Try(() => GeometryUtility.Internal_ExtractPlanes(new Plane[5], Matrix4x4.identity));
        Plane[] planes = GeometryUtility.CalculateFrustumPlanes(Matrix4x4.identity);
        r += " " + planes[0].normal.x + "," + planes[0].distance + " " + planes[5].normal.z + "," + planes[5].distance;
        Bounds box = new Bounds(); box.m_Center = Vector3.zero; box.m_Extents = new Vector3(0.1f, 0.1f, 0.1f);
        r += " " + GeometryUtility.TestPlanesAABB(new Plane[0], box);
        r += " " + GeometryUtility.TestPlanesAABB(planes, box);
        box.m_Center = new Vector3(5, 0, 0);
        r += " " + GeometryUtility.TestPlanesAABB(planes, box);
        r += " " + Try(() => GeometryUtility.TestPlanesAABB(new Plane[32], box));
        r += " " + Try(() => GeometryUtility.TestPlanesAABB(new Plane[31], box));
        return r;
    }

    public static string RenderTargetArrays()
    {
        RenderBuffer screen = new RenderBuffer();
        string r = Try(() => Graphics.SetRenderTarget(new RenderBuffer[0], screen));
        r += " " + Try(() => Graphics.SetRenderTarget((RenderBuffer[])null, screen));
        r += " " + Try(() => Graphics.SetRenderTarget(Setup(2, screen, 1, 2)));
        r += " " + Try(() => Graphics.SetRenderTarget(Setup(2, screen, 2, 1)));
        r += " " + Try(() => Graphics.SetRenderTarget(Setup(2, screen, 2, 2)));
        r += " " + Try(() => CallInternal(typeof(RenderBufferHelper), null, "GetLoadAction", new object[] { screen }));
        r += " " + Try(() => CallInternal(typeof(RenderBufferHelper), null, "SetStoreAction", new object[] { screen, 1 }));
        return r;
    }

    static RenderTargetSetup Setup(int colors, RenderBuffer depth, int loads, int stores)
    {
        RenderTargetSetup setup = new RenderTargetSetup();
        setup.color = new RenderBuffer[colors];
        setup.depth = depth;
        setup.colorLoad = new int[loads];
        setup.colorStore = new int[stores];
        return setup;
    }

    public static string ScreenValues()
    {
        Screen.sleepTimeout = 30;
        Screen.fullScreen = Screen.fullScreen;
        return Screen.sleepTimeout + " " + Screen.currentResolution.m_Width;
    }

    // A request is applied between frames: until then the screen stays as it is.
    public static string FullScreenTwice()
    {
        Screen.fullScreen = true;
        Screen.fullScreen = true;
        return Screen.fullScreen.ToString();
    }

    public static string PrimitiveNames()
    {
        string r = "";
        foreach (int kind in new int[] { 0, 1, 2, 3, 4, 5, 6, -1 })
        {
            GameObject created = GameObject.CreatePrimitive((PrimitiveType)kind);
            if (created == null)
            {
                r += kind + ":null ";
                continue;
            }
            MeshFilter filter = created.GetComponent<MeshFilter>();
            Renderer renderer = created.GetComponent<Renderer>();
            r += kind + ":" + created.name + "/" + (filter.sharedMesh != null ? filter.sharedMesh.name : "no mesh") + "/"
                 + (renderer.sharedMaterial != null ? "material" : "no material") + " ";
            OrlimEngine.Object.DestroyImmediate(created);
        }
        return r.Trim();
    }

    public static string RendererPropertyBlock(Renderer renderer)
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetFloat("_Value", 4);
        renderer.SetPropertyBlock(block);
        MaterialPropertyBlock read = new MaterialPropertyBlock();
        renderer.GetPropertyBlock(read);
        string r = read.GetFloat("_Value").ToString();
        renderer.SetPropertyBlock(null);
        renderer.GetPropertyBlock(read);
        r += " " + read.GetFloat("_Value");
        r += " " + Try(() => renderer.GetPropertyBlock(null));
        return r;
    }

    public static string SetPassOutOfRange(Material material)
    {
        return material.passCount + " " + material.SetPass(material.passCount) + " " + material.SetPass(-1);
    }

    // Keyword names as a script gives them: blanks and tabs around a name do not make it
    // another keyword, and blank names make none.
    public static string VariantKeywordsAsWritten(Shader shader)
    {
        ShaderVariantCollection collection = new ShaderVariantCollection();
        bool added = collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, " TRIMMED_KEY\t", "", " \t "));
        bool bare = collection.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "TRIMMED_KEY"));
        bool again = collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "\tTRIMMED_KEY", "  "));
        bool none = collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "", "\t"));
        bool empty = collection.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal));
        int count = collection.variantCount;
        bool removed = collection.Remove(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "TRIMMED_KEY  "));
        return added + " " + bare + " " + again + " " + none + " " + empty + " " + count + " " + removed + " " + collection.variantCount;
    }

    // A primitive cube drawn for every camera of the frame with a material of the script's own.
    public static GameObject DrawCubeForEveryCamera(string shaderSource)
    {
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        Material material = new Material(shaderSource);
        Color red = new Color(); red.r = 1; red.g = 0; red.b = 0; red.a = 1;
        material.SetColor("_Color", red);
        Graphics.DrawMesh(cube.GetComponent<MeshFilter>().sharedMesh, Matrix4x4.identity, material, 0);
        return cube;
    }

    // GL draws a quad over the left half of the view with the last pass set up.
    public static bool DrawLeftHalfWithGL(Material material)
    {
        bool set = material.SetPass(0);
        GL.PushMatrix();
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
        GL.Vertex3(0, 0, 0);
        GL.Vertex3(0, 1, 0);
        GL.Vertex3(0.5f, 1, 0);
        GL.Vertex3(0.5f, 0, 0);
        GL.End();
        GL.PopMatrix();
        return set;
    }

    // Read by name, so that a property the engine assembly lacks reports itself.
    static string SystemInfoValue(string name)
    {
        PropertyInfo property = typeof(SystemInfo).GetProperty(name, BindingFlags.Public | BindingFlags.Static);
        if (property == null)
            return name + " missing";
        try { return Convert.ToString(property.GetValue(null, null) is Enum ? (int)property.GetValue(null, null) : property.GetValue(null, null)); }
        catch (Exception e) { return Describe(e); }
    }

    static string SystemInfoSupports(string name, int format)
    {
        MethodInfo method = typeof(SystemInfo).GetMethod(name, BindingFlags.Public | BindingFlags.Static);
        if (method == null)
            return name + " missing";
        try { return method.Invoke(null, new object[] { Enum.ToObject(method.GetParameters()[0].ParameterType, format) }).ToString(); }
        catch (Exception e) { return Describe(e); }
    }

    public static string SystemInfoValues()
    {
        string[] names = { "graphicsDeviceName", "graphicsDeviceVendor", "graphicsDeviceVersion", "graphicsDeviceType", "graphicsShaderLevel",
                           "graphicsMemorySize", "graphicsMultiThreaded", "supportsRenderTextures", "supportsShadows", "supportsRenderToCubemap",
                           "supportedRenderTargetCount", "maxTextureSize", "npotSupport", "supportsStencil", "supportsAccelerometer",
                           "supportsGyroscope", "supportsLocationService", "supportsVibration", "deviceType" };
        string r = "";
        foreach (string name in names)
            r += SystemInfoValue(name) + "|";
        r += SystemInfoSupports("SupportsTextureFormat", 0) + "|" + SystemInfoSupports("SupportsTextureFormat", 4) + "|" +
             SystemInfoSupports("SupportsTextureFormat", 59) + "|" + SystemInfoSupports("SupportsTextureFormat", 60) + "|" +
             SystemInfoSupports("SupportsRenderTextureFormat", 0) + "|" + SystemInfoSupports("SupportsRenderTextureFormat", 21) + "|" +
             SystemInfoSupports("SupportsRenderTextureFormat", 22);
        return r;
    }
}

// The loops the graphics script benchmark times; each takes its target and a count.
public static class GraphicsScriptLoops
{
    public static void MaterialSetFloats(Material material, int count)
    {
        int id = Shader.PropertyToID("_Value");
        for (int i = 0; i < count; ++i)
            material.SetFloat(id, i);
    }

    // Vertices of lines, closed every 1000 so the batch stays small.
    public static void GLVertices(Material material, int count)
    {
        material.SetPass(0);
        GL.Begin(GL.LINES);
        for (int i = 0; i < count; ++i)
        {
            GL.Vertex3(i & 1, 0, 0);
            if ((i & 1023) == 1023)
            {
                GL.End();
                GL.Begin(GL.LINES);
            }
        }
        GL.End();
    }

    public static void DrawMeshNows(Mesh mesh, int count)
    {
        Matrix4x4 matrix = Matrix4x4.identity;
        for (int i = 0; i < count; ++i)
            Graphics.DrawMeshNow(mesh, matrix);
    }

    public static Material MakeMaterial(string source) { return new Material(source); }
}
