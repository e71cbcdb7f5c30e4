using System;
using System.Collections.Generic;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the terrain and tree component binding tests: each makes the
// calls a script would and reports what came back, or which exception was thrown.
public static class TerrainBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    static Terrain NewTerrain(string name)
    {
        return new GameObject(name).AddComponent<Terrain>();
    }

    // The plain settings, each set to a value of its own; the caller reads the fields.
    public static Terrain Settings()
    {
        Terrain terrain = NewTerrain("Settings");
        terrain.editorRenderFlags = TerrainRenderFlags.heightmap | TerrainRenderFlags.details;
        terrain.treeDistance = 1234;
        terrain.treeBillboardDistance = 77;
        terrain.treeCrossFadeLength = 9;
        terrain.treeMaximumFullLODCount = 31;
        terrain.detailObjectDistance = 45;
        terrain.detailObjectDensity = 3;
        terrain.collectDetailPatches = false;
        terrain.heightmapPixelError = 12;
        terrain.heightmapMaximumLOD = 2;
        terrain.basemapDistance = 640;
        terrain.castShadows = false;
        terrain.reflectionProbeUsage = 3;
        terrain.legacyShininess = 0.25f;
        terrain.drawHeightmap = false;
        terrain.drawTreesAndFoliage = false;
        terrain.materialType = Terrain.MaterialType.BuiltInLegacySpecular;
        return terrain;
    }

    public static string SettingsReadBack(Terrain terrain)
    {
        return (int)terrain.editorRenderFlags + " " + terrain.treeDistance + " " + terrain.treeBillboardDistance + " " + terrain.treeCrossFadeLength + " " +
               terrain.treeMaximumFullLODCount + " " + terrain.detailObjectDistance + " " + terrain.detailObjectDensity + " " + terrain.collectDetailPatches + " " +
               terrain.heightmapPixelError + " " + terrain.heightmapMaximumLOD + " " + terrain.basemapDistance + " " + terrain.castShadows + " " +
               terrain.reflectionProbeUsage + " " + terrain.legacyShininess + " " + terrain.drawHeightmap + " " + terrain.drawTreesAndFoliage + " " +
               terrain.materialType;
    }

    public static Terrain LegacySpecular()
    {
        Terrain terrain = NewTerrain("Specular");
        terrain.legacySpecular = new Color(1.5f, -1, 0.5f, 1);
        return terrain;
    }

    public static string LegacySpecularReadBack(Terrain terrain)
    {
        Color c = terrain.legacySpecular;
        return c.r + " " + c.g + " " + Math.Round(c.b * 255) + " " + c.a;
    }

    public static string LightmapIndex()
    {
        Terrain terrain = NewTerrain("Lightmapped");
        string r = terrain.lightmapIndex.ToString();
        terrain.lightmapIndex = 3;
        r += " " + terrain.lightmapIndex;
        terrain.lightmapIndex = -1;
        r += " " + terrain.lightmapIndex;
        terrain.lightmapIndex = 70000;
        r += " " + terrain.lightmapIndex;
        return r;
    }

    public static string References(TerrainData data, Material material)
    {
        Terrain terrain = NewTerrain("Referencing");
        string r = (terrain.terrainData == null) + " " + (terrain.materialTemplate == null);
        terrain.terrainData = data;
        terrain.materialTemplate = material;
        r += " " + (terrain.terrainData == data) + " " + (terrain.materialTemplate == material);
        r += " " + terrain.SampleHeight(terrain.GetPosition() + new Vector3(data.size.x * 0.5f, 0, data.size.z * 0.5f));
        terrain.terrainData = null;
        r += " " + (terrain.terrainData == null);
        return r;
    }

    // A list whose array has more slots than there are probes keeps the array.
    public static string ReflectionProbes()
    {
        Terrain terrain = NewTerrain("Probed");
        List<ReflectionProbeBlendInfo> found = new List<ReflectionProbeBlendInfo>(8);
        found.Add(new ReflectionProbeBlendInfo());
        found.Add(new ReflectionProbeBlendInfo());
        terrain.GetClosestReflectionProbes(found);
        string r = found.Count + " " + found.Capacity;
        try { terrain.GetClosestReflectionProbes(null); r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        return r;
    }

    public static string DeadReceivers()
    {
        Terrain terrain = NewTerrain("Dead");
        Tree tree = new GameObject("Dead tree").AddComponent<Tree>();
        OrlimEngine.Object.DestroyImmediate(terrain.gameObject);
        OrlimEngine.Object.DestroyImmediate(tree.gameObject);
        string r = "";
        try { terrain.treeDistance = 5; r += "none"; } catch (Exception e) { r += Describe(e); }
        try { terrain.GetClosestReflectionProbes(new List<ReflectionProbeBlendInfo>()); r += " none"; } catch (Exception e) { r += " " + Describe(e); }
        try { r += " " + terrain.lightmapIndex; } catch (Exception e) { r += " " + Describe(e); }
        try { r += " " + (tree.data == null); } catch (Exception e) { r += " " + Describe(e); }
        return r;
    }

    public static string Neighbors()
    {
        Terrain middle = NewTerrain("Middle"), left = NewTerrain("Left"), right = NewTerrain("Right");
        Terrain gone = NewTerrain("Gone");
        OrlimEngine.Object.DestroyImmediate(gone.gameObject);
        middle.SetNeighbors(left, null, right, gone);
        middle.Flush();
        return "linked";
    }

    public static string TreeData(ScriptableObject data)
    {
        Tree tree = new GameObject("Tree").AddComponent<Tree>();
        string r = (tree.data == null).ToString();
        tree.data = data;
        r += " " + (tree.data == null) + " " + tree.hasSpeedTreeWind;
        return r;
    }

    public static string Statics(TerrainData data)
    {
        Terrain[] before = Terrain.activeTerrains;
        string r = (before != null ? before.Length.ToString() : "null") + " " + (Terrain.activeTerrain == null);
        GameObject made = Terrain.CreateTerrainGameObject(data);
        GameObject bare = Terrain.CreateTerrainGameObject(null);
        r += " " + (made != null) + " " + (bare != null);
        if (made != null)
            r += " " + (made.GetComponent<Terrain>().terrainData == data);
        if (bare != null)
            r += " " + (bare.GetComponent<Terrain>().terrainData == null);
        Terrain[] after = Terrain.activeTerrains;
        r += " " + after.Length + " " + (Terrain.activeTerrain != null && Terrain.activeTerrain == after[0]);
        if (made != null)
            OrlimEngine.Object.DestroyImmediate(made);
        if (bare != null)
            OrlimEngine.Object.DestroyImmediate(bare);
        return r;
    }
}
