#!/usr/bin/python3
"""The declarations a C++ header makes at namespace scope, for the layering
check's names rule: a small scanner, no compiler. It blanks comments,
literals and preprocessor lines, follows namespace blocks and braces, and
names what each namespace-scope declaration declares (classes, enums and
their values, functions, variables and constants, type aliases), with the
namespace it is in. Class bodies, function bodies and initializers are
skipped: a member lives with its class."""

import re
import sys

def strip_code(text):
    """Comments, string and character literals and preprocessor lines
    blanked (newlines kept, so offsets keep their lines)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c); i += 1; continue
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n"); i += 2; continue
                out.append(" "); i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" "); i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end])); i = end
            continue
        m = re.compile(r'R"([^(\s]*)\(').match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + m.group(1) + '"', m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end])); i = end
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" "); i += 1; continue  # digit separator 1'000
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c); i = min(j + 1, n)
            continue
        if c == "\n":
            line_start = True
        out.append(c); i += 1
    return "".join(out)

TOKEN = re.compile(r"\s*(?:(?P<id>[A-Za-z_]\w*)|(?P<num>\d[\w.']*)|(?P<str>\"[^\"\n]*\"|'[^'\n]*')"
                   r"|(?P<op>::|->|==|!=|<=|>=|&&|\|\||<<=|>>=|\.\.\.|[^\s\w]))")


def tokens_of(text):
    """(token, line) pairs of stripped C++ text."""
    out = []
    line = 1
    pos = 0
    for m in TOKEN.finditer(text):
        line += text.count("\n", pos, m.start(m.lastindex))
        pos = m.start(m.lastindex)
        out.append((m.group(m.lastindex), line))
    return out


def skip_balanced(toks, i, open_, close):
    """The index after the token that closes toks[i] (an opening token)."""
    depth = 0
    while i < len(toks):
        t = toks[i][0]
        if t == open_:
            depth += 1
        elif t == close:
            depth -= 1
            if depth == 0:
                return i + 1
        elif open_ == "<" and t == ">>":
            depth -= 2
            if depth <= 0:
                return i + 1
        i += 1
    return i


def strip_prefixes(head):
    """A declaration head without template headers, attributes and alignas."""
    while head:
        t = head[0][0]
        if t == "template" and len(head) > 1 and head[1][0] == "<":
            head = head[skip_balanced(head, 1, "<", ">"):]
        elif t == "[" and len(head) > 1 and head[1][0] == "[":
            head = head[skip_balanced(head, 0, "[", "]"):]
        elif t in ("alignas", "__attribute__", "__declspec") and len(head) > 1 and head[1][0] == "(":
            head = head[skip_balanced(head, 1, "(", ")"):]
        else:
            break
    return head


def is_name(t):
    return re.match(r"^[A-Za-z_]\w*$", t) is not None


KEYWORDS = {"const", "constexpr", "constinit", "consteval", "inline", "static", "extern", "volatile", "mutable",
            "unsigned", "signed", "int", "long", "short", "char", "bool", "double", "float", "void", "auto",
            "noexcept", "override", "final", "decltype", "typename", "struct", "class", "enum", "union",
            "operator", "thread_local", "explicit", "virtual"}


def classify_head(head, has_body):
    """[(kind, name, line)] a namespace-scope declaration head declares;
    kind is type, forward, enum, alias, function or variable. A qualified
    name (a member or another namespace's entity defined here), an operator,
    a specialization or a using-declaration declares nothing here."""
    head = strip_prefixes(head)
    if not head:
        return []
    words = [t for t, _ in head]
    first = words[0]
    if first in ("static_assert", "friend") or (first == "extern" and len(words) > 1 and words[1] == "template"):
        return []
    if first == "template":  # explicit instantiation
        return []
    if first == "using":
        if len(words) > 2 and is_name(words[1]) and words[2] == "=":
            return [("alias", words[1], head[1][1])]
        return []  # using namespace / using-declaration
    if first == "typedef":
        if "(" in words:
            k = words.index("(")
            names = [j for j in range(k, len(words)) if is_name(words[j])]
            return [("alias", words[names[0]], head[names[0]][1])] if names else []
        names = [j for j in range(len(words)) if is_name(words[j]) and words[j] not in KEYWORDS]
        return [("alias", words[names[-1]], head[names[-1]][1])] if names else []
    if first in ("class", "struct", "union", "enum"):
        j = 1
        if first == "enum" and j < len(words) and words[j] in ("class", "struct"):
            j += 1
        rest = strip_prefixes(head[j:])
        if not rest or not is_name(rest[0][0]):
            return [("enum", "", head[0][1])] if first == "enum" else []
        name, line = rest[0]
        after = rest[1][0] if len(rest) > 1 else None
        if after in ("::", "<"):
            return []
        if after is not None and after not in (":", "final"):
            return []  # "struct X* f();" and the like: no class of its own
        if first == "enum":
            return [("enum" if has_body else "forward", name, line)]
        return [("type" if has_body else "forward", name, line)]
    # A variable or a function.
    depth = 0
    eq = paren = None
    for j, t in enumerate(words):
        if t in ("(", "[", "{"):
            if t == "(" and depth == 0 and paren is None:
                paren = j
            depth += 1
        elif t in (")", "]", "}"):
            depth -= 1
        elif t == "=" and depth == 0 and eq is None:
            eq = j
            break
    if paren is not None and (eq is None or paren < eq):
        k = paren - 1
        if k < 0 or not is_name(words[k]) or words[k] in KEYWORDS:
            return []
        if k > 0 and words[k - 1] in ("::", "operator", "~"):
            return []
        if k > 0 and words[k - 1] in ("operator",):
            return []
        return [("function", words[k], head[k][1])]
    j = (eq if eq is not None else len(words)) - 1
    while j >= 0:
        if words[j] == "]":
            while j > 0 and words[j] != "[":
                j -= 1
        elif is_name(words[j]) and words[j] not in KEYWORDS:
            if j > 0 and words[j - 1] == "::":
                return []
            return [("variable", words[j], head[j][1])]
        j -= 1
    return []


def enumerators(body):
    """The names an enum body declares."""
    out = []
    depth = 0
    expect = True
    for t, line in body:
        if t in ("(", "{", "["):
            depth += 1
        elif t in (")", "}", "]"):
            depth -= 1
        elif depth == 0 and t == ",":
            expect = True
        elif depth == 0 and expect and is_name(t):
            out.append(("enumerator", t, line))
            expect = False
        elif depth == 0:
            expect = False
    return out


class Declaration:
    """A name declared at namespace scope: its namespace ("" for the global
    one, "report", "report::detail"...), kind (type, forward, enum,
    enumerator, alias, function, variable), name, line, and the number of
    the top-level namespace block it is in (None outside any)."""

    __slots__ = ("namespace", "kind", "name", "line", "block")

    def __init__(self, namespace, kind, name, line, block):
        self.namespace, self.kind, self.name, self.line, self.block = namespace, kind, name, line, block

    def __repr__(self):
        return f"{self.line}: [{self.namespace or '::'}] {self.kind} {self.name}"


def namespace_declarations(text):
    """The declarations at namespace scope of a header's text, in order, and
    the top-level namespace blocks it opens, [(name, line)]."""
    toks = tokens_of(strip_code(text))
    decls = []
    blocks = []
    stack = []  # namespaces opened ("" for extern "C", which keeps the namespace)
    head = []
    i = 0

    def add(found):
        ns = "::".join(s for s in stack if s)
        block = len(blocks) - 1 if any(stack) else None
        decls.extend(Declaration(ns, k, n, l, block) for k, n, l in found)

    while i < len(toks):
        t, line = toks[i]
        if t == ";":
            if head:
                add(classify_head(head, False))
            head = []
            i += 1
        elif t == "}":
            if stack:
                stack.pop()
            head = []
            i += 1
        elif t == "{":
            words = [w for w, _ in head]
            head, i = [], i + 1
            if words[:1] == ["namespace"] or words[:2] == ["inline", "namespace"]:
                name = "".join(words[words.index("namespace") + 1:]) or "@anon"
                if not any(stack):
                    blocks.append((name, line))
                stack.append(name)
                continue
            if words[:1] == ["extern"] and len(words) == 2 and words[1].startswith('"'):
                stack.append("")
                continue
            # A declaration with a body: a class, an enum, a function or a
            # braced initializer.
            i -= 1
            end = skip_balanced(toks, i, "{", "}")
            found = classify_head([(w, l) for w, l in toks[i - len(words):i]], True)
            add(found)
            first = strip_prefixes(toks[i - len(words):i])
            if found and found[0][0] == "enum" and not {"class", "struct"} & {w for w, _ in first[:2]}:
                add(enumerators(toks[i + 1:end - 1]))
            i = end
            if not (found and found[0][0] == "function"):
                # A class, an enum or an initializer ends at ";".
                while i < len(toks) and toks[i][0] != ";":
                    i = skip_balanced(toks, i, "{", "}") if toks[i][0] == "{" else i + 1
                i += 1
        elif not head and re.match(r"^[A-Z][A-Z0-9_]+$", t) and i + 1 < len(toks) and toks[i + 1][0] == "(":
            # A macro that declares (TAMBLERO_EXCEPTION(Name, Base) defines
            # the exception class Name).
            end = skip_balanced(toks, i + 1, "(", ")")
            if t == "TAMBLERO_EXCEPTION" and i + 2 < end and is_name(toks[i + 2][0]):
                add([("type", toks[i + 2][0], toks[i + 2][1])])
            i = end
        else:
            head.append((t, line))
            i += 1
    return decls, blocks


def main():
    """Lists the namespace-scope declarations of the headers given."""
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            decls, _ = namespace_declarations(f.read())
        for d in decls:
            print(f"{path}:{d!r}")


if __name__ == "__main__":
    main()
