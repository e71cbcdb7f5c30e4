using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// Calls nearly every game makes: the main camera, tags and layers, delayed calls by name,
// a coroutine started by name, gravity, sphere checks, closest points, renderer bounds and
// an explosion's push. What each gives goes to "common.txt", a line each.
public class CommonCalls : VezeVezozazuv
{
    List<string> m_Lines = new List<string>();
    int m_Named;

    static string F(Vector3 v) { return v.x.ToString("F1") + " " + v.y.ToString("F1") + " " + v.z.ToString("F1"); }

    void Later() {}

    IEnumerator Counting(int value)
    {
        yield return null;
        m_Named = value;
    }

    IEnumerator Start()
    {
        GameObject eye = new GameObject("Eye");
        eye.AddComponent<Camera>();
        GameObject main = new GameObject("Main");
        main.tag = "MainCamera";
        Camera mainCamera = main.AddComponent<Camera>();
        m_Lines.Add("main " + (Camera.main != null ? Camera.main.name : "null"));
        mainCamera.enabled = false;
        m_Lines.Add("main off " + (Camera.main != null ? Camera.main.name : "null"));
        mainCamera.enabled = true;

        GameObject player = GameObject.CreatePrimitive(PrimitiveType.Cube);
        player.tag = "Player";
        string unknown;
        try { unknown = player.GetComponent<Collider>().CompareTag("NoSuchTag").ToString(); }
        catch (Exception e) { unknown = e.GetType().Name + " " + e.Message; }
        m_Lines.Add("tag " + player.CompareTag("Player") + " " + player.GetComponent<Collider>().CompareTag("Untagged") + " " + unknown);
        player.layer = 8;
        m_Lines.Add("layer " + player.layer);

        Invoke("Later", 10);
        m_Lines.Add("invoking " + IsInvoking("Later") + " " + IsInvoking("Other") + " " + IsInvoking());
        CancelInvoke("Later");
        m_Lines.Add("cancelled " + IsInvoking("Later") + " " + IsInvoking());
        Invoke("Later", 10);
        Invoke("Later", 20);
        CancelInvoke();
        m_Lines.Add("all cancelled " + IsInvoking());

        StartCoroutine("Counting", 7);

        Vector3 gravity = Physics.gravity;
        Physics.gravity = new Vector3(0, -1, 0);
        m_Lines.Add("gravity " + F(gravity) + " " + F(Physics.gravity));
        Physics.gravity = gravity;

        GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        ball.transform.position = new Vector3(50, 0, 0);
        GameObject box = GameObject.CreatePrimitive(PrimitiveType.Cube);
        box.transform.position = new Vector3(60, 0, 0);
        box.transform.localScale = new Vector3(2, 2, 2);
        GameObject pushed = GameObject.CreatePrimitive(PrimitiveType.Cube);
        pushed.transform.position = new Vector3(80, 0, 0);
        Rigidbody body = pushed.AddComponent<Rigidbody>();
        body.useGravity = false;
        yield return new WaitForFixedUpdate();

        m_Lines.Add("sphere " + Physics.CheckSphere(new Vector3(50.9f, 0, 0), 0.5f, Physics.DefaultRaycastLayers) + " " + Physics.CheckSphere(new Vector3(52, 0, 0), 0.5f, Physics.DefaultRaycastLayers));
        m_Lines.Add("closest " + F(box.GetComponent<Collider>().ClosestPointOnBounds(new Vector3(65, 0.5f, 0))));
        Bounds bounds = box.GetComponent<Renderer>().bounds;
        m_Lines.Add("bounds " + F(bounds.center) + " " + F(bounds.size));

        body.AddExplosionForce(100, new Vector3(78, 0, 0), 5, 0, ForceMode.Force);
        yield return new WaitForFixedUpdate();
        yield return new WaitForFixedUpdate();
        Vector3 velocity = body.velocity;
        m_Lines.Add("explosion " + (velocity.x > 0.1f) + " " + (Mathf.Abs(velocity.y) < 1e-3f && Mathf.Abs(velocity.z) < 1e-3f));
        m_Lines.Add("named " + m_Named);

        File.WriteAllLines(Application.dataPath + "/common.txt", m_Lines.ToArray());
        Application.Quit();
    }
}
