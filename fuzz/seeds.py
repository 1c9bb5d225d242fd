#!/usr/bin/env python3
"""Writes the small seed corpora under fuzz/corpus/ (run once; the files are kept in the tree)."""
import math
import os
import struct
import wave
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def put(fuzzer, name, data):
    folder = os.path.join(here, "corpus", fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- Scores ---
put("fuzz_notation", "scale", "QS8SHHJJH16G8GFFDDS16Q".encode())
put("fuzz_notation", "instruments", "A1 QWE A41 RTY A A0 A99 /;'[]P W3 Q12 7".encode())
put("fuzz_notation", "chinese", "小星星：QQ10W5 RR\r\nTT99Q\n".encode())

# --- Records ---
put("fuzz_record", "utf8_bom_crlf.txt", b"\xef\xbb\xbf" + "QS8SHHJJH16\r\nG8GFFDDS16\r\n".encode())
put("fuzz_record", "gb18030.txt", "小星星 QQTTYYT8 RREEWWQ8\r\n".encode("gb18030"))
put("fuzz_record", "lone_cr_lf.txt", b"QWERT8\rASDFG\nZXCVB16\r\n\r")
put("fuzz_record", "too_small.txt", b"QW\r\n")
put("fuzz_record", "binary.txt", b"QWERTYUIOP\x00ASDFGHJKL\r\n")


# --- WAV files ---
def wav(name, channels, width, rate, frames):
    path = os.path.join(here, "corpus", "fuzz_wav", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        data = bytearray()
        for i in range(frames):
            v = math.sin(2 * math.pi * 440 * i / rate)
            for _ in range(channels):
                if width == 1:
                    data += bytes([int(128 + 100 * v)])
                else:
                    data += struct.pack("<h", int(20000 * v))
        w.writeframes(bytes(data))


wav("mono8_8000.wav", 1, 1, 8000, 64)
wav("stereo16_48000.wav", 2, 2, 48000, 40)
wav("stereo16_44100.wav", 2, 2, 44100, 40)


def float_wav(channels, rate, frames):
    """WAVE_FORMAT_IEEE_FLOAT with a fact chunk, which the wave module does not write."""
    data = b"".join(struct.pack("<f", math.sin(i / 3.0) * 0.5) for i in range(frames * channels))
    fmt = struct.pack("<HHIIHHH", 3, channels, rate, rate * channels * 4, channels * 4, 32, 0)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt +
            b"fact" + struct.pack("<II", 4, frames) + b"data" + struct.pack("<I", len(data)) + data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


put("fuzz_wav", "float3ch_96000.wav", float_wav(3, 96000, 16))
put("fuzz_wav", "text.wav", b"not a sound at all\n")


# --- Sheet pictures ---
def lzw_min(pixels, min_code_size):
    """Codes for a GIF image: a clear code before every pixel pair keeps the width fixed."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes = []
    for i, p in enumerate(pixels):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def gif(w, h, frames, local=False, transparent=None, interlaced=False):
    palette = b"\xff\xff\xff\x00\x00\x00\xc0\x20\x20\x20\x20\xc0"  # four colours
    flags = 0x80 | 0x11 if not local else 0x00  # global table of 4 entries
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, flags, 0, 0)
    if not local:
        out += palette
    for pixels in frames:
        if transparent is not None:
            out += b"\x21\xf9\x04" + bytes([0x01, 10, 0, transparent, 0])
        image_flags = (0x81 if local else 0x00) | (0x40 if interlaced else 0)
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, image_flags)
        if local:
            out += palette
        out += lzw_min(pixels, 2)
    return out + b"\x3b"


staff = [1 if y % 2 == 0 else 0 for y in range(6) for x in range(8)]
put("fuzz_sheet_picture", "staff.gif", gif(8, 6, [staff]))
put("fuzz_sheet_picture", "local_transparent.gif", gif(4, 4, [[(x + y) % 4 for y in range(4) for x in range(4)]],
                                                       local=True, transparent=0, interlaced=True))
put("fuzz_sheet_picture", "two_frames.gif", gif(3, 2, [[0, 1, 2, 3, 2, 1], [3, 3, 3, 0, 0, 0]]))


def png(w, h):
    raw = b"".join(b"\x00" + bytes([(x * 40 + y * 90) % 256 for x in range(w)]) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


put("fuzz_sheet_picture", "grey.png", png(5, 3))


def jpeg(w, h, levels):
    """A baseline grey JPEG whose 8 × 8 blocks hold only their mean (DC terms, no AC terms)."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body

    dc_bits = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]  # the usual luminance DC table
    codes, code, k = {}, 0, 0
    for length, n in enumerate(dc_bits, 1):
        for _ in range(n):
            codes[k] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    bits = []

    def put_bits(value, length):
        bits.extend((value >> i) & 1 for i in reversed(range(length)))

    previous = 0
    for level in levels:  # one per block, left to right, top to bottom
        diff = (level - 128) * 8 - previous  # a DC term of 8 × the mean, quantised by 1
        previous += diff
        size = abs(diff).bit_length()
        put_bits(*codes[size])
        put_bits(diff if diff >= 0 else diff + (1 << size) - 1, size)
        put_bits(0, 1)  # end of block: the AC table's only code
    bits.extend([1] * (-len(bits) % 8))
    scan = bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
    scan = scan.replace(b"\xff", b"\xff\x00")
    return (b"\xff\xd8" + segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00") +
            segment(0xDB, b"\x00" + b"\x01" * 64) +
            segment(0xC0, struct.pack(">BHHB", 8, h, w, 1) + b"\x01\x11\x00") +
            segment(0xC4, b"\x00" + bytes(dc_bits) + bytes(range(12))) +
            segment(0xC4, b"\x10" + b"\x01" + b"\x00" * 15 + b"\x00") +
            segment(0xDA, b"\x01\x01\x00\x00\x3f\x00") + scan + b"\xff\xd9")


put("fuzz_sheet_picture", "blocks.jpg", jpeg(24, 16, [255, 40, 255, 200, 0, 128]))


def webp(w, h, pixels):
    """A lossless WebP of two greens (0 or 1 a pixel): every prefix code is a simple one."""
    bits = []

    def put_bits(value, length):  # least significant bit first
        bits.extend((value >> i) & 1 for i in range(length))

    put_bits(w - 1, 14)
    put_bits(h - 1, 14)
    put_bits(0, 1)  # no alpha in use
    put_bits(0, 3)  # version
    put_bits(0, 1)  # no transform
    put_bits(0, 1)  # no colour cache
    put_bits(0, 1)  # one set of prefix codes
    put_bits(1, 1), put_bits(1, 1), put_bits(1, 1), put_bits(0x30, 8), put_bits(0xd0, 8)  # green
    for value in (0x20, 0x90, 0xff, 0):  # red, blue, alpha, distance: a single symbol each
        put_bits(1, 1), put_bits(0, 1), put_bits(1, 1), put_bits(value, 8)
    for p in pixels:
        put_bits(p, 1)
    bits.extend([0] * (-len(bits) % 8))
    data = b"\x2f" + bytes(sum(b << i for i, b in enumerate(bits[j:j + 8])) for j in range(0, len(bits), 8))
    chunk = b"VP8L" + struct.pack("<I", len(data)) + data + b"\x00" * (len(data) % 2)
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


put("fuzz_sheet_picture", "two_greens.webp", webp(6, 4, [(x + y) % 2 for y in range(4) for x in range(6)]))


def tiff(pages):
    """A grey TIFF of several pages (uncompressed, one strip each): shown as sheet pages."""
    out = bytearray(b"II*\x00" + struct.pack("<I", 8))
    for n, (w, h) in enumerate(pages):
        pixels = bytes((x * 50 + y * 30 + n * 80) % 256 for y in range(h) for x in range(w))
        entries = [(256, 3, w), (257, 3, h), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 0),
                   (277, 3, 1), (278, 3, h), (279, 4, len(pixels))]
        ifd_size = 2 + 12 * len(entries) + 4
        data_at = len(out) + ifd_size
        next_at = 0 if n == len(pages) - 1 else data_at + len(pixels) + len(pixels) % 2
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            value = data_at if tag == 273 else value
            out += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
        out += struct.pack("<I", next_at) + pixels + b"\x00" * (len(pixels) % 2)
    return bytes(out)


