#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

Seeds are small valid inputs and edge cases, and the reproducers of faults
once found in these parsers (their names begin with "fault-"). Run it again
after changing a seed; the files are committed, so the test run needs no
Python.
"""
import binascii
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# --- protocol-5 link frames -------------------------------------------------

def frame(channel, data, frame_id=0x20, flags=0x40, length=None, crc=None):
    """A frame as the register sends it: start byte, stuffed body; the sending
    channel comes before the address."""
    body = bytearray([0x40, 0, 0, frame_id, channel, 0x01, flags]) + bytes(data)
    size = len(body) + 2 if length is None else length  # start byte and sum included
    body[1] = size & 0xFF
    body[2] = (size >> 8) & 0xFF
    body.append(sum(body) & 0xFF if crc is None else crc)
    stuffed = bytearray()
    for b in body:
        if b in (0x24, 0x26):
            stuffed.append(0x26)
        stuffed.append(b)
    return bytes([0x24]) + bytes(stuffed)


RAW, PACKET_SIZE, FISCAL, ACK_LINE = 0, 1, 2, 4


def link_seeds():
    t = "link_frames"
    write(t, "raw-answer", bytes([RAW]) + frame(0xC3, b"\x00\x30\x30hello"))
    write(t, "raw-ack", bytes([RAW]) + frame(0xC3, b"", flags=0x42))
    write(t, "raw-refusals", bytes([RAW]) + b"".join(
        frame(0xC3, bytes([0, code & 0xFF, code >> 8, 0x21]), flags=0x41)
        for code in (0x4138, 0x4131, 0x4132, 0x4133, 0x4134, 0x4135, 0x4136, 0x4137, 0x4139, 0xFFFF)))
    write(t, "raw-unknown-flag", bytes([RAW]) + frame(0xC5, b"\x00", flags=0x48))
    write(t, "raw-bad-sum", bytes([RAW]) + frame(0xC3, b"\x00\x30\x30", crc=0x00))
    write(t, "raw-short-length", bytes([RAW]) + bytes([0x24, 0x40, 0x02, 0x00]) + frame(0xC3, b"\x00\x30\x30"))
    write(t, "raw-stuffed", bytes([RAW]) + frame(0x24, b"\x26\x24\x26", frame_id=0x24))
    write(t, "raw-noise-then-frame", bytes([RAW]) + b"\x00\xff\x26" + frame(0xC9, b"\x01\x30\x30"))
    write(t, "raw-cut-short", bytes([RAW]) + frame(0xC3, b"\x00\x30\x30abcdef")[:9])
    write(t, "raw-other-channel", bytes([RAW]) + frame(0x10, b"data") + frame(0xC3, b"\x00\x30\x30"))
    write(t, "packet-size", bytes([PACKET_SIZE]) + frame(0xC2, b"\x00\x30\x301024;"))
    write(t, "packet-size-empty", bytes([PACKET_SIZE]) + frame(0xC2, b"\x00\x30\x30;"))
    write(t, "packet-size-refused", bytes([PACKET_SIZE]) + frame(0xC2, b"\x00\x31\x43"))
    write(t, "packet-size-error-result", bytes([PACKET_SIZE]) + frame(0xC2, b"\x00\x30\x31"))
    write(t, "packet-size-unknown-version", bytes([PACKET_SIZE]) + frame(0xC2, b"\x00\x31\x41\x20", flags=0x41))
    write(t, "packet-size-ack-line", bytes([PACKET_SIZE | ACK_LINE]) + frame(0xC2, b"", flags=0x42)
          + frame(0xC2, b"\x00\x30\x30512;"))
    # A size past the range of int must not become a negative or tiny size.
    write(t, "fault-packet-size-2147483648", bytes([PACKET_SIZE]) + frame(0xC2, b"\x00\x30\x302147483648;"))
    write(t, "fault-packet-size-4294967297", bytes([PACKET_SIZE]) + frame(0xC2, b"\x00\x30\x304294967297;"))
    write(t, "fiscal-answer", bytes([FISCAL]) + frame(0xC3, b"\x00\x30\x30answer"))
    write(t, "fiscal-ack-line", bytes([FISCAL | ACK_LINE]) + frame(0xC3, b"", frame_id=0x20, flags=0x42)
          + frame(0xC3, b"\x00\x30\x30answer"))
    write(t, "fiscal-refusals", bytes([FISCAL]) + b"".join(
        frame(0xC3, bytes([0, code & 0xFF, code >> 8, 0x21]), frame_id=0x20, flags=0x41)
        for code in (0x4133, 0x4134, 0x4136, 0x4137)) + frame(0xC3, b"\x00\x30\x30done"))
    # A damaged answer asks the task status; the status says "still running".
    lost = bytes([0x24, 0x40, 0x03, 0x00])
    write(t, "fiscal-task-status", bytes([FISCAL]) + lost + frame(0xC2, b"\x00\x30\x3002;")
          + frame(0xC3, b"\x00\x30\x30late"))
    write(t, "fault-task-status-2147483648", bytes([FISCAL]) + lost + frame(0xC2, b"\x00\x30\x302147483648;")
          + frame(0xC3, b"\x00\x30\x30late"))


# --- TLV ----------------------------------------------------------------------

def tlv(tag, value):
    return struct.pack("<HH", tag, len(value)) + value


def tlv_seeds():
    t = "tlv"
    write(t, "records", tlv(1008, b"a@b.c") + tlv(1212, b"\x01") + tlv(1030, "Товар".encode("cp866")))
    write(t, "nested", tlv(1059, tlv(1030, b"x") + tlv(1079, b"\x10\x27") + tlv(1023, b"\x03\x10\x27")))
    write(t, "empty-value", tlv(1, b""))
    write(t, "value-cut-short", struct.pack("<HH", 1008, 100) + b"abc")
    write(t, "header-cut-short", tlv(1008, b"ok") + b"\x01\x02\x03")
    write(t, "long-value", tlv(1084, b"\xAA" * 600))


# --- settings JSON ------------------------------------------------------------

def settings_seeds():
    t = "settings_json"
    write(t, "tcp", '{"Model": "500", "Port": "2", "IPAddress": "127.0.0.1", "IPPort": "5555", '
                    '"AccessPassword": "30", "UserPassword": "31"}')
    write(t, "com", '{"Model": 500, "Port": 0, "ComFile": "/dev/ttyS0", "BaudRate": 115200, "Bits": 8}')
    write(t, "empty-object", "{}")
    write(t, "not-json", "{\"Model\": ")
    write(t, "array", "[1, 2, 3]")
    write(t, "russian", '{"Model": "500", "Port": "2", "IPAddress": "касса.local"}')
    write(t, "duplicate-keys", '{"Model": 500, "AccessPassword": "1", "AccessPassword": "2", "Port": "2"}')
    write(t, "number-password", '{"Model": 500, "AccessPassword": 123456, "Port": 1, "UsbDevicePath": "auto"}')
    write(t, "comments", '{"Model": 500, /* c */ "AccessPassword" /* c */ : "4242", // line\n "Port": "2"}')
    # A password member spelled with an escape must be masked all the same.
    write(t, "fault-escaped-password-key", '{"Model": 500, "\\u0041ccessPassword": "s3cret-pass", '
                                            '"Port": "2", "IPAddress": "127.0.0.1", "IPPort": 5555}')
    write(t, "fault-escaped-user-password-key", '{"User\\u0050assword": "s3cret-user"}')
    # Nesting deeper than the JSON reader's stack: error 9, no exception.
    write(t, "fault-deep-nesting", "[" * 100000)


# --- reflection call BSON -----------------------------------------------------

def bson_cstring(text):
    return text.encode("utf-8") + b"\x00"


def bson_element(key, value):
    if isinstance(value, bool):
        return b"\x08" + bson_cstring(key) + (b"\x01" if value else b"\x00")
    if isinstance(value, int):
        return b"\x10" + bson_cstring(key) + struct.pack("<i", value)
    if isinstance(value, float):
        return b"\x01" + bson_cstring(key) + struct.pack("<d", value)
    if isinstance(value, str):
        raw = value.encode("utf-8") + b"\x00"
        return b"\x02" + bson_cstring(key) + struct.pack("<i", len(raw)) + raw
    if isinstance(value, bytes):
        return b"\x05" + bson_cstring(key) + struct.pack("<i", len(value)) + b"\x00" + value
    if isinstance(value, list):
        return b"\x04" + bson_cstring(key) + bson_document([(str(i), v) for i, v in enumerate(value)])
    if value[0] == "date":
        return b"\x09" + bson_cstring(key) + struct.pack("<q", value[1])
    return b"\x03" + bson_cstring(key) + bson_document(value[1])


def bson_document(items):
    body = b"".join(bson_element(k, v) for k, v in items)
    return struct.pack("<i", len(body) + 5) + body + b"\x00"


def param(type_, id_, value, sub=None, np=None, user=None):
    items = [("t", type_)]
    if sub is not None:
        items.append(("s", sub))
    items.append(("n", id_))
    if np is not None:
        items.append(("np", np))
    if user is not None:
        items.append(("u", user))
    items.append(("v", value))
    return ("document", items)


def request(method, params, want_file=False, file=None):
    items = [("m", method), ("w", want_file), ("p", params)]
    if file is not None:
        items.append(("f", file))
    return bson_document(items)


FILENAME, TAG_NUMBER, JSON_DATA = 65585, 65623, 65645


def reflect_seeds():
    t = "reflect_bson"
    write(t, "tag-info", request("libplix_util_tag_info", [param(0, TAG_NUMBER, 1008)]))
    write(t, "every-type", request("libplix_reset_params", [
        param(0, 1, 7), param(1, 2, 1.5), param(2, 3, True), param(3, 4, "текст", user=True),
        param(4, 5, b"\x01\x02", sub=0, np=True), param(4, 6, b"\x03", sub=6), param(5, 7, ("date", 1700000000000))]))
    write(t, "container-file", request("libplix_util_container_versions", [param(3, FILENAME, "x")],
                                       want_file=True, file=b"\x00" * 30))
    write(t, "validate-json", request("libplix_validate_json", [param(3, JSON_DATA, '{"type": "sell"}')]))
    write(t, "unknown-method", request("libplix_no_such_method", []))
    write(t, "nested-call", request("libplix_reflection_call", []))
    write(t, "unknown-array-subtype", request("libplix_reset_params", [param(4, 9, b"\x01", sub=99)]))
    write(t, "wrong-value-type", request("libplix_reset_params", [param(0, 1, "not a number")]))
    write(t, "not-bson", b"\x05\x00\x00\x00\x01")
    write(t, "length-lies", struct.pack("<i", 1000) + b"\x02m\x00")


# --- ZIP ----------------------------------------------------------------------

def local_entry(name, data, method=8, claimed_size=None, flags=0, extra=b""):
    packed = zlib.compress(data)[2:-4] if method == 8 else data
    crc = binascii.crc32(data) & 0xFFFFFFFF
    size = len(data) if claimed_size is None else claimed_size
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, crc, len(packed), size,
                         len(name), len(extra))
    return header + name + extra + packed


def zip_seeds():
    t = "zip"
    write(t, "two-entries", local_entry(b"a.txt", b"hello hello hello") + local_entry(b"dir/b.bin", bytes(range(64))))
    write(t, "stored-entry", local_entry(b"stored", b"plain", method=0))
    write(t, "bad-crc", local_entry(b"x", b"abc")[:14] + b"\x00\x00\x00\x00" + local_entry(b"x", b"abc")[18:])
    write(t, "escaping-name", local_entry(b"../outside", b"x"))
    write(t, "absolute-name", local_entry(b"/tmp/outside", b"x"))
    write(t, "header-cut-short", local_entry(b"name", b"data")[:20])
    write(t, "empty", b"")
    # 33 bytes that claim 1 GiB uncompressed from 1 MiB compressed (a ratio
    # deflate can reach) while 2 bytes are present: the claim must not drive
    # the allocation.
    write(t, "fault-claims-1gib", struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, 0, 1 << 20, 1 << 30, 1, 0)
          + b"a" + b"\x03\x00")


# --- pictures -----------------------------------------------------------------

def bmp(width, height, bits, pixels, palette=b"", header_width=None, header_height=None, compression=0):
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width if header_width is None else header_width,
                       height if header_height is None else header_height, 1, bits, compression, len(pixels),
                       2835, 2835,
                       len(palette) // 4, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def bmp_seeds():
    t = "bmp"
    two_colours = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    write(t, "bilevel-8x2", bmp(8, 2, 1, b"\xAA\x00\x00\x00\x55\x00\x00\x00", two_colours))
    write(t, "rgb-2x2", bmp(2, 2, 24, b"\x00\x00\xff\xff\xff\xff\x00\x00" + b"\x00\xff\x00\x00\x00\x00\x00\x00"))
    write(t, "top-down", bmp(8, 1, 1, b"\xF0\x00\x00\x00", two_colours, header_height=-1))
    write(t, "huge-claim", bmp(8, 1, 1, b"\xF0\x00\x00\x00", two_colours, header_width=0x7FFFFFFF,
                               header_height=0x7FFFFFFF))
    write(t, "pixels-cut-short", bmp(64, 64, 24, b"\x00" * 10))
    write(t, "header-only", b"BM" + b"\x00" * 12)
    four_colours = two_colours + b"\x00\x00\xc8\x00\xc8\x00\x00\x00"
    # Run-length pictures: runs, an odd absolute run with its pad byte, a move,
    # line ends and the end mark; then a run that leaves its row.
    write(t, "rle8", bmp(6, 3, 8, bytes([2, 2, 0, 3, 1, 3, 0, 0x77, 0, 0, 0, 2, 2, 0, 1, 3, 0, 0, 6, 1, 0, 1]),
                         four_colours, compression=1))
    write(t, "rle4", bmp(5, 2, 4, bytes([5, 0x12, 0, 0, 0, 5, 0x31, 0x20, 0x30, 0, 0, 1]), four_colours,
                         compression=2))
    write(t, "rle8-run-past-row", bmp(4, 2, 8, bytes([5, 1, 0, 1]), four_colours, compression=1))
    # A valid picture of 8192 x 8192 dots in 196 bytes: its data only moves
    # up past every row. It once made the reader allocate some 290 MB.
    moves = b"".join(bytes([0, 2, 0, min(255, 8192 - y)]) for y in range(0, 8192, 255)) + bytes([0, 1])
    write(t, "fault-rle8-8192x8192-moves-only", bmp(8192, 8192, 8, moves, two_colours, compression=1))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", binascii.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, colour, depth, rows, header_width=None):
    ihdr = struct.pack(">IIBBBBB", width if header_width is None else header_width, height, depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(rows))
            + png_chunk(b"IEND", b""))


def png_seeds():
    t = "png"
    write(t, "gray-2x2", png(2, 2, 0, 8, b"\x00\x00\xff\x00\xff\x00"))
    write(t, "rgba-1x1", png(1, 1, 6, 8, b"\x00\x10\x20\x30\x40"))
    write(t, "bilevel-8x1", png(8, 1, 0, 1, b"\x00\xAA"))
    write(t, "palette-1x1", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 3, 0, 0, 0))
          + png_chunk(b"PLTE", b"\xff\x00\x00") + png_chunk(b"IDAT", zlib.compress(b"\x00\x00"))
          + png_chunk(b"IEND", b""))
    # Two-colour pictures through their colour map: red on white with a
    # transparent entry, and a palette longer than one bit can index.
    def palette_bilevel(palette, transparency=b""):
        ihdr = struct.pack(">IIBBBBB", 8, 2, 1, 3, 0, 0, 0)
        extra = png_chunk(b"tRNS", transparency) if transparency else b""
        return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"PLTE", palette) + extra
                + png_chunk(b"IDAT", zlib.compress(b"\x00\xF0\x00\x0F")) + png_chunk(b"IEND", b""))
    write(t, "palette-bilevel-8x2", palette_bilevel(b"\xff\x00\x00\xff\xff\xff", b"\xff\x00"))
    write(t, "palette-bilevel-three-entries", palette_bilevel(b"\xff\x00\x00\xff\xff\xff\x00\x00\xff"))
    write(t, "huge-claim", png(1, 1, 0, 8, b"\x00\x00", header_width=0x7FFFFFFF))
    write(t, "rows-cut-short", png(64, 64, 2, 8, b"\x00" * 10))
    write(t, "signature-only", b"\x89PNG\r\n\x1a\n")
    # A valid two-colour picture of 8192 x 8192 dots in a few kilobytes of
    # deflated zero rows: refused by its header before any pixel is kept.
    write(t, "fault-8192x8192-zero-rows", png(8192, 8192, 0, 1, bytes(8192 * 1025)))


# --- GS1 ----------------------------------------------------------------------

def gs1_seeds():
    t = "gs1"
    write(t, "medicine", "010460043993125621JgXJ5.T\x1d8005112000\x1d930001\x1d92testtesttest")
    write(t, "tobacco", "0104600266011725212095134\x1d8005112000\x1d930001")
    write(t, "dates-and-weights", "0104600000000001\x1d11200101\x1d17251231\x1d3103001234\x1d10LOT1")
    write(t, "unknown-ai", "99")
    write(t, "separators-only", "\x1d\x1d\x1d")
    write(t, "cut-short", "010460")
    write(t, "metro", "\x1d0104600000000001\x1d21abc\x1d91ffd0\x1d92xyz")


# --- firmware containers ------------------------------------------------------

def crc16_ccitt(data, crc=0):
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def block(kind, version, body, length=None):
    header = bytearray(25)
    header[0] = kind
    header[4:8] = struct.pack("<I", version)
    header[14:18] = struct.pack("<I", len(body) if length is None else length)
    header[22:24] = struct.pack("<H", crc16_ccitt(bytes(header[:22])))
    return bytes(header) + body + struct.pack("<H", crc16_ccitt(body))


DESCRIPTION = ('{"Header": [{"Application": {"suffix": "-A"}}, {"Pawn_header": {"07_Name": "scripts 1"}}, '
               '{"Bootloader": [{"suffix": "-old"}, {"suffix": "-B"}]}]}')


def container_seeds():
    t = "container_file"
    write(t, "every-part", block(0, 0, DESCRIPTION.encode()) + block(5, 0x05010203, b"fw") + block(2, 7, b"cfg")
          + block(1, 0x05000001, b"") + block(6, 9, b"s") + block(7, 0x01020304, b"db"))
    write(t, "plain-versions", block(5, 1234, b"") + block(2, 99, b""))
    write(t, "header-sum-wrong", block(5, 1, b"x")[:22] + b"\x00\x00" + block(5, 1, b"x")[24:])
    write(t, "body-sum-wrong", block(5, 1, b"x")[:-2] + b"\x00\x00")
    write(t, "length-past-end", block(5, 1, b"x", length=0xFFFFFFFF))
    write(t, "cut-short", block(5, 1, b"x")[:10])
    write(t, "description-not-json", block(0, 0, b"not json") + block(2, 7, b""))
    write(t, "fault-deep-description", block(0, 0, b"[" * 100000))
    d = "container_description"
    write(d, "every-text", DESCRIPTION)
    write(d, "bootloader-object", '{"Header": [{"Bootloader": {"suffix": 5}}]}')
    write(d, "wrong-shapes", '{"Header": [{"Application": [1]}, {"Pawn_header": {"07_Name": {}}}]}')
    write(d, "header-not-array", '{"Header": {"Application": {}}}')
    write(d, "null-members", '{"Header": [null, {"Application": null}]}')
    write(d, "not-json", "Header")
    write(d, "fault-deep-nesting", "[" * 100000)
    write(d, "fault-deep-nesting-objects", '{"a":' * 20000)


# --- device-supplied settings mapping texts ----------------------------------

def mapping_seeds():
    t = "setting_mapping"
    write(t, "form", '{"groups": [{"name": "Связь", "settings": [{"key": "Port", "type": "enum", '
                     '"values": [0, 1, 2]}]}], "version": 2}')
    write(t, "pattern", '[{"register": 1, "query": "0x55 0x01"}, {"register": 2}]')
    write(t, "not-json", "{\"groups\": [")
    write(t, "empty", "")
    write(t, "nul-inside", '{"a": 1}\x00{"b": [')
    # Nesting deeper than the JSON reader's stack: no exception may escape.
    write(t, "fault-deep-nesting", "[" * 100000)


# --- texts --------------------------------------------------------------------

def text_seeds():
    write("base64", "padded", "SGVsbG8sIHdvcmxkIQ==")
    write("base64", "wrapped", "SGVs\r\nbG8s\tIHdv cmxk")
    write("base64", "single-leftover", "QUJDRA")
    write("base64", "stops-at-junk", "QUJD*RA==")
    write("base64", "empty", "")
    write("hex_text", "pairs", b"\x00" + b"0A1bFF00")
    write("hex_text", "spaced", b"\x01" + b"0A 1b  FF")
    write("hex_text", "odd-digit", b"\x00" + b"ABC")
    write("hex_text", "mixed-separators", b"\x02" + b"01,02;03 , 0g")
    write("hex_text", "separators-only", b"\x03" + b" \t\r\n")
    write("number", "price-times-quantity", "73.15\n3.001")
    write("number", "divide-by-zero", "1\n0")
    write("number", "exponents", "1E+384\n1E-398")
    write("number", "many-digits", "123456789012345678901234567890.123456789\n-0.000000000000000001")
    write("number", "not-a-number", "NaN\nsNaN")
    write("number", "infinities", "-Infinity\nInf")
    write("number", "not-numbers", "12,5\n 1")


# --- remote devices: packets of the remote-connection server, Android replies --

def remote_packet(type_, id_, body=b"", sign=0xB65D9C62, length=None, device=bytes(20)):
    size = len(body) if length is None else length
    return struct.pack("<I", sign) + device + struct.pack("<HBI", id_, type_, size) + body


def remote_seeds():
    t = "remote_packets"
    outputs = [param(3, 65559, "0012"), param(0, 65544, 57), param(4, 65600, b"\x01", sub=1)]
    response = bson_document([("p", outputs), ("e", ("document", [("c", 0), ("d", "")]))])
    write(t, "response", remote_packet(0x83, 256, response))
    write(t, "response-failed", remote_packet(0x83, 257, bson_document(
        [("p", outputs), ("e", ("document", [("c", 3), ("d", "Ошибка")]))])))
    write(t, "pong-then-response", remote_packet(0x81, 1, bson_document([("p", 1)])) + remote_packet(0x83, 256, response))
    write(t, "mapping", remote_packet(0x8D, 258, bson_document([("d", ("document", [("a", "b")]))])))
    write(t, "mapping-without-d", remote_packet(0x8D, 258, bson_document([("x", 1)])))
    write(t, "server-info", remote_packet(0x8E, 259, bson_document([("o", "Linux"), ("v", "1"), ("d", "10")])))
    write(t, "connect-error", remote_packet(0x8C, 256, bson_document([("e", ("document", [("c", 4), ("d", "x")]))])))
    write(t, "not-bson", remote_packet(0x83, 256, b"abc"))
    write(t, "unknown-array-subtype", remote_packet(0x83, 256, bson_document(
        [("p", [param(4, 65600, b"\x01", sub=9)]), ("e", ("document", [("c", 0)]))])))
    write(t, "foreign-sign", remote_packet(0x83, 256, response, sign=0x12345678))
    write(t, "huge-length", remote_packet(0x83, 256, b"", length=0xFFFFFFF0))
    write(t, "short-body", remote_packet(0x83, 256, response)[:-3])
    t = "android_reply"
    write(t, "outputs", '{"result":{"error":0},"data":{"params":[{"id":65559,"type":3,"value":"0012"},'
                        '{"id":65600,"type":4,"value":[1,256,-1],"subType":"fnArray"},'
                        '{"id":65601,"type":5,"value":1700000000},{"id":65602,"type":1,"value":1.5}]}}')
    write(t, "error", '{"result":{"error":2,"description":"Нет бумаги"},"data":{"params":[]}}')
    write(t, "empty", "{}")
    write(t, "not-an-object", "[1,2,3]")
    write(t, "wrong-types", '{"result":{"error":"2"},"data":{"params":[{"id":"a","type":0}]}}')
    write(t, "skipped-types", '{"data":{"params":[{"id":1,"type":7,"value":1},{"id":2,"type":-1}]}}')
    write(t, "deep", "[" * 300 + "]" * 300)
    write(t, "download", '{"data":{"params":[{"id":65585,"type":3,"value":"AQL/AA=="}]}}')
    write(t, "fault-huge-numbers", '{"result":{"error":18446744073709551615},"data":{"params":['
                                   '{"id":18446744073709551615,"type":18446744073709551615,"value":1}]}}')
    # Task results handed back as text: a nested text after a byte-order mark
    # or a comment, fractional setting numbers, members given twice.
    write(t, "secret-nested-texts", '{"data":{"params":[{"id":65645,"type":3,"value":'
                                    '"\ufeff{\\"deviceParameters\\":[{\\"key\\":270.5,\\"value\\":\\"pw\\"}]}"},'
                                    '{"id":65645,"type":3,"value":"/*c*/[{\\"params\\":[{\\"id\\":65573,\\"value\\":\\"pw\\"}]}]"},'
                                    '{"id":65645,"type":3,"value":"//c\\n{\\"params\\":[{\\"id\\":65650.5,\\"value\\":270.25},'
                                    '{\\"id\\":65651,\\"value\\":\\"pw\\"}]}"}]}}')
    write(t, "secret-duplicate-members", '{"data":{"params":[{"id":65645,"type":3,"value":'
                                         '"{\\"deviceParameters\\":[{\\"key\\":270,\\"value\\":\\"pw\\"}],'
                                         '\\"deviceParameters\\":[]} {\\"deviceParameters\\":[{\\"key\\":270,\\"value\\":\\"pw\\"}]}"}],'
                                         '"params":[]}}')


# --- the assistant program's requests ----------------------------------------

def assistant_seeds():
    """The first byte cuts the rest into two reads."""
    seeds = {
        "protocol_version": b"\x05" + b'{"Request":"GetProtocolVer"}',
        "ping_split": b"\x0c" + b'{"Request":"Ping","Status":"Work"}',
        "closing_first": b"\x01" + b'}{{"Request":"Ping"}',
        "request_object": b"\x03" + b'{"Request":{"x":1}}',
        "qr_brace": b"\x02" + b'{"Request":"PrintQRCode","Message":"{\\"}"}',
        "two_requests": b"\x00" + b'{"Request":"LockDevice"}{"Request":"UnlockDevice"}',
        "settings": b"\x04" + b'{"Request":"GetDriverSettings"}',
        "not_json": b"\x04" + b"not json",
        "device_status": b"\x09" + b'{"Request":"GetDeviceStatusVariables"}',
        "lock_bad_types": b"\x07" + b'{"Request":"LockDevice","MethodCalls":"maybe","RequireClosedSession":"x"}',
    }
    for name, data in seeds.items():
        write("assistant_request", name, data)


# --- the network relay's records on channel 0xC4 ------------------------------

def e2u_seeds():
    """Command byte, one length byte, value; records follow each other."""
    seeds = {
        "version": bytes([0x40, 0x01, 0x01]),
        "two_records": bytes([0x41, 0x00, 0x51, 0x03]) + b"abc",
        "cut_value": bytes([0x61, 0x05]) + b"ab",
        "cut_header": bytes([0x61]),
        "longest": bytes([0x62, 0xFF]) + bytes(255),
        "unknown_command": bytes([0xEE, 0x00, 0xA0, 0x02, 0x01, 0x02]),
    }
    for name, data in seeds.items():
        write("e2u_records", name, data)


def firmware_image_seeds():
    def block(start, length):
        data = bytearray(112)
        struct.pack_into("<I", data, 0, 0x12345678)
        struct.pack_into("<I", data, 12, 7)
        struct.pack_into("<I", data, 20, 22)
        struct.pack_into("<I", data, 100, 1)
        struct.pack_into("<I", data, 104, start)
        struct.pack_into("<I", data, 108, length)
        return bytes(data)

    write("firmware_image", "boot-block", block(0x08004000, 0x10000))
    write("firmware_image", "boot-block-small-area", block(0x08004000, 16))
    write("firmware_image", "boot-block-past-4g", block(0xFFFFFF00, 0x200))
    write("firmware_image", "sixteen-bytes", bytes(range(16)))
    write("firmware_image", "empty", b"")
    write("firmware_image", "odd-length", b"firmware")


# --- the agent's MQTT command and answer handlers ---------------------------

def agent_mqtt_seeds():
    """A message as the agent's broker delivers it: the topic, a line break,
    the payload. The agent's AUID in the harness is "a1", its own
    application "A1"."""
    t = "nox_mqtt_handlers"

    def message(name, service, operation, payload, auid="a1", unregistered=False):
        state = b"\x01" if unregistered else b"\x00"
        text = "external/agent:%s/svc:%s/%s\n%s" % (auid, service, operation, payload)
        write(t, name, state + text.encode("utf-8"))

    settings = ('{"head":{"source":{"product":"NOXA","name":"some_name","version":"some_version"},'
                '"meta_version":"1.1.0","modified":"2027-01-01T00:00:00Z"},"settings":{'
                '"dynamic_data_timeout_in_sec":{"value":1200},"log_depth_in_days":{"value":50},'
                '"log_depth_in_mb":{"value":30},"log_level":{"value":"warn"},'
                '"nox_mqtt_host":{"value":"mqtts://mqtt.nox.invalid"},"nox_mqtt_port":{"value":8883},'
                '"nox_reg_host":{"value":"https://reg.nox.invalid"},"noxa_port":{"value":6123},'
                '"noxu_port":{"value":5051},"static_data_timeout_in_sec":{"value":86400}}}')
    config = "zor.config"
    message("config-export", config, "config_export", '{"type":"config","task":"t-1","appuid":"A1"}')
    message("config-template", config, "config_template_export", '{"type":"template","task":"t-2","appuid":"A1"}')
    message("config-import-agent", config, "config_import",
            '{"type":"config","task":"t-3","appuid":"A1","params":%s}' % settings)
    message("config-import-agent-refused", config, "config_import",
            '{"type":"config","task":"t-4","appuid":"A1","params":{"settings":{"noxa_port":{"value":"x"}}}}')
    message("config-import-agent-not-object", config, "config_import",
            '{"type":"config","task":"t-5","appuid":"A1","params":[1,2]}')
    message("config-import-agent-no-params", config, "config_import", '{"task":"t-6","appuid":"A1"}')
    message("config-import-other-app", config, "config_import", '{"task":"t-7","appuid":"B2","params":{"x":1}}')
    message("config-import-unreadable", config, "config_import", '{"task":7}')
    message("config-import-no-app-unregistered", config, "config_import", '{"task":"t-9","params":{"x":1}}',
            unregistered=True)
    message("config-export-unregistered", config, "config_export", '{"task":"t-10"}', unregistered=True)
    message("config-export-other-auid", config, "config_export", '{"task":"t-8","appuid":"A1"}', auid="zz")
    update = ('{"params":{"appuid":"B2","name":"Касса","update_package":{"version":"2.0","is_full":true,'
              '"meta":{"a":[1]},"instr":[1]},"operation_id":"op-9"},"external_id":"e-1"}')
    message("update-push", "zor.update", "v1/push_update", update)
    message("update-push-null-params", "zor.update", "v1/push_update", '{"params":null}')
    manage = "zor.management"
    message("register-answer-gateway", manage, "register_app",
            '{"result":[{"temporary_id":"temp_1","id":"G7"}],"error":""}')
    message("register-answer-agent-refused", manage, "register_app",
            '{"result":[{"temporary_id":"A1","error":"dup"}]}')
    message("register-answer-error", manage, "register_app", '{"result":[],"error":"нет"}')
    message("verify-answer-agent", manage, "verify_app", '{"result":[{"application":"A1"}]}')
    message("verify-answer-agent-refused", manage, "verify_app",
            '{"result":[{"application":"A1","error":"неверный секрет"}]}')
    message("verify-answer-gateway", manage, "verify_app", '{"result":[{"application":"G1"}]}')
    message("verify-answer-unreadable", manage, "verify_app", '{"result":7}')
    message("connection-init-answer", "zor.update", "connection_init",
            '{"result":[{"appuid":"G1"},{"appuid":"G2","error":"нет"}],"external_id":"e-1"}')
    message("connection-stop-answer", "zor.update", "connection_stop", '{"result":[],"external_id":"e-2"}')
    write(t, "wildcard-topic", b"\x00external/agent:a1/svc:zor.config/#\n{}")
    write(t, "no-line-break", b"\x00external/agent:a1/svc:zor.config/config_export")
    write(t, "empty", b"")


# --- the agent's gRPC gateway ------------------------------------------------

def pb_varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def pb_field(number, value):
    """A protobuf field: an int as a varint, bytes or text length-delimited,
    a list as the concatenation of its (already encoded) parts."""
    if isinstance(value, int):
        return pb_varint(number << 3) + pb_varint(value)
    if isinstance(value, str):
        value = value.encode("utf-8")
    return pb_varint((number << 3) | 2) + pb_varint(len(value)) + value


def base36_instance(draw):
    """The instance id the harness's n-th draw gives a registration."""
    number = int.from_bytes(bytes([draw]) * 8, "big") % (36 ** 8 - 1)
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    text = ""
    while number:
        number, digit = divmod(number, 36)
        text = digits[digit] + text
    return text.rjust(8, "0")


