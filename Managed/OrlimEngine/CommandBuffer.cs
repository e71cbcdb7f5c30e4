using System;
using System.Runtime.InteropServices;

// The managed side of command buffers; the internal calls come from
// Runtime/Export/RenderingCommandBuffer.bindings.
namespace OrlimEngine.Rendering
{
    public enum BuiltinRenderTextureType
    {
        None = 0, CurrentActive = 1, CameraTarget = 2, Depth = 3, DepthNormals = 4,
        PrepassNormalsSpec = 7, PrepassLight = 8, PrepassLightSpec = 9,
        GBuffer0 = 10, GBuffer1 = 11, GBuffer2 = 12, GBuffer3 = 13, Reflections = 14
    }

    // A render target as commands name it: a built-in target of the camera, a temporary
    // texture of the buffer (by property name ID) or a texture (by instance ID). The engine
    // reads the three integers as they lie.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        // Neither built in nor temporary: the texture of m_InstanceID.
        const int kTextureKind = 15;

        int m_Type;
        int m_NameID;
        int m_InstanceID;

        public RenderTargetIdentifier(BuiltinRenderTextureType type) { m_Type = (int)type; m_NameID = -1; m_InstanceID = 0; }
        public RenderTargetIdentifier(int nameID) { m_Type = kTextureKind; m_NameID = nameID; m_InstanceID = 0; }
        public RenderTargetIdentifier(Texture tex) { m_Type = kTextureKind; m_NameID = -1; m_InstanceID = tex != null ? tex.GetInstanceID() : 0; }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture tex) { return new RenderTargetIdentifier(tex); }
    }

    // Owns one reference to its native buffer from construction until Dispose or collection;
    // cameras and lights that run it hold their own.
    public sealed partial class CommandBuffer : IDisposable
    {
        public CommandBuffer() { InitBuffer(); }
        ~CommandBuffer() { ReleaseBuffer(); }

        public void Dispose()
        {
            ReleaseBuffer();
            GC.SuppressFinalize(this);
        }

        public void Release() { Dispose(); }

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1, null); }
        public void DrawRenderer(Renderer renderer, Material material) { DrawRenderer(renderer, material, 0, -1); }

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) { SetRenderTarget_ColDepth(ref color, ref depth); }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit_Texture(source, ref dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Texture(source, ref dest, mat, pass); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit_Identifier(ref source, ref dest, null, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Identifier(ref source, ref dest, mat, pass); }

        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
    }
}
