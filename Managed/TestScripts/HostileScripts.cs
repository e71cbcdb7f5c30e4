using System;
using System.Collections;
using System.Collections.Generic;
using OrlimEngine;
using Object = OrlimEngine.Object;

// Scripts that, in the one callback they are named for, pull the world from under the
// engine: each destroys the sibling "Other" of its case (which the engine is iterating
// alongside), adds and removes components on itself, makes a new scripted object (so the
// set the engine walks grows) and destroys its own game object. Every case is played twice:
// "Later" with Destroy, "Now" with DestroyImmediate. It also destroys the other's script,
// its own script (the one running) and a root of the scene the case has, with its child. The director builds the stage, plays
// it, then prints one line per case and quits.
public static class Hostile
{
    public static Dictionary<string, int> struck = new Dictionary<string, int>();
    public static Dictionary<string, int> reached = new Dictionary<string, int>();
    public static int spawned;
    // The benchmark's measure: the same scene with every strike left to the director's next
    // Update, outside the engine's walks, and the callbacks' other attacks left out.
    public static readonly bool calm = Environment.GetEnvironmentVariable("ORLIM_HOSTILE_CALM") == "1";
    public static List<Action> pending = new List<Action>();
    // Each script strikes once: a refused DestroyImmediate leaves it to be called again.
    static HashSet<int> s_Struck = new HashSet<int>();

    public static void Count(Dictionary<string, int> counts, string key)
    {
        int n;
        counts.TryGetValue(key, out n);
        counts[key] = n + 1;
    }

    // "<Case>.<Mode>" of an object named "<Case>.<Mode>.<Role>"; a case begins with the
    // name of the callback it strikes in ("OnDisableByDestroy" strikes in OnDisable).
    public static string CaseOf(GameObject gameObject)
    {
        string name = gameObject.name;
        return name.Substring(0, name.LastIndexOf('.'));
    }

    public static void Kill(Object target, bool now)
    {
        if (!target)
            return;
        if (now)
            Object.DestroyImmediate(target);
        else
            Object.Destroy(target);
    }

    // By name, or under the parent for a deactivated sibling, which Find does not see.
    static GameObject FindOther(GameObject self, string name)
    {
        GameObject other = GameObject.Find(name);
        if (other || !self.transform.parent)
            return other;
        Transform sibling = self.transform.parent.FindChild(name);
        return sibling ? sibling.gameObject : null;
    }

    // The whole attack, from the callback of the script on the "Self" object; the
    // "Other" object only counts that the callback reached it.
    public static void Strike(VezeVezozazuv script, string callback)
    {
        if (!script)
            return;
        GameObject self = script.gameObject;
        string kase = CaseOf(self);
        if (!self.name.EndsWith(".Self"))
        {
            Count(reached, kase);
            return;
        }
        if (!kase.StartsWith(callback) || !s_Struck.Add(script.GetInstanceID()))
            return;
        Count(struck, kase);
        if (calm)
            pending.Add(() => Attack(script, self, kase));
        else
            Attack(script, self, kase);
    }

    static void Attack(VezeVezozazuv script, GameObject self, string kase)
    {
        if (!self)
            return;
        bool now = kase.EndsWith(".Now");
        HostileAssets.Strike(now);
        GameObject other = FindOther(self, kase + ".Other");
        if (other)
            Kill(other.GetComponent<VezeVezozazuv>(), now);
        Kill(other, now);
        Kill(GameObject.Find(kase + ".Root"), now);
        if (!self)
            return;
        HostileBystander extra = self.AddComponent<HostileBystander>();
        // A light, not a collider: colliders made while particle world-collision jobs sweep
        // the physics scene race with them (not mended here).
        Light light = self.AddComponent<Light>();
        Kill(extra, now);
        Kill(light, now);
        GameObject spawn = new GameObject(kase + ".Spawn");
        spawn.AddComponent<HostileBystander>();
        ++spawned;
        Kill(script, now);
        Kill(self, now);
    }
}

// Meshes, textures and materials in the eye's sight, drawn and skinned every frame: each
// attack clears, rewrites, replaces and destroys those of the next holder, from whichever
// callback it runs in, while the render thread may still read what the frame queued.
public static class HostileAssets
{
    static List<GameObject> s_Holders = new List<GameObject>();
    static int s_Next;
    // Attacks on the main thread, and those that struck a holder's mesh, texture and material.
    public static int attacks;
    public static int struck;

    public static void Make()
    {
        for (int i = 0; i < 4; ++i)
        {
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            cube.name = "HostileAssets.Drawn";
            cube.transform.position = new Vector3(-3 + 2 * i, 2, 0);
            MeshFilter filter = cube.GetComponent<MeshFilter>();
            Mesh shape = filter.sharedMesh;
            filter.sharedMesh = Copy(shape);
            Renderer renderer = cube.GetComponent<Renderer>();
            Material look = renderer.sharedMaterial;
            renderer.sharedMaterial = Textured(look, i);
            GameObject skinned = new GameObject("HostileAssets.Skinned");
            skinned.transform.position = new Vector3(-3 + 2 * i, -2, 0);
            SkinnedMeshRenderer skin = skinned.AddComponent<SkinnedMeshRenderer>();
            skin.sharedMesh = Copy(shape);
            skin.sharedMaterial = Textured(look, i + 1);
            s_Holders.Add(cube);
            s_Holders.Add(skinned);
        }
    }

