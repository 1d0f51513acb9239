<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!-- Texts of Qt's own dialogs that Qt's translations leave in English (the file
     dialog's kinds of entries) or put in other words than the edition's; loaded
     after Qt's, so these win. -->
<TS version="2.1" language="zh_TW" sourcelanguage="en">
    <context>
        <name>QAbstractFileIconProvider</name>
        <message>
            <source>Drive</source>
            <translation>磁碟機</translation>
        </message>
        <message>
            <source>Folder</source>
            <comment>All other platforms</comment>
            <translation>資料夾</translation>
        </message>
        <message>
            <source>File Folder</source>
            <comment>Match Windows Explorer</comment>
            <translation>資料夾</translation>
        </message>
        <message>
            <source>Shortcut</source>
            <comment>All other platforms</comment>
            <translation>捷徑</translation>
        </message>
        <message>
            <source>Alias</source>
            <comment>macOS Finder</comment>
            <translation>替身</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>未知</translation>
        </message>
        <message>
            <source>File</source>
            <translation>檔案</translation>
        </message>
    </context>
    <context>
        <name>QFileSystemModel</name>
        <message>
            <source>Type</source>
            <translation>類型</translation>
        </message>
    </context>
    <context>
        <name>QFileDialog</name>
        <message>
            <source>Files of type:</source>
            <translation>檔案類型：</translation>
        </message>
    </context>
</TS>
