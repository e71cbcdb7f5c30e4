using System;
using OrlimEngine;

// Loads the bundles named in CACHED_BUNDLE_URLS (separated by spaces) one after the other
// through the cache, as a game does, and says the hero's text each holds; says first
// whether caching is on (also after asking for it) and what the device identifier is.
public class CachedBundlesProbe : VezeVezozazuv
{
    string[] urls;
    int next;
    WWW current;

    void Start()
    {
        urls = (Environment.GetEnvironmentVariable("CACHED_BUNDLE_URLS") ?? "").Split(new char[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
        Console.WriteLine("CachedBundlesProbe: caching " + Caching.enabled);
        Caching.enabled = true;
        Console.WriteLine("CachedBundlesProbe: caching asked for " + Caching.enabled);
        Console.WriteLine("CachedBundlesProbe: device [" + SystemInfo.deviceUniqueIdentifier + "]");
    }

    void Update()
    {
        if (current == null)
        {
            // The first miss caches only once the cache's index has been read.
            if (Caching.enabled && !Caching.ready)
                return;
            if (next == urls.Length)
            {
                Console.WriteLine("CachedBundlesProbe: done");
                Application.Quit();
                return;
            }
            current = WWW.LoadFromCacheOrDownload(urls[next], new Hash128());
            return;
        }
        if (!current.isDone)
            return;
        AssetBundle bundle = current.error == null ? current.assetBundle : null;
        TextAsset hero = bundle != null ? (TextAsset)bundle.LoadAsset("hero", typeof(TextAsset)) : null;
        Console.WriteLine("CachedBundlesProbe: " + urls[next] + " [" + (hero != null ? hero.text : "<none: " + current.error + ">") + "]");
        if (bundle != null)
            bundle.Unload(true);
        current.Dispose();
        current = null;
        ++next;
    }
}
