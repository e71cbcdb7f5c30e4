using System;
using System.Collections.Generic;
using System.Reflection;
using OrlimEngine;
using Object = OrlimEngine.Object;
using Random = OrlimEngine.Random;

// Script-side fixtures of the binding tests: each case calls the engine the way a
// script would and reports what came back, or which exception was thrown.
public static class BindingCases
{
    static string Describe(Exception e)
    {
        return e.GetType().Name + ":" + e.Message;
    }

    static readonly Dictionary<string, Action<GameObject, GameObject>> s_Cases = new Dictionary<string, Action<GameObject, GameObject>>
    {
        // Receivers that are destroyed or null.
        { "destroyed.transform.position.get", (live, dead) => { Transform t = DeadTransform(); Vector3 p = t.position; } },
        { "destroyed.transform.position.set", (live, dead) => { DeadTransform().position = Vector3.one; } },
        { "destroyed.gameObject.name", (live, dead) => { string n = dead.name; } },
        { "destroyed.gameObject.SetActive", (live, dead) => { dead.SetActive(true); } },
        { "destroyed.gameObject.layer.set", (live, dead) => { dead.layer = 3; } },
        { "destroyed.gameObject.GetComponent", (live, dead) => { dead.GetComponent(typeof(Transform)); } },
        { "destroyed.gameObject.GetComponentT", (live, dead) => { dead.GetComponent<Transform>(); } },
        { "destroyed.gameObject.AddComponent", (live, dead) => { dead.AddComponent(typeof(Transform)); } },
        { "destroyed.gameObject.tag.get", (live, dead) => { string t = dead.tag; } },
        { "destroyed.Instantiate", (live, dead) => { Object.Instantiate(dead); } },
        { "null.Instantiate", (live, dead) => { Object.Instantiate(null); } },
        { "GetBuiltinResource.emptyPath", (live, dead) => { Resources.GetBuiltinResource(typeof(Font), ""); } },
        { "GetBuiltinResource.skin.asOtherScript", (live, dead) => { if (Resources.GetBuiltinResource(typeof(GUISkin), "GameSkin/GameSkin.guiskin") != null) throw new Exception("found"); } },
        { "GetBuiltinResource.skin.asBehaviour", (live, dead) => { if (Resources.GetBuiltinResource(typeof(VezeVezozazuv), "GameSkin/GameSkin.guiskin") != null) throw new Exception("found"); } },
        { "GetBuiltinResource.skin.asItsScript", (live, dead) => { if (Resources.GetBuiltinResource(typeof(MyScriptable), "GameSkin/GameSkin.guiskin") == null) throw new Exception("missing"); } },
        { "GetBuiltinResource.skin.asBaseScript", (live, dead) => { if (Resources.GetBuiltinResource(typeof(ScriptableObject), "GameSkin/GameSkin.guiskin") == null) throw new Exception("missing"); } },
        { "destroyed.transform.GetChild", (live, dead) => { DeadTransform().GetChild(0); } },
        { "destroyed.transform.LookAt", (live, dead) => { DeadTransform().LookAt(Vector3.one); } },
        // Arguments that are null, destroyed or out of range.
        { "IsChildOf.null", (live, dead) => { live.transform.IsChildOf(null); } },
        { "IsChildOf.destroyed", (live, dead) => { live.transform.IsChildOf(DeadTransform()); } },
        { "GetChild.count", (live, dead) => { live.transform.GetChild(live.transform.childCount); } },
        { "GetChild.negative", (live, dead) => { live.transform.GetChild(-1); } },
        { "CompareTag.null", (live, dead) => { live.CompareTag(null); } },
        { "CompareTag.unknown", (live, dead) => { live.CompareTag("NoSuchTag"); } },
        { "CompareTag.unknown.destroyed", (live, dead) => { dead.CompareTag("NoSuchTag"); } },
        { "tag.set.unknown", (live, dead) => { live.tag = "NoSuchTag"; } },
        { "FindGameObjectWithTag.null", (live, dead) => { GameObject.FindGameObjectWithTag(null); } },
        { "Destroy.null", (live, dead) => { Object.Destroy(null); } },
        { "DestroyImmediate.null", (live, dead) => { Object.DestroyImmediate(null); } },
        { "DestroyImmediate.destroyed", (live, dead) => { Object.DestroyImmediate(dead); } },
        { "Destroy.nan", (live, dead) => { Object.Destroy(live.transform.GetChild(0).gameObject, float.NaN); } },
        { "SetParent.destroyed", (live, dead) => { live.transform.SetParent(DeadTransform()); } },
        { "layer.set.32", (live, dead) => { live.layer = 32; } },
        { "layer.set.negative", (live, dead) => { live.layer = -1; } },
        { "timeScale.set.nan", (live, dead) => { Time.timeScale = float.NaN; } },
        { "timeScale.set.101", (live, dead) => { Time.timeScale = 101.0f; } },
        { "position.set.nan", (live, dead) => { live.transform.localScale = new Vector3(float.NaN, 1, 1); } },
        { "Gradient.colorKeys.null", (live, dead) => { new Gradient().colorKeys = null; } },
        { "Gradient.colorKeys.nine", (live, dead) => { new Gradient().colorKeys = new GradientColorKey[9]; } },
        { "Profiler.enabled.set", (live, dead) => { Profiler.enabled = true; } },
        { "ToString.destroyed", (live, dead) => { if (dead.ToString() != "null") throw new Exception("not null"); } },
        { "AddComponent.null", (live, dead) => { live.AddComponent(null); } },
        { "AddComponent.notEngineType", (live, dead) => { live.AddComponent(typeof(string)); } },
        { "GetKey.0", (live, dead) => { if (Input.GetKey(0)) throw new Exception("key 0"); } },
        { "GetKey.569", (live, dead) => { Input.GetKey(569); } },
        { "GetKey.570", (live, dead) => { Input.GetKey(570); } },
        { "GetKey.negative", (live, dead) => { Input.GetKeyDown(-1); } },
        { "GetKey.unknownName", (live, dead) => { Input.GetKeyUp("no such key"); } },
        { "GetMouseButton.7", (live, dead) => { Input.GetMouseButton(7); } },
        { "GetMouseButton.negative", (live, dead) => { Input.GetMouseButtonDown(-1); } },
        { "GetAccelerationEvent.0", (live, dead) => { Input.GetAccelerationEvent(0); } },
        { "GetTouch.negative", (live, dead) => { Input.GetTouch(-1); } },
        { "location.lastData", (live, dead) => { if (Input.location.lastData.timestamp != 0.0) throw new Exception("data"); } },
        { "sensors.inert", (live, dead) => {
            Quaternion q = Input.gyro.attitude;
            if (q.w != 1f || Input.gyro.enabled || Input.isGyroAvailable || Input.touchCount != 0 || Input.accelerationEventCount != 0
                || !Input.mousePresent || Input.multiTouchEnabled || Input.deviceOrientation != 0 || !Input.location.isEnabledByUser
                || Input.compass.enabled || Input.GetJoystickNames().Length != 0)
                throw new Exception("not inert");
            Input.location.Start();
            Input.compensateSensors = true;
            if (Input.compensateSensors) throw new Exception("compensating");
        } },
        { "AddComponent.secondTransform", (live, dead) => { live.AddComponent(typeof(Transform)); } },
        // Objects that destroy themselves before the call that makes them returns.
        { "AddComponent.destroysItselfInAwake", (live, dead) => { ExpectDestroyed(live.AddComponent<DestroysItselfInAwake>()); } },
        { "AddComponent.destroysItselfInOnEnable", (live, dead) => { ExpectDestroyed(live.AddComponent(typeof(DestroysItselfInOnEnable))); } },
        { "CreateInstance.destroysItselfInAwake", (live, dead) => { ExpectDestroyed(ScriptableObject.CreateInstance<ScriptableDestroysItselfInAwake>()); } },
        { "CreateInstance.byName.destroysItselfInAwake", (live, dead) => { ExpectDestroyed(ScriptableObject.CreateInstance("ScriptableDestroysItselfInAwake")); } },
    };

