// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RowTexts.h"

#include <QCoreApplication>

QStringList StatusRowTexts()
{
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
    // The index here is the element number e that ElementKindRows builds its row numbers on, so
    // reordering these eight also moves the rows of the grids and of the attribute list.
    return {
        QCoreApplication::translate("Element", "炎"), QCoreApplication::translate("Element", "雷"),
        QCoreApplication::translate("Element", "冷"), QCoreApplication::translate("Element", "风"),
        QCoreApplication::translate("Element", "地"), QCoreApplication::translate("Element", "水"),
        QCoreApplication::translate("Element", "圣"), QCoreApplication::translate("Element", "暗"),
    };
}

QStringList ElementAttributeTexts()
{
    QStringList rows;
    // Element and suffix are translated apart and joined, so a translation can change either word
    // but not their order. Row k stays element k: 炎属性 is row 0 and 暗属性 row 7.
    for (const QString& element : ElementTexts())
        rows.append(element + QCoreApplication::translate("Element", "属性"));
    return rows;
}

namespace {
// Weapon, shield, armour and accessory kinds shared by the equipment rows and
// the throw kinds: the first 31 of each list.
QStringList GearKindTexts()
{
    // QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it unchanged.
    // The static array therefore holds source texts, not texts fixed in the language of the first
    // call. Its 31 entries are rows 0 to 30 of both public lists, so adding or moving one here
    // shifts both.
    static const char* const kinds[] = {
        QT_TRANSLATE_NOOP("Gear", "匕首"),   QT_TRANSLATE_NOOP("Gear", "忍者刀"), QT_TRANSLATE_NOOP("Gear", "剑"),
        QT_TRANSLATE_NOOP("Gear", "骑士剑"), QT_TRANSLATE_NOOP("Gear", "刀"),     QT_TRANSLATE_NOOP("Gear", "斧"),
        QT_TRANSLATE_NOOP("Gear", "魔杖"),   QT_TRANSLATE_NOOP("Gear", "杖"),     QT_TRANSLATE_NOOP("Gear", "鎚"),
        QT_TRANSLATE_NOOP("Gear", "铳"),     QT_TRANSLATE_NOOP("Gear", "自动弓"), QT_TRANSLATE_NOOP("Gear", "弓"),
        QT_TRANSLATE_NOOP("Gear", "竖琴"),   QT_TRANSLATE_NOOP("Gear", "辞书"),   QT_TRANSLATE_NOOP("Gear", "枪"),
        QT_TRANSLATE_NOOP("Gear", "棒"),     QT_TRANSLATE_NOOP("Gear", "手袋"),   QT_TRANSLATE_NOOP("Gear", "反物"),
        QT_TRANSLATE_NOOP("Gear", "盾"),     QT_TRANSLATE_NOOP("Gear", "头盔"),   QT_TRANSLATE_NOOP("Gear", "帽子"),
        QT_TRANSLATE_NOOP("Gear", "缎带"),   QT_TRANSLATE_NOOP("Gear", "铠"),     QT_TRANSLATE_NOOP("Gear", "服"),
        QT_TRANSLATE_NOOP("Gear", "袍"),     QT_TRANSLATE_NOOP("Gear", "靴"),     QT_TRANSLATE_NOOP("Gear", "护手"),
        QT_TRANSLATE_NOOP("Gear", "戒指"),   QT_TRANSLATE_NOOP("Gear", "腕轮"),   QT_TRANSLATE_NOOP("Gear", "披风"),
        QT_TRANSLATE_NOOP("Gear", "香水"),
    };
    QStringList texts;
    // The real lookup happens here, on each call, and must use the same context, "Gear", as the
    // marks above.
    for (const char* kind : kinds)
        texts.append(QCoreApplication::translate("Gear", kind));
    return texts;
}
}  // namespace

QStringList EquipmentKindTexts()
{
    // Appends to the fresh list the helper returned: 暗黑剑 becomes row 31 and 洋葱装 row 32, which
    // makes 33.
    return GearKindTexts() << QCoreApplication::translate("Gear", "暗黑剑")
                           << QCoreApplication::translate("Gear", "洋葱装");
}

QStringList ThrowKindTexts()
{
    // Five more rows bring the list to 36. The two last kinds of the equipment list stand
    // elsewhere here: 暗黑剑 is row 34, not 31, because three kinds come before it. A row number of
    // one list must not be used in the other past row 30. Values count from 1, so row 34 is value
    // 35.
    return GearKindTexts() << QCoreApplication::translate("Gear", "手里剑") << QCoreApplication::translate("Gear", "球")
                           << QCoreApplication::translate("Gear", "消费道具")
                           << QCoreApplication::translate("Gear", "暗黑剑")
                           << QCoreApplication::translate("Gear", "洋葱装");
}

QStringList ElementKindRows(const QStringList& kinds)
{
    QStringList rows;
    // The element is the outer loop, so all kinds of one element stand together. With five kinds,
    // 冷 (element 2) and kind 3 give row 5 * 2 + 3 = 13. The kind words are joined as they come, so
    // the caller passes them already translated; an empty list gives no rows.
    for (const QString& element : ElementTexts())
        for (const QString& kind : kinds)
            rows.append(element + kind);
    return rows;
}
