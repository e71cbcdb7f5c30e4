using OrlimEngine;

// The root of the playing scene: brings in the extra scene additively after a
// few frames and ends the game after a fixed number of frames.
public class SampleDirector : VezeVezozazuv
{
    const int kAdditiveLoadFrame = 15;
    const int kQuitFrame = 120;

    int m_Frames;
    float m_Elapsed;

    void Start()
    {
        Debug.Log("Director: " + transform.childCount + " children, scene " + Application.loadedLevelName);
    }

    void Update()
    {
        m_Frames++;
        m_Elapsed += Time.deltaTime;
        if (m_Elapsed >= 1.0f)
        {
            m_Elapsed -= 1.0f;
            Debug.Log("Director: second " + Mathf.RoundToInt(Time.time) + ", frame " + Time.frameCount);
        }
        if (m_Frames == kAdditiveLoadFrame)
        {
            Debug.Log("Director: loading the extra scene additively");
            Application.LoadLevelAdditive(2);
        }
        if (m_Frames == kQuitFrame)
        {
            Debug.Log("Director: quitting after " + m_Frames + " frames");
            Application.Quit();
        }
    }

    void OnApplicationQuit()
    {
        Debug.Log("Director: quit received");
    }
}
