namespace OrlimEngine
{
    // A movie texture's playback as scripts call it; the calls are the engine's.
    public sealed partial class MovieTexture
    {
        public void Play() { INTERNAL_CALL_Play(); }
        public void Stop() { INTERNAL_CALL_Stop(); }
        public void Pause() { INTERNAL_CALL_Pause(); }
    }
}
