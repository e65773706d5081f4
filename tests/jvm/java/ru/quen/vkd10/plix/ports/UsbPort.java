package ru.quen.vkd10.plix.ports;

/** Present only so that the 1C add-in's start-up finds every class it registers. */
public final class UsbPort {
    private UsbPort() {}
}
