using System;
using System.Collections.Generic;

namespace OrlimEngine
{
    // A 128-bit version: four words, in the byte order the engine stores.
    public partial struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }
    }

    public sealed partial class WWW : IDisposable
    {
        public WWW(string url) { InitWWW(url, null, null); }
        public WWW(string url, byte[] postData) { InitWWW(url, postData, null); }
        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            string[] flattened = null;
            if (headers != null)
            {
                flattened = new string[headers.Count * 2];
                int i = 0;
                foreach (KeyValuePair<string, string> header in headers)
                {
                    flattened[i++] = header.Key;
                    flattened[i++] = header.Value;
                }
            }
            InitWWW(url, postData, flattened);
        }
        public WWW(string url, byte[] postData, string[] headerPairs) { InitWWW(url, postData, headerPairs); }
        WWW(string url, Hash128 version, uint crc) { INTERNAL_CALL_WWW(url, ref version, crc); }

        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash) { return new WWW(url, hash, 0); }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc) { return new WWW(url, hash, crc); }

        public string text
        {
            get
            {
                byte[] data = bytes;
                return data == null ? null : System.Text.Encoding.UTF8.GetString(data);
            }
        }

        public Texture2D texture { get { return GetTexture(false); } }
        public Texture2D textureNonReadable { get { return GetTexture(true); } }
        public AudioClip audioClip { get { return GetAudioClip(true); } }
        public AudioClip GetAudioClip(bool threeD) { return GetAudioClipInternal(threeD, false, false, 0); }
        public AudioClip GetAudioClip(bool threeD, bool stream) { return GetAudioClipInternal(threeD, stream, false, 0); }
        public AudioClip GetAudioClipCompressed() { return GetAudioClipInternal(false, false, true, 0); }

        public void Dispose() { DestroyWWW(true); }
        ~WWW() { DestroyWWW(false); }
    }

    public sealed partial class AssetBundle
    {
        public Object LoadAsset(string name) { return LoadAsset_Internal(name, typeof(Object)); }
        public Object LoadAsset(string name, Type type) { return LoadAsset_Internal(name, type); }
        public Object[] LoadAssetWithSubAssets(string name) { return LoadAssetWithSubAssets_Internal(name, typeof(Object)); }
        public Object[] LoadAssetWithSubAssets(string name, Type type) { return LoadAssetWithSubAssets_Internal(name, type); }
        public AssetBundleRequest LoadAssetAsync(string name) { return LoadAssetAsync_Internal(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetAsync(string name, Type type) { return LoadAssetAsync_Internal(name, type); }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type) { return LoadAssetWithSubAssetsAsync_Internal(name, type); }
    }

    // A finished load hands out what its bundle now has in memory.
    public partial class AssetBundleRequest
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;

        public Object asset { get { return m_AssetBundle != null ? m_AssetBundle.LoadAsset(m_Path, m_Type) : null; } }
        public Object[] allAssets { get { return m_AssetBundle != null ? m_AssetBundle.LoadAssetWithSubAssets(m_Path, m_Type) : new Object[0]; } }
    }

    public sealed partial class Caching
    {
        public static bool IsVersionCached(string url, Hash128 hash) { return INTERNAL_CALL_IsVersionCached(url, ref hash); }
        public static bool MarkAsUsed(string url, Hash128 hash) { return INTERNAL_CALL_MarkAsUsed(url, ref hash); }
    }
}
