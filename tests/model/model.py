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
    """The bytes of each 512-byte block before its first 0, and whether a
    byte other than 0 stood behind that 0."""
    for at in range(0, len(data), BLOCK):
        block = data[at:at + BLOCK]
        zero = block.find(b"\0")
        if zero < 0:
            yield block, False
        else:
            yield block[:zero], block[zero:].strip(b"\0") != b""


@dataclass
class Options:
    f1: int
    f2: int
    l1: int
    l2: int
    n: int
    terminator: bytes
    force: bool
    separated: bool = False
    comma: bytes = b","
    quoted: bool = False


IN_TEXT, FIELD_PENDING, AFTER_FIELD, LINE_PENDING, IN_QUOTES, QUOTE_PENDING = range(6)
QUOTE = 34


class Scanner:
    """The states, one byte at a time. take() returns the events the byte
    causes, in order: ("text", b) for a source byte, ("held", code) for a
    held-back code that turned out to be text, "field" and "line", and with
    quoted fields "open" and "close" for a field's quotes."""

    def __init__(self, o):
        self.o = o
        self.mode = IN_TEXT
        self.separated = o.separated and o.l1 > 0
        self.quoted = o.quoted and QUOTE not in (o.f1, o.f2, o.l1, o.l2)
        self.begun = False  # the field has text or an opening quote

    def take(self, b):
        o = self.o
        events = []
        while True:
            if self.mode == IN_TEXT:
                if self.separated and b == o.l1:
                    if o.l2 > 0:
                        self.mode = LINE_PENDING
                    else:
                        events += self._field() + ["line"]
                elif b == o.f1:
                    if o.f2 > 0:
                        self.mode = FIELD_PENDING
                    else:
                        events += self._field()
                elif self.quoted and b == QUOTE and not self.begun:
                    self.begun = True
                    self.mode = IN_QUOTES
                    events.append("open")
                else:
                    self.begun = True
                    events.append(("text", b))
                return events
            if self.mode == IN_QUOTES:
                if b == QUOTE:
                    self.mode = QUOTE_PENDING
                else:
                    events.append(("text", b))
                return events
            if self.mode == QUOTE_PENDING:
                if b == QUOTE:
                    self.mode = IN_QUOTES
                    return events + [("text", b)]
                self.mode = IN_TEXT
                events.append("close")
                continue  # b afresh, the field's text from here
            if self.mode == FIELD_PENDING:
                self.mode = IN_TEXT
                if b == o.f2:
                    return events + self._field()
                self.begun = True
                events.append(("held", o.f1))
                continue  # b afresh
            if self.mode == AFTER_FIELD:
                if b == o.l1:
                    if o.l2 > 0:
                        self.mode = LINE_PENDING
                        return events
                    self.mode = IN_TEXT
                    return events + ["line"]
                self.mode = IN_TEXT
                continue  # as in InText: F1 makes an empty field
            # LINE_PENDING
            if b == o.l2:
                self.mode = IN_TEXT
                return events + (self._field() if self.separated else []) + ["line"]
            if o.l1 == o.f1:
                # The held code was the field delimiter.
                if o.f2 > 0:
                    self.mode = FIELD_PENDING
                else:
                    self.mode = IN_TEXT
                    events += self._field()
                continue
            self.begun = True
            events.append(("held", o.l1))
            self.mode = IN_TEXT

    def _field(self):
        self.begun = False
        if self.o.l1 > 0 and not self.separated:
            self.mode = AFTER_FIELD
        return ["field"]

    def held(self):
        """The code held back at the end, if any."""
        return {FIELD_PENDING: self.o.f1, LINE_PENDING: self.o.l1}.get(self.mode)


def _norm(o):
    """Codes as a byte compares with them: absent codes never match."""
    f1, f2, l1, l2 = o.f1, o.f2, o.l1, o.l2
    if f1 <= 0:
        f1, f2 = -1, 0
    if f2 <= 0:
        f2 = 0
    if l1 <= 0:
        l1, l2 = 0, 0
    if l2 <= 0:
        l2 = 0
    return Options(f1, f2, l1, l2, o.n, o.terminator, o.force, o.separated, o.comma, o.quoted)


