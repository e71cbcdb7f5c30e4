using System;
using System.Collections.Generic;
using System.Reflection;
using OrlimEngine;
using OrlimEngine.Rendering;

// Script-side fixtures of the renderer binding tests: each makes the calls a script would
// and reports what came back, or which exception was thrown.
public static class RendererBindingCases
{
    static string Describe(Exception e)
    {
        if (e is TargetInvocationException && e.InnerException != null)
            e = e.InnerException;
        return e.GetType().Name + ":" + e.Message;
    }

    static MeshRenderer NewRenderer(string name) { return new GameObject(name).AddComponent<MeshRenderer>(); }

    // The value a fresh renderer reads back after the setter has seen it.
    static int ReadBack(string name, Action<MeshRenderer> store, Func<MeshRenderer, int> read)
    {
        MeshRenderer renderer = NewRenderer(name);
        store(renderer);
        int r = read(renderer);
        OrlimEngine.Object.DestroyImmediate(renderer.gameObject);
        return r;
    }

    public static int SortingOrderReadsBack(int value)
    {
        return ReadBack("Sorted", r => r.sortingOrder = value, r => r.sortingOrder);
    }

    public static int LightmapIndexReadsBack(int value)
    {
        return ReadBack("Lightmapped", r => { r.lightmapIndex = 2; r.lightmapIndex = value; }, r => r.lightmapIndex);
    }

