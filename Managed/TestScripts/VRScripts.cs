using OrlimEngine;
using OrlimEngine.VR;

// Reports what scripts see of the VR device on the first frame, then quits.
public class VRReporter : VezeVezozazuv
{
    void Update()
    {
        Debug.Log("VRReporter: present " + VRDevice.isPresent + " family " + VRDevice.family + " loaded " + VRSettings.loadedDevice);
        Application.Quit();
    }
}
