package android.content;

import android.content.pm.ApplicationInfo;
import plixtest.Script;

/** The application context: the driver asks it for its ApplicationInfo. */
public class Context {
    public ApplicationInfo getApplicationInfo() {
        return (ApplicationInfo) Script.call("Context.getApplicationInfo");
    }
}
