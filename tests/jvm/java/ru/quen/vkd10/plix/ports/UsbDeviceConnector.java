package ru.quen.vkd10.plix.ports;

import android.content.Context;
import plixtest.Script;

/**
 * The application's USB helper. The driver makes a new instance for getFD
 * and another for closeConnection, so the connection lives in static state,
 * as the application's own helper keeps the device open between the two.
 * Answers are prepared as text: a path, "true"/"false", a descriptor number.
 */
public class UsbDeviceConnector {
    private static int connectedDescriptor = -1;

    public UsbDeviceConnector() {
        Script.call("UsbDeviceConnector.<init>");
    }

    public static String getFilePath(Context context, int vid, int pid) {
        return (String) Script.call("UsbDeviceConnector.getFilePath", context, vid, pid);
    }

    public static boolean hasPermission(Context context, int vid, int pid) {
        return "true".equals(Script.call("UsbDeviceConnector.hasPermission", context, vid, pid));
    }

    public int getFD(Context context, int vid, int pid) {
        Object answer = Script.call("UsbDeviceConnector.getFD", context, vid, pid);
        int descriptor = answer == null ? -1 : Integer.parseInt((String) answer);
        synchronized (UsbDeviceConnector.class) {
            connectedDescriptor = descriptor;
        }
        return descriptor;
    }

    public void closeConnection() {
        Script.call("UsbDeviceConnector.closeConnection");
        synchronized (UsbDeviceConnector.class) {
            connectedDescriptor = -1;
        }
    }

    /** For the tests: the descriptor handed out and not yet closed, or -1. */
    public static synchronized int connectedDescriptor() {
        return connectedDescriptor;
    }
}
