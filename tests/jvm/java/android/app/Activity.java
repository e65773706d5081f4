package android.app;

import android.content.Context;

/** The host application's activity: the context the 1C add-in hands to the driver. */
public class Activity extends Context {
    private static int made;
    private final int number;

    public Activity() {
        synchronized (Activity.class) {
            number = ++made;
        }
    }

    /** Tells the activities of one test apart in the recorded calls. */
    @Override
    public String toString() {
        return "Activity#" + number;
    }
}
