package ru.quen.vkd10.plix.journal;

import java.util.ArrayList;
import java.util.List;

/**
 * Documents in byte form. A prepared answer may report another size than it
 * holds and hold null entries, so a test can hand the driver a broken one.
 */
public class DocumentsData {
    private final List<byte[]> documents;
    private final int reportedSize;

    public DocumentsData(List<byte[]> documents, int reportedSize) {
        this.documents = documents;
        this.reportedSize = reportedSize;
    }

    /** Documents separated by ',', each in hexadecimal ("" empty, "-" a null array). */
    public static DocumentsData parse(String layout, int reportedSize) {
        List<byte[]> documents = new ArrayList<>();
        if (!layout.isEmpty()) {
            for (String hex : layout.split(",", -1)) documents.add(hex.equals("-") ? null : fromHex(hex));
        }
        return new DocumentsData(documents, reportedSize);
    }

    public int size() {
        return reportedSize;
    }

    public byte[] getData(int index) {
        return index >= 0 && index < documents.size() ? documents.get(index) : null;
    }

    private static byte[] fromHex(String hex) {
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; ++i) {
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return bytes;
    }
}
