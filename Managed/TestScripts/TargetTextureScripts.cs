using System.IO;
using OrlimEngine;

// Builds a flat quad and a camera with a 64 x 64 render texture target, renders once on
// demand, reads the target back into a texture and writes it as "target.png"; then quits.
// The quad takes its material from the scene's "Palette" renderer, which has no mesh.
public class TargetTextureShot : VezeVezozazuv
{
    int m_Frames;

    void Update()
    {
        ++m_Frames;
        // A failure is written where the picture would be, for the test to show.
        if (m_Frames == 2)
        {
            try { Shoot(); }
            catch (System.Exception e) { File.WriteAllText(Application.dataPath + "/target.txt", e.ToString()); }
        }
        if (m_Frames == 4)
            Application.Quit();
    }

    static void Shoot()
    {
        Material material = GameObject.Find("Palette").GetComponent<MeshRenderer>().sharedMaterial;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-0.5f, -0.5f, 0), new Vector3(0.5f, -0.5f, 0), new Vector3(0.5f, 0.5f, 0), new Vector3(-0.5f, 0.5f, 0) };
        mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        GameObject quad = new GameObject("Quad");
        quad.AddComponent<MeshFilter>().sharedMesh = mesh;
        quad.AddComponent<MeshRenderer>().sharedMaterial = material;

        GameObject eye = new GameObject("Eye");
        eye.transform.position = new Vector3(0, 0, -10);
        Camera camera = eye.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 1;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        RenderTexture target = new RenderTexture(64, 64, 24);
        camera.targetTexture = target;
        camera.Render();

        RenderTexture.active = target;
        Texture2D shot = new Texture2D(64, 64, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, 64, 64), 0, 0);
        RenderTexture.active = null;
        File.WriteAllBytes(Application.dataPath + "/target.png", shot.EncodeToPNG());
    }
}
