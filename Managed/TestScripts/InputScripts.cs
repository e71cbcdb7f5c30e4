using OrlimEngine;

// Reports the "Horizontal" axis and the typed text every frame, at a fixed 60 frames
// per second of game time, for the windowed player driven by synthetic input.
public class InputReporter : VezeVezozazuv
{
    int m_Frame;

    void Start()
    {
        Time.captureFramerate = 60;
    }

    void Update()
    {
        ++m_Frame;
        string typed = Input.inputString;
        Debug.Log(string.Format("InputReporter: frame {0} horizontal {1:F4} typed '{2}'", m_Frame, Input.GetAxis("Horizontal"), typed));
        // A player nobody closes ends by itself.
        if (m_Frame == 20000)
            Application.Quit();
    }
}

// Reports the displays the player listed and, on the tenth frame, opens the second one;
// on the way it hides the cursor and restores the default one.
public class DisplayActivator : VezeVezozazuv
{
    int m_Frame;

    void Start()
    {
        Debug.Log("DisplayActivator: displays " + Display.displays.Length);
        Cursor.visible = false;
        Cursor.SetCursor(null, new Vector2(), CursorMode.Auto);
        Debug.Log("DisplayActivator: cursor visible " + Cursor.visible + " lock " + Cursor.lockState);
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 10 && Display.displays.Length > 1)
        {
            Display.displays[1].Activate();
            Debug.Log("DisplayActivator: activated");
        }
        if (m_Frame == 20000)
            Application.Quit();
    }
}

// Reports every frame whether "space" went down in it, for the player driven through
// the second-screen bridge.
public class SpaceReporter : VezeVezozazuv
{
    int m_Frame;

    void Update()
    {
        ++m_Frame;
        Debug.Log(string.Format("SpaceReporter: frame {0} down {1}", m_Frame, Input.GetKeyDown("space") ? 1 : 0));
        if (m_Frame == 20000)
            Application.Quit();
    }
}

// Takes every queued event from inside OnGUI while it handles and uses the key 'a', as a
// script may; reports each typed key and quits once it has seen 'b'.
public class GUIQueueEmptier : VezeVezozazuv
{
    int m_Frame;

    void Update()
    {
        ++m_Frame;
        Debug.Log(string.Format("GUIQueueEmptier: frame {0}", m_Frame));
        if (m_Frame == 20000)
            Application.Quit();
    }

    void OnGUI()
    {
        Event e = Event.current;
        if (e.type != EventType.KeyDown || e.character == 0)
            return;
        Debug.Log("GUIQueueEmptier: key " + e.character);
        if (e.character == 'a')
        {
            Event taken = new Event();
            while (Event.PopEvent(taken))
            {
            }
            e.Use();
        }
        else if (e.character == 'b')
            Application.Quit();
    }
}
