using System.IO;
using OrlimEngine;

// A quad made from inside another camera's culling, as a mirror script does before it
// renders its own camera there: the mirror quad (green, bottom left), seen by the eye of
// TargetShot (which renders every frame), makes a red quad at the top right in its first
// OnWillRenderObject and then renders a helper camera of its own. The quad made there must
// show in the eye's later pictures: "nestedspawn.png" three frames later, and
// "nestedspawn-after.png" ten frames later still.
public class NestedRenderMirror : VezeVezozazuv
{
    public Camera helper;
    public bool spawned;

    void OnWillRenderObject()
    {
        if (spawned || Camera.current == null || Camera.current.name != "Eye")
            return;
        spawned = true;
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.name = "Spawned";
        quad.transform.position = new Vector3(0.5f, 0.5f, 0);
        quad.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
        quad.GetComponent<Renderer>().sharedMaterial = new Material(FlatColourShader.Source("Spawned", "1.0, 0.0, 0.0"));
        helper.Render();
    }
}

public class NestedRenderSpawn : VezeVezozazuv
{
    Camera m_Eye;
    NestedRenderMirror m_Mirror;
    int m_FramesAfter;

    void Start()
    {
        m_Eye = TargetShot.MakeEye();
        GameObject helperObject = new GameObject("Helper");
        helperObject.transform.position = new Vector3(0, 0, -10);
        Camera helper = helperObject.AddComponent<Camera>();
        helper.orthographic = true;
        helper.orthographicSize = 1;
        helper.targetTexture = new RenderTexture(32, 32, 24);
        helper.enabled = false;
        GameObject mirror = GameObject.CreatePrimitive(PrimitiveType.Quad);
        mirror.name = "Mirror";
        mirror.transform.position = new Vector3(-0.5f, -0.5f, 0);
        mirror.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
        mirror.GetComponent<Renderer>().sharedMaterial = new Material(FlatColourShader.Source("Mirror", "0.0, 1.0, 0.0"));
        m_Mirror = mirror.AddComponent<NestedRenderMirror>();
        m_Mirror.helper = helper;
    }

    void Update()
    {
        if (!m_Mirror.spawned)
        {
            if (Time.frameCount > 200)
            {
                File.WriteAllText(Application.dataPath + "/nestedspawn.txt", "the mirror was never culled\n");
                Application.Quit();
            }
            return;
        }
        ++m_FramesAfter;
        if (m_FramesAfter == 3)
            TargetShot.Render(m_Eye, "nestedspawn");
        if (m_FramesAfter == 13)
        {
            TargetShot.Render(m_Eye, "nestedspawn-after");
            File.WriteAllText(Application.dataPath + "/nestedspawn.txt", "spawned True\n");
            Application.Quit();
        }
    }
}
