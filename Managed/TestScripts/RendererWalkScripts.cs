using System.IO;
using OrlimEngine;

// The scene's "Victim" and "Striker" sparks (legacy particles) and a green quad, seen by the
// eye of TargetShot, which renders every frame. On frame 12 the director empties the
// striker's emitter and enables the quad; when the emptied striker leaves the scene its
// OnBecameInvisible destroys or deactivates the victim, or destroys its own renderer. "rendererwalk.png" is taken on frame 10,
// "rendererwalk-after.png" on frame 15; "rendererwalk.txt" says how often the strike ran and
// what was left of the victim and the striker.
public class RendererWalkStriker : VezeVezozazuv
{
    public const int kDestroyNext = 0, kDeactivateNext = 1, kDestroyOwn = 2;
    public int action;
    public ParticleRenderer victim;
    public bool armed;
    public int struck;

    void OnBecameInvisible()
    {
        if (!armed)
            return;
        armed = false;
        ++struck;
        if (action == kDestroyNext)
            Object.DestroyImmediate(victim);
        else if (action == kDeactivateNext)
            victim.gameObject.SetActive(false);
        else
            Object.DestroyImmediate(GetComponent<ParticleRenderer>());
    }
}

public abstract class RendererWalkDirectorBase : VezeVezozazuv
{
    Camera m_Eye;
    RendererWalkStriker m_Striker;
    GameObject m_Quad;
    int m_Frames;

    protected abstract int Action();

    void Start()
    {
        Time.captureFramerate = 100;
        m_Eye = TargetShot.MakeEye();
        m_Quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        m_Quad.transform.position = new Vector3(0, -0.5f, 0);
        m_Quad.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
        m_Quad.GetComponent<Renderer>().sharedMaterial = new Material(FlatColourShader.Source("WalkQuad", "0.0, 1.0, 0.0"));
        m_Quad.GetComponent<Renderer>().enabled = false;
        GameObject striker = GameObject.Find("Striker");
        m_Striker = striker.AddComponent<RendererWalkStriker>();
        m_Striker.action = Action();
        m_Striker.victim = GameObject.Find("Victim").GetComponent<ParticleRenderer>();
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 10)
            TargetShot.Render(m_Eye, "rendererwalk");
        else if (m_Frames == 15)
        {
            TargetShot.Render(m_Eye, "rendererwalk-after");
            ParticleRenderer victim = m_Striker.victim;
            ParticleRenderer striker = m_Striker.GetComponent<ParticleRenderer>();
            File.WriteAllText(Application.dataPath + "/rendererwalk.txt", "struck " + m_Striker.struck + " victim " +
                              (victim == null ? "gone" : victim.gameObject.activeSelf ? "active" : "inactive") + (striker == null ? " striker gone" : "") + "\n");
        }
        else if (m_Frames == 16)
            Application.Quit();
    }

    // After the scripts' LateUpdate the emitters step, then the renderers are updated.
    void LateUpdate()
    {
        if (m_Frames != 12)
            return;
        m_Striker.armed = true;
        m_Quad.GetComponent<Renderer>().enabled = true;
        ParticleEmitter emitter = GameObject.Find("Striker").GetComponent<ParticleEmitter>();
        emitter.emit = false;
        emitter.ClearParticles();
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
