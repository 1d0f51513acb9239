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
        <message>
            <source>属性</source>
            <translation>屬性</translation>
        </message>
    </context>
    <context>
        <name>Gear</name>
        <message>
            <source>匕首</source>
            <translation>匕首</translation>
        </message>
        <message>
            <source>忍者刀</source>
            <translation>忍者刀</translation>
        </message>
        <message>
            <source>剑</source>
            <translation>劍</translation>
        </message>
        <message>
            <source>骑士剑</source>
            <translation>騎士劍</translation>
        </message>
        <message>
            <source>刀</source>
            <translation>刀</translation>
        </message>
        <message>
            <source>斧</source>
            <translation>斧</translation>
        </message>
        <message>
            <source>魔杖</source>
            <translation>魔杖</translation>
        </message>
        <message>
            <source>杖</source>
            <translation>杖</translation>
        </message>
        <message>
            <source>鎚</source>
            <translation>鎚</translation>
        </message>
        <message>
            <source>铳</source>
            <translation>銃</translation>
        </message>
        <message>
            <source>自动弓</source>
            <translation>自動弓</translation>
        </message>
        <message>
            <source>弓</source>
            <translation>弓</translation>
        </message>
        <message>
            <source>竖琴</source>
            <translation>豎琴</translation>
        </message>
        <message>
            <source>辞书</source>
            <translation>辭書</translation>
        </message>
        <message>
            <source>枪</source>
            <translation>槍</translation>
        </message>
        <message>
            <source>棒</source>
            <translation>棒</translation>
        </message>
        <message>
            <source>手袋</source>
            <translation>手袋</translation>
        </message>
        <message>
            <source>反物</source>
            <translation>反物</translation>
        </message>
        <message>
            <source>盾</source>
            <translation>盾</translation>
        </message>
        <message>
            <source>头盔</source>
            <translation>頭盔</translation>
        </message>
        <message>
            <source>帽子</source>
            <translation>帽子</translation>
        </message>
        <message>
            <source>缎带</source>
            <translation>緞帶</translation>
        </message>
        <message>
            <source>铠</source>
            <translation>鎧</translation>
        </message>
        <message>
            <source>服</source>
            <translation>服</translation>
        </message>
        <message>
            <source>袍</source>
            <translation>袍</translation>
        </message>
        <message>
            <source>靴</source>
            <translation>靴</translation>
        </message>
        <message>
            <source>护手</source>
            <translation>護手</translation>
        </message>
        <message>
            <source>戒指</source>
            <translation>戒指</translation>
        </message>
        <message>
            <source>腕轮</source>
            <translation>腕輪</translation>
        </message>
        <message>
            <source>披风</source>
            <translation>披風</translation>
        </message>
        <message>
            <source>香水</source>
            <translation>香水</translation>
        </message>
        <message>
            <source>暗黑剑</source>
            <translation>暗黑劍</translation>
        </message>
        <message>
            <source>洋葱装</source>
            <translation>洋蔥裝</translation>
        </message>
        <message>
            <source>手里剑</source>
            <translation>手裡劍</translation>
        </message>
        <message>
            <source>球</source>
            <translation>球</translation>
        </message>
        <message>
            <source>消费道具</source>
            <translation>消費道具</translation>
        </message>
    </context>
    <context>
        <name>ReasonText</name>
        <message>
            <source>没有访问该文件的权限</source>
            <translation>沒有存取該檔案的權限</translation>
        </message>
        <message>
            <source>文件正被其他程序使用</source>
            <translation>檔案正被其他程式使用</translation>
        </message>
        <message>
            <source>文件正被其他程序使用（通常是杀毒软件正在扫描、云同步正在上传，或该映像已装载为虚拟光驱：请弹出它）</source>
            <translation>檔案正被其他程式使用（通常是防毒軟體正在掃描、雲端同步正在上傳，或該映像已掛載為虛擬光碟機：請將它退出）</translation>
        </message>
        <message>
            <source>找不到该文件</source>
            <translation>找不到該檔案</translation>
        </message>
        <message>
            <source>文件位于只读的磁盘或文件系统上</source>
            <translation>檔案位於唯讀的磁碟或檔案系統上</translation>
        </message>
        <message>
            <source>磁盘空间不足</source>
            <translation>磁碟空間不足</translation>
        </message>
        <message>
            <source>读写磁盘时发生输入/输出错误</source>
            <translation>讀寫磁碟時發生輸入/輸出錯誤</translation>
        </message>
        <message>
            <source>文件太短，不含完整的可执行文件</source>
            <translation>檔案太短，不含完整的可執行檔</translation>
        </message>
        <message>
            <source>光盘映像的格式有误</source>
            <translation>光碟映像的格式有誤</translation>
        </message>
        <message>
            <source>文件打开后大小已改变</source>
            <translation>檔案開啟後大小已改變</translation>
        </message>
        <message>
            <source>文件中的数据已被其他程序修改</source>
            <translation>檔案中的資料已被其他程式修改</translation>
        </message>
        <message>
            <source>其他错误（%1）</source>
            <translation>其他錯誤（%1）</translation>
        </message>
        <message>
            <source>无法使用该文件的修改记录</source>
            <translation>無法使用該檔案的修改記錄</translation>
        </message>
        <message>
            <source>操作已中止，没有写入任何数据</source>
            <translation>操作已中止，沒有寫入任何資料</translation>
        </message>
        <message>
            <source>表格文件中有错误，没有写入任何数据</source>
            <translation>表格檔案中有錯誤，沒有寫入任何資料</translation>
        </message>
        <message>
            <source>此版本不能读写 .xlsx 工作簿，请改用 CSV 文件所在的文件夹</source>
            <translation>此版本不能讀寫 .xlsx 工作簿，請改用 CSV 檔案所在的資料夾</translation>
        </message>
        <message>
            <source>没有可撤销的修改</source>
            <translation>沒有可撤銷的修改</translation>
        </message>
        <message>
            <source>没有可重做的修改</source>
            <translation>沒有可重做的修改</translation>
        </message>
        <message>
            <source>#%1 是第一次打开时的转换，是编辑该文件的前提，不能撤销；只有“全部还原”能把文件恢复原样</source>
            <translation>#%1 是第一次開啟時的轉換，是編輯該檔案的前提，不能撤銷；只有「全部還原」能把檔案恢復原樣</translation>
        </message>
        <message>
            <source>修改 #%1 不在生效中，无法撤销</source>
            <translation>修改 #%1 不在生效中，無法撤銷</translation>
        </message>
        <message>
            <source>修改 #%1 没有被撤销，无法重做</source>
            <translation>修改 #%1 沒有被撤銷，無法重做</translation>
        </message>
        <message>
            <source>修改 #%1 无法单独撤销：之后的修改 #%2 改写了相同的数据。请先撤销 #%2。</source>
            <translation>修改 #%1 無法單獨撤銷：之後的修改 #%2 改寫了相同的資料。請先撤銷 #%2。</translation>
        </message>
        <message>
            <source>修改 #%1 无法单独重做：之后的修改 #%2 改写了相同的数据。请先撤销 #%2。</source>
            <translation>修改 #%1 無法單獨重做：之後的修改 #%2 改寫了相同的資料。請先撤銷 #%2。</translation>
        </message>
        <message>
            <source>补丁不能写在生成它的文件上，请换一个文件名</source>
            <translation>修補檔不能寫在產生它的檔案上，請換一個檔名</translation>
        </message>
        <message>
            <source>补丁不能写在该文件的修改记录上，请换一个文件名</source>
            <translation>修補檔不能寫在該檔案的修改記錄上，請換一個檔名</translation>
        </message>
        <message>
            <source>该位置已有同名文件，没有覆盖它</source>
            <translation>該位置已有同名檔案，沒有覆蓋它</translation>
        </message>
        <message>
            <source>该文件夹中还有 %1 个其他文件，没有导出到这里</source>
            <translation>該資料夾中還有 %1 個其他檔案，沒有匯出到這裡</translation>
        </message>
        <message>
            <source>这不是普通文件（是文件夹、设备或符号链接）</source>
            <translation>這不是普通檔案（是資料夾、裝置或符號連結）</translation>
        </message>
        <message>
            <source>路径或文件名太长</source>
            <translation>路徑或檔名太長</translation>
        </message>
        <message>
            <source>写入后读回的数据与写入的不同，磁盘可能有故障</source>
            <translation>寫入後讀回的資料與寫入的不同，磁碟可能有故障</translation>
        </message>
        <message>
            <source>还有 %1 处冲突没有选择采用哪一方，没有写入任何数据</source>
            <translation>還有 %1 處衝突沒有選擇採用哪一方，沒有寫入任何資料</translation>
        </message>
        <message>
            <source>这个补丁是为另一个文件制作的（%1）</source>
            <translation>這個修補檔是為另一個檔案製作的（%1）</translation>
        </message>
        <message>
            <source>补丁文件已损坏或格式有误（%1）</source>
            <translation>修補檔已損壞或格式有誤（%1）</translation>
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
            <translation>小雞</translation>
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
        <name>TApplication</name>
        <message>
            <source>内存不足</source>
            <translation>記憶體不足</translation>
        </message>
        <message>
            <source>未知错误</source>
            <translation>未知錯誤</translation>
        </message>
        <message>
            <source>程序内部出错，当前操作已中止:
