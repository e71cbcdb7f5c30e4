using System.Collections;
using System.IO;
using OrlimEngine;

public static class TargetBuffersGame
{
    // A camera at the origin's back that clears to green.
    public static Camera AddGreenCamera(string name)
    {
        GameObject eye = new GameObject(name);
        eye.transform.position = new Vector3(0, 0, -10);
        Camera camera = eye.AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 1, 0, 1);
        return camera;
    }

    // Black, so that only a camera's later pictures make it green.
    public static void ClearBlack(RenderTexture target)
    {
        RenderTexture.active = target;
        GL.Clear(true, true, new Color(0, 0, 0, 1));
        RenderTexture.active = null;
    }

    // The lower left 64 x 64 pixels of the texture (null: the screen) beside the game's data.
    public static void WritePicture(RenderTexture source, string file)
    {
        RenderTexture.active = source;
        Texture2D shot = new Texture2D(64, 64, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, 64, 64), 0, 0);
        RenderTexture.active = null;
        File.WriteAllBytes(Application.dataPath + "/" + file, shot.EncodeToPNG());
    }
}

// A camera aimed at a render texture's buffers (SetTargetBuffers), and one with a target
// texture, whose textures a script destroys while the cameras stay enabled: the game plays on,
// and the buffers' camera, drawn last, clears the screen with its colour.
public class DestroyedTargetBuffers : VezeVezozazuv
{
    Camera m_Camera;
    RenderTexture m_Target;
    Camera m_Textured;
    int m_Frames;

    void Start()
    {
        m_Camera = TargetBuffersGame.AddGreenCamera("Buffers");
        m_Camera.depth = 1;
        m_Target = new RenderTexture(32, 32, 24);
        m_Target.Create();
        m_Camera.SetTargetBuffers(m_Target.colorBuffer, m_Target.depthBuffer);
        GameObject textured = new GameObject("Textured");
        m_Textured = textured.AddComponent<Camera>();
        m_Textured.clearFlags = CameraClearFlags.SolidColor;
        m_Textured.backgroundColor = new Color(1, 0, 0, 1);
        m_Textured.targetTexture = new RenderTexture(32, 32, 24);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 3)
        {
            Object.DestroyImmediate(m_Target);
            Object.DestroyImmediate(m_Textured.targetTexture);
        }
        if (m_Frames == 6)
            StartCoroutine(ReadScreen());
        if (m_Frames == 10)
        {
            File.WriteAllText(Application.dataPath + "/targetbuffers.txt", "played " + m_Frames + " enabled " + m_Camera.enabled + " " + m_Textured.enabled + "\n");
            Application.Quit();
        }
    }

    IEnumerator ReadScreen()
    {
        yield return new WaitForEndOfFrame();
        TargetBuffersGame.WritePicture(null, "targetbuffers.png");
    }
}

// A camera aimed at a render texture's buffers, whose texture a script releases: the camera's own
// next render creates it again (the script's Create() two frames later finds it made), its later
// pictures are in the texture, and the screen never gets them.
public class ReleasedTargetBuffers : VezeVezozazuv
{
    Camera m_Camera;
    RenderTexture m_Target;
    int m_Frames;

    void Start()
    {
        m_Camera = TargetBuffersGame.AddGreenCamera("Buffers");
        m_Target = new RenderTexture(64, 64, 24);
        m_Target.Create();
        m_Camera.SetTargetBuffers(m_Target.colorBuffer, m_Target.depthBuffer);
        GameObject screen = new GameObject("Screen");
        Camera onScreen = screen.AddComponent<Camera>();
        onScreen.clearFlags = CameraClearFlags.SolidColor;
        onScreen.backgroundColor = new Color(0, 0, 1, 1);
        onScreen.depth = -1;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 3)
            m_Target.Release();
        if (m_Frames == 5)
            m_Target.Create();
        if (m_Frames == 8)
            TargetBuffersGame.ClearBlack(m_Target);
        if (m_Frames == 10)
        {
            TargetBuffersGame.WritePicture(m_Target, "releasedbuffers.png");
            StartCoroutine(ReadScreen());
        }
    }

    IEnumerator ReadScreen()
    {
        yield return new WaitForEndOfFrame();
        TargetBuffersGame.WritePicture(null, "releasedbuffers-after.png");
        File.WriteAllText(Application.dataPath + "/releasedbuffers.txt", "played " + m_Frames + " created " + m_Target.IsCreated() + "\n");
        Application.Quit();
    }
}
