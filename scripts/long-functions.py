#!/usr/bin/env python3
"""Lists the production functions longer than a limit (60 lines unless given), from the
header line to the closing brace, in the library and program folders. A function is a brace
block opened at namespace or class level after a closing parenthesis (a constructor's
initialisers included); lambdas and blocks inside a function count as part of it.
Exits 1 when one is found.

    scripts/long-functions.py [LIMIT]
"""
import os
import re
import sys

FOLDERS = ["fib", "schema", "engine", "dbaccess", "ui", "app"]
CONTROL = re.compile(r"^(if|for|while|switch|catch|do|else|try)\b")
SCOPE = re.compile(r"\b(namespace|class|struct|union|enum)\b[^()]*$|^extern\s+\"C\"")


def strip(text):
    """The text with comments, strings and character literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    text = strip(open(path, encoding="utf-8", errors="replace").read())
    stack = []  # per open brace: (kind, first line)
    head, line = "", 1
    for c in text:
        if c == "\n":
            line += 1
        if c == "{":
            inside = any(kind == "function" for kind, _ in stack)
            h = " ".join(head.split())
            if inside:
                kind = "block"
            elif SCOPE.search(h) or not h:
                kind = "scope"
            elif ")" in h and not CONTROL.match(h) and not h.endswith("="):
                kind = "function"
            else:
                kind = "block"
            lead = head[: len(head) - len(head.lstrip())]
            start = line - head.count("\n") + lead.count("\n") if kind == "function" else line
            stack.append((kind, start))
            head = ""
        elif c == "}":
            if stack:
                kind, start = stack.pop()
                if kind == "function":
                    yield start, line
            head = ""
        elif c == ";":
            head = ""
        else:
            head += c
            if head.lstrip().startswith("#") and c == "\n":
                head = ""


def main():
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 60
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = 0
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                for start, end in functions(path):
                    if end - start + 1 > limit:
                        found += 1
                        print(f"{os.path.relpath(path, root)}:{start}-{end}: {end - start + 1} lines")
    if not found:
        print(f"no production function is longer than {limit} lines")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
