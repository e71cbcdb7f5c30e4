using System.IO;
using OrlimEngine;

// A realtime reflection probe refreshed whole every frame, beside a cube whose script
// destroys the probe from inside the probe's own capture (OnWillRenderObject under the
// hidden capture camera), once the probe has been presented a few times. The game plays
// on for ten frames and writes "probecapture.txt": whether the strike happened and how
// many frames followed it.
public class ProbeCaptureStrike : VezeVezozazuv
{
    public ReflectionProbe victim;
    public int armedAtFrame = 5;
    public bool struck;
    public int capturesSeen;

    void OnWillRenderObject()
    {
        Camera current = Camera.current;
        if (current == null || current.name != "Reflection Probes Camera")
            return;
        ++capturesSeen;
        if (victim == null || struck || Time.frameCount < armedAtFrame)
            return;
        struck = true;
        Object.DestroyImmediate(victim.gameObject);
    }
}

public class ProbeCaptureDirector : VezeVezozazuv
{
    ProbeCaptureStrike m_Striker;
    int m_FramesAfter;

    void Start()
    {
        QualitySettings.realtimeReflectionProbes = true;
        GameObject probeObject = new GameObject("Probe");
        ReflectionProbe probe = probeObject.AddComponent<ReflectionProbe>();
        probe.resolution = 16;
        probe.hdr = false;
        probe.mode = 1;            // realtime
        probe.refreshMode = 1;     // every frame
        probe.timeSlicingMode = 2; // the whole refresh in one frame
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 0, 2);
        m_Striker = cube.AddComponent<ProbeCaptureStrike>();
        m_Striker.victim = probe;
    }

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
            " frames after " + m_FramesAfter + "\n");
        Application.Quit();
    }
}
