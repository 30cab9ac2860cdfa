"""A second, independent rendering of the conversion, written for clarity
rather than speed, to check vorbel-cli against on random inputs.

Nothing here is shared with the C++ code: it is read straight from the rules
of the format, so a slip in either shows up as a difference.
"""

from dataclasses import dataclass, field

BLOCK = 512
MAX_FIELD = 32000
MAX_LINE = 64000


def read_number(text: str):
    """Leading decimal number, blanks ignored anywhere, half to even.
    Returns None when the rounded value does not fit in 32 bits."""
    s = "".join(c for c in text if c not in " \t\n")
    i = 0
    sign = 1
    if i < len(s) and s[i] in "+-":
        sign = -1 if s[i] == "-" else 1
        i += 1
    start = i
    while i < len(s) and s[i].isdigit() and s[i] in "0123456789":
        i += 1
    whole = s[start:i]
    if not whole:
        return 0
    frac = ""
    if i < len(s) and s[i] == "." and i + 1 < len(s) and s[i + 1] in "0123456789":
        j = i + 1
        while j < len(s) and s[j] in "0123456789":
            j += 1
        frac = s[i + 1:j]
    value = int(whole)
    if frac:
        first = int(frac[0])
        rest = any(c != "0" for c in frac[1:])
        if first > 5 or (first == 5 and (rest or value % 2 == 1)):
            value += 1
    value *= sign
    if not -(2**31) <= value < 2**31:
        return None
    return value


@dataclass
class Rules:
    columns: list = field(default_factory=list)
    lines: list = field(default_factory=list)
    filters: list = field(default_factory=list)
    negative: bool = False


def _bounds(item):
    if ".." in item:
        k = item.index("..")
        return read_number(item[:k]), read_number(item[k + 2:])
    n = read_number(item)
    return n, n


def _items(text):
    while text:
        k = text.find(",")
        if k < 0:
            yield text
            return
        yield text[:k]
        text = text[k + 1:]


def parse_rules(col_text, line_text):
    """Returns Rules or the refusal message."""
    rules = Rules()
    for item in _items(col_text):
        a, b = _bounds(item)
        if a is None or b is None or a < 1 or b < 1 or a > b or len(rules.columns) >= 101:
            return "Invalid column number (" + item + ")"
        rules.columns.append((a, b))
    for item in _items(line_text):
        item = item.lstrip(" ")
        if item[:1] in ("F", "f"):
            if len(rules.filters) >= 101:
                return "Invalid field filter number (" + item + ")"
            rest = item[1:]
            digits = ""
            while rest[:1] in tuple("0123456789") and rest:
                digits += rest[0]
                rest = rest[1:]
            number = int(digits) if digits else 0
            if number == 0 or number > 32767:
                return "Invalid field filter number (" + item + ")"
            for op in ("<=", "<>", ">=", "=", "<", ">"):
                if rest.startswith(op):
                    rules.filters.append((number, op, rest[len(op):].encode("latin-1")))
                    break
            else:
                return "Invalid field filter operator (" + item + ")"
            continue
        a, b = _bounds(item)
        if a is None or b is None or a == 0 or b == 0 or a > b or len(rules.lines) >= 101:
            return "Invalid line number (" + item + ")"
        rules.lines.append((a, b))
        if a < 0:
            rules.negative = True
    return rules


def _holds(op, text, value):
    return {
        "=": text == value,
        "<>": text != value,
        "<": text < value,
        ">": text > value,
        "<=": text <= value,
        ">=": text >= value,
    }[op]


def _blocks(data):
    for at in range(0, len(data), BLOCK):
        block = data[at:at + BLOCK]
        zero = block.find(b"\0")
        yield block if zero < 0 else block[:zero]


@dataclass
class Options:
    f1: int
    f2: int
    l1: int
    l2: int
    n: int
    terminator: bytes
    force: bool


def _transition(o, mode, b, text):
    """One byte through the four states. Returns mode, field_done, line_done."""
    if mode == 0:
        if b == o.f1:
            return (1, False, False) if o.f2 > 0 else (0, True, False)
        text.append(b)
        return 0, False, False
    if mode == 1:
        if b == o.f2:
            return 0, True, False
        text.append(o.f1)
        text.append(b)
        return 0, False, False
    if mode == 2:
        if b == o.l1:
            return (3, False, False) if o.l2 > 0 else (0, False, True)
        text.append(b)
        return 0, False, False
    if b == o.l2:
        return 0, False, True
    text.append(o.l1)
    text.append(b)
    return 0, False, False


def _field_bytes(raw):
    return bytes(raw).replace(b'"', b'""')


def count_lines(data, o, rules):
    mode, fields, line_no, retained, has_text = 0, 0, 0, 0, False
    text = []
    for block in _blocks(data):
        for b in block:
            mode, fdone, ldone = _transition(o, mode, b, text)
            if fdone:
                fields += 1
                if not any(a <= fields <= z for a, z in rules.columns):
                    retained += 1
                    has_text = has_text or bool(text) or o.force
                text = []
                if o.l1 > 0:
                    mode = 2
                elif fields >= o.n:
                    ldone = True
            if ldone:
                line_no += 1
                fields, retained, has_text = 0, 0, False
    return line_no + (1 if retained >= 2 or has_text else 0)


def convert(data, o, rules):
    """Returns (csv bytes, fields, lines, message or None)."""
    out = bytearray()
    fields_total = lines_total = 0
    mode = 0
    text = []
    csv = b""
    in_line = joined = line_no = 0
    mark = False

    def complete_line():
        nonlocal out, fields_total, lines_total, csv, in_line, joined, line_no, mark
        line_no += 1
        removed = mark or any(a <= line_no <= z for a, z in rules.lines)
        if not removed:
            out += csv + o.terminator
            lines_total += 1
            fields_total += joined
        csv, in_line, joined, mark = b"", 0, 0, False

    flen = 0
    for block in _blocks(data):
        for b in block:
            before = len(text)
            mode, fdone, ldone = _transition(o, mode, b, text)
            added = text[before:]
            flen += len(added) + added.count(34)
            if fdone:
                flen = 0
                in_line += 1
                ftext = _field_bytes(text)
                for number, op, value in rules.filters:
                    if number == in_line and _holds(op, ftext, value):
                        mark = True
                        break
                if not any(a <= in_line <= z for a, z in rules.columns):
                    if o.force or b'"' in ftext or b"," in ftext:
                        ftext = b'"' + ftext + b'"'
                    csv = csv + b"," + ftext if joined else ftext
                    joined += 1
                    if len(csv) > MAX_LINE:
                        return bytes(out), fields_total, lines_total, "Missing line delimiter."
                if o.l1 > 0:
                    mode = 2
                elif in_line >= o.n:
                    ldone = True
                text = []
            elif flen > MAX_FIELD:
                return bytes(out), fields_total, lines_total, "Missing field delimiter."
            if ldone:
                complete_line()
    if csv:
        complete_line()
    return bytes(out), fields_total, lines_total, None


def run(data, o, col_text, line_text):
    """The whole conversion after the file checks: (csv, fields, lines, message, outcome)."""
    rules = parse_rules(col_text, line_text)
    if isinstance(rules, str):
        return b"", 0, 0, rules, "Aborted"
    if rules.negative:
        total = count_lines(data, o, rules)
        rules.lines = [
            (a + total + 1 if a < 0 else a, z + total + 1 if z < 0 else z) for a, z in rules.lines
        ]
    csv, fields, lines, message = convert(data, o, rules)
    return csv, fields, lines, message, "Stopped" if message else "Completed"
