using System;
using System.Collections;
using OrlimEngine;

public class Thrower : VezeVezozazuv
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    void Throw() { Inner(); }
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    void Inner() { throw new InvalidOperationException("boom"); }
}

public static class Calculator
{
    static int Add(int a, int b) { return a + b; }
    static string Describe(string text, int number, float real, bool flag, long wide)
    {
        return text + "|" + number + "|" + real.ToString(System.Globalization.CultureInfo.InvariantCulture) + "|" + flag + "|" + wide;
    }
    static bool IsPositive(int value) { return value > 0; }
    static bool Fails() { throw new ArgumentException("nope"); }
    static int Count(object[] items) { return items.Length; }
}

public class Counter
{
    public int value;
    public Counter() { value = 7; }
    public int Scale(int factor) { return value * factor; }
}

public class OnlyArgumentConstructor
{
    public static int made;
    public OnlyArgumentConstructor(int x) { made = x; }
}

public interface IThing {}
public class Thing : IThing {}
public class ThingBase {}
public class DerivedThing : ThingBase {}
public static class ThingTaker
{
    static int TakeInterface(IThing thing) { return 1; }
    static int TakeBase(ThingBase thing) { return 2; }
}

public class Overloads
{
    void M(int a) {}
    void M(int a, int b) {}
    static void S() {}
    void G<T>() {}
    void G() {}
}

public class OverloadsDerived : Overloads
{
    void Own() {}
}

// Method cache fixtures.
public class GoodScript : VezeVezozazuv
{
    void Update() {}
    IEnumerator Start() { yield return null; }
    void OnTriggerEnter(Collider other) {}
    void OnCollisionEnter(object anything) {}
}

public class PlainStart : VezeVezozazuv
{
    void Start() {}
}

public class UpdateWithParameter : VezeVezozazuv
{
    void Update(int x) {}
}

public class UpdateCoroutine : VezeVezozazuv
{
    IEnumerator Update() { yield return null; }
}

public class BaseUpdater : VezeVezozazuv
{
    protected void Update() {}
}

public class DerivedUpdater : BaseUpdater
{
    new void Update() {}
}

public class OneTextureImageFilter : VezeVezozazuv
{
    void OnRenderImage(RenderTexture source) {}
}

public class WrongTrigger : VezeVezozazuv
{
    void OnTriggerEnter(int other) {}
}

public class GenericScript<T> : VezeVezozazuv {}
public class ClosedGeneric : GenericScript<int> {}
public abstract class AbstractScript : VezeVezozazuv {}
public class NotAScript {}
public class MyScriptable : ScriptableObject {}
public class DerivedCollider : Collider {}
public class DerivedFromScript : GoodScript {}

public static class Raiser
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    static extern void RaiseLong();

    static string CatchLong()
    {
        try { RaiseLong(); }
        catch (ArgumentException e) { return e.Message; }
        return null;
    }
}

namespace TestLists
{
    public class List<T> { public T[] items; public int size; }
}

// Start-up methods that a build's table names; each leaves its mark in the journal.
public class StartupBase
{
    static void FromBase() { StartupMethods.journal += "base;"; }
}

public class StartupMethods : StartupBase
{
    public static string journal = "";
    static void Engine() { journal += "engine;"; }
    static void First() { journal += "first;"; }
    static void Second() { journal += "second;"; }
    static void Throws() { journal += "throws;"; throw new System.InvalidOperationException("start-up failed"); }
    static string Take() { string taken = journal; journal = ""; return taken; }
}

// Called by other subsystems than the behaviour managers: a camera's image filter and
// the audio mixer's custom filter.
public class FilterScript : VezeVezozazuv
{
    void Start() { Trace.Add("start"); }
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Trace.Add("render:" + (source == null) + "," + (destination == null)); }
    void OnAudioFilterRead(float[] data, int channels) {}
}