put("fuzz_sheet_picture", "three_pages.tif", tiff([(4, 3), (3, 5), (6, 2)]))
put("fuzz_sheet_picture", "staff.svg", b"""<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="120" height="60" viewBox="0 0 240 120">
<defs><linearGradient id="g"><stop offset="0" stop-color="#c22"/><stop offset="1" stop-color="#22c"/></linearGradient>
<path id="line" d="M10 0H230" stroke="black" stroke-width="1.5"/></defs>
<g transform="translate(0 30)"><use xlink:href="#line"/><use xlink:href="#line" y="10"/><use xlink:href="#line" y="20"/></g>
<ellipse cx="60" cy="45" rx="6" ry="4" fill="url(#g)" transform="rotate(-20 60 45)"/>
<text x="12" y="100" font-size="18">1 2 3 | 5 - </text></svg>
""")
put("fuzz_sheet_picture", "view_box_only.svg", b"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="-5 -5 30 20">
<polyline points="0,0 10,8 20,2" fill="none" stroke="#333" stroke-dasharray="2 1"/><circle cx="5" cy="5" r="3" opacity=".5"/></svg>
""")


# --- PDF sheets ---
def pdf(objects, damage=None, xref_stream=False):
    """A PDF of the given objects (1 is the catalogue), with a true cross-reference table, or a
    compressed one, or one whose offsets are off by `damage` bytes (Poppler rebuilds it)."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    if xref_stream:
        n = len(objects) + 1
        rows = b"\x00\x00\x00\xff" + b"".join(b"\x01" + struct.pack(">H", o) + b"\x00" for o in offsets + [len(out)])
        rows = zlib.compress(rows)
        at = len(out)
        out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 2 1] /Root 1 0 R /Filter /FlateDecode /Length %d >>\nstream\n"
                % (n, n + 1, len(rows)) + rows + b"\nendstream\nendobj\n")
        return bytes(out + b"startxref\n%d\n%%%%EOF\n" % at)
    at = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % (o + (damage or 0))
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, at + (damage or 0))
    return bytes(out)


