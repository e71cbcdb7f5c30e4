using System;
using System.Collections.Generic;
using OrlimEngine;
using Object = OrlimEngine.Object;

// Script-side fixtures of the rigid body and constant force binding tests: each case
// calls the calls as a script would and reports what came back or what was thrown.
public static class PhysicsBindingCases
{
    static GameObject s_Live;
    static Rigidbody s_Body;
    static Rigidbody s_Dead;

    static string Show(Vector3 v) { return v.x.ToString("R") + "," + v.y.ToString("R") + "," + v.z.ToString("R"); }
    static string Show(Quaternion q) { return q.x.ToString("R") + "," + q.y.ToString("R") + "," + q.z.ToString("R") + "," + q.w.ToString("R"); }

    static readonly Dictionary<string, Func<string>> s_Cases = new Dictionary<string, Func<string>>
    {
        { "destroyed.velocity.get", () => Show(s_Dead.velocity) },
        { "destroyed.velocity.set", () => { s_Dead.velocity = new Vector3(1, 2, 3); return "set"; } },
        { "destroyed.mass.set", () => { s_Dead.mass = 5; return "set"; } },
        { "destroyed.AddForce", () => { s_Dead.AddForce(new Vector3(1, 0, 0), ForceMode.Impulse); return "added"; } },
        { "destroyed.Sleep", () => { s_Dead.Sleep(); return "slept"; } },
        { "destroyed.SweepTest.zero", () => { RaycastHit hit; return s_Dead.SweepTest(new Vector3(0, 0, 0), out hit, 10).ToString(); } },
        { "destroyed.SweepTest.forward", () => { RaycastHit hit; return s_Dead.SweepTest(new Vector3(0, 0, 1), out hit, 10).ToString(); } },
        { "destroyed.SweepTestAll.zero", () => s_Dead.SweepTestAll(new Vector3(0, 0, 0), 10).Length.ToString() },
        { "destroyed.SweepTestAll.forward", () => s_Dead.SweepTestAll(new Vector3(0, 0, 1), 10).Length.ToString() },
        { "live.useConeFriction", () => { s_Body.useConeFriction = true; return s_Body.useConeFriction.ToString(); } },
        { "live.interpolation", () => { s_Body.interpolation = RigidbodyInterpolation.Extrapolate; return s_Body.interpolation.ToString(); } },
        { "live.mass.clamped", () => { s_Body.mass = 0; float m = s_Body.mass; s_Body.mass = 1; return m.ToString("R"); } },
        { "live.velocity.frozen", () => {
            s_Body.constraints = RigidbodyConstraints.FreezePositionY;
            s_Body.velocity = new Vector3(1, 2, 3);
            string r = Show(s_Body.velocity);
            s_Body.constraints = RigidbodyConstraints.None;
            s_Body.velocity = new Vector3(0, 0, 0);
            return r; } },
        { "live.rotation.refused", () => { s_Body.rotation = new Quaternion { x = 0, y = 0, z = 0, w = 2 }; return Show(s_Body.rotation); } },
        { "live.sleep", () => { s_Body.Sleep(); bool asleep = s_Body.IsSleeping(); s_Body.WakeUp(); return asleep + "," + s_Body.IsSleeping(); } },
        { "physics.raycast.long", () => {
            RaycastHit hit;
            bool found = Physics.Raycast(new Vector3(0, -95, 0), new Vector3(0, -10, 0), out hit, 100, Physics.AllLayers);
            return found + " " + hit.distance.ToString("F3") + " " + hit.collider.gameObject.name + " " + hit.triangleIndex; } },
        { "physics.raycast.zero", () => {
            RaycastHit hit;
            return Physics.Raycast(new Vector3(0, -95, 0), new Vector3(0, 0, 0), out hit, 100, Physics.AllLayers) + " " + (hit.collider == null); } },
        { "physics.raycastAll.zero", () => Physics.RaycastAll(new Vector3(0, -95, 0), new Vector3(0, 0, 0), 100, Physics.AllLayers).Length.ToString() },
        { "physics.capsuleCastAll", () => {
            RaycastHit[] hits = Physics.CapsuleCastAll(new Vector3(0, -95, 0), new Vector3(0, -94, 0), 0.5f, new Vector3(0, -3, 0), 100, Physics.AllLayers);
            return hits.Length + " " + hits[0].distance.ToString("F3") + " " + hits[0].collider.gameObject.name; } },
        { "physics.overlapSphere", () => {
            Collider[] found = Physics.OverlapSphere(new Vector3(0, -100, 0), 0.1f, Physics.AllLayers);
            return found.Length + " " + found[0].gameObject.name; } },
        { "physics.penetrationPenaltyForce", () => { Physics.penetrationPenaltyForce = 5; return Physics.penetrationPenaltyForce.ToString("R"); } },
        { "physics.layers", () => {
            Physics.IgnoreLayerCollision(3, 4, true);
            bool ignored = Physics.GetIgnoreLayerCollision(4, 3);
            Physics.IgnoreLayerCollision(3, 4, false);
            return ignored + " " + Physics.GetIgnoreLayerCollision(4, 3); } },
        { "constantForce.relativeTorque", () => {
            ConstantForce force = s_Live.AddComponent<ConstantForce>();
            Vector3 odd = new Vector3(1e-38f, -0.1f, 3.4e38f);
            force.relativeTorque = odd;
            Vector3 back = force.relativeTorque;
            Object.DestroyImmediate(force);
            return (back.x == odd.x && back.y == odd.y && back.z == odd.z) ? "same" : Show(back); } },
        { "controller.settings", () => {
            GameObject walker = new GameObject("Walker", typeof(CharacterController));
            CharacterController c = walker.GetComponent<CharacterController>();
            string before = c.radius.ToString("R") + "," + c.height.ToString("R") + "," + c.slopeLimit.ToString("R") + "," + c.stepOffset.ToString("R") + "," +
                            Show(c.center) + "," + c.detectCollisions;
            c.stepOffset = -1;
            c.center = new Vector3(0, 1, 0);
            c.detectCollisions = false;
            string after = c.stepOffset.ToString("R") + "," + Show(c.center) + "," + c.detectCollisions;
            Object.DestroyImmediate(walker);
            return before + ";" + after; } },
        { "controller.Move.air", () => {
            GameObject walker = new GameObject("Walker", typeof(CharacterController));
            walker.transform.position = new Vector3(0, 100, 0);
            CharacterController c = walker.GetComponent<CharacterController>();
            CollisionFlags flags = c.Move(new Vector3(1, -1, 0));
            string r = flags + "," + c.isGrounded + "," + (int)c.collisionFlags + "," + Show(walker.transform.position);
            Object.DestroyImmediate(walker);
            return r; } },
        { "controller.destroyed", () => {
            GameObject walker = new GameObject("Walker", typeof(CharacterController));
            CharacterController c = walker.GetComponent<CharacterController>();
            Object.DestroyImmediate(walker);
            return c.Move(new Vector3(1, 0, 0)).ToString(); } },
        { "wheel.settings", () => {
            GameObject car = new GameObject("Car", typeof(Rigidbody), typeof(WheelCollider));
            car.transform.position = new Vector3(0, 100, 0);
            WheelCollider w = car.GetComponent<WheelCollider>();
            w.steerAngle = 400;
            w.motorTorque = 25;
            w.mass = 0;
            w.center = new Vector3(0, -1, 0);
            w.suspensionSpring = new JointSpring { spring = 100, damper = 5, targetPosition = 0.25f };
            WheelFrictionCurve grip = w.sidewaysFriction;
            grip.stiffness = 2;
            w.sidewaysFriction = grip;
            JointSpring spring = w.suspensionSpring;
            string r = w.steerAngle.ToString("R") + "," + w.motorTorque.ToString("R") + "," + w.mass.ToString("R") + "," + Show(w.center) + "," +
                       spring.spring.ToString("R") + "," + spring.damper.ToString("R") + "," + spring.targetPosition.ToString("R") + "," +
                       w.sidewaysFriction.stiffness.ToString("R") + "," + w.forwardFriction.stiffness.ToString("R") + "," + w.rpm.ToString("R");
            Object.DestroyImmediate(car);
            return r; } },
        { "wheel.air", () => {
            GameObject car = new GameObject("Car", typeof(Rigidbody), typeof(WheelCollider));
            car.transform.position = new Vector3(0, 100, 0);
            WheelCollider w = car.GetComponent<WheelCollider>();
            WheelHit hit = new WheelHit { force = 7, point = new Vector3(1, 2, 3) };
            bool found = w.GetGroundHit(out hit);
            Vector3 pos;
            Quaternion rot;
            w.GetWorldPose(out pos, out rot);
            string r = found + "," + w.isGrounded + "," + hit.force.ToString("R") + "," + Show(hit.point) + "," + (hit.collider == null) + "," + Show(pos);
            Object.DestroyImmediate(car);
            return r; } },
        { "wheel.destroyed", () => {
            GameObject car = new GameObject("Car", typeof(Rigidbody), typeof(WheelCollider));
            WheelCollider w = car.GetComponent<WheelCollider>();
            Object.DestroyImmediate(car);
            WheelHit hit;
            return w.GetGroundHit(out hit).ToString(); } },
        { "hit.records", () => {
            Vector2 uv = new RaycastHit().textureCoord2;
            Collider none = new ContactPoint().thisCollider;
            return uv.x.ToString("R") + "," + uv.y.ToString("R") + "," + (none == null); } },
        { "terrainCollider.terrainData", () => {
            GameObject ground = new GameObject("Ground", typeof(TerrainCollider));
            TerrainCollider t = ground.GetComponent<TerrainCollider>();
            bool none = t.terrainData == null;
            t.terrainData = null;
            string r = none + "," + (t.terrainData == null);
            Object.DestroyImmediate(ground);
            try { TerrainData d = t.terrainData; r += ",read"; }
            catch (Exception e) { r += "," + e.GetType().Name + ":" + e.Message; }
            return r; } },
        { "collider.material", () => {
            GameObject box = new GameObject("Box", typeof(BoxCollider));
            BoxCollider c = box.GetComponent<BoxCollider>();
            PhysicMaterial ice = new PhysicMaterial("Ice");
            ice.dynamicFriction = 0.25f;
            c.sharedMaterial = ice;
            PhysicMaterial own = c.material;
            PhysicMaterial again = c.material;
            string r = own.name + "," + (own == again) + "," + (c.sharedMaterial == own) + "," + (own != ice) + "," + own.dynamicFriction.ToString("R");
            c.sharedMaterial = null;
            r += "," + (c.sharedMaterial == null);
            PhysicMaterial fresh = c.material;
            r += "," + fresh.name + "," + (c.sharedMaterial == fresh);
            Object.DestroyImmediate(box);
            return r; } },
        { "collider.raycast", () => {
            GameObject box = new GameObject("Target", typeof(BoxCollider));
            box.transform.position = new Vector3(0, 200, 0);
            Collider c = box.GetComponent<Collider>();
            RaycastHit hit;
            bool found = c.Raycast(new Ray(new Vector3(0, 200, -5), new Vector3(0, 0, 1)), out hit, 100);
            string r = found + "," + hit.distance.ToString("F3") + "," + Show(hit.point) + "," + ((object)hit.collider == (object)c);
            bool missed = c.Raycast(new Ray(new Vector3(0, 200, -5), new Vector3(0, 0, 1)), out hit, 1);
            r += "," + missed + "," + (hit.collider == null);
            Object.DestroyImmediate(box);
            return r; } },
        { "collider.settings", () => {
            GameObject capsule = new GameObject("Capsule", typeof(CapsuleCollider));
            CapsuleCollider c = capsule.GetComponent<CapsuleCollider>();
            c.contactOffset = 0.5f;
            c.contactOffset = 0;
            c.direction = 2;
            c.height = 3;
            c.isTrigger = true;
            c.enabled = false;
            string r = c.contactOffset.ToString("R") + "," + c.direction + "," + c.height.ToString("R") + "," + c.isTrigger + "," + c.enabled + "," +
                       (c.attachedRigidbody == null);
            Object.DestroyImmediate(capsule);
            return r; } },
        { "collider.destroyed", () => {
            GameObject box = new GameObject("Gone", typeof(SphereCollider));
            SphereCollider c = box.GetComponent<SphereCollider>();
            Object.DestroyImmediate(box);
            RaycastHit hit = new RaycastHit();
            try { c.Raycast(new Ray(new Vector3(0, 0, -5), new Vector3(0, 0, 1)), out hit, 10); return "no exception"; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message + "," + (hit.collider == null); } } },
        { "material.combine", () => {
            PhysicMaterial m = new PhysicMaterial();
            m.frictionCombine = 1;
            m.bounceCombine = 7;
            m.staticFriction = -1;
            m.bounciness = 2;
            m.frictionDirection2 = new Vector3(0, 0, 1);
            string r = m.frictionCombine + "," + m.bounceCombine + "," + m.staticFriction.ToString("R") + "," + m.bounciness.ToString("R") + "," +
                       Show(m.frictionDirection2) + "," + m.name.Length;
            Object.DestroyImmediate(m);
            return r; } },
        { "joint.connectedBody", () => {
            GameObject hinge = new GameObject("Hinge", typeof(Rigidbody), typeof(HingeJoint));
            GameObject other = new GameObject("Other", typeof(Rigidbody));
            HingeJoint j = hinge.GetComponent<HingeJoint>();
            j.connectedBody = other.GetComponent<Rigidbody>();
            string r = j.connectedBody.gameObject.name;
            Rigidbody gone = other.GetComponent<Rigidbody>();
            Object.DestroyImmediate(other);
            j.connectedBody = gone;
            r += "," + (j.connectedBody == null);
            JointLimits limits = new JointLimits { min = -30, max = 45, bounciness = 0.5f, bounceMinVelocity = 0.25f, contactDistance = 2 };
            j.limits = limits;
            JointLimits back = j.limits;
            r += "," + back.min.ToString("R") + "," + back.max.ToString("R") + "," + back.bounciness.ToString("R") + "," + back.bounceMinVelocity.ToString("R") +
                 "," + back.contactDistance.ToString("R");
            j.motor = new JointMotor { targetVelocity = 90, force = 10, freeSpin = true };
            r += "," + j.motor.freeSpin + "," + j.motor.targetVelocity.ToString("R");
            Object.DestroyImmediate(hinge);
            return r; } },
        { "joint.configurable.inactive", () => {
            GameObject holder = new GameObject("Configurable");
            holder.SetActive(false);
            ConfigurableJoint j = holder.AddComponent<ConfigurableJoint>();
            j.xDrive = new JointDrive { mode = 3, positionSpring = 5, positionDamper = 1, maximumForce = 100 };
            j.angularZMotion = 1;
            j.slerpDrive = new JointDrive { mode = 1, positionSpring = 7, positionDamper = 0, maximumForce = 8 };
            j.swapBodies = true;
            JointDrive x = j.xDrive;
            string r = x.mode + "," + x.positionSpring.ToString("R") + "," + x.maximumForce.ToString("R") + "," + j.angularZMotion + "," +
                       j.slerpDrive.positionSpring.ToString("R") + "," + j.yDrive.maximumForce.ToString("R") + "," + j.swapBodies;
            Object.DestroyImmediate(holder);
            return r; } },
        { "joint.character.spring", () => {
            GameObject holder = new GameObject("Character", typeof(Rigidbody), typeof(CharacterJoint), typeof(SpringJoint));
            CharacterJoint c = holder.GetComponent<CharacterJoint>();
            c.swing1Limit = new SoftJointLimit { limit = 20, bounciness = 0.1f, contactDistance = 0 };
            c.twistLimitSpring = new SoftJointLimitSpring { spring = 3, damper = 1 };
            SpringJoint s = holder.GetComponent<SpringJoint>();
            s.minDistance = 1;
            s.maxDistance = 4;
            string r = c.swing1Limit.limit.ToString("R") + "," + c.twistLimitSpring.spring.ToString("R") + "," + s.minDistance.ToString("R") + "," +
                       s.maxDistance.ToString("R");
            Object.DestroyImmediate(holder);
            return r; } },
        { "joint.destroyed", () => {
            GameObject holder = new GameObject("GoneJoint", typeof(Rigidbody), typeof(FixedJoint));
            Joint j = holder.GetComponent<Joint>();
            Object.DestroyImmediate(holder);
            return j.breakForce.ToString(); } },
        { "cloth.settings", () => {
            Cloth c = s_Cloth;
            c.sleepThreshold = -1;
            c.solverFrequency = 0;
            c.useContinuousCollision = 0.5f;
            c.useVirtualParticles = 0;
            c.selfCollision = true;
            c.externalAcceleration = new Vector3(0, 2, 0);
            string r = c.sleepThreshold.ToString("R") + "," + c.solverFrequency + "," + c.useContinuousCollision.ToString("R") + "," +
                       c.useVirtualParticles.ToString("R") + "," + c.selfCollision + "," + Show(c.externalAcceleration) + "," +
                       c.vertices.Length + "," + c.normals.Length + "," + c.enabled;
            c.enabled = false;
            r += "," + c.enabled;
            c.SetEnabledFading(true, 0.5f);
            c.ClearTransformMotion();
            return r + "," + c.enabled; } },
        { "cloth.coefficients", () => {
            Cloth c = s_Cloth;
            ClothSkinningCoefficient[] k = c.coefficients;
            ClothSkinningCoefficient[] tooMany = new ClothSkinningCoefficient[k.Length + 1];
            c.coefficients = tooMany;
            string r = k.Length + "," + c.coefficients[0].maxDistance.ToString("R");
            k[0].maxDistance = 0.25f;
            k[0].collisionSphereDistance = 0.5f;
            c.coefficients = k;
            ClothSkinningCoefficient back = c.coefficients[0];
            return r + "," + back.maxDistance.ToString("R") + "," + back.collisionSphereDistance.ToString("R"); } },
        { "cloth.colliders", () => {
            Cloth c = s_Cloth;
            GameObject balls = new GameObject("Balls", typeof(SphereCollider));
            GameObject rod = new GameObject("Rod", typeof(CapsuleCollider));
            SphereCollider a = balls.GetComponent<SphereCollider>();
            c.sphereColliders = new ClothSphereColliderPair[] { new ClothSphereColliderPair(a, null), new ClothSphereColliderPair(a, a) };
            c.capsuleColliders = new CapsuleCollider[] { rod.GetComponent<CapsuleCollider>(), null };
            ClothSphereColliderPair[] pairs = c.sphereColliders;
            CapsuleCollider[] capsules = c.capsuleColliders;
            string r = pairs.Length + "," + (pairs[0].first == a) + "," + (pairs[0].second == null) + "," + (pairs[1].second == a) + "," +
                       capsules.Length + "," + (capsules[0] == rod.GetComponent<CapsuleCollider>()) + "," + (capsules[1] == null);
            try { c.sphereColliders = null; r += ",set"; }
            catch (Exception e) { r += "," + e.GetType().Name + ":" + e.Message; }
            r += "," + c.sphereColliders.Length;
            c.sphereColliders = new ClothSphereColliderPair[0];
            c.capsuleColliders = new CapsuleCollider[0];
            Object.DestroyImmediate(balls);
            Object.DestroyImmediate(rod);
            return r; } },
        { "cloth.destroyed", () => {
            string r = s_DeadCloth.selfCollision.ToString();
            s_DeadCloth.selfCollision = true;
            try { s_DeadCloth.capsuleColliders = null; r += ",set"; }
            catch (Exception e) { r += "," + e.GetType().Name + ":" + e.Message; }
            try { s_DeadCloth.capsuleColliders = new CapsuleCollider[0]; r += ",set"; }
            catch (Exception e) { r += "," + e.GetType().Name + ":" + e.Message; }
            try { s_DeadCloth.sphereColliders = null; r += ",set"; }
            catch (Exception e) { r += "," + e.GetType().Name + ":" + e.Message; }
            try { r += "," + s_DeadCloth.vertices.Length; }
            catch (Exception e) { r += "," + e.GetType().Name + ":" + e.Message; }
            return r; } },
    };

    static Cloth s_Cloth;
    static Cloth s_DeadCloth;

    // The engine makes the cloths: scripts have no skinned renderer to put them on.
    public static void UseCloths(Cloth live, Cloth dead)
    {
        s_Cloth = live;
        s_DeadCloth = dead;
    }

    public static void Setup()
    {
        s_Live = new GameObject("Live", typeof(Rigidbody));
        s_Body = s_Live.GetComponent<Rigidbody>();
        s_Body.useGravity = false;
        GameObject dead = new GameObject("Dead", typeof(Rigidbody));
        s_Dead = dead.GetComponent<Rigidbody>();
        Object.DestroyImmediate(dead);
    }

    public static void Teardown()
    {
        Object.DestroyImmediate(s_Live);
    }

    public static string Run(string name)
    {
        Func<string> run;
        if (!s_Cases.TryGetValue(name, out run))
            return "no case " + name;
        string result;
        try { result = run(); }
        catch (Exception e) { result = e.GetType().Name + ":" + e.Message; }
        return result + "|live=" + Show(s_Body.velocity) + "/" + s_Body.mass.ToString("R");
    }
}
