package plixtest;

/**
 * The 1C host's class lookup by dotted name: it sees the application's
 * classes, which a native thread's lookup cannot.
 */
public final class HostClasses {
    private HostClasses() {}

    /** The class, or null when there is none by that name. */
    public static Class<?> find(String dottedName) {
        Script.call("HostClasses.find", dottedName);
        try {
            return Class.forName(dottedName, false, HostClasses.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            return null;
        }
    }
}