def agent_gateway_seeds():
    """A run of gateway calls: the cloud's verdicts, then records of a call
    selector (call in the low four bits, the session in bits 4 and 5) and a
    length-prefixed request."""
    t = "noxa_grpc_session"
    CONNECT, DISCONNECT, AUTH, REGISTER, VERIFY, PENDING, ERROR, MANUAL, STREAM, PUSH = range(10)
    NEWEST, NONE, FIRST, UNKNOWN = (0 << 4), (1 << 4), (2 << 4), (3 << 4)

    def run(name, cloud, *records):
        data = bytearray([cloud])
        for selector, body in records:
            data += bytes([selector, len(body)]) + body
        write(t, name, bytes(data))

    first = base36_instance(1)
    info = pb_field(1, "kassa") + pb_field(2, "2.1") + pb_field(3, "Quen")
    auth = pb_field(1, first)
    secret = pb_field(1, "verification-secret-0042")
    run("register-authenticate-verify", 3, (REGISTER, b""), (AUTH, auth), (VERIFY, secret), (AUTH, auth))
    run("register-refused", 2, (REGISTER, b""), (AUTH, auth))
    run("verify-false", 1, (REGISTER, b""), (AUTH, auth), (VERIFY, secret))
    run("connect-then-disconnect-both", 3, (CONNECT, info), (DISCONNECT | FIRST, b""), (DISCONNECT, b""),
        (AUTH | FIRST, auth), (DISCONNECT | FIRST, b""))
    run("no-session", 3, (DISCONNECT | NONE, b""), (AUTH | NONE, auth), (REGISTER | NONE, b""),
        (VERIFY | NONE, secret), (PENDING | NONE, b""), (STREAM | NONE, b""))
    run("unknown-session", 3, (DISCONNECT | UNKNOWN, b""), (AUTH | UNKNOWN, auth), (REGISTER | UNKNOWN, b""),
        (VERIFY | UNKNOWN, secret), (PENDING | UNKNOWN, b""), (STREAM | UNKNOWN, b""))
    run("authenticate-unknown-instance", 3, (AUTH, pb_field(1, "zzzzzzzz")), (AUTH, b""))
    run("monitoring", 0, (ERROR, pb_field(1, 7) + pb_field(2, "нет бумаги") + pb_field(3, "printer")),
        (MANUAL, pb_field(1, '{"log_level":"debug"}')), (ERROR | NONE, b""))
    # The first push of an input is task 01010101-0101-4101-8101-010101010101.
    config = b'{"settings":{"port":{"value":7}}}'
    pushed = "01010101-0101-4101-8101-010101010101"
    received = pb_field(1, pushed) + pb_field(2, pb_field(1, 0))
    pending = pb_field(1, pushed) + pb_field(2, pb_field(1, 1))
    done = pb_field(1, pushed) + pb_field(2, pb_field(1, 3)) + pb_field(3, pb_field(1, "{}"))
    # Push flags: 1 an open stream of the newest session, 2 that stream already ended, 4 the cloud's id of
    # the application registered last.
    run("task-stream", 3, (REGISTER, b""), (AUTH, auth), (PUSH, bytes([5]) + config), (STREAM, received),
        (STREAM, pending), (PENDING, b""), (STREAM, done), (STREAM, pb_field(2, pb_field(1, 4))),
        (STREAM, pb_field(1, "no-such-task")))
    run("task-stream-other-session", 3, (REGISTER, b""), (PUSH, bytes([5]) + config), (STREAM, received),
        (CONNECT, info), (STREAM, pending), (PENDING | FIRST, b""))
    run("config-push", 3, (REGISTER, b""), (AUTH, auth), (PUSH, bytes([5]) + config), (PENDING, b""))
    run("config-push-ended-stream", 3, (REGISTER, b""), (AUTH, auth), (PUSH, bytes([7]) + config))
    run("config-push-no-stream", 3, (REGISTER, b""), (AUTH, auth), (PUSH, bytes([4]) + config),
        (PUSH, bytes([1]) + config))
    run("config-push-unbound-session", 3, (REGISTER, b""), (CONNECT, info), (PUSH, bytes([5]) + config))
    run("cut-short", 3, (REGISTER, b"\x08"))