%1</source>
            <translation>程式內部出錯，目前操作已中止:
%1</translation>
        </message>
    </context>
    <context>
        <name>TBinder</name>
        <message>
            <source>范围: %1 – %2</source>
            <translation>範圍: %1 – %2</translation>
        </message>
        <message>
            <source>文件中的值: %1（%2）</source>
            <translation>檔案中的值: %1（%2）</translation>
        </message>
        <message>
            <source>位置: %1 + %2 = %3</source>
            <translation>位置: %1 + %2 = %3</translation>
        </message>
        <message>
            <source>，掩码 %1</source>
            <translation>，掩碼 %1</translation>
        </message>
        <message>
            <source>，2 字节（低字节在前）</source>
            <translation>，2 位元組（低位元組在前）</translation>
        </message>
        <message>
            <source>第九位: %1 + %2 = %3，掩码 %4</source>
            <translation>第九位: %1 + %2 = %3，掩碼 %4</translation>
        </message>
        <message>
            <source>表格列: %1</source>
            <translation>表格欄: %1</translation>
        </message>
    </context>
    <context>
        <name>TCompareDialog</name>
        <message>
            <source>与另一文件比较</source>
            <translation>與另一檔案比較</translation>
        </message>
        <message>
            <source>另一文件: %1 (%2 处差别, 双击打开记录)</source>
            <translation>另一檔案: %1 (%2 處差別, 雙擊開啟記錄)</translation>
        </message>
        <message>
            <source>页面</source>
            <translation>頁面</translation>
        </message>
        <message>
            <source>编号</source>
            <translation>編號</translation>
        </message>
        <message>
            <source>名称</source>
            <translation>名稱</translation>
        </message>
        <message>
            <source>字段</source>
            <translation>欄位</translation>
        </message>
        <message>
            <source>本文件</source>
            <translation>本檔案</translation>
        </message>
        <message>
            <source>另一文件</source>
            <translation>另一檔案</translation>
        </message>
        <message>
            <source>与原始文件比较</source>
            <translation>與原始檔案比較</translation>
        </message>
        <message>
            <source>自原始文件以来修改的字段: %1 处 (双击打开记录)</source>
            <translation>自原始檔案以來修改的欄位: %1 處 (雙擊開啟記錄)</translation>
        </message>
        <message>
            <source>原始文件</source>
            <translation>原始檔案</translation>
        </message>
    </context>
    <context>
        <name>TEditHistory</name>
        <message>
            <source>修改记录(&amp;H)…</source>
            <translation>修改記錄(&amp;H)…</translation>
        </message>
        <message>
            <source>导出补丁(&amp;P)…</source>
            <translation>匯出修補檔(&amp;P)…</translation>
        </message>
        <message>
            <source>撤销(&amp;U)</source>
            <translation>撤銷(&amp;U)</translation>
        </message>
        <message>
            <source>重做(&amp;R)</source>
            <translation>重做(&amp;R)</translation>
        </message>
        <message>
            <source>移走它之前，本程序不会修改此文件。</source>
            <translation>移走它之前，本程式不會修改此檔案。</translation>
        </message>
        <message>
            <source>修改记录 %1 属于另一个文件（大小或可执行文件的位置不同），不会使用。</source>
            <translation>修改記錄 %1 屬於另一個檔案（大小或可執行檔的位置不同），不會使用。</translation>
        </message>
        <message>
            <source>修改记录 %1 已损坏，不会使用。</source>
            <translation>修改記錄 %1 已損壞，不會使用。</translation>
        </message>
        <message>
            <source>无法读取修改记录 %1，不会使用。</source>
            <translation>無法讀取修改記錄 %1，不會使用。</translation>
        </message>
        <message>
            <source>上次的修改没有写入文件，已从修改记录中去掉。</source>
            <translation>上次的修改沒有寫入檔案，已從修改記錄中去掉。</translation>
        </message>
        <message>
            <source>上次的修改“%1”没有写入文件，已从修改记录中去掉。</source>
            <translation>上次的修改「%1」沒有寫入檔案，已從修改記錄中去掉。</translation>
        </message>
        <message>
            <source>上次的修改“%1”没有写完，已把文件中的这些字节恢复为修改前的样子。</source>
            <translation>上次的修改「%1」沒有寫完，已把檔案中的這些位元組恢復為修改前的樣子。</translation>
        </message>
        <message>
            <source>上次的修改“%1”已写入文件，但修改记录丢失了它的结尾，已把文件中的这些字节恢复为修改前的样子。</source>
            <translation>上次的修改「%1」已寫入檔案，但修改記錄遺失了它的結尾，已把檔案中的這些位元組恢復為修改前的樣子。</translation>
        </message>
        <message>
            <source>上次的修改“%1”已写入文件，但修改记录丢失了它的结尾；已把结尾补回，这次修改保留。</source>
            <translation>上次的修改「%1」已寫入檔案，但修改記錄遺失了它的結尾；已把結尾補回，這次修改保留。</translation>
        </message>
        <message>
            <source>修改“%1”之后，修改“%2”又改动了同样的数据（%3），所以无法单独撤销它。
