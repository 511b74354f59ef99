"""Sound files built and taken apart byte by byte: WAV, RIFX, RF64, AIFF,
AIFC, W64 and AU headers, their chunks and every field that counts a size."""

import math
import struct

# W64 names its chunks by GUID: the four letters, then a fixed tail.
W64_RIFF_TAIL = bytes([0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00])
W64_CHUNK_TAIL = bytes([0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])


def tone_and_noise(frames, channels, seed):
    """16-bit samples, interleaved: a tone per channel and noise from a
    fixed linear congruential generator, the same on every run."""
    state = seed
    samples = []
    for n in range(frames):
        for c in range(channels):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (state >> 16) % 2001 - 1000
            samples.append(int(9000 * math.sin(2 * math.pi * (440 + 110 * c) * n / 48000)) + noise)
    return samples


def pcm16(samples, big=False):
    return struct.pack(('>' if big else '<') + '%dh' % len(samples), *samples)


def float32(samples, big=False):
    return struct.pack(('>' if big else '<') + '%df' % len(samples), *(s / 32768 for s in samples))


def pcm24(samples, big=False):
    out = bytearray()
    for s in samples:
        b = (s * 256 & 0xFFFFFF).to_bytes(3, 'little')
        out += b[::-1] if big else b
    return bytes(out)


def chunk(name, body, big=False, pad=True):
    size = struct.pack('>I' if big else '<I', len(body))
    return name + size + body + (b'\0' if pad and len(body) % 2 else b'')


def chunk_like(data, name, body, pad=True, size=None):
    """A chunk as `data`'s container writes one (W64's named by GUID, sized
    with its header and aligned to 8 bytes), counting `size` where given."""
    kind = kind_of(data)
    if kind == 'w64':
        counted = 24 + len(body) if size is None else size
        padding = bytes(-len(body) % 8) if pad else b''
        return name + W64_CHUNK_TAIL + struct.pack('<Q', counted) + body + padding
    big = kind != 'riff'
    counted = len(body) if size is None else size
    return name + struct.pack('>I' if big else '<I', counted) + body + (b'\0' if pad and len(body) % 2 else b'')


def fmt_body(channels, bits, tag=1, rate=48000, big=False):
    align = channels * bits // 8
    return struct.pack('>HHIIHH' if big else '<HHIIHH', tag, channels, rate, rate * align, align, bits)


def riff(chunks, big=False):
    body = b'WAVE' + b''.join(chunks)
    return (b'RIFX' if big else b'RIFF') + struct.pack('>I' if big else '<I', len(body)) + body


def wav(channels, bits, sound, tag=1, big=False, extra=()):
    """A WAV (RIFX when big) holding `sound`, the chunks in `extra` before it."""
    return riff([chunk(b'fmt ', fmt_body(channels, bits, tag, big=big), big), *extra,
                 chunk(b'data', sound, big)], big)


def rf64(channels, bits, sound, frames):
    ds64 = struct.pack('<QQQI', 4 + 36 + 24 + 8 + len(sound), len(sound), frames, 0)
    body = (b'WAVE' + chunk(b'ds64', ds64) + chunk(b'fmt ', fmt_body(channels, bits)) +
            b'data' + struct.pack('<I', 0xFFFFFFFF) + sound)
    return b'RF64' + struct.pack('<I', 0xFFFFFFFF) + body


