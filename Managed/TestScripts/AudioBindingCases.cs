using System;
using OrlimEngine;

// Script-side fixtures of the audio binding tests: each calls the audio classes as
// a script would and reports what came back, or which exception was thrown.
public static class AudioBindingCases
{
    static string Describe(Exception e)
    {
        return e.GetType().Name + ":" + e.Message;
    }

    static string Run(Action action)
    {
        try { action(); return "none"; }
        catch (Exception e) { return Describe(e); }
    }

    public static string SetPitch(AudioSource source, float pitch) { return Run(() => { source.pitch = pitch; }); }
    public static string Play(AudioSource source, ulong delay) { return Run(() => source.Play(delay)); }
    public static string PlayDelayed(AudioSource source, float delay) { return Run(() => source.PlayDelayed(delay)); }
    public static string PlayScheduled(AudioSource source, double time) { return Run(() => source.PlayScheduled(time)); }
    public static string PlayOneShotNull(AudioSource source) { return Run(() => source.PlayOneShot(null)); }
    public static string MinVolume(AudioSource source) { float v = -1; string r = Run(() => { v = source.minVolume; }); return r + ":" + v.ToString("R"); }
    public static string SetRolloffFactor(AudioSource source) { return Run(() => { source.rolloffFactor = 3.0f; }); }
    public static string Volume(AudioSource source) { return Run(() => { float v = source.volume; }); }

    public static string Settings()
    {
        int length = -1, buffers = -1;
        AudioSettings.GetDSPBufferSize(out length, out buffers);
        AudioConfiguration c = AudioSettings.GetConfiguration();
        return AudioSettings.outputSampleRate + ":" + c.sampleRate + ":" + (length == c.dspBufferSize) + ":" + buffers + ":" + c.numRealVoices + ":" + c.numVirtualVoices + ":" + c.speakerMode;
    }

    public static string SetBufferSize() { AudioSettings.SetDSPBufferSize(512, 2); return AudioSettings.GetConfiguration().dspBufferSize.ToString(); }

    public static string ResetTo(int rate)
    {
        AudioConfiguration c = AudioSettings.GetConfiguration();
        c.sampleRate = rate;
        bool done = AudioSettings.Reset(c);
        return done + ":" + AudioSettings.outputSampleRate;
    }

    public static string Listener()
    {
        AudioListener.volume = 0.25f;
        AudioListener.pause = true;
        string r = AudioListener.volume.ToString("R") + ":" + AudioListener.pause;
        AudioListener.pause = false;
        AudioListener.volume = 1.0f;
        return r;
    }

    public static string OutputData(int channel)
    {
        float[] samples = new float[8];
        for (int i = 0; i < samples.Length; ++i)
            samples[i] = 7.0f;
        string r = Run(() => AudioListener.GetOutputData(samples, channel));
        return r + ":" + samples[0].ToString("R");
    }

    public static string SourceSettings(AudioSource source)
    {
        source.spread = 720.0f;
        source.spatialBlend = 0.5f;
        source.panStereo = -2.0f;
        source.timeSamples = 22050;
        source.rolloffMode = AudioRolloffMode.Linear;
        return source.spread.ToString("R") + ":" + source.spatialBlend.ToString("R") + ":" + source.panStereo.ToString("R") + ":" + source.time.ToString("R") + ":" + source.rolloffMode + ":" + (source.clip != null);
    }

    public static string ZoneRoom(AudioReverbZone zone, int room)
    {
        int read = 0;
        string r = Run(() => { zone.room = room; read = zone.room; });
        return r + ":" + read + ":" + (r == "none" ? zone.reverbPreset : -1);
    }

    public static string ZoneReflectionsDelay(AudioReverbZone zone, float delay)
    {
        zone.reflectionsDelay = delay;
        return zone.reflectionsDelay.ToString("R");
    }

    public static string EchoDelay(AudioEchoFilter echo, float delay)
    {
        echo.delay = delay;
        return echo.delay.ToString("R");
    }

    public static string ChorusFeedback(AudioChorusFilter chorus)
    {
        float read = -1.0f;
        string r = Run(() => { chorus.feedback = 0.7f; read = chorus.feedback; });
        return r + ":" + read.ToString("R");
    }

    public static string ReverbFilterRoomAndDry(AudioReverbFilter reverb, int preset)
    {
        reverb.reverbPreset = preset;
        reverb.room = -50.0f;
        reverb.dryLevel = -200.0f;
        return reverb.reverbPreset + ":" + reverb.room.ToString("R") + ":" + reverb.dryLevel.ToString("R");
    }

    // Timed loops of the call-cost benchmark.
    public static float VolumeGetters(AudioSource source, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += source.volume;
        return sum;
    }

    public static float PositionGetters(AudioSource source, int count)
    {
        Transform transform = source.transform;
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += transform.position.x;
        return sum;
    }

    public static string ClipSetData(AudioClip clip, int offset, int length)
    {
        float[] data = length < 0 ? null : new float[length];
        bool done = false;
        string r = Run(() => { done = clip.SetData(data, offset); });
        return r + ":" + done;
    }

    public static string ClipGetData(AudioClip clip, int length)
    {
        float[] data = new float[length];
        for (int i = 0; i < length; ++i)
            data[i] = 9.0f;
        bool done = false;
        string r = Run(() => { done = clip.GetData(data, 0); });
        int written = 0;
        for (int i = 0; i < length; ++i)
            written += data[i] != 9.0f ? 1 : 0;
        return r + ":" + done + ":" + written;
    }

