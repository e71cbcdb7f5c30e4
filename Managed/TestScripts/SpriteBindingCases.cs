using System;
using OrlimEngine;
using OrlimEngine.Sprites;

// Script-side fixtures of the sprite binding tests: each makes the calls a script would
// with the texture it is given and reports what came back, or which exception was thrown.
public static class SpriteBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    public static string CreateAgainstTheTexture(Texture2D texture)
    {
        string r = Sprite.Create(null, new Rect(0, 0, 1, 1), new Vector2(0.5f, 0.5f)) == null ? "null" : "sprite";
        Sprite fits = Sprite.Create(texture, new Rect(0, 0, 8, 4), new Vector2(0.5f, 0.5f), 100, 0, SpriteMeshType.FullRect);
        r += " " + fits.rect.width + " " + fits.pixelsPerUnit + " " + (fits.texture == texture ? "same" : "other") + " " + fits.packed;
        try { Sprite.Create(texture, new Rect(1, 0, 8, 4), new Vector2(0.5f, 0.5f)); } catch (Exception e) { r += " " + Describe(e); }
        try { r += " " + fits.packingRotation; } catch (Exception e) { r += " " + Describe(e); }
        try { r += " " + fits.packingMode; } catch (Exception e) { r += " " + Describe(e); }
        r += " " + fits.textureRect.width + " " + fits.vertices.Length + " " + fits.triangles.Length;
        OrlimEngine.Object.DestroyImmediate(fits);
        return r;
    }

    public static string MinSize(Texture2D texture)
    {
        Sprite sprite = Sprite.Create(texture, new Rect(0, 0, 8, 4), new Vector2(0.5f, 0.5f), 100, 0, SpriteMeshType.FullRect, new Vector4(2, 3, 4, 5));
        Vector2 size = DataUtility.GetMinSize(sprite);
        string r = size.x + " " + size.y + " " + sprite.border.w;
        OrlimEngine.Object.DestroyImmediate(sprite);
        try { DataUtility.GetMinSize(sprite); } catch (Exception e) { r += " " + Describe(e); }
        return r;
    }
}
