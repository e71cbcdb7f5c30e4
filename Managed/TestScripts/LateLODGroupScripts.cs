using System.Collections;
using OrlimEngine;

// LOD groups made while the game plays, after the camera has drawn, as a game instantiates
// them: each is judged by its own level heights like the one that was there before the
// first frame. Through the camera of TargetShot (clearing to blue, two units high), three
// quads 0.8 across, each its own group with one level: "Early" (yellow, top, made before
// the first frame, level down to 0.1), "Near" (red, bottom left, made later, down to 0.1:
// drawn) and "Far" (green, bottom right, made later, down to 0.9: too small on screen, so
// culled), after 300 more out of view. Then "Early" goes and a fourth, "Last" (white, top, down to 0.1), comes. The
// picture "lodlate.png" is taken after the first additions, "lodlate-after.png" after the
// second.
public class LateLODGroups : VezeVezozazuv
{
    static GameObject Group(string name, float x, float y, string rgb, float height)
    {
        return Group(name, x, y, new Material(FlatColourShader.Source(name, rgb)), height);
    }

    static GameObject Group(string name, float x, float y, Material material, float height)
    {
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.name = name;
        quad.transform.position = new Vector3(x, y, 0);
        quad.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
        Renderer renderer = quad.GetComponent<Renderer>();
        renderer.sharedMaterial = material;
        LODGroup group = quad.AddComponent<LODGroup>();
        group.localReferencePoint = Vector3.zero;
        group.size = 1;
        group.SetLODs(new LOD[] { new LOD(height, new Renderer[] { renderer }) });
        return quad;
    }

    IEnumerator Start()
    {
        Camera eye = TargetShot.MakeEye();
        GameObject early = Group("Early", 0, 0.5f, "1.0, 1.0, 0.0", 0.1f);
        for (int frame = 0; frame < 3; ++frame)
            yield return null;
        // Many more out of view first, as a game spawns them: the camera's tables grow far past
        // what they had room for. They share one material, as a spawned prefab's copies do.
        Material crowdMaterial = new Material(FlatColourShader.Source("Crowd", "1.0, 0.0, 1.0"));
        for (int crowd = 0; crowd < 300; ++crowd)
            Group("Crowd", 100 + crowd, 0, crowdMaterial, 0.1f);
        Group("Near", -0.5f, -0.5f, "1.0, 0.0, 0.0", 0.1f);
        Group("Far", 0.5f, -0.5f, "0.0, 1.0, 0.0", 0.9f);
        for (int frame = 0; frame < 3; ++frame)
            yield return null;
        TargetShot.Render(eye, "lodlate");
        Destroy(early);
        yield return null;
        Group("Last", 0, 0.5f, "1.0, 1.0, 1.0", 0.1f);
        for (int frame = 0; frame < 3; ++frame)
            yield return null;
        TargetShot.Render(eye, "lodlate-after");
        Application.Quit();
    }
}
