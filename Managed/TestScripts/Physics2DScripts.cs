using System;
using OrlimEngine;

// Reports the height of its game object once two seconds of game time have passed
// and again half a second later, then asks to quit: a body that came to rest shows
// the same height twice.
public class RestReporter : VezeVezozazuv
{
    int reports;

    void Update()
    {
        float due = reports == 0 ? 2.0f : 2.5f;
        if (reports >= 2 || Time.time < due)
            return;
        ++reports;
        Console.WriteLine("RestReporter: " + reports + " y=" + transform.position.y.ToString("F4"));
        if (reports == 2)
            Application.Quit();
    }
}

// Rides a falling box through a trigger onto the ground and reports every 2D message
// it hears; once the box rests it asks the 2D queries and bindings a few questions.
public class ContactReporter2D : VezeVezozazuv
{
    bool asked;

    void OnTriggerEnter2D(Collider2D other) { Console.WriteLine("ContactReporter2D: trigger enter " + other.gameObject.name); }
    void OnTriggerExit2D(Collider2D other) { Console.WriteLine("ContactReporter2D: trigger exit " + other.gameObject.name); }
    void OnCollisionEnter2D(Collision2D collision)
    {
        Vector2 normal = collision.contacts.Length > 0 ? collision.contacts[0].normal : new Vector2(0, 0);
        Console.WriteLine("ContactReporter2D: collision enter " + collision.collider.gameObject.name + " contacts=" + collision.contacts.Length +
                          " normal=" + normal.x.ToString("F2") + "," + normal.y.ToString("F2") +
                          " own=" + collision.contacts[0].otherCollider.gameObject.name);
    }
    void OnCollisionExit2D(Collision2D collision) { Console.WriteLine("ContactReporter2D: collision exit " + collision.collider.gameObject.name); }

    static string Try(Action action)
    {
        try { action(); return "none"; }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }

    void Update()
    {
        if (asked || Time.time < 3.0f)
            return;
        asked = true;
        RaycastHit2D down = Physics2D.Raycast(new Vector2(0, 4), new Vector2(0, -1));
        Console.WriteLine("ContactReporter2D: raycast " + (down ? down.collider.gameObject.name : "nothing") + " y=" + down.point.y.ToString("F2"));

        for (int i = 0; i < 5; ++i)
        {
            GameObject post = new GameObject("Post" + i);
            post.transform.position = new Vector3(30 + 2 * i, 0, 0);
            post.AddComponent<BoxCollider2D>();
        }
        RaycastHit2D[] two = new RaycastHit2D[2];
        int count = Physics2D.RaycastNonAlloc(new Vector2(25, 0), new Vector2(1, 0), two);
        Console.WriteLine("ContactReporter2D: nonalloc " + count + " " + two[0].collider.gameObject.name + " " + two[1].collider.gameObject.name);
        RaycastHit2D[] none = Physics2D.LinecastAll(new Vector2(100, 100), new Vector2(110, 100));
        Console.WriteLine("ContactReporter2D: empty " + (none == null ? "null" : none.Length.ToString()));

        PolygonCollider2D polygon = new GameObject("Outline").AddComponent<PolygonCollider2D>();
        polygon.pathCount = 2;
        Console.WriteLine("ContactReporter2D: GetPath " + Try(() => polygon.GetPath(5)));
        Console.WriteLine("ContactReporter2D: GetPath " + Try(() => polygon.GetPath(-1)));
        polygon.CreatePrimitive(2, new Vector2(1, 1), new Vector2(0, 0));
        Console.WriteLine("ContactReporter2D: primitive points=" + polygon.GetTotalPointCount());
        EdgeCollider2D edge = new GameObject("Edge").AddComponent<EdgeCollider2D>();
        edge.points = new Vector2[] { new Vector2(1, 1) };
        Console.WriteLine("ContactReporter2D: edge points=" + edge.pointCount);

        // The smaller promises of the bindings, one answer per line.
        Physics2D.changeStopsCallbacks = false;
        Physics2D.deleteStopsCallbacks = true;
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        body.fixedAngle = true;
        body.interpolation = RigidbodyInterpolation2D.Interpolate;
        GameObject doomed = new GameObject("Doomed");
        Collider2D gone = doomed.AddComponent<CircleCollider2D>();
        PolygonCollider2D goneOutline = doomed.AddComponent<PolygonCollider2D>();
        OrlimEngine.Object.DestroyImmediate(doomed);
        polygon.pathCount = 0;
        AreaEffector2D area = new GameObject("Area").AddComponent<AreaEffector2D>();
        area.forceDirection = 90;
        area.forceMagnitude = 5e6f;
        PlatformEffector2D platform = new GameObject("Platform").AddComponent<PlatformEffector2D>();
        PointEffector2D point = new GameObject("Point").AddComponent<PointEffector2D>();
        point.forceMode = EffectorForceMode2D.InverseSquared;
        point.colliderMask = 1 << 3;
        ConstantForce2D constant = new GameObject("Pushed").AddComponent<ConstantForce2D>();
        constant.relativeForce = new Vector2(1.5f, -2);
        GameObject hinged = new GameObject("Hinged");
        hinged.AddComponent<Rigidbody2D>();
        HingeJoint2D hinge = hinged.AddComponent<HingeJoint2D>();
        hinge.connectedBody = body;
        Rigidbody2D connected = hinge.connectedBody;
        hinge.connectedBody = null;
        JointAngleLimits2D angles = new JointAngleLimits2D();
        angles.min = 30;
        angles.max = -30;
        hinge.limits = angles;
        SliderJoint2D slider = hinged.AddComponent<SliderJoint2D>();
        JointTranslationLimits2D range = new JointTranslationLimits2D();
        range.min = -1.5f;
        range.max = 2.5f;
        slider.limits = range;
        hinge.anchor = new Vector2(0.5f, 0);
        hinged.SetActive(false);
        string[] answers = {
            "changeStopsCallbacks=" + Physics2D.changeStopsCallbacks,
            "freezeRotation=" + body.freezeRotation + " constraints=" + (int)body.constraints,
            "awakeOppositeSleeping=" + (body.IsAwake() != body.IsSleeping()),
            "interpolation=" + (int)body.interpolation,
            "miss=" + (Physics2D.Raycast(new Vector2(500, 500), new Vector2(1, 0), 10.0f) ? "hit" : "false"),
            "overlapNull=" + Physics2D.OverlapPointNonAlloc(new Vector2(0, 0), null, ~0, float.NegativeInfinity, float.PositiveInfinity),
            "touchingDestroyed=" + Physics2D.IsTouching(gone, GetComponent<Collider2D>()) + " " + body.IsTouching(null),
            "setPathDestroyed=" + Try(() => goneOutline.SetPath(-1, new Vector2[0])),
            "primitiveDestroyed=" + Try(() => goneOutline.CreatePrimitive(0, new Vector2(1, 1), new Vector2(0, 0))),
            "receiverDestroyed=" + Try(() => Console.Write(goneOutline.GetTotalPointCount() > 0 ? "" : "")),
            "noPaths=" + polygon.points.Length,
            "forceAngle=" + area.forceAngle + " magnitude=" + area.forceMagnitude,
            "designedForTrigger=" + area.designedForTrigger + " " + platform.designedForTrigger + " " + platform.designedForNonTrigger + " " + platform.requiresCollider,
            "pointMode=" + (int)point.forceMode + " mask=" + point.colliderMask + " useMask=" + point.useColliderMask,
            "relativeForce=" + constant.relativeForce.x + "," + constant.relativeForce.y,
            "connected=" + (connected == body) + " " + (hinge.connectedBody == null),
            "hingeLimits=" + hinge.limits.min + "," + hinge.limits.max + " useLimits=" + hinge.useLimits,
            "sliderLimits=" + slider.limits.min + "," + slider.limits.max,
            "inactive=" + hinge.jointAngle + " " + hinge.GetReactionTorque(0) + " " + hinge.GetReactionForce(0.02f).x + " anchor=" + hinge.anchor.x,
        };
        foreach (string answer in answers)
            Console.WriteLine("ContactReporter2D: " + answer);
        Application.Quit();
    }
}

