using System;
using System.Collections.Generic;
using OrlimEngine;

// What the GUI handed the OnGUI scripts, one entry per call, joined by '|'.
public static class GUITrace
{
    static readonly List<string> s_Lines = new List<string>();
    public static void Add(string line) { s_Lines.Add(line); }
    public static string Take() { string text = string.Join("|", s_Lines.ToArray()); s_Lines.Clear(); return text; }
}

// Traces each event it sees under its label at its GUI depth; optionally declares a
// window or a modal one, uses mouse presses and releases, or throws.
public class GUIProbe : VezeVezozazuv
{
    string m_Label = "?";
    int m_Depth = 1;
    bool m_Window;
    bool m_UseMouse;
    bool m_ThrowInWindow;
    bool m_ExitInOnGUI;
    bool m_KeyboardControls;
    bool m_Modal;

    public void Configure(string label, int depth, int flags)
    {
        m_Label = label;
        m_Depth = depth;
        m_Window = (flags & 1) != 0;
        m_UseMouse = (flags & 2) != 0;
        m_ThrowInWindow = (flags & 4) != 0;
        m_ExitInOnGUI = (flags & 8) != 0;
        m_KeyboardControls = (flags & 16) != 0;
        m_Modal = (flags & 32) != 0;
    }

    void OnGUI()
    {
        GUI.depth = m_Depth;
        Event e = Event.current;
        GUITrace.Add(m_Label + ":" + e.type + (e.type == EventType.MouseDown || e.type == EventType.KeyDown ? "@" + e.mousePosition.x + "," + e.mousePosition.y : ""));
        if (m_KeyboardControls)
        {
            GUIUtility.GetControlID(7, FocusType.Keyboard);
            GUIUtility.GetControlID(7, FocusType.Keyboard);
        }
        if (m_Window)
            GUI.Window(1, new Rect(300, 300, 100, 100), Window, "");
        if (m_Modal)
            GUI.ModalWindow(2, new Rect(10, 10, 50, 50), Window, "");
        if (m_UseMouse && (e.type == EventType.MouseDown || e.type == EventType.MouseUp))
            e.Use();
        if (m_ExitInOnGUI && e.type == EventType.Repaint)
            GUIUtility.ExitGUI();
    }

    void Window(int id)
    {
        GUITrace.Add("W" + id + ":" + Event.current.type);
        if (m_KeyboardControls)
            GUIUtility.GetControlID(7, FocusType.Keyboard);
        if (m_ThrowInWindow && Event.current.type == EventType.Repaint)
            throw new InvalidOperationException("window function failed");
    }
}

// Reads the event queue from inside OnGUI, as a script may: while it handles the key
// 'a' it takes the configured number of events from the front of the queue, then uses
// the key.
public class GUIQueuePopper : VezeVezozazuv
{
    int m_Pops = 1;

    public void Configure(int pops) { m_Pops = pops; }

    void OnGUI()
    {
        Event e = Event.current;
        GUITrace.Add("P:" + e.type + (e.type == EventType.KeyDown ? "@" + e.character : ""));
        if (e.type != EventType.KeyDown || e.character != 'a')
            return;
        Event taken = new Event();
        for (int i = 0; i < m_Pops; ++i)
            Event.PopEvent(taken);
        e.Use();
    }
}

// The script of the end-to-end case: one button, counted clicks.
public class GUIButtonScript : VezeVezozazuv
{
    public static int clicks;

    public static void Prepare() { clicks = 0; }
    public static int Clicks() { return clicks; }

    void OnGUI()
    {
        if (GUI.Button(new Rect(100, 50, 80, 20), "OK"))
            ++clicks;
    }
}

// One window of the default skin with its title and nothing in it.
public class GUIWindowScript : VezeVezozazuv
{
    void OnGUI()
    {
        GUI.Window(7, new Rect(40, 40, 160, 120), Contents, "Title");
    }

    void Contents(int id) { }
}

// One OnGUI script with a number of buttons, for the dispatch benchmark.
public class GUIButtonGrid : VezeVezozazuv
{
    public static int buttons = 10;
    public static int clicks;
    // Every call counts itself: the dispatch benchmark checks each script saw each pass.
    public static int calls;

    void OnGUI()
    {
        ++calls;
        for (int i = 0; i < buttons; ++i)
            if (GUI.Button(new Rect(10, 10 + 22 * i, 80, 20), "B", GUIStyle.none))
                ++clicks;
    }
}

// In the first event of the named type, destroys its victim (itself, if so aimed) and makes
// a new GUI script: what a hostile OnGUI may do to the scripts the GUI is walking.
public class GUIWrecker : VezeVezozazuv
{
    OrlimEngine.Object m_Victim;
    string m_When = "Layout";
    int m_Depth = 1;
    bool m_Done;

    public void Aim(OrlimEngine.Object victim, string when, int depth, bool layout)
    {
        m_Victim = victim;
        m_When = when;
        m_Depth = depth;
        useGUILayout = layout;
    }

    void OnGUI()
    {
        GUI.depth = m_Depth;
        Event e = Event.current;
        GUITrace.Add("X:" + e.type);
        if (m_Done || e.type.ToString() != m_When)
            return;
        m_Done = true;
        GameObject home = gameObject;
        // Destroyed first, so that the new script may take the freed block.
        OrlimEngine.Object.DestroyImmediate(m_Victim);
        GUIProbe made = home.AddComponent<GUIProbe>();
        made.Configure("N", 1, 0);
    }
}

// Stands in for the GUI utility's begin call when a test needs it to fail.
public static class GUIFailingBegin
{
    static void BeginGUI(int skinMode, int instanceID, int useGUILayout) { throw new System.InvalidOperationException("begin failed"); }
}