def _events(data, o):
    """Every event of the source in order: "byte" before the events of each
    byte, and last ("end", (scanner, blocks skipped, any byte taken))."""
    scanner = Scanner(o)
    skipped = 0
    taken = False
    for block, lost in _blocks(data):
        skipped += lost
        taken = taken or bool(block)
        for b in block:
            yield "byte"
            yield from scanner.take(b)
    yield "end", (scanner, skipped, taken)


def _kind(event):
    return event if isinstance(event, str) else event[0]


def count_lines(data, o, rules):
    o = _norm(o)
    fields, line_no, text, opened = 0, 0, False, False
    for event in _events(data, o):
        kind = _kind(event)
        if kind in ("text", "held"):
            text = True
        elif kind == "open":
            opened = True
        elif kind == "field":
            opened = False
            fields += 1
            text = False
            if o.l1 <= 0 and fields >= o.n:
                line_no += 1
                fields = 0
        elif kind == "line":
            line_no += 1
            fields = 0
        elif kind == "end":
            scanner = event[1][0]
            if scanner.separated:
                # The end completes a pending line as a line delimiter would.
                pending = fields > 0 or text or opened or scanner.held() is not None
                return line_no + (1 if pending else 0)
    # A pending line with completed fields is completed like any other.
    return line_no + (1 if fields > 0 else 0)


def convert(data, o, rules):
    """Returns (csv bytes, fields, lines, messages, stopped)."""
    o = _norm(o)
    out = bytearray()
    text = bytearray()
    st = {"csv": b"", "in_line": 0, "joined": 0, "line_no": 0, "mark": False, "any": False,
          "fields": 0, "lines": 0, "opened": False, "closed": False, "after": False, "afters": 0}
    counts = []  # (fields, line number) of every line written

    def too_long():
        # Text after a closing quote is no quoted text.
        if st["opened"] and not st["closed"]:
            return ("A quoted field is longer than 32000 characters; is its closing quote missing? "
                    f"It begins on line {st['line_no'] + 1}.")
        return (f"Missing field delimiter. Line {st['line_no'] + 1} has a field longer than "
                f"{MAX_FIELD} characters.")

    def note_after():
        if st["closed"] and not st["after"]:
            st["after"] = True
            st["afters"] += 1

    def complete_line():
        st["line_no"] += 1
        removed = st["mark"] or any(a <= st["line_no"] <= z for a, z in rules.lines)
        if not removed:
            # A blank line would be no record to a CSV reader.
            csv = b'""' if st["joined"] == 1 and not st["csv"] else st["csv"]
            out.extend(csv + o.terminator)
            counts.append((st["joined"], st["line_no"]))
            st["lines"] += 1
            st["fields"] += st["joined"]
        st.update(csv=b"", in_line=0, joined=0, mark=False)

    def complete_field():
        """The limit message that stops the pass, or None."""
        if len(text) > MAX_FIELD:
            return too_long()
        st.update(opened=False, closed=False, after=False)
        st["any"] = True
        st["in_line"] += 1
        ftext = bytes(text)
        text.clear()
        for number, op, value in rules.filters:
            if number == st["in_line"] and _holds(op, ftext, value):
                st["mark"] = True
                break
        if not any(a <= st["in_line"] <= z for a, z in rules.columns):
            if o.force or any(c in ftext for c in b'"\r\n' + o.comma + o.terminator):
                ftext = b'"' + ftext + b'"'
            st["csv"] = st["csv"] + o.comma + ftext if st["joined"] else ftext
            st["joined"] += 1
            if len(st["csv"]) > MAX_LINE:
                return (f"Missing line delimiter. Line {st['line_no'] + 1} is longer than "
                        f"{MAX_LINE} characters as a CSV line.")
        if o.l1 <= 0 and st["in_line"] >= o.n:
            complete_line()
        return None

    def result(messages, stopped):
        return bytes(out), st["fields"], st["lines"], messages, stopped

    for event in _events(data, o):
        kind = _kind(event)
        if kind == "byte":
            # The field length check follows every byte.
            if len(text) > MAX_FIELD:
                return result([too_long()], True)
        elif kind == "open":
            st["opened"] = True
        elif kind == "close":
            st["closed"] = True
        elif kind == "text":
            note_after()
            text.extend(b'""' if event[1] == 34 else bytes([event[1]]))
        elif kind == "held":
            note_after()
            text.append(event[1])
        elif kind == "field":
            stop = complete_field()
            if stop:
                return result([stop], True)
        elif kind == "line":
            complete_line()
        else:
            scanner, skipped, taken = event[1]
    if len(text) > MAX_FIELD:
        return result([too_long()], True)
    messages = []
    unclosed = scanner.mode == IN_QUOTES
    if skipped:
        messages.append(f"Bytes after a byte 0 were skipped in {skipped} block"
                        f"{'' if skipped == 1 else 's'} of the source.")
    held = scanner.held()
    if scanner.separated:
        if held is not None:
            note_after()
            text.append(held)
        if st["in_line"] > 0 or text or st["opened"]:
            stop = complete_field()
            if stop:
                return result([stop], True)
            complete_line()
    else:
        if taken and not st["any"]:
            messages.append("The field delimiter was not found in the source. Nothing was converted.")
        elif text or held is not None or st["opened"]:
            messages.append("The text after the last field delimiter of the source was not converted.")
        if st["in_line"] > 0:
            complete_line()
    if st["afters"]:
        one = st["afters"] == 1
        messages.append(f"{st['afters']} quoted field{'' if one else 's'} had text after "
                        f"{'its' if one else 'their'} closing quote; it was kept.")
    if unclosed:
        messages.append("A quoted field was not closed; it runs to the end of the source.")
    if scanner.separated and counts:
        messages += field_count_notice(counts)
    return result(messages, False)


