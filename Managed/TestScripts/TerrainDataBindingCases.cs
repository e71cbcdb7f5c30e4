using System;
using OrlimEngine;

// Script-side fixtures of the terrain data binding tests: each makes the calls a
// script would and reports what came back, or which exception was thrown.
public static class TerrainDataBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    public static string NewData()
    {
        TerrainData data = new TerrainData();
        float[,] heights = data.GetHeights(0, 0, data.heightmapWidth, data.heightmapHeight);
        float sum = 0;
        foreach (float h in heights) sum += h;
        return data.heightmapWidth + " " + data.heightmapHeight + " " + heights.GetLength(0) + "x" + heights.GetLength(1) + " " + sum;
    }

    public static string HeightsOutOfBounds()
    {
        TerrainData data = new TerrainData();
        string r = "";
        try { data.GetHeights(1, 0, 33, 33); r += "none"; } catch (Exception e) { r += Describe(e); }
        r += " | ";
        OrlimEngine.Object.DestroyImmediate(data);
        try { data.GetHeights(-1, 0, 1, 1); r += "none"; } catch (Exception e) { r += Describe(e); }
        return r;
    }

    public static string Alphamaps()
    {
        TerrainData data = new TerrainData();
        data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), new SplatPrototype(), new SplatPrototype() };
        float[,,] empty = data.GetAlphamaps(0, 0, 0, 0);
        string r = empty.GetLength(0) + "x" + empty.GetLength(1) + "x" + empty.GetLength(2);
        try { data.GetAlphamaps(0, -1, 1, 1); r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        data.alphamapResolution = 10;
        r += " " + data.alphamapResolution + " " + data.alphamapWidth + " " + data.alphamapHeight + " " + data.alphamapLayers;
        return r;
    }

    public static string TreeEdits()
    {
        TerrainData data = new TerrainData();
        data.treePrototypes = new TreePrototype[] { new TreePrototype(), new TreePrototype() };
        TreeInstance tree = new TreeInstance();
        tree.position = new Vector3(0.5f, 0, 0.5f);
        tree.widthScale = 1;
        tree.heightScale = 1;
        data.treeInstances = new TreeInstance[] { tree };
        string r = data.treeInstanceCount.ToString();
        TreeInstance moved = data.GetTreeInstance(0);
        moved.prototypeIndex = 1;
        moved.position = new Vector3(0.1f, 0, 0.1f);
        try { data.SetTreeInstance(0, moved); r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        moved.prototypeIndex = 0;
        try { data.SetTreeInstance(0, moved); r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        TreeInstance scaled = data.GetTreeInstance(0);
        scaled.widthScale = 3;
        data.SetTreeInstance(0, scaled);
        r += " " + data.GetTreeInstance(0).widthScale;
        try { data.GetTreeInstance(data.treeInstanceCount); r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        try { data.treeInstances = null; r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        try { data.treePrototypes = new TreePrototype[] { null }; r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        data.treePrototypes = null;
        r += " " + data.treePrototypes.Length + " " + data.treeInstanceCount;
        return r;
    }

    public static string Details()
    {
        TerrainData data = new TerrainData();
        data.SetDetailResolution(64, 16);
        DetailPrototype grass = new DetailPrototype();
        grass.noiseSpread = 3;
        data.detailPrototypes = new DetailPrototype[] { grass, new DetailPrototype() };
        int[,] layer = new int[2, 3];
        layer[0, 0] = 300; layer[0, 1] = -5; layer[1, 2] = 7;
        data.SetDetailLayer(10, 20, 1, layer);
        int[,] back = data.GetDetailLayer(10, 20, 3, 2, 1);
        int[] supported = data.GetSupportedLayers(0, 0, 64, 64);
        return data.detailWidth + " " + data.detailHeight + " " + data.detailResolution + " " + back[0, 0] + " " + back[0, 1] + " " +
               back[1, 2] + " " + supported.Length + ":" + supported[0] + " " + data.detailPrototypes[0].noiseSpread;
    }

    // Two layers painted left and right, 100 trees and a grass layer, as a game's script makes them.
    public static TerrainData Paint(Texture2D left, Texture2D right)
    {
        TerrainData data = new TerrainData();
        data.size = new Vector3(64, 10, 64);
        data.alphamapResolution = 16;
        data.baseMapResolution = 32;
        SplatPrototype a = new SplatPrototype(), b = new SplatPrototype();
        a.texture = left;
        b.texture = right;
        a.tileSize = b.tileSize = new Vector2(64, 64);
        data.splatPrototypes = new SplatPrototype[] { a, b };
        float[,,] map = new float[16, 16, 2];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                map[y, x, x < 8 ? 0 : 1] = 1;
        data.SetAlphamaps(0, 0, map);

        data.treePrototypes = new TreePrototype[] { new TreePrototype() };
        TreeInstance[] trees = new TreeInstance[100];
        for (int i = 0; i < 100; ++i)
        {
            trees[i].position = new Vector3((i % 10) / 10.0f, 0, (i / 10) / 10.0f);
            trees[i].widthScale = trees[i].heightScale = 1 + i / 100.0f;
            trees[i].color = new Color32 { r = 10, g = 20, b = 30, a = 255 };
        }
        data.treeInstances = trees;

        data.SetDetailResolution(32, 8);
        DetailPrototype grass = new DetailPrototype();
        grass.prototypeTexture = left;
        data.detailPrototypes = new DetailPrototype[] { grass };
        int[,] density = new int[32, 32];
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                density[y, x] = (x + y) % 4;
        data.SetDetailLayer(0, 0, 0, density);
        return data;
    }
}