    static Mesh Copy(Mesh source)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = source.vertices;
        mesh.normals = source.normals;
        mesh.uv = source.uv;
        mesh.triangles = source.triangles;
        return mesh;
    }

    static Texture2D Checker(int seed)
    {
        Texture2D texture = new Texture2D(8, 8);
        Color[] pixels = new Color[64];
        for (int p = 0; p < 64; ++p)
            pixels[p] = ((p + seed) & 1) == 0 ? new Color(1, 1, 1, 1) : new Color(seed * 0.1f, 0.5f, 1, 1);
        texture.SetPixels(pixels);
        texture.Apply();
        return texture;
    }

    static Material Textured(Material source, int seed)
    {
        if (!source)
            return null;
        Material material = new Material(source);
        material.mainTexture = Checker(seed);
        return material;
    }

    public static void Strike(bool now)
    {
        if (s_Holders.Count == 0 || System.Threading.Thread.CurrentThread.ManagedThreadId != HostileLogMessage.mainThread)
            return;
        ++attacks;
        GameObject holder = s_Holders[s_Next % s_Holders.Count];
        ++s_Next;
        if (!holder)
            return;
        MeshFilter filter = holder.GetComponent<MeshFilter>();
        SkinnedMeshRenderer skin = holder.GetComponent<SkinnedMeshRenderer>();
        Renderer renderer = holder.GetComponent<Renderer>();
        Mesh mesh = filter ? filter.sharedMesh : skin.sharedMesh;
        if (mesh)
        {
            Mesh replacement = Copy(mesh);
            mesh.Clear(false);
            if (filter)
                filter.sharedMesh = replacement;
            else
                skin.sharedMesh = replacement;
            Hostile.Kill(mesh, now);
        }
        Material material = renderer.sharedMaterial;
        if (!material)
            return;
        Texture2D texture = material.mainTexture as Texture2D;
        if (texture)
        {
            texture.SetPixels(new Color[texture.width * texture.height]);
            texture.Apply();
        }
        renderer.sharedMaterial = Textured(material, s_Next);
        Hostile.Kill(texture, now);
        Hostile.Kill(material, now);
        ++struck;
    }
}

// Every per-frame callback, doing nothing harmful: what a spawned object adds to the
// engine's walks.
public class HostileBystander : VezeVezozazuv
{
    public static int updates;
    void Update() { ++updates; }
    void LateUpdate() { }
    void FixedUpdate() { }
    void OnGUI() { }
}

public class HostileAwake : VezeVezozazuv { void Awake() { Hostile.Strike(this, "Awake"); } }
public class HostileOnEnable : VezeVezozazuv { void OnEnable() { Hostile.Strike(this, "OnEnable"); } }
public class HostileStart : VezeVezozazuv { void Start() { Hostile.Strike(this, "Start"); } }
public class HostileUpdate : VezeVezozazuv { void Update() { Hostile.Strike(this, "Update"); } }
public class HostileLateUpdate : VezeVezozazuv { void LateUpdate() { Hostile.Strike(this, "LateUpdate"); } }
public class HostileFixedUpdate : VezeVezozazuv { void FixedUpdate() { Hostile.Strike(this, "FixedUpdate"); } }
public class HostileOnDisable : VezeVezozazuv { void OnDisable() { Hostile.Strike(this, "OnDisable"); } }
public class HostileOnDestroy : VezeVezozazuv { void OnDestroy() { Hostile.Strike(this, "OnDestroy"); } }
public class HostileOnGUI : VezeVezozazuv { void OnGUI() { Hostile.Strike(this, "OnGUI"); } }
public class HostileOnCollisionEnter : VezeVezozazuv { void OnCollisionEnter(Collision c) { Hostile.Strike(this, "OnCollisionEnter"); } }
public class HostileOnCollisionStay : VezeVezozazuv { void OnCollisionStay(Collision c) { Hostile.Strike(this, "OnCollisionStay"); } }
public class HostileOnTriggerEnter : VezeVezozazuv { void OnTriggerEnter(Collider c) { Hostile.Strike(this, "OnTriggerEnter"); } }
public class HostileOnTriggerStay : VezeVezozazuv { void OnTriggerStay(Collider c) { Hostile.Strike(this, "OnTriggerStay"); } }
// The ball falls through the trigger and out of its bottom.
public class HostileOnTriggerExit : VezeVezozazuv { void OnTriggerExit(Collider c) { Hostile.Strike(this, "OnTriggerExit"); } }
public class HostileOnRenderObject : VezeVezozazuv { void OnRenderObject() { Hostile.Strike(this, "OnRenderObject"); } }
// The quit message goes to every object while the player shuts down, after the director's
// report: "Self" reports its case itself, from inside the message.
public class HostileOnApplicationQuit : VezeVezozazuv
{
    void OnApplicationQuit()
    {
        string kase = Hostile.CaseOf(gameObject);
        bool self = gameObject.name.EndsWith(".Self");
        Hostile.Strike(this, "OnApplicationQuit");
        if (self)
            HostileDirector.Report(kase);
    }
}
// The scene loaded again after the director's report: "Self" reports its case itself, from
// inside the message the engine sends every object once the new scene is in.
public class HostileOnLevelWasLoaded : VezeVezozazuv
{
    void OnLevelWasLoaded(int level)
    {
        string kase = Hostile.CaseOf(gameObject);
        bool self = gameObject.name.EndsWith(".Self");
        Hostile.Strike(this, "OnLevelWasLoaded");
        if (self)
            HostileDirector.Report(kase);
    }
}
// The shell's pause and focus messages, which the engine sends to every object when the
// player's window loses focus: each strikes on the loss, not on the return.
public class HostileOnApplicationPause : VezeVezozazuv
{
    void OnApplicationPause(bool paused)
    {
        if (paused)
            Hostile.Strike(this, "OnApplicationPause");
    }
}
public class HostileOnApplicationFocus : VezeVezozazuv
{
    void OnApplicationFocus(bool focused)
    {
        if (!focused)
            Hostile.Strike(this, "OnApplicationFocus");
    }
}
// Made off the main thread, which is refused.
public class HostileAsset : ScriptableObject { }
public class HostileOnBecameVisible : VezeVezozazuv { void OnBecameVisible() { Hostile.Strike(this, "OnBecameVisible"); } }
public class HostileOnWillRenderObject : VezeVezozazuv { void OnWillRenderObject() { Hostile.Strike(this, "OnWillRenderObject"); } }
// On a fountain and the box its particles hit: the fountain's script also clears its
// particles and emits new ones inside the callback.
public class HostileOnParticleCollision : VezeVezozazuv
{
    void OnParticleCollision(GameObject other)
    {
        ParticleSystem particles = GetComponent<ParticleSystem>();
        if (particles && gameObject.name.EndsWith(".Self") && !Hostile.calm)
        {
            particles.Clear();
            particles.Emit(20);
        }
        Hostile.Strike(this, "OnParticleCollision");
    }
}
// On two objects playing one legacy clip: the event's receiver on "Self" also removes the
// clip that is playing it.
public class HostileAnimationEvent : VezeVezozazuv
{
    void Hit(string clip)
    {
        Animation animation = GetComponent<Animation>();
        if (animation && gameObject.name.EndsWith(".Self") && !Hostile.calm)
            animation.RemoveClip(clip);
        Hostile.Strike(this, "AnimationEvent");
    }
}
// On two objects with Animators: "Self" also takes its Animator's controller away.
public class HostileOnAnimatorMove : VezeVezozazuv
{
    void OnAnimatorMove()
    {
        Animator animator = GetComponent<Animator>();
        if (animator && gameObject.name.EndsWith(".Self") && !Hostile.calm)
            animator.runtimeAnimatorController = null;
        Hostile.Strike(this, "OnAnimatorMove");
    }
}
// On two objects whose Animator plays the locomotion controller: sends "Jump" (Idle to Run)
// on its tenth frame; the state-machine behaviours of their controllers strike through it.
public class HostileStateProbe : VezeVezozazuv
{
    int m_Frames;
    void Update()
    {
        Animator animator = GetComponent<Animator>();
        if (++m_Frames == 10 && animator)
            animator.SetTrigger("Jump");
    }
    // The event of the override controllers' clip.
    void Hit() { }
    // "Self" also takes its Animator's controller away.
    public static void Strike(Animator animator, string callback)
    {
        if (!animator)
            return;
        HostileStateProbe probe = animator.GetComponent<HostileStateProbe>();
        if (probe && animator.gameObject.name.EndsWith(".Self") && animator.gameObject.name.StartsWith(callback) && !Hostile.calm)
            animator.runtimeAnimatorController = null;
        Hostile.Strike(probe, callback);
    }
}
public class HostileOnStateEnter : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { HostileStateProbe.Strike(animator, "OnStateEnter"); }
}
public class HostileOnStateUpdate : StateMachineBehaviour
{
    public void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { HostileStateProbe.Strike(animator, "OnStateUpdate"); }
}
public class HostileOnStateExit : StateMachineBehaviour
{
    public void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { HostileStateProbe.Strike(animator, "OnStateExit"); }
}
// On a sub state machine's entry or exit selector, under an override controller: "Self"
// also renames the clips its override plays and gives each a new event, while the engine
// walks the machine, and plays on.
public class HostileOnStateMachineEnter : StateMachineBehaviour
{
    public void OnStateMachineEnter(Animator animator, int stateMachinePathHash) { HostileSelector.Strike(animator, "OnStateMachineEnter"); }
}
public class HostileOnStateMachineExit : StateMachineBehaviour
{
    public void OnStateMachineExit(Animator animator, int stateMachinePathHash) { HostileSelector.Strike(animator, "OnStateMachineExit"); }
}
public static class HostileSelector
{
    public static int renamed;
    public static void Strike(Animator animator, string callback)
    {
        bool swapped = false;
        if (animator && animator.gameObject.name.EndsWith(".Self") && animator.gameObject.name.StartsWith(callback) && animator.runtimeAnimatorController && !Hostile.calm)
        {
            foreach (AnimationClip clip in animator.runtimeAnimatorController.animationClips)
            {
                if (!clip)
                    continue;
                clip.name = clip.name + ".Renamed";
                swapped = swapped || clip.name.StartsWith("Swap");
                AnimationEvent[] events = clip.events;
                if (events.Length > 0)
                    clip.AddEvent(events[0]);
            }
        }
        if (swapped)
            ++renamed;
        // The Animator keeps its controller: it plays on over the renamed clips.
        if (animator)
            Hostile.Strike(animator.GetComponent<HostileStateProbe>(), callback);
    }
}
// The IK pass of a humanoid: the Animator's own, and its state's.
public class HostileOnAnimatorIK : VezeVezozazuv { void OnAnimatorIK(int layer) { Hostile.Strike(this, "OnAnimatorIK"); } }
public class HostileOnStateIK : StateMachineBehaviour
{
    public void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { HostileStateProbe.Strike(animator, "OnStateIK"); }
}
// In place of the root motion of the state's frame.
public class HostileOnStateMove : StateMachineBehaviour
{
    public void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { HostileStateProbe.Strike(animator, "OnStateMove"); }
}
public class HostileAnimatorEvent : VezeVezozazuv { void Hit() { Hostile.Strike(this, "AnimatorEvent"); } }
public class HostileOnPreCull : VezeVezozazuv { void OnPreCull() { Hostile.Strike(this, "OnPreCull"); } }
public class HostileOnPreRender : VezeVezozazuv { void OnPreRender() { Hostile.Strike(this, "OnPreRender"); } }
public class HostileOnPostRender : VezeVezozazuv { void OnPostRender() { Hostile.Strike(this, "OnPostRender"); } }
// On a playing audio source ("Self") and a plain object ("Other"): the mixer thread's filter
// read tries, once, to destroy both, at once or later. The engine refuses that work off the
// main thread, so both stay; the main thread counts the strike and makes the spawn.
public class HostileOnAudioFilterRead : VezeVezozazuv
{
    string m_Case;
    GameObject m_Other;
    GameObject m_Root;
    bool m_Self;
    bool m_Now;
    volatile bool m_Tried;
    bool m_Counted;

