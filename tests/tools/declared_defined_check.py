#!/usr/bin/env python3
"""Every function a header under src/ declares without a body is defined in
one of the program's libraries. A declaration left behind by a change links
as long as nothing calls it, so the compiler and the linker never say so; it
then tells the reader of a function that is not there.

The headers are read as the tree writes them (clang-format's layout): the
comments and literals are dropped, the scopes followed by their braces, and
each statement of a namespace or a class that names a function and ends in
';' is a declaration. Pure virtual, defaulted and deleted ones need no
definition; friends and aliases are not declarations of this scope. A
declaration is defined when nm finds a function of that qualified name
and as many parameters.

Usage: declared_defined_check.py NM SOURCE_DIR LIBRARY...
"""

import pathlib
import re
import subprocess
import sys

TOKEN = re.compile(r"::|->|[A-Za-z_~][A-Za-z_0-9]*|\d[\w.']*|\S")
NOT_DECLARATIONS = {"using", "friend", "typedef", "static_assert"}


def strip(text):
    """The text without comments, literals and preprocessor lines, its line
    ends kept where they were."""

    def blank(match):
        return "\n" * match.group().count("\n") + " "

    text = re.sub(r"//[^\n]*|/\*.*?\*/", blank, text, flags=re.S)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', blank, text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])*'", "''", text)
    return re.sub(r"^[ \t]*#[^\n]*", " ", text, flags=re.M)


def parameter_count(tokens):
    """How many parameters the list that opens tokens holds: its commas
    outside any inner brackets, plus one unless it is empty."""
    depth = 0
    commas = 0
    for i, token in enumerate(tokens):
        if token in "([<":
            depth += 1
        elif token in ")]>":
            depth -= 1
            if depth == 0:
                inner = tokens[1:i]
                return 0 if inner in ([], ["void"]) else commas + 1
        elif token == "," and depth == 1:
            commas += 1
    return commas + 1


def declared_name(statement):
    """The function a statement declares and its parameter count, or None:
    the first name followed by '(' outside any brackets, before any '='."""
    if not statement or statement[0] in NOT_DECLARATIONS:
        return None
    depth = 0
    for i, token in enumerate(statement):
        if token in "([<" and not (token == "<" and i > 0 and statement[i - 1] == "operator"):
            if token == "(" and depth == 0 and i > 0:
                if i + 1 < len(statement) and statement[i + 1] in ("*", "&"):
                    return None  # a pointer to a function: data
                name = statement[i - 1]
                if i > 1 and statement[i - 2] == "operator":
                    name = "operator" + name
                if re.fullmatch(r"~?[A-Za-z_]\w*", name) or name.startswith("operator"):
                    return name, parameter_count(statement[i:])
            depth += 1
        elif token in ")]>":
            depth -= 1
        elif token == "=" and depth == 0:
            return None
    return None


def needs_definition(statement):
    tail = " ".join(statement[-2:])
    return tail not in ("= 0", "= default", "= delete")


def opened_scope(words):
    """What a '{' after these words opens: a namespace or a class with its
    name ("" when it has none), or a body (a function's, an enum's, an
    initializer's) whose statements declare nothing of the scope."""
    if "enum" in words or "(" in words or "=" in words:
        return ("body", "")
    for keyword in ("namespace", "class", "struct", "union"):
        if keyword in words:
            after = words[words.index(keyword) + 1 :]
            if ":" in after:
                after = after[: after.index(":")]
            names = [w for w in after if re.fullmatch(r"[A-Za-z_]\w*", w) and w != "final"]
            return ("scope", names[0] if names else "")
    return ("body", "")


def declarations(path):
    """(qualified name, parameter count, line) of each function the header
    declares."""
    text = strip(path.read_text())
    tokens = [(m.group(), text.count("\n", 0, m.start()) + 1) for m in TOKEN.finditer(text)]
    scopes = []  # (kind, name): kind is "scope" (namespace, class) or "body"
    statement = []
    found = []
    for token, line in tokens:
        in_body = any(kind == "body" for kind, _ in scopes)
        if token == "{":
            scopes.append(("body", "") if in_body else opened_scope([t for t, _ in statement]))
            statement = []
        elif token == "}":
            if scopes:
                scopes.pop()
            statement = []
        elif token == ";":
            if not in_body and statement:
                words = [t for t, _ in statement]
                declared = declared_name(words)
                if declared and needs_definition(words):
                    name, parameters = declared
                    qualified = "::".join([n for _, n in scopes if n] + [name])
                    found.append((qualified, parameters, statement[0][1]))
            statement = []
        elif token == ":" and statement and statement[-1][0] in ("public", "private", "protected"):
            statement = []
        else:
            statement.append((token, line))
    return found


def defined_functions(nm, libraries):
    """(qualified name, parameter count) of each function the libraries define."""
    functions = set()
    for library in libraries:
        out = subprocess.run([nm, "-C", "--defined-only", "--format=just-symbols", library],
                             check=True, capture_output=True, text=True).stdout
        for symbol in out.splitlines():
            # "ktrl::Screen::locate(int, int) const": the name, then its
            # parameters; a template's arguments are left off the name.
            symbol = symbol.replace("[abi:cxx11]", "")
            head = re.match(r"[\w:~<>, ]*?(?=\()", symbol)
            if not head:
                continue
            name = re.sub(r"<[^()]*>$", "", head.group().strip()).split(" ")[-1]
            tokens = [m.group() for m in TOKEN.finditer(symbol[head.end() :])]
            functions.add((name, parameter_count(tokens)))
    return functions


def main():
    nm, source_dir, libraries = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3:]
    defined = defined_functions(nm, libraries)
    missing = []
    for header in sorted((source_dir / "src").rglob("*.h")):
        for qualified, parameters, line in declarations(header):
            if (qualified, parameters) not in defined:
                missing.append(f"{header.relative_to(source_dir)}:{line}: {qualified} ({parameters} parameters) "
                               "is declared and never defined")
    for report in missing:
        print(report)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
