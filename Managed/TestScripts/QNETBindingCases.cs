using System;
using System.Collections.Generic;
using System.Threading;
using OrlimEngine.Networking;

// Script-side fixtures of the transport binding tests: each makes the calls a
// script would and reports what came back, or which exception was thrown.
public static class QNETBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    static string Try(Action action)
    {
        try { action(); return "none"; }
        catch (Exception e) { return Describe(e); }
    }

    // Every call that needs a started transport, in table order.
    public static string BeforeStart()
    {
        byte error;
        int a, b, c;
        ulong network;
        ushort node;
        byte[] buffer = new byte[4];
        var calls = new List<Action> {
            () => NetworkTransport.ConnectAsNetworkHost(0, "127.0.0.1", 1, 1, 1, 1, out error),
            () => NetworkTransport.DisconnectNetworkHost(0, out error),
            () => NetworkTransport.ReceiveRelayEventFromHost(0, out error),
            () => NetworkTransport.ConnectToNetworkPeer(0, "127.0.0.1", 1, 0, 0, 1, 1, 1, 0, 1.0f, out error),
            () => NetworkTransport.GetCurrentIncomingMessageAmount(),
            () => NetworkTransport.GetCurrentOutgoingMessageAmount(),
            () => NetworkTransport.GetCurrentRtt(0, 1, out error),
            () => NetworkTransport.GetPacketSentRate(0, 1, out error),
            () => NetworkTransport.GetPacketReceivedRate(0, 1, out error),
            () => NetworkTransport.GetRemotePacketReceivedRate(0, 1, out error),
            () => NetworkTransport.GetNetIOTimeuS(),
            () => NetworkTransport.GetConnectionInfo(0, 1, out a, out network, out node, out error),
            () => NetworkTransport.GetNetworkTimestamp(),
            () => NetworkTransport.GetRemoteDelayTimeMS(0, 1, 0, out error),
            () => NetworkTransport.StartSendMulticast(0, 0, buffer, 4, out error),
            () => NetworkTransport.SendMulticast(0, 1, out error),
            () => NetworkTransport.FinishSendMulticast(0, out error),
            () => NetworkTransport.AddWsHostWrapper(null, "127.0.0.1", 1),
            () => NetworkTransport.AddWsHostWrapperWithoutIp(null, 1),
            () => NetworkTransport.AddHostWrapper(null, "127.0.0.1", 1, 0, 0),
            () => NetworkTransport.AddHostWrapperWithoutIp(null, 1, 0, 0),
            () => NetworkTransport.RemoveHost(0),
            () => NetworkTransport.Connect(0, "127.0.0.1", 1, 0, out error),
            () => NetworkTransport.ConnectWithSimulator(0, "127.0.0.1", 1, 0, out error, null),
            () => NetworkTransport.Disconnect(0, 1, out error),
            () => NetworkTransport.Send(0, 1, 0, buffer, 4, out error),
            () => NetworkTransport.Receive(out a, out b, out c, buffer, 4, out a, out error),
            () => NetworkTransport.ReceiveFromHost(0, out b, out c, buffer, 4, out a, out error),
            () => NetworkTransport.SetPacketStat(0, 0, 1),
            () => NetworkTransport.StartBroadcastDiscovery(0, 47777, 1, 1, 1, buffer, 4, 1000, out error),
            () => NetworkTransport.StopBroadcastDiscovery(),
            () => NetworkTransport.IsBroadcastDiscoveryRunning(),
            () => NetworkTransport.SetBroadcastCredentials(0, 1, 1, 1, out error),
            () => NetworkTransport.GetBroadcastConnectionInfo(0, out a, out error),
            () => NetworkTransport.GetBroadcastConnectionMessage(0, buffer, 4, out a, out error),
        };
        string expected = "NullReferenceException:Before using the library you should call Init() and do not forget to call Shutdown() afterwards";
        int raised = 0;
        string first = "";
        foreach (Action call in calls)
        {
            string got = Try(call);
            if (got == expected) ++raised;
            else if (first == "") first = got;
        }
        return raised + "/" + calls.Count + " " + NetworkTransport.IsStarted + " '" + NetworkTransport.GetAssetId(null) + "'" + first;
    }

    public static string SceneIds()
    {
        int first = NetworkTransport.GetNextSceneId();
        NetworkTransport.AddSceneId(first + 4);
        int afterAdd = NetworkTransport.GetNextSceneId();
        NetworkTransport.AddSceneId(1);
        int afterSmall = NetworkTransport.GetNextSceneId();
        return (afterAdd - first) + " " + (afterSmall - first);
    }

    public static string Configurations()
    {
        var config = new ConnectionConfigInternal();
        config.InitWrapper();
        byte id = config.AddChannel(4);
        string r = id + " " + config.GetChannel(0) + " " + config.ChannelSize + " " + config.GetChannel(1);
        r += " " + Try(() => config.GetChannel(2));
        var topology = new HostTopologyInternal();
        r += " " + Try(() => topology.InitWrapper(null, 4));
        topology.InitWrapper(config, 4);
        r += " " + topology.AddSpecialConnectionConfigWrapper(config) + " " + Try(() => topology.AddSpecialConnectionConfigWrapper(null));
        topology.Dispose();
        topology.Dispose();
        config.Dispose();
        config.Dispose();
        r += " " + Try(() => config.AddChannel(3)) + " " + Try(() => new GlobalConfigInternal().InitMaxPacketSize(100));
        var simulator = new ConnectionSimulatorConfig(1, 2, 3, 4, 0.5f);
        simulator.Dispose();
        simulator.Dispose();
        return r;
    }

    static string LastRaised = "";
    public static string LastRaisedText() { return LastRaised; }

    public static ConnectionConfigInternal PacketSizeTooSmall()
    {
        var config = new ConnectionConfigInternal();
        config.InitWrapper();
        config.InitPacketSize(1000);
        LastRaised = Try(() => config.InitPacketSize(17));
        return config;
    }

    static int Receive(out int host, out int connection, out int channel, byte[] buffer, out int size, out byte error)
    {
        return NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out size, out error);
    }

    // Two hosts of one transport on 127.0.0.1: a connection, 100 reliable messages, one fragmented.
    public static string TwoHosts(int port)
    {
        var global = new GlobalConfigInternal();
        global.InitWrapper();
        NetworkTransport.InitWithParameters(global);
        var config = new ConnectionConfigInternal();
        config.InitWrapper();
        byte reliable = config.AddChannel(3);
        byte fragmented = config.AddChannel(4);
        var topology = new HostTopologyInternal();
        topology.InitWrapper(config, 4);
        int server = NetworkTransport.AddHostWrapper(topology, "127.0.0.1", port, 0, 0);
        int client = NetworkTransport.AddHostWrapperWithoutIp(topology, 0, 0, 0);
        byte error;
        int connection = NetworkTransport.Connect(client, "127.0.0.1", port, 0, out error);
        string r = server + " " + client + " " + error;

        byte[] buffer = new byte[2048];
        DateTime deadline = DateTime.UtcNow.AddSeconds(5);
        int connects = 0, next = 0, whole = 0;
        bool sent = false, inOrder = true;
        while (DateTime.UtcNow < deadline && (connects < 2 || next < 100 || whole == 0))
        {
            int host, from, channel, size;
            int kind = Receive(out host, out from, out channel, buffer, out size, out error);
            if (kind == 3) { Thread.Sleep(1); continue; }
            if (kind == 1) ++connects;
            if (kind == 0 && host == server && channel == reliable)
            {
                inOrder &= size == 4 && BitConverter.ToInt32(buffer, 0) == next;
                ++next;
            }
            if (kind == 0 && host == server && channel == fragmented)
                whole = size == 1600 && buffer[1599] == 99 ? 1 : -1;
            if (connects == 2 && !sent)
            {
                sent = true;
                for (int i = 0; i < 100; ++i)
                    NetworkTransport.Send(client, connection, reliable, BitConverter.GetBytes(i), 4, out error);
                byte[] large = new byte[1600];
                large[1599] = 99;
                NetworkTransport.Send(client, connection, fragmented, large, 1600, out error);
            }
        }
        r += " " + connects + " " + next + " " + inOrder + " " + whole;
        NetworkTransport.Send(client, connection, reliable, new byte[0], 0, out error);
        r += " " + error;
        NetworkTransport.Send(client, connection, reliable, new byte[65528], 65528, out error);
        r += " " + error;
        r += " " + Try(() => NetworkTransport.Send(client, connection, reliable, new byte[4], 5, out error));
        config.Dispose();
        topology.Dispose();
        global.Dispose();
        return r;
    }

    public static string StartWebSocketHost(int port)
    {
        NetworkTransport.InitWithNoParameters();
        var config = new ConnectionConfigInternal();
        config.InitWrapper();
        config.AddChannel(3);
        var topology = new HostTopologyInternal();
        topology.InitWrapper(config, 4);
        int id = NetworkTransport.AddWsHostWrapper(topology, "127.0.0.1", port);
        topology.Dispose();
        config.Dispose();
        return id.ToString();
    }

    // Reads until a data event comes: its kind, host, channel and size.
    public static string ReceiveData()
    {
        byte[] buffer = new byte[64];
        DateTime deadline = DateTime.UtcNow.AddSeconds(5);
        while (DateTime.UtcNow < deadline)
        {
            int host, connection, channel, size;
            byte error;
            int kind = Receive(out host, out connection, out channel, buffer, out size, out error);
            if (kind == 0)
                return kind + " " + host + " " + channel + " " + size + " " + (char)buffer[0] + (char)buffer[1];
            if (kind == 3) Thread.Sleep(1);
        }
        return "nothing";
    }

    public static void Shutdown() { NetworkTransport.Shutdown(); }
}
