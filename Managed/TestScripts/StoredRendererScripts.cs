using System.IO;
using OrlimEngine;

// Shoots the scene's stored line renderer "Bar" with the 64 x 64 test camera into
// "storedline.png", and writes what the script API reads of it to "storedline.txt".
public class StoredLine : VezeVezozazuv
{
    int m_Frames;

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 2)
        {
            LineRenderer line = GameObject.Find("Bar").GetComponent<LineRenderer>();
            File.WriteAllText(Application.dataPath + "/storedline.txt", "line " + line.useWorldSpace + " " + line.sharedMaterial.name + "\n");
        }
        TargetShot.Step(m_Frames, () => {}, "storedline");
    }
}

// Moves the scene's stored trail renderer "Comet" from x -0.5 to 0.5 over twenty frames,
// then shoots it into "storedtrail.png"; what the script API reads of the trail goes to
// "storedtrail.txt".
public class StoredTrail : VezeVezozazuv
{
    int m_Frames;
    Transform m_Comet;

    void Start()
    {
        Time.captureFramerate = 100;
        m_Comet = GameObject.Find("Comet").transform;
        TrailRenderer trail = m_Comet.GetComponent<TrailRenderer>();
        File.WriteAllText(Application.dataPath + "/storedtrail.txt", "trail " + trail.time.ToString("0.###") + " " + trail.startWidth.ToString("0.###") + " " +
                          trail.endWidth.ToString("0.###") + " " + trail.autodestruct + " " + trail.sharedMaterial.name + "\n");
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames <= 20)
            m_Comet.position = new Vector3(-0.5f + 0.05f * m_Frames, 0, 0);
        else if (m_Frames == 22)
            TargetShot.Render(TargetShot.MakeEye(), "storedtrail");
        else if (m_Frames == 24)
            Application.Quit();
    }
}

// Lets the scene's stored legacy particles "Sparks" emit for a tenth of a second of game
// time, then shoots them into "storedsparks.png"; what the script API reads of the emitter
// goes to "storedsparks.txt".
public class StoredSparks : VezeVezozazuv
{
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 100;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 10)
        {
            ParticleEmitter emitter = GameObject.Find("Sparks").GetComponent<ParticleEmitter>();
            File.WriteAllText(Application.dataPath + "/storedsparks.txt", "sparks " + emitter.emit + " " + emitter.maxSize.ToString("0.###") + " " +
                              emitter.maxEnergy.ToString("0.###") + " " + emitter.maxEmission.ToString("0.###") + " emitted " +
                              (emitter.particleCount > 0) + "\n");
            TargetShot.Render(TargetShot.MakeEye(), "storedsparks");
        }
        else if (m_Frames == 12)
            Application.Quit();
    }
}
