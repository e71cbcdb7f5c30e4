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

// Fixes the frame time, counts 600 frames from its first Update, reports them and quits.
public class HeadlineDirector : VezeVezozazuv
{
    const int kFrames = 600;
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
            Debug.Log("HeadlineDirector: " + kFrames + " frames in " + seconds.ToString("R") + " s");
            Application.Quit();
        }
    }
}
