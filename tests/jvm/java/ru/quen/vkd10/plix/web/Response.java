package ru.quen.vkd10.plix.web;

/** The answer the driver reads: status and body. */
public class Response {
    public String body;
    public int status;

    public Response(int status, String body) {
        this.status = status;
        this.body = body;
    }
}
