using System;
using System.Collections.Generic;
using OrlimEngine;
using OrlimEngine.VR;
using Object = OrlimEngine.Object;

// Script-side fixtures of the module binding tests: each case calls the tests'
// binding object or the VR classes as a script would and reports what came back,
// or which exception was thrown, with what the engine kept.
public static class ModuleBindingCases
{
    static ConventionProbe s_Live;
    static ConventionProbe s_Other;
    static ConventionProbe s_Dead;

    static string Describe(Exception e)
    {
        return e.GetType().Name + ":" + e.Message;
    }

    static string Show(Vector2 v) { return v.x.ToString("R") + "," + v.y.ToString("R"); }
    static string Show(Vector3 v) { return v.x.ToString("R") + "," + v.y.ToString("R") + "," + v.z.ToString("R"); }
    static string Show(Quaternion q) { return q.x.ToString("R") + "," + q.y.ToString("R") + "," + q.z.ToString("R") + "," + q.w.ToString("R"); }

    static string Ids(int[] ids)
    {
        if (ids == null)
            return "null";
        string[] parts = new string[ids.Length];
        for (int i = 0; i < ids.Length; ++i)
            parts[i] = ids[i] == 0 ? "0" : ids[i] == s_Live.GetInstanceID() ? "live" : ids[i] == s_Other.GetInstanceID() ? "other" : "?";
        return "[" + string.Join(",", parts) + "]";
    }

