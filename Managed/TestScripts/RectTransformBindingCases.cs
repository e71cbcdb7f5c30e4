using System;
using OrlimEngine;

// The rect transform calls as scripts make them, on a rect transform the test makes.
public static class RectTransformBindingCases
{
    static bool Kept(Vector2 before, Vector2 after) { return before.x == after.x && before.y == after.y; }

    // Each layout setter given values 0.00005 off the stored ones: nothing is stored and
    // nothing moves; then real changes, the rectangle and the driven-by calls.
    public static string NearlyEqualSetsChangeNothing(RectTransform rt)
    {
        string r = "";
        rt.hasChanged = false;
        Vector2 d = new Vector2(0.00005f, 0.00005f);
        Vector2 b = rt.anchorMin; rt.anchorMin = new Vector2(b.x + d.x, b.y + d.y); r += Kept(b, rt.anchorMin) + " ";
        b = rt.anchorMax; rt.anchorMax = new Vector2(b.x + d.x, b.y + d.y); r += Kept(b, rt.anchorMax) + " ";
        b = rt.anchoredPosition; rt.anchoredPosition = new Vector2(b.x + d.x, b.y + d.y); r += Kept(b, rt.anchoredPosition) + " ";
        b = rt.sizeDelta; rt.sizeDelta = new Vector2(b.x + d.x, b.y + d.y); r += Kept(b, rt.sizeDelta) + " ";
        b = rt.pivot; rt.pivot = new Vector2(b.x + d.x, b.y + d.y); r += Kept(b, rt.pivot) + " ";
        r += rt.hasChanged + " ";
        rt.anchoredPosition = new Vector2(3, 0);
        r += rt.hasChanged + " " + rt.localPosition.x + " ";
        rt.sizeDelta = new Vector2(40, 20);
        Rect rect = rt.rect;
        r += rect.m_XMin + " " + rect.m_YMin + " " + rect.m_Width + " " + rect.m_Height + " ";
        rt.drivenByObject = rt;
        rt.drivenProperties = 6;
        r += (rt.drivenByObject == null) + " " + rt.drivenProperties;
        return r;
    }

    static int s_Reapplied;
    static void CountReapplied(RectTransform driven) { ++s_Reapplied; }

    // How many times the engine asked the layouts to re-drive the rect transform.
    public static void ListenForReapply() { s_Reapplied = 0; RectTransform.reapplyDrivenProperties += CountReapplied; }
    public static int StopListeningForReapply() { RectTransform.reapplyDrivenProperties -= CountReapplied; return s_Reapplied; }
}
