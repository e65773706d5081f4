package android.content.pm;

/** The application's record; the driver reads its native library folder. */
public class ApplicationInfo {
    public String nativeLibraryDir;

    public ApplicationInfo() {}

    public ApplicationInfo(String nativeLibraryDir) {
        this.nativeLibraryDir = nativeLibraryDir;
    }
}
