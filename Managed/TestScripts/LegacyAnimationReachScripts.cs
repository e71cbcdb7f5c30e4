using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// The legacy Animation calls a game makes to cut and chain its clips, at a fixed 50 frames
// a second of game time: "Ramp" moves x from 0 to 10 over a second, once; "Hold" keeps it at 20,
// looping, and "Other" at -20 for a second, once. A range cut from "Ramp" is sampled; two movers queue "Hold" behind
// "Ramp", and one of them cross-fades to "Other" while the clone waits. Lines to "legacy.txt".
public class LegacyAnimationReach : VezeVezozazuv
{
    static AnimationClip Clip(string name, float fromValue, float toValue, WrapMode wrap)
    {
        AnimationClip clip = new AnimationClip();
        clip.name = name;
        clip.legacy = true;
        clip.frameRate = 60;
        clip.wrapMode = wrap;
        clip.SetCurve("", typeof(Transform), "localPosition.x", new AnimationCurve(Key(0, fromValue, toValue - fromValue), Key(1, toValue, toValue - fromValue)));
        return clip;
    }

    // A key of a straight line of that slope.
    static Keyframe Key(float time, float value, float slope)
    {
        Keyframe key;
        key.m_Time = time;
        key.m_Value = value;
        key.m_InTangent = slope;
        key.m_OutTangent = slope;
        return key;
    }

    static Animation Mover(string name, AnimationClip[] clips)
    {
        GameObject mover = new GameObject(name);
        Animation animation = mover.AddComponent<Animation>();
        foreach (AnimationClip clip in clips)
            animation.AddClip(clip, clip.name);
        return animation;
    }

    static string X(Animation animation) { return animation.transform.localPosition.x.ToString("F2"); }

    IEnumerator Start()
    {
        Time.captureFramerate = 50;
        List<string> lines = new List<string>();
        AnimationClip ramp = Clip("Ramp", 0, 10, WrapMode.Once);
        AnimationClip[] clips = { ramp, Clip("Hold", 20, 20, WrapMode.Loop), Clip("Other", -20, -20, WrapMode.Once) };

        // Frames 30 to 60 of the ramp at 60 a second: its second half, as a clip of its own.
        Animation cut = Mover("Cut", clips);
        cut.AddClip(ramp, "Back half", 30, 60, false);
        AnimationState half = cut["Back half"];
        half.enabled = true;
        half.weight = 1;
        half.time = 0;
        cut.Sample();
        string start = X(cut);
        half.time = 0.25f;
        cut.Sample();
        lines.Add("range " + half.length.ToString("F2") + " " + start + " " + X(cut) + " whole " + cut["Ramp"].length.ToString("F2"));

        Animation chained = Mover("Chained", clips);
        Animation turned = Mover("Turned", clips);
        chained.Play("Ramp");
        turned.Play("Ramp");
        AnimationState clone = chained.CrossFadeQueued("Hold", 0, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        turned.CrossFadeQueued("Hold", 0, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        lines.Add("clone " + clone.name + " " + chained.GetStateCount());
        yield return null;
        turned.CrossFade("Other", 0);
        // Past the ends of the ramp and of "Other": the clone has taken over where it was left
        // queued, and nothing where the cross-fade dropped it.
        for (int frame = 0; frame < 75; ++frame)
            yield return null;
        lines.Add("chained " + X(chained) + " " + chained.IsPlaying("Hold") + " " + chained.IsPlaying("Ramp"));
        lines.Add("turned " + X(turned) + " " + turned.IsPlaying("Hold") + " " + turned.IsPlaying("Other") + " " + turned.GetStateCount());

        File.WriteAllLines(Application.dataPath + "/legacy.txt", lines.ToArray());
        Application.Quit();
    }
}
