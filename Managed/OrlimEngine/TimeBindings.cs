using System;
using System.Runtime.CompilerServices;

namespace OrlimEngine
{
    // The internal calls of Time, Random and PlayerPrefs are generated from their call lists.
    public sealed partial class Random
    {
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }
        public static Vector2 insideUnitCircle { get { Vector2 r; GetRandomUnitCircle(out r); return r; } }
    }

    public sealed partial class PlayerPrefs
    {
        // The store reports no failure.
        public static void SetInt(string key, int value) { TrySetInt(key, value); }
        public static void SetFloat(string key, float value) { TrySetFloat(key, value); }
        public static void SetString(string key, string value) { TrySetSetString(key, value); }

        public static int GetInt(string key) { return GetInt(key, 0); }
        public static float GetFloat(string key) { return GetFloat(key, 0.0f); }
        public static string GetString(string key) { return GetString(key, ""); }
    }
}
