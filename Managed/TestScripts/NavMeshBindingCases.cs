using System;
using OrlimEngine;

// Script-side fixtures of the navigation binding tests: each makes the calls a
// script would and reports what came back, or which exception was thrown.
public static class NavMeshBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    public static string NewPath()
    {
        NavMeshPath path = new NavMeshPath();
        int written = path.GetCornersNonAlloc(new Vector3[4]);
        return (int)path.status + " " + path.corners.Length + " " + written;
    }

    public static string ClearedPath()
    {
        NavMeshPath path = new NavMeshPath();
        path.ClearCorners();
        return (int)path.status + " " + path.corners.Length;
    }

    public static string NonAllocIntoNothing()
    {
        try { new NavMeshPath().GetCornersNonAlloc(null); return "none"; }
        catch (Exception e) { return Describe(e); }
    }

    public static string Iterations()
    {
        string r = "";
        foreach (int n in new int[] { -5, 0, 100 }) { NavMesh.pathfindingIterationsPerFrame = n; r += NavMesh.pathfindingIterationsPerFrame + " "; }
        return r.Trim();
    }

    public static string PredictionTimes()
    {
        string r = "";
        foreach (float t in new float[] { float.NaN, -1.0f, 2.5f }) { NavMesh.avoidancePredictionTime = t; r += NavMesh.avoidancePredictionTime.ToString("R") + " "; }
        return r.Trim();
    }

    public static string QueriesWithoutAMesh()
    {
        NavMeshHit hit;
        bool sampled = NavMesh.SamplePosition(new Vector3(1, 2, 3), out hit, 10.0f, -1);
        bool found = NavMesh.CalculatePath(Vector3.zero, new Vector3(5, 0, 0), -1, new NavMeshPath());
        return sampled + " " + float.IsPositiveInfinity(hit.distance) + " " + hit.hit + " " + found;
    }

    public static string PathIntoNothing()
    {
        try { NavMesh.CalculatePath(Vector3.zero, Vector3.zero, -1, null); return "none"; }
        catch (Exception e) { return Describe(e); }
    }

    public static string ObstacleShape()
    {
        GameObject go = new GameObject("Obstacle", typeof(NavMeshObstacle));
        NavMeshObstacle o = go.GetComponent<NavMeshObstacle>();
        o.size = new Vector3(4, 2, 6);
        Vector3 size = o.size;
        string r = size.x + " " + size.y + " " + size.z + " " + o.radius + " " + o.height;
        o.shape = NavMeshObstacleShape.Box;
        o.carving = true;
        o.carvingMoveThreshold = 0.25f;
        r += " " + o.shape + " " + o.carving + " " + o.carvingMoveThreshold.ToString("R");
        OrlimEngine.Object.DestroyImmediate(go);
        return r;
    }

    public static string DestroyedObstacle()
    {
        GameObject go = new GameObject("Gone", typeof(NavMeshObstacle));
        NavMeshObstacle o = go.GetComponent<NavMeshObstacle>();
        OrlimEngine.Object.DestroyImmediate(go);
        try { o.radius = 3; return "none"; }
        catch (Exception e) { return Describe(e); }
    }

    public static string LinkEnds()
    {
        GameObject go = new GameObject("Link", typeof(OffMeshLink));
        GameObject end = new GameObject("End");
        OffMeshLink link = go.GetComponent<OffMeshLink>();
        string r = (link.startTransform == null) + " ";
        link.startTransform = end.transform;
        link.startTransform = end.transform;
        r += (link.startTransform == end.transform) + " " + (link.endTransform == null);
        link.area = 3;
        r += " " + link.navMeshLayer + " " + link.area;
        link.startTransform = null;
        r += " " + (link.startTransform == null);
        OrlimEngine.Object.DestroyImmediate(go);
        OrlimEngine.Object.DestroyImmediate(end);
        try { bool a = link.activated; return r + " " + a; }
        catch (Exception e) { return r + " " + Describe(e); }
    }
}