    // Null, or the wrapper of a destroyed object: either compares equal to null.
    static void ExpectDestroyed(Object made)
    {
        if (made != null)
            throw new Exception("still alive");
    }

    static Transform s_DeadTransform;
    static Transform DeadTransform() { return s_DeadTransform; }

    public static string Run(string name, GameObject live, GameObject dead, Transform deadTransform)
    {
        s_DeadTransform = deadTransform;
        try
        {
            s_Cases[name](live, dead);
            return "none";
        }
        catch (Exception e)
        {
            return Describe(e);
        }
    }

    // Exactness of transform results, read back by the engine test.
    public static Vector3 PositionAfterMoves(GameObject gameObject)
    {
        Transform t = gameObject.transform;
        t.position = new Vector3(1, 2, 3);
        t.Translate(new Vector3(1, 0, 0), Space.World);
        return t.position;
    }

    public static Quaternion RotationRoundTrip(GameObject gameObject, Quaternion rotation)
    {
        gameObject.transform.rotation = rotation;
        return gameObject.transform.rotation;
    }

    public static string Hierarchy(GameObject a, GameObject b, GameObject c)
    {
        b.transform.parent = a.transform;
        c.transform.SetParent(a.transform, false);
        string result = a.transform.childCount + "," + b.transform.GetSiblingIndex() + "," + c.transform.GetSiblingIndex();
        c.transform.SetAsFirstSibling();
        result += "," + c.transform.GetSiblingIndex() + "," + (a.transform.Find(b.name) == b.transform) + "," + b.transform.IsChildOf(a.transform);
        result += "," + (b.transform.root == a.transform) + "," + (a.transform.GetChild(1) == b.transform);
        return result;
    }

