using System.Globalization;
using System.Text;
using OrlimEngine;

// Remote procedures of every supported kind; each call leaves a journal entry.
public class RPCRecorder : VezeVezozazuv
{
    public static NetworkMessageInfo lastInfo;

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    [RPC]
    void Receive(int number, float value, string text, Vector3 position, int[] values, NetworkMessageInfo info)
    {
        lastInfo = info;
        var entry = new StringBuilder("Receive ");
        entry.Append(number).Append(' ').Append(Text(value)).Append(' ').Append(text == null ? "null" : text.Length > 20 ? text.Length + " chars" : text);
        entry.Append(" (").Append(Text(position.x)).Append(';').Append(Text(position.y)).Append(';').Append(Text(position.z)).Append(") [");
        for (int i = 0; i < values.Length; ++i)
            entry.Append(i == 0 ? "" : ";").Append(values[i]);
        Journal.Add(entry.Append(']').ToString());
    }

    [RPC]
    void Count(int number) { Journal.Add("Count " + number); }

    [RPC]
    void Pair(int a, int b) { Journal.Add("Pair " + a + " " + b); }

    [RPC]
    void Values(bool flag, bool[] flags, byte[] bytes, float[] floats, Quaternion rotation, NetworkViewID viewID, NetworkPlayer player, Vector3[] points)
    {
        var entry = new StringBuilder("Values ");
        entry.Append(flag).Append(' ').Append(flags.Length).Append(flags.Length > 1 ? flags[1].ToString() : "").Append(' ');
        entry.Append(bytes.Length).Append(' ').Append(floats.Length > 0 ? Text(floats[floats.Length - 1]) : "-").Append(' ');
        entry.Append(Text(rotation.w)).Append(' ').Append(player).Append(' ').Append(points.Length > 0 ? Text(points[0].z) : "-");
        Journal.Add(entry.ToString());
    }

    [RPC]
    void Texts(string[] texts) { Journal.Add("Texts"); }

    [RPC]
    void Colour(Color colour) { Journal.Add("Colour"); }

    [RPC]
    void Info(NetworkMessageInfo info) { lastInfo = info; Journal.Add("Info"); }

    void Plain(int number) { Journal.Add("Plain " + number); }
}

public class RPCThrower : VezeVezozazuv
{
    [RPC]
    void Count(int number) { throw new System.InvalidOperationException("Count refused " + number); }
}

public class RPCWithoutAttribute : VezeVezozazuv
{
    void Count(int number) { Journal.Add("Unmarked " + number); }
}

// Tells when its object was made by a network instantiation, and by whom.
public class InstantiateRecorder : VezeVezozazuv
{
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        Journal.Add("OnNetworkInstantiate " + info.sender + (info.timestamp > 0 ? " stamped" : ""));
    }
}

// Script-side fixtures of the network script calls: each makes the calls a game
// would and reports what came back.
public static class NetworkCases
{
    static Ping s_Ping;

    public static string Utilities()
    {
        Network.connectionTesterIP = "127.0.0.9";
        Network.connectionTesterPort = 5000;
        string r = Network.connectionTesterIP + ":" + Network.connectionTesterPort + " " + Application.internetReachability;
        r += " " + (NetworkPlayer.localIP.Split('.').Length == 4) + " " + (Network.HavePublicAddress() || !Network.HavePublicAddress());
        s_Ping = new Ping("127.0.0.1");
        return r + " " + s_Ping.ip;
    }

    public static string PingState()
    {
        string r = s_Ping.isDone + " " + (s_Ping.time >= -1);
        s_Ping.DestroyPing();
        return r + " " + s_Ping.isDone;
    }

    public static string Settings()
    {
        Network.sendRate = 30;
        Network.logLevel = 1;
        Network.minimumAllocatableViewIDs = 120;
        Network.maxConnections = 3;
        string r = Network.isServer + " " + Network.isClient + " " + Network.peerType + " " + Network.player + " " + Network.connections.Length;
        r += " " + Network.sendRate + " " + Network.logLevel + " " + Network.minimumAllocatableViewIDs + " " + Network.maxConnections;
        r += " " + (Network.time > 0) + " " + Network.GetAveragePing(Network.player);
        NetworkViewID id = Network.AllocateViewID();
        r += " " + id.isMine + " " + id.owner + " " + (NetworkView.Find(id) == null);
        Network.proxyIP = "127.0.0.5";
        Network.proxyPort = 4000;
        Network.proxyPassword = "pass";
        r += " " + Network.proxyIP + ":" + Network.proxyPort + " " + Network.useProxy + " " + Network.proxyPassword;
        return r;
    }

