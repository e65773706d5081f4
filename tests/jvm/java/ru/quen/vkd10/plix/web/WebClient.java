package ru.quen.vkd10.plix.web;

import android.content.Context;
import plixtest.Script;

/**
 * The application's HTTP client, played without a network. Clients are
 * numbered from 1 in the order they are made; "WebClient.post" records the
 * number first, then the arguments (with the request's body). Prepared
 * answers for post: "<status> <body>"; "null" for no object; "block" to
 * wait until this client is cancelled and then fail.
 */
public class WebClient {
    private static final Object lock = new Object();
    private static int made = 0;
    private static int postsStarted = 0;

    private final int number;
    private boolean cancelled = false;

    public WebClient(Context context) {
        synchronized (lock) {
            number = ++made;
        }
        Script.call("WebClient.<init>", context);
    }

    /** Forgets the clients made before, so the next one is number 1. */
    public static void reset() {
        synchronized (lock) {
            made = 0;
            postsStarted = 0;
        }
    }

    /** Waits until a post has started, at most `ms`; true when one has. */
    public static boolean awaitPosting(long ms) throws InterruptedException {
        long deadline = System.currentTimeMillis() + ms;
        synchronized (lock) {
            while (postsStarted == 0) {
                long left = deadline - System.currentTimeMillis();
                if (left <= 0) return false;
                lock.wait(left);
            }
            return true;
        }
    }

    public Response post(String host, int port, String path, String identification, Request request,
                         boolean secure, boolean second) throws InterruptedException {
        Object prepared = Script.call("WebClient.post", number, host, port, path, identification,
                request == null ? null : request.body, secure, second);
        synchronized (lock) {
            ++postsStarted;
            lock.notifyAll();
            if ("block".equals(prepared)) {
                while (!cancelled) lock.wait();
                throw new IllegalStateException("post aborted");
            }
        }
        if ("null".equals(prepared)) return null;
        if (prepared instanceof String) {
            String[] answer = ((String) prepared).split(" ", 2);
            return new Response(Integer.parseInt(answer[0]), answer.length > 1 ? answer[1] : "");
        }
        return new Response(200, "");
    }

    public void cancel() {
        synchronized (lock) {
            cancelled = true;
            lock.notifyAll();
        }
        Script.call("WebClient.cancel", number);
    }
}