def stream(data, extra=b"", compress=False):
    if compress:
        data = zlib.compress(data)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


staff_lines = b"".join(b"20 %d m 180 %d l " % (y, y) for y in range(40, 90, 10)) + b"S\n"
notes = b"BT /F1 12 Tf 24 20 Td (1 2 3 5 | 6 - ) Tj ET\n"
font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
one_page = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 110] /Contents 4 0 R"
            b" /Resources << /Font << /F1 5 0 R >> >> >>",
            stream(b"0.5 w " + staff_lines + notes), font]
put("fuzz_sheet_pdf", "one_page.pdf", pdf(one_page))
put("fuzz_sheet_pdf", "damaged_xref.pdf", pdf(one_page, damage=7))
put("fuzz_sheet_pdf", "xref_stream.pdf", pdf(one_page, xref_stream=True))
grey = bytes((x * 60 + y * 20) % 256 for y in range(4) for x in range(4))
put("fuzz_sheet_pdf", "three_pages.pdf", pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 110]"
    b" /Resources << /Font << /F1 7 0 R >> /XObject << /Im 8 0 R >> >> >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
    b"<< /Type /Page /Parent 2 0 R /Rotate 90 /CropBox [10 10 150 100] /Contents 6 0 R >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 90 60] /UserUnit 2"
    b" /Contents [6 0 R 9 0 R] >>",
    stream(staff_lines + notes, compress=True),
    font,
    stream(grey, b" /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray"
                 b" /BitsPerComponent 8", compress=True),
    stream(b"q 40 0 0 30 100 10 cm /Im Do Q 1 0 0 rg 5 5 20 20 re f\n"),
]))


# --- MIDI files ---
def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)


