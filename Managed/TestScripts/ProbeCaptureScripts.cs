using System.IO;
using OrlimEngine;

// Realtime reflection probes refreshed whole every frame, beside a cube whose script
// destroys a probe from inside a capture (OnWillRenderObject under the hidden capture
// camera), once the probes have been presented a few times. ProbeCaptureDirector has one
// probe, destroyed during its own capture; ProbeCaptureNextDirector has two, the second
// scheduled after the first and destroyed during the first one's capture. The game plays
// on for ten frames and writes "probecapture.txt": whether the strike happened, how many
// captures the cube saw after it, how many frames followed it and, for
// ProbeCaptureReplacedDirector, whether the probe made in the victim's place was given a
// capture.
public class ProbeCaptureStrike : VezeVezozazuv
{
    public ReflectionProbe victim;
    // The capture the strike waits for: that of the probe standing here.
    public Vector3 during;
    public int armedAtFrame = 5;
    public bool struck;
    public int capturesSeen;
    public int capturesAfter;
    // A probe made in the victim's place, in the same callback, refreshed only when a script
    // asks, which none does.
    public bool replace;
    public ReflectionProbe replacement;

    void OnWillRenderObject()
    {
        Camera current = Camera.current;
        if (current == null || current.name != "Reflection Probes Camera")
            return;
        ++capturesSeen;
        if (struck)
            ++capturesAfter;
        if (victim == null || struck || Time.frameCount < armedAtFrame)
            return;
        if ((current.transform.position - during).magnitude > 0.01f)
            return;
        struck = true;
        Object.DestroyImmediate(victim.gameObject);
        if (!replace)
            return;
        // Set up while disabled, so that nothing asks for a refresh; a script would.
        GameObject replacementObject = new GameObject("Replacement");
        replacementObject.transform.position = new Vector3(3, 0, 0);
        replacement = replacementObject.AddComponent<ReflectionProbe>();
        replacement.enabled = false;
        replacement.resolution = 16;
        replacement.hdr = false;
        replacement.refreshMode = 2; // by script
        replacement.mode = 1;        // realtime
        replacement.enabled = true;
    }
}

public static class ProbeCaptureGame
{
    public static ReflectionProbe MakeProbe(string name, Vector3 position)
    {
        GameObject probeObject = new GameObject(name);
        probeObject.transform.position = position;
        ReflectionProbe probe = probeObject.AddComponent<ReflectionProbe>();
        probe.resolution = 16;
        probe.hdr = false;
        probe.mode = 1;            // realtime
        probe.refreshMode = 1;     // every frame
        probe.timeSlicingMode = 2; // the whole refresh in one frame
        return probe;
    }

    // The cube the capture sees, with the script that strikes the victim during the
    // capture of the probe at `during`.
    public static ProbeCaptureStrike MakeStriker(ReflectionProbe victim, Vector3 during)
    {
        QualitySettings.realtimeReflectionProbes = true;
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 0, 2);
        ProbeCaptureStrike striker = cube.AddComponent<ProbeCaptureStrike>();
        striker.victim = victim;
        striker.during = during;
        return striker;
    }
}

// Plays ten frames after the strike, then writes "probecapture.txt" and quits.
public abstract class ProbeCaptureDirectorBase : VezeVezozazuv
{
    ProbeCaptureStrike m_Striker;
    int m_FramesAfter;

    protected abstract ProbeCaptureStrike MakeScene();

    void Start() { m_Striker = MakeScene(); }

    void Update()
    {
        if (m_Striker == null || !m_Striker.struck)
        {
            if (Time.frameCount > 200)
                Finish();
            return;
        }
        if (++m_FramesAfter == 10)
            Finish();
    }

    void Finish()
    {
        File.WriteAllText(Application.dataPath + "/probecapture.txt",
            "struck " + (m_Striker != null && m_Striker.struck) + " captures " + (m_Striker != null ? m_Striker.capturesSeen : 0) +
            " after " + (m_Striker != null ? m_Striker.capturesAfter : 0) + " frames after " + m_FramesAfter +
            " replacement rendered " + (m_Striker != null && m_Striker.replacement != null && m_Striker.replacement.texture is RenderTexture) + "\n");
        Application.Quit();
    }
}

public class ProbeCaptureDirector : ProbeCaptureDirectorBase
{
    protected override ProbeCaptureStrike MakeScene()
    {
        return ProbeCaptureGame.MakeStriker(ProbeCaptureGame.MakeProbe("Probe", Vector3.zero), Vector3.zero);
    }
}

public class ProbeCaptureReplacedDirector : ProbeCaptureDirectorBase
{
    protected override ProbeCaptureStrike MakeScene()
    {
        ProbeCaptureStrike striker = ProbeCaptureGame.MakeStriker(ProbeCaptureGame.MakeProbe("Probe", Vector3.zero), Vector3.zero);
        striker.replace = true;
        return striker;
    }
}

public class ProbeCaptureNextDirector : ProbeCaptureDirectorBase
{
    protected override ProbeCaptureStrike MakeScene()
    {
        ProbeCaptureGame.MakeProbe("First", Vector3.zero);
        return ProbeCaptureGame.MakeStriker(ProbeCaptureGame.MakeProbe("Second", new Vector3(0, 0, -1)), Vector3.zero);
    }
}
