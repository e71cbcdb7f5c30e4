using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// What a game asks of the physics world through the screen and the collision switches:
// a perspective camera (60 degrees, at z -10, 64 x 64 into "reach.png", clearing to blue)
// sees a red cube "Near" 2 across at the origin and a green cube "Far" 4 across at
// (6, 3, 10); a ray from each named pixel goes through the physics world. Away from the
// view two balls drop onto a floor, the second told to ignore it. Lines to "reach.txt".
public class PhysicsReach : VezeVezozazuv
{
    static GameObject Cube(string name, Vector3 position, float size, Material material)
    {
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.name = name;
        cube.transform.position = position;
        cube.transform.localScale = new Vector3(size, size, size);
        cube.GetComponent<Renderer>().sharedMaterial = material;
        return cube;
    }

    static Material Paint(Color colour)
    {
        Material material = new Material(FlatColourShader.Tinted("Tinted"));
        material.SetColor("_Color", colour);
        return material;
    }

    static Rigidbody Ball(Vector3 position)
    {
        GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        ball.transform.position = position;
        return ball.AddComponent<Rigidbody>();
    }

    IEnumerator Start()
    {
        List<string> lines = new List<string>();
        Camera eye = TargetShot.MakeEye();
        eye.orthographic = false;
        eye.fieldOfView = 60;
        Cube("Near", new Vector3(0, 0, 0), 2, Paint(new Color(1, 0, 0, 1)));
        Cube("Far", new Vector3(6, 3, 10), 4, Paint(new Color(0, 1, 0, 1)));

        GameObject floor = GameObject.CreatePrimitive(PrimitiveType.Cube);
        floor.transform.position = new Vector3(100, 0, 0);
        floor.transform.localScale = new Vector3(20, 1, 20);
        Rigidbody resting = Ball(new Vector3(97, 3, 0));
        Rigidbody passing = Ball(new Vector3(103, 3, 0));
        Physics.IgnoreCollision(passing.GetComponent<Collider>(), floor.GetComponent<Collider>(), true);
        yield return new WaitForFixedUpdate();

        // Pixels from the bottom-left corner of the camera's target.
        int[,] pixels = { { 32, 32 }, { 29, 30 }, { 50, 41 }, { 5, 58 } };
        for (int i = 0; i < pixels.GetLength(0); ++i)
        {
            Ray ray = eye.ScreenPointToRay(new Vector3(pixels[i, 0], pixels[i, 1], 0));
            RaycastHit hit;
            bool hits = Physics.Raycast(ray, out hit, 100);
            lines.Add("ray " + pixels[i, 0] + "," + pixels[i, 1] + " " + (hits ? hit.collider.name + " " + hit.point.z.ToString("F1") : "none") +
                      " from " + ray.origin.z.ToString("F1"));
        }

        for (int step = 0; step < 100; ++step)
            yield return new WaitForFixedUpdate();
        lines.Add("resting " + resting.position.y.ToString("F1"));
        lines.Add("passing below " + (passing.position.y < -2));
        TargetShot.Render(eye, "reach");
        File.WriteAllLines(Application.dataPath + "/reach.txt", lines.ToArray());
        Application.Quit();
    }
}
