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
