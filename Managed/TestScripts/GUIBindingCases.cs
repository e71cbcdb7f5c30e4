using System;
using System.Reflection;
using OrlimEngine;

// The immediate-mode GUI's script calls as scripts make them; each case reports what it
// saw as one text, or the exception it met.
public static class GUIBindingCases
{
    static string R(Rect r) { return r.x + "," + r.y + "," + r.width + "," + r.height; }

    static string Guard(Func<string> body)
    {
        try { return body(); }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }

    public static string RectOffsetArithmetic()
    {
        RectOffset offset = new RectOffset(1, 2, 3, 4);
        Rect rect = new Rect(10, 10, 100, 50);
        RectOffset fresh = new RectOffset();
        return R(offset.Add(rect)) + "|" + R(offset.Remove(rect)) + "|" + offset.horizontal + "," + offset.vertical + "|" + fresh.left + fresh.right + fresh.top + fresh.bottom;
    }

    public static string EventFields()
    {
        Event e = new Event();
        string fresh = e.rawType + ":'" + e.commandName + "'";
        e.keyCode = 0x10041;
        int key = e.keyCode;
        e.type = EventType.MouseDown;
        e.Use();
        e.commandName = "Copy";
        Event copy = new Event(e);
        e.commandName = null;
        return fresh + "|" + key.ToString("x") + "|" + (int)e.rawType + "|" + copy.commandName + "|'" + e.commandName + "'";
    }

    public static string PopEmptyQueue()
    {
        Event e = new Event();
        e.button = 3;
        return Event.PopEvent(e) + "," + e.button + "," + Event.GetEventCount();
    }

    public static string NullHolders()
    {
        return Guard(() => { new Event(null); return "copied"; }) + "|" + Guard(() => { new GUIStyle(null); return "copied"; });
    }

    public static string GUIState()
    {
        GUI.changed = true;
        bool changed = GUI.changed;
        GUI.tooltip = "x";
        string tooltip = GUI.tooltip;
        int first = GUIUtility.GetPermanentControlID();
        int second = GUIUtility.GetPermanentControlID();
        GUISettings settings = new GUISettings();
        GUI.color = new Color { r = 0.5f, g = 0.25f, b = 1, a = 1 };
        return changed + "|" + tooltip + "|" + (second - first) + "|" + settings.cursorFlashSpeed + "," + settings.cursorFlashSpeed + "|" + GUI.color.g;
    }

    public static string Styles()
    {
        GUIStyle style = new GUIStyle();
        style.name = "Knöpfe";
        style.onNormal.textColor = new Color { r = 1, g = 0, b = 0, a = 1 };
        style.padding.left = 7;
        style.fontSize = 13;
        style.wordWrap = true;
        GUIStyle copy = new GUIStyle(style);
        GUIStyleState fresh = new GUIStyleState();
        Color c = fresh.textColor;
        return style.name + "|" + copy.onNormal.textColor.r + "," + copy.normal.textColor.r + "|" + copy.padding.left + "|" + copy.fontSize + copy.wordWrap +
               "|" + c.r + c.g + c.b + c.a + "|" + (fresh.background == null);
    }

    public static string CopyBuffer(string text)
    {
        GUIUtility.systemCopyBuffer = text;
        return GUIUtility.systemCopyBuffer;
    }

    public static string Gizmos_()
    {
        Gizmos.color = new Color { r = 1, g = 0, b = 0, a = 1 };
        Gizmos.DrawLine(new Vector3(0, 0, 0), new Vector3(1, 1, 1));
        Gizmos.DrawWireCube(new Vector3(0, 0, 0), new Vector3(1, 1, 1));
        Gizmos.DrawIcon(new Vector3(0, 0, 0), null, true);
        Color c = Gizmos.color;
        Matrix4x4 m = Gizmos.matrix;
        return c.r + "," + c.g + "," + c.b + "," + c.a + "|" + m.m00 + m.m11 + m.m22 + m.m33 + m.m01;
    }

    public static bool UsePageScrollbars()
    {
        PropertyInfo property = typeof(GUI).GetProperty("usePageScrollbars", BindingFlags.NonPublic | BindingFlags.Static);
        return (bool)property.GetValue(null, null);
    }

    public static string NullContent()
    {
        GUI.Label(new Rect(0, 0, 10, 10), (GUIContent)null, GUIStyle.none);
        return "drawn";
    }
}
