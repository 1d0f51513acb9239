#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Brings the Traditional translation up to date with the source texts.

Runs lupdate over ui/ (new texts appear, vanished ones go), then drafts every
still-untranslated text with OpenCC: Simplified to Traditional with Taiwan
vocabulary (s2twp: 檔案, 匯出, 開啟, 資料, 軟體, 設定, 訊息), except the form's
original texts (ui/texts/original-texts.txt), whose characters only are
converted (s2tw) or which take the Traditional text given there. Drafted
entries are marked finished; read the diff through before committing (a
message is 訊息, information 資訊). Texts already translated are kept as they
are; tests/texts/vocabulary_test.py checks them all.

Usage: tools/draft-traditional.py   (needs lupdate from Qt 6 and opencc)
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TS = os.path.join(ROOT, "ui", "texts", "quarnel_zh_Hant.ts")
ORIGINALS = os.path.join(ROOT, "ui", "texts", "original-texts.txt")
LUPDATE = next((p for p in ("/usr/lib/qt6/bin/lupdate", "lupdate6", "lupdate")
                if os.path.sep not in p or os.path.exists(p)), "lupdate")


def to_traditional(texts, config="s2twp"):
    if not texts:
        return []
    # One text a line; line breaks inside a text are carried as a marker.
    marker = "\u2028"
    joined = "\n".join(t.replace("\n", marker) for t in texts) + "\n"
    out = subprocess.run(["opencc", "-c", config + ".json"], input=joined, capture_output=True,
                         text=True, check=True).stdout
    lines = out.split("\n")[:len(texts)]
    return [l.replace(marker, "\n") for l in lines]


def original_renderings():
    """The form's original texts (blanks at either end taken off) and their
    Traditional texts."""
    texts, given = [], {}
    with open(ORIGINALS, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                text, _, traditional = line.partition("\t")
                texts.append(text)
                if traditional:
                    given[text] = traditional
    return {t: given.get(t, c) for t, c in zip(texts, to_traditional(texts, "s2tw"))}


def draft(source, originals, drafted):
    core = source.strip()
    if core in originals:
        return source.replace(core, originals[core])
    return drafted


def main():
    subprocess.run([LUPDATE, os.path.join(ROOT, "ui"), "-ts", TS, "-no-obsolete",
                    "-locations", "none", "-I", ROOT, "-source-language", "zh_CN",
                    "-target-language", "zh_TW"], check=True, stdout=subprocess.DEVNULL)
    tree = ET.parse(TS)
    pending = []
    for message in tree.iter("message"):
        translation = message.find("translation")
        if translation is not None and translation.get("type") == "unfinished":
            pending.append((message.findtext("source") or "", translation))
    originals = original_renderings()
    for (source, translation), text in zip(pending, to_traditional([s for s, _ in pending])):
        translation.text = draft(source, originals, text)
        del translation.attrib["type"]
    ET.indent(tree, space="    ")
    with open(TS, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(f, encoding="utf-8", xml_declaration=False)
        f.write(b"\n")
    print(f"drafted {len(pending)} texts into {os.path.relpath(TS, ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
