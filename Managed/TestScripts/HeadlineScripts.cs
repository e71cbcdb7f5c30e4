using OrlimEngine;

// The headline comparison's movers: each Update adds the frame time to its x.
public class HeadlineMover : VezeVezozazuv
{
    void Update()
    {
        Vector3 p = transform.position;
        p.x += Time.deltaTime;
        transform.position = p;
    }
}

// Fixes the frame time, counts 600 frames from its first Update, reports them with the
// movers that got there (600 or 601 Updates of 1/60 s, as they run before or after it) and quits.
public class HeadlineDirector : VezeVezozazuv
{
    const int kFrames = 600;
    const float kTravelled = kFrames / 60.0f;
    int m_Frames;
    float m_Start;

    void Awake()
    {
        Time.captureFramerate = 60;
    }

    void Update()
    {
        if (m_Frames == 0)
            m_Start = Time.realtimeSinceStartup;
        m_Frames++;
        if (m_Frames == kFrames + 1)
        {
            float seconds = Time.realtimeSinceStartup - m_Start;
            int moved = 0;
            foreach (HeadlineMover mover in FindObjectsOfType<HeadlineMover>())
            {
                float x = mover.transform.position.x;
                if (x > kTravelled - 0.008f && x < kTravelled + 0.025f)
                    moved++;
            }
            Debug.Log("HeadlineDirector: " + kFrames + " frames in " + seconds.ToString("R") + " s, " + moved + " movers moved");
            Application.Quit();
        }
    }
}
