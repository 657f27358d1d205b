#!/usr/bin/env python3
"""Damaged copies of the demo data and of its dBase export, run through the data tool.

Each kind of file (.SBY, .DBF, .NDX, .DBT) gets COPIES damaged copies (byte flips,
truncations, zeroed 512-byte blocks, damaged headers; the same copies for the same seed). On
each copy `qzdata check`, `dump` and `rebuild` (on a copy of its own) run under a time limit.
Counted: hangs (the limit passed), aborts (a signal or a sanitizer report), exit codes, and
silent passes: check exits 0 although the damage changed data, that is the dumps of the copy
differ from the original's, a dump fails, or bytes changed that the format lets a check see.
Exit status 1 on any hang, abort or silent pass.
"""
import argparse
import concurrent.futures
import csv
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from collections import Counter

SANITIZER_MARKS = (b'AddressSanitizer', b'UndefinedBehaviorSanitizer', b'LeakSanitizer',
                   b'runtime error:')
DAMAGES = ('flip', 'truncate', 'zero-block', 'header')
KINDS = ('SBY', 'DBF', 'NDX', 'DBT')


class Tool:
    def __init__(self, program, limit):
        self.program = program
        self.limit = limit

    def run(self, folder, *args):
        """(exit status or 'hang' or 'abort', stdout, stderr)."""
        try:
            done = subprocess.run([self.program, *args], cwd=folder, capture_output=True,
                                  timeout=self.limit)
        except subprocess.TimeoutExpired:
            return 'hang', b'', b''
        if done.returncode < 0 or any(m in done.stderr for m in SANITIZER_MARKS):
            return 'abort', done.stdout, done.stderr
        return done.returncode, done.stdout, done.stderr


def make_data(tool, folder, customers):
    """The demo data set in folder/data and its export in folder/dbf, each table in a folder
    of its own (a check takes every index beside a table for one of its own)."""
    data, dbf = os.path.join(folder, 'data'), os.path.join(folder, 'dbf')
    status, _, err = tool.run(folder, 'seed', data, '--customers', str(customers),
                              '--employees', '6', '--orders', '2', '--seed', '5')
    if status != 0:
        sys.exit('seed failed: %s' % err.decode(errors='replace'))
    for table in ('CUSTOMER', 'EMPLOYEE', 'PROC', 'WORKORDR', 'WRKORDR\\!WORKDTL',
                  'WRKORDR\\!WORKRCMD'):
        name = table.split('!')[-1]
        os.makedirs(os.path.join(dbf, name))
        status, _, err = tool.run(folder, 'export', os.path.join(data, table),
                                  os.path.join(dbf, name, name + '.DBF'))
        if status != 0:
            sys.exit('export of %s failed: %s' % (table, err.decode(errors='replace')))
    return data, dbf


class Source:
    """One original file and the set of files it is used with."""

    def __init__(self, kind, folder, name, companions, target, tables=()):
        self.kind = kind
        self.folder = folder
        self.name = name
        self.companions = companions  # the other files of its set
        self.target = target          # what the commands are given
        self.tables = tables          # the names dumped (Stormbay files)
        with open(os.path.join(folder, name), 'rb') as f:
            self.bytes = f.read()
        self.dumps = None

    def dump_targets(self):
        if self.kind == 'SBY' and len(self.tables) > 1:
            base = self.target[:-4]
            return [base + '\\!' + t for t in self.tables]
        return [self.target]


def sby_tables(tool, folder, name):
    status, out, _ = tool.run(folder, 'tables', name)
    if status != 0:
        sys.exit('tables of %s failed' % name)
    return [line.split('|')[0].strip() for line in out.decode().splitlines()[1:]]


def sources_of(tool, data, dbf):
    found = {kind: [] for kind in KINDS}
    for name in sorted(os.listdir(data)):
        if name.endswith('.SBY'):
            found['SBY'].append(Source('SBY', data, name, [], name,
                                       sby_tables(tool, data, name)))
    for table in sorted(os.listdir(dbf)):
        folder = os.path.join(dbf, table)
        members = sorted(os.listdir(folder))
        for member in members:
            kind = member[-3:]
            found[kind].append(Source(kind, folder, member, [m for m in members if m != member],
                                      table + '.DBF'))
    return found


