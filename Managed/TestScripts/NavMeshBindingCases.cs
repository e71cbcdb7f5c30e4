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
}
