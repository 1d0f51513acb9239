/*
 * Supplies the translated texts for status lists and element grids. Two functions return fixed
 * lists in which the position carries the meaning, and a third crosses the element list with kind
 * words from its caller. No state is kept: each call builds a new list with the translators
 * installed at that moment, so a list fetched earlier keeps its old language.
 */
#include "ui/StatusRows.h"

#include <QCoreApplication>

QStringList StatusRowTexts()
{
    // Position is the bit number: 石化 is bit 8, the first of the second byte, and 死之宣告 is bit 39,
    // the last of five bytes. Repeated texts are separate rows, so a row cannot be found by its
    // text alone.
    return {
        QCoreApplication::translate("Status", "空"),
        QCoreApplication::translate("Status", "水晶\u3000\u3000\u3000"),
        QCoreApplication::translate("Status", "战斗不能"),
        QCoreApplication::translate("Status", "死灵\u3000\u3000"),
        QCoreApplication::translate("Status", "蓄力中\u3000\u3000"),
        QCoreApplication::translate("Status", "跳跃中\u3000\u3000"),
        QCoreApplication::translate("Status", "防御中"),
        QCoreApplication::translate("Status", "歌舞中\u3000"),
        QCoreApplication::translate("Status", "石化"),
        QCoreApplication::translate("Status", "劝诱"),
        QCoreApplication::translate("Status", "失明"),
        QCoreApplication::translate("Status", "混乱"),
        QCoreApplication::translate("Status", "沈默"),
        QCoreApplication::translate("Status", "吸血"),
        QCoreApplication::translate("Status", "空"),
        QCoreApplication::translate("Status", "宝箱"),
        QCoreApplication::translate("Status", "油污"),
        QCoreApplication::translate("Status", "漂浮"),
        QCoreApplication::translate("Status", "自动复活"),
        QCoreApplication::translate("Status", "透明"),
        QCoreApplication::translate("Status", "狂暴\u3000"),
        QCoreApplication::translate("Status", "小鶏"),
        QCoreApplication::translate("Status", "青蛙"),
        QCoreApplication::translate("Status", "濒死"),
        QCoreApplication::translate("Status", "毒"),
        QCoreApplication::translate("Status", "再生\u3000"),
        QCoreApplication::translate("Status", "物防\u3000"),
        QCoreApplication::translate("Status", "魔防"),
        QCoreApplication::translate("Status", "加速"),
        QCoreApplication::translate("Status", "迟缓"),
        QCoreApplication::translate("Status", "停止"),
        QCoreApplication::translate("Status", "防御壁"),
        QCoreApplication::translate("Status", "信仰"),
        QCoreApplication::translate("Status", "无知\u3000"),
        QCoreApplication::translate("Status", "诱惑\u3000\u3000"),
        QCoreApplication::translate("Status", "睡眠"),
        QCoreApplication::translate("Status", "无法移动"),
        QCoreApplication::translate("Status", "无法行动"),
        QCoreApplication::translate("Status", "反射"),
        QCoreApplication::translate("Status", "死之宣告"),
    };
}

QStringList ElementTexts()
{
    // Grid rows are numbered from this order, so it must stay as it is.
    return {
        QCoreApplication::translate("Element", "炎"), QCoreApplication::translate("Element", "雷"),
        QCoreApplication::translate("Element", "冷"), QCoreApplication::translate("Element", "风"),
        QCoreApplication::translate("Element", "地"), QCoreApplication::translate("Element", "水"),
        QCoreApplication::translate("Element", "圣"), QCoreApplication::translate("Element", "暗"),
    };
}

QStringList ElementKindRows(const QStringList& kinds)
{
    QStringList rows;
    // Rows run element by element: three kinds give 24 rows, and 水 (element 5) with kind 1 is row
    // 3 * 5 + 1 = 16. Going back, 16 / 3 = 5 is the element and 16 % 3 = 1 the kind.
    for (const QString& element : ElementTexts())
        for (const QString& kind : kinds)
            rows.append(element + kind);
    return rows;
}
