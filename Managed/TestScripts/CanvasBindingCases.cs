using System;
using System.Collections.Generic;
using OrlimEngine;

// Script-side fixtures of the canvas binding tests: each calls the canvas classes as a
// script would and reports what came back, or which exception was thrown.
public static class CanvasBindingCases
{
    static string Run(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }

    static UIVertex[] Vertices(int count)
    {
        UIVertex[] vertices = new UIVertex[count];
        for (int i = 0; i < count; ++i)
            vertices[i].position.x = i + 1;
        return vertices;
    }

    public static string NestedCanvas(Canvas root, Canvas nested, Camera camera)
    {
        return Run(() => {
            root.scaleFactor = 2;
            nested.scaleFactor = 3;
            nested.referencePixelsPerUnit = 50;
            nested.worldCamera = camera;
            bool sameCamera = root.worldCamera == camera && nested.worldCamera == camera;
            nested.worldCamera = null;
            bool cleared = root.worldCamera == null;
            return root.isRootCanvas + "|" + nested.isRootCanvas + "|" + nested.scaleFactor + "|" + nested.referencePixelsPerUnit + "|" + sameCamera + "|" + cleared;
        });
    }

    public static string SortingOrder(Canvas canvas, int order)
    {
        return Run(() => { canvas.sortingOrder = order; return canvas.sortingOrder + "|" + canvas.renderOrder; });
    }

    public static string SetArray(CanvasRenderer renderer, int length, int count)
    {
        return Run(() => { renderer.SetVertices(length < 0 ? null : Vertices(length), count); return "set"; });
    }

    public static string SetList(CanvasRenderer renderer, int count)
    {
        return Run(() => { renderer.SetVertices(count < 0 ? null : new List<UIVertex>(Vertices(count))); return "set"; });
    }

    public static string RendererCalls(CanvasRenderer renderer)
    {
        return Run(() => {
            Color c; c.r = 0.25f; c.g = 0.5f; c.b = 0.75f; c.a = 1;
            renderer.SetColor(c);
            renderer.SetAlpha(0.5f);
            Color back = renderer.GetColor();
            renderer.SetMaterial(null, null);
            renderer.isMask = true;
            return back.r + "," + back.g + "," + back.b + "," + back.a + "|" + renderer.GetAlpha() + "|" + (renderer.GetMaterial() == null) + "|" +
                   renderer.isMask + "|" + renderer.relativeDepth + "|" + renderer.absoluteDepth;
        });
    }

    public static string GroupCalls(CanvasGroup group)
    {
        return Run(() => {
            group.alpha = 1.5f;
            float high = group.alpha;
            group.alpha = -2;
            group.interactable = false;
            group.ignoreParentGroups = true;
            return high + "|" + group.alpha + "|" + group.interactable + "|" + group.blocksRaycasts + "|" + group.ignoreParentGroups;
        });
    }

    public static string DeadReceivers(Canvas canvas, CanvasRenderer renderer, CanvasGroup group)
    {
        return Run(() => "canvas" + canvas.sortingOrder) + "|" +
               Run(() => { renderer.SetVertices(Vertices(4), 4); return "renderer"; }) + "|" +
               Run(() => { group.alpha = 0; return "group"; });
    }

    public static string RectUtility(RectTransform rect)
    {
        return Run(() => {
            Vector2 inside; inside.x = 10; inside.y = 10;
            Vector2 outside; outside.x = 5000; outside.y = 5000;
            Vector2 adjusted;
            RectTransformUtility.PixelAdjustPoint(inside, null, null, out adjusted);
            Rect none = RectTransformUtility.PixelAdjustRect(null, null);
            Rect unadjusted = RectTransformUtility.PixelAdjustRect(rect, null);
            return RectTransformUtility.RectangleContainsScreenPoint(null, outside, null) + "|" +
                   RectTransformUtility.RectangleContainsScreenPoint(rect, inside, null) + "|" +
                   RectTransformUtility.RectangleContainsScreenPoint(rect, outside, null) + "|" + adjusted.x + "," + adjusted.y + "|" +
                   none.x + "," + none.y + "," + none.width + "," + none.height + "|" + unadjusted.width + "," + unadjusted.height;
        });
    }
}
