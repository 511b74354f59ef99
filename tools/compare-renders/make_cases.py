#!/usr/bin/env python3
"""Writes the comparison's inputs into FOLDER and lists them in
FOLDER/cases.tsv (name, file, the ways to render it). Every byte is fixed:
the same on every run, so two comparisons see the same inputs.

make_cases.py REPO FOLDER LIBSNDFILE_WRITER"""

import os
import struct
import subprocess
import sys

import containers as c

EVERY_WAY = 'name.wav pipe.wav name.aif pipe.aif pipe.pipe'
BOTH_OUTPUTS = 'name.wav pipe.wav name.aif pipe.aif'
INTO_WAV = 'name.wav pipe.wav'
MIB = 1 << 20


class Cases:
    def __init__(self, folder):
        self.folder = folder
        self.lines = []
        self.skipped = []

    def add(self, name, data, ways=INTO_WAV):
        path = self.path_for(name)
        with open(path, 'wb') as f:
            f.write(data)
        self.listed(name, path, ways)

    def path_for(self, name):
        return os.path.join(self.folder, 'in', name.replace('/', '__'))

    def listed(self, name, path, ways):
        self.lines.append('%s\t%s\t%s\n' % (name, path, ways))


def bases():
    """Small whole files of every container and sample type written here."""
    stereo = c.tone_and_noise(4800, 2, seed=1)
    mono = c.tone_and_noise(4800, 1, seed=2)
    return {
        'wav-pcm16-stereo': c.wav(2, 16, c.pcm16(stereo)),
        'wav-pcm24-mono': c.wav(1, 24, c.pcm24(mono)),
        'wav-float-stereo': c.wav(2, 32, c.float32(stereo), tag=3, extra=[c.chunk(b'fact', struct.pack('<I', 4800))]),
        'rifx-pcm16-stereo': c.wav(2, 16, c.pcm16(stereo, big=True), big=True),
        'rf64-pcm16-stereo': c.rf64(2, 16, c.pcm16(stereo), 4800),
        'aiff-pcm16-stereo': c.aiff(2, 16, c.pcm16(stereo, big=True), 4800),
        'aifc-sowt-mono': c.aiff(1, 16, c.pcm16(mono), 4800, compression=b'sowt'),
        'aifc-fl32-stereo': c.aiff(2, 32, c.float32(stereo, big=True), 4800, compression=b'fl32'),
        'au-pcm16-stereo': c.au(2, 3, c.pcm16(stereo, big=True)),
        'au-float-mono': c.au(1, 6, c.float32(mono, big=True)),
    }


def written_by_libsndfile(writer, folder, stereo, mono):
    """The encodings only libsndfile writes here, each read back as bytes."""
    made = {}
    for kind, source in (('w64-pcm16', stereo), ('wav-ima', mono), ('wav-ms', stereo), ('wav-nms', mono),
                         ('wav-g721', mono), ('au-g721', mono), ('w64-ima', stereo)):
        out = os.path.join(folder, 'libsndfile-' + kind)
        subprocess.run([writer, kind, source, out], check=True)
        with open(out, 'rb') as f:
            made[kind] = c.without_times(f.read())
        os.remove(out)
    return made