    void Start()
    {
        m_Case = Hostile.CaseOf(gameObject);
        m_Self = gameObject.name.EndsWith(".Self");
        m_Now = m_Case.EndsWith(".Now");
        m_Other = GameObject.Find(m_Case + ".Other");
        m_Root = GameObject.Find(m_Case + ".Root");
        // Taken here: a wrapper made on the mixer thread would take the object-creation lock
        // while the mixer holds its own, the reverse of the main thread's order (left).
        m_Transform = transform;
        m_OtherTransform = m_Other ? m_Other.transform : null;
        AudioSource source = GetComponent<AudioSource>();
        if (!source)
            return;
        source.clip = AudioClip.Create(m_Case, 4410, 1, 44100, false);
        source.loop = true;
        source.Play();
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        if (!m_Self || m_Tried || Hostile.calm)
            return;
        m_Tried = true;
        Hostile.Kill(m_Other, m_Now);
        Hostile.Kill(m_Root, m_Now);
        Hostile.Kill(this, m_Now);
        Hostile.Kill(this.gameObject, m_Now);
        // Making, activating and re-parenting are refused here too: nothing is made.
        int made = 0;
        if (new GameObject(m_Case + ".FromMixer"))
            ++made;
        if (gameObject.AddComponent<Light>())
            ++made;
        if (GameObject.CreatePrimitive(PrimitiveType.Cube))
            ++made;
        if (m_Other && Object.Instantiate(m_Other))
            ++made;
        if (m_Other)
        {
            m_Other.SetActive(false);
            m_Transform.parent = m_OtherTransform;
            m_Transform.SetParent(m_OtherTransform, false);
        }
        if (Resources.Load("anything") || Resources.UnloadUnusedAssets() != null)
            ++made;
        if (ScriptableObject.CreateInstance<HostileAsset>() || ScriptableObject.CreateInstance("HostileAsset"))
            ++made;
        m_MadeOffTheMainThread = made;
        // Switching a behaviour and sending messages are refused too: nothing is switched off,
        // and no receiver hears "Hit".
        enabled = false;
        if (m_Other)
        {
            m_Other.SendMessage("Hit", null, SendMessageOptions.DontRequireReceiver);
            m_Other.BroadcastMessage("Hit", null, SendMessageOptions.DontRequireReceiver);
            m_Other.SendMessageUpwards("Hit", null, SendMessageOptions.DontRequireReceiver);
        }
        SendMessage("Hit", null, SendMessageOptions.DontRequireReceiver);
        BroadcastMessage("Hit", null, SendMessageOptions.DontRequireReceiver);
        SendMessageUpwards("Hit", null, SendMessageOptions.DontRequireReceiver);
    }

