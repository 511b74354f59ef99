#!/usr/bin/env python3
"""Renders every case of CASES (make_cases.py's cases.tsv) with two
builds of zelvane-render and lists where they differ, one line a case and
way, with a summary; every run's figures go to REPORT's folder as
results.tsv. Outputs whose bytes differ are read as float samples through
libsndfile-writer.

compare.py OLD_RENDER NEW_RENDER CASES REPORT LIBSNDFILE_WRITER [JOBS]"""

import concurrent.futures
import hashlib
import os
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
from array import array

import containers as c

# Past this a render is taken as hung and ended: 10 s, and 0.5 s more for
# each MiB of input (the renders take a few ms for each).
TIMEOUT_SECONDS, TIMEOUT_SECONDS_PER_MIB = 10, 0.5
# Differences of time and peak memory under both of these are noise.
TIME_SHARE, TIME_SECONDS = 0.10, 0.020
MEMORY_SHARE, MEMORY_KIB = 0.10, 2048
RETRIES = 4
WRITER = None


class Run:
    def __init__(self, status, words, seconds, kib, output):
        self.status, self.words, self.seconds, self.kib, self.output = status, words, seconds, kib, output


def ended(group):
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


def render(program, input_path, way, folder, keep=True):
    """One render as a user gives it: INPUT by name or through cat's pipe,
    OUTPUT a file or (way pipe.pipe) standard output into a pipe."""
    source, target = way.split('.')
    output = os.path.join(folder, 'out.' + ('wav' if target == 'pipe' else target))
    if os.path.exists(output):
        os.remove(output)
    command = [program, '-e', 'decay-scale', '-' if source == 'pipe' else input_path,
               '-' if target == 'pipe' else output]
    feeder = subprocess.Popen(['cat', input_path], stdout=subprocess.PIPE) if source == 'pipe' else None
    sink = open(output, 'wb') if target == 'pipe' else None
    # Peak memory as /usr/bin/time reads it: the renderer forked from a
    # small process, not from this one, whose size a fork would carry over.
    peak_file = os.path.join(folder, 'peak')
    started = time.monotonic()
    process = subprocess.Popen(['/usr/bin/time', '-f', '%M', '-o', peak_file] + command,
                               stdin=feeder.stdout if feeder else subprocess.DEVNULL,
                               stdout=sink or subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=folder,
                               start_new_session=True)
    if feeder:
        feeder.stdout.close()
    allowed = TIMEOUT_SECONDS + TIMEOUT_SECONDS_PER_MIB * os.path.getsize(input_path) / (1 << 20)
    timer = threading.Timer(allowed, ended, (process.pid,))
    timer.start()
    words = process.stderr.read()
    process.wait()
    seconds = time.monotonic() - started
    timed_out = not timer.is_alive()
    timer.cancel()
    if feeder:
        feeder.kill()
        feeder.wait()
    if sink:
        sink.close()
    report = []
    if os.path.exists(peak_file):
        with open(peak_file) as f:
            report = f.read().split()
        os.remove(peak_file)
    # time says how its child ended on a line of its own before the figure.
    if timed_out:
        status = 'timeout'
    elif 'signal' in report:
        status = 'signal ' + report[report.index('signal') + 1]
    else:
        status = str(process.returncode)
    kib = int(report[-1]) if report and report[-1].isdigit() else 0
    text = words.decode('utf-8', 'replace').replace(input_path, '<input>').replace(folder + '/', '')
    kept = None
    if not keep:
        if os.path.exists(output):
            os.remove(output)
    elif os.path.exists(output):
        kept = '%s.%s.%s' % (output, way, program_tag(program))
        shutil.move(output, kept)
    return Run(status, text.strip(), seconds, kib, kept)


def program_tag(program):
    return hashlib.sha1(program.encode()).hexdigest()[:8]


def digest(path):
    """The output's bytes, but for the time of writing they hold."""
    if path is None:
        return '-'
    with open(path, 'rb') as f:
        data = f.read()
    return hashlib.sha1(c.without_times(data[:1 << 16]) + data[1 << 16:]).hexdigest()[:16]


