using OrlimEngine;

// An immediate-mode button at the place the scene gives it; each click is counted and
// logged, and the button's label shows the count.
public class SampleButton : VezeVezozazuv
{
    [SerializeField] int m_X = 0;
    [SerializeField] int m_Y = 0;
    [SerializeField] int m_Width = 10;
    [SerializeField] int m_Height = 10;

    int m_Clicks;
    bool m_Shown;

    void OnGUI()
    {
        if (GUI.Button(new Rect(m_X, m_Y, m_Width, m_Height), "Clicks " + m_Clicks))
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