    static volatile int s_Heard;
    void Hit() { ++s_Heard; }

    int m_MadeOffTheMainThread;
    Transform m_Transform;
    Transform m_OtherTransform;

    void Update()
    {
        if (!m_Tried || m_Counted)
            return;
        m_Counted = true;
        Hostile.Count(Hostile.struck, m_Case);
        bool moved = m_Transform.parent != null || (m_Other && !m_Other.activeSelf) || !enabled || s_Heard > 0;
        Console.WriteLine("Off the main thread " + m_Case + " made " + m_MadeOffTheMainThread + " changed " + (moved ? "yes" : "no"));
        new GameObject(m_Case + ".Spawn").AddComponent<HostileBystander>();
        ++Hostile.spawned;
    }
}

// Image effects: the chain after everything, and the one after the opaque objects.
public class HostileOnRenderImage : VezeVezozazuv
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Hostile.Strike(this, "OnRenderImage"); }
}
public class HostileOnRenderImageOpaque : VezeVezozazuv
{
    [ImageEffectOpaque]
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Hostile.Strike(this, "OnRenderImageOpaque"); }
}
// A camera that renders itself into a cube map once, from its Update: the strike is in its
// OnPreRender of the first face.
public class HostileRenderToCubemap : VezeVezozazuv
{
    bool m_Rendering;
    int m_Frames;
    void Update()
    {
        if (++m_Frames != 10 || !gameObject.name.EndsWith(".Self"))
            return;
        m_Rendering = true;
        GetComponent<Camera>().RenderToCubemap(new Cubemap(16, TextureFormat.RGB24, false));
        m_Rendering = false;
    }
    void OnPreRender()
    {
        if (m_Rendering)
            Hostile.Strike(this, "RenderToCubemap");
    }
}
public class HostileOnTransformParentChanged : VezeVezozazuv { void OnTransformParentChanged() { Hostile.Strike(this, "OnTransformParentChanged"); } }
public class HostileOnTransformChildrenChanged : VezeVezozazuv { void OnTransformChildrenChanged() { Hostile.Strike(this, "OnTransformChildrenChanged"); } }
public class HostileMessage : VezeVezozazuv { void Hit() { Hostile.Strike(this, "SendMessage"); } }
public class HostileBroadcast : VezeVezozazuv { void Hit() { Hostile.Strike(this, "BroadcastMessage"); } }
public class HostileInvoke : VezeVezozazuv
{
    void Start() { Invoke("Hit", 0.1f); }
    void Hit() { Hostile.Strike(this, "Invoke"); }
}
public class HostileCoroutine : VezeVezozazuv
{
    void Start() { StartCoroutine(Run()); }
    IEnumerator Run()
    {
        yield return null;
        yield return null;
        Hostile.Strike(this, "Coroutine");
    }
}

// On a body dropped on its floor: the first contact throws it up again, and the strike is
// in the callback of its leaving.
public class HostileOnCollisionExit : VezeVezozazuv
{
    void OnCollisionEnter(Collision c)
    {
        Rigidbody body = GetComponent<Rigidbody>();
        if (body)
            body.velocity = new Vector3(0, 8, 0);
    }
    void OnCollisionExit(Collision c) { Hostile.Strike(this, "OnCollisionExit"); }
}

// Visible first, then moved out of the camera's sight: the strike is when it goes.
public class HostileOnBecameInvisible : VezeVezozazuv
{
    void OnBecameVisible() { transform.position = new Vector3(0, 0, -100); }
    void OnBecameInvisible() { Hostile.Strike(this, "OnBecameInvisible"); }
}

// Listens to the log: on the director's probe entry it strikes from inside the log
// callback, which the engine calls from within its own logging. Every other entry (the
// engine's refusals, logged from inside contacts, animation events, deactivations and the
// rest) destroys one of the director's victims from wherever the engine logged it, at once
// and later in turn. Entries logged on the mixer thread reach the callback only once the
// director registers it as thread-safe: it then runs on that thread, where destroying its
// victim is refused.
public class HostileLogMessage : VezeVezozazuv
{
    public const string kProbe = "Hostile log probe";
    public const string kMixerProbe = "Hostile mixer log probe";
    public const string kThreadedMixerProbe = "Hostile threaded mixer log probe";
    static List<HostileLogMessage> s_Listeners = new List<HostileLogMessage>();
    public static List<GameObject> victims = new List<GameObject>();
    public static int heard;
    public static int destroyed;
    public static int mainThread;
    // What the callback heard of the mixer thread's two entries, and on which thread.
    public static volatile int mixerHeard;
    public static volatile int threadedMixerHeard;
    public static volatile int threadedMixerHeardOffTheMainThread;
    public static volatile int heardOffTheMainThread;
    public static GameObject mixerVictim;

    void OnEnable() { s_Listeners.Add(this); }
    void OnDisable() { s_Listeners.Remove(this); }