    public static string ViewSettings(NetworkView view)
    {
        view.group = 40;
        string r = view.group + " ";
        view.group = 3;
        r += view.group + " " + view.stateSynchronization + " ";
        view.stateSynchronization = NetworkStateSynchronization.Unreliable;
        r += view.stateSynchronization + " " + (view.observed != null) + " ";
        view.observed = null;
        r += (view.observed == null) + " ";
        NetworkViewID id = Network.AllocateViewID();
        view.viewID = id;
        r += view.viewID.isMine + " " + (NetworkView.Find(id) == view) + " " + view.SetScope(Network.player, false);
        return r;
    }

    public static string Instantiate(Object prefab)
    {
        Object made = Network.Instantiate(prefab, new Vector3(1, 2, 3), Quaternion.identity, 0);
        return made == null ? "null" : made.GetType().Name + " " + made.name;
    }

    public static string ViewIDs(NetworkView sceneView)
    {
        NetworkViewID none = NetworkViewID.unassigned;
        NetworkViewID id = Network.AllocateViewID();
        NetworkViewID copy = id;
        string r = (none == new NetworkViewID()) + " " + none + " " + id + " " + (copy == id) + " " + (id != none) + " " + id.Equals(copy);
        return r + " " + sceneView.viewID + " " + (sceneView.viewID == id) + " " + (new NetworkMessageInfo().networkView == null);
    }

    public static string OwnPeer()
    {
        NetworkPlayer me = Network.player;
        string r = (me.port > 0) + " " + (me.guid == Network.player.guid && me.guid.Length > 0) + " " + (me.ipAddress == NetworkPlayer.localIP);
        r += " " + me.externalIP + " " + me.externalPort;
        Network.InitializeSecurity();
        r += " " + Network.useNat;
        Network.useNat = true;
        r += " " + Network.useNat + " " + Network.natFacilitatorIP + " " + Network.natFacilitatorPort;
        Network.natFacilitatorIP = "127.0.0.7";
        Network.natFacilitatorPort = 6000;
        r += " " + Network.natFacilitatorIP + " " + Network.natFacilitatorPort;
        return r;
    }

    public static string ConnectByGuid(string guid)
    {
        return Network.Connect(guid, "secret") + " " + Network.useNat + " " + Network.peerType;
    }

    public static string WriteStream(BitStream stream)
    {
        bool flag = true;
        char letter = '\u0141';
        short small = -2;
        int number = 123456;
        float value = 1.5f;
        Vector3 position = new Vector3(1, 2, 3);
        Quaternion rotation = new Quaternion(0, 0, 0.6f, 0.8f);
        NetworkViewID id = Network.AllocateViewID();
        string text = "h\u00e9llo";
        stream.Serialize(ref flag);
        stream.Serialize(ref letter);
        stream.Serialize(ref small);
        stream.Serialize(ref number);
        stream.Serialize(ref value);
        stream.Serialize(ref position);
        stream.Serialize(ref rotation);
        stream.Serialize(ref id);
        stream.Serialize(ref text);
        return stream.isReading + " " + stream.isWriting + " " + id;
    }

    public static string ReadStream(BitStream stream)
    {
        bool flag = false;
        char letter = '\u2300';
        short small = 0;
        int number = 0;
        float value = 0;
        Vector3 position = Vector3.zero;
        Quaternion rotation = Quaternion.identity;
        NetworkViewID id = NetworkViewID.unassigned;
        string text = null;
        stream.Serialize(ref flag);
        stream.Serialize(ref letter);
        stream.Serialize(ref small);
        stream.Serialize(ref number);
        stream.Serialize(ref value);
        stream.Serialize(ref position);
        stream.Serialize(ref rotation);
        stream.Serialize(ref id);
        stream.Serialize(ref text);
        string r = stream.isReading + " " + stream.isWriting + " " + flag + " " + ((int)letter).ToString("X") + " " + small + " " + number;
        r += " " + value.ToString(CultureInfo.InvariantCulture) + " " + position.z.ToString(CultureInfo.InvariantCulture) + " ";
        return r + rotation.w.ToString(CultureInfo.InvariantCulture) + " " + id + " " + (text == "h\u00e9llo");
    }

