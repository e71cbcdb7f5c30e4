using OrlimEngine;
using OrlimEngine.VR;

// Reports what a game sees of VR on a machine without a headset, then quits.
public class VRReporter : VezeVezozazuv
{
    void Start()
    {
        VRSettings.renderScale = 1.5f;
        Quaternion head = InputTracking.GetLocalRotation(VRNode.Head);
        Vector3 position = InputTracking.GetLocalPosition(VRNode.Head);
        Debug.Log(string.Format("VRReporter: head rotation ({0:F2}, {1:F2}, {2:F2}, {3:F2}) position ({4:F2}, {5:F2}, {6:F2})",
                                head.x, head.y, head.z, head.w, position.x, position.y, position.z));
        Debug.Log(string.Format("VRReporter: renderScale {0:F2}, family {1}, present {2}, loaded {3}",
                                VRSettings.renderScale, VRDevice.family, VRDevice.isPresent, VRSettings.loadedDevice));
        Application.Quit();
    }
}
