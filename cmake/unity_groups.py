#!/usr/bin/env python3
"""Sorts the test files of one test program into groups that can be compiled
as one translation unit each, and writes them as a CMake script that sets the
files' UNITY_GROUP.

usage: unity_groups.py [--headers TOP] OUTPUT.cmake MAX_GROUP_SIZE FILE...

Two files go into one group only when no name defined at file scope (the
test files keep their helpers in anonymous namespaces, at the left margin)
is defined in both: together they would not compile, or worse, a call would
find the other file's overload. A file that changes what the files after it
see (a macro) or that Qt's moc compiles into (Q_OBJECT, an included .moc)
stays on its own, and so does a file that uses one of Qt's keywords as a name.
A file with file-scope using-directives (the tests' own support namespaces)
goes only with files that have the same directives: each of them then sees the
same names it saw alone.

With --headers (library files, which share the declarations of their
folders' headers), a file also stays out of a group when it mentions a name
that the group defines for itself, or that a header of the tree included by
the group (directly or through other headers) declares or defines as a macro,
unless the file sees that declaration itself: a call that found one function
alone could find another overload in the group. A definition of a name its
own headers declare adds nothing. TOP is where quoted includes are looked up
after the including file's folder.
"""
import os
import re
import sys

SKIP_PREFIXES = ('#', '//', '/*', '*', '}', '{', ')', 'namespace', 'TEST', 'TYPED_TEST', 'template',
                 'extern "C"', 'GTEST_', 'R"')
KEYWORDS = {
    'static', 'inline', 'constexpr', 'const', 'extern', 'struct', 'class', 'enum', 'union', 'typedef',
    'using', 'unsigned', 'signed', 'int', 'char', 'bool', 'void', 'long', 'short', 'double', 'float',
    'auto', 'std', 'size_t', 'uint8_t', 'uint16_t', 'uint32_t', 'uint64_t', 'int64_t', 'override',
    'operator', 'final', 'thread_local', 'volatile', 'mutable', 'noexcept', 'public', 'private',
    'protected'
}
# Qt's keywords are macros: a file that uses one as a name (the character-table
# keymap's "slots") must not follow a file that included Qt.
QT_KEYWORD_NAME = r'|(->|\.)\s*(slots|signals|emit)\b|\b(slots|signals|emit)\s*[\[(]|tcs_keymap\.h'
ALONE = re.compile(r'^(#\s*define\b|#\s*undef\b|#\s*pragma\b)|Q_OBJECT|\.moc"' + QT_KEYWORD_NAME,
                   re.M)
IDENT = re.compile(r'[A-Za-z_]\w*')
USING = re.compile(r'^using\s+namespace\s+([\w:]+)\s*;', re.M)


def statements(text):
    """The lines of text, a declaration that goes on past a comma at the end of
    its first line joined with the lines that continue it."""
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line and line[0] not in ' \t' and line.rstrip().endswith(','):
            while i < len(lines) and lines[i][:1] in (' ', '\t'):
                line += ' ' + lines[i].strip()
                i += 1
                if line.rstrip().endswith(';'):
                    break
        yield line


def file_scope_names(text):
    names = set()
    for line in statements(text):
        if not line or line[0] in ' \t' or line.startswith(SKIP_PREFIXES):
            m = re.match(r'INSTANTIATE_TEST_SUITE_P\(\s*(\w+)\s*,\s*(\w+)', line)
            if m:
                names.add('instantiate:%s/%s' % m.groups())
            continue
        m = re.match(r'INSTANTIATE_TEST_SUITE_P\(\s*(\w+)\s*,\s*(\w+)', line)
        if m:
            names.add('instantiate:%s/%s' % m.groups())
            continue
        m = re.match(r'(?:\w+\s+)*(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)', line)
        if m:
            names.add(m.group(1))
            continue
        # A using-declaration may be repeated at file scope: two files that
        # bring in the same name from the same place go together.
        m = re.match(r'using\s+((?:\w+::)+(\w+))\s*;', line)
        if m:
            names.add('import:%s=%s' % (m.group(2), m.group(1)))
            continue
        m = re.match(r'using\s+(\w+)\s*=', line)
        if m:
            names.add(m.group(1))
            continue
        # Every declarator of a list: "const std::string S = ..., T = ...;".
        names.update(n for n in re.findall(r'([A-Za-z_]\w*)\s*=(?!=)', line) if n not in KEYWORDS)
        head = re.split(r'[(=\[{;]', line, maxsplit=1)[0]
        idents = [i for i in IDENT.findall(head) if i not in KEYWORDS]
        if idents:
            names.add(idents[-1])
    return names


def clash(a, b):
    """Whether two sets of file-scope names cannot share a translation unit."""
    def split(names):
        # A name can come from more than one place (two support headers):
        # every place counts, whatever order the set gives them in.
        plain = {n for n in names if not n.startswith('import:')}
        imported = {}
        for n in names:
            if n.startswith('import:'):
                name, source = n[len('import:'):].split('=', 1)
                imported.setdefault(name, set()).add(source)
        return plain, imported
    plain_a, imported_a = split(a)
    plain_b, imported_b = split(b)
    if plain_a & plain_b or plain_a & imported_b.keys() or plain_b & imported_a.keys():
        return True
    return any(name in imported_b and imported_b[name] != sources for name, sources in imported_a.items())


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
MACRO = re.compile(r'^\s*#\s*define\s+([A-Za-z_]\w*)', re.M)


