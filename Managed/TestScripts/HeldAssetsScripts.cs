using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// A texture, a material and a mesh made at run time for each way a script holds objects,
// each set named after its way and coloured its own. The script survives the load of the
// next scene; after the load and a clean-up it reads each set back and draws it (one quad
// per way, in a row) into "held.png" (the first seven ways; the last three are read back
// only); then it lets go of everything, cleans up again and counts what is left of each
// set. Its lines go to "held.txt".
public class HeldAssets : VezeVezozazuv
{
    public static readonly string[] Ways = { "static", "private", "list", "dictionary", "coroutine", "array", "serialized", "volatile static", "static struct", "generic static" };
    const int kDrawnWays = 7;

    const string kShader =
        "Shader \"Test/HeldTexture\" {\n" +
        "Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n" +
        "SubShader { Pass { Cull Off\n" +
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
        "varying vec2 v_UV;\n" +
        "#ifdef VERTEX\n" +
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n" +
        "#endif\n" +
        "#ifdef FRAGMENT\n" +
        "uniform sampler2D _MainTex;\n" +
        "void main() { gl_FragColor = vec4(texture2D(_MainTex, v_UV).rgb, 1.0); }\n" +
        "#endif\n" +
        "\" } } } } }\n";

    static Texture2D s_Texture;
    static Material s_Material;
    static Mesh s_Mesh;
    static volatile Texture2D s_VolatileTexture;
    static volatile Material s_VolatileMaterial;
    static volatile Mesh s_VolatileMesh;
    struct Triple
    {
        public Texture2D texture;
        public Material material;
        public Mesh mesh;
    }
    static Triple s_Triple;
    static class GenericHolder<T>
    {
        public static List<T> held = new List<T>();
    }
    Texture2D m_Texture;
    Material m_Material;
    Mesh m_Mesh;
    List<Object> m_List = new List<Object>();
    Dictionary<string, Object> m_Dictionary = new Dictionary<string, Object>();
    Object[] m_Array;
    public Texture2D serializedTexture;
    public Material serializedMaterial;
    public Mesh serializedMesh;

    // The coroutine's set lives in its locals only; it reports them while asked to.
    static bool s_LetGo;
    static int s_CoroutineLooks;
    static Object[] s_CoroutineAnswer;

    List<string> m_Lines = new List<string>();

    // Colour i of the row: every mix of full red, green and blue but black.
    static Color ColourOf(int way)
    {
        int bits = way + 1;
        return new Color((bits & 1) != 0 ? 1 : 0, (bits & 2) != 0 ? 1 : 0, (bits & 4) != 0 ? 1 : 0, 1);
    }

