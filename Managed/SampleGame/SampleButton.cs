using OrlimEngine;

// An immediate-mode button at the place the scene gives it, measured from the window's
// bottom left corner so that it stays there at every window size; each click is counted
// and logged, and the button's label shows the count.
public class SampleButton : VezeVezozazuv
{
    [SerializeField] int m_X = 0;
    [SerializeField] int m_Bottom = 0;
    [SerializeField] int m_Width = 10;
    [SerializeField] int m_Height = 10;

    int m_Clicks;
    bool m_Shown;

    void OnGUI()
    {
        // GUI rectangles are measured from the top.
        float top = Screen.height - m_Bottom - m_Height;
        if (GUI.Button(new Rect(m_X, top, m_Width, m_Height), "Clicks " + m_Clicks))
        {
            ++m_Clicks;
            Debug.Log("Button: clicked " + m_Clicks + " at frame " + Time.frameCount);
        }
        if (!m_Shown && Event.current.type == EventType.Repaint)
        {
            m_Shown = true;
            Debug.Log("Button: shown at frame " + Time.frameCount);
        }
    }
}
