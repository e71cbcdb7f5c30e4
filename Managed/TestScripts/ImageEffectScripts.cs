using System.IO;
using OrlimEngine;
using OrlimEngine.Rendering;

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

// The first of two image effects on one camera: it draws its source inverted into its
// destination, then destroys at once the texture its shot names: its source, its
// destination or the camera's target.
public class TextureDestroyingImageEffect : VezeVezozazuv
{
    public static Material s_Invert;
    public static string s_Victim;

    void OnRenderImage(RenderTexture source, RenderTexture destination) { Strike(this, source, destination); }

    public static void Strike(Component effect, RenderTexture source, RenderTexture destination)
    {
        Graphics.Blit(source, destination, s_Invert);
        if (s_Victim == "source")
            DestroyImmediate(source);
        else if (s_Victim == "destination")
            DestroyImmediate(destination);
        else if (s_Victim == "destination and next")
        {
            DestroyImmediate(destination);
            DestroyImmediate(effect.GetComponent<CopyImageEffect>());
        }
        else
            DestroyImmediate(effect.GetComponent<Camera>().targetTexture);
    }
}

// The same, in the chain that runs after the opaque objects.
public class OpaqueTextureDestroyingImageEffect : VezeVezozazuv
{
    [ImageEffectOpaque]
    void OnRenderImage(RenderTexture source, RenderTexture destination) { TextureDestroyingImageEffect.Strike(this, source, destination); }
}

// The second: it copies its source on to its destination.
public class CopyImageEffect : VezeVezozazuv
{
    public static int s_Calls;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        ++s_Calls;
        Graphics.Blit(source, destination);
    }
}

// A camera with the destroying effect (after the opaque objects, or first of the final
// chain) and then the given number of copying ones renders the palette's quad into its
// 64 x 64 target; with "commands", a command buffer after the image effects copies the
// camera's target away; with "transparent", the quad is drawn with the transparent objects. The picture, while the target lives, goes to "<name>.png", and
// what the render came to, to "<name>.txt". The game goes on for two more frames,
// rendering the camera again, then quits.
public static class TextureDestroyingShot
{
    static Camera s_Camera;

    public static void Step(int frame, string victim) { Step(frame, victim, victim, 1, false, false, false); }

    public static void Step(int frame, string name, string victim, int copies, bool opaque, bool commands, bool transparent = false)
    {
        if (frame == 2)
        {
            string report = "";
            try { report = Shoot(name, victim, copies, opaque, commands, transparent); }
            catch (System.Exception e) { report = e.ToString(); }
            File.WriteAllText(Application.dataPath + "/" + name + ".txt", report);
        }
        if (frame == 3 && s_Camera != null)
            s_Camera.Render();
        if (frame == 4)
            Application.Quit();
    }

    static string Shoot(string name, string victim, int copies, bool opaque, bool commands, bool transparent)
    {
        TextureDestroyingImageEffect.s_Invert = GameObject.Find("InvertPalette").GetComponent<MeshRenderer>().sharedMaterial;
        TextureDestroyingImageEffect.s_Victim = victim;
        TargetTextureShot.MakeQuad();
        if (transparent)
            GameObject.Find("Quad").GetComponent<MeshRenderer>().sharedMaterial.renderQueue = 3000;
        s_Camera = TargetShot.MakeEye();
        if (opaque)
            s_Camera.gameObject.AddComponent<OpaqueTextureDestroyingImageEffect>();
        else
            s_Camera.gameObject.AddComponent<TextureDestroyingImageEffect>();
        for (int i = 0; i < copies; ++i)
            s_Camera.gameObject.AddComponent<CopyImageEffect>();
        if (commands)
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.Blit(BuiltinRenderTextureType.CameraTarget, new RenderTexture(64, 64, 0));
            s_Camera.AddCommandBuffer(CameraEvent.AfterImageEffects, buffer);
        }
        RenderTexture target = s_Camera.targetTexture;
        // Red, until something draws into it.
        RenderTexture.active = target;
        GL.Clear(true, true, new Color(1, 0, 0, 1));
        RenderTexture.active = null;
        s_Camera.Render();
        string report = "rendered, copies " + CopyImageEffect.s_Calls;
        if (target == null)
            return report + ", target gone";
        RenderTexture.active = target;
        Texture2D shot = new Texture2D(64, 64, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, 64, 64), 0, 0);
        RenderTexture.active = null;
        File.WriteAllBytes(Application.dataPath + "/" + name + ".png", shot.EncodeToPNG());
        return report;
    }
}

public class SourceDestroyingEffectShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "source"); }
}

public class DestinationDestroyingEffectShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "destination"); }
}

public class TargetDestroyingEffectShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "target"); }
}

public class ThreeEffectSourceDestroyingShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "three", "source", 2, false, false); }
}

public class OpaqueDestinationDestroyingShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "opaque-destination", "destination", 1, true, false); }
}

public class OpaqueTargetDestroyingShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "opaque-target", "target", 1, true, false); }
}

public class SourceDestroyingEffectWithCommandsShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "commands", "source", 1, false, true); }
}

public class DestinationAndNextEffectDestroyingShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "destination-and-next", "destination and next", 1, false, false); }
}

public class LoneOpaqueDestinationDestroyingShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "lone-opaque-destination", "destination", 0, true, false); }
}

public class OpaqueDestinationDestroyingUnderTransparentShot : VezeVezozazuv
{
    int m_Frames;
    void Update() { TextureDestroyingShot.Step(++m_Frames, "transparent", "destination", 0, true, false, true); }
}