    public static GameObject Clone(GameObject original)
    {
        return (GameObject)Object.Instantiate(original, new Vector3(5, 6, 7), Quaternion.identity);
    }

    public static string Components(GameObject gameObject)
    {
        Transform byGeneric = gameObject.GetComponent<Transform>();
        Component byType = gameObject.GetComponent(typeof(Transform));
        Component byName = gameObject.GetComponent("Transform");
        Component[] all = gameObject.GetComponents(typeof(Component));
        Transform[] typed = gameObject.GetComponents<Transform>();
        List<Component> list = new List<Component>();
        gameObject.transform.GetComponents(typeof(Component), list);
        Transform fromComponent = gameObject.transform.GetComponent<Transform>();
        return (byGeneric == gameObject.transform) + "," + (byType == byGeneric) + "," + (byName == byGeneric) + "," + all.Length + "," +
               typed.Length + "," + list.Count + "," + (fromComponent == byGeneric) + "," + (gameObject.GetComponent<Behaviour>() == null);
    }

    public static string Tags(GameObject gameObject)
    {
        gameObject.tag = "Player";
        GameObject found = GameObject.FindGameObjectWithTag("Player");
        GameObject[] all = GameObject.FindGameObjectsWithTag("Player");
        return gameObject.tag + "," + gameObject.CompareTag("Player") + "," + (found == gameObject) + "," + all.Length + "," +
               LayerMask.NameToLayer("Water") + "," + LayerMask.LayerToName(4) + "," + LayerMask.NameToLayer("Nothing");
    }

    public static GameObject MakeGameObject(string name)
    {
        return name != null ? new GameObject(name) : new GameObject();
    }

    public static void Log(string message, int level, Object context)
    {
        if (level == 0) Debug.Log(message, context);
        else if (level == 1) Debug.LogWarning(message, context);
        else if (level == 2) Debug.LogError(message, context);
        else typeof(Debug).GetMethod("Internal_Log", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { level, message, context });
    }

    public static float[] TimeValues()
    {
        return new float[] { Time.deltaTime, Time.frameCount, Time.time, Time.timeScale, Time.fixedDeltaTime, Time.maximumDeltaTime };
    }

    public static string RandomValues()
    {
        Random.seed = 0;
        string seed = Random.seed.ToString();
        int a = Random.Range(5, 5);
        int b = Random.Range(10, 0);
        return seed + "," + a + "," + (b >= 1 && b <= 10);
    }

    public static string Prefs()
    {
        PlayerPrefs.SetInt("a@b", 7);
        PlayerPrefs.SetString("text", "hello");
        PlayerPrefs.SetFloat("real", 1.5f);
        return PlayerPrefs.GetInt("a_b", 0) + "," + PlayerPrefs.GetInt("text", 3) + "," + PlayerPrefs.GetString("text", "") + "," +
               PlayerPrefs.GetFloat("real", 0) + "," + PlayerPrefs.HasKey("a@b") + "," + PlayerPrefs.GetString(null, "dflt");
    }

    public static string ApplicationServices()
    {
        AsyncOperation request = Application.RequestUserAuthorization(UserAuthorization.Microphone);
        return Application.HasUserAuthorization(UserAuthorization.Microphone) + "," + request.isDone + "," +
               Application.streamingAssetsPath.EndsWith("StreamingAssets") + "," + Application.persistentDataPath + "," +
               Application.temporaryCachePath;
    }

