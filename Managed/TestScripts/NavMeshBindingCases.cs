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

    static NavMeshAgent MakeAgent(string name, Vector3 position)
    {
        GameObject go = new GameObject(name);
        go.transform.position = position;
        return go.AddComponent<NavMeshAgent>();
    }

    public static string AgentSettingsOffTheMesh()
    {
        NavMeshAgent a = MakeAgent("Agent", new Vector3(1, 0, 1));
        a.areaMask = 5;
        string r = a.walkableMask + " " + a.isOnNavMesh;
        bool rotation = a.updateRotation;
        a.updatePosition = false;
        r += " " + a.updatePosition + " " + (a.updateRotation == rotation);
        a.speed = -3;
        a.avoidancePriority = 150;
        a.obstacleAvoidanceType = ObstacleAvoidanceType.GoodQualityObstacleAvoidance;
        r += " " + a.speed + " " + a.avoidancePriority + " " + a.obstacleAvoidanceType;
        r += " " + a.SetDestination(new Vector3(2, 0, 2)) + " " + a.remainingDistance + " " + a.GetAreaCost(40);
        OrlimEngine.Object.DestroyImmediate(a.gameObject);
        return r;
    }

    static string Raised(Action call)
    {
        try { call(); return "none"; }
        catch (Exception e) { return Describe(e); }
    }

    public static string AgentPathArgumentsComeFirst()
    {
        NavMeshAgent none = null;
        NavMeshAgent a = MakeAgent("Agent", new Vector3(1, 0, 1));
        NavMeshAgent destroyed = MakeAgent("Destroyed", new Vector3(1, 0, 1));
        OrlimEngine.Object.DestroyImmediate(destroyed.gameObject);
        NavMeshPath gone = new NavMeshPath();
        typeof(NavMeshPath).GetMethod("DestroyNavMeshPath", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).Invoke(gone, null);
        string r = Raised(() => none.SetPath(null)).Split(':')[0] + " " + Raised(() => none.CopyPathTo(null)).Split(':')[0]
            + " | " + Raised(() => destroyed.SetPath(null)) + " | " + Raised(() => destroyed.CopyPathTo(null))
            + " | " + Raised(() => destroyed.SetPath(new NavMeshPath()))
            + " | " + Raised(() => a.SetPath(gone)) + " | " + Raised(() => a.CopyPathTo(gone));
        OrlimEngine.Object.DestroyImmediate(a.gameObject);
        return r;
    }

    // An agent on the loaded quad tile (0..4 on x and z): paths, the path property and link data.
    public static string AgentOnTheMesh()
    {
        NavMeshAgent a = MakeAgent("Agent", new Vector3(1, 0, 1));
        NavMeshPath path = new NavMeshPath();
        string r = a.isOnNavMesh + " " + a.CalculatePath(new Vector3(3, 0, 3), path) + " " + path.status + " " + path.corners.Length;
        r += " " + a.SetPath(path) + " " + a.hasPath + " " + a.path.corners.Length;
        NavMeshPath nowhere = new NavMeshPath();
        r += " " + a.CalculatePath(new Vector3(float.NaN, 0, 0), nowhere);
        a.SetAreaCost(3, 2.5f);
        r += " " + a.GetAreaCost(3).ToString("R") + " " + a.GetLayerCost(3).ToString("R") + " " + a.GetAreaCost(32);
        OffMeshLinkData current = a.currentOffMeshLinkData, next = a.nextOffMeshLinkData;
        r += " " + a.isOnOffMeshLink + " " + current.valid + " " + next.valid + " " + (current.offMeshLink == null);
        NavMeshHit hit;
        r += " " + a.FindClosestEdge(out hit) + " " + hit.distance.ToString("R");
        a.Stop();
        a.Resume();
        a.ResetPath();
        r += " " + a.hasPath;
        OrlimEngine.Object.DestroyImmediate(a.gameObject);
        return r;
    }

    // The link data's lookup: only link components come back.
    public static string LinkDataFindsOnlyLinks()
    {
        GameObject go = new GameObject("Link", typeof(OffMeshLink));
        OffMeshLink link = go.GetComponent<OffMeshLink>();
        System.Reflection.FieldInfo id = typeof(OffMeshLinkData).GetField("m_InstanceID", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
        object data = new OffMeshLinkData();
        string r = (((OffMeshLinkData)data).offMeshLink == null) + "";
        id.SetValue(data, link.GetInstanceID());
        r += " " + (((OffMeshLinkData)data).offMeshLink == link);
        id.SetValue(data, go.transform.GetInstanceID());
        r += " " + (((OffMeshLinkData)data).offMeshLink == null);
        id.SetValue(data, 123456789);
        r += " " + (((OffMeshLinkData)data).offMeshLink == null);
        OrlimEngine.Object.DestroyImmediate(go);
        return r;
    }

    // The benchmark's agent, standing on its loaded tile, and its timed loop.
    public static NavMeshAgent MakeBenchmarkAgent(int unused) { return MakeAgent("Benchmark agent", new Vector3(1, 0, 1)); }

    public static float AgentVelocities(NavMeshAgent agent, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += agent.velocity.x;
        return sum;
    }
}
