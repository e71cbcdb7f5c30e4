using System;
using System.Collections.Generic;
using OrlimEngine;
using OrlimEngine.Cloud.Service;

// Script-side fixtures of the cloud service binding tests: each makes the calls a
// script would and reports what came back, or which exception was thrown.
public static class CloudServiceBindingCases
{
    static string Try(Func<object> call)
    {
        try
        {
            object result = call();
            return result == null ? "null" : result.ToString();
        }
        catch (Exception e)
        {
            return e.GetType().Name + ":" + e.Message;
        }
    }

    public static string SameServiceTwice()
    {
        CloudService first = CloudService.GetAnalyticsCloudService();
        CloudService second = CloudService.GetAnalyticsCloudService();
        return (first != null) + " " + ReferenceEquals(first, second) + " " + (first is Behaviour);
    }

    // Every argument check, then the receiver check of a call without arguments.
    public static string NullArguments(CloudService service)
    {
        string[] results = {
            Try(() => service.Initialize(null)),
            Try(() => service.StartEventHandler(null, 1, 1)),
            Try(() => service.StartEventDispatcher(null, null)),
            Try(() => service.QueueEvent(null, 0)),
            Try(() => service.SaveFileFromServer(null, "http://127.0.0.1:1/", null, null, "")),
            Try(() => service.SaveFileFromServer("f", null, null, null, "")),
            Try(() => service.SaveFile(null, "d")),
            Try(() => service.SaveFile("f", null)),
            Try(() => service.RestoreFile(null)),
            Try(() => service.Close()).Split(':')[0],
        };
        return string.Join("|", results);
    }

    public static string Files(CloudService service)
    {
        string[] results = {
            Try(() => service.Initialize("p1")),
            Try(() => service.Initialize("p1")),
            Try(() => service.serviceFolderName.EndsWith("/Orlim/p1/Analytics")),
            Try(() => service.SaveFile("a.txt", "h\u00e9llo")),
            Try(() => service.RestoreFile("a.txt")),
            Try(() => service.RestoreFile("missing")),
            Try(() => service.SaveFile("../x", "d")),
            Try(() => service.RestoreFile("../a.txt")),
        };
        return string.Join("|", results);
    }

    public static string Events(CloudService service, string url)
    {
        CloudServiceConfig config = new CloudServiceConfig();
        config.maxNumberOfEventInGroup = 2;
        config.serviceUrl = url;
        config.networkFailureRetryTimeoutInSec = new int[] { 1 };
        Dictionary<string, string> headers = new Dictionary<string, string>();
        headers["X-Game"] = "p1";
        string[] results = {
            Try(() => service.QueueEvent("early", 0)),
            Try(() => service.StartEventHandler("{\"s\":1}", 3, 60)),
            Try(() => service.StartEventDispatcher(config, headers)),
            Try(() => service.QueueEvent("1", 0)),
            Try(() => service.QueueEvent("{\"a\":\n1}", 0)),
            Try(() => service.QueueEvent("2", 0)),
            Try(() => service.QueueEvent("3", 0)),
        };
        return string.Join("|", results);
    }

    public static string Close(CloudService service)
    {
        return Try(() => service.PauseEventDispatcher()) + "|" + Try(() => service.StopEventDispatcher()) + "|" + Try(() => service.PauseEventHandler(true)) + "|"
               + Try(() => service.StopEventHandler()) + "|" + Try(() => service.Close()) + "|" + Try(() => service.Close());
    }

    // The callback a download reports to.
    public class DownloadReceiver
    {
        public string result = "none";
        public void Downloaded(string fileName, string entityTag, bool saved, int status)
        {
            result = fileName + " " + entityTag + " " + saved + " " + status;
        }
    }

    public static DownloadReceiver Download(CloudService service, string url, string sentTag)
    {
        DownloadReceiver receiver = new DownloadReceiver();
        Dictionary<string, string> headers = new Dictionary<string, string>();
        headers["If-None-Match"] = sentTag;
        service.SaveFileFromServer("downloaded", url, headers, receiver, "Downloaded");
        return receiver;
    }

    public static string DownloadResult(DownloadReceiver receiver) { return receiver.result; }

    // A callback that closes the service it came from, with another download still pending.
    public class ClosingReceiver
    {
        public CloudService service;
        public string result = "none";
        public void Downloaded(string fileName, string entityTag, bool saved, int status)
        {
            result = fileName + " " + saved + " " + status + " closed " + service.Close();
        }
    }

    public static ClosingReceiver DownloadThenClose(CloudService service, string url, string stalledUrl)
    {
        ClosingReceiver receiver = new ClosingReceiver();
        receiver.service = service;
        Dictionary<string, string> headers = new Dictionary<string, string>();
        service.SaveFileFromServer("first", url, headers, receiver, "Downloaded");
        service.SaveFileFromServer("stalled", stalledUrl, headers, receiver, "Downloaded");
        return receiver;
    }

    public static string ClosingResult(ClosingReceiver receiver) { return receiver.result; }
}