def samples(path, folder):
    """The output's samples as floats and its channel count, read through
    libsndfile, or None where it cannot read them."""
    decoded = os.path.join(folder, 'decoded.wav')
    done = subprocess.run([WRITER, 'wav-float', path, decoded], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    if done.returncode:
        return None
    with open(decoded, 'rb') as f:
        data = f.read()
    os.remove(decoded)
    found = {x[0]: x for x in c.chunks_of(data)}
    fmt, sound = found['fmt '], found['data']
    channels = struct.unpack_from('<H', data, fmt[1] + 10)[0]
    values = array('f')
    values.frombytes(data[sound[1] + 8:sound[1] + 8 + sound[5] // 4 * 4])
    return channels, values


def sample_difference(old_path, new_path, folder):
    """How two outputs whose bytes differ differ in sound, in words."""
    old, new = samples(old_path, folder), samples(new_path, folder)
    if old is None or new is None:
        return 'bytes differ (libsndfile cannot read %s)' % ('the old' if old is None else 'the new')
    if old[0] != new[0]:
        return 'channels %d -> %d' % (old[0], new[0])
    old_frames, new_frames = len(old[1]) // old[0], len(new[1]) // new[0]
    common = min(len(old[1]), len(new[1]))
    largest = max((abs(a - b) for a, b in zip(old[1][:common], new[1][:common])), default=0.0)
    if old_frames == new_frames and largest == 0:
        return None
    said = 'frames %d -> %d' % (old_frames, new_frames) if old_frames != new_frames else 'frames %d' % old_frames
    return said + ', largest difference in the common frames %.3g' % largest


def beyond(old, new, share, floor):
    return abs(new - old) > max(floor, share * old)


def compare_way(way, input_path, programs, folder):
    """Both builds' renders of one way, run again where time or memory
    differ past the noise (the least of each run kept)."""
    runs = [render(p, input_path, way, folder) for p in programs]
    for _ in range(RETRIES):
        if runs[0].status != runs[1].status or 'timeout' in (runs[0].status, runs[1].status):
            break
        if not (beyond(runs[0].seconds, runs[1].seconds, TIME_SHARE, TIME_SECONDS) or
                beyond(runs[0].kib, runs[1].kib, MEMORY_SHARE, MEMORY_KIB)):
            break
        for index, program in enumerate(programs):
            again = render(program, input_path, way, folder, keep=False)
            runs[index].seconds = min(runs[index].seconds, again.seconds)
            runs[index].kib = min(runs[index].kib, again.kib)
    return runs


def differences(runs, folder):
    old, new = runs
    said = []
    if old.status != new.status:
        said.append('exit %s -> %s' % (old.status, new.status))
    if old.words != new.words:
        # Words of a refusal (the same status, not 0) apart from warnings.
        kind = 'refusal-words' if old.status == new.status != '0' else 'words'
        said.append('%s %r -> %r' % (kind, old.words, new.words))
    if (old.output is None) != (new.output is None):
        said.append('output %s -> %s' % ('written' if old.output else 'none', 'written' if new.output else 'none'))
    elif old.output and digest(old.output) != digest(new.output):
        sound = sample_difference(old.output, new.output, folder)
        said.append('samples: ' + sound if sound else 'header bytes differ, samples the same')
    if beyond(old.seconds, new.seconds, TIME_SHARE, TIME_SECONDS):
        said.append('time %.3f s -> %.3f s' % (old.seconds, new.seconds))
    # A render ended as hung has no peak of its own to compare.
    if 'timeout' not in (old.status, new.status) and beyond(old.kib, new.kib, MEMORY_SHARE, MEMORY_KIB):
        said.append('memory %.1f MB -> %.1f MB' % (old.kib / 1024, new.kib / 1024))
    return said


def pipe_matches_name(by_name, piped, folder):
    """Whether a pipe gave the samples the same bytes give by name."""
    if by_name.output is None or piped.output is None:
        return 'no output' if piped.output is None else 'only through a pipe'
    if digest(by_name.output) == digest(piped.output):
        return 'same'
    return 'differs' if sample_difference(by_name.output, piped.output, folder) else 'same'


def compare_case(line, programs, scratch):
    name, input_path, ways = line.rstrip('\n').split('\t')
    folder = os.path.join(scratch, str(threading.get_ident()))
    os.makedirs(folder, exist_ok=True)
    lines, rows, found, unlike = [], [], {}, []
    for way in ways.split():
        runs = compare_way(way, input_path, programs, folder)
        found[way] = runs
        for tag, run in zip(('old', 'new'), runs):
            rows.append('\t'.join([name, way, tag, run.status, '%.3f' % run.seconds, str(run.kib),
                                   digest(run.output), run.words.replace('\n', ' | ')]) + '\n')
        said = differences(runs, folder)
        if said:
            lines.append(('%s [%s]' % (name, way), said))
    for output in ('wav', 'aif'):
        if 'name.' + output in found and 'pipe.' + output in found:
            matches = [pipe_matches_name(found['name.' + output][i], found['pipe.' + output][i], folder)
                       for i in (0, 1)]
            if matches[0] != matches[1]:
                lines.append(('%s [pipe.%s vs name.%s]' % (name, output, output),
                              ['pipe against name: %s -> %s' % tuple(matches)]))
            if matches[1] == 'differs':
                unlike.append('%s [pipe.%s]: the old build %s\n' % (
                    name, output, 'too' if matches[0] == 'differs' else 'gave the same (%s)' % matches[0]))
    for runs in found.values():
        for run in runs:
            if run.output and os.path.exists(run.output):
                os.remove(run.output)
    return lines, rows, unlike


def kind_of_difference(text):
    return text.split(' ')[0].rstrip(':')


def main():
    global WRITER
    old, new, cases_file, report, WRITER = sys.argv[1:6]
    jobs = int(sys.argv[6]) if len(sys.argv) > 6 else 2
    folder = os.path.dirname(os.path.abspath(report))
    scratch = os.path.join(folder, 'scratch')
    shutil.rmtree(scratch, ignore_errors=True)
    with open(cases_file) as f:
        cases = f.readlines()
    started = time.monotonic()
    done = []

    def compared(line):
        result = compare_case(line, (old, new), scratch)
        done.append(line)
        if len(done) % 100 == 0:
            print('%d of %d cases, %.0f s' % (len(done), len(cases), time.monotonic() - started), file=sys.stderr)
        return result

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(compared, cases))
    shutil.rmtree(scratch, ignore_errors=True)
    with open(os.path.join(folder, 'results.tsv'), 'w') as f:
        f.write('case\tway\tbuild\texit\tseconds\tpeak KiB\toutput sha1\twords\n')
        for _, rows, _ in results:
            f.writelines(rows)
    kinds, groups, listed = {}, {}, []
    unlike = [line for _, _, found in results for line in found]
    for lines, _, _ in results:
        for where, said in lines:
            listed.append('%s: %s\n' % (where, '; '.join(said)))
            group = where.split('/')[0]
            groups[group] = groups.get(group, 0) + 1
            way = where.split('[')[1].split('.')[0]
            for text in said:
                key = '%s (%s)' % (kind_of_difference(text), 'by name' if way == 'name' else 'through a pipe')
                kinds[key] = kinds.get(key, 0) + 1
    ways = sum(len(line.split('\t')[2].split()) for line in cases)
    overview = {}
    for _, rows, _ in results:
        for row in rows:
            _, way, build, status = row.split('\t')[:4]
            counts = overview.setdefault((way, build), {'0': 0, 'refused': 0, 'timeout': 0, 'signal': 0})
            key = status if status in ('0', 'timeout') else 'signal' if status.startswith('signal') else 'refused'
            counts[key] += 1
    with open(report, 'w') as f:
        f.write('zelvane-render compared\nold: %s\nnew: %s\n' % (old, new))
        f.write('%d cases, %d renders by each build, %.0f s; %d lines differ\n' % (
            len(cases), ways, time.monotonic() - started, len(listed)))
        f.write('time and memory count only past %d %% and %d ms / %d MB\n\n' % (
            TIME_SHARE * 100, TIME_SECONDS * 1000, MEMORY_KIB // 1024))
        f.write('renders by way (INPUT.OUTPUT, "pipe" for -): done, refused, hung, ended by a signal\n')
        for (way, build), counts in sorted(overview.items(), key=lambda item: (item[0][0], item[0][1] != 'old')):
            f.write('  %-9s %s  %5d %5d %5d %5d\n' % (way, build, counts['0'], counts['refused'], counts['timeout'],
                                                    counts['signal']))
        f.write('differences by kind:\n')
        f.writelines('  %-32s %d\n' % item for item in sorted(kinds.items()))
        f.write('lines by group of cases:\n')
        f.writelines('  %-12s %d\n' % item for item in sorted(groups.items()))
        f.write('\n')
        f.writelines(listed)
        f.write('\nthrough a pipe, other samples than the same bytes give by name, with the new build: %d\n'
                % len(unlike))
        f.writelines(unlike)
    print('%d lines differ; the report: %s' % (len(listed), report))


if __name__ == '__main__':
    main()
