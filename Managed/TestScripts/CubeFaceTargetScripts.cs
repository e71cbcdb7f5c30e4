using System.Collections;
using System.IO;
using OrlimEngine;

// A green camera on a render texture's buffers (SetTargetBuffers), or with a target texture,
// renders itself into a cube map on frame 3; its OnPreRender of the first face releases or
// destroys that texture. A blue screen camera is drawn below it. The game plays on to frame 8:
// the texture (for a row that keeps one) is cleared black on frame 6 and read back on frame 8,
// and the screen at the end of frame 8.
public class CubeFaceTargetGame
{
    // LeaveMixedBuffers: the buffers are the texture's colour and another texture's depth, and
    // the face's script does nothing. The Other strikes drop that other texture (holding the
    // depth, or a second colour beside the texture's own colour and depth) instead.
    // DestroyFaceTexture destroys the camera's target texture of the face, not the game's.
    public enum Strike
    {
        ReleaseBuffers, DestroyBuffers, DestroyTargetTexture, LeaveMixedBuffers,
        ReleaseOtherDepth, DestroyOtherDepth, ReleaseSecondColour, DestroySecondColour, DestroyFaceTexture
    }

    readonly VezeVezozazuv m_Owner;
    readonly string m_Name;
    readonly Strike m_Strike;
    readonly Camera m_Camera;
    RenderTexture m_Target;
    RenderTexture m_Other;
    bool m_Rendering;
    bool m_Struck;
    bool m_Cube;
    int m_Frames;

    public CubeFaceTargetGame(VezeVezozazuv owner, string name, Strike strike)
    {
        m_Owner = owner;
        m_Name = name;
        m_Strike = strike;
        owner.transform.position = new Vector3(0, 0, -10);
        m_Camera = owner.gameObject.AddComponent<Camera>();
        m_Camera.clearFlags = CameraClearFlags.SolidColor;
        m_Camera.backgroundColor = new Color(0, 1, 0, 1);
        m_Target = new RenderTexture(64, 64, 24);
        m_Target.Create();
        if (strike == Strike.DestroyTargetTexture)
            m_Camera.targetTexture = m_Target;
        else if (strike == Strike.DestroyBuffers || strike == Strike.ReleaseBuffers || strike == Strike.DestroyFaceTexture)
            m_Camera.SetTargetBuffers(m_Target.colorBuffer, m_Target.depthBuffer);
        else
        {
            m_Other = new RenderTexture(64, 64, 24);
            m_Other.Create();
            if (strike == Strike.ReleaseSecondColour || strike == Strike.DestroySecondColour)
                m_Camera.SetTargetBuffers(new RenderBuffer[] { m_Target.colorBuffer, m_Other.colorBuffer }, m_Target.depthBuffer);
            else
                m_Camera.SetTargetBuffers(m_Target.colorBuffer, m_Other.depthBuffer);
        }
        Camera onScreen = new GameObject("Screen").AddComponent<Camera>();
        onScreen.clearFlags = CameraClearFlags.SolidColor;
        onScreen.backgroundColor = new Color(0, 0, 1, 1);
        onScreen.depth = -1;
    }

    public void Update()
    {
        ++m_Frames;
        if (m_Frames == 3)
        {
            m_Rendering = true;
            m_Cube = m_Camera.RenderToCubemap(new Cubemap(16, TextureFormat.RGB24, false));
            m_Rendering = false;
        }
        if (m_Frames == 6 && m_Target != null)
            TargetBuffersGame.ClearBlack(m_Target);
        if (m_Frames == 8)
        {
            if (m_Target != null)
                TargetBuffersGame.WritePicture(m_Target, m_Name + ".png");
            m_Owner.StartCoroutine(ReadScreen());
        }
    }

    public void OnPreRender()
    {
        if (!m_Rendering || m_Struck)
            return;
        m_Struck = true;
        if (m_Strike == Strike.DestroyFaceTexture)
            Object.DestroyImmediate(m_Camera.targetTexture);
        else if (m_Strike == Strike.ReleaseBuffers)
            m_Target.Release();
        else if (m_Strike == Strike.DestroyBuffers || m_Strike == Strike.DestroyTargetTexture)
            Object.DestroyImmediate(m_Target);
        else if (m_Strike == Strike.ReleaseOtherDepth || m_Strike == Strike.ReleaseSecondColour)
            m_Other.Release();
        else if (m_Strike != Strike.LeaveMixedBuffers)
            Object.DestroyImmediate(m_Other);
    }

    IEnumerator ReadScreen()
    {
        yield return new WaitForEndOfFrame();
        TargetBuffersGame.WritePicture(null, m_Name + "-after.png");
        string created = m_Target != null ? (m_Target.IsCreated() ? "True" : "False") : "gone";
        File.WriteAllText(Application.dataPath + "/" + m_Name + ".txt",
                          "played " + m_Frames + " struck " + m_Struck + " cube " + m_Cube + " texture " + created + "\n");
        Application.Quit();
    }
}

public class CubeFaceReleasesTheBuffers : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubereleased", CubeFaceTargetGame.Strike.ReleaseBuffers); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceDestroysTheBuffers : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubedestroyed", CubeFaceTargetGame.Strike.DestroyBuffers); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceDestroysTheTargetTexture : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubetargetdestroyed", CubeFaceTargetGame.Strike.DestroyTargetTexture); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceLeavesMixedBuffers : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubemixed", CubeFaceTargetGame.Strike.LeaveMixedBuffers); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceReleasesTheOtherDepth : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubeotherdepthreleased", CubeFaceTargetGame.Strike.ReleaseOtherDepth); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceDestroysTheOtherDepth : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubeotherdepthdestroyed", CubeFaceTargetGame.Strike.DestroyOtherDepth); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceReleasesTheSecondColour : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubesecondreleased", CubeFaceTargetGame.Strike.ReleaseSecondColour); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceDestroysTheSecondColour : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubeseconddestroyed", CubeFaceTargetGame.Strike.DestroySecondColour); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}

public class CubeFaceDestroysItsFaceTexture : VezeVezozazuv
{
    CubeFaceTargetGame m_Game;
    void Start() { m_Game = new CubeFaceTargetGame(this, "cubefacedestroyed", CubeFaceTargetGame.Strike.DestroyFaceTexture); }
    void Update() { m_Game.Update(); }
    void OnPreRender() { m_Game.OnPreRender(); }
}