    public static string MaterialSlots(Material material)
    {
        MeshRenderer renderer = NewRenderer("Slots");
        renderer.sharedMaterials = new Material[0];
        string r = (renderer.sharedMaterial == null) + " " + renderer.sharedMaterials.Length + " ";
        renderer.sharedMaterial = material;
        r += renderer.sharedMaterials.Length + " " + (renderer.sharedMaterial == material) + " ";
        renderer.sharedMaterials = new Material[] { null, material, null };
        Material[] slots = renderer.sharedMaterials;
        r += slots.Length + " " + (slots[0] == null) + " " + (slots[1] == material) + " ";
        try { renderer.materials = null; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        r += renderer.sharedMaterials.Length + " ";
        OrlimEngine.Object.DestroyImmediate(renderer.gameObject);
        // The array is looked at before the receiver.
        try { renderer.sharedMaterials = null; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { renderer.sharedMaterials = new Material[0]; r += "quiet"; } catch (Exception e) { r += Describe(e); }
        return r;
    }

    public static string ShadowViews()
    {
        MeshRenderer renderer = NewRenderer("Shadows");
        renderer.shadowCastingMode = ShadowCastingMode.TwoSided;
        string r = renderer.castShadows + " ";
        renderer.castShadows = true;
        r += renderer.shadowCastingMode + " ";
        renderer.castShadows = false;
        r += renderer.shadowCastingMode + " " + renderer.castShadows + " ";
        renderer.useLightProbes = true;
        renderer.receiveShadows = false;
        r += renderer.useLightProbes + " " + renderer.receiveShadows + " ";
        renderer.probeAnchor = renderer.transform;
        r += (renderer.probeAnchor == renderer.transform) + " ";
        renderer.probeAnchor = null;
        r += (renderer.probeAnchor == null);
        OrlimEngine.Object.DestroyImmediate(renderer.gameObject);
        return r;
    }

    public static string DeadRendererRaises()
    {
        MeshRenderer renderer = NewRenderer("Dead");
        OrlimEngine.Object.DestroyImmediate(renderer.gameObject);
        string r = "";
        try { int order = renderer.sortingOrder; r += "quiet" + order + " "; } catch (Exception e) { r += Describe(e) + " "; }
        try { renderer.lightmapIndex = 3; r += "quiet"; } catch (Exception e) { r += Describe(e); }
        return r;
    }

    public static string ProbeListKeepsItsArray()
    {
        MeshRenderer renderer = NewRenderer("Probed");
        List<ReflectionProbeBlendInfo> probes = new List<ReflectionProbeBlendInfo>(8);
        probes.Add(new ReflectionProbeBlendInfo());
        renderer.GetClosestReflectionProbes(probes);
        string r = probes.Count + " " + probes.Capacity;
        OrlimEngine.Object.DestroyImmediate(renderer.gameObject);
        return r;
    }

    public static LineRenderer NewLine(int count)
    {
        LineRenderer line = new GameObject("Line").AddComponent<LineRenderer>();
        line.SetVertexCount(4);
        line.SetPosition(1, new Vector3(1, 2, 3));
        line.SetPosition(4, new Vector3(9, 9, 9));
        line.SetColors(new Color(1.5f, 0.5f, -1, 0.25f), new Color(0, 1, 0.2f, 1));
        line.SetWidth(0.5f, 2);
        line.SetVertexCount(count);
        return line;
    }

    public static string TrailAndSkinnedSettings()
    {
        GameObject owner = new GameObject("Settings");
        TrailRenderer trail = owner.AddComponent<TrailRenderer>();
        trail.time = 3; trail.startWidth = 0.25f; trail.endWidth = 4; trail.autodestruct = true;
        string r = trail.time + " " + trail.startWidth + " " + trail.endWidth + " " + trail.autodestruct + " ";
        SkinnedMeshRenderer skinned = new GameObject("Skinned").AddComponent<SkinnedMeshRenderer>();
        skinned.bones = new Transform[] { owner.transform, null };
        Transform[] bones = skinned.bones;
        r += bones.Length + " " + (bones[0] == owner.transform) + " " + (bones[1] == null) + " ";
        skinned.bones = null;
        r += skinned.bones.Length + " ";
        skinned.rootBone = owner.transform;
        r += (skinned.rootBone == owner.transform) + " " + skinned.GetBlendShapeWeight(-1) + " ";
        skinned.SetBlendShapeWeight(5, 1);
        try { skinned.BakeMesh(null); r += "quiet"; } catch (Exception e) { r += Describe(e); }
        OrlimEngine.Object.DestroyImmediate(skinned.gameObject);
        OrlimEngine.Object.DestroyImmediate(owner);
        return r;
    }

    static object CallBatching(string name, params object[] arguments)
    {
        MethodInfo method = typeof(StaticBatchingUtility).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
        return method.Invoke(null, arguments);
    }

    static Array Instances(string typeName, int count)
    {
        return Array.CreateInstance(typeof(StaticBatchingUtility).GetNestedType(typeName, BindingFlags.NonPublic), count);
    }

    static void SetField(Array array, int index, string field, object value)
    {
        object element = array.GetValue(index);
        element.GetType().GetField(field).SetValue(element, value);
        array.SetValue(element, index);
    }

    static Mesh Triangle()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
        mesh.triangles = new int[] { 0, 1, 2 };
        return mesh;
    }

    // Two triangles batched: the vertex step makes the mesh, the index step gives it one
    // sub-mesh per instance, each shifted by its vertex offset.
    public static Mesh CombineTwoTriangles(int secondVertexOffset)
    {
        Mesh a = Triangle();
        Mesh b = Triangle();
        Array meshes = Instances("MeshInstance", 2);
        Array submeshes = Instances("SubMeshInstance", 2);
        Mesh[] sources = { a, b };
        for (int i = 0; i < 2; ++i)
        {
            SetField(meshes, i, "meshInstanceID", sources[i].GetInstanceID());
            SetField(meshes, i, "transform", Matrix4x4.identity);
            SetField(meshes, i, "lightmapScaleOffset", new Vector4(1, 1, 0, 0));
            SetField(meshes, i, "realtimeLightmapScaleOffset", new Vector4(1, 1, 0, 0));
            SetField(submeshes, i, "meshInstanceID", sources[i].GetInstanceID());
            SetField(submeshes, i, "transform", Matrix4x4.identity);
        }
        SetField(submeshes, 1, "vertexOffset", secondVertexOffset);
        Mesh combined = (Mesh)CallBatching("InternalCombineVertices", meshes, "Batch");
        CallBatching("InternalCombineIndices", submeshes, combined);
        OrlimEngine.Object.DestroyImmediate(a);
        OrlimEngine.Object.DestroyImmediate(b);
        return combined;
    }

    public static string CombineIndicesRefusesAMissingMesh()
    {
        Array submeshes = Instances("SubMeshInstance", 1);
        string r = "";
        try { CallBatching("InternalCombineIndices", submeshes, null); r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        Mesh dead = Triangle();
        OrlimEngine.Object.DestroyImmediate(dead);
        try { CallBatching("InternalCombineIndices", submeshes, dead); r += "quiet"; } catch (Exception e) { r += Describe(e); }
        return r;
    }
}
