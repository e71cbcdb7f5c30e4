using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// Reads back the stored slider, lets its motor run it for one second of game time, then
// clones the rig of 2D joints: each cloned joint must hold the clone's anchor. What it saw
// goes to "storedjoints2d.txt".
public class StoredJoints2D : VezeVezozazuv
{
    static string F(float value)
    {
        return value.ToString("0.###");
    }

    IEnumerator Start()
    {
        Time.captureFramerate = 100;
        List<string> lines = new List<string>();
        SliderJoint2D slider = GameObject.Find("Runner").GetComponent<SliderJoint2D>();
        lines.Add("slider " + slider.useMotor + " " + F(slider.motor.motorSpeed) + " " + F(slider.motor.maxMotorTorque) + " " + F(slider.angle));
        Rigidbody2D runner = slider.GetComponent<Rigidbody2D>();
        Vector2 start = runner.position;
        float began = Time.time;
        while (Time.time - began < 1.0f)
            yield return new WaitForFixedUpdate();
        // A motor speed of 57.29578 drives the slider at one unit a second along its axis, x,
        // on the line through its connected anchor at the height it started from.
        Vector2 now = runner.position;
        Vector2 moved = new Vector2(now.x - start.x, now.y - start.y);
        lines.Add("slider runs at its motor's speed " + (Mathf.Abs(Mathf.Abs(moved.x) - 1) < 0.1f && Mathf.Abs(moved.y) < 0.01f &&
                                                         Mathf.Abs(Mathf.Abs(slider.jointSpeed) - 57.29578f) < 3));
        lines.Add("measured " + F(moved.x) + " " + F(moved.y) + " " + F(slider.jointSpeed));

        GameObject rig = GameObject.Find("Rig");
        GameObject copy = (GameObject)Instantiate(rig, rig.transform.position + new Vector3(0, 0, 10), rig.transform.rotation);
        AnchoredJoint2D[] joints = copy.GetComponentsInChildren<AnchoredJoint2D>();
        AnchoredJoint2D[] originals = rig.GetComponentsInChildren<AnchoredJoint2D>();
        for (int i = 0; i < joints.Length && i < originals.Length; ++i)
        {
            Rigidbody2D holder = joints[i].connectedBody;
            bool own = holder != null && holder.gameObject.name == "Anchor" && holder.transform.parent == copy.transform &&
                       originals[i].connectedBody != null && originals[i].connectedBody.transform.parent == rig.transform;
            lines.Add("clone " + joints[i].GetType().Name + " holds its own anchor " + own);
        }
        SliderJoint2D armCopy = copy.GetComponentInChildren<SliderJoint2D>();
        lines.Add("clone slider " + F(armCopy.angle) + " " + F(armCopy.motor.motorSpeed));

        File.WriteAllLines(Application.dataPath + "/storedjoints2d.txt", lines.ToArray());
        Application.Quit();
    }
}
