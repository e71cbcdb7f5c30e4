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

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal IntPtr m_Ptr;
        static Event s_Current;
        static Event s_MasterEvent;
        static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
        }
    }

    public class GUIUtility
    {
        static int s_SkinMode;
        static void BeginGUI(int skinMode, int instanceID, int useGUILayout) { s_SkinMode = skinMode; }
        static void EndGUI(int layoutType) {}
    }

    public class GUI
    {
        public delegate void WindowFunction(int id);
        static void CallWindowDelegate(WindowFunction func, int id, GUIStyle style, int skinMode, float width, float height)
        {
            if (func != null)
                func(id);
        }
    }

    internal class SendMouseEvents
    {
        static void DoSendMouseEvents(int skipRTCameras) {}
    }

    public sealed class Display
    {
        public static Display[] displays = new Display[] { new Display() };
        public static event Action<Display[]> onDisplaysUpdated;
        static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            displays = new Display[nativeDisplay.Length];
            for (int i = 0; i < displays.Length; i++)
                displays[i] = new Display();
        }
        static void FireDisplaysUpdated() { if (onDisplaysUpdated != null) onDisplaysUpdated(displays); }
    }

    internal class AttributeHelperEngine
    {
        static Type GetParentTypeDisallowingMultipleInclusion(Type type) { return null; }
        static Type[] GetRequiredComponents(Type klass) { return null; }
        static bool CheckIsEditorScript(Type klass) { return false; }
    }

    public static partial class Debug
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(int level, string msg, Object obj);
    }
}