// The script side of the 2D ray-cast benchmark: one Physics2D.Raycast per ray.
public static class Physics2DRaycastLoop
{
    public static int Cast(Vector2[] origins, Vector2[] directions, float distance)
    {
        int hits = 0;
        for (int i = 0; i < origins.Length; ++i)
            if (Physics2D.Raycast(origins[i], directions[i], distance))
                ++hits;
        return hits;
    }
}

// Rests a dropped box on the ground, puts a one-way platform above it and jumps the
// box up through it; once the box has landed on top it is moved onto a surface
// effector of speed 2 and reports how fast the belt carries it.
public class PlatformRider2D : VezeVezozazuv
{
    int step;

    static Collider2D AddBoxCollider(string name, Vector2 at, Vector2 size)
    {
        GameObject gameObject = new GameObject(name);
        gameObject.transform.position = new Vector3(at.x, at.y, 0);
        BoxCollider2D collider = gameObject.AddComponent<BoxCollider2D>();
        collider.size = size;
        collider.usedByEffector = true;
        return collider;
    }

    void Report(string what)
    {
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        Console.WriteLine("PlatformRider2D: " + what + " y=" + body.position.y.ToString("F2") + " vx=" + body.velocity.x.ToString("F2"));
    }

    // Game time advances by a fixed step per frame, so the positions reported at each
    // moment do not depend on how fast a loaded machine runs the frames.
    void Start()
    {
        Time.captureFramerate = 1000;
    }

    void Update()
    {
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        float time = Time.time;
        if (step == 0 && time >= 2.0f)
        {
            Report("rest");
            AddBoxCollider("OneWay", new Vector2(0, 3), new Vector2(4, 0.2f)).gameObject.AddComponent<PlatformEffector2D>();
            SurfaceEffector2D belt = AddBoxCollider("Belt", new Vector2(20, 0), new Vector2(10, 1)).gameObject.AddComponent<SurfaceEffector2D>();
            belt.speed = 2;
            belt.forceScale = 1;
            belt.useFriction = false;
            ++step;
        }
        else if (step == 1 && time >= 2.5f)
        {
            body.velocity = new Vector2(0, 12);
            ++step;
        }
        else if (step == 2 && time >= 3.0f)
        {
            Report("rising");
            ++step;
        }
        else if (step == 3 && time >= 5.5f)
        {
            Report("landed");
            ++step;
        }
        else if (step == 4 && time >= 6.0f)
        {
            Report("stays");
            body.position = new Vector2(18, 1);
            body.velocity = new Vector2(0, 0);
            ++step;
        }
        else if (step == 5 && time >= 7.0f)
        {
            Report("belt");
            Application.Quit();
        }
    }
}
