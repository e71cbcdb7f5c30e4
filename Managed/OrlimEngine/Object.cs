using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    // The engine reads and writes the first two fields in place: keep their order and widths.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public int GetInstanceID() { return m_InstanceID; }
        internal IntPtr CachedPtr { get { return m_CachedPtr; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object[] FindObjectsOfTypeIncludingAssets(Type type);

        public override bool Equals(object other) { return CompareBaseObjects(this, other as Object); }
        public override int GetHashCode() { return m_InstanceID; }

        public static implicit operator bool(Object exists) { return !CompareBaseObjects(exists, null); }
        public static bool operator ==(Object x, Object y) { return CompareBaseObjects(x, y); }
        public static bool operator !=(Object x, Object y) { return !CompareBaseObjects(x, y); }

        // A wrapper whose engine object is gone compares equal to null.
        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = (object)lhs == null || lhs.m_CachedPtr == IntPtr.Zero;
            bool rhsNull = (object)rhs == null || rhs.m_CachedPtr == IntPtr.Zero;
            if (lhsNull || rhsNull)
                return lhsNull && rhsNull;
            return lhs.m_InstanceID == rhs.m_InstanceID;
        }
    }

    public class OrlimException : Exception
    {
        public OrlimException() {}
        public OrlimException(string message) : base(message) {}
    }

    internal static class ClassLibraryInitializer
    {
        internal static int initCount;
        static void Init() { initCount++; }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute {}

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute {}

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute {}

    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class AssemblyIsEditorAssembly : Attribute {}

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute {}

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RPC : Attribute {}

    // On OnRenderImage: the effect runs after the opaque objects, before the transparent ones.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute {}

    // On OnRenderImage: the effect turns an HDR image into an LDR one.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute {}

    // The components a script needs on its game object; adding the script adds them first.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;
        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2) { m_Type0 = requiredComponent; m_Type1 = requiredComponent2; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // A game object holds at most one component of the class that carries it, or of its subclasses.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute {}

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}

namespace OrlimEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
        string m_OldName;
        public FormerlySerializedAsAttribute(string oldName) { m_OldName = oldName; }
        public string oldName { get { return m_OldName; } }
    }
}