    public static void OnLog(string condition, string stackTrace, int type)
    {
        bool onTheMainThread = System.Threading.Thread.CurrentThread.ManagedThreadId == mainThread;
        if (condition == kMixerProbe)
            ++mixerHeard;
        if (condition == kThreadedMixerProbe)
        {
            ++threadedMixerHeard;
            if (!onTheMainThread)
                ++threadedMixerHeardOffTheMainThread;
        }
        if (!onTheMainThread)
        {
            ++heardOffTheMainThread;
            // Refused here, both ways; the refusals, logged inside the log, are dropped.
            if (!Hostile.calm)
            {
                Hostile.Kill(mixerVictim, false);
                Hostile.Kill(mixerVictim, true);
            }
            return;
        }
        if (condition != kProbe)
        {
            ++heard;
            if (victims.Count == 0 || Hostile.calm)
                return;
            GameObject victim = victims[victims.Count - 1];
            victims.RemoveAt(victims.Count - 1);
            if (victim)
                ++destroyed;
            Hostile.Kill(victim, heard % 2 == 0);
            return;
        }
        foreach (HostileLogMessage listener in s_Listeners.ToArray())
            Hostile.Strike(listener, "LogMessage");
    }
}

// On a playing audio source: logs one entry from the mixer thread when the director asks,
// first while the log callback is registered for the main thread only, then once it is
// registered as thread-safe.
public class HostileMixerLog : VezeVezozazuv
{
    public static volatile int phase;
    public static volatile int logged;

    void Start()
    {
        AudioSource source = GetComponent<AudioSource>();
        source.clip = AudioClip.Create("HostileMixerLog", 4410, 1, 44100, false);
        source.loop = true;
        source.Play();
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        int asked = phase;
        if (asked <= logged)
            return;
        Debug.Log(asked == 1 ? HostileLogMessage.kMixerProbe : HostileLogMessage.kThreadedMixerProbe);
        logged = asked;
    }
}

// 2D contacts and triggers. Before the usual attack the "Self" script also, once, switches
// the other's collider off, gives it a body, moves both objects, adds a collider to itself,
// switches its own body's simulation and destroys its body and collider, at once or later,
// while the engine is still sending the pair's messages.
public static class Hostile2D
{
    static HashSet<int> s_Shaken = new HashSet<int>();

    public static void Strike(VezeVezozazuv script, string callback)
    {
        if (!script)
            return;
        GameObject self = script.gameObject;
        string kase = Hostile.CaseOf(self);
        if (self.name.EndsWith(".Self") && kase.StartsWith(callback) && !Hostile.calm && s_Shaken.Add(script.GetInstanceID()))
        {
            bool now = kase.EndsWith(".Now");
            GameObject other = GameObject.Find(kase + ".Other");
            if (other)
            {
                Collider2D floor = other.GetComponent<Collider2D>();
                if (floor)
                    floor.enabled = !floor.enabled;
                other.transform.position += new Vector3(0, -0.5f, 0);
                // A body of its own remakes the floor's collider on it.
                if (!other.GetComponent<Rigidbody2D>())
                    other.AddComponent<Rigidbody2D>().isKinematic = true;
            }
            self.transform.position += new Vector3(0.25f, 0, 0);
            self.AddComponent<CircleCollider2D>();
            Rigidbody2D own = self.GetComponent<Rigidbody2D>();
            if (own)
                own.simulated = !own.simulated;
            Hostile.Kill(self.GetComponent<Rigidbody2D>(), now);
            Hostile.Kill(self.GetComponent<BoxCollider2D>(), now);
        }
        Hostile.Strike(script, callback);
    }
}

public class HostileOnCollisionEnter2D : VezeVezozazuv { void OnCollisionEnter2D(Collision2D c) { Hostile2D.Strike(this, "OnCollisionEnter2D"); } }
public class HostileOnCollisionStay2D : VezeVezozazuv { void OnCollisionStay2D(Collision2D c) { Hostile2D.Strike(this, "OnCollisionStay2D"); } }
// The first contact throws the body up again; the strike is in the callback of its leaving.
public class HostileOnCollisionExit2D : VezeVezozazuv
{
    void OnCollisionEnter2D(Collision2D c)
    {
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        if (body)
            body.velocity = new Vector2(0, 8);
    }
    void OnCollisionExit2D(Collision2D c) { Hostile2D.Strike(this, "OnCollisionExit2D"); }
}
public class HostileOnTriggerEnter2D : VezeVezozazuv { void OnTriggerEnter2D(Collider2D c) { Hostile2D.Strike(this, "OnTriggerEnter2D"); } }
public class HostileOnTriggerStay2D : VezeVezozazuv { void OnTriggerStay2D(Collider2D c) { Hostile2D.Strike(this, "OnTriggerStay2D"); } }
// The body falls through the trigger and out of its bottom.
public class HostileOnTriggerExit2D : VezeVezozazuv { void OnTriggerExit2D(Collider2D c) { Hostile2D.Strike(this, "OnTriggerExit2D"); } }

// A body hanging from the kinematic "Other" by a joint too weak for its weight: the strike,
// which also destroys the breaking joint, is in the callback of its break.
public class HostileOnJointBreak : VezeVezozazuv
{
    void OnJointBreak(float force)
    {
        if (gameObject.name.EndsWith(".Self") && !Hostile.calm)
            Hostile.Kill(GetComponent<Joint>(), Hostile.CaseOf(gameObject).EndsWith(".Now"));
        Hostile.Strike(this, "OnJointBreak");
    }
}

// A character controller walked into a box from its Update: the strike is in the hit the
// engine reports from inside Move, which the handler also calls again.
public class HostileOnControllerColliderHit : VezeVezozazuv
{
    void Update()
    {
        CharacterController controller = GetComponent<CharacterController>();
        if (controller && controller.enabled)
            controller.Move(new Vector3(0.2f, 0, 0));
    }
    bool m_Nested;
    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        CharacterController controller = GetComponent<CharacterController>();
        if (controller && controller.enabled && gameObject.name.EndsWith(".Self") && !m_Nested && !Hostile.calm)
        {
            m_Nested = true;
            controller.Move(new Vector3(0.05f, 0, 0));
            m_Nested = false;
        }
        Hostile.Strike(this, "OnControllerColliderHit");
    }
}

public class HostileDirector : VezeVezozazuv
{
    static readonly string[] kModes = { "Later", "Now" };
    int m_Frame;
    List<string> m_Cases = new List<string>();
    static Dictionary<string, GameObject> s_Parents = new Dictionary<string, GameObject>();

    GameObject Make(string name, Type script, GameObject parent)
    {
        GameObject gameObject = new GameObject(name);
        if (parent)
            gameObject.transform.parent = parent.transform;
        if (script != null)
            gameObject.AddComponent(script);
        return gameObject;
    }

