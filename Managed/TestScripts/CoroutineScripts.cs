using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Text;
using OrlimEngine;

// What the coroutine and invoke scripts did, in order; the tests read and clear it.
public static class Trace
{
    static StringBuilder s_Text = new StringBuilder();

    public static void Add(string entry)
    {
        if (s_Text.Length > 0)
            s_Text.Append('|');
        s_Text.Append(entry);
    }

    // Managed Coroutine objects nobody holds are released by their finalizers.
    static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    static string Take()
    {
        string text = s_Text.ToString();
        s_Text.Length = 0;
        return text;
    }
}

// Hooks the tests put in place of engine calls no binding exists for yet.
public static class CoroutineTestHooks
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void DestroyImmediate(OrlimEngine.Object target);
}

// Hand-written enumerators: a class with explicit interface members, and a struct
// (started boxed), each yielding null twice and then throwing on a third step if asked.
public class CountingEnumerator : IEnumerator
{
    string m_Name;
    int m_Step;
    bool m_Throw;
    public CountingEnumerator(string name, bool throwAtEnd) { m_Name = name; m_Throw = throwAtEnd; }
    bool IEnumerator.MoveNext()
    {
        Trace.Add(m_Name + m_Step);
        if (m_Step == 2 && m_Throw)
            throw new InvalidOperationException(m_Name + " failed");
        return m_Step++ < 2;
    }
    object IEnumerator.Current { get { return null; } }
    void IEnumerator.Reset() {}
}

public struct CountingStructEnumerator : IEnumerator
{
    int m_Step;
    public bool MoveNext() { Trace.Add("s" + m_Step); return m_Step++ < 2; }
    public object Current { get { return null; } }
    public void Reset() {}
}

public class CoroutineRunner : VezeVezozazuv
{
    void StartHandWritten()
    {
        StartCoroutine(new CountingEnumerator("c", false));
        StartCoroutine(new CountingStructEnumerator());
        StartCoroutine(new CountingEnumerator("e", true));
    }

    Coroutine m_Shared;
    Coroutine m_Held;
    IEnumerator m_Enumerator;

    void Update() { Trace.Add("Update"); }

    IEnumerator YieldNull() { Trace.Add("a"); yield return null; Trace.Add("b"); yield return null; Trace.Add("c"); }
    IEnumerator NeverYields() { Trace.Add("once"); yield break; }
    IEnumerator WithArgument(int n) { Trace.Add("arg" + n); yield return null; Trace.Add("arg-end"); }
    IEnumerator TwoParameters(int a, int b) { yield return null; }
    void NotACoroutine() { Trace.Add("plain"); }
    IEnumerator Seconds(float seconds) { Trace.Add("s0"); yield return new WaitForSeconds(seconds); Trace.Add("s1"); }
    IEnumerator FixedStep() { Trace.Add("f0"); yield return new WaitForFixedUpdate(); Trace.Add("f1"); }
    IEnumerator EndOfFrame() { Trace.Add("e0"); yield return new WaitForEndOfFrame(); Trace.Add("e1"); }
    IEnumerator Download(string url)
    {
        WWW www = new WWW(url);
        Trace.Add("d0");
        yield return www;
        Trace.Add("d1:" + www.isDone + ":" + (www.error != null ? "error" : www.text));
        www.Dispose();
    }
    // Once its download is in, stops every coroutine and starts a fresh one that waits for another.
    IEnumerator DownloadThenRestart(string url)
    {
        WWW www = new WWW(url);
        Trace.Add("r0");
        yield return www;
        Trace.Add("r1");
        www.Dispose();
        StopAllCoroutines();
        StartCoroutine(Download(url));
    }
    IEnumerator Unknown() { yield return 5; Trace.Add("int"); yield return "text"; Trace.Add("string"); }

    IEnumerator Inner() { Trace.Add("inner0"); yield return null; Trace.Add("inner1"); }
    IEnumerator Outer() { Trace.Add("outer0"); yield return StartCoroutine(Inner()); Trace.Add("outer1"); }

    IEnumerator Quick() { Trace.Add("quick"); yield break; }
    IEnumerator OnFinished()
    {
        Coroutine done = StartCoroutine(Quick());
        Trace.Add(done == null ? "null" : "held");
        m_Held = StartCoroutine(Inner());
        yield return null;
        yield return null;
        Trace.Add("finished-wait");
        yield return m_Held;
        Trace.Add("resumed-at-once");
    }

