using OrlimEngine;

// Counts the texture-rebuilt callbacks that fonts raise.
public static class FontRebuildListener
{
    static int rebuilt;

    public static void Listen()
    {
        rebuilt = 0;
        Font.textureRebuilt -= OnRebuilt;
        Font.textureRebuilt += OnRebuilt;
    }

    public static int Rebuilt() { return rebuilt; }

    static void OnRebuilt(Font font) { rebuilt++; }
}

// Destroys, at once, every font whose atlas was rebuilt.
public static class FontRebuildDestroyer
{
    static int destroyed;

    public static void Listen()
    {
        destroyed = 0;
        Font.textureRebuilt -= OnRebuilt;
        Font.textureRebuilt += OnRebuilt;
    }

    public static void Stop() { Font.textureRebuilt -= OnRebuilt; }

    public static int Destroyed() { return destroyed; }

    static void OnRebuilt(Font font)
    {
        destroyed++;
        Object.DestroyImmediate(font);
    }
}
