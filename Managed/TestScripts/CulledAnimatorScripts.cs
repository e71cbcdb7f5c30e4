using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// An Animator that culls completely, over a quad on its animated child "Arm" (the scene's
// clip moves the arm from x 0 to 1 over ten seconds): it animates while the camera sees the
// quad, stands still while the camera looks elsewhere, and animates again once the quad is
// seen again. What the arm did at each stage goes to "culled.txt".
public class CulledAnimator : VezeVezozazuv
{
    IEnumerator Start()
    {
        List<string> lines = new List<string>();
        GameObject root = GameObject.Find("Root");
        Transform arm = root.transform.GetChild(0);
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        arm.gameObject.AddComponent<MeshFilter>().sharedMesh = quad.GetComponent<MeshFilter>().sharedMesh;
        arm.gameObject.AddComponent<MeshRenderer>().sharedMaterial = new Material(FlatColourShader.Source("CulledArm", "1.0, 1.0, 1.0"));
        Destroy(quad);
        Animator animator = root.GetComponent<Animator>();
        animator.cullingMode = AnimatorCullingMode.CullCompletely;
        Camera eye = TargetShot.MakeEye();

        float start = Time.time;
        while (Time.time - start < 0.2f)
            yield return null;
        lines.Add("seen " + (arm.localPosition.x > 0.005f));

        eye.transform.position = new Vector3(100, 0, -10);
        yield return null;
        yield return null;
        float away = arm.localPosition.x;
        start = Time.time;
        while (Time.time - start < 0.3f)
            yield return null;
        lines.Add("away " + (Mathf.Abs(arm.localPosition.x - away) < 1e-5f));

        eye.transform.position = new Vector3(0, 0, -10);
        start = Time.time;
        while (Time.time - start < 0.2f)
            yield return null;
        lines.Add("back " + (arm.localPosition.x > away + 0.01f));

        File.WriteAllLines(Application.dataPath + "/culled.txt", lines.ToArray());
        Application.Quit();
    }
}
