#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Brings the Traditional translation up to date with the source texts.

Runs lupdate over ui/ (new texts appear, vanished ones go), then drafts every
still-untranslated text with OpenCC (Simplified to Traditional with Taiwan
vocabulary: 檔案, 匯出, 開啟, 資料, 軟體, 設定, 訊息). Drafted entries are marked finished; read the diff through before
committing. Texts already translated are kept as they are.

Usage: tools/draft-traditional.py   (needs lupdate from Qt 6 and opencc)
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TS = os.path.join(ROOT, "ui", "texts", "quarnel_zh_Hant.ts")
LUPDATE = next((p for p in ("/usr/lib/qt6/bin/lupdate", "lupdate6", "lupdate")
                if os.path.sep not in p or os.path.exists(p)), "lupdate")


def to_traditional(texts):
    if not texts:
        return []
    # One text a line; line breaks inside a text are carried as a marker.
    marker = "\u2028"
    joined = "\n".join(t.replace("\n", marker) for t in texts) + "\n"
    out = subprocess.run(["opencc", "-c", "s2twp.json"], input=joined, capture_output=True,
                         text=True, check=True).stdout
    lines = out.split("\n")[:len(texts)]
    return [l.replace(marker, "\n") for l in lines]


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
    for (source, translation), text in zip(pending, to_traditional([s for s, _ in pending])):
        translation.text = text
        del translation.attrib["type"]
    ET.indent(tree, space="    ")
    with open(TS, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(f, encoding="utf-8", xml_declaration=False)
        f.write(b"\n")
    print(f"drafted {len(pending)} texts into {os.path.relpath(TS, ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
