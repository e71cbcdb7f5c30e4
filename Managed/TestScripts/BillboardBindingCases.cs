using System;
using OrlimEngine;

// Script-side fixtures of the billboard binding tests: each makes the calls a script
// would on the asset or renderer it is given and reports what came back, or which
// exception was thrown.
public static class BillboardBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    public static string Fields(BillboardAsset asset)
    {
        string r = asset.width + " " + asset.height + " " + asset.bottom + " " + asset.imageCount + " " + asset.vertexCount + " " + asset.indexCount;
        asset.width = 4;
        asset.bottom = -1;
        r += " " + asset.width + " " + asset.bottom + " " + (asset.material == null ? "no material" : asset.material.name);
        return r;
    }

    public static string PreviewMesh(BillboardAsset asset)
    {
        try { return PreviewMeshCalls(asset); } catch (Exception e) { return Describe(e) + e.StackTrace; }
    }

    static string PreviewMeshCalls(BillboardAsset asset)
    {
        Mesh mesh = new Mesh();
        asset.MakePreviewMesh(mesh);
        int[] triangles = mesh.triangles;
        Vector3[] normals = mesh.normals;
        Vector3[] vertices = mesh.vertices;
        string r = mesh.vertexCount + " " + triangles.Length + " " + triangles[6] + " " + normals[4].z + " " + normals[7].z + " " + normals[0].z
                   + " " + vertices[5].x + " " + vertices[5].y;
        Mesh render = new Mesh();
        asset.MakeRenderMesh(render);
        r += " " + render.vertexCount + " " + render.triangles.Length + " " + render.uv[2].x + " " + render.vertices[2].x + " " + render.colors32[3].a;
        OrlimEngine.Object.DestroyImmediate(render);
        try { asset.MakePreviewMesh(null); } catch (Exception e) { r += " " + Describe(e); }
        OrlimEngine.Object.DestroyImmediate(mesh);
        return r;
    }

    public static string RendererAsset(BillboardRenderer renderer, BillboardAsset asset)
    {
        string r = renderer.billboard == null ? "none" : "some";
        renderer.billboard = asset;
        r += " " + (renderer.billboard == asset ? "same" : "other");
        renderer.billboard = null;
        r += " " + (renderer.billboard == null ? "none" : "some");
        return r;
    }

    // The block made for a script's own billboard draw: what it held before goes, the asset's
    // size, the instance data and the camera's values come in; the checks' exceptions.
    public static string MaterialProperties(BillboardAsset asset, Camera camera)
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetVector("_Stale", new Vector4(9, 9, 9, 9));
        asset.MakeMaterialProperties(block, camera, 2.0f, 3.0f, 0.5f);
        Vector4 instance = block.GetVector("_InstanceData"), size = block.GetVector("_TreeSize0"), stale = block.GetVector("_Stale");
        string r = instance.x + "," + instance.y + "," + instance.z + "," + instance.w + " " + size.x + "," + size.y + "," + size.z + " " + stale.x;
        try { asset.MakeMaterialProperties(block, null, 1, 1, 0); r += " quiet"; }
        catch (System.Exception e) { r += " " + e.GetType().Name; }
        try { asset.MakeMaterialProperties(null, camera, 1, 1, 0); r += " quiet"; }
        catch (System.Exception e) { r += " " + e.GetType().Name + ":" + e.Message; }
        return r;
    }
}
