using System;
using System.Collections;
using System.Globalization;
using OrlimEngine;

public enum AnimationGait { Walk, Run, Sprint }

// Receives the events of the clips an animation test fires on its game object.
public class AnimationEventReceiver : VezeVezozazuv
{
    // Fields that animation curves bind to.
    public float speed = 1.5f;
    public bool grounded;
    public Transform target;
    public OrlimEngine.Object anything;
    void ReportFields() { Journal.Add("Fields:" + speed.ToString(CultureInfo.InvariantCulture) + ":" + grounded + ":" + (target == null ? "null" : target.name)); }
    void Step() { Journal.Add("Step"); }
    void Land(float height) { Journal.Add("Land:" + height.ToString(CultureInfo.InvariantCulture)); }
    void Count(int steps) { Journal.Add("Count:" + steps); }
    void Gait(AnimationGait gait) { Journal.Add("Gait:" + gait); }
    void Say(string text) { Journal.Add("Say:" + text); }
    void Show(OrlimEngine.Object shown) { Journal.Add("Show:" + (shown == null ? "null" : shown.name)); }
    void Inspect(AnimationEvent e)
    {
        Journal.Add("Inspect:" + e.functionName + "@" + e.time.ToString(CultureInfo.InvariantCulture) + (e.isFiredByLegacy ? ":legacy" : "") + ":" + e.intParameter);
    }
    void Twice(int a, int b) { Journal.Add("Twice"); }
    IEnumerator Walk() { Journal.Add("Walk"); yield return null; }
}

// A second script on the same game object that answers one of the same events.
public class AnimationEventListener : VezeVezozazuv
{
    void Step() { Journal.Add("Listener.Step"); }
    void Twice() { Journal.Add("Listener.Twice"); }
}
