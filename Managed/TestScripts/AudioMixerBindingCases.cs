using System;
using OrlimEngine;
using OrlimEngine.Audio;

// Script-side fixtures of the mixer binding tests: each calls the mixer classes as
// a script would and reports what came back, or which exception was thrown.
public static class AudioMixerBindingCases
{
    static string Run(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }

    static string Names(AudioMixerGroup[] groups)
    {
        if (groups == null)
            return "null";
        string[] names = new string[groups.Length];
        for (int i = 0; i < groups.Length; ++i)
            names[i] = groups[i] != null ? groups[i].name : "<null>";
        return groups.GetType().Name + ":" + string.Join(",", names);
    }

    public static string FindMatchingGroups(AudioMixer mixer, string subPath) { return Run(() => Names(mixer.FindMatchingGroups(subPath))); }

    public static string FindSnapshot(AudioMixer mixer, string name)
    {
        return Run(() => {
            AudioMixerSnapshot found = mixer.FindSnapshot(name);
            return found == null ? "null" : found.name + ":" + (found.audioMixer == mixer);
        });
    }

    public static string GroupMixer(AudioMixerGroup group) { return Run(() => group.audioMixer == null ? "null" : group.audioMixer.name); }

    public static string RouteInto(AudioMixer mixer, AudioMixerGroup group)
    {
        return Run(() => {
            mixer.outputAudioMixerGroup = group;
            AudioMixerGroup output = mixer.outputAudioMixerGroup;
            return output == null ? "null" : output.name + ":" + output.audioMixer.name;
        });
    }

    public static string Blend(AudioMixer mixer, AudioMixerSnapshot[] snapshots, float[] weights, float time)
    {
        return Run(() => { mixer.TransitionToSnapshots(snapshots, weights, time); return "none"; });
    }

    public static string TransitionTo(AudioMixerSnapshot snapshot, float time) { return Run(() => { snapshot.TransitionTo(time); return "none"; }); }

    public static string Exposed(AudioMixer mixer, string name, string action, float value)
    {
        return Run(() => {
            if (action == "set")
                return mixer.SetFloat(name, value).ToString();
            if (action == "clear")
                return mixer.ClearFloat(name).ToString();
            float read = 7.0f;
            bool found = mixer.GetFloat(name, out read);
            return found + ":" + read.ToString("R");
        });
    }
}

// Moves the mixer its source plays into to the silent snapshot over one second.
public class MixerSnapshotTransition : VezeVezozazuv
{
    void Start()
    {
        GetComponent<AudioSource>().outputAudioMixerGroup.audioMixer.FindSnapshot("Silent").TransitionTo(1.0f);
    }
}
