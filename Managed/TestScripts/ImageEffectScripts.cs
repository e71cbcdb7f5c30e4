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
        TargetTextureShot.MakeQuad();
        Camera camera = TargetShot.MakeEye();
        InvertImageEffect effect = camera.gameObject.AddComponent<InvertImageEffect>();
        TargetShot.Render(camera, "effect-on");
        string report = "enabled " + InvertImageEffect.s_Calls;
        effect.enabled = false;
        TargetShot.Render(camera, "effect-off");
        return report + " disabled " + InvertImageEffect.s_Calls;
    }
}
