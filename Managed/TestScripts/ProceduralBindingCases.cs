using System;
using OrlimEngine;

// What scripts do with procedural materials: inputs, flags, rebuilding and reading pixels.
public static class ProceduralBindingCases
{
    static string Texel(Color32 c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }

    // Sets the colour input, rebuilds at once and reads the first output back.
    public static string RebuildAndRead(ProceduralMaterial material)
    {
        material.isReadable = true;
        material.SetProceduralColor("colour", new Color(0.2f, 0.4f, 0.6f, 1.0f));
        material.RebuildTexturesImmediately();
        Texture[] textures = material.GetGeneratedTextures();
        ProceduralTexture texture = textures[0] as ProceduralTexture;
        Color32[] pixels = texture.GetPixels32(10, 10, 4, 4);
        return textures.Length + " " + pixels.Length + " " + Texel(pixels[0]) + " " + Texel(pixels[pixels.Length - 1]) + " " +
               texture.HasBeenGenerated() + " " + texture.hasAlpha + " " + texture.format + " " + (texture.GetProceduralMaterial() == material);
    }

    public static string Flags(ProceduralMaterial material)
    {
        string r = material.isReadable + " ";
        material.isReadable = false;
        r += material.isReadable + " ";
        material.isLoadTimeGenerated = true;
        r += material.loadingBehavior + " ";
        material.isLoadTimeGenerated = false;
        r += material.loadingBehavior + " " + material.isLoadTimeGenerated + " ";
        material.cacheSize = ProceduralCacheSize.Heavy;
        r += material.cacheSize + " ";
        material.animationUpdateRate = 10;
        r += material.animationUpdateRate + " " + ProceduralMaterial.isSupported;
        return r;
    }

    public static string Inputs(ProceduralMaterial material)
    {
        ProceduralPropertyDescription[] descriptions = material.GetProceduralPropertyDescriptions();
        string r = descriptions.Length + ":";
        foreach (ProceduralPropertyDescription d in descriptions)
            r += " " + d.name + "/" + d.type + "/" + d.hasRange + "/" + d.enumOptions.Length + "/" + d.componentLabels.Length;
        material.SetProceduralVector("$outputsize", new Vector4 { x = 3, y = 3 });
        r += " " + material.GetProceduralVector("$outputsize").x + " " + material.HasProceduralProperty("colour") + " " +
             material.HasProceduralProperty("nothing") + " " + material.GetProceduralEnum("nothing");
        return r;
    }
}
