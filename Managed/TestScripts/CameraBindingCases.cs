using System;
using System.Reflection;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the camera, texture, command buffer and LOD binding tests: each
// makes the calls a script would and reports what came back, or which exception was thrown.
public static class CameraBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    // The engine's own calls that scripts do not see, with what they raise unwrapped.
    static object Internal(Camera camera, string name, object[] arguments)
    {
        const BindingFlags kAny = BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;
        try { return typeof(Camera).GetMethod(name, kAny).Invoke(camera, arguments); }
        catch (TargetInvocationException e) { throw e.InnerException; }
    }

    static Camera NewCamera(string name) { return new GameObject(name).AddComponent<Camera>(); }

    static Camera DeadCamera()
    {
        Camera camera = NewCamera("Dead");
        OrlimEngine.Object.DestroyImmediate(camera.gameObject);
        return camera;
    }

    // The cull distances are checked (null, then length) before a destroyed receiver.
    public static string LayerCullDistances()
    {
        Camera dead = DeadCamera();
        string r = "";
        foreach (int length in new int[] { 31, 33 })
        {
            try { dead.layerCullDistances = new float[length]; r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        }
        try { dead.layerCullDistances = null; r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        try { dead.layerCullDistances = new float[32]; r += "quiet "; } catch (Exception e) { r += e.GetType().Name + "|"; }
        Camera camera = NewCamera("Distances");
        float[] distances = new float[32];
        distances[3] = 40; distances[31] = 7;
        camera.layerCullDistances = distances;
        float[] back = camera.layerCullDistances;
        r += back.Length + " " + back[3] + " " + back[31] + " " + back[0];
        OrlimEngine.Object.DestroyImmediate(camera.gameObject);
        return r;
    }

    public static string AllCameras()
    {
        Camera a = NewCamera("A");
        Camera b = NewCamera("B");
        int count = Camera.allCamerasCount;
        string r = count + " " + Camera.allCameras.Length + " ";
        try { Camera.GetAllCameras(new Camera[count - 1]); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        try { Camera.GetAllCameras(null); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        Camera[] longer = new Camera[count + 2];
        longer[count] = a; longer[count + 1] = a;
        r += Camera.GetAllCameras(longer) + " " + (longer[count] == null) + " " + (longer[count + 1] == null) + " " + (longer[0] != null);
        OrlimEngine.Object.DestroyImmediate(a.gameObject);
        OrlimEngine.Object.DestroyImmediate(b.gameObject);
        return r;
    }

    // Bad events and null buffers raise; a destroyed camera raises first.
    public static string CommandBuffers(CommandBuffer first, CommandBuffer second)
    {
        Camera camera = NewCamera("Events");
        string r = "";
        camera.AddCommandBuffer(CameraEvent.AfterEverything, first);
        camera.AddCommandBuffer(CameraEvent.AfterEverything, second);
        camera.AddCommandBuffer((CameraEvent)22, first);
        r += camera.commandBufferCount + " ";
        try { camera.AddCommandBuffer((CameraEvent)23, first); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        try { camera.AddCommandBuffer((CameraEvent)(-1), first); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + "|"; }
        try { camera.RemoveCommandBuffers((CameraEvent)23); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + "|"; }
        try { camera.GetCommandBuffers((CameraEvent)99); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + "|"; }
        try { camera.AddCommandBuffer(CameraEvent.AfterEverything, null); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        try { camera.RemoveCommandBuffer(CameraEvent.AfterEverything, null); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + "|"; }
        r += camera.commandBufferCount + " ";
        camera.RemoveCommandBuffer(CameraEvent.AfterEverything, first);
        CommandBuffer[] left = camera.GetCommandBuffers(CameraEvent.AfterEverything);
        r += camera.commandBufferCount + " " + left.Length + " " + left[0].name + " ";
        camera.RemoveAllCommandBuffers();
        r += camera.commandBufferCount;
        Camera dead = DeadCamera();
        try { dead.AddCommandBuffer((CameraEvent)23, null); r += " quiet"; } catch (Exception e) { r += " " + e.GetType().Name; }
        OrlimEngine.Object.DestroyImmediate(camera.gameObject);
        return r;
    }

    // Disposing the holder leaves the buffer to the camera that still runs it.
    public static string DisposeWhileACameraHoldsIt()
    {
        Camera camera = NewCamera("Holder");
        CommandBuffer buffer = new CommandBuffer();
        buffer.name = "Kept";
        camera.AddCommandBuffer(CameraEvent.BeforeSkybox, buffer);
        buffer.Dispose();
        string r = "";
        try { r += buffer.sizeInBytes; } catch (Exception e) { r += Describe(e); }
        CommandBuffer[] held = camera.GetCommandBuffers(CameraEvent.BeforeSkybox);
        r += " " + held.Length + " " + held[0].name;
        held[0].Dispose();
        camera.RemoveAllCommandBuffers();
        OrlimEngine.Object.DestroyImmediate(camera.gameObject);
        return r;
    }

    // The checks that log instead of raising come before the receiver.
    public static string LoggedRefusals()
    {
        Camera dead = DeadCamera();
        string r = "";
        try { dead.CopyFrom(null); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { r += dead.RenderToCubemap((Cubemap)null) + " "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { r += dead.RenderToCubemap((RenderTexture)null, 1) + " "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { dead.SetTargetBuffers(new RenderBuffer[0], new RenderBuffer()); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { dead.SetTargetBuffers(new RenderBuffer[9], new RenderBuffer()); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { dead.SetTargetBuffers((RenderBuffer[])null, new RenderBuffer()); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { dead.SetTargetBuffers(new RenderBuffer[1], new RenderBuffer()); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { Camera.SetupCurrent(null); r += "quiet " + (Camera.current == null) + " "; } catch (Exception e) { r += e.GetType().Name + " "; }
        try { r += Internal(dead, "IsFiltered", new object[] { null }) + " " + Internal(null, "get_PreviewCullingLayer", new object[0]); } catch (Exception e) { r += e.GetType().Name; }
        return r;
    }

    // A buffer of a render texture whose surface is gone would silently become the screen's.
    public static string BuffersWithoutSurfaces(RenderBuffer textureWithoutSurface, RenderBuffer screen)
    {
        Camera camera = NewCamera("Buffers");
        string r = "";
        try { camera.SetTargetBuffers(textureWithoutSurface, screen); r += "quiet "; } catch (Exception e) { r += Describe(e) + "|"; }
        try { camera.SetTargetBuffers(new RenderBuffer[] { screen, textureWithoutSurface }, screen); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + "|"; }
        try { camera.SetTargetBuffers(screen, textureWithoutSurface); r += "quiet "; } catch (Exception e) { r += e.GetType().Name + "|"; }
        OrlimEngine.Object.DestroyImmediate(camera.gameObject);
        return r;
    }

    // Rays too short or without direction give no hit, whatever the receiver.
    public static string EventRaycasts()
    {
        Camera dead = DeadCamera();
        string r = "";
        Ray ray = new Ray(new Vector3(0, 0, 0), new Vector3(0, 0, 1));
        Ray still = new Ray(new Vector3(0, 0, 0), new Vector3(0, 0, 0));
        foreach (string name in new string[] { "RaycastTry", "RaycastTry2D" })
        {
            try { r += (Internal(dead, name, new object[] { ray, 0.0f, -1 }) == null) + " "; } catch (Exception e) { r += e.GetType().Name + " "; }
            try { r += (Internal(dead, name, new object[] { still, 100.0f, -1 }) == null) + " "; } catch (Exception e) { r += e.GetType().Name + " "; }
        }
        return r;
    }

    static string Round(float v) { return Math.Round(v, 3).ToString(System.Globalization.CultureInfo.InvariantCulture); }

    // Points on the clip plane land on the near plane of the oblique projection (NDC z -1);
    // the camera keeps its own projection.
    public static string ObliqueNearPlane()
    {
        Camera camera = NewCamera("Oblique");
        camera.targetTexture = new RenderTexture(64, 64, 0);
        camera.fieldOfView = 60; camera.nearClipPlane = 0.3f; camera.farClipPlane = 100;
        Matrix4x4 before = camera.projectionMatrix;
        string r = "";
        // Camera space looks down -z; the plane z = -5 tilted by x: 0.2x - z - 5 = 0 (normal (0.2, 0, -1)).
        foreach (Vector4 plane in new Vector4[] { V4(0.2f, 0, -1, -5), V4(0, 0, -1, -5) })
        {
            Matrix4x4 m = camera.CalculateObliqueMatrix(plane);
            foreach (float x in new float[] { -1, 0, 2 })
            {
                float z = (plane.x * x + plane.w) / -plane.z;
                float clipZ = m.m20 * x + m.m21 * 0.5f + m.m22 * z + m.m23;
                float clipW = m.m30 * x + m.m31 * 0.5f + m.m32 * z + m.m33;
                r += Round(clipZ / clipW) + " ";
            }
        }
        Matrix4x4 after = camera.projectionMatrix;
        r += (after.m22 == before.m22 && after.m20 == before.m20 && after.m23 == before.m23);
        OrlimEngine.Object.DestroyImmediate(camera.gameObject);
        return r;
    }

    static Vector4 V4(float x, float y, float z, float w) { Vector4 v; v.x = x; v.y = y; v.z = z; v.w = w; return v; }

    // Conversions over a 64 x 64 target: the centre of the view and back.
    public static string PointConversions()
    {
        Camera camera = NewCamera("Points");
        camera.targetTexture = new RenderTexture(64, 32, 0);
        camera.orthographic = true; camera.orthographicSize = 2;
        Vector3 screen = camera.WorldToScreenPoint(new Vector3(1, 1, 5));
        Vector3 viewport = camera.WorldToViewportPoint(new Vector3(1, 1, 5));
        Vector3 world = camera.ScreenToWorldPoint(screen);
        Ray ray = camera.ViewportPointToRay(new Vector3(0.5f, 0.5f, 99));
        string r = Round(screen.x) + " " + Round(screen.y) + " " + Round(screen.z) + " " + Round(viewport.x) + " " + Round(viewport.y) + " "
                   + Round(world.x) + " " + Round(world.y) + " " + Round(world.z) + " " + Round(ray.direction.z) + " "
                   + camera.pixelWidth + "x" + camera.pixelHeight + " " + Round(camera.aspect);
        OrlimEngine.Object.DestroyImmediate(camera.gameObject);
        return r;
    }
}