是否撤销到“%1”为止（连同其后生效的修改一起撤销）？</source>
            <translation>修改「%1」之後，修改「%2」又改動了同樣的資料（%3），所以無法單獨撤銷它。
是否撤銷到「%1」為止（連同其後生效的修改一起撤銷）？</translation>
        </message>
        <message>
            <source>没有可撤销的修改。</source>
            <translation>沒有可撤銷的修改。</translation>
        </message>
        <message>
            <source>撤销失败!
文件: %1
原因: %2</source>
            <translation>撤銷失敗!
檔案: %1
原因: %2</translation>
        </message>
        <message>
            <source>已撤销 %1</source>
            <translation>已撤銷 %1</translation>
        </message>
        <message>
            <source>没有可重做的修改。</source>
            <translation>沒有可重做的修改。</translation>
        </message>
        <message>
            <source>重做失败!
文件: %1
原因: %2</source>
            <translation>重做失敗!
檔案: %1
原因: %2</translation>
        </message>
        <message>
            <source>已重做 %1</source>
            <translation>已重做 %1</translation>
        </message>
        <message>
            <source>把文件还原为本程序第一次修改它之前的样子？
还原后将关闭该文件。</source>
            <translation>把檔案還原為本程式第一次修改它之前的樣子？
還原後將關閉該檔案。</translation>
        </message>
        <message>
            <source>还原失败!
文件: %1
原因: %2</source>
            <translation>還原失敗!
檔案: %1
原因: %2</translation>
        </message>
        <message>
            <source>文件已还原为本程序第一次修改它之前的样子，并已关闭:
%1</source>
            <translation>檔案已還原為本程式第一次修改它之前的樣子，並已關閉:
%1</translation>
        </message>
        <message>
            <source>导出补丁失败!
文件: %1
原因: %2</source>
            <translation>匯出修補檔失敗!