def field_count_notice(counts):
    """The notice of written lines whose field count is not most lines'."""
    lines_of = {}
    for fields, _ in counts:
        lines_of[fields] = lines_of.get(fields, 0) + 1
    # The most lines; of equals, the count that came first.
    usual = max(lines_of, key=lambda f: (lines_of[f], -next(i for i, c in enumerate(counts)
                                                            if c[0] == f)))
    odd = [number for fields, number in counts if fields != usual]
    if not odd:
        return []
    noun = f"{usual} field{'' if usual == 1 else 's'}"
    if len(odd) == 1:
        return [f"Line {odd[0]} does not have the {noun} the other lines have."]
    return [f"{len(odd)} lines do not have the {noun} most lines have; the first is line {odd[0]}."]


UTF8_MARK = b"\xef\xbb\xbf"


def _utf8(point):
    return chr(point).encode("utf-8", "surrogatepass")


# The code pages by their first --encoding name, as Python's own codecs
# (not the system's iconv the engine's tables come from) read them.
CODE_PAGES = {
    "windows-1252": ("cp1252", "Windows-1252"),
    "windows-1250": ("cp1250", "Windows-1250"),
    "windows-1251": ("cp1251", "Windows-1251"),
    "iso-8859-1": ("latin-1", "ISO-8859-1"),
    "iso-8859-15": ("iso8859-15", "ISO-8859-15"),
    "cp850": ("cp850", "DOS 850"),
    "cp437": ("cp437", "DOS 437"),
}
ALIASES = {"cp1252": "windows-1252", "latin1": "iso-8859-1", "utf8": "utf-8"}
NOT_UTF8_FOR_MARK = "The source is not UTF-8; choose its encoding (for example Windows-1252)."
UTF8_WITHOUT_MARK = ("The source is UTF-8 without a byte order mark; a spreadsheet shows its "
                     "letters right only with the UTF-8 mark. Add --bom.")
UTF8_SAMPLE = 64 << 10


def _counted(data, codec):
    """data decoded with U+FFFD for what the codec refuses, and how many."""
    text, replaced = [], 0
    at = 0
    while at < len(data):
        try:
            text.append(data[at:].decode(codec))
            break
        except UnicodeDecodeError as error:
            text.append(data[at:at + error.start].decode(codec))
            text.append("\ufffd")
            replaced += 1
            at += error.end
    return "".join(text).encode("utf-8", "surrogatepass"), replaced


