package ru.quen.vkd10.plix.journal;

import android.content.Context;
import java.util.ArrayList;
import java.util.Date;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import plixtest.Script;

/**
 * The application's document database, kept in memory per journal path and
 * fiscal-storage number until reset. Every call is recorded under
 * "Journal.method" (a date as its milliseconds, a byte array as its length,
 * a Document as its lines) and fails as the script says. A read answers a
 * prepared Document or DocumentsData when one is set, none for "null", and
 * otherwise what was stored, by number.
 */
public class Journal {
    private static final Map<String, TreeMap<Integer, Stored>> store = new HashMap<>();

    private static final class Stored {
        int shift;
        byte[] data;
        List<Document.DocumentLine> lines;
    }

    private final String path;

    public Journal(Context context, String path) {
        Script.call("Journal.<init>", context, path);
        this.path = path;
    }

    public static void reset() {
        synchronized (store) {
            store.clear();
        }
    }

    public void writeDocument(String serial, int shift, int number, byte[] data, Date date) {
        Script.call("Journal.writeDocument", serial, shift, number, data.length, millis(date));
        Stored stored = new Stored();
        stored.shift = shift;
        stored.data = data.clone();
        keep(serial, number, stored);
    }

    public void writeDocumentLines(String serial, int shift, int number, Document document, Date date) {
        Script.call("Journal.writeDocumentLines", serial, shift, number, document, millis(date));
        Stored stored = new Stored();
        stored.shift = shift;
        stored.lines = new ArrayList<>();
        for (int i = 0; i < document.size(); ++i) stored.lines.add(document.getLine(i));
        keep(serial, number, stored);
    }

    public DocumentsData getDocumentsByNumbers(String serial, int first, int last) {
        return data(Script.call("Journal.getDocumentsByNumbers", serial, first, last), serial, first, last, false);
    }

    public DocumentsData getDocumentsByShifts(String serial, int first, int last) {
        return data(Script.call("Journal.getDocumentsByShifts", serial, first, last), serial, first, last, true);
    }

    public Document getDocumentsLinesByNumbers(String serial, int first, int last) {
        return lines(Script.call("Journal.getDocumentsLinesByNumbers", serial, first, last), serial, first, last,
                false);
    }

    public Document getDocumentsLinesByShifts(String serial, int first, int last) {
        return lines(Script.call("Journal.getDocumentsLinesByShifts", serial, first, last), serial, first, last,
                true);
    }

    private static Object millis(Date date) {
        return date == null ? null : date.getTime();
    }

    private void keep(String serial, int number, Stored stored) {
        synchronized (store) {
            store.computeIfAbsent(path + "|" + serial, key -> new TreeMap<>()).put(number, stored);
        }
    }

    private List<Map.Entry<Integer, Stored>> select(String serial, int first, int last, boolean byShift) {
        List<Map.Entry<Integer, Stored>> chosen = new ArrayList<>();
        synchronized (store) {
            TreeMap<Integer, Stored> documents = store.get(path + "|" + serial);
            if (documents == null) return chosen;
            for (Map.Entry<Integer, Stored> entry : documents.entrySet()) {
                int key = byShift ? entry.getValue().shift : entry.getKey();
                if (key >= first && key <= last) chosen.add(entry);
            }
        }
        return chosen;
    }

    private DocumentsData data(Object prepared, String serial, int first, int last, boolean byShift) {
        if ("null".equals(prepared)) return null;
        if (prepared instanceof DocumentsData) return (DocumentsData) prepared;
        List<byte[]> documents = new ArrayList<>();
        for (Map.Entry<Integer, Stored> entry : select(serial, first, last, byShift)) {
            if (entry.getValue().data != null) documents.add(entry.getValue().data);
        }
        return new DocumentsData(documents, documents.size());
    }

    private Document lines(Object prepared, String serial, int first, int last, boolean byShift) {
        if ("null".equals(prepared)) return null;
        if (prepared instanceof Document) return (Document) prepared;
        Document answer = new Document();
        for (Map.Entry<Integer, Stored> entry : select(serial, first, last, byShift)) {
            if (entry.getValue().lines == null) continue;
            for (Document.DocumentLine stored : entry.getValue().lines) {
                Document.DocumentLine line = new Document.DocumentLine();
                line.font = stored.font;
                line.height = stored.height;
                line.linespacing = stored.linespacing;
                line.brightness = stored.brightness;
                line.doubleWidth = stored.doubleWidth;
                line.text = stored.text;
                line.number = entry.getKey();
                answer.add(line);
            }
        }
        return answer;
    }
}
