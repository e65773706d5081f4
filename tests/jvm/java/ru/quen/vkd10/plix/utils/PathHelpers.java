package ru.quen.vkd10.plix.utils;

import android.content.Context;
import plixtest.Script;

/** The application's folders, as its path helper answers them. */
public final class PathHelpers {
    private PathHelpers() {}

    public static String homeDirectory(Context context) {
        return (String) Script.call("PathHelpers.homeDirectory", context);
    }

    public static String logsDirectory(Context context) {
        return (String) Script.call("PathHelpers.logsDirectory", context);
    }

    public static String configFile(Context context) {
        return (String) Script.call("PathHelpers.configFile", context);
    }

    public static String cacheDirectory(Context context) {
        return (String) Script.call("PathHelpers.cacheDirectory", context);
    }

    public static String updaterCacheDirectory(Context context) {
        return (String) Script.call("PathHelpers.updaterCacheDirectory", context);
    }

    public static String tablesDirectory(Context context) {
        return (String) Script.call("PathHelpers.tablesDirectory", context);
    }

    public static String picturesDirectory(Context context, String deviceName) {
        return (String) Script.call("PathHelpers.picturesDirectory", context, deviceName);
    }

    public static String[] listFiles(Context context, String folder, String mask) {
        return (String[]) Script.call("PathHelpers.listFiles", context, folder, mask);
    }
}
