using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace OrlimEngine.Cloud.Service
{
    // What the dispatcher reads of a script's configuration, its fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CloudServiceConfig
    {
        public int maxNumberOfEventInGroup = 1;
        public string sessionHeaderName = "header";
        public string eventsHeaderName = "events";
        public string serviceUrl;
        public int[] networkFailureRetryTimeoutInSec;
    }

    public sealed partial class CloudService
    {
        // Headers cross as one array of names and values.
        static string[] HeaderArray(Dictionary<string, string> headers)
        {
            if (headers == null)
                return null;
            string[] strings = new string[headers.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> header in headers)
            {
                strings[i++] = header.Key;
                strings[i++] = header.Value;
            }
            return strings;
        }

        public bool StartEventDispatcher(CloudServiceConfig serviceConfig, Dictionary<string, string> headers)
        {
            return InternalStartEventDispatcher(serviceConfig, HeaderArray(headers));
        }

        // The callback's method takes the file name, the entity tag, whether the file was saved and the HTTP status.
        public bool SaveFileFromServer(string fileName, string url, Dictionary<string, string> headers, object callback, string methodName)
        {
            return InternalSaveFileFromServer(fileName, url, HeaderArray(headers), callback, methodName);
        }
    }
}
