package ru.quen.vkd10.plix.journal;

import java.util.ArrayList;
import java.util.List;

/** Printed lines of one or more documents, in order. */
public class Document {
    /** One printed line; on read `number` names the document it belongs to. */
    public static class DocumentLine {
        public int font;
        public int height;
        public int linespacing;
        public int brightness;
        public int doubleWidth;
        public int number;
        public String text;

        public DocumentLine() {}
    }

    private final List<DocumentLine> lines = new ArrayList<>();

    public Document() {}

    /**
     * A prepared answer: lines separated by '|', each
     * "number,font,height,linespacing,brightness,doubleWidth,text".
     */
    public static Document parse(String layout) {
        Document document = new Document();
        if (layout.isEmpty()) return document;
        for (String text : layout.split("\\|", -1)) {
            String[] field = text.split(",", 7);
            DocumentLine line = new DocumentLine();
            line.number = Integer.parseInt(field[0]);
            line.font = Integer.parseInt(field[1]);
            line.height = Integer.parseInt(field[2]);
            line.linespacing = Integer.parseInt(field[3]);
            line.brightness = Integer.parseInt(field[4]);
            line.doubleWidth = Integer.parseInt(field[5]);
            line.text = field[6];
            document.add(line);
        }
        return document;
    }

    public void add(DocumentLine line) {
        lines.add(line);
    }

    public int size() {
        return lines.size();
    }

    public DocumentLine getLine(int index) {
        return lines.get(index);
    }

    /** The lines as parse reads them, '|' between lines. */
    @Override
    public String toString() {
        List<String> texts = new ArrayList<>();
        for (DocumentLine line : lines) texts.add(line.number + "," + line.font + "," + line.height + ","
                + line.linespacing + "," + line.brightness + "," + line.doubleWidth + "," + line.text);
        return String.join("|", texts);
    }
}