# --- damage ---------------------------------------------------------------------------------

def header_size(kind, data):
    if kind == 'DBF' and len(data) >= 10:
        return max(32, min(len(data), struct.unpack_from('<H', data, 8)[0]))
    return min(len(data), 512)


def damage(kind, data, how, rng):
    out = bytearray(data)
    if how == 'flip':
        for _ in range(rng.randint(1, 4)):
            out[rng.randrange(len(out))] ^= rng.randint(1, 255)
    elif how == 'truncate':
        del out[rng.randrange(len(out)):]
    elif how == 'zero-block':
        at = 512 * rng.randrange((len(out) + 511) // 512)
        out[at:at + 512] = bytes(len(out[at:at + 512]))
    else:
        size = header_size(kind, data)
        for _ in range(rng.randint(1, 3)):
            out[rng.randrange(size)] ^= rng.randint(1, 255)
    return bytes(out)


# --- what the format lets a check see -------------------------------------------------------
# Each returns the problems a check can find in a table's files without knowing what they held:
# none for the originals. Text changed inside a character field or a memo is not among them.

def le16(data, at):
    return struct.unpack_from('<H', data, at)[0] if at + 2 <= len(data) else None


def le32(data, at):
    return struct.unpack_from('<I', data, at)[0] if at + 4 <= len(data) else None


def number_text(text):
    t = text.strip()
    if t.startswith(b'-'):
        t = t[1:]
    whole, _, part = t.partition(b'.')
    return t == b'' or ((whole + part).isdigit() and b' ' not in t)


def date_text(text):
    if text == b' ' * 8:
        return True
    if not text.isdigit():
        return False
    y, m, d = int(text[:4]), int(text[4:6]), int(text[6:])
    days = [31, 29 if y % 4 == 0 and (y % 100 or y % 400 == 0) else 28, 31, 30, 31, 30, 31, 31,
            30, 31, 30, 31]
    return 1 <= m <= 12 and 1 <= d <= days[m - 1]


FIELD_CHECKS = {
    ord('N'): number_text, ord('F'): number_text, ord('D'): date_text,
    ord('L'): lambda t: t in b'?YyNnTtFf ',
    ord('M'): lambda t: t.strip() == b'' or t.strip().isdigit(),
    ord('C'): lambda t: True,
}


def dbf_fields(dbf):
    """[(type, offset, length)] or None when the descriptors are not sound."""
    header = le16(dbf, 8)
    record = le16(dbf, 10)
    if header is None or header > len(dbf):
        return None
    fields, at, offset = [], 32, 1
    while at + 32 <= header and dbf[at] != 0x0D:
        name = dbf[at:at + 11].split(b'\0')[0]
        kind, length = dbf[at + 11], dbf[at + 16] | (dbf[at + 17] << 8 if dbf[at + 11] == ord('C') else 0)
        if not name or not all(c in b'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_' for c in name) or \
                kind not in FIELD_CHECKS or length == 0:
            return None
        fields.append((kind, offset, length))
        offset += length
        at += 32
    if at >= header or dbf[at] != 0x0D or offset != record:
        return None
    return fields


def table_problems(dbf, dbt):
    """Problems of a DBF (and of the memo file its records point into)."""
    if len(dbf) < 32 or dbf[0] not in (0x03, 0x83):
        return ['header']
    fields = dbf_fields(dbf)
    if fields is None:
        return ['field descriptors']
    count, header, record = le32(dbf, 4), le16(dbf, 8), le16(dbf, 10)
    problems = []
    if header + count * record > len(dbf):
        problems.append('fewer records than counted')
    used = 0
    for r in range(min(count, (len(dbf) - header) // record)):
        rec = dbf[header + r * record:header + (r + 1) * record]
        if rec[0] not in b' *':
            problems.append('deletion flag of record %d' % (r + 1))
        for kind, offset, length in fields:
            text = rec[offset:offset + length]
            if not FIELD_CHECKS[kind](text):
                problems.append('field at %d of record %d' % (offset, r + 1))
            elif kind == ord('M') and text.strip() and dbt is not None:
                block = int(text)
                end = dbt.find(b'\x1a\x1a', block * 512)
                if block * 512 >= len(dbt) or end < 0 or 0 in dbt[block * 512:end]:
                    problems.append('memo of record %d' % (r + 1))
                else:
                    used = max(used, end // 512 + 1)
    if dbt is not None:
        free = le32(dbt, 0)
        if free is None or free < used or free > (len(dbt) + 511) // 512:
            problems.append('next free memo block')
    return problems


def index_shape(ndx):
    """The header values and the entries of every page: what a check compares with the table."""
    values = [le32(ndx, 0), le32(ndx, 4), le16(ndx, 12), le16(ndx, 14),
              (le16(ndx, 16) or 0) & 1, le16(ndx, 18), ndx[24:].split(b'\0')[0]]
    item = values[5] or 0
    pages = []
    for at in range(512, min(len(ndx), 512 * (values[1] or 0)), 512):
        count = min(le32(ndx, at) or 0, 512)
        interior = (le32(ndx, at + 4) or 0) != 0
        # An item holds a child link, a record number and a key; a leaf's items use no child
        # link. An interior page's items only route: a changed key there changes what the
        # index holds only when a seek of some record's key then misses, which the check tries.
        items = []
        for i in range(count):
            bytes_ = ndx[at + 4 + i * item:at + 4 + (i + 1) * item]
            items.append(bytes_[:4] if interior else bytes_[4:])
        pages.append((count, items, ndx[at + 4 + count * item:at + 8 + count * item]
                      if interior else b''))
    return values, pages, len(ndx) >= 512 * (values[1] or 0)


def data_changed(source, damaged):
    """Whether the damage changed what a check can see."""
    if source.kind == 'NDX':
        return index_shape(damaged) != index_shape(source.bytes)
    if source.kind in ('DBF', 'DBT'):
        folder = source.folder
        table = source.target[:-4]

        def member(ext):
            if source.name == table + ext:
                return damaged
            path = os.path.join(folder, table + ext)
            return open(path, 'rb').read() if os.path.exists(path) else None
        return bool(table_problems(member('.DBF'), member('.DBT')))
    return False


# --- one damaged copy -----------------------------------------------------------------------

def place(source, folder, content):
    os.makedirs(folder)
    for name in source.companions:
        shutil.copyfile(os.path.join(source.folder, name), os.path.join(folder, name))
    with open(os.path.join(folder, source.name), 'wb') as f:
        f.write(content)


def dumps_of(tool, source, folder):
    results = []
    for target in source.dump_targets():
        status, out, err = tool.run(folder, 'dump', target, '--csv')
        results.append((status, out, err))
    return results


def rows(out):
    """The records of a CSV dump (a memo may hold line ends inside its quotes)."""
    return sum(1 for _ in csv.reader(io.StringIO(out.decode('latin-1'), newline='')))


def try_copy(tool, source, number, how, seed, work):
    rng = random.Random('%d/%s/%s/%d' % (seed, source.kind, source.name, number))
    content = source.bytes
    while content == source.bytes:  # a zeroed block may have been zero already
        content = damage(source.kind, source.bytes, how, rng)
    folder = os.path.join(work, '%s-%s-%d' % (source.kind, how, number))
    place(source, os.path.join(folder, 'check'), content)
    place(source, os.path.join(folder, 'rebuild'), content)
    result = {'source': source, 'how': how, 'folder': folder, 'events': []}
    check = tool.run(os.path.join(folder, 'check'), 'check', source.target)
    dumps = dumps_of(tool, source, os.path.join(folder, 'check'))
    rebuilt = os.path.join(folder, 'rebuild')
    rebuild = tool.run(rebuilt, 'rebuild', source.target)
    after = tool.run(rebuilt, 'check', source.target) if rebuild[0] == 0 else None
    result['status'] = {'check': check[0], 'dump': [d[0] for d in dumps], 'rebuild': rebuild[0]}
    ran = [('check', check), ('rebuild', rebuild)] + [('dump', d) for d in dumps]
    if after:
        ran.append(('check after rebuild', after))
    for command, (status, _, err) in ran:
        if status in ('hang', 'abort'):
            result['events'].append((status, command, err[-2000:]))
    # Damage changed data when a dump fails or shows other records, when the format lets a
    # check see it, or when a rebuild that succeeded left a file its check refuses.
    changed = any(d[0] != 0 or rows(d[1]) != rows(o[1]) for d, o in zip(dumps, source.dumps)) \
        or data_changed(source, content) or (after is not None and after[0] != 0)
    if check[0] == 0 and changed:
        result['events'].append(('silent pass', 'check', check[1][-500:]))
    elif check[0] == 0 and any(d[1] != o[1] for d, o in zip(dumps, source.dumps)):
        result['unseen'] = True  # text changed where no format can tell
    for d, o in zip(dumps, source.dumps):
        if d[0] == 0 and rows(d[1]) < rows(o[1]) and not d[2]:
            result['events'].append(('silent loss', 'dump', b''))
    if not result['events']:
        shutil.rmtree(folder)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--qzdata', required=True)
    parser.add_argument('--work', help='folder for the copies (kept when something is found)')
    parser.add_argument('--copies', type=int, default=2000, help='damaged copies per kind')
    parser.add_argument('--customers', type=int, default=150)
    parser.add_argument('--seed', type=int, default=21)
    parser.add_argument('--limit', type=float, default=30, help='seconds per command')
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    args = parser.parse_args()

    tool = Tool(os.path.realpath(args.qzdata), args.limit)
    work = args.work or tempfile.mkdtemp(prefix='qz-soak-')
    if args.work:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    data, dbf = make_data(tool, work, args.customers)
    sources = sources_of(tool, data, dbf)
    for source in (s for kind in KINDS for s in sources[kind]):
        if tool.run(source.folder, 'check', source.target)[0] != 0 or \
                data_changed(source, b'' if source.kind == 'NDX' else source.bytes) != \
                (source.kind == 'NDX'):
            sys.exit('the original %s is not consistent' % source.name)
        source.dumps = dumps_of(tool, source, source.folder)
        if any(d[0] != 0 for d in source.dumps):
            sys.exit('the original %s cannot be dumped' % source.name)

    jobs = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for kind in KINDS:
            for number in range(args.copies):
                source = sources[kind][number % len(sources[kind])]
                how = DAMAGES[number % len(DAMAGES)]
                jobs.append(pool.submit(try_copy, tool, source, number, how, args.seed,
                                        os.path.join(work, 'copies')))
        results = [job.result() for job in jobs]

    events = Counter()
    statuses = Counter()
    for r in results:
        kind = r['source'].kind
        statuses[(kind, 'check', r['status']['check'])] += 1
        statuses[(kind, 'rebuild', r['status']['rebuild'])] += 1
        for s in r['status']['dump']:
            statuses[(kind, 'dump', s)] += 1
        for event, command, _ in r['events']:
            events[(event, kind, command, r['how'])] += 1
    print('damaged copies: %d (%s)' % (len(results), ', '.join(
        '%s %d' % (k, sum(1 for r in results if r['source'].kind == k)) for k in KINDS)))
    print('exit statuses:')
    for (kind, command, status), n in sorted(statuses.items(), key=str):
        print('  %-4s %-8s %-6s %6d' % (kind, command, status, n))
    totals = Counter()
    for (event, *_), n in events.items():
        totals[event] += n
    print('hangs: %d, aborts: %d, silent passes: %d, silent losses in dumps: %d' % (
        totals['hang'], totals['abort'], totals['silent pass'], totals['silent loss']))
    print('passed with text changed that no format can tell: %d' % sum(
        1 for r in results if r.get('unseen')))
    for (event, kind, command, how), n in sorted(events.items()):
        print('  %-12s %-4s %-8s %-10s %6d' % (event, kind, command, how, n))
    shown = 0
    for r in results:
        for event, command, detail in r['events']:
            if shown < 40:
                print('%s: %s, %s of %s, in %s' % (event, command, r['how'], r['source'].name,
                                                  r['folder']))
                tail = detail.decode(errors='replace').strip().splitlines()[-3:]
                for line in tail:
                    print('    ' + line)
                shown += 1
    if not args.work and not events:
        shutil.rmtree(work)
    return 1 if events else 0


if __name__ == '__main__':
    sys.exit(main())
