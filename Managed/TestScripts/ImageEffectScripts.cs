using System.IO;
using OrlimEngine;

// An image effect that draws its source inverted through the material it is given.
public class InvertImageEffect : VezeVezozazuv
{
    public static Material s_Invert;
    public static int s_Calls;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        ++s_Calls;
        Graphics.Blit(source, destination, s_Invert);
    }
}

// A camera with the invert effect looks at the palette's quad over a blue clear colour,
// rendered into a 64 x 64 target: once with the effect enabled ("effect-on.png"), once
// disabled ("effect-off.png"). The effect's call counts go to "effect-on.txt"; then it quits.
public class ImageEffectShot : VezeVezozazuv
{
    int m_Frames;

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 2)
        {
            string report = "";
            try { report = Shoot(); }
            catch (System.Exception e) { report = e.ToString(); }
            File.WriteAllText(Application.dataPath + "/effect-on.txt", report);
        }
        if (m_Frames == 4)
            Application.Quit();
    }

    static string Shoot()
    {
        InvertImageEffect.s_Invert = GameObject.Find("InvertPalette").GetComponent<MeshRenderer>().sharedMaterial;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-0.5f, -0.5f, 0), new Vector3(0.5f, -0.5f, 0), new Vector3(0.5f, 0.5f, 0), new Vector3(-0.5f, 0.5f, 0) };
        mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        GameObject quad = new GameObject("Quad");
        quad.AddComponent<MeshFilter>().sharedMesh = mesh;
        quad.AddComponent<MeshRenderer>().sharedMaterial = GameObject.Find("Palette").GetComponent<MeshRenderer>().sharedMaterial;

        GameObject eye = new GameObject("Eye");
        eye.transform.position = new Vector3(0, 0, -10);
        Camera camera = eye.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 1;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        RenderTexture target = new RenderTexture(64, 64, 24);
        camera.targetTexture = target;
        InvertImageEffect effect = eye.AddComponent<InvertImageEffect>();

        Render(camera, target, "effect-on");
        string report = "enabled " + InvertImageEffect.s_Calls;
        effect.enabled = false;
        Render(camera, target, "effect-off");
        return report + " disabled " + InvertImageEffect.s_Calls;
    }

    static void Render(Camera camera, RenderTexture target, string name)
    {
        camera.Render();
        RenderTexture.active = target;
        Texture2D shot = new Texture2D(64, 64, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, 64, 64), 0, 0);
        RenderTexture.active = null;
        File.WriteAllBytes(Application.dataPath + "/" + name + ".png", shot.EncodeToPNG());
    }
}