    // Each case has a root of the scene, with a child, which its strike destroys too.
    void AddCase(string kase, bool reported = true)
    {
        if (reported)
            m_Cases.Add(kase);
        GameObject root = new GameObject(kase + ".Root");
        new GameObject(kase + ".Root.Child").transform.parent = root.transform;
    }

    // The case's two objects, "Other" made first so that a strike in Awake finds it.
    // A case that reports itself is left out of the director's report, and kept over the
    // scene's loading again after it.
    void Pair(string callback, Type script, GameObject parent, bool reported = true)
    {
        foreach (string mode in kModes)
        {
            string kase = callback + "." + mode;
            AddCase(kase, reported);
            if (parent)
                s_Parents[kase] = parent;
            GameObject other = Make(kase + ".Other", script, parent);
            GameObject self = Make(kase + ".Self", script, parent);
            if (reported)
                continue;
            DontDestroyOnLoad(other);
            DontDestroyOnLoad(self);
            DontDestroyOnLoad(GameObject.Find(kase + ".Root"));
        }
    }

    // A static floor "Other" with the script, and above it a falling sphere "Self".
    void PhysicsPair(string callback, Type script, float x, bool trigger)
    {
        foreach (string mode in kModes)
        {
            string kase = callback + "." + mode;
            AddCase(kase);
            GameObject floor = Make(kase + ".Other", null, null);
            floor.transform.position = new Vector3(x, 0, 100);
            BoxCollider box = floor.AddComponent<BoxCollider>();
            box.size = new Vector3(4, 1, 4);
            box.isTrigger = trigger;
            floor.AddComponent(script);
            GameObject ball = Make(kase + ".Self", null, null);
            // Just above the floor and already falling: frames without a frame-rate cap
            // pass little game time.
            ball.transform.position = new Vector3(x, 1.1f, 100);
            ball.AddComponent<SphereCollider>();
            ball.AddComponent<Rigidbody>().velocity = new Vector3(0, -2, 0);
            ball.AddComponent(script);
            x += 10;
        }
    }

    // The case's two bare objects, "Other" first, per mode, given their parts by the case.
    void BuildPair(string callback, float x, Action<GameObject, GameObject, float> build)
    {
        foreach (string mode in kModes)
        {
            string kase = callback + "." + mode;
            AddCase(kase);
            GameObject other = Make(kase + ".Other", null, null);
            build(other, Make(kase + ".Self", null, null), x);
            x += 10;
        }
    }

    // A static 2D floor (or trigger) "Other" and above it a falling 2D box "Self", both with
    // the script; far from every other case.
    void Physics2DPair(string callback, Type script, float x, bool trigger)
    {
        BuildPair(callback, x, (floor, body, at) =>
        {
            floor.transform.position = new Vector3(at, 500, 0);
            BoxCollider2D box = floor.AddComponent<BoxCollider2D>();
            box.size = trigger ? new Vector2(4, 0.5f) : new Vector2(4, 1);
            box.isTrigger = trigger;
            floor.AddComponent(script);
            body.transform.position = new Vector3(at, trigger ? 500.5f : 501.1f, 0);
            body.AddComponent<BoxCollider2D>().size = new Vector2(0.5f, 0.5f);
            body.AddComponent<Rigidbody2D>().velocity = new Vector2(0, -2);
            body.AddComponent(script);
        });
    }

    // A body "Self" hanging by a weak fixed joint from the kinematic body "Other".
    void JointPair()
    {
        BuildPair("OnJointBreak", 0, (anchor, weight, at) =>
        {
            anchor.transform.position = new Vector3(at, 2, 300);
            anchor.AddComponent<BoxCollider>();
            anchor.AddComponent<Rigidbody>().isKinematic = true;
            anchor.AddComponent<HostileOnJointBreak>();
            weight.transform.position = new Vector3(at, 0.5f, 300);
            weight.AddComponent<SphereCollider>();
            weight.AddComponent<Rigidbody>().velocity = new Vector3(0, -5, 0);
            FixedJoint joint = weight.AddComponent<FixedJoint>();
            joint.connectedBody = anchor.GetComponent<Rigidbody>();
            joint.breakForce = 0.01f;
            weight.AddComponent<HostileOnJointBreak>();
        });
    }

    // A character controller "Self" that walks into the box "Other".
    void ControllerPair()
    {
        BuildPair("OnControllerColliderHit", 0, (box, walker, at) =>
        {
            box.transform.position = new Vector3(at + 1.5f, 0, 400);
            box.AddComponent<BoxCollider>();
            box.AddComponent<HostileOnControllerColliderHit>();
            walker.transform.position = new Vector3(at, 0, 400);
            walker.AddComponent<CharacterController>();
            walker.AddComponent<HostileOnControllerColliderHit>();
        });
    }

    // Two cubes in front of the camera.
    void RenderPair(string callback, Type script, float x)
    {
        foreach (string mode in kModes)
        {
            string kase = callback + "." + mode;
            AddCase(kase);
            foreach (string role in new string[] { "Other", "Self" })
            {
                GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
                cube.name = kase + "." + role;
                cube.transform.position = new Vector3(x, 0, 0);
                cube.AddComponent(script);
                x += 0.5f;
            }
        }
    }

    // Two more cameras looking at the cubes: the engine walks the cameras while it tells them,
    // and a camera destroyed at once in its own callback ends its render there.
    void CameraPair(string callback, Type script)
    {
        foreach (string mode in kModes)
        {
            string kase = callback + "." + mode;
            AddCase(kase);
            foreach (string role in new string[] { "Other", "Self" })
            {
                GameObject eye = new GameObject(kase + "." + role);
                eye.transform.position = new Vector3(0, 0, -10);
                eye.AddComponent<Camera>();
                eye.AddComponent(script);
            }
        }
    }

    // The first director plays the scene; the one of the scene loaded again does nothing.
    static HostileDirector s_Playing;
    int m_QuitFrame;
    float m_FirstFrameAt;
    float m_FrameTime;