檔案: %1
原因: %2</translation>
        </message>
        <message>
            <source>补丁已导出: %1（%2 字节）</source>
            <translation>修補檔已匯出: %1（%2 位元組）</translation>
        </message>
        <message>
            <source>补丁针对整个光盘映像，还是仅针对其中的可执行文件？</source>
            <translation>修補檔針對整個光碟映像，還是僅針對其中的可執行檔？</translation>
        </message>
        <message>
            <source>整个光盘映像</source>
            <translation>整個光碟映像</translation>
        </message>
        <message>
            <source>仅可执行文件</source>
            <translation>僅可執行檔</translation>
        </message>
        <message>
            <source>补丁文件 (*.xdelta);;所有文件 (*)</source>
            <translation>修補檔 (*.xdelta);;所有檔案 (*)</translation>
        </message>
        <message>
            <source>导出补丁</source>
            <translation>匯出修補檔</translation>
        </message>
        <message>
            <source>正在撤销…</source>
            <translation>正在撤銷…</translation>
        </message>
        <message>
            <source>正在重做…</source>
            <translation>正在重做…</translation>
        </message>
        <message>
            <source>正在还原…</source>
            <translation>正在還原…</translation>
        </message>
        <message>
            <source>还原已取消，文件没有改动。</source>
            <translation>還原已取消，檔案沒有改動。</translation>
        </message>
        <message>
            <source>正在导出补丁…</source>
            <translation>正在匯出修補檔…</translation>
        </message>
        <message>
            <source>导出补丁已取消。</source>
            <translation>匯出修補檔已取消。</translation>
        </message>
        <message>
            <source>应用补丁 %1</source>
            <translation>套用修補檔 %1</translation>
        </message>
        <message>
            <source>首次打开时的密猎表转换</source>
            <translation>首次開啟時的密獵表轉換</translation>
        </message>
        <message>
            <source>全部还原</source>
            <translation>全部還原</translation>
        </message>
        <message>
            <source>撤销 %1</source>
            <translation>撤銷 %1</translation>
        </message>
        <message>
            <source>重做 %1</source>
            <translation>重做 %1</translation>
        </message>
        <message>
            <source>导入表格（%1 条记录）</source>
            <translation>匯入表格（%1 筆記錄）</translation>
        </message>
        <message>
            <source>开关 %1</source>
            <translation>開關 %1</translation>
        </message>
        <message>
            <source>其他数据</source>
            <translation>其他資料</translation>
        </message>
        <message>
            <source>撤销 %1(&amp;U)</source>
            <translation>撤銷 %1(&amp;U)</translation>
        </message>
        <message>
            <source>重做 %1(&amp;R)</source>
            <translation>重做 %1(&amp;R)</translation>
        </message>
    </context>
    <context>
        <name>THelpGuide</name>
        <message>
            <source>使用说明</source>
            <translation>使用說明</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>關閉</translation>
        </message>
        <message>
            <source>&lt;p&gt;随时按 F1 打开本说明。&lt;/p&gt;</source>
            <translation>&lt;p&gt;隨時按 F1 開啟本說明。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>&lt;h3&gt;打开文件&lt;/h3&gt;&lt;p&gt;%1 → %2（Ctrl+O）选择游戏的光盘映像（.iso）或游戏主程序本身（EBOOT.BIN，大小正好 3,660,260 字节，文件名不限）。也可以把文件拖到窗口上。本程序直接修改这个文件，不另存副本：请先自行备份。&lt;/p&gt;</source>
            <translation>&lt;h3&gt;開啟檔案&lt;/h3&gt;&lt;p&gt;%1 → %2（Ctrl+O）選擇遊戲的光碟映像（.iso）或遊戲主程式本身（EBOOT.BIN，大小正好 3,660,260 位元組，檔名不限）。也可以把檔案拖到視窗上。本程式直接修改這個檔案，不另存副本：請先自行備份。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>&lt;h3&gt;修改与写入&lt;/h3&gt;&lt;p&gt;在左边的列表中选择一条记录，在右边修改它的数值，然后按“%1”（Alt+A 或 Ctrl+S）把这条记录写入文件；“%2”（Alt+R）重新显示文件中的数据。标题前的“*”表示还有没写入的修改。鼠标停在一个数值上时，提示会说明它的范围、文件中的值和它在文件中的位置。&lt;/p&gt;</source>
            <translation>&lt;h3&gt;修改與寫入&lt;/h3&gt;&lt;p&gt;在左邊的清單中選擇一筆記錄，在右邊修改它的數值，然後按「%1」（Alt+A 或 Ctrl+S）把這筆記錄寫入檔案；「%2」（Alt+R）重新顯示檔案中的資料。標題前的「*」表示還有沒寫入的修改。滑鼠停在一個數值上時，提示會說明它的範圍、檔案中的值和它在檔案中的位置。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>&lt;h3&gt;撤销与重做&lt;/h3&gt;&lt;p&gt;%1 → %2（Ctrl+Z）撤销对文件的最后一次修改，%3（Ctrl+Y）再次做出它。一次写入、一次导入都是一步。关闭程序之后再打开，仍然可以撤销。&lt;/p&gt;</source>
            <translation>&lt;h3&gt;撤銷與重做&lt;/h3&gt;&lt;p&gt;%1 → %2（Ctrl+Z）撤銷對檔案的最後一次修改，%3（Ctrl+Y）再次做出它。一次寫入、一次匯入都是一步。關閉程式之後再開啟，仍然可以撤銷。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>&lt;h3&gt;修改记录&lt;/h3&gt;&lt;p&gt;每次修改都先记在文件旁边的修改记录里（game.iso 的修改记录是 game.iso.quarnel-journal）。%1 → %2 列出所有修改，可以撤销其中任何一次，“%3”把文件恢复到本程序第一次修改它之前的样子。请让修改记录和文件待在一起：删除它会失去这些记录，但不会撤销修改。&lt;/p&gt;</source>
            <translation>&lt;h3&gt;修改記錄&lt;/h3&gt;&lt;p&gt;每次修改都先記在檔案旁邊的修改記錄裡（game.iso 的修改記錄是 game.iso.quarnel-journal）。%1 → %2 列出所有修改，可以撤銷其中任何一次，「%3」把檔案恢復到本程式第一次修改它之前的樣子。請讓修改記錄和檔案放在一起：刪除它會失去這些記錄，但不會撤銷修改。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>&lt;h3&gt;分享修改&lt;/h3&gt;&lt;p&gt;%1 → %2 把原始文件到现在的文件的所有修改写成一个 xdelta3 补丁（整个光盘映像的，或仅可执行文件的）。别人用 xdelta3 等补丁工具把它打到自己的原始文件上，就得到同样的修改，不必分享整个游戏。%3 和 %4 以表格交换数据。&lt;/p&gt;</source>
            <translation>&lt;h3&gt;分享修改&lt;/h3&gt;&lt;p&gt;%1 → %2 把原始檔案到目前檔案的所有修改寫成一個 xdelta3 修補檔（整個光碟映像的，或僅執行檔的）。別人用 xdelta3 等修補工具把它套用到自己的原始檔案上，就得到同樣的修改，不必分享整個遊戲。%3 和 %4 以表格交換資料。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>&lt;h3&gt;应用别人的修改&lt;/h3&gt;&lt;p&gt;%1 → %2 读入别人的补丁（xdelta3、PPF、IPS、BPS）或修改集（CSV），按原始文件解读，逐项列出将要改变的字段；与您自己的修改冲突的地方由您选择采用哪一边，不想要的部分可以取消勾选。确认后作为一次修改写入，可以一次撤销。%3 列出自原始文件以来改过的每一个字段。&lt;/p&gt;</source>
            <translation>&lt;h3&gt;套用別人的修改&lt;/h3&gt;&lt;p&gt;%1 → %2 讀入別人的修補檔（xdelta3、PPF、IPS、BPS）或修改集（CSV），依原始檔案解讀，逐項列出將要改變的欄位；與您自己的修改衝突的地方由您選擇採用哪一邊，不想要的部分可以取消勾選。確認後作為一次修改寫入，可以一次撤銷。%3 列出自原始檔案以來改過的每一個欄位。&lt;/p&gt;</translation>
        </message>
    </context>
    <context>
        <name>THistoryDialog</name>
        <message>
            <source>旧值</source>
            <translation>舊值</translation>
        </message>
        <message>
            <source>新值</source>
            <translation>新值</translation>
        </message>
        <message>
            <source>修改记录</source>
            <translation>修改記錄</translation>
        </message>
        <message>
            <source>时间</source>
            <translation>時間</translation>
        </message>
        <message>
            <source>修改</source>
            <translation>修改</translation>
        </message>
        <message>
            <source>撤销所选</source>
            <translation>撤銷所選</translation>
        </message>
        <message>
            <source>全部还原</source>
            <translation>全部還原</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>關閉</translation>
        </message>
        <message>
            <source>记录数</source>
            <translation>記錄數</translation>
        </message>
        <message>
            <source>（已撤销）</source>
            <translation>（已撤銷）</translation>
        </message>
        <message>
            <source>可执行文件 %1（%2 字节）</source>
            <translation>可執行檔 %1（%2 位元組）</translation>
        </message>
        <message>
            <source>光盘映像 %1（%2 字节）</source>
            <translation>光碟映像 %1（%2 位元組）</translation>
        </message>
    </context>
    <context>
        <name>THuntPage</name>
        <message>
            <source>存储值 0x%1</source>
            <translation>儲存值 0x%1</translation>
        </message>
        <message>
            <source>没有选中的怪物种类</source>
            <translation>沒有選中的怪物種類</translation>
        </message>
    </context>
    <context>
        <name>TItemPage</name>
        <message>
            <source>不出现</source>
            <translation>不出現</translation>
        </message>
        <message>
            <source>无</source>
            <translation>無</translation>
        </message>
        <message>
            <source>-&gt;物品附加数据</source>
            <translation>-&gt;物品附加數據</translation>
        </message>
        <message>
            <source>武器类型</source>
            <translation>武器類型</translation>
        </message>
        <message>
            <source>近战武器</source>
            <translation>近戰武器</translation>
        </message>
        <message>
            <source>穿击武器</source>
            <translation>穿擊武器</translation>
        </message>
        <message>
            <source>直线射击武器</source>
            <translation>直線射擊武器</translation>
        </message>
        <message>
            <source>曲线射击武器</source>
            <translation>曲線射擊武器</translation>
        </message>
        <message>
            <source>二刀流可</source>
            <translation>二刀流可</translation>
        </message>
        <message>
            <source>两手持可</source>
            <translation>兩手持可</translation>
        </message>
        <message>
            <source>物攻武器</source>
            <translation>物攻武器</translation>
        </message>
        <message>
            <source>两手专用</source>
            <translation>兩手專用</translation>
        </message>
        <message>
            <source>魔法属性</source>
            <translation>魔法屬性</translation>
        </message>
        <message>
            <source>没有选中的物品</source>
            <translation>沒有選中的物品</translation>
        </message>
    </context>
    <context>
        <name>TItemStPage</name>
        <message>
            <source>永久状态</source>
            <translation>永久狀態</translation>
        </message>
        <message>
            <source>状态耐性</source>
            <translation>狀態耐性</translation>
        </message>
        <message>
            <source>战斗初始状态</source>
            <translation>戰鬥初始狀態</translation>
        </message>
        <message>
            <source>吸收</source>
            <translation>吸收</translation>
        </message>
        <message>
            <source>无效</source>
            <translation>無效</translation>
        </message>
        <message>
            <source>半减</source>
            <translation>半減</translation>
        </message>
        <message>
            <source>弱点</source>
            <translation>弱點</translation>
        </message>
        <message>
            <source>强化</source>
            <translation>強化</translation>
        </message>
        <message>
            <source>拥有该附加数据的物品</source>
            <translation>擁有該附加數據的物品</translation>
        </message>
        <message>
            <source>-&gt;物品数据</source>
            <translation>-&gt;物品數據</translation>
        </message>
        <message>
            <source>没有选中的附加数据</source>
            <translation>沒有選中的附加數據</translation>
        </message>
    </context>
    <context>
        <name>TJobPage</name>
        <message>
            <source>-&gt;技能习得表</source>
            <translation>-&gt;技能習得表</translation>
        </message>
        <message>
            <source>常备技能</source>
            <translation>常備技能</translation>
        </message>
        <message>
            <source>可用装备</source>
            <translation>可用裝備</translation>
        </message>
        <message>
            <source>HP</source>
            <translation>HP</translation>
        </message>
        <message>
            <source>MP</source>
            <translation>MP</translation>
        </message>
        <message>
            <source>Speed</source>
            <translation>Speed</translation>
        </message>
        <message>
            <source>物理AT</source>
            <translation>物理AT</translation>
        </message>
        <message>
            <source>魔法AT</source>
            <translation>魔法AT</translation>
        </message>
        <message>
            <source>成长率</source>
            <translation>成長率</translation>
        </message>
        <message>
            <source>补正率</source>
            <translation>補正率</translation>
        </message>
        <message>
            <source>永久状态</source>
            <translation>永久狀態</translation>
        </message>
        <message>
            <source>状态耐性</source>
            <translation>狀態耐性</translation>
        </message>
        <message>
            <source>战斗初始状态</source>
            <translation>戰鬥初始狀態</translation>
        </message>
        <message>
            <source>吸收</source>
            <translation>吸收</translation>
        </message>
        <message>
            <source>无效</source>
            <translation>無效</translation>
        </message>
        <message>
            <source>半减</source>
            <translation>半減</translation>
        </message>
        <message>
            <source>弱点</source>
            <translation>弱點</translation>
        </message>
    </context>
    <context>
        <name>TJpPage</name>
        <message>
            <source>-&gt;技能数据</source>
            <translation>-&gt;技能數據</translation>
        </message>
    </context>
    <context>
        <name>TLearnPage</name>
        <message>
            <source>习得表</source>
            <translation>習得表</translation>
        </message>
        <message>
            <source>-&gt;</source>
            <translation>-&gt;</translation>
        </message>
        <message>
            <source>拥有该技能的职业</source>
            <translation>擁有該技能的職業</translation>
        </message>
        <message>
            <source>-&gt;职业能力</source>
            <translation>-&gt;職業能力</translation>
        </message>
        <message>
            <source>第 %1–%2 格的字节存放密猎表（密猎2），在此只读</source>
            <translation>第 %1–%2 格的位元組存放密獵表（密獵2），在此唯讀</translation>
        </message>
    </context>
    <context>
        <name>TListBox</name>
        <message>
            <source>查找: 编号或名称</source>
            <translation>尋找: 編號或名稱</translation>
        </message>
    </context>
    <context>
        <name>TLongWork</name>
        <message>
            <source>取消</source>
            <translation>取消</translation>
        </message>
    </context>
    <context>
        <name>TMain</name>
        <message>
            <source>无法读取</source>
            <translation>無法讀取</translation>
        </message>
        <message>
            <source>行数应为 %1，实为 %2</source>
            <translation>行數應為 %1，實為 %2</translation>
        </message>
        <message>
            <source>不是有效的 UTF-8 文本</source>
            <translation>不是有效的 UTF-8 文字</translation>
        </message>
        <message>
            <source>名称过长（%1 个字，最多 %2 个）</source>
            <translation>名稱過長（%1 個字，最多 %2 個）</translation>
        </message>
        <message>
            <source>此行应有名称</source>
            <translation>此行應有名稱</translation>
        </message>
        <message>
            <source>此行应为空</source>
            <translation>此行應為空</translation>
        </message>
        <message>
            <source>%1: %2</source>
            <translation>%1: %2</translation>
        </message>
        <message>
            <source>%1 第 %2 行: %3</source>
            <translation>%1 第 %2 行: %3</translation>
        </message>
        <message>
            <source>以下名称表文件有误，改用内置的名称:
