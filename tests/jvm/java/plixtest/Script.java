package plixtest;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * What the doubles answer, and what they were asked. Each double calls
 * {@link #call} under the key "Class.method" with its arguments; the test
 * prepares an answer or a failure for the key and reads the recorded calls.
 */
public final class Script {
    private static final Map<String, Object> answers = new HashMap<>();
    private static final Map<String, String> failures = new HashMap<>();
    private static final Map<String, List<Object[]>> calls = new HashMap<>();

    private Script() {}

    public static synchronized void reset() {
        answers.clear();
        failures.clear();
        calls.clear();
    }

    public static synchronized void answer(String key, Object value) {
        answers.put(key, value);
    }

    public static synchronized void fail(String key, String message) {
        failures.put(key, message);
    }

    public static synchronized int calls(String key) {
        List<Object[]> made = calls.get(key);
        return made == null ? 0 : made.size();
    }

    /** The text form of one argument of one call; "null" for null. */
    public static synchronized String argument(String key, int call, int index) {
        List<Object[]> made = calls.get(key);
        if (made == null || call >= made.size() || index >= made.get(call).length) return null;
        return String.valueOf(made.get(call)[index]);
    }

    /** Records the call, then throws the prepared failure or gives the prepared answer. */
    public static synchronized Object call(String key, Object... arguments) {
        calls.computeIfAbsent(key, k -> new ArrayList<>()).add(arguments);
        String failure = failures.get(key);
        if (failure != null) throw new IllegalStateException(failure);
        return answers.get(key);
    }
}
