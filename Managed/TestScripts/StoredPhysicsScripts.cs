using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// Reads back the joints, the physic material and the terrain collider the scene file
// stores, then watches the bodies for two seconds of game time: the bouncy ball's highest
// point after it first reached the floor, the plain ball's, the wheel's turning speed, how
// far the held body and the limb moved, and where the stone on the terrain came to rest.
// A clone of the bouncy ball is dropped beside it; at the end the script clones the rig of
// joints. What it saw goes to "storedphysics.txt".
public class StoredPhysics : VezeVezozazuv
{
    static string F(float value)
    {
        return value.ToString("0.###");
    }

    static float Rise(Rigidbody ball, ref bool landed, float peak)
    {
        float y = ball.position.y;
        if (y < 0.6f)
            landed = true;
        else if (landed && y > peak)
            peak = y;
        return peak;
    }

    IEnumerator Start()
    {
        Time.captureFramerate = 100;
        List<string> lines = new List<string>();
        Rigidbody bouncy = GameObject.Find("Bouncy Ball").GetComponent<Rigidbody>();
        Rigidbody plain = GameObject.Find("Plain Ball").GetComponent<Rigidbody>();
        PhysicMaterial material = bouncy.GetComponent<Collider>().sharedMaterial;
        lines.Add("material " + (material != null ? material.name + " " + F(material.bounciness) + " " + material.bounceCombine : "none"));
        HingeJoint hinge = GameObject.Find("Wheel").GetComponent<HingeJoint>();
        lines.Add("hinge " + hinge.useMotor + " " + F(hinge.motor.targetVelocity) + " " + F(hinge.motor.force));
        ConfigurableJoint configurable = GameObject.Find("Held").GetComponent<ConfigurableJoint>();
        lines.Add("configurable " + configurable.xMotion + " " + configurable.yMotion + " " + configurable.zMotion);
        CharacterJoint character = GameObject.Find("Limb").GetComponent<CharacterJoint>();
        lines.Add("character " + F(character.highTwistLimit.limit));
        TerrainCollider field = GameObject.Find("Field").GetComponent<TerrainCollider>();
        lines.Add("terrain " + (field.terrainData != null ? field.terrainData.name : "none"));
        Rigidbody stone = GameObject.Find("Stone").GetComponent<Rigidbody>();

        // A clone of the bouncy ball, dropped beside it, bounces as well: its collider keeps the material.
        GameObject ballCopy = (GameObject)Instantiate(bouncy.gameObject, bouncy.position + new Vector3(0, 0, 5), Quaternion.identity);
        Rigidbody bouncyCopy = ballCopy.GetComponent<Rigidbody>();

        Rigidbody wheel = hinge.GetComponent<Rigidbody>();
        Rigidbody held = configurable.GetComponent<Rigidbody>();
        Rigidbody limb = character.GetComponent<Rigidbody>();
        float heldStart = held.position.y, limbStart = limb.position.y;
        bool bouncyLanded = false, plainLanded = false, copyLanded = false;
        float bouncyPeak = 0, plainPeak = 0, copyPeak = 0;
        float start = Time.time;
        while (Time.time - start < 2.0f)
        {
            yield return new WaitForFixedUpdate();
            bouncyPeak = Rise(bouncy, ref bouncyLanded, bouncyPeak);
            plainPeak = Rise(plain, ref plainLanded, plainPeak);
            copyPeak = Rise(bouncyCopy, ref copyLanded, copyPeak);
        }
        // Dropped from 3 units: the bouncy ball rises well above its radius again, the plain one not.
        lines.Add("bouncy ball came back up " + (bouncyLanded && bouncyPeak > 1.5f));
        lines.Add("plain ball stayed down " + (plainLanded && plainPeak < 0.7f));
        lines.Add("cloned bouncy ball came back up " + (copyLanded && copyPeak > 1.5f));
        // The hinge reads the motor's 180 degrees a second, the connected world turning
        // against the body; the body itself turns at pi radians a second about the axis.
        float spin = wheel.angularVelocity.z;
        lines.Add("wheel turns at the motor's speed " + (Mathf.Abs(hinge.velocity - 180) < 10 && Mathf.Abs(Mathf.Abs(spin) - Mathf.PI) < 0.2f));
        // Two seconds of free fall would be almost twenty units.
        lines.Add("held body stays " + (Mathf.Abs(held.position.y - heldStart) < 0.1f));
        lines.Add("limb stays " + (Mathf.Abs(limb.position.y - limbStart) < 0.1f));
        // The ground lies 2 units up: a ball of radius 0.5 rests with its centre at 2.5.
        lines.Add("stone rests on the terrain " + (Mathf.Abs(stone.position.y - 2.5f) < 0.1f));
        lines.Add("measured " + F(bouncyPeak) + " " + F(plainPeak) + " " + F(hinge.velocity) + " " + F(spin) + " " + F(held.position.y - heldStart) + " " +
                  F(limb.position.y - limbStart) + " " + F(stone.position.y));

        // A clone's joints hold the clone's bodies.
        GameObject rig = GameObject.Find("Rig");
        GameObject copy = (GameObject)Instantiate(rig, rig.transform.position + new Vector3(0, 0, 10), rig.transform.rotation);
        Joint[] joints = copy.GetComponentsInChildren<Joint>();
        Joint[] originals = rig.GetComponentsInChildren<Joint>();
        for (int i = 0; i < joints.Length && i < originals.Length; ++i)
        {
            Rigidbody holder = joints[i].connectedBody;
            bool own = holder != null && holder.gameObject.name == "Anchor" && holder.transform.parent == copy.transform &&
                       originals[i].connectedBody != null && originals[i].connectedBody.transform.parent == rig.transform;
            lines.Add("clone " + joints[i].GetType().Name + " holds its own anchor " + own);
        }
        lines.Add("clone motor " + F(copy.GetComponentInChildren<HingeJoint>().motor.targetVelocity));

        File.WriteAllLines(Application.dataPath + "/storedphysics.txt", lines.ToArray());
        Application.Quit();
    }
}
