package ru.quen.vkd10.plix.ports;

import android.content.Context;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import plixtest.Script;

/**
 * The application's Bluetooth connection, played either as an in-memory
 * loopback (what is written comes back on read) or, after connectTo, as a
 * TCP connection to a port on 127.0.0.1 where a simulated register listens.
 * Every call is recorded under "BluetoothPort.method" and fails as the
 * script says. Prepared answers: read "null" or "empty"; isConnected
 * "false"; write a number, which it returns instead of the length. The
 * threads that read are kept, so a test can tell how they were attached.
 */
public class BluetoothPort {
    private static volatile int tcpPort = 0;
    private static final Set<Thread> readers = new LinkedHashSet<>();

    private final Object loopbackLock = new Object();
    private final ByteArrayOutputStream loopback = new ByteArrayOutputStream();
    private volatile boolean opened = false;
    private volatile int waitTimeoutMs = 0;
    private volatile Socket socket;

    public BluetoothPort(Context context) {
        Script.call("BluetoothPort.<init>", context);
    }

    /** Back to the loopback, with no reading thread remembered. */
    public static void reset() {
        tcpPort = 0;
        synchronized (readers) {
            readers.clear();
        }
    }

    /** Every thread but the caller that read: "name,daemon,alive", separated by ';'. */
    public static String readers() {
        List<String> described = new ArrayList<>();
        synchronized (readers) {
            for (Thread reader : readers) {
                if (reader == Thread.currentThread()) continue;
                described.add(reader.getName() + "," + reader.isDaemon() + "," + reader.isAlive());
            }
        }
        return String.join(";", described);
    }

    /** Where the next opened port connects; 0 returns to the loopback. */
    public static void connectTo(int port) {
        tcpPort = port;
    }

    public void setSettings(String mac, boolean autoEnable, boolean autoDisable) {
        Script.call("BluetoothPort.setSettings", mac, autoEnable, autoDisable);
    }

    public void open() throws IOException {
        Script.call("BluetoothPort.open");
        if (tcpPort != 0) {
            Socket connection = new Socket(InetAddress.getLoopbackAddress(), tcpPort);
            connection.setTcpNoDelay(true);
            socket = connection;
        }
        opened = true;
    }

    public void close() throws IOException {
        opened = false;
        Socket connection = socket;
        socket = null;
        if (connection != null) connection.close();
        Script.call("BluetoothPort.close");
    }

    public boolean isOpened() {
        Script.call("BluetoothPort.isOpened");
        return opened;
    }

    public boolean isConnected() {
        if ("false".equals(Script.call("BluetoothPort.isConnected"))) return false;
        Socket connection = socket;
        return opened && (tcpPort == 0 || (connection != null && !connection.isClosed()));
    }

    public byte[] read(int size) throws IOException {
        synchronized (readers) {
            readers.add(Thread.currentThread());
        }
        Object prepared = Script.call("BluetoothPort.read", size);
        if ("null".equals(prepared)) return null;
        if ("empty".equals(prepared)) return new byte[0];
        Socket connection = socket;
        if (connection != null) return readSocket(connection, size);
        return readLoopback(size);
    }

    public int write(byte[] data) throws IOException {
        Object prepared = Script.call("BluetoothPort.write", data.length);
        Socket connection = socket;
        if (connection != null) {
            OutputStream out = connection.getOutputStream();
            out.write(data);
            out.flush();
        } else {
            synchronized (loopbackLock) {
                loopback.write(data, 0, data.length);
                loopbackLock.notifyAll();
            }
        }
        return prepared instanceof String ? Integer.parseInt((String) prepared) : data.length;
    }

    public void purge() throws IOException {
        Script.call("BluetoothPort.purge");
        Socket connection = socket;
        if (connection != null) {
            InputStream in = connection.getInputStream();
            while (in.available() > 0) in.skip(in.available());
        } else {
            synchronized (loopbackLock) {
                loopback.reset();
            }
        }
    }

    public void setWaitTimeout(int ms) {
        Script.call("BluetoothPort.setWaitTimeout", ms);
        waitTimeoutMs = ms;
    }

    private byte[] readSocket(Socket connection, int size) throws IOException {
        // A zero timeout would make the socket wait for ever.
        connection.setSoTimeout(Math.max(waitTimeoutMs, 1));
        byte[] buffer = new byte[Math.max(size, 0)];
        try {
            int count = connection.getInputStream().read(buffer, 0, buffer.length);
            if (count < 0) throw new IOException("connection closed by the peer");
            return Arrays.copyOf(buffer, count);
        } catch (SocketTimeoutException timedOut) {
            return new byte[0];
        }
    }

    private byte[] readLoopback(int size) {
        long deadline = System.currentTimeMillis() + waitTimeoutMs;
        synchronized (loopbackLock) {
            while (loopback.size() == 0) {
                long left = deadline - System.currentTimeMillis();
                if (left <= 0) return new byte[0];
                try {
                    loopbackLock.wait(left);
                } catch (InterruptedException interrupted) {
                    Thread.currentThread().interrupt();
                    return new byte[0];
                }
            }
            byte[] all = loopback.toByteArray();
            int count = Math.min(all.length, Math.max(size, 0));
            loopback.reset();
            loopback.write(all, count, all.length - count);
            return Arrays.copyOf(all, count);
        }
    }
}
