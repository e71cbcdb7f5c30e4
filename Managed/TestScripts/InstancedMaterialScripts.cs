using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// A renderer's own material, as a game asks for it with renderer.material to tint one
// object: two quads share the material "Paint" (red); the left one's own material turns
// green and the right one stays red ("instanced.png", through the camera of TargetShot,
// clearing to blue). What the script sees of the copies goes to "instanced.txt".
public class InstancedMaterials : VezeVezozazuv
{
    static Renderer Quad(float x, float y)
    {
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.transform.position = new Vector3(x, y, 0);
        quad.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
        return quad.GetComponent<Renderer>();
    }

    IEnumerator Start()
    {
        List<string> lines = new List<string>();
        Camera eye = TargetShot.MakeEye();
        Material paint = new Material(FlatColourShader.Tinted("Tinted"));
        paint.name = "Paint";
        paint.SetColor("_Color", new Color(1, 0, 0, 1));
        Renderer left = Quad(-0.5f, -0.5f);
        Renderer right = Quad(0.5f, -0.5f);
        left.sharedMaterial = paint;
        right.sharedMaterial = paint;

        Material own = left.material;
        own.SetColor("_Color", new Color(0, 1, 0, 1));
        lines.Add("own " + own.name + " " + (own != paint));
        lines.Add("again " + (left.material == own) + " " + left.material.name);
        lines.Add("slot " + (left.sharedMaterial == own));
        lines.Add("right " + (right.sharedMaterial == paint));
        lines.Add("paint " + paint.GetColor("_Color").g.ToString("F1"));

        // Each slot of a renderer becomes its own copy, the first one being its material.
        Renderer two = Quad(0, 0.5f);
        two.sharedMaterials = new Material[] { paint, paint };
        Material[] copies = two.materials;
        lines.Add("two " + copies.Length + " " + copies[0].name + " " + copies[1].name + " " + (copies[0] != copies[1]) + " " +
                  (two.material == copies[0]) + " " + (two.sharedMaterials[1] == copies[1]));

        for (int frame = 0; frame < 2; ++frame)
            yield return null;
        TargetShot.Render(eye, "instanced");
        File.WriteAllLines(Application.dataPath + "/instanced.txt", lines.ToArray());
        Application.Quit();
    }
}
