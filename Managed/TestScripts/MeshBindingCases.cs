using System;
using OrlimEngine;

// Script-side fixtures of the mesh binding tests: each makes the calls a script would
// and reports what came back, or which exception was thrown.
public static class MeshBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    static Mesh Triangle()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
        mesh.triangles = new int[] { 0, 1, 2 };
        return mesh;
    }

    public static string Channels()
    {
        Mesh mesh = Triangle();
        mesh.normals = new Vector3[] { new Vector3(0, 0, 1), new Vector3(0, 0, 1), new Vector3(0, 0, 1) };
        mesh.uv2 = new Vector2[] { new Vector2(0.5f, 0.25f), new Vector2(1, 1), new Vector2(0, 0) };
        string r = mesh.vertexCount + " " + mesh.vertices[1].x + " " + mesh.normals.Length + " " + mesh.normals[2].z + " " + mesh.uv2[0].y + " " + mesh.uv.Length;
        mesh.normals = null;
        r += " " + mesh.normals.Length + " " + mesh.triangles.Length + " " + mesh.GetTopology(0);
        OrlimEngine.Object.DestroyImmediate(mesh);
        return r;
    }

    public static string RefusedTrianglesKeepTheSubMeshes()
    {
        Mesh mesh = Triangle();
        mesh.subMeshCount = 2;
        mesh.SetTriangles(new int[] { 2, 1, 0 }, 1);
        mesh.triangles = new int[] { 0, 1, 2, 0, 1, 2, 0 };
        string r = mesh.subMeshCount + " ";
        mesh.triangles = new int[] { 0, 1, 7 };
        r += mesh.subMeshCount + " " + mesh.GetTriangles(1).Length + " ";
        mesh.triangles = new int[] { 2, 0, 1 };
        r += mesh.subMeshCount + " " + mesh.triangles[0];
        OrlimEngine.Object.DestroyImmediate(mesh);
        return r;
    }

    public static string TopologyAndSubMeshCountChecks()
    {
        Mesh mesh = Triangle();
        string r = (int)mesh.GetTopology(1) + " " + (int)mesh.GetTopology(-1) + " ";
        OrlimEngine.Object.DestroyImmediate(mesh);
        try { mesh.subMeshCount = -1; r += "quiet "; } catch (Exception e) { r += Describe(e) + " "; }
        try { mesh.GetBlendShapeName(-1); r += "none"; } catch (Exception e) { r += e.GetType().Name; }
        try { mesh.GetBlendShapeName(0); r += " none"; } catch (Exception e) { r += " " + e.GetType().Name; }
        return r;
    }

    public static string UnreadableMeshesGiveEmptyArrays()
    {
        Mesh mesh = Triangle();
        mesh.name = "Locked";
        mesh.UploadMeshData(true);
        string r = mesh.isReadable + " " + mesh.vertices.Length + " " + mesh.colors32.Length + " " + mesh.vertexCount;
        OrlimEngine.Object.DestroyImmediate(mesh);
        return r;
    }

    public static string CombineRefusesTheTargetAmongItsInputs()
    {
        Mesh a = Triangle();
        Mesh target = Triangle();
        CombineInstance[] combine = new CombineInstance[2];
        combine[0].mesh = a;
        combine[0].transform = Matrix4x4.identity;
        combine[1].mesh = target;
        combine[1].transform = Matrix4x4.identity;
        target.CombineMeshes(combine, true, true);
        string r = target.vertexCount + " " + (combine[0].mesh == a) + " ";
        CombineInstance[] one = new CombineInstance[] { combine[0], combine[0] };
        target.CombineMeshes(one, true, true);
        r += target.vertexCount + " " + target.subMeshCount;
        OrlimEngine.Object.DestroyImmediate(a);
        OrlimEngine.Object.DestroyImmediate(target);
        return r;
    }

    public static string FilterMeshes()
    {
        GameObject go = new GameObject("Filtered", typeof(MeshFilter));
        MeshFilter filter = go.GetComponent<MeshFilter>();
        Mesh shared = Triangle();
        shared.name = "Shared";
        filter.sharedMesh = shared;
        string r = (filter.sharedMesh == shared) + " ";
        Mesh own = filter.mesh;
        r += (own != shared) + " " + own.name + " " + (filter.sharedMesh == own) + " " + own.vertexCount;
        OrlimEngine.Object.DestroyImmediate(go);
        OrlimEngine.Object.DestroyImmediate(own);
        OrlimEngine.Object.DestroyImmediate(shared);
        return r;
    }

    public static string BoneWeightsAndBindPoses()
    {
        Mesh mesh = Triangle();
        BoneWeight w = new BoneWeight();
        w.m_Weight0 = 1.0f;
        w.m_BoneIndex0 = 1;
        mesh.boneWeights = new BoneWeight[] { w, w, w };
        mesh.bindposes = new Matrix4x4[] { Matrix4x4.identity, Matrix4x4.identity };
        string r = mesh.boneWeights.Length + " " + mesh.boneWeights[2].m_BoneIndex0 + " " + mesh.bindposes.Length + " " + mesh.blendShapeCount + " " + mesh.GetBlendShapeIndex("x");
        OrlimEngine.Object.DestroyImmediate(mesh);
        return r;
    }
}