%1
%2</source>
            <translation>以下名稱表檔案有誤，改用內建的名稱:
%1
%2</translation>
        </message>
        <message>
            <source>新名称:</source>
            <translation>新名稱:</translation>
        </message>
        <message>
            <source>%1 的新名称:</source>
            <translation>%1 的新名稱:</translation>
        </message>
        <message>
            <source>名称不能为空。</source>
            <translation>名稱不能為空。</translation>
        </message>
        <message>
            <source>名称不能超过 %1 个字。</source>
            <translation>名稱不能超過 %1 個字。</translation>
        </message>
        <message>
            <source>无法保存名称表:
%1
%2</source>
            <translation>無法儲存名稱表:
%1
%2</translation>
        </message>
        <message>
            <source>导出名称表到文件夹</source>
            <translation>匯出名稱表到資料夾</translation>
        </message>
        <message>
            <source>已导出 %1 个名称表到:
%2</source>
            <translation>已匯出 %1 個名稱表到:
%2</translation>
        </message>
        <message>
            <source>从文件夹导入名称表</source>
            <translation>從資料夾匯入名稱表</translation>
        </message>
        <message>
            <source>已导入 %1 个名称表。</source>
            <translation>已匯入 %1 個名稱表。</translation>
        </message>
        <message>
            <source>名称表(&amp;N)</source>
            <translation>名稱表(&amp;N)</translation>
        </message>
        <message>
            <source>导入…(&amp;I)</source>
            <translation>匯入…(&amp;I)</translation>
        </message>
        <message>
            <source>导出…(&amp;E)</source>
            <translation>匯出…(&amp;E)</translation>
        </message>
        <message>
            <source>重命名(&amp;M)…</source>
            <translation>重新命名(&amp;M)…</translation>
        </message>
        <message>
            <source>编辑(&amp;E)</source>
            <translation>編輯(&amp;E)</translation>
        </message>
        <message>
            <source>查找(&amp;F)</source>
            <translation>尋找(&amp;F)</translation>
        </message>
        <message>
            <source>最近打开(&amp;R)</source>
            <translation>最近開啟(&amp;R)</translation>
        </message>
        <message>
            <source>文件已不存在，已从最近打开的列表中删除:
%1</source>
            <translation>檔案已不存在，已從最近開啟的清單中刪除:
%1</translation>
        </message>
        <message>
            <source>是否重新打开该文件？</source>
            <translation>是否重新開啟該檔案？</translation>
        </message>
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
            <translation>無法載入檔案!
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
檔案: %1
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
        <message>
            <source>未写入!
%1</source>
            <translation>未寫入!
%1</translation>
        </message>
        <message>
            <source>映像中没有大小为 %1 字节、名为 EBOOT.BIN 或 BOOT.BIN 的文件。</source>
            <translation>映像中沒有大小為 %1 位元組、名為 EBOOT.BIN 或 BOOT.BIN 的檔案。</translation>
        </message>
        <message>
            <source>与本程序启动时载入的名称不同</source>
            <translation>與本程式啟動時載入的名稱不同</translation>
        </message>
        <message>
            <source>无法改名保留原有的文件</source>
            <translation>無法改名保留原有的檔案</translation>
        </message>
        <message>
            <source>原有的名称表文件未被使用（%1），已改名保留为:
%2
新的 %3 由当前使用的名称生成。</source>
            <translation>原有的名稱表檔案未被使用（%1），已改名保留為:
%2
新的 %3 由目前使用的名稱產生。</translation>
        </message>
        <message>
            <source>关闭(&amp;C)</source>
            <translation>關閉(&amp;C)</translation>
        </message>
        <message>
            <source>“%1”页上的修改还没有写入文件。
是否写入？</source>
            <translation>「%1」頁上的修改還沒有寫入檔案。
