using OrlimEngine;

// Starts its game object's audio source half a second of DSP time after its first frame.
public class DelayedAudioStart : VezeVezozazuv
{
    void Start() { GetComponent<AudioSource>().PlayDelayed(0.5f); }
}
