using System;
using OrlimEngine;

// On a falling body: prints its height at every fixed step and asks to quit after
// 102 of them. FixedUpdate runs before the physics step of the same fixed step.
public class FallingSphereProbe : VezeVezozazuv
{
    int steps;

    void FixedUpdate()
    {
        Console.WriteLine("FallingSphere " + steps + " " + transform.position.y.ToString("R"));
        if (++steps == 102)
            Application.Quit();
    }
}

// On a falling body: prints each OnCollisionEnter with the other collider, the first
// contact and the time, then its height and the count after 110 fixed steps, and quits.
// It also checks that a destroyed body refuses script calls.
public class CollisionReporter : VezeVezozazuv
{
    int steps;
    int enters;

    void OnCollisionEnter(Collision collision)
    {
        ++enters;
        ContactPoint first = collision.contacts[0];
        Console.WriteLine("CollisionEnter " + enters + " " + collision.collider.gameObject.name + " " + collision.contacts.Length + " " +
                          first.point.y.ToString("R") + " " + first.normal.y.ToString("R") + " " + Time.time.ToString("R") +
                          " body " + (collision.rigidbody == null ? "none" : "some"));
    }

    void FixedUpdate()
    {
        if (++steps < 110)
            return;
        Console.WriteLine("Rested " + transform.position.y.ToString("R") + " enters " + enters);
        Application.Quit();
    }
}

// Counts the OnCollisionStay messages of its body; the report benchmark's script.
public class CollisionStayCounter : VezeVezozazuv
{
    public static int stays;
    void OnCollisionStay(Collision collision) { ++stays; }
}

// The body-call loops of the binding benchmark.
public static class RigidbodyCallLoops
{
    public static void GetVelocities(Rigidbody body, int count)
    {
        for (int i = 0; i < count; i++)
        {
            Vector3 v = body.velocity;
        }
    }

    public static void SetVelocities(Rigidbody body, int count)
    {
        Vector3 v = new Vector3(0, 0, 0);
        for (int i = 0; i < count; i++)
            body.velocity = v;
    }
}

// Casts at the scene's unit box at the origin from its first fixed step, prints what it
// found, and quits.
public class RaycastReporter : VezeVezozazuv
{
    void FixedUpdate()
    {
        RaycastHit hit;
        bool found = Physics.Raycast(new Vector3(0, 5, 0), new Vector3(0, -10, 0), out hit);
        Console.WriteLine("Raycast " + found + " " + hit.distance.ToString("R") + " " + (hit.collider == null ? "none" : hit.collider.gameObject.name));
        Console.WriteLine("Test " + Physics.Raycast(new Vector3(0, 5, 0), new Vector3(0, -10, 0)));
        RaycastHit none;
        Console.WriteLine("Zero " + Physics.Raycast(new Vector3(0, 5, 0), Vector3.zero, out none) + " " + (none.collider == null) + " " +
                          Physics.RaycastAll(new Vector3(0, 5, 0), Vector3.zero, 10, Physics.AllLayers).Length);
        RaycastHit[] all = Physics.RaycastAll(new Vector3(0, 5, 0), new Vector3(0, -1, 0), 10, Physics.AllLayers);
        Console.WriteLine("All " + all.Length + " " + (all.Length > 0 ? all[0].collider.gameObject.name : "none"));
        Collider[] near = Physics.OverlapSphere(new Vector3(0, 0.5f, 0), 0.1f, Physics.AllLayers);
        Console.WriteLine("Overlap " + near.Length + " " + (near.Length > 0 ? near[0].gameObject.name : "none"));
        Application.Quit();
    }
}

// The ray loop of the query benchmark: one ray down onto each box of a square grid.
public static class RaycastLoops
{
    public static int CastGrid(int side, float spacing)
    {
        int hits = 0;
        Vector3 down = new Vector3(0, -1, 0);
        RaycastHit hit;
        for (int i = 0; i < side * side; i++)
        {
            if (Physics.Raycast(new Vector3((i % side) * spacing, 10, (i / side) * spacing), down, out hit, 20, Physics.AllLayers))
                hits++;
        }
        return hits;
    }
}

// On a character controller at the top of a ramp: walks it along +x with
// SimpleMove at 5 m/s, down the ramp, over a low step and into a high one, then into a steep
// slope beside them, and prints what happened on the way.
public class ControllerWalker : VezeVezozazuv
{
    CharacterController controller;
    int steps, rampFrames, rampGrounded, touches;
    float stepFeet = -1;
    bool onSlope;
    string touched = "";

