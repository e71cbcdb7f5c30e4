using System;

namespace OrlimEngine
{
    // The sprite calls scripts use that take defaults or come back through out values.
    public sealed partial class Sprite
    {
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, Vector4 border)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit = 100.0f, uint extrude = 0, SpriteMeshType meshType = SpriteMeshType.Tight)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4());
        }

        public Vector2 textureRectOffset { get { Vector2 v; Internal_GetTextureRectOffset(out v); return v; } }
        public Vector2 pivot { get { Vector2 v; Internal_GetPivot(out v); return v; } }
    }

    public sealed partial class SpriteRenderer
    {
        public Sprite sprite { get { return GetSprite_INTERNAL(); } set { SetSprite_INTERNAL(value); } }
    }
}

namespace OrlimEngine.Sprites
{
    public partial class DataUtility
    {
        public static Vector2 GetMinSize(Sprite sprite) { Vector2 v; Internal_GetMinSize(sprite, out v); return v; }
    }
}
