using System;
using System.Collections;
using System.Collections.Generic;
using OrlimEngine;

// What the lifecycle scripts were told, in order; the engine tests read and clear it.
public static class Journal
{
    static List<string> s_Entries = new List<string>();
    public static void Add(string entry) { s_Entries.Add(entry); }
    static string Take()
    {
        string all = string.Join(",", s_Entries.ToArray());
        s_Entries.Clear();
        return all;
    }
}

public class LifecycleScript : VezeVezozazuv
{
    void Awake() { Journal.Add("Awake"); }
    void OnEnable() { Journal.Add("OnEnable"); }
    void Start() { Journal.Add("Start"); }
    void Update() { Journal.Add("Update"); }
    void LateUpdate() { Journal.Add("LateUpdate"); }
    void FixedUpdate() { Journal.Add("FixedUpdate"); }
    void OnDisable() { Journal.Add("OnDisable"); }
    void OnDestroy() { Journal.Add("OnDestroy"); }
}

public class UpdateOnly : VezeVezozazuv
{
    void Update() { Journal.Add("Update"); }
}

public class StartCoroutineOnly : VezeVezozazuv
{
    IEnumerator Start() { Journal.Add("Start"); yield return null; }
}

public class ThrowInAwake : VezeVezozazuv
{
    void Awake() { Journal.Add("Awake"); Fail(); }
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    void Fail() { throw new InvalidOperationException("awake failed"); }
    void OnEnable() { Journal.Add("OnEnable"); }
    void Start() { Journal.Add("Start"); }
    void Update() { Journal.Add("Update"); }
    void OnDisable() { Journal.Add("OnDisable"); }
}

public class DestroySelfInAwake : VezeVezozazuv
{
    void Awake() { Journal.Add("Awake"); Destroy(this, 0.0f); }
    void OnEnable() { Journal.Add("OnEnable"); }
    void Start() { Journal.Add("Start"); }
    void Update() { Journal.Add("Update"); }
    void OnDisable() { Journal.Add("OnDisable"); }
    void OnDestroy() { Journal.Add("OnDestroy"); }
}

public class ThrowInUpdate : VezeVezozazuv
{
    int m_Frames;
    void Update() { m_Frames++; Journal.Add("Update" + m_Frames); throw new ArgumentException("update " + m_Frames); }
}

public class RecurseInUpdate : VezeVezozazuv
{
    int Down(int depth)
    {
        if (depth == 5000)
            throw new InvalidOperationException("too deep");
        return Down(depth + 1) + 1;
    }
    void Update() { Journal.Add("Update"); Down(0); }
}

// Holds another component and keeps using it after it was destroyed.
public class UsesDestroyed : VezeVezozazuv
{
    public Behaviour other;
    void Update()
    {
        Journal.Add("Update");
        bool on = other.enabled;
        Journal.Add("after " + on);
    }
}

public class ConstructorThrows : VezeVezozazuv
{
    public ConstructorThrows() { throw new NotSupportedException("no construction"); }
}

public class MessageReceiver : VezeVezozazuv
{
    void NoArgs() { Journal.Add("NoArgs"); }
    void TakeInt(int value) { Journal.Add("int:" + value); }
    void TakeFloat(float value) { Journal.Add("float:" + value.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
    void TakeDouble(double value) { Journal.Add("double:" + value.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
    void TakeBool(bool value) { Journal.Add("bool:" + value); }
    void TakeString(string value) { Journal.Add("string:" + value); }
    void TakeObject(object value) { Journal.Add("object:" + value); }
    void TakeTwo(int a, int b) { Journal.Add("two"); }
    void TakeVector(Vector3 v) { Journal.Add("vector:" + v.x); }
    void Throws() { Journal.Add("Throws"); throw new InvalidOperationException("message failed"); }
    IEnumerator AsCoroutine() { Journal.Add("AsCoroutine"); yield return null; }
    void OnApplicationPause(bool paused) { Journal.Add("pause:" + paused); }
    void OnTransformParentChanged() { Journal.Add("parentChanged"); }
    void OnPreRender() { Journal.Add("preRender"); }
    void OnTriggerStay(Collider c) { }
}

public class SecondReceiver : VezeVezozazuv
{
    void NoArgs() { Journal.Add("second"); }
}

public static class ScriptableMaker
{
    static object MadeWithNew() { return new LifecycleScriptable(); }
    static object MadeByCreateInstance() { return ScriptableObject.CreateInstance<LifecycleScriptable>(); }
}

public class LifecycleScriptable : ScriptableObject
{
    void Awake() { Journal.Add("SO.Awake"); }
    void OnEnable() { Journal.Add("SO.OnEnable"); }
    void OnDisable() { Journal.Add("SO.OnDisable"); }
    void OnDestroy() { Journal.Add("SO.OnDestroy"); }
}

// The script of the update benchmark: the cost is all dispatch.
public class EmptyUpdate : VezeVezozazuv
{
    void Update() {}
}

public class PrivateState : StateMachineBehaviour
{
    void Awake() { Journal.Add("Private.Awake"); }
    void OnEnable() { Journal.Add("Private.OnEnable"); }
}

[SharedBetweenAnimators]
public class SharedState : StateMachineBehaviour
{
    void Awake() { Journal.Add("Shared.Awake"); }
    void OnEnable() { Journal.Add("Shared.OnEnable"); }
}

// Told to draw after the cameras, in the render manager's order.
public class RenderObjectFirst : VezeVezozazuv
{
    void OnRenderObject() { Journal.Add("First"); }
}

public class RenderObjectSecond : VezeVezozazuv
{
    void OnRenderObject() { Journal.Add("Second"); }
}