    public static string ClearStream()
    {
        var stream = new BitStream();
        string r = "";
        int number = 1;
        try { stream.Serialize(ref number); } catch (System.NullReferenceException e) { r += e.Message; }
        try { r += stream.isReading; } catch (System.NullReferenceException e) { r += " " + e.Message; }
        return r;
    }

    // The stream a view's serialisation handed out, used after the call.
    public static string KeptStream()
    {
        int number = 1;
        try { SerializedState.kept.Serialize(ref number); } catch (System.NullReferenceException e) { return e.Message; }
        return "still bound";
    }

    public static string MasterServerSettings()
    {
        MasterServer.ipAddress = "127.0.0.3";
        MasterServer.port = 4567;
        MasterServer.updateRate = 30;
        MasterServer.dedicatedServer = true;
        MasterServer.RegisterHost("", "Arena");
        return MasterServer.ipAddress + ":" + MasterServer.port + " " + MasterServer.updateRate + " " + MasterServer.dedicatedServer + " " + MasterServer.PollHostList().Length;
    }

    public static string HostList()
    {
        var r = new StringBuilder();
        foreach (HostData host in MasterServer.PollHostList())
        {
            r.Append(host.useNat).Append(' ').Append(host.gameName).Append(' ').Append(host.connectedPlayers).Append('/').Append(host.playerLimit);
            r.Append(' ').Append(string.Join(",", host.ip)).Append(':').Append(host.port).Append(' ').Append(host.passwordProtected);
            r.Append(" \"").Append(host.comment).Append("\" ").Append(host.guid).Append(';');
        }
        MasterServer.ClearHostList();
        return r.Append(MasterServer.PollHostList().Length).ToString();
    }

    public static string Connect(int port)
    {
        return Network.Connect("127.0.0.1", port) + " " + Network.Connect(new string[0], port) + " " + Network.peerType;
    }
}

// Answers a ping RPC with a pong to its sender: one round trip of the RPC benchmark.
// The pong's number goes where the engine reads it without calling the runtime: the
// object's position.
public class RPCEcho : VezeVezozazuv
{
    [RPC]
    void Ping(int number, NetworkMessageInfo info) { GetComponent<NetworkView>().RPC("Pong", info.sender, number); }

    [RPC]
    void Pong(int number) { GetComponent<Transform>().localPosition = new Vector3(number, 0, 0); }
}

// A view's own state: a counter, a speed and a name travel through OnSerializeNetworkView;
// each call journals its direction, the message's sender and what it holds afterwards.
public class SerializedState : VezeVezozazuv
{
    public int count;
    public float speed;
    public string label = "";
    public static BitStream kept;

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        stream.Serialize(ref count);
        stream.Serialize(ref speed);
        stream.Serialize(ref label);
        kept = stream;
        Journal.Add((stream.isWriting ? "write " : "read ") + info.sender + " " + count + " " + speed.ToString(CultureInfo.InvariantCulture) + " " + label);
        if (label == "throw")
            throw new System.InvalidOperationException("state refused");
    }
}

// Between the two values of its state, does what a game may do from inside
// OnSerializeNetworkView, as the test chose: destroy its own view or another object's,
// end the session, network-destroy another view, or destroy itself and throw.
public class HostileNetworkState : VezeVezozazuv
{
    public static string action = "";
    public GameObject target;
    public int first;
    public int second;

    public static void Act(string what) { action = what; }

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        Journal.Add("enter " + name);
        stream.Serialize(ref first);
        switch (action)
        {
            case "DestroyView": Object.DestroyImmediate(GetComponent<NetworkView>()); break;
            case "DestroyTargetView": if (target != null) Object.DestroyImmediate(target.GetComponent<NetworkView>()); break;
            case "Disconnect": Network.Disconnect(); break;
            case "NetworkDestroyTarget": if (target != null) Network.Destroy(target.GetComponent<NetworkView>().viewID); break;
            case "DestroySelfAndThrow": Object.DestroyImmediate(this); throw new System.InvalidOperationException("state refused");
        }
        stream.Serialize(ref second);
        Journal.Add((stream.isWriting ? "write " : "read ") + name + " " + first + " " + second);
    }
}

// An RPC that destroys the view it came through and itself, then throws.
public class RPCDestroyAndThrow : VezeVezozazuv
{
    [RPC]
    void Count(int number)
    {
        Object.DestroyImmediate(GetComponent<NetworkView>());
        Object.DestroyImmediate(this);
        throw new System.InvalidOperationException("Count refused " + number);
    }
}
