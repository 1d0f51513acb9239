<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
    <context>
        <name>TMain</name>
        <message>
            <source>Morvane (PSP) 静态修改器 v1.2</source>
            <translation>Morvane (PSP) 靜態修改器 v1.2</translation>
        </message>
        <message>
            <source>文件(&amp;S)</source>
            <translation>文件(&amp;S)</translation>
        </message>
        <message>
            <source>打开(&amp;O)</source>
            <translation>打開(&amp;O)</translation>
        </message>
        <message>
            <source>退出(&amp;X)</source>
            <translation>退出(&amp;X)</translation>
        </message>
        <message>
            <source>关于本软件(&amp;A)</source>
            <translation>關於本軟件(&amp;A)</translation>
        </message>
        <message>
            <source>职业能力</source>
            <translation>職業能力</translation>
        </message>
        <message>
            <source>技能习得表</source>
            <translation>技能習得表</translation>
        </message>
        <message>
            <source>技能JP需求</source>
            <translation>技能JP需求</translation>
        </message>
        <message>
            <source>技能数据</source>
            <translation>技能數據</translation>
        </message>
        <message>
            <source>物品数据</source>
            <translation>物品數據</translation>
        </message>
        <message>
            <source>物品附加数据表</source>
            <translation>物品附加數據表</translation>
        </message>
        <message>
            <source>密猎数据</source>
            <translation>密獵數據</translation>
        </message>
        <message>
            <source>特殊修改</source>
            <translation>特殊修改</translation>
        </message>
        <message>
            <source>写入(&amp;A)</source>
            <translation>寫入(&amp;A)</translation>
        </message>
        <message>
            <source>还原(&amp;R)</source>
            <translation>還原(&amp;R)</translation>
        </message>
        <message>
            <source>无法打开文件!</source>
            <translation>無法打開文件!</translation>
        </message>
        <message>
            <source>无法识别的文件!</source>
            <translation>無法識別的文件!</translation>
        </message>
        <message>
            <source>无法定位ISO数据!</source>
            <translation>無法定位ISO數據!</translation>
        </message>
        <message>
            <source>没有找到合适的EBOOT.BIN，但是找到合适的BOOT.BIN，是否就BOOT.BIN数据进行修改？</source>
            <translation>沒有找到合適的EBOOT.BIN，但是找到合適的BOOT.BIN，是否就BOOT.BIN數據進行修改？</translation>
        </message>
        <message>
            <source>无法载入文件!
%1
%2</source>
            <translation>無法載入文件!
%1
%2</translation>
        </message>
        <message>
            <source>已打开文件 </source>
            <translation>已打開文件 </translation>
        </message>
        <message>
            <source>写入失败!
文件: %1
原因: %2</source>
            <translation>寫入失敗!
文件: %1
原因: %2</translation>
        </message>
        <message>
            <source>写入完毕! 用时 </source>
            <translation>寫入完畢! 用時 </translation>
        </message>
        <message>
            <source>Quarnel 开发组 编写</source>
            <translation>Quarnel 開發組 編寫</translation>
        </message>
    </context>
</TS>
