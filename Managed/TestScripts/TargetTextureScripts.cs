using System.IO;
using OrlimEngine;

// Renders a camera with a 64 x 64 render texture target once on demand, reads the target
// back into a texture and writes it as "<name>.png" beside the data; then quits. A failure
// is written to "<name>.txt" instead, for the test to show.
public static class TargetShot
{
    public static void Step(int frame, System.Action makeScene, string name)
    {
        if (frame == 2)
        {
            try { makeScene(); Shoot(name); }
            catch (System.Exception e) { File.WriteAllText(Application.dataPath + "/" + name + ".txt", e.ToString()); }
        }
        if (frame == 4)
            Application.Quit();
    }

    static void Shoot(string name)
    {
        Render(MakeEye(), name);
    }

    // An orthographic camera of size 1 at z -10 that clears to blue into a 64 x 64 target.
    public static Camera MakeEye()
    {
        GameObject eye = new GameObject("Eye");
        eye.transform.position = new Vector3(0, 0, -10);
        Camera camera = eye.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 1;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        camera.targetTexture = new RenderTexture(64, 64, 24);
        return camera;
    }

    // Renders the camera and writes its target as "<name>.png" beside the data.
    public static void Render(Camera camera, string name)
    {
        RenderTexture target = camera.targetTexture;
        camera.Render();
        RenderTexture.active = target;
        Texture2D shot = new Texture2D(64, 64, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, 64, 64), 0, 0);
        RenderTexture.active = null;
        File.WriteAllBytes(Application.dataPath + "/" + name + ".png", shot.EncodeToPNG());
    }
}

// A flat quad that takes its material from the scene's "Palette" renderer, which has no mesh.
public class TargetTextureShot : VezeVezozazuv
{
    int m_Frames;

    void Update() { TargetShot.Step(++m_Frames, MakeQuad, "target"); }

    public static void MakeQuad()
    {
        Material material = GameObject.Find("Palette").GetComponent<MeshRenderer>().sharedMaterial;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-0.5f, -0.5f, 0), new Vector3(0.5f, -0.5f, 0), new Vector3(0.5f, 0.5f, 0), new Vector3(-0.5f, 0.5f, 0) };
        mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        GameObject quad = new GameObject("Quad");
        quad.AddComponent<MeshFilter>().sharedMesh = mesh;
        quad.AddComponent<MeshRenderer>().sharedMaterial = material;
    }
}

// The engine's own unit cube with its default material, lit by the scene's light.
public class PrimitiveCubeShot : VezeVezozazuv
{
    int m_Frames;

    void Update() { TargetShot.Step(++m_Frames, MakeCube, "cube"); }

    static void MakeCube() { GameObject.CreatePrimitive(PrimitiveType.Cube); }
}