    public static string MathValues()
    {
        Quaternion q = Quaternion.Inverse(new Quaternion(1, 2, 3, 4));
        Matrix4x4 zero = new Matrix4x4();
        object[] arguments = new object[] { zero, null };
        bool invertible = (bool)typeof(Matrix4x4).GetMethod("Invert", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
        return Mathf.ClosestPowerOfTwo(3) + "," + Mathf.ClosestPowerOfTwo(5) + "," + Mathf.NextPowerOfTwo(0) + "," + Mathf.IsPowerOfTwo(0) + "," +
               q.x + "," + q.w + "," + invertible + "," + Matrix4x4.Inverse(zero).m00 + "," + Quaternion.LookRotation(Vector3.zero).w + "," +
               Matrix4x4.identity.isIdentity + "," + Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.identity, Vector3.one).m13 + "," +
               Quaternion.AngleAxis(90.0f, Vector3.zero).w + "," + new Bounds(Vector3.zero, Vector3.one * 2).Contains(new Vector3(0.5f, 0.5f, 0.5f));
    }

    // The player keeps no crash reports: none listed, and a report's data is empty.
    public static string CrashReports()
    {
        MethodInfo data = typeof(CrashReport).GetMethod("GetReportData", BindingFlags.NonPublic | BindingFlags.Static);
        object[] arguments = new object[] { "any", 5.0, "left" };
        data.Invoke(null, arguments);
        CrashReport[] reports = CrashReport.reports;
        return (reports != null) + "," + reports.Length + "," + (double)arguments[1] + ",[" + (string)arguments[2] + "]";
    }

    // Looked up by name, so that a missing call reports itself.
    public static float[] PerlinNoiseValues(float[] points)
    {
        MethodInfo noise = typeof(Mathf).GetMethod("PerlinNoise", BindingFlags.Public | BindingFlags.Static);
        if (noise == null)
            return new float[0];
        float[] values = new float[points.Length / 2];
        for (int i = 0; i < values.Length; ++i)
            values[i] = (float)noise.Invoke(null, new object[] { points[2 * i], points[2 * i + 1] });
        return values;
    }

    public static float GradientColorKeyAlpha()
    {
        Gradient g = new Gradient();
        g.colorKeys = new GradientColorKey[] { new GradientColorKey { color = new Color(1, 0, 0, 1), time = 0 }, new GradientColorKey { color = new Color(0, 0, 1, 1), time = 1 } };
        return g.colorKeys[0].color.a;
    }

    public static string ScriptComponents(GameObject parent, GameObject child)
    {
        BindingProbe.received = "";
        BindingProbe probe = parent.AddComponent<BindingProbe>();
        BindingProbe childProbe = (BindingProbe)child.AddComponent(typeof(BindingProbe));
        parent.SendMessage("Ping", "s");
        parent.BroadcastMessage("Ping", "b");
        childProbe.SendMessageUpwards("Ping", "u");
        child.SendMessage("NoSuchMethod", null, SendMessageOptions.DontRequireReceiver);
        return (probe != null) + "," + (parent.GetComponent<BindingProbe>() == probe) + "," + (parent.GetComponent("BindingProbe") == probe) + "," +
               (child.GetComponentInParent<BindingProbe>() == childProbe) + "," + parent.GetComponentsInChildren<BindingProbe>().Length + "," +
               (parent.GetComponent<Behaviour>() == probe) + "," + BindingProbe.received + "," + probe.ToString() + "," + probe.isActiveAndEnabled;
    }

    public static string CloneWithScripts(GameObject original)
    {
        GameObject copy = Object.Instantiate(original);
        BindingProbe probe = copy.GetComponent<BindingProbe>();
        string result = (probe != null) + "," + (probe != original.GetComponent<BindingProbe>()) + "," + copy.GetComponentsInChildren<BindingProbe>().Length + "," + copy.name;
        Object.DestroyImmediate(copy);
        return result;
    }

    public static string SceneCalls()
    {
        AsyncOperation op = Application.LoadLevelAsync("NoSuchLevel");
        return (op == null) + "," + Application.GetStreamProgressForLevel(-1) + "," + Application.GetStreamProgressForLevel(Application.levelCount) + "," +
               Application.GetStreamProgressForLevel(0) + "," + Application.levelCount + "," + Application.CanStreamedLevelBeLoaded("Level1") + "," +
               Application.CanStreamedLevelBeLoaded("Second") + "," + Application.isWebPlayer + "," + (int)Application.platform;
    }

