#!/usr/bin/env python3
"""The translations in po/*.po made into data for each edition, and checked.

  catalogue.py cpp OUT.cpp PO...          the C++ table (text/catalogue.h)
  catalogue.py page OUT.js ROOT PO...     the page's texts, a script for the page
  catalogue.py launcher IN OUT PO...      the quarnel command with its texts
  catalogue.py nsis NSI OUT.nsh PO...     the installer's LangStrings
  catalogue.py check ROOT PO...           every text the tree uses is translated

A .po file's name is its language ("ja.po"); its msgids are the English
texts, with {name} placeholders a translation must keep. Only the standard
library: the build runs this wherever CMake runs.
"""

import json
import os
import re
import sys

ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\', 'r': '\r'}


def unescape(body):
    """A C (or .po) string literal's body as text."""
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == '\\' and i + 1 < len(body):
            n = body[i + 1]
            if n in ESCAPES:
                out.append(ESCAPES[n])
                i += 2
                continue
            raise ValueError('unknown escape \\' + n)
        out.append(c)
        i += 1
    return ''.join(out)


def read_po(path):
    """{msgid: (msgstr, fuzzy)} of a .po file, the header left out."""
    entries = {}
    state = {'id': None, 'str': None, 'fuzzy': False, 'field': None, 'line': 0}

    def flush():
        if state['id'] is not None and state['id'] != '':
            if state['id'] in entries:
                raise ValueError('%s:%d: the text %r is there twice' %
                                 (path, state['line'], state['id']))
            entries[state['id']] = (state['str'] or '', state['fuzzy'])
        state.update(id=None, str=None, fuzzy=False, field=None)

    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line:
                flush()
                continue
            if line.startswith('#,'):
                if state['id'] is not None:
                    flush()
                state['fuzzy'] = 'fuzzy' in line
                continue
            if line.startswith('#'):
                continue
            m = re.match(r'(msgid|msgstr|msgctxt)\s+"(.*)"$', line)
            if m:
                field, body = m.group(1), unescape(m.group(2))
                if field == 'msgctxt':
                    raise ValueError('%s:%d: msgctxt is not used here' % (path, number))
                if field == 'msgid':
                    if state['id'] is not None:
                        fuzzy = state['fuzzy']
                        flush()
                        state['fuzzy'] = fuzzy
                    state['id'], state['line'] = body, number
                else:
                    state['str'] = body
                state['field'] = field
                continue
            m = re.match(r'"(.*)"$', line)
            if m and state['field']:
                key = 'id' if state['field'] == 'msgid' else 'str'
                state[key] += unescape(m.group(1))
                continue
            raise ValueError('%s:%d: cannot read %r' % (path, number, line))
    flush()
    return entries


def language_of(po):
    return os.path.splitext(os.path.basename(po))[0]


def translations(pos):
    """[(language, {msgid: msgstr})], fuzzy and empty ones left out."""
    out = []
    for po in sorted(pos):
        entries = read_po(po)
        out.append((language_of(po), {k: v for k, (v, fuzzy) in entries.items()
                                      if v and not fuzzy}))
    return out


def c_literal(text):
    out = []
    for ch in text:
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append('\\%03o' % ord(ch))
        else:
            out.append(ch)
    return '"' + ''.join(out) + '"'


def write(path, text):
    # Rewritten only when it changes, so a build does not redo what uses it.
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def make_cpp(out, pos):
    lines = ['// Written by tools/catalogue.py from po/*.po: edit those, not this.',
             '#include "text/catalogue.h"', '', 'namespace msg::catalogue {', 'namespace {', '']
    languages = translations(pos)
    for code, table in languages:
        lines.append('const Entry k_%s[] = {' % code)
        # Sorted byte by byte, as the lookup compares.
        for msgid in sorted(table, key=lambda s: s.encode('utf-8')):
            lines.append('    {%s,\n     %s},' % (c_literal(msgid), c_literal(table[msgid])))
        lines.append('};')
        lines.append('')
    lines.append('}  // namespace')
    lines.append('')
    lines.append('const Language kLanguages[] = {')
    for code, table in languages:
        lines.append('    {"%s", k_%s, %d},' % (code, code, len(table)))
    if not languages:
        lines.append('    {"", nullptr, 0},')
    lines.append('};')
    lines.append('const std::size_t kLanguageCount = %d;' % len(languages))
    lines.append('')
    lines.append('}  // namespace msg::catalogue')
    write(out, '\n'.join(lines) + '\n')


