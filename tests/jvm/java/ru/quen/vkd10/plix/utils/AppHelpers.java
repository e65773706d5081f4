package ru.quen.vkd10.plix.utils;

import android.content.Context;
import plixtest.Script;

/** Who the hosting application is. */
public final class AppHelpers {
    private AppHelpers() {}

    public static String getAppID(Context context) {
        return (String) Script.call("AppHelpers.getAppID", context);
    }

    public static String getAppVersion(Context context) {
        return (String) Script.call("AppHelpers.getAppVersion", context);
    }

    public static String getAppName(Context context) {
        return (String) Script.call("AppHelpers.getAppName", context);
    }
}
