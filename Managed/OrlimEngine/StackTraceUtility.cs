using System;
using System.Diagnostics;
using System.Text;

namespace OrlimEngine
{
    // Formats managed stack traces for the log: one frame per line, "Class:Method (arguments) (at file:line)".
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        static void SetProjectFolder(string folder) { projectFolder = folder != null ? folder.Replace('\\', '/') : ""; }

        public static string ExtractStackTrace()
        {
            return ExtractFormattedStackTrace(new StackTrace(1, true));
        }

        static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

            StringBuilder trace = new StringBuilder();
            message = "";
            for (Exception e = exception; e != null; e = e.InnerException)
            {
                string text = e.GetType().Name + (string.IsNullOrEmpty(e.Message) ? "" : ": " + e.Message);
                if (e == exception)
                    message = text;
                else
                    trace.Append("Rethrow as ").Append(text).Append('\n');
                trace.Insert(0, ExtractFormattedStackTrace(new StackTrace(e, true)));
            }
            stackTrace = trace.ToString();
        }

        static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            StringBuilder result = new StringBuilder(oldString.Length);
            foreach (string line in oldString.Split('\n'))
            {
                if (line.Length == 0)
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("OrlimEngine.StackTraceUtility:"))
                    continue;
                result.Append(line).Append('\n');
            }
            return result.ToString();
        }

        static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder text = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                var method = frame.GetMethod();
                if (method == null || method.DeclaringType == null)
                    continue;
                Type type = method.DeclaringType;
                if (!string.IsNullOrEmpty(type.Namespace))
                    text.Append(type.Namespace).Append('.');
                text.Append(type.Name).Append(':').Append(method.Name).Append(" (");
                var parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        text.Append(", ");
                    text.Append(parameters[p].ParameterType.Name);
                }
                text.Append(')');
                string file = frame.GetFileName();
                if (!string.IsNullOrEmpty(file))
                {
                    file = file.Replace('\\', '/');
                    if (projectFolder.Length != 0 && file.StartsWith(projectFolder))
                        file = file.Substring(projectFolder.Length);
                    text.Append(" (at ").Append(file).Append(':').Append(frame.GetFileLineNumber()).Append(')');
                }
                text.Append('\n');
            }
            return text.ToString();
        }
    }
}
