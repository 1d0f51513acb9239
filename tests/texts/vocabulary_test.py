#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Each edition reads as one variety of Chinese.

Sweeps every text of both editions with OpenCC: the window's texts (the tr()
sources as lupdate finds them now, and their Traditional translations), the
name tables, the core's column captions (data/SchemaTables.cpp and columns.csv as
quarnel-tables writes it in each edition), the core's messages
(data/Messages.cpp) and value descriptions and the desktop entries and AppStream
data. A Traditional text must be unchanged by s2twp (Simplified to Traditional
with Taiwan phrases): it uses 檔案, 匯出, 開啟, 資料, 軟體, 設定, 訊息, and quotes
with 「」; a Simplified
text must be unchanged by t2s: no traditional character in it.

The form's original texts (ui/texts/original-texts.txt) stand as they are:
inside our texts they are checked by characters only (s2tw), and a translation
of one of them must be its character conversion.

Usage: vocabulary_test.py ROOT LUPDATE [QUARNEL_TABLES QUARNEL_DEMO]
"""
import csv
import difflib
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# Words that OpenCC's s2twp turns into programming jargon, and the ordinary
# word we keep: (ours, what s2twp makes of it).
ACCEPTED = [
    ("類型", "型別"),      # a kind of thing (武器類型), not a data type
    ("參數", "引數"),      # a parameter of a skill (命中參數), not a function's argument
    ("權限", "許可權"),    # the permission to write a file
]

PLACEHOLDER = 0xE000  # private-use characters stand in for protected spans
BREAK = "\u2028"      # a line break inside a text, while texts travel one a line


def opencc(config, texts):
    if not texts:
        return []
    joined = "\n".join(t.replace("\n", BREAK) for t in texts) + "\n"
    out = subprocess.run(["opencc", "-c", config + ".json"], input=joined, capture_output=True,
                         text=True, check=True).stdout
    return [line.replace(BREAK, "\n") for line in out.split("\n")[:len(texts)]]


def is_cjk(ch):
    return "\u3000" <= ch <= "\u9fff" or "\uf900" <= ch <= "\ufaff" or "\uff00" <= ch <= "\uffef"


class Originals:
    """The form's original texts and their Traditional renderings."""

    def __init__(self, path):
        self.simplified = []
        self.rendering = {}
        explicit = {}
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                text, _, traditional = line.partition("\t")
                self.simplified.append(text)
                if traditional:
                    explicit[text] = traditional
        for text, converted in zip(self.simplified, opencc("s2tw", self.simplified)):
            self.rendering[text] = explicit.get(text, converted)
        self.traditional = list(self.rendering.values())

    def protect(self, text, spans):
        """Replaces each occurrence of a span by a placeholder; returns the
        text and what each placeholder stands for. A one-character span counts
        only where no other Chinese character touches it (a row text after a
        caption, "可用装备: 鎚"), not inside a word of ours."""
        stands_for = []
        for span in sorted(set(spans), key=len, reverse=True):
            start = 0
            while (at := text.find(span, start)) >= 0:
                end = at + len(span)
                alone = len(span) > 1 or ((at == 0 or not is_cjk(text[at - 1])) and
                                          (end == len(text) or not is_cjk(text[end])))
                if not alone:
                    start = end
                    continue
                mark = chr(PLACEHOLDER + len(stands_for))
                stands_for.append(span)
                text = text[:at] + mark + text[end:]
                start = at + 1
        return text, stands_for


def restore(text, stands_for):
    for i, span in enumerate(stands_for):
        text = text.replace(chr(PLACEHOLDER + i), span)
    return text