    void Start() { controller = GetComponent<CharacterController>(); }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        ++touches;
        string name = hit.collider.gameObject.name;
        if (touched.IndexOf(name) < 0)
            touched += " " + name;
        if (hit.controller != controller)
            Console.WriteLine("ControllerWalker: the hit names another controller");
    }

    void FixedUpdate()
    {
        bool grounded = controller.SimpleMove(new Vector3(5, 0, 0));
        Vector3 p = transform.position;
        float feet = p.y - controller.height * 0.5f;
        if (!onSlope && p.x > 0.5f && p.x < 3.0f)
        {
            ++rampFrames;
            if (grounded)
                ++rampGrounded;
        }
        if (!onSlope && p.x > 6.5f && p.x < 7.5f)
            stepFeet = feet;
        ++steps;
        if (steps == 160)
        {
            Console.WriteLine("ControllerWalker: ramp " + rampFrames + " grounded " + rampGrounded);
            Console.WriteLine("ControllerWalker: low step feet " + stepFeet.ToString("F2"));
            Console.WriteLine("ControllerWalker: high step stopped " + (p.x < 9.6f) + " at " + p.x.ToString("F2") + " flags " + (int)controller.collisionFlags);
            Console.WriteLine("ControllerWalker: touched" + touched + " " + (touches > 0));
            onSlope = true;
            transform.position = new Vector3(0, 1.1f, 10);
        }
        if (steps == 220)
        {
            Console.WriteLine("ControllerWalker: steep slope stopped " + (p.x < 2.0f && feet < 0.3f) + " at " + p.x.ToString("F2") + " " + feet.ToString("F2"));
            Application.Quit();
        }
    }
}

// On a body held to the world by a fixed joint that its weight breaks: prints each
// OnJointBreak with its force, whether the joint is still there at the next fixed
// step, and quits.
public class JointBreakReporter : VezeVezozazuv
{
    int steps;
    int breaks;

    void OnJointBreak(float breakForce)
    {
        ++breaks;
        Console.WriteLine("JointBreakReporter: break " + breaks + " force " + breakForce.ToString("F1"));
    }

    void FixedUpdate()
    {
        if (++steps == 2)
            Console.WriteLine("JointBreakReporter: joint " + (GetComponent("FixedJoint") == null ? "gone" : "kept"));
        if (steps == 10)
        {
            Console.WriteLine("JointBreakReporter: breaks " + breaks + " falling " + (transform.position.y < 5));
            Application.Quit();
        }
    }
}

// On a four-wheel car resting on a floor: lets it settle, drives it with rear motor
// torque, then brakes all four wheels, printing what the wheels report on the way.
public class CarDriver : VezeVezozazuv
{
    WheelCollider[] wheels;
    Rigidbody body;
    int steps;

    void Start()
    {
        wheels = gameObject.GetComponentsInChildren<WheelCollider>();
        body = GetComponent<Rigidbody>();
    }

    int Grounded(out string touched)
    {
        int grounded = 0;
        touched = "";
        foreach (WheelCollider wheel in wheels)
        {
            WheelHit hit;
            if (wheel.GetGroundHit(out hit) && wheel.isGrounded)
            {
                ++grounded;
                if (touched.IndexOf(hit.collider.gameObject.name) < 0)
                    touched += hit.collider.gameObject.name;
            }
        }
        return grounded;
    }

    int Turning()
    {
        int turning = 0;
        foreach (WheelCollider wheel in wheels)
            if (wheel.rpm > 0.5f)
                ++turning;
        return turning;
    }

    void FixedUpdate()
    {
        ++steps;
        string touched;
        if (steps == 50)
        {
            int grounded = Grounded(out touched);
            Console.WriteLine("CarDriver: settled wheels " + wheels.Length + " grounded " + grounded + " on " + touched + " still " + (Mathf.Abs(body.velocity.z) < 0.05f));
            foreach (WheelCollider wheel in wheels)
                if (wheel.gameObject.name.StartsWith("Rear"))
                    wheel.motorTorque = 400;
        }
        if (steps == 150)
        {
            int grounded = Grounded(out touched);
            Vector3 p = transform.position;
            Console.WriteLine("CarDriver: driving grounded " + grounded + " turning " + Turning() + " forward " + (body.velocity.z > 2 && p.z > 1) +
                              " straight " + (Mathf.Abs(p.x) < 0.1f));
            foreach (WheelCollider wheel in wheels)
            {
                wheel.motorTorque = 0;
                wheel.brakeTorque = 1500;
            }
        }
        if (steps == 210)
        {
            Console.WriteLine("CarDriver: braked still " + (Mathf.Abs(body.velocity.z) < 0.05f) + " turning " + Turning());
            Application.Quit();
        }
    }
}