    public static Object[] MakeSet(int way)
    {
        string name = "Held " + Ways[way];
        Texture2D texture = new Texture2D(2, 2, TextureFormat.RGBA32, false);
        Color[] pixels = new Color[4];
        for (int i = 0; i < 4; ++i)
            pixels[i] = ColourOf(way);
        texture.SetPixels(pixels);
        texture.Apply();
        texture.name = name;
        Material material = new Material(kShader);
        material.name = name;
        // Quad of the way's column: seven columns across the camera's two units.
        float left = -1 + way * 2f / 7 + 0.05f, right = -1 + (way + 1) * 2f / 7 - 0.05f;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(left, -0.5f, 0), new Vector3(right, -0.5f, 0), new Vector3(right, 0.5f, 0), new Vector3(left, 0.5f, 0) };
        mesh.uv = new Vector2[] { new Vector2(0.25f, 0.25f), new Vector2(0.75f, 0.25f), new Vector2(0.75f, 0.75f), new Vector2(0.25f, 0.75f) };
        mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        mesh.name = name;
        return new Object[] { texture, material, mesh };
    }

    IEnumerator Hold()
    {
        Object[] made = MakeSet(4);
        Texture2D texture = (Texture2D)made[0];
        Material material = (Material)made[1];
        Mesh mesh = (Mesh)made[2];
        made = null;
        while (!s_LetGo)
        {
            if (s_CoroutineLooks > 0)
            {
                --s_CoroutineLooks;
                s_CoroutineAnswer = new Object[] { texture, material, mesh };
            }
            yield return null;
        }
    }

    Object[] SetOf(int way)
    {
        switch (way)
        {
            case 0: return new Object[] { s_Texture, s_Material, s_Mesh };
            case 1: return new Object[] { m_Texture, m_Material, m_Mesh };
            case 2: return m_List.ToArray();
            case 3: return new Object[] { m_Dictionary["texture"], m_Dictionary["material"], m_Dictionary["mesh"] };
            case 5: return (Object[])m_Array.Clone();
            case 6: return new Object[] { serializedTexture, serializedMaterial, serializedMesh };
            case 7: return new Object[] { s_VolatileTexture, s_VolatileMaterial, s_VolatileMesh };
            case 8: return new Object[] { s_Triple.texture, s_Triple.material, s_Triple.mesh };
            case 9: return GenericHolder<Object>.held.ToArray();
        }
        return null;
    }

    IEnumerator Start()
    {
        DontDestroyOnLoad(gameObject);
        Object[] set = MakeSet(0);
        s_Texture = (Texture2D)set[0]; s_Material = (Material)set[1]; s_Mesh = (Mesh)set[2];
        set = MakeSet(1);
        m_Texture = (Texture2D)set[0]; m_Material = (Material)set[1]; m_Mesh = (Mesh)set[2];
        m_List.AddRange(MakeSet(2));
        set = MakeSet(3);
        m_Dictionary["texture"] = set[0]; m_Dictionary["material"] = set[1]; m_Dictionary["mesh"] = set[2];
        m_Array = MakeSet(5);
        set = MakeSet(6);
        serializedTexture = (Texture2D)set[0]; serializedMaterial = (Material)set[1]; serializedMesh = (Mesh)set[2];
        set = MakeSet(7);
        s_VolatileTexture = (Texture2D)set[0]; s_VolatileMaterial = (Material)set[1]; s_VolatileMesh = (Mesh)set[2];
        set = MakeSet(8);
        s_Triple.texture = (Texture2D)set[0]; s_Triple.material = (Material)set[1]; s_Triple.mesh = (Mesh)set[2];
        GenericHolder<Object>.held.AddRange(MakeSet(9));
        set = null;
        StartCoroutine(Hold());
        yield return null;

        Application.LoadLevel(1);
        while (Application.loadedLevel != 1)
            yield return null;
        yield return Resources.UnloadUnusedAssets();
        yield return null;

        s_CoroutineLooks = 1;
        yield return StartCoroutine(DrawWhenAnswered());

        s_Texture = null; s_Material = null; s_Mesh = null;
        m_Texture = null; m_Material = null; m_Mesh = null;
        m_List.Clear();
        m_Dictionary.Clear();
        m_Array = null;
        serializedTexture = null; serializedMaterial = null; serializedMesh = null;
        s_VolatileTexture = null; s_VolatileMaterial = null; s_VolatileMesh = null;
        s_Triple = new Triple();
        GenericHolder<Object>.held.Clear();
        s_LetGo = true;
        yield return null;
        yield return null;
        yield return Resources.UnloadUnusedAssets();
        yield return null;
        CountLeft();
        File.WriteAllLines(Application.dataPath + "/held.txt", m_Lines.ToArray());
        Application.Quit();
    }

    // The holding coroutine answers on its next step.
    IEnumerator DrawWhenAnswered()
    {
        while (s_CoroutineAnswer == null)
            yield return null;
        Camera camera = TargetShot.MakeEye();
        camera.backgroundColor = new Color(0, 0, 0, 1);
        List<GameObject> drawn = new List<GameObject>();
        for (int way = 0; way < Ways.Length; ++way)
        {
            Object[] set = way == 4 ? s_CoroutineAnswer : SetOf(way);
            Texture2D texture = set[0] as Texture2D;
            Material material = set[1] as Material;
            Mesh mesh = set[2] as Mesh;
            string line = "alive " + Ways[way] + " texture " + (texture != null) + " material " + (material != null) + " mesh " + (mesh != null);
            if (texture != null)
            {
                Color pixel = texture.GetPixels()[0];
                line += " pixel " + pixel.r + "," + pixel.g + "," + pixel.b;
            }
            if (mesh != null)
                line += " vertices " + mesh.vertexCount;
            m_Lines.Add(line);
            if (way >= kDrawnWays || texture == null || material == null || mesh == null)
                continue;
            material.mainTexture = texture;
            GameObject quad = new GameObject("Quad " + Ways[way]);
            quad.AddComponent<MeshFilter>().sharedMesh = mesh;
            quad.AddComponent<MeshRenderer>().sharedMaterial = material;
            drawn.Add(quad);
        }
        s_CoroutineAnswer = null;
        TargetShot.Render(camera, "held");
        // Nothing of the scene may hold the sets once the script lets go.
        foreach (GameObject quad in drawn)
            DestroyImmediate(quad);
        DestroyImmediate(camera.gameObject);
    }

    void CountLeft()
    {
        int[] left = new int[Ways.Length];
        foreach (System.Type type in new System.Type[] { typeof(Texture2D), typeof(Material), typeof(Mesh) })
            foreach (Object found in Resources.FindObjectsOfTypeAll(type))
                for (int way = 0; way < Ways.Length; ++way)
                    if (found.name == "Held " + Ways[way])
                        ++left[way];
        for (int way = 0; way < Ways.Length; ++way)
            m_Lines.Add("left " + Ways[way] + " " + left[way]);
    }
}

// The clean-up benchmark's holder: plain managed objects in a list, one in a hundred
// holding a mesh made at run time.
public class HeldObjectsHolder : VezeVezozazuv
{
    class Node
    {
        public object payload;
        public Node previous;
    }

    List<Node> m_Held = new List<Node>();

    public void Hold(int count)
    {
        m_Held.Clear();
        Node previous = null;
        for (int i = 0; i < count; ++i)
        {
            Node node = new Node();
            node.previous = previous;
            if (i % 100 == 0)
                node.payload = new Mesh();
            m_Held.Add(node);
            previous = node;
        }
    }

    public void LetGo() { m_Held.Clear(); }
}
