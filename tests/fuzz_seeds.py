#!/usr/bin/python3
"""Writes fuzz seeds from the string literals of the tests' sources: each
literal (adjacent literals joined, escapes read as the compiler reads them,
raw strings as they stand) whose bytes match PATTERN is written to
OUT_DIR/PREFIX-N, once.

    fuzz_seeds.py OUT_DIR PREFIX PATTERN SOURCE...
"""
import os
import re
import sys

SIMPLE = {'n': b'\n', 'r': b'\r', 't': b'\t', '0': b'\0', '\\': b'\\', '"': b'"', "'": b"'", '?': b'?',
          'a': b'\a', 'b': b'\b', 'f': b'\f', 'v': b'\v'}
TOKEN = re.compile(rb'R"([^(\s]{0,16})\(|"|//[^\n]*|/\*.*?\*/|\'(?:\\.|[^\\\'])*\'', re.S)


def quoted(text, at):
    """The bytes of the literal whose body starts at `at`, and the index after its closing quote."""
    out = bytearray()
    i = at
    while text[i:i + 1] != b'"':
        c = text[i:i + 1]
        if c != b'\\':
            out += c
            i += 1
            continue
        e = chr(text[i + 1])
        if e == 'x':
            m = re.match(rb'[0-9A-Fa-f]+', text[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in '1234567':
            m = re.match(rb'[0-7]{1,3}', text[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += SIMPLE.get(e, e.encode())
            i += 2
    return bytes(out), i + 1


def literals(text):
    """Every literal of a source, adjacent ones joined."""
    found, pos, last_end, current = [], 0, None, None
    while True:
        m = TOKEN.search(text, pos)
        if not m:
            break
        if m.group(0).startswith((b'//', b'/*', b"'")):
            pos = m.end()
            continue
        if m.group(0) == b'"':
            value, end = quoted(text, m.end())
        else:
            close = b')' + m.group(1) + b'"'
            stop = text.index(close, m.end())
            value, end = text[m.end():stop], stop + len(close)
        if current is not None and text[last_end:m.start()].strip() == b'':
            current += value
        else:
            if current is not None:
                found.append(current)
            current = value
        last_end = pos = end
    if current is not None:
        found.append(current)
    return found


def main():
    out, prefix, pattern = sys.argv[1], sys.argv[2], re.compile(sys.argv[3].encode(), re.S)
    os.makedirs(out, exist_ok=True)
    seen = set()
    for source in sys.argv[4:]:
        with open(source, 'rb') as f:
            for value in literals(f.read()):
                if value in seen or not pattern.search(value):
                    continue
                seen.add(value)
                with open(os.path.join(out, '%s-%d' % (prefix, len(seen))), 'wb') as f:
                    f.write(value)
    print(len(seen))


if __name__ == '__main__':
    main()
