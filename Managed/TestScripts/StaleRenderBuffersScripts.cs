using System.Collections;
using System.IO;
using OrlimEngine;

// Render buffers kept by a script past their texture's release or destruction, handed back as
// render targets: each call is refused with a line and the screen is bound, so a clear after it
// lands on the screen, and no texture gets it.
public class StaleRenderBuffers : VezeVezozazuv
{
    RenderTexture m_Kept;
    RenderTexture m_Live;
    RenderTexture m_Recreated;
    RenderTexture m_Spare;
    RenderBuffer m_OldColor;
    RenderBuffer m_OldDepth;
    RenderBuffer m_DeadColor;
    RenderBuffer m_DeadDepth;
    string m_Lines = "";
    int m_Frames;

    static RenderTexture Made()
    {
        RenderTexture texture = new RenderTexture(16, 16, 24);
        texture.Create();
        return texture;
    }

    // Null reads the screen.
    static string PixelOf(RenderTexture texture)
    {
        RenderTexture.active = texture;
        Texture2D shot = new Texture2D(1, 1, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(8, 8, 1, 1), 0, 0);
        Color32 c = shot.GetPixels32()[0];
        Object.Destroy(shot);
        return c.r + "," + c.g + "," + c.b;
    }

    static void ClearBlack(RenderTexture texture)
    {
        RenderTexture.active = texture;
        GL.Clear(true, true, new Color(0, 0, 0, 1));
    }

    void Start()
    {
        GameObject screen = new GameObject("Screen");
        Camera onScreen = screen.AddComponent<Camera>();
        onScreen.clearFlags = CameraClearFlags.SolidColor;
        onScreen.backgroundColor = new Color(0, 0, 1, 1);

        m_Kept = Made();
        m_Live = Made();
        m_Recreated = Made();
        m_OldColor = m_Recreated.colorBuffer;
        m_OldDepth = m_Recreated.depthBuffer;
        m_Recreated.Release();
        // A read-back waits for the device to catch up, so a render thread has freed the old
        // surfaces by now and the spare may take what the release let go: the old buffers must
        // not reach it.
        PixelOf(m_Kept);
        RenderTexture.active = null;
        m_Spare = Made();
        m_Recreated.Create();
        RenderTexture dead = Made();
        m_DeadColor = dead.colorBuffer;
        m_DeadDepth = dead.depthBuffer;
        Object.DestroyImmediate(dead);
    }

    delegate void Setter();

    void Case(string name, Setter setter)
    {
        ClearBlack(m_Recreated);
        ClearBlack(m_Live);
        ClearBlack(m_Spare);
        ClearBlack(null);
        ClearBlack(m_Kept);
        setter();
        bool screen = RenderTexture.active == null;
        GL.Clear(true, true, new Color(1, 0, 0, 1));
        m_Lines += name + " screen " + screen + " " + PixelOf(null) + " kept " + PixelOf(m_Kept) + " recreated " + PixelOf(m_Recreated) + " live " + PixelOf(m_Live) + " spare " + PixelOf(m_Spare) + "\n";
        RenderTexture.active = null;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 3)
            StartCoroutine(RunCases());
    }

    // At the frame's end, where the screen can be read back.
    IEnumerator RunCases()
    {
        yield return new WaitForEndOfFrame();
        Case("recreated", () => Graphics.SetRenderTarget(m_OldColor, m_OldDepth));
        Case("depth", () => Graphics.SetRenderTarget(m_Live.colorBuffer, m_OldDepth));
        Case("second", () => Graphics.SetRenderTarget(new RenderBuffer[] { m_Live.colorBuffer, m_DeadColor }, m_Live.depthBuffer));
        Case("destroyed", () => Graphics.SetRenderTarget(m_DeadColor, m_DeadDepth));
        // Bound, the spare's surfaces may sit where the old buffers' were: still not theirs.
        Case("spare bound", () =>
        {
            RenderTexture.active = m_Spare;
            Graphics.SetRenderTarget(m_OldColor, m_OldDepth);
        });
        RenderTargetSetup setup = new RenderTargetSetup();
        setup.color = new RenderBuffer[] { m_OldColor };
        setup.depth = m_OldDepth;
        setup.colorLoad = new int[] { 0 };
        setup.colorStore = new int[] { 0 };
        Case("setup", () => Graphics.SetRenderTarget(setup));

        // Buffers read back while one texture's colour is bound with another's depth can be
        // bound again after a switch.
        ClearBlack(m_Live);
        ClearBlack(m_Kept);
        Graphics.SetRenderTarget(m_Live.colorBuffer, m_Kept.depthBuffer);
        RenderBuffer savedColor = Graphics.activeColorBuffer;
        RenderBuffer savedDepth = Graphics.activeDepthBuffer;
        Graphics.SetRenderTarget(m_Recreated.colorBuffer, m_Recreated.depthBuffer);
        Graphics.SetRenderTarget(savedColor, savedDepth);
        bool restored = RenderTexture.active == m_Live;
        GL.Clear(true, true, new Color(1, 0, 0, 1));
        m_Lines += "restored " + restored + " live " + PixelOf(m_Live) + " kept " + PixelOf(m_Kept) + "\n";
        RenderTexture.active = null;

        // A camera on live buffers keeps them when given stale ones.
        GameObject eye = new GameObject("Eye");
        Camera camera = eye.AddComponent<Camera>();
        camera.enabled = false;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 1, 0, 1);
        ClearBlack(m_Live);
        ClearBlack(m_Recreated);
        RenderTexture.active = null;
        camera.SetTargetBuffers(m_Live.colorBuffer, m_Live.depthBuffer);
        camera.SetTargetBuffers(m_OldColor, m_OldDepth);
        camera.SetTargetBuffers(new RenderBuffer[] { m_Live.colorBuffer, m_DeadColor }, m_Live.depthBuffer);
        camera.Render();
        m_Lines += "camera live " + PixelOf(m_Live) + " recreated " + PixelOf(m_Recreated) + "\n";
        RenderTexture.active = null;
        m_Lines += "spare " + m_Spare.IsCreated() + "\n";
        File.WriteAllText(Application.dataPath + "/stalebuffers.txt", m_Lines);
        Application.Quit();
    }
}