def extended80(value):
    """An AIFF's sample rate: an 80-bit IEEE extended number."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack('>HQ', 16383 + exponent, mantissa)


def aiff(channels, bits, sound, frames, compression=None, extra=()):
    """An AIFF, or an AIFC where `compression` names its type (b'sowt', b'fl32')."""
    comm = struct.pack('>hIh', channels, frames, bits) + extended80(48000)
    chunks = []
    if compression:
        comm += compression + b'\0\0'  # an empty Pascal string for its name, padded
        chunks.append(chunk(b'FVER', struct.pack('>I', 0xA2805140), True))
    chunks += [chunk(b'COMM', comm, True), *extra, chunk(b'SSND', struct.pack('>II', 0, 0) + sound, True)]
    body = (b'AIFC' if compression else b'AIFF') + b''.join(chunks)
    return b'FORM' + struct.pack('>I', len(body)) + body


def au(channels, encoding, sound):
    return struct.pack('>4sIIIII', b'.snd', 24, len(sound), encoding, 48000, channels) + sound


def kind_of(data):
    head = data[:4]
    if head in (b'RIFF', b'RF64'):
        return 'riff'
    if head == b'RIFX':
        return 'rifx'
    if head == b'FORM':
        return 'form'
    if head == b'riff' and data[4:16] == W64_RIFF_TAIL:
        return 'w64'
    if head == b'.snd':
        return 'au'
    return None


def chunks_of(data):
    """The chunks after the container's own header, as far as the bytes
    go: (name, offset of the chunk, offset of its size field, width of it,
    big-endian, size counted)."""
    kind = kind_of(data)
    found = []
    if kind in ('riff', 'rifx', 'form'):
        big = kind != 'riff'
        at = 12
        while at + 8 <= len(data):
            size = struct.unpack_from('>I' if big else '<I', data, at + 4)[0]
            found.append((data[at:at + 4].decode('latin-1'), at, at + 4, 4, big, size))
            at += 8 + size + (size & 1)
    elif kind == 'w64':
        at = 40
        while at + 24 <= len(data):
            size = struct.unpack_from('<Q', data, at + 16)[0]
            found.append((data[at:at + 4].decode('latin-1'), at, at + 16, 8, False, size))
            if size < 24:
                break
            at += (size + 7) // 8 * 8
    return found


def size_fields(data):
    """Every field of the header that counts bytes or frames: (label,
    offset, width, big-endian)."""
    kind = kind_of(data)
    fields = []
    if kind in ('riff', 'rifx', 'form'):
        fields.append((data[:4].decode('latin-1') + ' size', 4, 4, kind != 'riff'))
    elif kind == 'w64':
        fields.append(('riff size', 16, 8, False))
    elif kind == 'au':
        return [('data offset', 4, 4, True), ('data size', 8, 4, True)]
    for name, at, size_at, width, big, _ in chunks_of(data):
        fields.append((name.strip() + ' size', size_at, width, big))
        if name == 'ds64':
            fields += [('ds64 riff size', at + 8, 8, False), ('ds64 data size', at + 16, 8, False),
                       ('ds64 frames', at + 24, 8, False)]
        elif name == 'fact':
            fields.append(('fact frames', at + 8, 4, kind == 'rifx'))
        elif name == 'COMM':
            fields.append(('COMM frames', at + 10, 4, True))
        elif name == 'SSND':
            fields += [('SSND offset', at + 8, 4, True), ('SSND block size', at + 12, 4, True)]
    return [f for f in fields if f[1] + f[2] <= len(data)]


def header_end(data):
    """Where the sound starts: past the data, SSND or AU header."""
    kind = kind_of(data)
    if kind == 'au':
        return struct.unpack_from('>I', data, 4)[0]
    for name, at, _, width, _, _ in chunks_of(data):
        if name == 'data':
            return at + (24 if kind == 'w64' else 8)
        if name == 'SSND':
            return at + 16
    return len(data)


def with_number(data, at, width, big, value):
    out = bytearray(data)
    out[at:at + width] = (value & ((1 << 8 * width) - 1)).to_bytes(width, 'big' if big else 'little')
    return bytes(out)


def without_times(data):
    """`data` with the time of writing that libsndfile's PEAK chunk and
    sox's AIFF comment hold set to 0, so a file written twice is the same."""
    out = bytearray(data)
    for name, at, _, _, _, size in chunks_of(data):
        if name == 'PEAK' and size >= 8:
            out[at + 12:at + 16] = bytes(4)
        elif name == 'COMT' and size >= 6:
            out[at + 10:at + 14] = bytes(4)
    return bytes(out)


def sized(data):
    """`data` with its container's size counting all its bytes; an RF64's
    placeholder stays."""
    kind = kind_of(data)
    if kind == 'w64':
        return with_number(data, 16, 8, False, len(data))
    if data[4:8] == b'\xff\xff\xff\xff':
        return data
    return with_number(data, 4, 4, kind != 'riff', len(data) - 8)


def with_chunks_before_sound(data, extra):
    """`extra` (whole chunks, padded) put before the data or SSND chunk."""
    sound = [c for c in chunks_of(data) if c[0] in ('data', 'SSND')][0]
    return sized(data[:sound[1]] + extra + data[sound[1]:])