def utf8_look(data):
    """(valid, wide) for the start of a source: a character cut at its end
    still counts as valid."""
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        if not (error.reason == "unexpected end of data" and error.end == len(data)):
            return False, True
    return True, any(b >= 0x80 for b in data)


def read_source(data, encoding="auto"):
    """The text the scanner reads, whether the CSV gets the UTF-8 mark, and
    the notices the decoding leaves: (text, marked, notices)."""
    order = None
    encoding = ALIASES.get(encoding.lower(), encoding.lower())
    if encoding in CODE_PAGES:
        codec, title = CODE_PAGES[encoding]
        text, replaced = _counted(data, codec)
        notices = []
        if replaced:
            notices.append(f"{replaced} byte{'s that' if replaced > 1 else ' that'} {title} leaves "
                           f"undefined {'were' if replaced > 1 else 'was'} replaced by U+FFFD.")
        return text, True, notices
    if encoding == "utf-8":
        text, replaced = _counted(data[3:] if data[:3] == UTF8_MARK else data, "utf-8")
        notices = []
        if replaced:
            notices.append(f"{replaced} sequence{'s that are' if replaced > 1 else ' that is'} not "
                           f"UTF-8 {'were' if replaced > 1 else 'was'} replaced by U+FFFD.")
        return text, True, notices
    if encoding == "auto":
        if data[:2] == b"\xff\xfe":
            order, data = "little", data[2:]
        elif data[:2] == b"\xfe\xff":
            order, data = "big", data[2:]
        elif data[:3] == UTF8_MARK:
            return data[3:], True, []
    elif encoding in ("utf-16le", "utf-16be"):
        order = "little" if encoding == "utf-16le" else "big"
        if data[:2] == (b"\xff\xfe" if order == "little" else b"\xfe\xff"):
            data = data[2:]
    if order is None:
        return data, False, []
    units = [int.from_bytes(data[i:i + 2], order) for i in range(0, len(data) - 1, 2)]
    text = bytearray()
    replaced = 0
    i = 0
    while i < len(units):
        u = units[i]
        if 0xD800 <= u < 0xDC00 and i + 1 < len(units) and 0xDC00 <= units[i + 1] < 0xE000:
            text += _utf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00))
            i += 2
            continue
        if 0xD800 <= u < 0xE000:
            text += _utf8(0xFFFD)
            replaced += 1
        else:
            text += _utf8(u)
        i += 1
    notices = []
    if replaced:
        notices.append(f"{replaced} unpaired UTF-16 code unit{'s were' if replaced > 1 else ' was'}"
                       " replaced by U+FFFD.")
    if len(data) % 2:
        notices.append("The source ended in the middle of a UTF-16 code unit; "
                       "that byte was not converted.")
    return bytes(text), True, notices


def run(data, o, col_text, line_text, encoding="auto", bom=False):
    """The whole conversion after the file checks: (csv, fields, lines, messages, outcome)."""
    look = (True, False)
    if encoding == "auto" and data[:2] not in (b"\xff\xfe", b"\xfe\xff") and data[:3] != UTF8_MARK:
        look = utf8_look(data[:UTF8_SAMPLE])
    if bom and not look[0]:
        return b"", 0, 0, [NOT_UTF8_FOR_MARK], "Aborted"
    data, marked, notices = read_source(data, encoding)
    if look[0] and look[1] and not bom:
        notices = notices + [UTF8_WITHOUT_MARK]
    rules = parse_rules(col_text, line_text)
    if isinstance(rules, str):
        return b"", 0, 0, [rules], "Aborted"
    if rules.negative:
        total = count_lines(data, o, rules)
        rules.lines = [
            (a + total + 1 if a < 0 else a, z + total + 1 if z < 0 else z) for a, z in rules.lines
        ]
    csv, fields, lines, messages, stopped = convert(data, o, rules)
    if bom or marked:
        csv = UTF8_MARK + csv
    if not stopped:
        messages = messages + notices
    return csv, fields, lines, messages, "Stopped" if stopped else "Completed"
