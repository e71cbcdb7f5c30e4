namespace OrlimEngine
{
    // A movie texture's playback as scripts call it; the calls are the engine's.
    public sealed partial class MovieTexture
    {
        public void Play() { INTERNAL_CALL_Play(); }
        public void Stop() { INTERNAL_CALL_Stop(); }
        public void Pause() { INTERNAL_CALL_Pause(); }
    }

    // A camera's live picture; with no device name, the first camera. Requested sizes and
    // rates of 0 leave the choice to the camera.
    public sealed partial class WebCamTexture
    {
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
        }
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight) : this(deviceName, requestedWidth, requestedHeight, 0) {}
        public WebCamTexture(string deviceName) : this(deviceName, 0, 0, 0) {}
        public WebCamTexture(int requestedWidth, int requestedHeight, int requestedFPS) : this("", requestedWidth, requestedHeight, requestedFPS) {}
        public WebCamTexture(int requestedWidth, int requestedHeight) : this("", requestedWidth, requestedHeight, 0) {}
        public WebCamTexture() : this("", 0, 0, 0) {}

        public void Play() { INTERNAL_CALL_Play(); }
        public void Pause() { INTERNAL_CALL_Pause(); }
        public void Stop() { INTERNAL_CALL_Stop(); }
        public Color32[] GetPixels32() { return GetPixels32(null); }
    }
}
