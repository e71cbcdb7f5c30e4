using System.Collections.Generic;
using OrlimEngine;

// Fills three canvas renderers when the canvases are about to render, as UI graphics do:
// A red and B green overlapping it with another material, C blue apart from both.
public static class CanvasFillScript
{
    static CanvasRenderer s_A, s_B, s_C;
    static Material s_First, s_Second;
    public static int willRenderCalls;

    static UIVertex[] Quad(float x, float y, float width, float height, byte r, byte g, byte b)
    {
        UIVertex[] quad = new UIVertex[4];
        for (int i = 0; i < 4; ++i)
        {
            quad[i].color.r = r; quad[i].color.g = g; quad[i].color.b = b; quad[i].color.a = 255;
            quad[i].normal.z = -1;
        }
        quad[0].position.x = x; quad[0].position.y = y;
        quad[1].position.x = x; quad[1].position.y = y + height;
        quad[2].position.x = x + width; quad[2].position.y = y + height;
        quad[3].position.x = x + width; quad[3].position.y = y;
        return quad;
    }

    public static void Listen(CanvasRenderer a, CanvasRenderer b, CanvasRenderer c, Material first, Material second)
    {
        s_A = a; s_B = b; s_C = c; s_First = first; s_Second = second;
        willRenderCalls = 0;
        Canvas.willRenderCanvases += Fill;
    }

    public static void StopListening() { Canvas.willRenderCanvases -= Fill; }

    static void Fill()
    {
        ++willRenderCalls;
        s_A.SetMaterial(s_First, null);
        s_A.SetVertices(new List<UIVertex>(Quad(-24, -24, 24, 24, 255, 0, 0)));
        s_B.SetMaterial(s_Second, null);
        s_B.SetVertices(Quad(-12, -12, 24, 24, 0, 255, 0), 4);
        s_C.SetMaterial(s_First, null);
        s_C.SetVertices(Quad(14, 14, 10, 10, 0, 0, 255), 4);
    }

    public static int WillRenderCalls() { return willRenderCalls; }
}