def cut_points(data):
    """Every byte of the header and the first of the sound, then a few
    places inside the sound (inside a block of any block coding)."""
    end = min(c.header_end(data) + 8, len(data))
    inside = {len(data) * 2 // 5 + 7, len(data) * 3 // 4 + 1, len(data) - 1}
    return sorted(set(range(end)) | {n for n in inside if n >= end})


def add_cuts_and_sizes(cases, name, data):
    for n in cut_points(data):
        cases.add('cut/%s/at-%d' % (name, n), data[:n])
    for label, at, width, big in c.size_fields(data):
        values = [0, 1, 4, 0x7FFFFFFF, 0xFFFFFFFF]
        if width == 8:
            values += [1 << 63, (1 << 64) - 24, (1 << 64) - 1]
        for value in values:
            cases.add('size/%s/%s=%#x' % (name, label.replace(' ', '-'), value),
                      c.with_number(data, at, width, big, value))


def add_odd_chunks(cases, name, data):
    kind = c.kind_of(data)
    big = kind != 'riff'
    near_all_ones = (1 << 64) - 2 if kind == 'w64' else 0xFFFFFFFE
    odd = {
        'odd-junk-padded': c.chunk_like(data, b'JUNK', b'\x55' * 5),
        'odd-junk-unpadded': c.chunk_like(data, b'JUNK', b'\x55' * 5, pad=False),
        'empty-unknown-chunk': c.chunk_like(data, b'zlvn', b''),
        'list-counting-all-ones-but-one': c.chunk_like(data, b'LIST', b'INFO', pad=False, size=near_all_ones),
        'one-thousand-fact-chunks': c.chunk_like(data, b'fact', struct.pack('<I', 4800)) * 1000,
        'repeated-junk': c.chunk_like(data, b'JUNK', b'\x55' * 100) * 20,
    }
    if c.kind_of(data) in ('riff', 'rifx'):
        fmt = [x for x in c.chunks_of(data) if x[0] == 'fmt '][0]
        fmt_chunk = data[fmt[1]:fmt[1] + 8 + fmt[5]]
        # A second fmt chunk naming another channel count.
        other = bytearray(fmt_chunk)
        other[10:12] = bytes([0, 1] if big else [1, 0]) if other[10:12] != (b'\0\1' if big else b'\1\0') else (
            bytes([0, 2] if big else [2, 0]))
        odd['repeated-fmt'] = fmt_chunk
        odd['second-fmt-other-channels'] = bytes(other)
    for label, extra in odd.items():
        cases.add('chunks/%s/%s' % (name, label), c.with_chunks_before_sound(data, extra))
    sound = [x for x in c.chunks_of(data) if x[0] in ('data', 'SSND')][0]
    after = c.chunk_like(data, b'LIST', b'INFOISFT\x06\0\0\0zelvn\0')
    cases.add('chunks/%s/chunk-after-sound' % name, c.sized(data + after))
    cases.add('chunks/%s/sound-chunk-twice' % name, c.sized(data + data[sound[1]:]))
    cases.add('chunks/%s/tail-of-1000-zeros' % name, data + bytes(1000))


def add_large(cases, wav):
    """Few and large, as they matter for time and memory."""
    cases.add('large/tail-of-40-MiB-zeros', wav + bytes(40 * MIB))
    facts = c.chunk(b'fact', bytes(MIB)) * 300
    cases.add('large/300-fact-chunks-of-1-MiB', c.with_chunks_before_sound(wav, facts))
    junk = c.chunk(b'JUNK', bytes(65 * MIB + 1))
    cases.add('large/JUNK-of-65-MiB-and-1', c.with_chunks_before_sound(wav, junk))
    fmt = c.chunks_of(wav)[0]
    big_fmt = c.chunk(b'fmt ', wav[fmt[1] + 8:fmt[1] + 24] + bytes(2 * MIB - 16))
    whole = c.sized(wav[:12] + big_fmt + wav[c.chunks_of(wav)[1][1]:])
    cases.add('large/fmt-chunk-of-2-MiB', whole, BOTH_OUTPUTS)
    cases.add('large/fmt-chunk-of-2-MiB-cut-by-4000', whole[:-4000], BOTH_OUTPUTS)


def add_named(cases, made):
    """Single cases told of one by one."""
    mono64 = c.tone_and_noise(64, 1, seed=3)
    rf64_64 = c.rf64(1, 16, c.pcm16(mono64), 64)
    for n in (77, 78, 79):
        cases.add('named/rf64-64-frames-cut-at-%d' % n, rf64_64[:n])
    mono1601 = c.tone_and_noise(1601, 1, seed=4)
    rf64_1601 = c.rf64(1, 16, c.pcm16(mono1601), 1601)
    data_at = [x for x in c.chunks_of(rf64_1601) if x[0] == 'data'][0][1]
    ds64_at = [x for x in c.chunks_of(rf64_1601) if x[0] == 'ds64'][0][1]
    counted = c.with_number(rf64_1601, data_at + 4, 4, False, 3202)
    cases.add('named/rf64-data-counting-3202-ds64-counting-0',
              c.with_number(counted, ds64_at + 16, 8, False, 0))

    aiff1601 = c.aiff(1, 16, c.pcm16(mono1601, big=True), 1601)
    ssnd = [x for x in c.chunks_of(aiff1601) if x[0] == 'SSND'][0][1]
    comm = [x for x in c.chunks_of(aiff1601) if x[0] == 'COMM'][0][1]
    cases.add('named/aiff-COMM-counting-0xffffffff-frames',
              c.with_number(aiff1601, comm + 10, 4, True, 0xFFFFFFFF), BOTH_OUTPUTS)
    open_sizes = c.with_number(c.with_number(c.with_number(aiff1601, 4, 4, True, 0), comm + 10, 4, True, 0),
                               ssnd + 4, 4, True, 0)
    cases.add('named/aiff-sizes-0-as-a-pipe-writer-leaves-them', open_sizes, BOTH_OUTPUTS)
    cases.add('named/aiff-SSND-size-4', c.with_number(aiff1601, ssnd + 4, 4, True, 4), BOTH_OUTPUTS)
    cases.add('named/aiff-SSND-offset-3203-of-3210', c.with_number(aiff1601, ssnd + 8, 4, True, 3203), BOTH_OUTPUTS)

    for kind in ('wav-ima', 'wav-nms'):
        data = made[kind]
        at = [x for x in c.chunks_of(data) if x[0] == 'data'][0][2]
        cases.add('named/%s-data-size-0xffffff00' % kind, c.with_number(data, at, 4, False, 0xFFFFFF00))
        cases.add('named/%s-data-size-1-GiB' % kind, c.with_number(data, at, 4, False, 1 << 30))
    ima = made['wav-ima']
    fmt = [x for x in c.chunks_of(ima) if x[0] == 'fmt '][0][1]
    block = struct.unpack_from('<H', ima, fmt + 8 + 12)[0]
    cases.add('named/wav-ima-cut-180-bytes-into-third-block', ima[:c.header_end(ima) + 2 * block + 180],
              BOTH_OUTPUTS)
    w64 = made['w64-pcm16']
    data_size_at = [x for x in c.chunks_of(w64) if x[0] == 'data'][0][2]
    cases.add('named/w64-data-counting-2^64-minus-24', c.with_number(w64, data_size_at, 8, False, (1 << 64) - 24))
    # A chunk whose end, summed from where it starts, wraps past 2^64.
    for below in (8, 40):
        junk = c.chunk_like(w64, b'junk', bytes(16), size=(1 << 64) - below)
        cases.add('named/w64-junk-counting-2^64-minus-%d' % below, c.with_chunks_before_sound(w64, junk))
    cases.add('named/au-g721-whole', made['au-g721'], BOTH_OUTPUTS)
    tiny = c.wav(1, 16, c.pcm16(c.tone_and_noise(4800, 1, seed=5)))
    cases.add('named/wav-10000-small-fact-chunks',
              c.with_chunks_before_sound(tiny, c.chunk(b'fact', struct.pack('<I', 4800)) * 10000))


def writer_commands(source, source_mono, writer):
    """What sox, ffmpeg and libsndfile write: name, command writing to
    standard output or to the file OUT."""
    # No dither: sox's is random where it narrows the samples.
    sox = lambda args, kind: ['sox', '-V1', '-D', source] + args + ['-t', kind]
    ffmpeg = lambda args, fmt: ['ffmpeg', '-nostdin', '-loglevel', 'error', '-bitexact', '-i', source] + args + [
        '-f', fmt]
    by_sox = {
        'wav-pcm16': sox([], 'wav'), 'wav-pcm24': sox(['-b', '24'], 'wav'),
        'wav-float': sox(['-e', 'floating-point', '-b', '32'], 'wav'), 'wav-u8': sox(['-b', '8'], 'wav'),
        'wav-ima': sox(['-e', 'ima-adpcm'], 'wav'), 'wav-ms': sox(['-e', 'ms-adpcm'], 'wav'),
        'aiff-pcm16': sox([], 'aiff'), 'aifc-pcm16': sox([], 'aifc'), 'au-pcm16': sox([], 'au'),
        'w64-pcm16': sox([], 'w64'),
    }
    by_ffmpeg = {
        'wav-pcm16': ffmpeg([], 'wav'), 'wav-pcm24': ffmpeg(['-c:a', 'pcm_s24le'], 'wav'),
        'wav-float': ffmpeg(['-c:a', 'pcm_f32le'], 'wav'), 'wav-u8': ffmpeg(['-c:a', 'pcm_u8'], 'wav'),
        'wav-ima': ffmpeg(['-c:a', 'adpcm_ima_wav'], 'wav'), 'wav-ms': ffmpeg(['-c:a', 'adpcm_ms'], 'wav'),
        'rf64-pcm16': ffmpeg(['-rf64', 'always'], 'wav'), 'aiff-pcm16': ffmpeg([], 'aiff'),
        'au-pcm16': ffmpeg([], 'au'), 'w64-pcm16': ffmpeg([], 'w64'),
    }
    commands = []
    for kind, command in by_sox.items():
        commands.append(('sox/file/' + kind, command + ['OUT']))
        commands.append(('sox/pipe/' + kind, command + ['-']))
    for kind, command in by_ffmpeg.items():
        commands.append(('ffmpeg/file/' + kind, command + ['-y', 'OUT']))
        commands.append(('ffmpeg/pipe/' + kind, command + ['-']))
    for kind in ('wav-pcm16', 'wav-float', 'wav-ima', 'wav-ms', 'wav-nms', 'wav-g721', 'rifx-pcm16',
                 'rf64-pcm16', 'w64-pcm16', 'aiff-pcm16', 'aiff-float', 'au-pcm16', 'au-g721'):
        given = source_mono if kind in ('wav-nms', 'wav-g721', 'au-g721') else source
        commands.append(('libsndfile/file/' + kind, [writer, kind, given, 'OUT']))
        commands.append(('libsndfile/pipe/' + kind, [writer, kind, given, '-']))
    return commands


def add_written(cases, source, source_mono, writer):
    """Each writer's output taken whole, a pipe's through a pipe (cat), as a
    program writing to a pipe cannot seek back to its header."""
    for name, command in writer_commands(source, source_mono, writer):
        path = cases.path_for('written/' + name)
        try:
            if 'OUT' in command:
                subprocess.run([path if a == 'OUT' else a for a in command], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            else:
                with open(path, 'wb') as out:
                    writing = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    copying = subprocess.run(['cat'], stdin=writing.stdout, stdout=out)
                    writing.stdout.close()
                    if writing.wait() or copying.returncode:
                        raise subprocess.CalledProcessError(writing.returncode, command, b'', writing.stderr.read())
        except subprocess.CalledProcessError as error:
            reason = (error.stderr or b'').decode(errors='replace').strip().splitlines()
            cases.skipped.append('%s: the writer failed (%s)' % (name, reason[-1] if reason else error.returncode))
            continue
        with open(path, 'rb') as f:
            data = c.without_times(f.read())
        with open(path, 'wb') as f:
            f.write(data)
        cases.listed('written/' + name, path, BOTH_OUTPUTS)


def add_fixtures(cases, repo):
    sound = ('.wav', '.aif', '.aiff', '.aifc', '.w64', '.rf64', '.au', '.snd', '.flac', '.caf')
    for root, _, files in sorted(os.walk(os.path.join(repo, 'tests'))):
        for name in sorted(files):
            if name.endswith(sound):
                path = os.path.join(root, name)
                cases.listed('fixture/' + os.path.relpath(path, os.path.join(repo, 'tests')), path, EVERY_WAY)


def main():
    repo, folder, writer = sys.argv[1:4]
    os.makedirs(os.path.join(folder, 'in'), exist_ok=True)
    cases = Cases(folder)
    add_fixtures(cases, repo)
    made = bases()
    source = os.path.join(folder, 'source.wav')
    with open(source, 'wb') as f:
        f.write(made['wav-pcm16-stereo'])
    source_mono = os.path.join(folder, 'source-mono.wav')
    with open(source_mono, 'wb') as f:
        f.write(c.wav(1, 16, c.pcm16(c.tone_and_noise(4800, 1, seed=2))))
    made.update(written_by_libsndfile(writer, folder, source, source_mono))
    for name, data in made.items():
        cases.add('whole/' + name, data, EVERY_WAY)
        add_cuts_and_sizes(cases, name, data)
    for name in ('wav-pcm16-stereo', 'rifx-pcm16-stereo', 'aiff-pcm16-stereo', 'w64-pcm16', 'wav-ima'):
        add_odd_chunks(cases, name, made[name])
    add_large(cases, made['wav-pcm16-stereo'])
    add_named(cases, made)
    add_written(cases, source, source_mono, writer)
    with open(os.path.join(folder, 'cases.tsv'), 'w') as f:
        f.writelines(cases.lines)
    with open(os.path.join(folder, 'skipped.txt'), 'w') as f:
        f.writelines(line + '\n' for line in cases.skipped)


if __name__ == '__main__':
    main()
