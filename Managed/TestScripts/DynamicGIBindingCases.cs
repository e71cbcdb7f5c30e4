using System;
using OrlimEngine;
using OrlimEngineInternal;

// Script-side fixtures of the realtime GI binding tests: each makes the calls a script
// would and reports what came back, or which exception was thrown.
public static class DynamicGIBindingCases
{
    static string Try(Action call)
    {
        try { call(); return "ok"; }
        catch (Exception e) { return e.GetType().Name; }
    }

    // The settings' two values, written and read back.
    public static string Settings()
    {
        DynamicGI.indirectScale = 2.5f;
        DynamicGI.updateThreshold = 0.125f;
        return DynamicGI.indirectScale + " " + DynamicGI.updateThreshold;
    }

    // The runtime's calls with null and destroyed receivers and the synchronous switch.
    public static string RuntimeCalls()
    {
        GameObject gone = new GameObject("Gone");
        MeshRenderer destroyed = gone.AddComponent<MeshRenderer>();
        OrlimEngine.Object.DestroyImmediate(gone);
        DynamicGI.synchronousMode = true;
        return string.Join(" ", new string[] {
            DynamicGI.synchronousMode.ToString(),
            Try(() => DynamicGI.UpdateMaterials((Renderer)null)),
            Try(() => DynamicGI.UpdateMaterials(destroyed)),
            Try(() => DynamicGI.UpdateMaterials((Terrain)null)),
            Try(() => DynamicGI.SetEmissive(null, new Color(1, 0, 0, 1))),
            Try(() => DynamicGI.UpdateEnvironment()),
        });
    }

    public static void StopSynchronous() { DynamicGI.synchronousMode = false; }

    // The overlay's cycle through play, pause, play again and stop, its texture type and
    // its steps.
    public static string OverlayCalls()
    {
        string r = "";
        GIDebugVisualisation.PlayCycleMode();
        r += GIDebugVisualisation.cycleMode + "/" + GIDebugVisualisation.pauseCycleMode;
        GIDebugVisualisation.PauseCycleMode();
        r += " " + GIDebugVisualisation.cycleMode + "/" + GIDebugVisualisation.pauseCycleMode;
        GIDebugVisualisation.PlayCycleMode();
        r += " " + GIDebugVisualisation.pauseCycleMode;
        GIDebugVisualisation.StopCycleMode();
        r += " " + GIDebugVisualisation.cycleMode + "/" + GIDebugVisualisation.pauseCycleMode;
        GIDebugVisualisation.texType = GITextureType.DirectionalOutput;
        r += " " + GIDebugVisualisation.texType;
        r += " " + Try(() => { GIDebugVisualisation.CycleSkipInstances(3); GIDebugVisualisation.CycleSkipSystems(-2); GIDebugVisualisation.ResetRuntimeInputTextures(); });
        return r;
    }
}
