<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
    <context>
        <name>Element</name>
        <message>
            <source>炎</source>
            <translation>炎</translation>
        </message>
        <message>
            <source>雷</source>
            <translation>雷</translation>
        </message>
        <message>
            <source>冷</source>
            <translation>冷</translation>
        </message>
        <message>
            <source>风</source>
            <translation>風</translation>
        </message>
        <message>
            <source>地</source>
            <translation>地</translation>
        </message>
        <message>
            <source>水</source>
            <translation>水</translation>
        </message>
        <message>
            <source>圣</source>
            <translation>聖</translation>
        </message>
        <message>
            <source>暗</source>
            <translation>暗</translation>
        </message>
    </context>
    <context>
        <name>Status</name>
        <message>
            <source>空</source>
            <translation>空</translation>
        </message>
        <message>
            <source>水晶　　　</source>
            <translation>水晶　　　</translation>
        </message>
        <message>
            <source>战斗不能</source>
            <translation>戰鬥不能</translation>
        </message>
        <message>
            <source>死灵　　</source>
            <translation>死靈　　</translation>
        </message>
        <message>
            <source>蓄力中　　</source>
            <translation>蓄力中　　</translation>
        </message>
        <message>
            <source>跳跃中　　</source>
            <translation>跳躍中　　</translation>
        </message>
        <message>
            <source>防御中</source>
            <translation>防禦中</translation>
        </message>
        <message>
            <source>歌舞中　</source>
            <translation>歌舞中　</translation>
        </message>
        <message>
            <source>石化</source>
            <translation>石化</translation>
        </message>
        <message>
            <source>劝诱</source>
            <translation>勸誘</translation>
        </message>
        <message>
            <source>失明</source>
            <translation>失明</translation>
        </message>
        <message>
            <source>混乱</source>
            <translation>混亂</translation>
        </message>
        <message>
            <source>沈默</source>
            <translation>沈默</translation>
        </message>
        <message>
            <source>吸血</source>
            <translation>吸血</translation>
        </message>
        <message>
            <source>宝箱</source>
            <translation>寶箱</translation>
        </message>
        <message>
            <source>油污</source>
            <translation>油汙</translation>
        </message>
        <message>
            <source>漂浮</source>
            <translation>漂浮</translation>
        </message>
        <message>
            <source>自动复活</source>
            <translation>自動復活</translation>
        </message>
        <message>
            <source>透明</source>
            <translation>透明</translation>
        </message>
        <message>
            <source>狂暴　</source>
            <translation>狂暴　</translation>
        </message>
        <message>
            <source>小鶏</source>
            <translation>小鶏</translation>
        </message>
        <message>
            <source>青蛙</source>
            <translation>青蛙</translation>
        </message>
        <message>
            <source>濒死</source>
            <translation>瀕死</translation>
        </message>
        <message>
            <source>毒</source>
            <translation>毒</translation>
        </message>
        <message>
            <source>再生　</source>
            <translation>再生　</translation>
        </message>
        <message>
            <source>物防　</source>
            <translation>物防　</translation>
        </message>
        <message>
            <source>魔防</source>
            <translation>魔防</translation>
        </message>
        <message>
            <source>加速</source>
            <translation>加速</translation>
        </message>
        <message>
            <source>迟缓</source>
            <translation>遲緩</translation>
        </message>
        <message>
            <source>停止</source>
            <translation>停止</translation>
        </message>
        <message>
            <source>防御壁</source>
            <translation>防禦壁</translation>
        </message>
        <message>
            <source>信仰</source>
            <translation>信仰</translation>
        </message>
        <message>
            <source>无知　</source>
            <translation>無知　</translation>
        </message>
        <message>
            <source>诱惑　　</source>
            <translation>誘惑　　</translation>
        </message>
        <message>
            <source>睡眠</source>
            <translation>睡眠</translation>
        </message>
        <message>
            <source>无法移动</source>
            <translation>無法移動</translation>
        </message>
        <message>
            <source>无法行动</source>
            <translation>無法行動</translation>
        </message>
        <message>
            <source>反射</source>
            <translation>反射</translation>
        </message>
        <message>
            <source>死之宣告</source>
            <translation>死之宣告</translation>
        </message>
    </context>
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