    public static string ResourceCalls()
    {
        Object found = Resources.Load("Folder/Thing", typeof(GameObject));
        Object component = Resources.Load("FOLDER/thing", typeof(Transform));
        Object[] all = Resources.LoadAll("folder", typeof(GameObject));
        Object[] none = Resources.LoadAll("fold", typeof(GameObject));
        ResourceRequest request = Resources.LoadAsync("elsewhere/thing");
        request.priority = -3;
        return (found is GameObject) + "," + (component is Transform) + "," + all.Length + "," + none.Length + "," + request.isDone + "," + request.priority;
    }

    public static string TextAssetContents(TextAsset asset)
    {
        return asset.text + "|" + asset.bytes.Length;
    }

    public static string TransformEdgeCases(GameObject a, GameObject b, GameObject c)
    {
        b.transform.parent = a.transform;
        c.transform.parent = a.transform;
        GameObject d = new GameObject("D");
        d.transform.parent = a.transform;
        b.transform.SetSiblingIndex(-1);
        string result = b.transform.GetSiblingIndex() + ",";
        b.transform.SetSiblingIndex(100);
        result += b.transform.GetSiblingIndex() + ",";
        b.transform.SetAsLastSibling();
        result += b.transform.GetSiblingIndex() + ",";
        Quaternion before = a.transform.rotation;
        a.transform.RotateAround(Vector3.zero, 90.0f);
        a.transform.LookAt(a.transform.position);
        result += (a.transform.rotation == before) + ",";
        c.transform.position = new Vector3(0, 0, 5);
        result += (c.transform.Find("../" + b.name) == b.transform) + "," + (a.transform.Find(c.name + "/../" + b.name) == b.transform) + ",";
        result += (a.transform.IsChildOf(a.transform)) + "," + (a.transform.Find("") == null);
        Object.DestroyImmediate(d);
        return result;
    }

    static string s_Received;

    public static string LogCallback()
    {
        s_Received = "";
        Application.RegisterLogCallback((condition, stackTrace, type) => { s_Received += condition + "|" + stackTrace + "|" + type + ";"; });
        Debug.LogWarning("warned");
        Debug.LogError("failed");
        Application.RegisterLogCallback(null);
        Debug.Log("after");
        return s_Received;
    }

    static string s_ReceivedOnThreads = "";

    // Records each entry with whether it came on the main thread.
    public static void StartLogRecording(bool threadSafe)
    {
        lock (typeof(BindingCases)) { s_ReceivedOnThreads = ""; }
        Application.LogCallback record = (condition, stackTrace, type) => { lock (typeof(BindingCases)) { s_ReceivedOnThreads += condition + ";"; } };
        if (threadSafe)
            Application.RegisterLogCallbackThreaded(record);
        else
            Application.RegisterLogCallback(record);
    }

    public static string StopLogRecording()
    {
        Application.RegisterLogCallback(null);
        lock (typeof(BindingCases)) { return s_ReceivedOnThreads; }
    }

