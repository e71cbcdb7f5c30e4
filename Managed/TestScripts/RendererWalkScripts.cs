using System.IO;
using OrlimEngine;

// The scene's "Victim" and "Striker" sparks (legacy particles) and a green quad, seen by the
// eye of TargetShot, which renders every frame. On frame 12 the director empties both
// emitters and enables the quad. Each sparks' OnBecameInvisible can strike; only the first
// strike is armed, so whichever renderer the update takes first destroys or deactivates the
// other, which still waits, or destroys its own renderer, or renders the eye while the other
// and the quad still wait. "rendererwalk.png" is taken on frame 10, "rendererwalk-after.png"
// on frame 15, "rendererwalk-during.png" by the strike that renders; "rendererwalk.txt" says
// how often the strike ran and what was left of the striker and of the other.
public class RendererWalkStriker : VezeVezozazuv
{
    public const int kDestroyNext = 0, kDeactivateNext = 1, kDestroyOwn = 2, kRenderDuring = 3;
    public static bool armed;
    public static int struck;
    public static ParticleRenderer striker;
    public static ParticleRenderer other;
    public static Camera eye;
    public int action;
    public ParticleRenderer next;

    void OnBecameInvisible()
    {
        if (!armed)
            return;
        armed = false;
        ++struck;
        striker = GetComponent<ParticleRenderer>();
        other = next;
        if (action == kDestroyNext)
            Object.DestroyImmediate(next);
        else if (action == kDeactivateNext)
            next.gameObject.SetActive(false);
        else if (action == kDestroyOwn)
            Object.DestroyImmediate(GetComponent<ParticleRenderer>());
        else
            TargetShot.Render(eye, "rendererwalk-during");
    }

    public static string State(ParticleRenderer renderer)
    {
        return renderer == null ? "gone" : renderer.gameObject.activeSelf ? "active" : "inactive";
    }
}

public abstract class RendererWalkDirectorBase : VezeVezozazuv
{
    Camera m_Eye;
    GameObject m_Quad;
    int m_Frames;

    protected abstract int Action();

    void Start()
    {
        Time.captureFramerate = 100;
        m_Eye = TargetShot.MakeEye();
        RendererWalkStriker.eye = m_Eye;
        m_Quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        m_Quad.transform.position = new Vector3(0, -0.5f, 0);
        m_Quad.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
        m_Quad.GetComponent<Renderer>().sharedMaterial = new Material(FlatColourShader.Source("WalkQuad", "0.0, 1.0, 0.0"));
        m_Quad.GetComponent<Renderer>().enabled = false;
        GameObject victim = GameObject.Find("Victim");
        GameObject striker = GameObject.Find("Striker");
        RendererWalkStriker first = victim.AddComponent<RendererWalkStriker>();
        first.action = Action();
        first.next = striker.GetComponent<ParticleRenderer>();
        RendererWalkStriker second = striker.AddComponent<RendererWalkStriker>();
        second.action = Action();
        second.next = victim.GetComponent<ParticleRenderer>();
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 10)
            TargetShot.Render(m_Eye, "rendererwalk");
        else if (m_Frames == 15)
        {
            TargetShot.Render(m_Eye, "rendererwalk-after");
            File.WriteAllText(Application.dataPath + "/rendererwalk.txt", "struck " + RendererWalkStriker.struck + " striker " +
                              RendererWalkStriker.State(RendererWalkStriker.striker) + " other " +
                              RendererWalkStriker.State(RendererWalkStriker.other) + "\n");
        }
        else if (m_Frames == 16)
            Application.Quit();
    }

    // After the scripts' LateUpdate the emitters step, then the renderers are updated.
    void LateUpdate()
    {
        if (m_Frames != 12)
            return;
        RendererWalkStriker.armed = true;
        m_Quad.GetComponent<Renderer>().enabled = true;
        Strike();
    }

    protected virtual void Strike()
    {
        foreach (string name in new string[] { "Victim", "Striker" })
        {
            ParticleEmitter emitter = GameObject.Find(name).GetComponent<ParticleEmitter>();
            emitter.emit = false;
            emitter.ClearParticles();
        }
    }
}

public class RendererWalkDestroyNext : RendererWalkDirectorBase
{
    protected override int Action() { return RendererWalkStriker.kDestroyNext; }
}

public class RendererWalkDeactivateNext : RendererWalkDirectorBase
{
    protected override int Action() { return RendererWalkStriker.kDeactivateNext; }
}

public class RendererWalkDestroyOwn : RendererWalkDirectorBase
{
    protected override int Action() { return RendererWalkStriker.kDestroyOwn; }
}

public class RendererWalkRenderDuring : RendererWalkDirectorBase
{
    protected override int Action() { return RendererWalkStriker.kRenderDuring; }
}

// The victim's renderer, seen by the eye, destroyed by the director: leaving the scene as it
// goes, it tells the victim's OnBecameInvisible, which destroys it first.
public class RendererWalkDestroyedTwice : RendererWalkDirectorBase
{
    protected override int Action() { return RendererWalkStriker.kDestroyOwn; }

    protected override void Strike()
    {
        Object.DestroyImmediate(GameObject.Find("Victim").GetComponent<ParticleRenderer>());
    }
}

// A skinned renderer on "Skinned", seen by the eye, that destroys itself when it becomes
// invisible.
public class SkinnedDestroysItself : VezeVezozazuv
{
    public static int calls;

    void OnBecameInvisible()
    {
        ++calls;
        Object.DestroyImmediate(GetComponent<SkinnedMeshRenderer>());
    }
}

// Once the eye has seen the skinned quad, it is destroyed; leaving the scene as it goes, it
// tells its own OnBecameInvisible, which destroys it first. The game then plays a few frames
// more, says in "skinnedtwice.txt" what it saw, and quits.
public class SkinnedDestroyedTwice : VezeVezozazuv
{
    SkinnedMeshRenderer m_Skin;
    int m_Frame;
    int m_StruckAt = -1;
    bool m_Seen;

    void Start()
    {
        TargetShot.MakeEye();
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        GameObject skinned = new GameObject("Skinned");
        m_Skin = skinned.AddComponent<SkinnedMeshRenderer>();
        m_Skin.sharedMesh = quad.GetComponent<MeshFilter>().sharedMesh;
        m_Skin.sharedMaterial = new Material(FlatColourShader.Source("SkinnedQuad", "1.0, 0.0, 0.0"));
        m_Skin.updateWhenOffscreen = true;
        skinned.AddComponent<SkinnedDestroysItself>();
        Object.Destroy(quad);
    }

    void Update()
    {
        ++m_Frame;
        if (m_StruckAt < 0 && m_Skin.isVisible)
            m_Seen = true;
        if (m_StruckAt < 0 && m_Seen && m_Frame >= 5)
        {
            m_StruckAt = m_Frame;
            Object.DestroyImmediate(m_Skin);
        }
        if (m_StruckAt < 0 && m_Frame > 200)
        {
            File.WriteAllText(Application.dataPath + "/skinnedtwice.txt", "never seen\n");
            Application.Quit();
        }
        if (m_StruckAt >= 0 && m_Frame == m_StruckAt + 5)
        {
            GameObject skinned = GameObject.Find("Skinned");
            File.WriteAllText(Application.dataPath + "/skinnedtwice.txt",
                "seen " + m_Seen + " calls " + SkinnedDestroysItself.calls + " renderer " + (skinned.GetComponent<SkinnedMeshRenderer>() == null ? "gone" : "kept") +
                " object " + (skinned.activeSelf ? "active" : "inactive") + "\n");
            Application.Quit();
        }
    }
}