是否寫入？</translation>
        </message>
        <message>
            <source> [只读]</source>
            <translation> [唯讀]</translation>
        </message>
        <message>
            <source>光盘映像或可执行文件 (*.iso *.ISO EBOOT.BIN *.BIN *.bin)</source>
            <translation>光碟映像或可執行檔 (*.iso *.ISO EBOOT.BIN *.BIN *.bin)</translation>
        </message>
        <message>
            <source>光盘映像 (*.iso *.ISO)</source>
            <translation>光碟映像 (*.iso *.ISO)</translation>
        </message>
        <message>
            <source>可执行文件 (EBOOT.BIN *.BIN *.bin)</source>
            <translation>可執行檔 (EBOOT.BIN *.BIN *.bin)</translation>
        </message>
        <message>
            <source>所有文件 (*)</source>
            <translation>所有檔案 (*)</translation>
        </message>
        <message>
            <source>打开光盘映像或可执行文件</source>
            <translation>開啟光碟映像或可執行檔</translation>
        </message>
        <message>
            <source>请确认您有读取该文件的权限。</source>
            <translation>請確認您有讀取該檔案的權限。</translation>
        </message>
        <message>
            <source>请关闭正在使用该文件的程序后再打开。</source>
            <translation>請關閉正在使用該檔案的程式後再開啟。</translation>
        </message>
        <message>
            <source>请确认文件仍在原处。</source>
            <translation>請確認檔案仍在原處。</translation>
        </message>
        <message>
            <source>请把修改记录 %1 移到别处后再打开。</source>
            <translation>請把修改記錄 %1 移到別處後再開啟。</translation>
        </message>
        <message>
            <source>已还原: 显示文件中的数据</source>
            <translation>已還原: 顯示檔案中的資料</translation>
        </message>
        <message>
            <source>已改名为“%1”，保存在 %2</source>
            <translation>已改名為「%1」，儲存在 %2</translation>
        </message>
        <message>
            <source>帮助(&amp;H)</source>
            <translation>說明(&amp;H)</translation>
        </message>
        <message>
            <source>使用说明(&amp;G)</source>
            <translation>使用說明(&amp;G)</translation>
        </message>
        <message>
            <source>大小为 0 字节，不是游戏主程序也不是光盘映像</source>
            <translation>大小為 0 位元組，不是遊戲主程式也不是光碟映像</translation>
        </message>
        <message>
            <source>大小为 %1 字节，不是游戏主程序（正好 %2 字节），也不是扩展名为 ISO 的光盘映像</source>
            <translation>大小為 %1 位元組，不是遊戲主程式（正好 %2 位元組），也不是副檔名為 ISO 的光碟映像</translation>
        </message>
        <message>
            <source>只读，不能写入：%1</source>
            <translation>唯讀，不能寫入：%1</translation>
        </message>
        <message>
            <source>没有写入该文件的权限</source>
            <translation>沒有寫入該檔案的權限</translation>
        </message>
        <message>
            <source>（只读：%1）</source>
            <translation>（唯讀：%1）</translation>
        </message>
    </context>
    <context>
        <name>TPrompts</name>
        <message>
            <source>写入</source>
            <translation>寫入</translation>
        </message>
        <message>
            <source>放弃</source>
            <translation>放棄</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>取消</translation>
        </message>
    </context>
    <context>
        <name>TSkillPage</name>
        <message>
            <source>射程同武器装备</source>
            <translation>射程同武器裝備</translation>
        </message>
        <message>
            <source>四方向攻击</source>
            <translation>四方向攻擊</translation>
        </message>
        <message>
            <source>目标垂直范围限定</source>
            <translation>目標垂直範圍限定</translation>
        </message>
        <message>
            <source>装备特定武器发动</source>
            <translation>裝備特定武器發動</translation>
        </message>
        <message>
            <source>以自身为中心发动</source>
            <translation>以自身為中心發動</translation>
        </message>
        <message>
            <source>射程不包含自身</source>
            <translation>射程不包含自身</translation>
        </message>
        <message>
            <source>仅对我方有效</source>
            <translation>僅對我方有效</translation>
        </message>
        <message>
            <source>仅对敌方有效</source>
            <translation>僅對敵方有效</translation>
        </message>
        <message>
            <source>仅有目标时发动</source>
            <translation>僅有目標時發動</translation>
        </message>
        <message>
            <source>范围内随机轰击</source>
            <translation>範圍內隨機轟擊</translation>
        </message>
        <message>
            <source>直线扫射</source>
            <translation>直線掃射</translation>
        </message>
        <message>
            <source>倒三角喷射</source>
            <translation>倒三角噴射</translation>
        </message>
        <message>
            <source>范围排除发动者</source>
            <translation>範圍排除發動者</translation>
        </message>
        <message>
            <source>反射可</source>
            <translation>反射可</translation>
        </message>
        <message>
            <source>算术可</source>
            <translation>算術可</translation>
        </message>
        <message>
            <source>魔法(可被沉默)</source>
            <translation>魔法(可被沉默)</translation>
        </message>
        <message>
            <source>不可模仿</source>
            <translation>不可模仿</translation>
        </message>
        <message>
            <source>视同普通攻击</source>
            <translation>視同普通攻擊</translation>
        </message>
        <message>
            <source>诗歌舞蹈</source>
            <translation>詩歌舞蹈</translation>
        </message>
        <message>
            <source>一定几率发生咏唱</source>
            <translation>一定幾率發生詠唱</translation>
        </message>
        <message>
            <source>非全区域型伤害</source>
            <translation>非全區域型傷害</translation>
        </message>
        <message>
            <source>风水影响</source>
            <translation>風水影響</translation>
        </message>
        <message>
            <source>可魔法反击</source>
            <translation>可魔法反擊</translation>
        </message>
        <message>
            <source>投石型抛射攻击</source>
            <translation>投石型拋射攻擊</translation>
        </message>
        <message>
            <source>可物理闪避</source>
            <translation>可物理閃避</translation>
        </message>
        <message>
            <source>剑技(骑士剑)</source>
            <translation>劍技(騎士劍)</translation>
        </message>
        <message>
            <source>极限技(古代剑)</source>
            <translation>極限技(古代劍)</translation>
        </message>
        <message>
            <source>可魔法闪避</source>
            <translation>可魔法閃避</translation>
        </message>
        <message>
            <source>无法预测命中率</source>
            <translation>無法預測命中率</translation>
        </message>
        <message>
            <source>算术类型</source>
            <translation>算術類型</translation>
        </message>
        <message>
            <source>ＣＴ</source>
            <translation>ＣＴ</translation>
        </message>
        <message>
            <source>等级</source>
            <translation>等級</translation>
        </message>
        <message>
            <source>Ｅｘｐ</source>
            <translation>Ｅｘｐ</translation>
        </message>
        <message>
            <source>高度</source>
            <translation>高度</translation>
        </message>
        <message>
            <source>素数</source>
            <translation>素數</translation>
        </message>
        <message>
            <source>５</source>
            <translation>５</translation>
        </message>
        <message>
            <source>４</source>
            <translation>４</translation>
        </message>
        <message>
            <source>３</source>
            <translation>３</translation>
        </message>
        <message>
            <source>物品使用技能只能指定00到FF号物品</source>
            <translation>物品使用技能只能指定00到FF號物品</translation>
        </message>
    </context>
    <context>
        <name>TSpecialPage</name>
        <message>
            <source>职业升级所需Jp</source>
            <translation>職業升級所需Jp</translation>
        </message>
    </context>
    <context>
        <name>TTableFormatDialog</name>
        <message>
            <source>导入表格</source>
            <translation>匯入表格</translation>
        </message>
        <message>
            <source>导出表格</source>
            <translation>匯出表格</translation>
        </message>
        <message>
            <source>从哪里读取表格:</source>
            <translation>從哪裡讀取表格:</translation>
        </message>
        <message>
            <source>把表格写成:</source>
            <translation>把表格寫成:</translation>
        </message>
        <message>
            <source>CSV 文件: 选择一个文件夹, 读取其中每个表格的 .csv 文件</source>
            <translation>CSV 檔案: 選擇一個資料夾, 讀取其中每個表格的 .csv 檔案</translation>
        </message>
        <message>
            <source>CSV 文件: 选择一个文件夹, 每个表格写成一个 .csv 文件</source>
            <translation>CSV 檔案: 選擇一個資料夾, 每個表格寫成一個 .csv 檔案</translation>
        </message>
        <message>
            <source>Excel 工作簿: 选择一个 .xlsx 文件, 读取其中每个表格的工作表</source>
            <translation>Excel 活頁簿: 選擇一個 .xlsx 檔案, 讀取其中每個表格的工作表</translation>
        </message>
        <message>
            <source>Excel 工作簿: 一个 .xlsx 文件, 每个表格一个工作表, 带下拉列表</source>
            <translation>Excel 活頁簿: 一個 .xlsx 檔案, 每個表格一個工作表, 附下拉式清單</translation>
        </message>
        <message>
            <source>(此版本不支持 Excel 工作簿)</source>
            <translation>(此版本不支援 Excel 活頁簿)</translation>
        </message>
    </context>
    <context>
        <name>TTablesCommands</name>
        <message>
            <source>这不是可以读取的 Excel 工作簿。</source>
            <translation>這不是可以讀取的 Excel 活頁簿。</translation>
        </message>
        <message>
            <source>请先打开文件!</source>
            <translation>請先開啟檔案!</translation>
        </message>
        <message>
            <source>Excel 工作簿 (*.xlsx)</source>
            <translation>Excel 活頁簿 (*.xlsx)</translation>
        </message>
        <message>
            <source>无法写入文件!
%1</source>
            <translation>無法寫入檔案!
%1</translation>
        </message>
        <message>
            <source>已导出 %1 个文件到 %2</source>
            <translation>已匯出 %1 個檔案到 %2</translation>
        </message>
        <message>
            <source>文件夹 %1 中还有 %2 个其他文件。
仍要把表格导出到这个文件夹吗？其他文件不会被改动，同名的表格文件会被替换。</source>
            <translation>資料夾 %1 中還有 %2 個其他檔案。
仍要把表格匯出到這個資料夾嗎？其他檔案不會被改動，同名的表格檔案會被替換。</translation>
        </message>
        <message>
            <source>已导出到 %1</source>
            <translation>已匯出到 %1</translation>
        </message>
        <message>
            <source>无法读取文件!
%1
%2</source>
            <translation>無法讀取檔案!
%1
%2</translation>
        </message>
        <message>
            <source>无法读取文件!
%1</source>
            <translation>無法讀取檔案!
%1</translation>
        </message>
        <message>
            <source>……共 %1 处错误</source>
            <translation>……共 %1 處錯誤</translation>
        </message>
        <message>
            <source>表格有错误, 没有写入任何数据:
%1</source>
            <translation>表格有錯誤, 沒有寫入任何資料:
%1</translation>
        </message>
        <message>
            <source>注意 (不影响导入):
%1

</source>
            <translation>注意 (不影響匯入):
%1

</translation>
        </message>
        <message>
            <source>……共 %1 处注意</source>
            <translation>……共 %1 處注意</translation>
        </message>
        <message>
            <source>没有需要修改的数据。</source>
            <translation>沒有需要修改的資料。</translation>
        </message>
        <message>
            <source>%1: %2 条记录</source>
            <translation>%1: %2 筆記錄</translation>
        </message>
        <message>
            <source>将修改以下记录:
