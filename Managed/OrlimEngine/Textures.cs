using System;

// The managed side of textures: constructors and the overloads over the internal calls of
// Runtime/Export/Texture.bindings.
namespace OrlimEngine
{
    public partial class Texture : Object
    {
        public virtual int width { get { return Internal_GetWidth(this); } set { throw new Exception("not implemented"); } }
        public virtual int height { get { return Internal_GetHeight(this); } set { throw new Exception("not implemented"); } }
    }

    public sealed partial class Texture2D : Texture
    {
        public Texture2D(int width, int height) { Internal_Create(this, width, height, TextureFormat.ARGB32, true, false, IntPtr.Zero); }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero);
        }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero);
        }

        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        public void SetPixels(Color[] colors, int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            SetPixels(0, 0, w, h, colors, miplevel);
        }
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors) { SetPixels(x, y, blockWidth, blockHeight, colors, 0); }
        public void SetPixels32(Color32[] colors) { SetAllPixels32(colors, 0); }
        public void SetPixels32(Color32[] colors, int miplevel) { SetAllPixels32(colors, miplevel); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, 0); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel); }

        public Color[] GetPixels() { return GetPixels(0); }
        public Color[] GetPixels(int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            return GetPixels(0, 0, w, h, miplevel);
        }
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight) { return GetPixels(x, y, blockWidth, blockHeight, 0); }
        public Color32[] GetPixels32() { return GetPixels32(0); }

        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public bool Resize(int width, int height) { return Internal_ResizeWH(width, height); }
        public void Compress(bool highQuality) { INTERNAL_CALL_Compress(highQuality); }
        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize) { return PackTextures(textures, padding, maximumAtlasSize, false); }
        public Rect[] PackTextures(Texture2D[] textures, int padding) { return PackTextures(textures, padding, 2048, false); }

        public void ReadPixels(Rect source, int destX, int destY) { ReadPixels(source, destX, destY, true); }
        public byte[] EncodeToJPG() { return EncodeToJPG(75); }
    }

    public sealed partial class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap) { Internal_Create(this, size, format, mipmap); }

        public Color[] GetPixels(CubemapFace face) { return GetPixels((int)face, 0); }
        public Color[] GetPixels(CubemapFace face, int miplevel) { return GetPixels((int)face, miplevel); }
        public void SetPixels(Color[] colors, CubemapFace face) { SetPixels(colors, (int)face, 0); }
        public void SetPixels(Color[] colors, CubemapFace face, int miplevel) { SetPixels(colors, (int)face, miplevel); }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
    }

    public enum CubemapFace { PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 }

    public sealed partial class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, depth, format, mipmap); }

        public Color[] GetPixels() { return GetPixels(0); }
        public Color32[] GetPixels32() { return GetPixels32(0); }
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        public void Apply() { Apply(true); }
    }

    public sealed partial class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount) { Internal_Create(this, width, height, format, mipCount, false); }
        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear) { Internal_Create(this, width, height, format, mipCount, linear); }
    }

    public partial class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            Internal_SetSRGBReadWrite(this, readWrite == RenderTextureReadWrite.sRGB);
        }
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format) : this(width, height, depth, format, RenderTextureReadWrite.Default) {}
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default) {}

        public override int width { get { return Internal_GetWidth(this); } set { Internal_SetWidth(this, value); } }
        public override int height { get { return Internal_GetHeight(this); } set { Internal_SetHeight(this, value); } }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite.Default, 1);
        }
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer) { return GetTemporary(width, height, depthBuffer, RenderTextureFormat.Default); }
        public static RenderTexture GetTemporary(int width, int height) { return GetTemporary(width, height, 0); }

        public bool Create() { return INTERNAL_CALL_Create(); }
        public void Release() { INTERNAL_CALL_Release(); }
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(); }
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(); }
        public RenderBuffer colorBuffer { get { RenderBuffer b; GetColorBuffer(out b); return b; } }
        public RenderBuffer depthBuffer { get { RenderBuffer b; GetDepthBuffer(out b); return b; } }
        public Vector2 GetTexelOffset() { Vector2 o; Internal_GetTexelOffset(out o); return o; }
    }
}
