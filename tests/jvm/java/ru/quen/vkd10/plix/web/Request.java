package ru.quen.vkd10.plix.web;

/** The request the driver fills: only its JSON body. */
public class Request {
    public String body;

    public Request() {}
}
