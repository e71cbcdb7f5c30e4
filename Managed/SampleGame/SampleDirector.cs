using OrlimEngine;

// The root of the playing scene: brings in the extra scene additively after a
// few frames and ends the game after a number of frames, all as the scene sets them.
public class SampleDirector : VezeVezozazuv
{
    [SerializeField] int m_AdditiveLoadFrame = 5;
    [SerializeField] int m_QuitFrame = 60;
    [SerializeField] string m_ExtraSceneName = "None";
    [SerializeField] int m_ExtraSceneIndex = -1;

    int m_Frames;
    float m_Elapsed;

    void Start()
    {
        Debug.Log("Director: " + transform.childCount + " children, scene " + Application.loadedLevelName);
        Debug.Log("Director: settings from the scene: extra scene " + m_ExtraSceneName + " (" + m_ExtraSceneIndex + ") at frame " + m_AdditiveLoadFrame + ", quit at frame " + m_QuitFrame);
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
        if (m_Frames == m_AdditiveLoadFrame)
        {
            Debug.Log("Director: loading the extra scene additively");
            Application.LoadLevelAdditive(m_ExtraSceneIndex);
        }
        if (m_Frames == m_QuitFrame)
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
