using OrlimEngine.Rendering;

// The managed side of cameras over the internal calls of
// Runtime/Export/OrlimEngineCamera.bindings.
namespace OrlimEngine
{
    public sealed partial class Camera : Behaviour
    {
        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer); }
        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersMRTImpl(colorBuffer, ref depthBuffer); }

        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(); }
        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(); }
        public void ResetAspect() { INTERNAL_CALL_ResetAspect(); }
        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(); }

        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }
        public bool RenderToCubemap(Cubemap cubemap, int faceMask) { return Internal_RenderToCubemapTexture(cubemap, faceMask); }
        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask) { return Internal_RenderToCubemapRT(cubemap, faceMask); }
    }
}
