using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    public partial class GameObject : Object {}
    public partial class Component : Object {}
    public partial class Transform : Component {}
    // Its internal calls come from Runtime/Export/OrlimEngineBehaviour.bindings.
    public partial class Behaviour : Component {}

    // The base class of every script component.
    public partial class VezeVezozazuv : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto(routine); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class ScriptableObject : Object
    {
        // Made with "new" by a script, the object still gets its engine object (with a warning);
        // made by the engine, it already has one and this does nothing.
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ScriptableObject CreateInstance(string className);

    }

    public class StateMachineBehaviour : ScriptableObject {}
    // Its internal calls come from Runtime/Export/OrlimEngineCamera.bindings.
    public sealed partial class Camera : Behaviour
    {
        public delegate void CameraCallback(Camera cam);
        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;
        static void FireOnPreCull(Camera cam) { if (onPreCull != null) onPreCull(cam); }
        static void FireOnPreRender(Camera cam) { if (onPreRender != null) onPreRender(cam); }
        static void FireOnPostRender(Camera cam) { if (onPostRender != null) onPostRender(cam); }
    }
    // The terrain module's asset; its own calls come with that module.
    public partial class TerrainData : Object {}
    // The mesh asset; its own calls come with the mesh script API.
    // A fixed joint has no calls of its own.
    public sealed class FixedJoint : Joint {}
    public sealed partial class Font : Object
    {
        public Font() { Internal_CreateFont(this, "New Font"); }
        public Font(string name) { Internal_CreateFont(this, name); }
        Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }
        public static Font CreateDynamicFontFromOSFont(string fontname, int size) { return new Font(new string[] { fontname }, size); }
        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size) { return new Font(fontnames, size); }

        public static event Action<Font> textureRebuilt;
        static void InvokeTextureRebuilt_Internal(Font font) { if (textureRebuilt != null) textureRebuilt(font); }
    }
}
