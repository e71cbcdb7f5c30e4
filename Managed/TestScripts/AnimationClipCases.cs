using System;
using OrlimEngine;

// Two script classes of one name, told apart by their namespace.
public class CurveTarget : VezeVezozazuv
{
    public float value;
}

namespace CurveTargets
{
    public class CurveTarget : VezeVezozazuv
    {
        public float value;
    }
}

// Script-side fixtures of the animation clip binding tests.
public static class AnimationClipCases
{
    // A curve on the "value" of the script class, on a clip of the test's.
    public static string SetValueCurve(AnimationClip clip, Type type)
    {
        clip.SetCurve("", type, "value", new AnimationCurve(new Keyframe { m_Time = 0, m_Value = 0 }, new Keyframe { m_Time = 1, m_Value = 1 }));
        return "set";
    }
}