def track(events):
    body = b"".join(vlq(d) + e for d, e in events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(fmt, division, tracks):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


tempo = b"\xff\x51\x03\x07\xa1\x20"
melody = [(0, tempo), (0, b"\xc0\x28")]
for i, n in enumerate([60, 62, 64, 65, 67, 69, 71, 72]):
    melody += [(0, bytes([0x90, n, 100])), (240 if i % 2 else 480, bytes([0x80, n, 0]))]
put("fuzz_midi_import", "melody_type0.mid", smf(0, 480, [track(melody)]))
chords = [(0, bytes([0x90, 60, 90])), (0, b"\x40\x5a"), (0, b"\x43\x5a"), (480, b"\x3c\x00"),
          (0, b"\x40\x00"), (0, b"\x43\x00"), (0, bytes([0x99, 36, 100])), (10, bytes([0x89, 36, 0])),
          (0, bytes([0x91, 30, 80])), (9000, bytes([0x81, 30, 0])), (0, bytes([0x91, 100, 80])),
          (5, bytes([0x91, 100, 0]))]
put("fuzz_midi_import", "chords_type1.mid", smf(1, 96, [track([(0, tempo)]), track(chords)]))
put("fuzz_midi_import", "cut.mid", smf(0, 480, [track(melody)])[:40])

# --- MIDI keyboards: byte 0 cuts the stream, then (source, bytes) pieces ---
put("fuzz_midi_in", "chord_pedal", bytes([3, 0, 0x90, 60, 100, 0, 64, 100, 1, 0xB3, 64, 127, 0x80, 0x80, 60, 0]))
put("fuzz_midi_in", "running_status_sysex",
    bytes([4, 1, 0x92, 60, 100, 2, 62, 0xF8, 90, 1, 0xF0, 1, 2, 3, 0x81, 0xF7, 0xE0, 0, 0x70]))

# --- 简谱 text ---
put("fuzz_jianpu", "twinkle.txt", "title=小星星\n1=D\n4/4\n4=95\n1 1 5 5 | 6 6 5 - |\nL: 一 闪 一 闪\n".encode())
put("fuzz_jianpu", "every_token.txt", "6=F#\n3/4,8\n4=72\nq1. s#2 d3 b4' 5,, 8 9 0 - 1~ 1 ( 2 ) \\p 7'' |\n".encode())
# A page box number of 400 digits: Poppler reads it as infinite, and the page is taken as A4.
put("fuzz_sheet_pdf", "infinite_box.pdf", pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1" + b"0" * 400 + b" 110] /Contents 4 0 R >>",
    stream(b"0 0 m 100 100 l S\n"),
]))


# --- SoundFonts ---
def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)


def soundfont(sample_end=32):
    """One preset, one instrument, one sample of 32 silent frames; sample_end past 32 damages it."""
    info = b"INFO" + riff_chunk(b"ifil", struct.pack("<HH", 2, 1)) + riff_chunk(b"INAM", b"seed\0\0")
    sdta = b"sdta" + riff_chunk(b"smpl", b"\0" * (2 * 32 + 2 * 46))  # 46 zero samples after each, as required
    name = lambda s: s.ljust(20, b"\0")
    phdr = name(b"Piano") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0) + \
        name(b"EOP") + struct.pack("<HHHIII", 0, 0, 1, 0, 0, 0)
    pbag = struct.pack("<HH", 0, 0) + struct.pack("<HH", 1, 0)
    pmod = b"\0" * 10
    pgen = struct.pack("<HH", 41, 0) + b"\0" * 4  # instrument 0, terminal
    inst = name(b"Piano") + struct.pack("<H", 0) + name(b"EOI") + struct.pack("<H", 1)
    ibag = struct.pack("<HH", 0, 0) + struct.pack("<HH", 1, 0)
    imod = b"\0" * 10
    igen = struct.pack("<HH", 53, 0) + b"\0" * 4  # sample 0, terminal
    shdr = name(b"Silence") + struct.pack("<IIIIIBbHH", 0, sample_end, 8, 24, 44100, 60, 0, 0, 1) + \
        name(b"EOS") + b"\0" * 26
    pdta = b"pdta" + b"".join(riff_chunk(k, v) for k, v in [
        (b"phdr", phdr), (b"pbag", pbag), (b"pmod", pmod), (b"pgen", pgen), (b"inst", inst),
        (b"ibag", ibag), (b"imod", imod), (b"igen", igen), (b"shdr", shdr)])
    return riff_chunk(b"RIFF", b"sfbk" + riff_chunk(b"LIST", info) + riff_chunk(b"LIST", sdta) +
                      riff_chunk(b"LIST", pdta))


put("fuzz_soundfont", "minimal.sf2", soundfont())
put("fuzz_soundfont", "sample_past_data.sf2", soundfont(sample_end=4096))
put("fuzz_soundfont", "cut_short.sf2", soundfont()[:200])
