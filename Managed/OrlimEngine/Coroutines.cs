using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction {}

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;
        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }

    public sealed class WaitForFixedUpdate : YieldInstruction {}
    public sealed class WaitForEndOfFrame : YieldInstruction {}

    // Only the engine makes these: the first field is its native coroutine.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;
        private Coroutine() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseCoroutine();

        ~Coroutine() { ReleaseCoroutine(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction {}

    public partial class AssetBundleCreateRequest : AsyncOperation {}
    public partial class AssetBundleRequest : AsyncOperation {}
    public partial class ResourceRequest : AsyncOperation {}

    // Runs the methods that coroutines and delayed invokes name by string.
    internal static class SetupCoroutine
    {
        const BindingFlags kFlags = BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.InvokeMethod;

        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name, kFlags, null, behaviour, args, null, null, null);
        }

        static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return klass.InvokeMember(name, kFlags, null, null, args, null, null, null);
        }
    }
}