%1
是否写入?</source>
            <translation>將修改以下記錄:
%1
是否寫入?</translation>
        </message>
        <message>
            <source>写入失败!
%1</source>
            <translation>寫入失敗!
%1</translation>
        </message>
        <message>
            <source>无法载入要比较的文件!
%1
%2</source>
            <translation>無法載入要比較的檔案!
%1
%2</translation>
        </message>
        <message>
            <source>两个文件的表格没有差别。</source>
            <translation>兩個檔案的表格沒有差別。</translation>
        </message>
        <message>
            <source>导出表格(&amp;T)…</source>
            <translation>匯出表格(&amp;T)…</translation>
        </message>
        <message>
            <source>导入表格(&amp;I)…</source>
            <translation>匯入表格(&amp;I)…</translation>
        </message>
        <message>
            <source>与另一文件比较(&amp;M)…</source>
            <translation>與另一檔案比較(&amp;M)…</translation>
        </message>
        <message>
            <source>导出表格到文件夹</source>
            <translation>匯出表格到資料夾</translation>
        </message>
        <message>
            <source>导出表格</source>
            <translation>匯出表格</translation>
        </message>
        <message>
            <source>导入表格</source>
            <translation>匯入表格</translation>
        </message>
        <message>
            <source>从文件夹导入表格</source>
            <translation>從資料夾匯入表格</translation>
        </message>
        <message>
            <source>导入完毕: 已写入 %1 条记录</source>
            <translation>匯入完畢: 已寫入 %1 條記錄</translation>
        </message>
        <message>
            <source>选择要比较的文件</source>
            <translation>選擇要比較的檔案</translation>
        </message>
        <message>
            <source>正在检查表格…</source>
            <translation>正在檢查表格…</translation>
        </message>
        <message>
            <source>导入已取消，没有写入任何数据。</source>
            <translation>匯入已取消，沒有寫入任何資料。</translation>
        </message>
        <message>
            <source>正在导入表格…</source>
            <translation>正在匯入表格…</translation>
        </message>
    </context>
    <context>
        <name>TApplyDialog</name>
        <message>
            <source>应用(&amp;A)</source>
            <translation>套用(&amp;A)</translation>
        </message>
        <message>
            <source>应用补丁</source>
            <translation>套用修補檔</translation>
        </message>
        <message>
            <source>页面</source>
            <translation>頁面</translation>
        </message>
        <message>
            <source>编号</source>
            <translation>編號</translation>
        </message>
        <message>
            <source>名称</source>
            <translation>名稱</translation>
        </message>
        <message>
            <source>字段</source>
            <translation>欄位</translation>
        </message>
        <message>
            <source>现在</source>
            <translation>目前</translation>
        </message>
        <message>
            <source>应用后</source>
            <translation>套用後</translation>
        </message>
        <message>
            <source>来源</source>
            <translation>來源</translation>
        </message>
        <message>
            <source>冲突时采用</source>
            <translation>衝突時採用</translation>
        </message>
        <message>
            <source>添加补丁(&amp;P)…</source>
            <translation>加入修補檔(&amp;P)…</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>修改集</source>
            <translation>修改集</translation>
        </message>
        <message>
            <source>%1 (%2): %3 个字段</source>
            <translation>%1 (%2): %3 個欄位</translation>
        </message>
        <message>
            <source>，表格以外 %1 段数据</source>
            <translation>，表格以外 %1 段資料</translation>
        </message>
        <message>
            <source>，针对光盘映像中的可执行文件</source>
            <translation>，針對光碟映像檔中的執行檔</translation>
        </message>
        <message>
            <source>。此补丁不带校验和，无法确认它是为这个文件制作的</source>
            <translation>。此修補檔不含檢查碼，無法確認它是為這個檔案製作的</translation>
        </message>
        <message>
            <source>
    补丁说明：%1</source>
            <translation>
    修補檔說明：%1</translation>
        </message>
        <message>
            <source>可执行文件的代码</source>
            <translation>執行檔的程式碼</translation>
        </message>
        <message>
            <source>%1 字节</source>
            <translation>%1 位元組</translation>
        </message>
        <message>
            <source>请选择</source>
            <translation>請選擇</translation>
        </message>
        <message>
            <source>保留我的：%1</source>
            <translation>保留我的：%1</translation>
        </message>
        <message>
            <source>采用 %1：%2</source>
            <translation>採用 %1：%2</translation>
        </message>
        <message>
            <source>还有 %1 处冲突没有选择</source>
            <translation>還有 %1 處衝突沒有選擇</translation>
        </message>
        <message>
            <source>补丁或修改集 (*.xdelta *.vcdiff *.ppf *.ips *.bps *.csv);;所有文件 (*)</source>
            <translation>修補檔或修改集 (*.xdelta *.vcdiff *.ppf *.ips *.bps *.csv);;所有檔案 (*)</translation>
        </message>
        <message>
            <source>选择补丁</source>
            <translation>選擇修補檔</translation>
        </message>
        <message>
            <source>无法读取文件!
%1</source>
            <translation>無法讀取檔案!
%1</translation>
        </message>
        <message>
            <source>正在读取补丁…</source>
            <translation>正在讀取修補檔…</translation>
        </message>
        <message>
            <source>无法应用这个补丁，没有写入任何数据。
%1
%2</source>
            <translation>無法套用這個修補檔，沒有寫入任何資料。
%1
%2</translation>
        </message>
        <message>
            <source>还有 %1 处冲突没有选择。</source>
            <translation>還有 %1 處衝突沒有選擇。</translation>
        </message>
        <message>
            <source>写入失败!
%1</source>
            <translation>寫入失敗!
%1</translation>
        </message>
        <message>
            <source>已应用补丁: 修改 #%1, %2 处</source>
            <translation>已套用修補檔: 修改 #%1, %2 處</translation>
        </message>
        <message>
            <source>请先打开文件!</source>
            <translation>請先開啟檔案!</translation>
        </message>
        <message>
            <source>自原始文件以来没有修改任何字段。</source>
            <translation>自原始檔案以來沒有修改任何欄位。</translation>
        </message>
        <message>
            <source>应用补丁(&amp;L)…</source>
            <translation>套用修補檔(&amp;L)…</translation>
        </message>
        <message>
            <source>与原始文件比较(&amp;G)…</source>
            <translation>與原始檔案比較(&amp;G)…</translation>
        </message>
        <message>
            <source>光盘映像的其他数据</source>
            <translation>光碟映像檔的其他資料</translation>
        </message>
        <message>
            <source>；表格中有 %1 字节的改动不属于任何字段，不会应用</source>
            <translation>；表格中有 %1 位元組的改動不屬於任何欄位，不會套用</translation>
        </message>
    </context>
</TS>
