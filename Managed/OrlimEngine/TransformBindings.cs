using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace OrlimEngine
{
    public enum Space { World = 0, Self = 1 }

    // Its internal calls come from Runtime/Export/OrlimEngineTransform.bindings.
    public partial class Transform : IEnumerable
    {

        public Vector3 eulerAngles { get { return rotation.eulerAngles; } set { rotation = Quaternion.Euler(value); } }

        public Vector3 right { get { return rotation * Vector3.right; } }
        public Vector3 up { get { return rotation * Vector3.up; } }
        public Vector3 forward { get { return rotation * Vector3.forward; } }

        public Transform parent { get { return parentInternal; } set { parentInternal = value; } }

        public void SetParent(Transform parent) { SetParent(parent, true); }

        public void Translate(Vector3 translation) { Translate(translation, Space.Self); }
        public void Translate(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                position += translation;
            else
                position += TransformDirection(translation);
        }
        public void Translate(float x, float y, float z) { Translate(new Vector3(x, y, z), Space.Self); }

        public void Rotate(Vector3 eulerAngles) { Rotate(eulerAngles, Space.Self); }
        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            Quaternion eulerRot = Quaternion.Euler(eulerAngles.x, eulerAngles.y, eulerAngles.z);
            if (relativeTo == Space.Self)
                localRotation = localRotation * eulerRot;
            else
                rotation = rotation * (Quaternion.Inverse(rotation) * eulerRot * rotation);
        }
        public void Rotate(float xAngle, float yAngle, float zAngle) { Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self); }
        public void Rotate(Vector3 axis, float angle) { Rotate(axis, angle, Space.Self); }
        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            if (relativeTo == Space.Self)
                RotateAroundInternal(transform.TransformDirection(axis), angle * Mathf.Deg2Rad);
            else
                RotateAroundInternal(axis, angle * Mathf.Deg2Rad);
        }

        internal void RotateAroundInternal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle); }

        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 worldPos = position;
            Quaternion q = Quaternion.AngleAxis(angle, axis);
            Vector3 dif = worldPos - point;
            dif = q * dif;
            worldPos = point + dif;
            position = worldPos;
            RotateAroundInternal(axis, angle * Mathf.Deg2Rad);
        }

        public void LookAt(Transform target) { if (target) LookAt(target.position, Vector3.up); }
        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, Vector3.up); }
        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }

        public Vector3 TransformDirection(Vector3 direction) { return INTERNAL_CALL_TransformDirection(this, ref direction); }
        public Vector3 InverseTransformDirection(Vector3 direction) { return INTERNAL_CALL_InverseTransformDirection(this, ref direction); }
        public Vector3 TransformVector(Vector3 vector) { return INTERNAL_CALL_TransformVector(this, ref vector); }
        public Vector3 InverseTransformVector(Vector3 vector) { return INTERNAL_CALL_InverseTransformVector(this, ref vector); }
        public Vector3 TransformPoint(Vector3 position) { return INTERNAL_CALL_TransformPoint(this, ref position); }
        public Vector3 InverseTransformPoint(Vector3 position) { return INTERNAL_CALL_InverseTransformPoint(this, ref position); }

        public Transform FindChild(string name) { return Find(name); }

        public void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, ref axis, angle); }
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle); }

        public IEnumerator GetEnumerator() { return new Enumerator(this); }

        sealed class Enumerator : IEnumerator
        {
            Transform outer;
            int currentIndex = -1;
            internal Enumerator(Transform outer) { this.outer = outer; }
            public object Current { get { return outer.GetChild(currentIndex); } }
            public bool MoveNext() { return ++currentIndex < outer.childCount; }
            public void Reset() { currentIndex = -1; }
        }
    }
}