# --- Where the tree uses a text ----------------------------------------------

LITERALS = r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)'
CPP_USE = re.compile(r'(?:\bmsg::tr|\bMSG_NOOP)\(\s*' + LITERALS)
CPP_USE_IN = re.compile(r'\bmsg::tr_in\([^,()]*,\s*' + LITERALS)
PAGE_JS_USE = re.compile(r"\bpageText\(\s*'((?:[^'\\\n]|\\.)*)'")
PAGE_HTML_USE = re.compile(r'<(\w+)[^>]*\bdata-text(?![-\w])[^>]*>([^<]*)</\1>')
PAGE_ATTR_USE = re.compile(r'<[^>]*\bdata-text-label\b[^>]*\baria-label="([^"]*)"|'
                           r'<[^>]*\baria-label="([^"]*)"[^>]*\bdata-text-label\b')
SH_USE = re.compile(r"\bsay '([^']*)'")
NSIS_USE = re.compile(r'^\s*!insertmacro\s+QUARNEL_TEXT\s+(\w+)\s+"([^"]*)"', re.M)


def cpp_texts(text):
    found = []
    for pattern in (CPP_USE, CPP_USE_IN):
        for m in pattern.finditer(text):
            parts = re.findall(r'"((?:[^"\\\n]|\\.)*)"', m.group(1))
            found.append(unescape(''.join(parts)))
    return found


def js_unescape(body):
    return re.sub(r"\\(.)", lambda m: {'n': '\n'}.get(m.group(1), m.group(1)), body)


def html_text(body):
    return (' '.join(body.split()).replace('&amp;', '&').replace('&lt;', '<')
            .replace('&gt;', '>').replace('&quot;', '"').replace('&nbsp;', '\u00a0'))


def page_texts(root):
    found = []
    web = os.path.join(root, 'platform', 'web')
    for name in sorted(os.listdir(web)):
        with open(os.path.join(web, name), encoding='utf-8') as f:
            text = f.read()
        if name.endswith('.js'):
            found += [js_unescape(m.group(1)) for m in PAGE_JS_USE.finditer(text)]
        elif name.endswith('.html'):
            found += [html_text(m.group(2)) for m in PAGE_HTML_USE.finditer(text)]
            found += [html_text(m.group(1) or m.group(2)) for m in PAGE_ATTR_USE.finditer(text)]
    return found


def launcher_texts(text):
    return [m.group(1) for m in SH_USE.finditer(text)]


def nsis_texts(text):
    return [(m.group(1), m.group(2)) for m in NSIS_USE.finditer(text)]


def used_texts(root):
    """{text: [file, ...]} of every text the tree shows a player."""
    used = {}

    def add(texts, where):
        for t in texts:
            used.setdefault(t, []).append(where)

    for top in ('game', 'os', 'platform', 'text', 'ui'):
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(('.cpp', '.h')):
                    path = os.path.join(base, name)
                    with open(path, encoding='utf-8') as f:
                        add(cpp_texts(f.read()), os.path.relpath(path, root))
    with open(os.path.join(root, 'main.cpp'), encoding='utf-8') as f:
        add(cpp_texts(f.read()), 'main.cpp')
    add(page_texts(root), 'platform/web')
    launcher = os.path.join(root, 'packaging', 'linux', 'quarnel.sh.in')
    with open(launcher, encoding='utf-8') as f:
        add(launcher_texts(f.read()), 'packaging/linux/quarnel.sh.in')
    nsi = os.path.join(root, 'packaging', 'windows', 'installer.nsi')
    with open(nsi, encoding='utf-8') as f:
        add([t for _, t in nsis_texts(f.read())], 'packaging/windows/installer.nsi')
    return used


def placeholders(text):
    return re.findall(r'\{[^{}]*\}', text)


def check(root, pos):
    used = used_texts(root)
    problems = []
    for po in sorted(pos):
        entries = read_po(po)
        for text, where in sorted(used.items()):
            if text not in entries:
                problems.append('%s: no entry for %r (%s)' % (po, text, ', '.join(where)))
                continue
            msgstr, fuzzy = entries[text]
            if not msgstr:
                problems.append('%s: %r is not translated' % (po, text))
            elif fuzzy:
                problems.append('%s: %r is marked fuzzy' % (po, text))
            elif sorted(placeholders(msgstr)) != sorted(placeholders(text)):
                problems.append('%s: %r keeps the placeholders %s, not %s' %
                                (po, text, placeholders(msgstr), placeholders(text)))
        for text in sorted(set(entries) - set(used)):
            problems.append('%s: %r is used nowhere' % (po, text))
    for p in problems:
        print(p, file=sys.stderr)
    print('%d texts used, %d languages, %d problems' % (len(used), len(pos), len(problems)))
    return 1 if problems else 0


