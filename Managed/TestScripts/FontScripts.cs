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
