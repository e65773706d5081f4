package ru.quen.vkd10.plix1c54fz;

import plixtest.Script;

/** The host application's utilities that the 1C add-in calls. */
public final class Utils {
    private Utils() {}

    /** JSON: an array of {"key": address, "description": name}. */
    public static String getBluetoothDevices() {
        return (String) Script.call("Utils.getBluetoothDevices");
    }
}
