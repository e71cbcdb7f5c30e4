using System;
using OrlimEngine;

// Script-side fixtures of the bundle and download binding tests: each makes the
// calls a script would and reports what came back, or which exception was thrown.
public static class BundleBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    public static string FromFile(string path)
    {
        AssetBundle bundle = AssetBundle.CreateFromFile(path);
        if (bundle == null)
            return "<no bundle>";
        TextAsset hero = (TextAsset)bundle.LoadAsset("hero", typeof(TextAsset));
        string result = bundle.Contains("Assets/Characters/Hero.TXT") + " " + bundle.Contains("hero") + " " + bundle.Contains("villain")
            + " " + (hero != null ? hero.text : "<no hero>") + " " + (bundle.LoadAsset("hero", typeof(Texture)) == null)
            + " " + string.Join(",", bundle.GetAllAssetNames()) + " " + (bundle.Load("hero", typeof(TextAsset)) == null)
            + " " + bundle.LoadAssetWithSubAssets("nothing", typeof(OrlimEngine.Object)).Length;
        bundle.Unload(true);
        return result;
    }

    public static WWW Start(string url) { return new WWW(url); }
    public static WWW StartCached(string url) { return WWW.LoadFromCacheOrDownload(url, new Hash128()); }
    public static WWW StartWithHeaders(string url) { return new WWW(url, null, new string[] { "A", "1", "B" }); }
    public static string IsDone(WWW www) { return www.isDone.ToString(); }

    public static string LoadHero(WWW www)
    {
        AssetBundle bundle = www.assetBundle;
        if (bundle == null)
            return "<no bundle: " + www.error + ">";
        TextAsset hero = (TextAsset)bundle.LoadAsset("hero", typeof(TextAsset));
        Debug.Log(hero != null ? hero.text : "<no hero>");
        string result = hero != null ? hero.text : "<no hero>";
        bundle.Unload(true);
        www.Dispose();
        return result;
    }

    public static string TextOf(WWW www)
    {
        string result = www.text + "|" + www.error;
        www.Dispose();
        try
        {
            return result + "|" + www.isDone;
        }
        catch (Exception e)
        {
            return result + "|" + Describe(e);
        }
    }

    public static string CachedBytes(WWW www)
    {
        string result = (www.bytes == null) + " " + Caching.IsVersionCached(www.url, new Hash128());
        www.Dispose();
        return result;
    }

    public static AssetBundleCreateRequest CreateRequest(byte[] bytes) { return AssetBundle.CreateFromMemory(bytes); }
    public static string CreateEmptyAndNull()
    {
        AssetBundleCreateRequest empty = AssetBundle.CreateFromMemory(new byte[0]);
        return (AssetBundle.CreateFromMemory(null) == null) + " " + empty.isDone + " " + (empty.assetBundle == null);
    }
    public static string RequestState(AssetBundleCreateRequest request)
    {
        return request.isDone + " " + (request.assetBundle == null ? "<no bundle>" : "bundle");
    }
    public static string HeroOfRequest(AssetBundleCreateRequest request)
    {
        AssetBundle bundle = request.assetBundle;
        if (bundle == null)
            return "<no bundle>";
        TextAsset hero = (TextAsset)bundle.LoadAsset("hero", typeof(TextAsset));
        string result = hero != null ? hero.text : "<no hero>";
        bundle.Unload(true);
        return result;
    }

    public static AssetBundle OpenFile(string path) { return AssetBundle.CreateFromFile(path); }
    public static AssetBundleRequest LoadHeroAsync(AssetBundle bundle) { return bundle.LoadAssetAsync("hero", typeof(TextAsset)); }
    public static string AsyncRequestState(AssetBundleRequest request) { return request.isDone.ToString(); }
    public static string AsyncHero(AssetBundleRequest request)
    {
        TextAsset hero = request.asset as TextAsset;
        return (hero != null ? hero.text : "<no hero>") + " " + request.allAssets.Length;
    }
    public static string OldCallsAndAMissingPath(AssetBundle bundle)
    {
        AssetBundleRequest missing = bundle.LoadAssetWithSubAssetsAsync("nothing", typeof(TextAsset));
        string result = (bundle.LoadAsync("hero", typeof(TextAsset)) == null) + " " + (bundle.LoadAll(typeof(TextAsset)) == null)
            + " " + missing.isDone + " " + (missing.asset == null) + " " + missing.allAssets.Length;
        bundle.Unload(true);
        try
        {
            result += " " + (bundle.Load("hero", typeof(TextAsset)) == null);
            return result + " " + bundle.Contains("hero");
        }
        catch (Exception e)
        {
            return result + " " + Describe(e);
        }
    }

    public static string ManifestAnswers(AssetBundleManifest manifest)
    {
        return string.Join(",", manifest.GetAllAssetBundles()) + "|" + string.Join(",", manifest.GetAllAssetBundlesWithVariant())
            + "|" + string.Join(",", manifest.GetDirectDependencies("a")) + "|" + string.Join(",", manifest.GetAllDependencies("b"))
            + "|" + manifest.GetDirectDependencies("unknown").Length;
    }
    public static Hash128 ManifestHash(AssetBundleManifest manifest, string name) { return manifest.GetAssetBundleHash(name); }

    public static string HashText()
    {
        Hash128 parsed = Hash128.Parse("000102030405060708090a0b0c0d0e0f");
        return parsed.ToString() + " " + Hash128.Parse("ab").ToString() + " " + new Hash128().ToString();
    }

    public static Texture2D TextureOf(WWW www) { return www.texture; }
    public static Texture2D NonReadableTextureOf(WWW www) { return www.textureNonReadable; }
    public static string LoadInto(WWW www, Texture2D texture)
    {
        try
        {
            www.LoadImageIntoTexture(texture);
            return "loaded";
        }
        catch (Exception e)
        {
            return Describe(e);
        }
    }
    public static string CachedDataCalls(WWW www)
    {
        string result = (www.texture == null) + " " + (www.GetAudioClip(false) == null) + " " + (www.movie == null) + " " + www.bytesDownloaded;
        www.LoadImageIntoTexture(null);
        AssetBundle bundle = www.assetBundle;
        if (bundle != null)
            bundle.Unload(true);
        www.Dispose();
        return result;
    }
    public static string GetURL(string url) { return "[" + WWW.GetURL(url) + "]"; }
    public static string PriorityAndPolicy(WWW www)
    {
        string before = www.threadPriority.ToString();
        www.threadPriority = ThreadPriority.High;
        return before + " " + www.threadPriority + " " + www.enforceWebSecurityRestrictions();
    }

    public static string CachingAnswers(string url)
    {
        long maximum = Caching.maximumAvailableDiskSpace;
        Caching.maximumAvailableDiskSpace = 1000;
        string result = Caching.DeleteFromCache(url) + " " + Caching.GetVersionFromCache(url) + " " + Caching.maximumAvailableDiskSpace
            + " " + (Caching.spaceFree + Caching.spaceUsed) + " " + (Caching.spaceAvailable == Caching.spaceFree) + " " + (Caching.spaceUsed == Caching.spaceOccupied);
        Caching.maximumAvailableDiskSpace = maximum;
        return result;
    }
    public static string CacheNames()
    {
        string result = "";
        foreach (CacheIndex index in Caching.index)
            result += index.name + ":" + index.bytesUsed + ":" + (index.expires > 0) + ";";
        return result;
    }
    public static string CleanNamed(string name) { return Caching.CleanNamedCache(name).ToString(); }

    public static string LogWriterAndEventQueue()
    {
        OrlimLogWriter.WriteStringToOrlimLog("written as is %d");
        OrlimLogWriter.WriteStringToOrlimLog(null);
        return (OrlimEventQueueSystem.GetGlobalEventQueue() == IntPtr.Zero).ToString();
    }
}
