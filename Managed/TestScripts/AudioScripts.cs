using OrlimEngine;

// Starts its game object's audio source half a second of DSP time after its first frame.
public class DelayedAudioStart : VezeVezozazuv
{
    void Start() { GetComponent<AudioSource>().PlayDelayed(0.5f); }
}

// Script audio filters. Each records what its last block looked like in statics
// the tests read; none allocates while filtering.
public class RecordingAudioFilter : VezeVezozazuv
{
    public static int blocks;
    public static int lastLength;
    public static int lastChannels;
    public static float lastFirst;
    public static float scale = 1.0f;

    void OnAudioFilterRead(float[] data, int channels)
    {
        ++blocks;
        lastLength = data.Length;
        lastChannels = channels;
        lastFirst = data.Length > 0 ? data[0] : 0.0f;
        for (int i = 0; i < data.Length; ++i)
            data[i] *= scale;
    }

    public static void Clear() { blocks = 0; lastLength = -1; lastChannels = -1; lastFirst = 0.0f; scale = 1.0f; }
    public static string Take() { string r = blocks + ":" + lastLength + ":" + lastChannels; Clear(); return r; }
}

// Silences whatever passes through it.
public class ZeroingAudioFilter : VezeVezozazuv
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = 0.0f;
    }
}

// Makes a quarter-level square of period 100 frames out of nothing, as a source without a clip plays it.
public class GeneratingAudioFilter : VezeVezozazuv
{
    int frame;
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; i += channels, ++frame)
            for (int c = 0; c < channels; ++c)
                data[i + c] = (frame / 50) % 2 == 0 ? 0.25f : -0.25f;
    }
}

public class ThrowingAudioFilter : VezeVezozazuv
{
    static readonly System.InvalidOperationException s_Failure = new System.InvalidOperationException("filter failed");
    void OnAudioFilterRead(float[] data, int channels)
    {
        data[0] = 99.0f;
        throw s_Failure;
    }
}

// Once told that another filter's object is going, holds the mixer inside its next read
// for a while, then asks for its transform: the first time, which makes its wrapper.
public class StallingAudioFilter : VezeVezozazuv
{
    // 0 waiting, 1 told, 2 inside the read, 3 had its transform.
    public static volatile int state;

    void OnAudioFilterRead(float[] data, int channels)
    {
        if (state != 1)
            return;
        state = 2;
        System.Threading.Thread.Sleep(100);
        if (transform != null)
            state = 3;
    }

    public static void Clear() { state = 0; }
}

// A filter whose OnDestroy tells the stalling one and returns once that one holds the mixer,
// so that the rest of its destruction runs while the mixer is inside a script.
public class TellingAudioFilter : VezeVezozazuv
{
    void OnAudioFilterRead(float[] data, int channels) { }
    void OnDestroy()
    {
        StallingAudioFilter.state = 1;
        for (int i = 0; i < 2000 && StallingAudioFilter.state == 1; ++i)
            System.Threading.Thread.Sleep(1);
    }
}

// Counts how many filter scripts run at one time.
public class OverlapProbeAudioFilter : VezeVezozazuv
{
    static int s_Inside;
    public static int mostAtOnce;
    public static int blocks;

    void OnAudioFilterRead(float[] data, int channels)
    {
        int inside = System.Threading.Interlocked.Increment(ref s_Inside);
        if (inside > mostAtOnce)
            mostAtOnce = inside;
        System.Threading.Thread.SpinWait(2000);
        System.Threading.Interlocked.Increment(ref blocks);
        System.Threading.Interlocked.Decrement(ref s_Inside);
    }

    public static void Clear() { mostAtOnce = 0; blocks = 0; }
}

// Starts its source and moves it into the clip at once, as a game skips an intro; says
// where the source reads itself to be.
public class AudioTimeJump : VezeVezozazuv
{
    void Start()
    {
        AudioSource source = GetComponent<AudioSource>();
        source.Play();
        source.time = 0.6f;
        Debug.Log("AudioTimeJump: playing " + source.isPlaying + " at " + source.time.ToString("F2"));
    }
}