# --- one connection to a Trevo service's local API ---------------------------

def api_connection_seeds():
    t = "trevo_api_connection"
    host = "Host: 127.0.0.1:19440\r\n"

    def request(method, path, headers="", body=b"", version="HTTP/1.1"):
        return (method + " " + path + " " + version + "\r\n" + host + headers + "\r\n").encode() + body

    def sized(path, body, headers=""):
        return request("POST", path, "Content-Length: %d\r\n" % len(body) + headers, body)

    def chunked(path, chunks, tail=b"0\r\n\r\n", headers=""):
        body = b"".join(b"%x\r\n" % len(c) + c + b"\r\n" for c in chunks) + tail
        return request("POST", path, "Transfer-Encoding: chunked\r\n" + headers, body)

    config = b'{"url":"https://example.test","login":"kassa"}'
    write(t, "get", request("GET", "/api/v1/version"))
    write(t, "get-suffix-head-http10", request("GET", "/api/v1/version.json", version="HTTP/1.0")
          + request("HEAD", "/api/v1/version"))
    write(t, "get-static-files", request("GET", "/index.html", "Range: bytes=0-3\r\n")
          + request("GET", "/index.html", "Range: bytes=9-1\r\n") + request("GET", "/../../etc/passwd"))
    write(t, "cross-site", request("GET", "/api/v1/version", "Origin: http://evil.example\r\n"))
    write(t, "post-length", sized("/api/v1/config", config, "Content-Type: application/json\r\n"))
    write(t, "post-length-over-bound", sized("/api/v1/config", b"[" + b"1," * 300 + b"1]"))
    write(t, "post-broken-json", sized("/api/v1/config", b'{"url": '))
    write(t, "post-expect-continue", sized("/api/v1/config", config, "Expect: 100-continue\r\n"))
    write(t, "post-loopback-notice", sized("/api/v1/settings_changed", b"{}"))
    write(t, "post-debug-and-unknown", sized("/api/debug/tasks", b"{}") + sized("/nowhere", b"{}"))
    write(t, "put-to-post-route", request("PUT", "/api/v1/config", "Content-Length: 2\r\n", b"{}"))
    write(t, "get-with-body", request("GET", "/api/v1/version", "Content-Length: 5\r\n", b"hello")
          + request("GET", "/api/v1/version"))
    write(t, "bodiless-post", request("POST", "/api/v1/settings_changed") + request("GET", "/api/v1/version"))
    write(t, "chunked-within-bound", chunked("/api/v1/config", [config[:10], config[10:30], config[30:]],
                                             tail=b"0\r\nX-Trailer: 1\r\n\r\n"))
    write(t, "chunked-extension", request("POST", "/api/v1/config", "Transfer-Encoding: chunked\r\n",
                                          b"2;name=value\r\n{}\r\n0\r\n\r\n"))
    write(t, "chunked-over-bound", chunked("/api/v1/config", [b"a" * 200] * 3))
    write(t, "chunked-no-route", chunked("/api/v1/nowhere", [b"{}"]) + request("GET", "/api/v1/version"))
    write(t, "chunked-no-end", chunked("/api/v1/settings_changed", [b"x" * 100] * 4, tail=b""))
    for name, size in (("letters", b"zz"), ("negative", b"-1"), ("overflow", b"ffffffffffffffffff"),
                       ("empty", b""), ("space", b" 2"), ("huge", b"7fffffffffffffff")):
        write(t, "chunk-size-" + name, request("POST", "/api/v1/config", "Transfer-Encoding: chunked\r\n",
                                               size + b"\r\n{}\r\n0\r\n\r\n"))
    write(t, "chunk-data-without-line-end", request("POST", "/api/v1/config", "Transfer-Encoding: chunked\r\n",
                                                    b"2\r\n{}XX0\r\n\r\n"))
    write(t, "length-huge", request("POST", "/api/v1/config", "Content-Length: 99999999999999999999\r\n", b"{}"))
    write(t, "length-18-digits", request("POST", "/api/v1/config", "Content-Length: 999999999999999999\r\n", b"{}"))
    write(t, "length-not-a-number", request("POST", "/api/v1/config", "Content-Length: 1e3\r\n", b"{}"))
    write(t, "length-twice", request("POST", "/api/v1/config", "Content-Length: 2\r\nContent-Length: 40\r\n",
                                     b"{}" + request("GET", "/api/v1/version")))
    write(t, "length-and-chunks", request("POST", "/api/v1/config",
                                          "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n",
                                          b"2\r\n{}\r\n0\r\n\r\n"))
    # A request hidden where a proxy and the service may see different
    # framings: each is refused, or answered as the connection's last.
    hidden = request("POST", "/api/v1/config", "Content-Length: 2\r\n", b"{}")
    behind_chunks = b"0\r\n\r\n" + hidden
    post = "POST /api/v1/config HTTP/1.1\r\n"
    for name, fields, body in (
            ("length-twice-first-zero", host + "Content-Length: 0\r\nContent-Length: %d\r\n" % len(hidden), hidden),
            ("length-list-conflicting", host + "Content-Length: 0, %d\r\n" % len(hidden), hidden),
            ("length-list-same", host + "Content-Length: 2, 2\r\nContent-Length: 2\r\n", b"{}" + hidden),
            ("length-empty", host + "Content-Length: \r\n", hidden),
            ("length-escaped", host + "Content-Length: %30\r\n", hidden),
            ("length-signed", host + "Content-Length: +2\r\n", b"{}" + hidden),
            ("length-and-chunks-hiding", host + "Content-Length: %d\r\nTransfer-Encoding: chunked\r\n"
             % len(behind_chunks), behind_chunks),
            ("transfer-encoding-two-lines", host + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n",
             behind_chunks),
            ("transfer-encoding-gzip-chunked", host + "Transfer-Encoding: gzip, chunked\r\n", behind_chunks),
            ("space-before-colon", host + "Content-Length : %d\r\n" % len(hidden), hidden),
            ("tab-before-colon", host + "Content-Length\t: %d\r\n" % len(hidden), hidden),
            ("folded-line", host + "X-Note: a\r\n Content-Length: %d\r\n" % len(hidden), hidden),
            ("folded-after-request-line", " Content-Length: %d\r\n" % len(hidden) + host, hidden),
            ("name-with-space", host + "Content Length: %d\r\n" % len(hidden), hidden),
            ("name-with-control", host + "Content-Length\x01: %d\r\n" % len(hidden), hidden),
            ("line-without-colon", host + "Content-Length %d\r\n" % len(hidden), hidden),
            ("empty-name", host + ": %d\r\n" % len(hidden), hidden),
            ("bare-line-feed-field", host + "Content-Length: %d\n" % len(hidden), hidden),
            ("bare-carriage-return-in-value", host + "X-Note: a\rContent-Length: %d\r\n" % len(hidden), hidden),
            ("zero-byte-in-value", host + "X-Note: a\x00b\r\n", hidden),
            ("host-twice", host + "Host: evil.example\r\n", hidden),
            ("host-missing", "", hidden)):
        write(t, "framing-" + name, (post + fields + "\r\n").encode() + body)
    write(t, "framing-chunked-http10-keep-alive",
          ("POST /api/v1/config HTTP/1.0\r\n" + host + "Connection: Keep-Alive\r\n"
           "Transfer-Encoding: chunked\r\n\r\n").encode() + behind_chunks)
    for name, coding in (("gzip", "gzip"), ("chunked-gzip", "chunked, gzip"), ("identity", "identity")):
        write(t, "transfer-encoding-" + name, request("POST", "/api/v1/config",
                                                      "Transfer-Encoding: " + coding + "\r\n",
                                                      b"2\r\n{}\r\n0\r\n\r\n"))
    # Six requests in one write: more than a connection is kept for.
    write(t, "pipelined", b"".join([request("GET", "/api/v1/version"), sized("/api/v1/config", config),
                                    request("POST", "/api/v1/settings_changed"),
                                    chunked("/api/v1/config", [b"{}"]), request("GET", "/api/v1/version"),
                                    request("GET", "/api/v1/version", "Connection: close\r\n")]))
    write(t, "request-line-over-8k", request("GET", "/" + "a" * 9000) + request("GET", "/api/v1/version"))
    write(t, "head-over-64k", request("GET", "/api/v1/version", ("X-Pad: " + "a" * 1000 + "\r\n") * 66)
          + request("GET", "/api/v1/version"))
    write(t, "header-line-over-8k", request("GET", "/api/v1/version", "X-Pad: " + "a" * 9000 + "\r\n")
          + request("GET", "/api/v1/version"))
    write(t, "garbage-then-request", b"\x00\xff garbage\r\n" + request("GET", "/api/v1/version"))
    write(t, "bare-line-feeds", b"GET /api/v1/version HTTP/1.1\nHost: 127.0.0.1\n\n")
    write(t, "unknown-method", request("BREW", "/api/v1/version", "Content-Length: 2\r\n", b"{}"))
    write(t, "empty", b"")


if __name__ == "__main__":
    link_seeds()
    tlv_seeds()
    settings_seeds()
    reflect_seeds()
    zip_seeds()
    bmp_seeds()
    png_seeds()
    gs1_seeds()
    container_seeds()
    mapping_seeds()
    text_seeds()
    remote_seeds()
    assistant_seeds()
    e2u_seeds()
    firmware_image_seeds()
    agent_mqtt_seeds()
    agent_gateway_seeds()
    api_connection_seeds()