class Headers:
    """The names each header of the tree declares, and the headers each file
    reaches through its quoted includes."""

    def __init__(self, top):
        self.top = top
        self.declared = {}
        self.texts = {}

    def resolve(self, name, base):
        for folder in (os.path.dirname(base), self.top):
            candidate = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def reach(self, path, text):
        """Every header of the tree that path includes, directly or not."""
        seen = set()
        stack = [(path, text)]
        while stack:
            base, body = stack.pop()
            for name in INCLUDE.findall(body):
                header = self.resolve(name, base)
                if header and header not in seen:
                    seen.add(header)
                    stack.append((header, self.read(header)))
        return seen

    def read(self, header):
        # Most files of a target reach the same headers: each is read once.
        if header not in self.texts:
            with open(header, encoding='utf-8', errors='replace') as f:
                self.texts[header] = f.read()
        return self.texts[header]

    def names(self, header):
        if header not in self.declared:
            text = self.read(header)
            names = {n for n in file_scope_names(text) if ':' not in n} - type_names(text)
            names.update(MACRO.findall(text))
            self.declared[header] = names
        return self.declared[header]


TYPE = re.compile(r'^(?:typedef\s.*?|(?:\w+\s+)*(?:struct|class|enum(?:\s+class)?|union)\s+|using\s+)(\w+)\b',
                  re.M)


def type_names(text):
    """The types a text declares at file scope. A type is one entity however
    many headers declare it (a forward declaration and its definition), so
    only functions, variables and macros can be found anew in a group."""
    names = set()
    for m in TYPE.finditer(text):
        line = m.group(0)
        if line.startswith('typedef'):
            found = re.findall(r'(\w+)\s*;?\s*$', text[m.start():text.find(';', m.start()) + 1])
            names.update(found)
        else:
            names.add(m.group(1))
    return names


def sources(path, text, headers):
    """For each name the file mentions or brings in: where its declarations
    come from (headers, or the file itself for what it defines)."""
    found = {}
    for header in headers.reach(path, text):
        for name in headers.names(header):
            found.setdefault(name, set()).add(header)
    # A definition of what the file's own headers declare adds no name.
    for name in file_scope_names(text) - type_names(text):
        if ':' not in name and name not in found:
            found[name] = {path}
    return found, set(IDENT.findall(text))


def shadows(group, item):
    """Whether a name one side mentions gains a declaration from the other."""
    for (found_a, idents_a), (found_b, _) in ((group, item), (item, group)):
        for name in idents_a:
            extra = found_b.get(name)
            if extra and not extra <= found_a.get(name, set()):
                return True
    return False


def find_test_header(name, base):
    """A quoted include that is a test-support header (in a tests folder),
    looked up beside the including file, then from each folder above it (the
    tests include by the path from the top of the tree)."""
    folder = os.path.dirname(os.path.abspath(base))
    while True:
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate if '/tests/' in candidate else None
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def local_header_names(path, text):
    """The file-scope names of the headers a test file includes from its own
    folder (its test-support headers), as names brought in from that header:
    two files that include it go together, but not with a file that defines
    one of its names itself."""
    names = set()
    seen = set()
    stack = [(path, text)]
    while stack:
        base, body = stack.pop()
        for name in INCLUDE.findall(body):
            header = find_test_header(name, base)
            if not header or header in seen:
                continue
            seen.add(header)
            with open(header, encoding='utf-8', errors='replace') as f:
                header_text = f.read()
            names.update('import:%s=%s' % (n, header) for n in file_scope_names(header_text) if ':' not in n)
            stack.append((header, header_text))
    return names


def main():
    args = sys.argv[1:]
    headers = None
    if args[0] == '--headers':
        headers = Headers(args[1])
        args = args[2:]
    output, size = args[0], int(args[1])
    groups = []  # [names, files, using-directives, (declaration sources, identifiers)]
    alone = []
    for path in sorted(args[2:]):
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        if ALONE.search(text):
            alone.append(path)
            continue
        names = file_scope_names(text)
        if not headers:
            names |= local_header_names(path, text)
        directives = frozenset(USING.findall(text))
        seen = sources(path, text, headers) if headers else ({}, set())
        for group in groups:
            if (len(group[1]) < size and group[2] == directives and not clash(group[0], names)
                    and not (headers and shadows(group[3], seen))):
                group[0] |= names
                group[1].append(path)
                for name, where in seen[0].items():
                    group[3][0].setdefault(name, set()).update(where)
                group[3][1].update(seen[1])
                break
        else:
            groups.append([set(names), [path], directives, ({k: set(v) for k, v in seen[0].items()}, set(seen[1]))])
    lines = ['# Written by cmake/unity_groups.py; each group is compiled as one file.']
    for number, (_, files, *_) in enumerate(groups):
        if len(files) < 2:
            continue
        lines.append('set_source_files_properties(')
        lines.extend('  "%s"' % f for f in files)
        lines.append('  PROPERTIES UNITY_GROUP g%d)' % number)
    with open(output + '.tmp', 'w') as f:
        f.write('\n'.join(lines) + '\n')
    import os
    os.replace(output + '.tmp', output)


if __name__ == '__main__':
    main()
