#!/usr/bin/python3
"""Writes the seed corpora of the record-file fuzz targets: small record,
index and memo files built from the format's layout (no sample file is
copied), and for the targets that change them, the same files behind
scripts of operations; and the damaged index the tests read from
../tests/data. Run from anywhere: /usr/bin/python3 make_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK = 512


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), 'wb') as f:
        f.write(data)


def dbf(fields, records, version=0x03, deleted=()):
    """fields: (name, type, length, decimals); records: tuples of text."""
    reclen = 1 + sum(f[2] for f in fields)
    hdrlen = 34 + 32 * len(fields)
    out = bytearray(struct.pack('<BBBBIHH20x', version, 126, 1, 2, len(records), hdrlen, reclen))
    for name, typ, length, dec in fields:
        out += struct.pack('<11sc4xBB14x', name.encode(), typ.encode(), length, dec)
    out += b'\x0d\x00'
    for i, rec in enumerate(records):
        out += b'*' if i in deleted else b' '
        for (name, typ, length, dec), value in zip(fields, rec):
            v = value.encode('latin-1')
            out += (v.rjust(length) if typ == 'N' else v.ljust(length))[:length]
    out += b'\x1a'
    return bytes(out)


def ndx(keylen, numeric, nodes, root, expression=b'NAME'):
    """nodes: {block: (entries, last_child)}; entries: (child, record, key)."""
    entry = keylen + 8
    nxt = max(nodes) + 1
    head = bytearray(BLOCK)
    struct.pack_into('<IIIHHHH', head, 0, root, nxt, 0, keylen, 504 // entry, 1 if numeric else 0, entry)
    head[24:24 + len(expression)] = expression
    blocks = [bytes(head)]
    for b in range(1, nxt):
        node = bytearray(BLOCK)
        entries, last = nodes.get(b, ([], None))
        struct.pack_into('<I', node, 0, len(entries))
        at = 4
        for child, record, key in entries:
            struct.pack_into('<II', node, at, child, record)
            node[at + 8:at + 8 + keylen] = key
            at += entry
        if last is not None:
            struct.pack_into('<II', node, at, last, 0)
        blocks.append(bytes(node))
    return b''.join(blocks)


def ckey(text, n=10):
    return text.encode().ljust(n)


def dkey(v):
    return struct.pack('<d', v)


def memo(texts):
    """Each text in its own run of blocks, ended by two 0x1A."""
    blocks = [bytearray(BLOCK)]
    for t in texts:
        body = t + b'\x1a\x1a'
        n = (len(body) + BLOCK - 1) // BLOCK
        body = body.ljust(n * BLOCK, b'\x00')
        for k in range(n):
            blocks.append(bytearray(body[k * BLOCK:(k + 1) * BLOCK]))
    struct.pack_into('<I', blocks[0], 0, len(blocks))
    return b''.join(bytes(b) for b in blocks)


fields = [('NAME', 'C', 10, 0), ('AMOUNT', 'N', 8, 2), ('WHEN', 'D', 8, 0), ('OK', 'L', 1, 0), ('NOTE', 'M', 10, 0)]
rows = [('alpha', '12.50', '19990131', 'T', '         1'),
        ('beta', '-3.00', '20260101', 'F', '          '),
        ('gamma', '', '', '?', '         2')]
write('dbf_corpus', 'fields.dbf', dbf(fields, rows, version=0x83, deleted={1}))
write('dbf_corpus', 'empty.dbf', dbf([('A', 'C', 1, 0)], []))
write('dbf_corpus', 'wide.dbf', dbf([('TEXT', 'C', 254, 0), ('N', 'N', 20, 5)], [('x' * 254, '3.14159')]))

one_leaf = {1: ([(0, r, ckey(k)) for r, k in enumerate(['ALPHA', 'BETA', 'DELTA', 'GAMMA', 'ZETA'], 1)], None)}
write('ndx_corpus', 'leaf.ndx', ndx(10, False, one_leaf, 1))
write('ndx_corpus', 'empty.ndx', ndx(10, False, {1: ([], None)}, 1))
two_levels = {
    1: ([(2, 2, ckey('BETA'))], 3),
    2: ([(0, 1, ckey('ALPHA')), (0, 2, ckey('BETA'))], None),
    3: ([(0, 3, ckey('DELTA')), (0, 4, ckey('GAMMA')), (0, 9, ckey('ZETA'))], None),
}
write('ndx_corpus', 'two_levels.ndx', ndx(10, False, two_levels, 1))
numeric = {1: ([(0, r, dkey(v)) for r, v in enumerate([-2.5, 0.0, 1.0, 36526.0], 1)], None)}
write('ndx_corpus', 'numeric.ndx', ndx(8, True, numeric, 1, b'AMOUNT'))
# Damaged: the root (block 1) names leaf 2 and interior node 3, and node 3
# names leaf 2 as well, so leaf 2 lies at two depths (2,048 bytes).
leaf_named_twice = {
    1: ([(2, 0, dkey(3.0))], 3),
    2: ([(0, r, dkey(float(r))) for r in (1, 2, 3)], None),
    3: ([], 2),
}
write('ndx_corpus', 'leaf_named_twice.ndx', ndx(8, True, leaf_named_twice, 1, b'AMOUNT'))
write('../tests/data', 'leaf_named_twice.ndx', ndx(8, True, leaf_named_twice, 1, b'AMOUNT'))

write('memo_corpus', 'two_memos.dbt', memo([b'first memo\x8d\x0asecond line', b'y' * 700]))
write('memo_corpus', 'empty.dbt', memo([]))
write('memo_corpus', 'latin1.dbt', memo([bytes(range(0x20, 0x100))]))


# Targets that change files: a head (limit, cache), the number of
# operations, the operations, then the file (see each target's comment).
def ndx_script(cache, limit_step, ops, data):
    """ops: (kind, argument) pairs; kind 0-1 insert, 2 delete, 3 delete a
    pair the file held, 4 search, 5 next, 6 previous, 7 close and reopen;
    the record number is 1 + kind >> 3."""
    out = bytearray([cache | limit_step << 2, len(ops)])
    for kind, arg in ops:
        out += bytes([kind, arg])
    return bytes(out) + data


def dbf_script(limit_step, ops, data):
    """ops: (kind, argument) pairs; kind 0-1 append, 2 insert, 3 update,
    4 remove, 5 read, 6 delete or recall, 7 close and reopen."""
    out = bytearray([limit_step, len(ops)])
    for kind, arg in ops:
        out += bytes([kind]) + struct.pack('>H', arg)
    return bytes(out) + data


def memo_script(limit_step, ops, data, pool):
    """ops: (kind, argument) pairs; kind 0-4 write (text length from the
    kind), 5-6 read a field, 7 close and reopen."""
    out = bytearray([limit_step, len(ops)])
    for kind, arg in ops:
        out += bytes([kind]) + struct.pack('>H', arg)
    return bytes(out) + struct.pack('<H', len(data)) + data + pool


fill = [(k % 2 | (k % 32) << 3, (k * 37) % 256) for k in range(200)]
write('ndx_write_corpus', 'grow_cache4.ndx',
      ndx_script(1, 0, fill[:120] + [(7, 0), (5, 3), (6, 1)] + fill[120:], ndx(10, False, {1: ([], None)}, 1)))
write('ndx_write_corpus', 'full_disk_cache8.ndx',
      ndx_script(2, 1, fill[:60] + [(4, 66), (2, 66), (3, 1), (7, 0)] + fill[60:90], ndx(10, False, two_levels, 1)))
write('ndx_write_corpus', 'numeric_no_cache.ndx',
      ndx_script(0, 3, [(0, v) for v in range(0, 250, 3)] + [(3, 0), (3, 2), (255, 7), (6, 1), (7, 0)],
                 ndx(8, True, numeric, 1, b'AMOUNT')))
write('ndx_write_corpus', 'empty_out.ndx',
      ndx_script(3, 0, [(3, k) for k in range(5)] + [(4, 1), (5, 0), (7, 0), (0, 9)], ndx(10, False, one_leaf, 1)))
write('ndx_write_corpus', 'leaf_named_twice.ndx',
      ndx_script(1, 0, [(0, 140), (5, 3), (5, 3), (6, 2), (4, 136), (0, 200), (7, 0), (0, 129)],
                 ndx(8, True, leaf_named_twice, 1, b'AMOUNT')))

record_ops = [(k % 2, k) for k in range(40)] + [(2, 3), (3, 7), (4, 2), (5, 1), (6, 5), (7, 0), (2, 0), (4, 9)]
write('dbf_write_corpus', 'grow.dbf', dbf_script(0, record_ops, dbf(fields, rows, version=0x83, deleted={1})))
write('dbf_write_corpus', 'full_disk.dbf', dbf_script(3, record_ops + [(0, k) for k in range(60)],
                                                      dbf([('A', 'C', 1, 0)], [])))
write('dbf_write_corpus', 'wide_full.dbf', dbf_script(5, [(0, 1), (2, 0), (3, 0), (7, 0), (1, 2), (4, 0)],
                                                      dbf([('TEXT', 'C', 254, 0), ('N', 'N', 20, 5)],
                                                          [('x' * 254, '3.14159')])))
# Another writer's table: no end-of-file byte, and records past the
# header's count (here 2 of 3).
other = bytearray(dbf(fields[:4], [r[:4] for r in rows[:4]], deleted={2})[:-1])
other[4:8] = struct.pack('<I', 2)
write('dbf_write_corpus', 'other_writer.dbf', dbf_script(0, [(4, 0), (2, 0), (5, 1), (0, 0), (4, 1), (7, 0), (2, 1)],
                                                         bytes(other)))

pool = b'first line\r\nsecond line\r\n' + b'z' * 300 + b'\x1a\x1aafter the end' + bytes(range(0x20, 0x100))
memo_ops = [(k % 5 | (k % 30) << 3, k * 13) for k in range(30)] + [(5, 1), (6, 3), (7, 0), (1, 5), (5, 999)]
write('memo_write_corpus', 'grow.dbt', memo_script(0, memo_ops, memo([b'first memo\x8d\x0asecond line', b'y' * 700]), pool))
write('memo_write_corpus', 'full_disk.dbt', memo_script(4, memo_ops + memo_ops, memo([]), pool))
write('memo_write_corpus', 'no_pool.dbt', memo_script(9, [(1, 4000), (0, 700), (7, 0), (1, 6000)], memo([b'x']), b''))
