using System;

namespace OrlimEngine
{
    // The audio system's configuration as scripts see it; laid out as the engine keeps it.
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    public sealed partial class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);
        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        // Called by the engine after every restart of the audio system and every device change.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }
    }

    public sealed partial class AudioListener
    {
        public static void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }
        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(samples, channel, window); }
    }

    public sealed partial class AudioSource
    {
        public void Play() { Play(0); }
        public void Pause() { INTERNAL_CALL_Pause(); }
        public void UnPause() { INTERNAL_CALL_UnPause(); }
        public void PlayOneShot(AudioClip clip) { PlayOneShot(clip, 1.0f); }
        public void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }
        public void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(samples, channel, window); }
    }
}
