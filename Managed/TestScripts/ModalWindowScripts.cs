using OrlimEngine;

// A windowed game of flat colours in a 320 x 240 view: red behind everything (GUI depth 1),
// a green window at (20, 20, 80, 60), a yellow bar over the windows across rows 50 to 70
// (depth -1), a box of the default skin at (200, 150, 60, 40) behind the windows and, once
// the green window has taken a press, a blue modal window at (60, 40, 80, 60). Each receiver says in the log what it made of every press; the input
// state the game reads is said whenever it changes. The game ends once the third press is released.
public class ModalWindowGame : VezeVezozazuv
{
    public static bool modal;
    public static int presses;
    static GUIStyle s_Red, s_Green, s_Blue;
    bool m_SaidPlain, m_SaidModal;
    Vector3 m_Mouse = new Vector3(-1, -1, -1);
    bool m_Fire;
    float m_Raw;
    bool m_SmoothFull;
    int m_QuitAt = -1;
    int m_Frame;

    public static GUIStyle Flat(Color colour)
    {
        Texture2D texture = new Texture2D(4, 4);
        Color[] pixels = new Color[16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = colour;
        texture.SetPixels(pixels);
        texture.Apply();
        GUIStyle style = new GUIStyle();
        style.normal.background = texture;
        return style;
    }

    // A press that reaches a receiver as ignored is ignored for good: it is known from the
    // frame's button going down.
    public static void Say(string who, Event e)
    {
        if (e.rawType == EventType.MouseDown || (e.rawType == EventType.Ignore && Input.GetMouseButtonDown(0)))
            Debug.Log("ModalGame: " + who + " " + e.type + " at " + e.mousePosition.x + "," + e.mousePosition.y);
    }

    // A fixed step of game time, so that the smoothed axis moves by a known step a frame.
    void Start()
    {
        Time.captureFramerate = 60;
    }

    void Update()
    {
        ++m_Frame;
        Vector3 mouse = Input.mousePosition;
        if (mouse != m_Mouse)
            Debug.Log("ModalGame: input mouse " + mouse.x + "," + mouse.y);
        m_Mouse = mouse;
        bool fire = Input.GetButton("Fire1");
        if (fire != m_Fire)
            Debug.Log("ModalGame: input fire " + fire + " mouse button " + Input.GetMouseButton(0));
        m_Fire = fire;
        float raw = Input.GetAxisRaw("Horizontal");
        float smooth = Input.GetAxis("Horizontal");
        if (raw != m_Raw)
            Debug.Log("ModalGame: input raw " + raw + " smooth " + (smooth <= 0.0f ? "at 0" : smooth < 1.0f ? "between" : "at 1"));
        m_Raw = raw;
        if ((smooth >= 1.0f) != m_SmoothFull)
            Debug.Log("ModalGame: input smooth " + (smooth >= 1.0f ? "at 1" : "below 1"));
        m_SmoothFull = smooth >= 1.0f;
        if (Input.GetMouseButtonDown(0))
            ++presses;
        if (presses == 3 && !fire && m_QuitAt < 0)
            m_QuitAt = m_Frame + 1;
        if (m_Frame == m_QuitAt)
            Application.Quit();
    }

    void OnGUI()
    {
        GUI.depth = 1;
        if (s_Red == null)
        {
            s_Red = Flat(new Color(1, 0, 0, 1));
            s_Green = Flat(new Color(0, 1, 0, 1));
            s_Blue = Flat(new Color(0, 0, 1, 1));
        }
        Event e = Event.current;
        Say("behind", e);
        if (e.type == EventType.Repaint)
        {
            GUI.Label(new Rect(0, 0, Screen.width, Screen.height), GUIContent.none, s_Red);
            GUI.Label(new Rect(200, 150, 60, 40), GUIContent.none, GUI.skin.box);
            if (!modal && !m_SaidPlain)
                Debug.Log("ModalGame: shown plain");
            m_SaidPlain = true;
        }
        GUI.Window(1, new Rect(20, 20, 80, 60), Plain, "", GUIStyle.none);
        if (modal)
            GUI.ModalWindow(2, new Rect(60, 40, 80, 60), Modal, "");
    }

    void Plain(int id)
    {
        Event e = Event.current;
        Say("plain", e);
        if (e.type == EventType.MouseDown)
            modal = true;
        if (e.type == EventType.Repaint)
            GUI.Label(new Rect(0, 0, 80, 60), GUIContent.none, s_Green);
    }

    void Modal(int id)
    {
        Event e = Event.current;
        Say("modal", e);
        if (e.type == EventType.Repaint)
        {
            GUI.Label(new Rect(0, 0, 80, 60), GUIContent.none, s_Blue);
            if (!m_SaidModal)
                Debug.Log("ModalGame: shown modal");
            m_SaidModal = true;
        }
    }
}

// The bar in front of the windows.
public class ModalWindowFront : VezeVezozazuv
{
    static GUIStyle s_Yellow;

    void OnGUI()
    {
        GUI.depth = -1;
        if (s_Yellow == null)
            s_Yellow = ModalWindowGame.Flat(new Color(1, 1, 0, 1));
        Event e = Event.current;
        ModalWindowGame.Say("front", e);
        if (e.type == EventType.Repaint)
            GUI.Label(new Rect(0, 50, Screen.width, 20), GUIContent.none, s_Yellow);
    }
}