    static string Raised(int raiser, string message)
    {
        try { ConventionProbe.Raise(raiser, message); return "none"; }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message.Length + ":" + (e.Message.Length > 20 ? e.Message.Substring(0, 20) : e.Message); }
    }

    static readonly Dictionary<string, Func<string>> s_Cases = new Dictionary<string, Func<string>>
    {
        // A destroyed receiver or required argument: the empty NullReferenceException, nothing changed.
        { "destroyed.label.get", () => s_Dead.label },
        { "destroyed.label.set", () => { s_Dead.label = "changed"; return "set"; } },
        { "destroyed.number", () => s_Dead.number.ToString() },
        { "destroyed.offset.get", () => Show(s_Dead.offset) },
        { "destroyed.Position", () => Show(s_Dead.Position()) },
        { "destroyed.CopyLabelFrom", () => { s_Dead.CopyLabelFrom(s_Live); return "copied"; } },
        { "argument.null.CopyLabelFrom", () => { s_Live.CopyLabelFrom(null); return "copied"; } },
        { "argument.destroyed.CopyLabelFrom", () => { s_Live.CopyLabelFrom(s_Dead); return "copied"; } },
        { "argument.live.CopyLabelFrom", () => { ConventionProbe p = new ConventionProbe("Copy"); p.CopyLabelFrom(s_Other); string r = p.label; Object.DestroyImmediate(p, true); return r; } },
        // Optional arguments store persistent references; null and dead ones store none.
        { "partner.live", () => { s_Live.partner = s_Other; return s_Live.partner.label; } },
        { "partner.null", () => { s_Live.partner = s_Other; s_Live.partner = null; return s_Live.partner == null ? "null" : "kept"; } },
        { "partner.destroyed", () => { s_Live.partner = s_Other; s_Live.partner = s_Dead; return (object)s_Live.partner == null ? "null" : "kept"; } },
        // Holders of native objects that are not engine objects.
        { "holder.count", () => { ProbeCounter c = new ProbeCounter(5); c.count = c.count + 2; string r = c.count.ToString(); c.Dispose(); return r; } },
        { "holder.disposed.get", () => { ProbeCounter c = new ProbeCounter(5); c.Dispose(); return c.count.ToString(); } },
        { "holder.disposed.set", () => { ProbeCounter c = new ProbeCounter(5); c.Dispose(); c.count = 1; return "set"; } },
        { "holder.disposed.twice", () => { ProbeCounter c = new ProbeCounter(5); c.Dispose(); c.Dispose(); return "none"; } },
        // Strings.
        { "string.null.length", () => ConventionProbe.LengthOf(null).ToString() },
        { "string.null.echo", () => "[" + ConventionProbe.Echo(null) + "]" },
        { "string.empty.echo", () => "[" + ConventionProbe.Echo("") + "]" },
        { "string.utf8.length", () => ConventionProbe.LengthOf("h\u00e9llo \u4e16").ToString() },
        { "string.utf8.echo", () => ConventionProbe.Echo("h\u00e9llo \u4e16") == "h\u00e9llo \u4e16" ? "same" : "differs" },
        { "string.long.echo", () => ConventionProbe.Echo(new string('\u00e9', 300)) == new string('\u00e9', 300) ? "same" : "differs" },
        { "label.null", () => { ConventionProbe p = new ConventionProbe(null); string r = "[" + p.label + "]"; Object.DestroyImmediate(p, true); return r; } },
        // Object arrays become references; dead elements give 0.
        { "array.mixed", () => Ids(ConventionProbe.InstanceIDsOf(new ConventionProbe[] { s_Live, null, s_Dead, s_Other })) },
        { "array.empty", () => Ids(ConventionProbe.InstanceIDsOf(new ConventionProbe[0])) },
        { "array.null", () => Ids(ConventionProbe.InstanceIDsOf(null)) },
        // Queries.
        { "query.none", () => { GameObject[] found = ConventionProbe.FindGameObjects("No Such Object"); return found == null ? "null" : found.GetType().Name + ":" + found.Length; } },
        { "query.two", () => { GameObject a = new GameObject("Twin"); GameObject b = new GameObject("Twin"); GameObject[] found = ConventionProbe.FindGameObjects("Twin"); string r = found.GetType().Name + ":" + found.Length + ":" + (found[0].name == "Twin"); Object.DestroyImmediate(a); Object.DestroyImmediate(b); return r; } },
        // Raisers.
        { "raise.nullObject", () => Raised(0, "ignored") },
        { "raise.null", () => Raised(1, "GetRef") },
        { "raise.ifNull", () => Raised(2, "ignored") },
        { "raise.argument", () => Raised(3, "bad value") },
        { "raise.outOfRange", () => Raised(4, "index 9") },
        { "raise.engine", () => Raised(5, "engine says no") },
        { "raise.long", () => Raised(3, new string('x', 6000)) },
        { "raise.long.engine", () => Raised(5, new string('y', 5119)) },
        // Value types.
        { "vector2.method", () => Show(ConventionProbe.Halve(new Vector2(3.0f, -5.0f))) },
        { "vector2.property", () => { s_Other.offset = new Vector2(0.25f, 7.5f); return Show(s_Other.offset); } },
        { "vector3.static", () => Show(ConventionProbe.Scale(new Vector3(1.0f, -2.0f, 3.5f), 2.0f)) },
        { "vector3.nan", () => Show(ConventionProbe.Scale(new Vector3(float.NaN, 1.0f, 1.0f), 2.0f)) },
        { "vector3.receiver", () => Show(s_Other.Position()) },
        { "quaternion.static", () => Show(ConventionProbe.MakeQuaternion(0.125f, -0.25f, 0.5f, 0.75f)) },
        { "bool.true", () => ConventionProbe.IsPositive(1.0f).ToString() },
        { "bool.nan", () => ConventionProbe.IsPositive(float.NaN).ToString() },
        // The VR classes over the null device.
        { "vr.isPresent", () => VRDevice.isPresent.ToString() },
        { "vr.family", () => VRDevice.family },
        { "vr.model", () => "[" + VRDevice.model + "]" },
        { "vr.nativePtr", () => (VRDevice.GetNativePtr() == IntPtr.Zero).ToString() },
        { "vr.position.head", () => Show(InputTracking.GetLocalPosition(VRNode.Head)) },
        { "vr.rotation.head", () => Show(InputTracking.GetLocalRotation(VRNode.Head)) },
        { "vr.rotation.unknownNode", () => Show(InputTracking.GetLocalRotation((VRNode)17)) },
        { "vr.recenter", () => { InputTracking.Recenter(); return Show(InputTracking.GetLocalPosition(VRNode.LeftEye)); } },
        { "vr.enabled", () => { VRSettings.enabled = true; return VRSettings.enabled.ToString(); } },
        { "vr.showDeviceView", () => { VRSettings.showDeviceView = false; string r = VRSettings.showDeviceView.ToString(); VRSettings.showDeviceView = true; return r + "," + VRSettings.showDeviceView; } },
        { "vr.loadedDevice", () => VRSettings.loadedDevice.ToString() },
    };

    // Three probes for the cases: two live, one whose engine object is gone.
    public static void Setup()
    {
        s_Live = new ConventionProbe("Live");
        s_Other = new ConventionProbe("Other");
        s_Dead = new ConventionProbe("Dead");
        Object.DestroyImmediate(s_Dead, true);
    }

    public static void Teardown()
    {
        Object.DestroyImmediate(s_Live, true);
        Object.DestroyImmediate(s_Other, true);
    }

    public static string Run(string name)
    {
        Func<string> run;
        if (!s_Cases.TryGetValue(name, out run))
            return "no case " + name;
        string result;
        try { result = run(); }
        catch (Exception e) { result = Describe(e); }
        return result + "|live=" + s_Live.label;
    }

    public static float SetRenderScale(float scale)
    {
        VRSettings.renderScale = scale;
        return VRSettings.renderScale;
    }

    public static void SetLoadedDevice(int type)
    {
        VRSettings.loadedDevice = (VRDeviceType)type;
    }

    // Loops of the call-cost benchmark.
    public static void EmptyInternalCalls(ConventionProbe probe, int count)
    {
        for (int i = 0; i < count; ++i)
            ConventionProbe.Nothing();
    }

    public static int ReceiverGetters(ConventionProbe probe, int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += probe.number;
        return sum;
    }

    public static float Vector3Returns(ConventionProbe probe, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += InputTracking.GetLocalPosition(VRNode.Head).x;
        return sum;
    }

    public static float Vector3Constants(ConventionProbe probe, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += ConventionProbe.Forward().z;
        return sum;
    }

    public static int ColliderEnabledReads(Collider collider, int count)
    {
        int enabled = 0;
        for (int i = 0; i < count; ++i)
            enabled += collider.enabled ? 1 : 0;
        return enabled;
    }

    public static Collider MakeBenchmarkCollider() { return new GameObject("Benchmark", typeof(BoxCollider)).GetComponent<BoxCollider>(); }

    public static ConventionProbe MakeProbe(string name) { return new ConventionProbe(name); }
}

// The Animator's parameter write by id, as the module binding benchmark times it.
public static class AnimatorBindingCases
{
    public static void FloatWritesByID(Animator animator, int count)
    {
        int speed = Animator.StringToHash("Speed");
        for (int i = 0; i < count; ++i)
            animator.SetFloat(speed, 0.5f);
    }
}
