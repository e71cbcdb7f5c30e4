using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// Components a script adds, used as a fresh one comes: a particle system added to a bare
// game object draws its particle through the renderer it brings ("added.png", the camera
// of TargetShot clearing to black); a mesh collider added beside a mesh filter, a plane
// and a quad made by the script each catch a sphere dropped on them and a ray cast down.
// Lines to "added.txt".
public class AddedComponents : VezeVezozazuv
{
    static readonly string kRedShader = FlatColourShader.Source("AddedRed", "1.0, 0.0, 0.0");

    List<string> m_Lines = new List<string>();
    string[] m_Floors = { "filter", "plane", "quad" };
    GameObject[] m_Spheres = new GameObject[3];

    static Mesh FloorMesh()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-2, 0, -2), new Vector3(-2, 0, 2), new Vector3(2, 0, 2), new Vector3(2, 0, -2) };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        return mesh;
    }

    GameObject MakeFloor(int which)
    {
        GameObject floor;
        if (which == 0)
        {
            floor = new GameObject("Floor filter");
            floor.AddComponent<MeshFilter>().sharedMesh = FloorMesh();
            MeshCollider added = floor.AddComponent<MeshCollider>();
            m_Lines.Add("collider mesh " + (added.sharedMesh != null));
        }
        else if (which == 1)
            floor = GameObject.CreatePrimitive(PrimitiveType.Plane);
        else
        {
            floor = GameObject.CreatePrimitive(PrimitiveType.Quad);
            // The quad faces -z: turned to face up.
            floor.transform.rotation = Quaternion.Euler(90, 0, 0);
        }
        floor.transform.position = new Vector3(100 + 20 * which, 0, 0);
        return floor;
    }

    IEnumerator Start()
    {
        for (int which = 0; which < 3; ++which)
        {
            MakeFloor(which);
            GameObject sphere = GameObject.CreatePrimitive(PrimitiveType.Sphere);
            sphere.transform.position = new Vector3(100 + 20 * which, 2, 0);
            sphere.AddComponent<Rigidbody>();
            m_Spheres[which] = sphere;
        }

        GameObject emitter = new GameObject("Emitter");
        ParticleSystem system = emitter.AddComponent<ParticleSystem>();
        ParticleSystemRenderer renderer = emitter.GetComponent<ParticleSystemRenderer>();
        m_Lines.Add("particle renderer " + (renderer != null));
        if (renderer != null)
            renderer.sharedMaterial = new Material(kRedShader);
        // One still particle at the origin, half a unit across.
        ParticleSystem.Particle particle = new ParticleSystem.Particle();
        particle.size = 0.5f;
        Color32 white;
        white.r = white.g = white.b = white.a = 255;
        particle.color = white;
        particle.lifetime = 100;
        particle.startLifetime = 100;
        system.gravityModifier = 0;
        system.Emit(particle);
        yield return null;
        yield return null;
        TargetShot.Render(MakeBlackEye(), "added");

        float start = Time.time;
        while (Time.time - start < 3)
            yield return null;
        for (int which = 0; which < 3; ++which)
        {
            float x = 100 + 20 * which;
            RaycastHit hit;
            // Beside the sphere, inside the smallest floor (the unit quad).
            bool hits = Physics.Raycast(new Vector3(x + 0.4f, 5, 0.4f), new Vector3(0, -1, 0), out hit, 10);
            m_Lines.Add("rest " + m_Floors[which] + " " + m_Spheres[which].transform.position.y.ToString("F2"));
            m_Lines.Add("ray " + m_Floors[which] + " " + (hits ? hit.point.y.ToString("F2") + " " + hit.collider.gameObject.name : "missed"));
        }
        File.WriteAllLines(Application.dataPath + "/added.txt", m_Lines.ToArray());
        Application.Quit();
    }

    static Camera MakeBlackEye()
    {
        Camera camera = TargetShot.MakeEye();
        camera.backgroundColor = new Color(0, 0, 0, 1);
        return camera;
    }
}