    public static string ClipState(AudioClip clip)
    {
        return clip.loadState + ":" + clip.isReadyToPlay + ":" + clip.channels + ":" + clip.frequency + ":" + clip.samples + ":" + clip.loadType + ":" + clip.loadInBackground;
    }

    public static AudioClip EmptyClip(int channels) { return AudioClip.Create("empty", 4410, channels, 44100, false); }

    static int s_TonePosition;
    public static int s_ToneReads;

    // A 440 Hz tone written by the script as the kit asks for it.
    public static AudioClip ToneClip(int channels, bool stream)
    {
        s_TonePosition = 0;
        s_ToneReads = 0;
        return AudioClip.Create("tone", 44100, channels, 44100, stream, data =>
        {
            ++s_ToneReads;
            int frames = data.Length / channels;
            for (int f = 0; f < frames; ++f, ++s_TonePosition)
                for (int c = 0; c < channels; ++c)
                    data[f * channels + c] = 0.5f * (float)Math.Sin(2.0 * Math.PI * 440.0 * s_TonePosition / 44100.0);
        }, position => { s_TonePosition = position; });
    }

    public static int ToneReads() { return s_ToneReads; }

    // The microphones as a script sees them: the device list, then a one-second
    // recording from the named device and what the calls report while it runs.
    public static string MicrophoneDevices() { return string.Join("|", Microphone.devices); }

    public static AudioClip StartMicrophone(string device, int seconds, int frequency) { return Microphone.Start(device, false, seconds, frequency); }

    public static string MicrophoneState(string device)
    {
        int minimum, maximum;
        Microphone.GetDeviceCaps(device, out minimum, out maximum);
        return Microphone.IsRecording(device) + ":" + (Microphone.GetPosition(device) > 0) + ":" + minimum + ":" + maximum;
    }

    public static string EndMicrophone(string device)
    {
        Microphone.End(device);
        return Microphone.IsRecording(device).ToString();
    }

    // A movie texture as a script drives it: its loop flag, state, duration and clip,
    // then play, pause and stop.
    public static string MovieState(MovieTexture movie)
    {
        bool before = movie.loop;
        movie.loop = true;
        string clip = movie.audioClip != null ? "clip" : "none";
        return before + ":" + movie.loop + ":" + movie.isPlaying + ":" + movie.isReadyToPlay + ":" + movie.duration.ToString("R") + ":" + clip;
    }

    public static string MoviePlayback(MovieTexture movie)
    {
        movie.Play();
        bool playing = movie.isPlaying;
        movie.Pause();
        bool paused = !movie.isPlaying;
        movie.Play();
        movie.Stop();
        return playing + ":" + paused + ":" + movie.isPlaying;
    }

    public static string MovieLoopOnDestroyed(MovieTexture movie) { return Run(() => { bool loop = movie.loop; }); }

    // Cameras as scripts see them: every listed name, "+" for one that faces the user.
    public static string WebCamDevices()
    {
        string result = "";
        foreach (WebCamDevice device in WebCamTexture.devices)
            result += device.name + (device.isFrontFacing ? "+" : "") + ";";
        return result;
    }

    public static WebCamTexture NewWebCam(string device, int width, int height, int fps) { return new WebCamTexture(device, width, height, fps); }

    public static string WebCamState(WebCamTexture camera)
    {
        return camera.deviceName + ":" + camera.requestedWidth + ":" + camera.requestedHeight + ":" + camera.requestedFPS.ToString("R") + ":" +
               camera.isPlaying + ":" + camera.videoRotationAngle + ":" + camera.videoVerticallyMirrored + ":" + camera.didUpdateThisFrame;
    }

    public static string WebCamSettings(WebCamTexture camera)
    {
        camera.deviceName = "Other";
        camera.requestedWidth = 320;
        camera.requestedHeight = 240;
        camera.requestedFPS = 12.5f;
        return WebCamState(camera);
    }

    public static string WebCamPlayback(WebCamTexture camera)
    {
        camera.Play();
        bool playing = camera.isPlaying;
        camera.Pause();
        bool paused = !camera.isPlaying;
        camera.Play();
        camera.Stop();
        return playing + ":" + paused + ":" + camera.isPlaying;
    }

    static string Describe(Color c) { return c.r.ToString("R") + "," + c.g.ToString("R") + "," + c.b.ToString("R") + "," + c.a.ToString("R"); }

    public static string WebCamPixels(WebCamTexture camera)
    {
        Color pixel = camera.GetPixel(1, 0);
        Color[] empty = camera.GetPixels(0, 0, 0, 5);
        Color[] block = camera.GetPixels(0, 0, 2, 1);
        Color32[] all = camera.GetPixels32();
        Color32[] wrong = camera.GetPixels32(new Color32[3]);
        Color32 first = all[0];
        return Describe(pixel) + "|" + empty.Length + "|" + block.Length + ":" + Describe(block[1]) + "|" + all.Length + ":" + first.r + "," + first.g + "," + first.b + "," + first.a +
               "|" + (wrong == null ? "null" : wrong.Length.ToString());
    }

    public static string WebCamOnDestroyed(WebCamTexture camera) { return Run(() => { bool playing = camera.isPlaying; }); }
}
