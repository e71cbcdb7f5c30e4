using OrlimEngine;

// Asks for screenshots of the game view at the frames the scene gives it: a plain one,
// then one at twice the window's size, then two more plain ones, beside the data folder.
public class SampleShots : VezeVezozazuv
{
    [SerializeField] int m_PlainFrame = 10;
    [SerializeField] int m_SuperSizeFrame = 20;
    [SerializeField] int m_LateFrame = 30;
    [SerializeField] int m_LastFrame = 40;

    int m_Frame;

    void Update()
    {
        ++m_Frame;
        if (m_Frame == m_PlainFrame)
            Take("../sample-frame" + m_Frame + ".png", 0);
        else if (m_Frame == m_SuperSizeFrame)
            Take("../sample-frame" + m_Frame + "-x2.png", 2);
        else if (m_Frame == m_LateFrame || m_Frame == m_LastFrame)
            Take("../sample-frame" + m_Frame + ".png", 0);
    }

    static void Take(string path, int superSize)
    {
        Application.CaptureScreenshot(path, superSize);
        Debug.Log("Screenshot: " + path + " (super size " + superSize + ")");
    }
}