def offending_terms(text, converted):
    """The places where OpenCC changed the text, as "ours → OpenCC's": changes
    one character apart count as one, and a single-character change shows a
    character of context on each side."""
    changes = []
    matcher = difflib.SequenceMatcher(None, text, converted, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal":
            continue
        if changes and i1 - changes[-1][1] <= 1:
            changes[-1][1], changes[-1][3] = i2, j2
        else:
            changes.append([i1, i2, j1, j2])
    terms = []
    for i1, i2, j1, j2 in changes:
        if i2 - i1 <= 1 and j2 - j1 <= 1:
            before = 1 if i1 > 0 and j1 > 0 else 0
            after = 1 if i2 < len(text) and j2 < len(converted) else 0
            i1, j1, i2, j2 = i1 - before, j1 - before, i2 + after, j2 + after
        terms.append(f"{text[i1:i2]} → {converted[j1:j2]}")
    return terms


class Sweep:
    def __init__(self, originals):
        self.originals = originals
        self.items = []     # (variety, where, text, protected)
        self.pairs = []     # (where, simplified, traditional) translations of one text
        self.faults = []

    def add(self, variety, where, text, protected=True):
        if any(is_cjk(ch) for ch in text):
            self.items.append((variety, where, text, protected))

    def translation(self, where, simplified, traditional, protected=True):
        self.add("Simplified", where, simplified, protected)
        self.add("Traditional", where, traditional, protected)
        if protected:
            self.pairs.append((where, simplified, traditional))

    def run(self):
        for variety, config, spans in (("Traditional", "s2twp", self.originals.traditional),
                                       ("Simplified", "t2s", self.originals.simplified)):
            items = [item for item in self.items if item[0] == variety]
            prepared = [self.originals.protect(text, spans) if protected else (text, [])
                        for _, _, text, protected in items]
            converted = opencc(config, [text for text, _ in prepared])
            for (_, where, text, _), (masked, stands_for), result in zip(items, prepared, converted):
                result = restore(result, stands_for)
                if variety == "Traditional":
                    for ours, theirs in ACCEPTED:
                        result = result.replace(theirs, ours)
                if result != text:
                    self.faults.append(f"{where}: {variety} text {text!r} has "
                                       + ", ".join(offending_terms(text, result))
                                       + f" ({config})")
        # Taiwan writing quotes with 「」, where Simplified has “”.
        for variety, where, text, _ in self.items:
            if variety == "Traditional" and ("\u201c" in text or "\u201d" in text):
                self.faults.append(f"{where}: Traditional text {text!r} quotes with “”, not 「」")
        # A translation of an original text converts its characters only.
        for where, simplified, traditional in self.pairs:
            key = simplified.strip()
            if key in self.originals.rendering and traditional.strip() != self.originals.rendering[key]:
                self.faults.append(f"{where}: {simplified!r} is an original text: its Traditional text is "
                                   f"{self.originals.rendering[key]!r} (characters only), not {traditional!r}")
        # The renderings themselves hold no simplified character.
        renderings = self.originals.traditional
        for text, converted in zip(renderings, opencc("s2tw", renderings)):
            if converted != text:
                self.faults.append(f"ui/texts/original-texts.txt: {text!r} is not Traditional ({converted!r})")


def window_texts(sweep, root, lupdate):
    """The tr() sources as they are now, each with the translation the
    Traditional edition shows (the source itself while it has none)."""
    ts = os.path.join(root, "ui", "texts", "quarnel_zh_Hant.ts")
    translations = {}
    for context in ET.parse(ts).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is not None and translation.get("type") not in ("unfinished", "obsolete", "vanished"):
                translations[(name, message.findtext("source"))] = translation.text or ""
    with tempfile.TemporaryDirectory() as tmp:
        current = os.path.join(tmp, "current.ts")
        subprocess.run([lupdate, os.path.join(root, "ui"), "-ts", current, "-no-obsolete", "-locations",
                        "none", "-I", root, "-source-language", "zh_CN", "-target-language", "zh_TW"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sources = [(c.findtext("name"), m.findtext("source"))
                   for c in ET.parse(current).getroot().iter("context") for m in c.iter("message")]
    if not sources:
        sweep.faults.append("lupdate found no tr() text in ui/")
    for context, source in sources:
        where = f"ui/texts/quarnel_zh_Hant.ts [{context}]"
        if (context, source) not in translations:
            where += " (no translation: run tools/draft-traditional.py)"
        sweep.translation(where, source, translations.get((context, source), source))


def name_tables(sweep, root):
    folder = os.path.join(root, "data", "names")
    for name in sorted(os.listdir(os.path.join(folder, "zh-Hans"))):
        with open(os.path.join(folder, "zh-Hans", name), encoding="utf-8") as f:
            simplified = f.read().splitlines()
        with open(os.path.join(folder, "zh-Hant", name), encoding="utf-8") as f:
            traditional = f.read().splitlines()
        for line, (s, t) in enumerate(zip(simplified, traditional), 1):
            sweep.add("Simplified", f"data/names/zh-Hans/{name}:{line}", s, protected=False)
            sweep.add("Traditional", f"data/names/zh-Hant/{name}:{line}", t, protected=False)


def core_captions(sweep, root):
    """The fields' captions as the schema declares them (Text("简体", "繁體")
    and the rows of bit groups, {"key", "简体", "繁體"}), and the id's."""
    patterns = {
        "SchemaTables.cpp": [r'Text\("([^"]*)",\s*"([^"]*)"\)', r'\{"[a-z0-9_]+", "([^"]*)", "([^"]*)"\}'],
        "Captions.cpp": [r'\{"([^"]*)", "([^"]*)"\}'],
    }
    found = 0
    for name, expressions in patterns.items():
        with open(os.path.join(root, "data", name), encoding="utf-8") as f:
            source = f.read()
        for expression in expressions:
            for simplified, traditional in re.findall(expression, source):
                sweep.translation(f"data/{name}", simplified, traditional)
                found += 1
    if found < 180:
        sweep.faults.append(f"data/SchemaTables.cpp, data/Captions.cpp: only {found} captions found")


def core_messages(sweep, root):
    """The core's texts in three languages, {"English", "简体", "繁體"}: the
    import's messages and columns.csv's value descriptions."""
    found = 0
    for name in ("Messages.cpp", "TableExport.cpp"):
        with open(os.path.join(root, "data", name), encoding="utf-8") as f:
            source = f.read()
        for _, simplified, traditional in re.findall(r'"([^"]*)",\s*"([^"]*)",\s*"([^"]*)"', source):
            if any(is_cjk(ch) for ch in simplified + traditional):
                sweep.translation(f"data/{name}", simplified, traditional)
                found += 1
    if found < 20:
        sweep.faults.append(f"data/Messages.cpp, data/TableExport.cpp: only {found} texts found")


def columns_files(sweep, tables, demo):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([demo, tmp], check=True, stdout=subprocess.DEVNULL)
        for edition, variety in (("zh-Hans", "Simplified"), ("zh-Hant", "Traditional")):
            out = os.path.join(tmp, edition)
            subprocess.run([tables, "export", os.path.join(tmp, "EBOOT.BIN"), out, "--edition", edition],
                           check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(out, "columns.csv"), encoding="utf-8-sig", newline="") as f:
                for row in csv.DictReader(f):
                    for column in ("caption", "values"):
                        sweep.add(variety, f"columns.csv ({edition}) {row['table']}.{row['key']} {column}",
                                  row[column])


def install_data(sweep, root):
    dist = os.path.join(root, "dist")
    varieties = {"zh_CN": "Simplified", "zh_TW": "Traditional", "zh-CN": "Simplified", "zh-TW": "Traditional"}
    for name in sorted(os.listdir(dist)):
        path = os.path.join(dist, name)
        if name.endswith(".desktop"):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    m = re.match(r"(\w+)\[(zh_CN|zh_TW)\]=(.*)", line.rstrip("\n"))
                    if m:
                        sweep.add(varieties[m.group(2)], f"dist/{name} {m.group(1)}[{m.group(2)}]", m.group(3),
                                  protected=False)
        elif name.endswith(".xml"):
            lang = "{http://www.w3.org/XML/1998/namespace}lang"
            for element in ET.parse(path).getroot().iter():
                if element.get(lang) in varieties:
                    text = "".join(element.itertext())
                    sweep.add(varieties[element.get(lang)], f"dist/{name} <{element.tag} {element.get(lang)}>",
                              text, protected=False)
        elif name.endswith(".1"):
            with open(path, encoding="utf-8") as f:
                if any(is_cjk(ch) for ch in f.read()):
                    sweep.faults.append(f"dist/{name}: the manual page has Chinese: say here which edition it is")


def main():
    if len(sys.argv) not in (3, 5):
        print(__doc__, file=sys.stderr)
        return 2
    root, lupdate = sys.argv[1], sys.argv[2]
    sweep = Sweep(Originals(os.path.join(root, "ui", "texts", "original-texts.txt")))
    window_texts(sweep, root, lupdate)
    name_tables(sweep, root)
    core_captions(sweep, root)
    core_messages(sweep, root)
    if len(sys.argv) == 5:
        columns_files(sweep, sys.argv[3], sys.argv[4])
    install_data(sweep, root)
    sweep.run()
    counts = {v: sum(1 for item in sweep.items if item[0] == v) for v in ("Simplified", "Traditional")}
    for fault in sweep.faults:
        print(fault)
    print(f"{counts['Simplified']} Simplified and {counts['Traditional']} Traditional texts swept, "
          f"{len(sweep.faults)} faults", file=sys.stderr)
    return 1 if sweep.faults else 0


if __name__ == "__main__":
    sys.exit(main())