    void Start()
    {
        if (s_Playing)
            return;
        s_Playing = this;
        for (int i = 0; i < 600; ++i)
        {
            GameObject victim = new GameObject("LogSite.Victim");
            victim.AddComponent<HostileBystander>();
            HostileLogMessage.victims.Add(victim);
        }
        HostileLogMessage.mainThread = System.Threading.Thread.CurrentThread.ManagedThreadId;
        HostileLogMessage.mixerVictim = new GameObject("LogSite.MixerVictim");
        Application.RegisterLogCallback(HostileLogMessage.OnLog);
        GameObject mixerLog = new GameObject("HostileMixerLog");
        mixerLog.AddComponent<AudioSource>();
        mixerLog.AddComponent<HostileMixerLog>();
        // Paused when the window loses focus, as the pause and focus cases need.
        Application.runInBackground = false;
        GameObject eye = new GameObject("HostileEye");
        eye.transform.position = new Vector3(0, 0, -10);
        eye.AddComponent<Camera>();
        eye.AddComponent<AudioListener>();
        HostileAssets.Make();
        foreach (string mode in kModes)
        {
            string kase = "OnAudioFilterRead." + mode;
            AddCase(kase);
            Make(kase + ".Other", typeof(HostileOnAudioFilterRead), null);
            GameObject speaker = new GameObject(kase + ".Self");
            speaker.AddComponent<AudioSource>();
            speaker.AddComponent<HostileOnAudioFilterRead>();
        }

        Pair("Awake", typeof(HostileAwake), null);
        Pair("OnEnable", typeof(HostileOnEnable), null);
        Pair("Start", typeof(HostileStart), null);
        Pair("Update", typeof(HostileUpdate), null);
        Pair("LateUpdate", typeof(HostileLateUpdate), null);
        Pair("FixedUpdate", typeof(HostileFixedUpdate), null);
        Pair("OnGUI", typeof(HostileOnGUI), null);
        Pair("Invoke", typeof(HostileInvoke), null);
        Pair("Coroutine", typeof(HostileCoroutine), null);
        Pair("SendMessage", typeof(HostileMessage), null);
        Pair("LogMessage", typeof(HostileLogMessage), null);
        // Disabled and destroyed through their parent: the engine walks the children.
        Pair("OnDisable", typeof(HostileOnDisable), Make("OnDisable.Parent", null, null));
        Pair("OnDestroy", typeof(HostileOnDestroy), Make("OnDestroy.Parent", null, null));
        // Destroy disables the behaviours of the object and its children before it goes.
        Pair("OnDisableByDestroy", typeof(HostileOnDisable), Make("OnDisableByDestroy.Parent", null, null));
        Pair("BroadcastMessage", typeof(HostileBroadcast), Make("BroadcastMessage.Parent", null, null));
        // Moved with their parent: the engine walks the moved hierarchy as it tells each.
        Pair("OnTransformParentChanged", typeof(HostileOnTransformParentChanged), Make("OnTransformParentChanged.Parent", null, null));
        // Each given a child: the engine tells the new parent, then finishes the move.
        Pair("OnTransformChildrenChanged", typeof(HostileOnTransformChildrenChanged), null);
        PhysicsPair("OnCollisionEnter", typeof(HostileOnCollisionEnter), 0, false);
        PhysicsPair("OnCollisionStay", typeof(HostileOnCollisionStay), 100, false);
        PhysicsPair("OnCollisionExit", typeof(HostileOnCollisionExit), 200, false);
        PhysicsPair("OnTriggerEnter", typeof(HostileOnTriggerEnter), 300, true);
        PhysicsPair("OnTriggerStay", typeof(HostileOnTriggerStay), 400, true);
        PhysicsPair("OnTriggerExit", typeof(HostileOnTriggerExit), 500, true);
        Pair("OnRenderObject", typeof(HostileOnRenderObject), null);
        Pair("OnApplicationQuit", typeof(HostileOnApplicationQuit), null, false);
        Pair("OnLevelWasLoaded", typeof(HostileOnLevelWasLoaded), null, false);
        // Raised only in a window that loses focus: the test takes it away on the cue.
        Pair("OnApplicationPause", typeof(HostileOnApplicationPause), null);
        Pair("OnApplicationFocus", typeof(HostileOnApplicationFocus), null);
        RenderPair("OnBecameVisible", typeof(HostileOnBecameVisible), -3);
        RenderPair("OnBecameInvisible", typeof(HostileOnBecameInvisible), -1);
        RenderPair("OnWillRenderObject", typeof(HostileOnWillRenderObject), 1);
        CameraPair("OnPreCull", typeof(HostileOnPreCull));
        CameraPair("OnPreRender", typeof(HostileOnPreRender));
        CameraPair("OnPostRender", typeof(HostileOnPostRender));
        CameraPair("OnRenderImage", typeof(HostileOnRenderImage));
        CameraPair("OnRenderImageOpaque", typeof(HostileOnRenderImageOpaque));
        CameraPair("RenderToCubemap", typeof(HostileRenderToCubemap));
        Physics2DPair("OnCollisionEnter2D", typeof(HostileOnCollisionEnter2D), 0, false);
        Physics2DPair("OnCollisionStay2D", typeof(HostileOnCollisionStay2D), 100, false);
        Physics2DPair("OnCollisionExit2D", typeof(HostileOnCollisionExit2D), 200, false);
        Physics2DPair("OnTriggerEnter2D", typeof(HostileOnTriggerEnter2D), 300, true);
        Physics2DPair("OnTriggerStay2D", typeof(HostileOnTriggerStay2D), 400, true);
        Physics2DPair("OnTriggerExit2D", typeof(HostileOnTriggerExit2D), 500, true);
        JointPair();
        ControllerPair();
        // The fountain and box, and the animated objects, of the scene file.
        foreach (string mode in kModes)
        {
            foreach (string animated in new string[] { "OnAnimatorMove." + mode, "AnimatorEvent." + mode, "OnAnimatorIK." + mode })
            {
                AddCase(animated);
                Type script = animated.StartsWith("OnAnimatorMove") ? typeof(HostileOnAnimatorMove) :
                              animated.StartsWith("OnAnimatorIK") ? typeof(HostileOnAnimatorIK) : typeof(HostileAnimatorEvent);
                GameObject.Find(animated + ".Other").AddComponent(script);
                GameObject.Find(animated + ".Self").AddComponent(script);
            }
            foreach (string state in new string[] { "OnStateEnter", "OnStateUpdate", "OnStateExit", "OnStateMove", "OnStateMachineEnter", "OnStateMachineExit", "OnStateIK" })
            {
                string stateCase = state + "." + mode;
                AddCase(stateCase);
                GameObject.Find(stateCase + ".Other").AddComponent<HostileStateProbe>();
                GameObject.Find(stateCase + ".Self").AddComponent<HostileStateProbe>();
            }
            AddCase("AnimationEvent." + mode);
            GameObject.Find("AnimationEvent." + mode + ".Other").AddComponent<HostileAnimationEvent>();
            GameObject.Find("AnimationEvent." + mode + ".Self").AddComponent<HostileAnimationEvent>();
            string kase = "OnParticleCollision." + mode;
            AddCase(kase);
            GameObject.Find(kase + ".Other").AddComponent<HostileOnParticleCollision>();
            GameObject.Find(kase + ".Self").AddComponent<HostileOnParticleCollision>();
        }
    }

