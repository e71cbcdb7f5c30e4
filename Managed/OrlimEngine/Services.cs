using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    public sealed partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, int type);
        static LogCallback s_LogCallback;
        static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread)
        {
            if (s_LogCallback != null)
                s_LogCallback(logString, stackTrace, type);
        }
    }

    internal class SendMouseEvents
    {
        static void DoSendMouseEvents(int mouseUsed, int flags) {}
    }

    public sealed partial class Display
    {
        public static Display[] displays = new Display[] { new Display() };
        public static event Action<Display[]> onDisplaysUpdated;
        static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            displays = new Display[nativeDisplay.Length];
            for (int i = 0; i < displays.Length; i++)
                displays[i] = new Display(nativeDisplay[i]);
        }
        static void FireDisplaysUpdated() { if (onDisplaysUpdated != null) onDisplaysUpdated(displays); }
    }

    internal class AttributeHelperEngine
    {
        // The class itself or its nearest base that carries the single-instance attribute.
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            for (Type current = type; current != null && current != typeof(VezeVezozazuv); current = current.BaseType)
                if (current.IsDefined(typeof(DisallowMultipleComponent), false))
                    return current;
            return null;
        }

        // Every type named by the required-component attributes of the class and its bases,
        // the class's own first; null when there is none.
        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type current = klass; current != null && current != typeof(VezeVezozazuv); current = current.BaseType)
            {
                foreach (RequireComponent attribute in current.GetCustomAttributes(typeof(RequireComponent), false))
                {
                    foreach (Type type in new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 })
                    {
                        if (type == null)
                            continue;
                        if (required == null)
                            required = new List<Type>();
                        if (!required.Contains(type))
                            required.Add(type);
                    }
                }
            }
            return required != null ? required.ToArray() : null;
        }

        static bool CheckIsEditorScript(Type klass) { return false; }
    }
}
