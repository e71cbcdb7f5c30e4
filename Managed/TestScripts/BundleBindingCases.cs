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
}