    void Update()
    {
        if (s_Playing != this)
            return;
        if (m_Paused)
            ++m_FramesWhilePaused;
        Action[] pending = Hostile.pending.ToArray();
        Hostile.pending.Clear();
        foreach (Action attack in pending)
            attack();
        if (m_QuitFrame > 0)
        {
            if (++m_Frame >= m_QuitFrame)
                Application.Quit();
            return;
        }
        ++m_Frame;
        if (m_Frame == 1)
            m_FirstFrameAt = Time.realtimeSinceStartup;
        if (m_Frame == 300)
            m_FrameTime = (Time.realtimeSinceStartup - m_FirstFrameAt) * 1000.0f / 299;
        if (m_Frame == 20)
        {
            foreach (string mode in kModes)
            {
                GameObject self = GameObject.Find("SendMessage." + mode + ".Self");
                if (self)
                    self.SendMessage("Hit");
            }
            GameObject.Find("BroadcastMessage.Parent").BroadcastMessage("Hit");
            GameObject.Find("OnTransformParentChanged.Parent").transform.parent = new GameObject("OnTransformParentChanged.Root").transform;
            foreach (string mode in kModes)
                foreach (string role in new string[] { "Self", "Other" })
                {
                    string name = "OnTransformChildrenChanged." + mode + "." + role;
                    GameObject parent = GameObject.Find(name);
                    if (parent)
                        new GameObject(name + ".Child").transform.parent = parent.transform;
                }
            Debug.LogWarning(HostileLogMessage.kProbe);
            GameObject.Find("OnDisable.Parent").SetActive(false);
            Destroy(GameObject.Find("OnDestroy.Parent"));
            Destroy(GameObject.Find("OnDisableByDestroy.Parent"));
        }
        // In a window the test takes the focus away once it reads this.
        if (m_Frame == 30)
            Console.WriteLine("Hostile focus cue");
        StepMixerLog();
        // At least 300 frames and 1.5 s of game time: frames without a rate cap can be short.
        if (m_Frame < 300 || Time.time < 1.5f || (HostileMixerLog.logged < 2 && m_Frame < 3000))
            return;
        foreach (string kase in m_Cases)
            Report(kase);
        Console.WriteLine("Hostile frame time " + m_FrameTime.ToString("F4", System.Globalization.CultureInfo.InvariantCulture) + " ms");
        Console.WriteLine("Hostile renamed " + HostileSelector.renamed + " override clips");
        Console.WriteLine("Hostile mixer log heard " + HostileLogMessage.mixerHeard + " threaded " + HostileLogMessage.threadedMixerHeard +
                          " off the main thread " + HostileLogMessage.threadedMixerHeardOffTheMainThread + " victim " +
                          (HostileLogMessage.mixerVictim ? "alive" : "gone"));
        Console.WriteLine("Hostile while paused ran " + m_FramesWhilePaused);
        Console.WriteLine("Hostile assets struck " + HostileAssets.struck + " of " + HostileAssets.attacks + " attacks");
        Console.WriteLine("Hostile log sites heard " + HostileLogMessage.heard + " destroyed " + HostileLogMessage.destroyed + " victims left " + HostileLogMessage.victims.Count);
        Console.WriteLine("Hostile spawned " + Hostile.spawned + " bystander updates " + (HostileBystander.updates > 0 ? "some" : "none") +
                          " frames " + m_Frame);
        // The scene again, over everything played: then the quit.
        DontDestroyOnLoad(gameObject);
        Application.LoadLevel(0);
        m_QuitFrame = m_Frame + 5;
    }

    // The mixer thread logs once while the callback is for the main thread only, after the
    // filter cases' own refusals there; some frames later, in which an entry handed over to
    // the main thread would have arrived, the callback is registered as thread-safe and the
    // mixer thread logs again.
    int m_MixerLoggedAt;
    void StepMixerLog()
    {
        bool filtersTried = Hostile.calm || (Hostile.struck.ContainsKey("OnAudioFilterRead.Later") && Hostile.struck.ContainsKey("OnAudioFilterRead.Now"));
        if (HostileMixerLog.phase == 0 && m_Frame >= 30 && filtersTried)
            HostileMixerLog.phase = 1;
        if (HostileMixerLog.phase != 1 || HostileMixerLog.logged != 1)
            return;
        if (m_MixerLoggedAt == 0)
            m_MixerLoggedAt = m_Frame;
        if (m_Frame < m_MixerLoggedAt + 10)
            return;
        Application.RegisterLogCallbackThreaded(HostileLogMessage.OnLog);
        HostileMixerLog.phase = 2;
    }

    void OnApplicationFocus(bool focused)
    {
        if (s_Playing == this)
            Console.WriteLine("Hostile director focus " + focused);
    }

    void OnApplicationPause(bool paused)
    {
        if (s_Playing != this)
            return;
        Console.WriteLine("Hostile director pause " + paused);
        m_Paused = paused;
    }

    // Frames run between the pause and the resume: the tick that pauses still runs its own.
    bool m_Paused;
    int m_FramesWhilePaused;

    public static void Report(string kase)
    {
        int struck, reached;
        Hostile.struck.TryGetValue(kase, out struck);
        Hostile.reached.TryGetValue(kase, out reached);
        Console.WriteLine("Hostile " + kase + " struck " + struck + " reached " + (reached > 0 ? "yes" : "no") + " self " + Alive(kase, "Self") +
                          " other " + Alive(kase, "Other") + " spawn " + Alive(kase, "Spawn") + " root " + Alive(kase, "Root"));
    }

    // Inactive objects are not found by name: the children of a deactivated parent are
    // looked up under it.
    static string Alive(string kase, string role)
    {
        string name = kase + "." + role;
        if (GameObject.Find(name))
            return "alive";
        GameObject parent;
        if (s_Parents.TryGetValue(kase, out parent) && parent && parent.transform.FindChild(name))
            return "alive";
        return "gone";
    }
}