    // Run by the test on a thread of its own, as the mixer runs a filter script: each call that
    // makes, destroys, activates or re-parents objects or loads scenes and assets, then calls
    // that are safe anywhere: "<call>=<what came back>;", where "null" is nothing (or an object
    // that compares equal to null).
    public static string CallOffTheMainThread(GameObject live)
    {
        Transform child = live.transform.GetChild(0);
        var calls = new List<KeyValuePair<string, Func<object>>>
        {
            new KeyValuePair<string, Func<object>>("AddComponent", () => live.AddComponent<Light>()),
            new KeyValuePair<string, Func<object>>("new GameObject", () => new GameObject("MadeOffTheMainThread")),
            new KeyValuePair<string, Func<object>>("CreatePrimitive", () => GameObject.CreatePrimitive(PrimitiveType.Cube)),
            new KeyValuePair<string, Func<object>>("Instantiate", () => Object.Instantiate(live)),
            new KeyValuePair<string, Func<object>>("Instantiate.at", () => Object.Instantiate(live, Vector3.one, Quaternion.identity)),
            new KeyValuePair<string, Func<object>>("SetActive", () => { live.SetActive(false); return "done"; }),
            new KeyValuePair<string, Func<object>>("SetActiveRecursively", () => { live.SetActiveRecursively(false); return "done"; }),
            new KeyValuePair<string, Func<object>>("parent", () => { child.parent = null; return "done"; }),
            new KeyValuePair<string, Func<object>>("SetParent", () => { child.SetParent(null, false); return "done"; }),
            new KeyValuePair<string, Func<object>>("DetachChildren", () => { live.transform.DetachChildren(); return "done"; }),
            new KeyValuePair<string, Func<object>>("SetAsFirstSibling", () => { child.SetAsFirstSibling(); return "done"; }),
            new KeyValuePair<string, Func<object>>("SetAsLastSibling", () => { child.SetAsLastSibling(); return "done"; }),
            new KeyValuePair<string, Func<object>>("SetSiblingIndex", () => { child.SetSiblingIndex(0); return "done"; }),
            new KeyValuePair<string, Func<object>>("LoadLevel", () => { Application.LoadLevel("NoSuchScene"); return "done"; }),
            new KeyValuePair<string, Func<object>>("LoadLevelAsync", () => Application.LoadLevelAsync("NoSuchScene")),
            new KeyValuePair<string, Func<object>>("Resources.Load", () => Resources.Load("anything")),
            new KeyValuePair<string, Func<object>>("Resources.LoadAsync", () => Resources.LoadAsync("anything")),
            new KeyValuePair<string, Func<object>>("Resources.LoadAll", () => Resources.LoadAll("")),
            new KeyValuePair<string, Func<object>>("Resources.UnloadUnusedAssets", () => Resources.UnloadUnusedAssets()),
            new KeyValuePair<string, Func<object>>("Destroy", () => { Object.Destroy(child.gameObject); return "done"; }),
            new KeyValuePair<string, Func<object>>("DestroyImmediate", () => { Object.DestroyImmediate(child.gameObject); return "done"; }),
            // Safe anywhere: these run.
            new KeyValuePair<string, Func<object>>("Mathf", () => Mathf.Sqrt(16.0f)),
            new KeyValuePair<string, Func<object>>("Vector3", () => new Vector3(3, 4, 0).magnitude),
            new KeyValuePair<string, Func<object>>("Debug.Log", () => { Debug.Log("logged off the main thread"); return "done"; }),
        };
        string result = "";
        foreach (var call in calls)
        {
            object made;
            try { made = call.Value(); }
            catch (Exception e) { made = Describe(e); }
            Object engineObject = made as Object;
            bool none = made == null || (engineObject is Object && engineObject == null);
            result += call.Key + "=" + (none ? "null" : made.ToString()) + ";";
        }
        return result;
    }

    public static void LogException(GameObject context)
    {
        Debug.LogException(new InvalidOperationException("bad state"), context);
    }

    public static void Quit() { Application.Quit(); }
    public static void CancelQuit() { Application.CancelQuit(); }

    // The benchmark's script loops.
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static void Nothing(Transform t) {}

    public static void EmptyCalls(Transform t, int count)
    {
        for (int i = 0; i < count; i++)
            Nothing(t);
    }

    public static void GetPositions(Transform t, int count)
    {
        for (int i = 0; i < count; i++)
        {
            Vector3 p = t.position;
        }
    }

    public static Component AddDestroyingUpdater(GameObject gameObject)
    {
        return gameObject.AddComponent<DestroysItselfThenThrowsInUpdate>();
    }

    public static void SetPositions(Transform t, int count)
    {
        Vector3 p = new Vector3(1, 2, 3);
        for (int i = 0; i < count; i++)
            t.position = p;
    }

    public static void GetComponents(GameObject gameObject, int count)
    {
        for (int i = 0; i < count; i++)
            gameObject.GetComponent<Transform>();
    }
}

public class BindingProbe : VezeVezozazuv
{
    public static string received = "";
    void Ping(string text) { received += text + (gameObject.name == "Child" ? "c" : "p"); }
}

public class DestroysItselfInAwake : VezeVezozazuv
{
    void Awake() { Object.DestroyImmediate(this); }
}

public class DestroysItselfInOnEnable : VezeVezozazuv
{
    void OnEnable() { Object.DestroyImmediate(this); }
}

public class ScriptableDestroysItselfInAwake : ScriptableObject
{
    void Awake() { Object.DestroyImmediate(this); }
}

public class DestroysItselfThenThrowsInUpdate : VezeVezozazuv
{
    void Update()
    {
        Object.DestroyImmediate(this);
        throw new InvalidOperationException("thrown after destroying itself");
    }
}