# --- The page, the launcher and the installer --------------------------------

def make_page(out, root, pos):
    wanted = set(page_texts(root))
    table = {code: {k: v for k, v in t.items() if k in wanted} for code, t in translations(pos)}
    text = ('// Written by tools/catalogue.py from po/*.po: the page\'s own texts.\n'
            'var QUARNEL_TEXTS = ' + json.dumps(table, ensure_ascii=False, sort_keys=True,
                                                indent=1) + ';\n')
    write(out, text)


def sh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def make_launcher(source, out, pos):
    with open(source, encoding='utf-8') as f:
        text = f.read()
    wanted = launcher_texts(text)
    begin, end = '# -- texts begin\n', '# -- texts end\n'
    if begin not in text or end not in text:
        raise ValueError(source + ': no "# -- texts" block')
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    lines = [begin.rstrip('\n'),
             '# Made from po/*.po by the build. text LANGUAGE ENGLISH: the translation.',
             'text() {', '  case $1 in']
    for code, table in translations(pos):
        lines.append('    %s)' % code)
        lines.append('      case $2 in')
        for msgid in sorted(set(wanted)):
            if msgid in table:
                lines.append('        %s) printf \'%%s\' %s ;;' % (sh_quote(msgid),
                                                                  sh_quote(table[msgid])))
        lines.append('        *) printf \'%s\' "$2" ;;')
        lines.append('      esac')
        lines.append('      ;;')
    lines.append('    *) printf \'%s\' "$2" ;;')
    lines.append('  esac')
    lines.append('}')
    lines.append('languages=' + sh_quote(' '.join(code for code, _ in translations(pos))))
    lines.append(end.rstrip('\n'))
    write(out, head + '\n'.join(lines) + '\n' + tail)


# NSIS names its languages; a .po file's code is mapped to that name.
NSIS_LANGUAGES = {'ja': 'JAPANESE', 'en': 'ENGLISH', 'fr': 'FRENCH', 'de': 'GERMAN',
                  'es': 'SPANISH', 'it': 'ITALIAN', 'ko': 'KOREAN', 'pt': 'PORTUGUESE',
                  'ru': 'RUSSIAN', 'zh': 'SIMPCHINESE', 'nl': 'DUTCH', 'pl': 'POLISH'}


def nsis_quote(text):
    return '"' + text.replace('$', '$$').replace('"', '$\\"') + '"'


def make_nsis(nsi, out, pos):
    with open(nsi, encoding='utf-8') as f:
        wanted = nsis_texts(f.read())
    lines = ['; Written by tools/catalogue.py from po/*.po: the installer\'s own texts.',
             '!macro QUARNEL_TEXT NAME ENGLISH', '!macroend']
    for name, msgid in wanted:
        lines.append('LangString %s ${LANG_ENGLISH} %s' % (name, nsis_quote(msgid)))
    for code, table in translations(pos):
        lang = NSIS_LANGUAGES.get(code)
        if not lang:
            raise ValueError('no NSIS language for %s.po: add it to NSIS_LANGUAGES' % code)
        for name, msgid in wanted:
            lines.append('LangString %s ${LANG_%s} %s' %
                         (name, lang, nsis_quote(table.get(msgid, msgid))))
    write(out, '\n'.join(lines) + '\n')


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    mode, args = argv[1], argv[2:]
    try:
        if mode == 'cpp' and len(args) >= 1:
            make_cpp(args[0], args[1:])
        elif mode == 'page' and len(args) >= 2:
            make_page(args[0], args[1], args[2:])
        elif mode == 'launcher' and len(args) >= 2:
            make_launcher(args[0], args[1], args[2:])
        elif mode == 'nsis' and len(args) >= 2:
            make_nsis(args[0], args[1], args[2:])
        elif mode == 'check' and len(args) >= 1:
            return check(args[0], args[1:])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (OSError, ValueError) as e:
        print('catalogue.py: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