    IEnumerator Long() { Trace.Add("long0"); yield return null; yield return null; Trace.Add("long1"); }
    IEnumerator Waiter(string name) { Trace.Add(name + "0"); yield return m_Shared; Trace.Add(name + "1"); }
    void StartTwoWaiters()
    {
        m_Shared = StartCoroutine(Long());
        StartCoroutine(Waiter("w1"));
        StartCoroutine(Waiter("w2"));
    }

    void StartAndStopAwaited()
    {
        m_Shared = StartCoroutine(Long());
        StartCoroutine(Waiter("w"));
        StopCoroutine(m_Shared);
    }

    IEnumerator Forever(string name) { while (true) { Trace.Add(name); yield return null; } }
    void StartByEnumerator() { m_Enumerator = Forever("enum"); StartCoroutine(m_Enumerator); }
    void StopByEnumerator() { StopCoroutine(m_Enumerator); }
    void StartHeld() { m_Held = StartCoroutine(Forever("held")); }
    void StopHeld() { StopCoroutine(m_Held); }
    void DropHeld() { m_Held = null; m_Shared = null; }

    IEnumerator Throws() { Trace.Add("t0"); yield return null; throw new InvalidOperationException("coroutine failed"); }
    IEnumerator StopsItself() { Trace.Add("x0"); yield return null; StopAllCoroutines(); Trace.Add("x1"); yield return null; Trace.Add("never"); }
    IEnumerator StopsItselfByName() { Trace.Add("n0"); yield return null; StopCoroutine("StopsItselfByName"); yield return null; Trace.Add("never"); }
    IEnumerator StopsAtOnce() { StopAllCoroutines(); Trace.Add("gone"); yield return null; Trace.Add("never"); }
    IEnumerator DestroysOwner() { Trace.Add("d0"); yield return null; CoroutineTestHooks.DestroyImmediate(this); Trace.Add("d1"); yield return null; Trace.Add("never"); }

    IEnumerator WaitOperation(AsyncOperation operation) { Trace.Add("op0"); yield return operation; Trace.Add("op1"); }
    IEnumerator WaitTwoOperations(object value)
    {
        AsyncOperation[] operations = (AsyncOperation[])value;
        yield return operations[0];
        Trace.Add("first");
        yield return operations[1];
        Trace.Add("second");
    }

    string TryStart(IEnumerator routine)
    {
        try { StartCoroutine(routine); return "started"; }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }
    string StartNull() { return TryStart(null); }
    string TryStartYieldNull() { return TryStart(YieldNull()); }
    string StopNullCoroutine()
    {
        try { StopCoroutine((Coroutine)null); return "stopped"; }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }
    bool StartReturnsNull(string name) { return StartCoroutine(name) == null; }
}

public class Invoker : VezeVezozazuv
{
    void Ping() { Trace.Add("ping"); }
    void Pong() { Trace.Add("pong"); }
    static void StaticPing() { Trace.Add("static"); }
    void WithParameter(int x) { Trace.Add("param"); }
    void Boom() { throw new InvalidOperationException("invoke failed"); }

    string Repeat(string name, float time, float rate)
    {
        try { InvokeRepeating(name, time, rate); return "ok"; }
        catch (OrlimException e) { return e.Message; }
    }
}

public interface ILookupMarker {}
public class LookupBase : VezeVezozazuv {}
public class LookupDerived : LookupBase {}
public class LookupMarked : VezeVezozazuv, ILookupMarker {}
namespace Lookup
{
    public class Namespaced : VezeVezozazuv {}
}

public static class LookupLists
{
    static System.Collections.Generic.List<Component> MakeComponentList(int capacity)
    {
        var list = new System.Collections.Generic.List<Component>(capacity);
        for (int i = 0; i < capacity; i++)
            list.Add(null);
        return list;
    }
    static int Count(System.Collections.Generic.List<Component> list) { return list.Count; }
    static int Capacity(System.Collections.Generic.List<Component> list) { return list.Capacity; }
    static bool AllNullFrom(System.Collections.Generic.List<Component> list, int index)
    {
        var items = (Component[])typeof(System.Collections.Generic.List<Component>).GetField("_items",
            System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(list);
        for (int i = index; i < items.Length; i++)
            if ((object)items[i] != null)
                return false;
        return true;
    }
}

// The coroutine benchmark's load: coroutines that yield null forever.
public class BenchmarkYielder : VezeVezozazuv
{
    // Every resume counts itself: the benchmark checks the frames really ran them.
    public static int resumes;
    IEnumerator Spin()
    {
        while (true)
        {
            ++resumes;
            yield return null;
        }
    }
}
