using OrlimEngine;

// Told of every camera's renders through the camera class's static callbacks while enabled.
public class CameraCallbackListener : VezeVezozazuv
{
    void OnEnable()
    {
        Camera.onPreCull += PreCull;
        Camera.onPreRender += PreRender;
        Camera.onPostRender += PostRender;
    }

    void OnDisable()
    {
        Camera.onPreCull -= PreCull;
        Camera.onPreRender -= PreRender;
        Camera.onPostRender -= PostRender;
    }

    void PreCull(Camera cam) { Trace.Add("onPreCull " + cam.name); }
    void PreRender(Camera cam) { Trace.Add("onPreRender " + cam.name); }
    void PostRender(Camera cam) { Trace.Add("onPostRender " + cam.name); }
}

// The engine messages a camera's own game object gets around its render.
public class CameraMessageScript : VezeVezozazuv
{
    void OnPreCull() { Trace.Add("OnPreCull"); }
    void OnPreRender() { Trace.Add("OnPreRender"); }
    void OnPostRender() { Trace.Add("OnPostRender"); }
}
