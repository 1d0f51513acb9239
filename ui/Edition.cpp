// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Edition.h"

#include <QApplication>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QTranslator>

namespace {

// The menu bar asks for its overflow button's icon when it is made, and the
// icon's image file makes Qt load every image format plugin: a fifth of the
// window's start-up, for a button shown only when the menus do not fit. The
// icon is read when first painted instead.
class TDeferredIcon : public QIconEngine {
public:
    TDeferredIcon(const QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Real().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Real().actualSize(size, mode, state);
    }
    QIconEngine* clone() const override { return new TDeferredIcon(style_, which_); }

private:
    const QIcon& Real()
    {
        if (!loaded_) {
            real_ = style_->standardIcon(which_);
            loaded_ = true;
        }
        return real_;
    }
    const QStyle* style_;
    QStyle::StandardPixmap which_;
    QIcon real_;
    bool loaded_ = false;
};

class TStartupStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new TDeferredIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

QFont EditionFont(TEdition edition)
{
    // SimSun where the system has it; else AR PL UMing, a Ming face whose
    // 12-pixel lines are as tall as the form assumes; the others only as
    // fallbacks, since their taller lines do not fit the dense pages. The
    // Traditional edition asks first for the Ming faces every Traditional
    // Windows has (MingLiU and PMingLiU, whose 12-pixel lines are as tall as
    // SimSun's), for the glyph shapes its readers learnt.
    QStringList preferred;
    if (edition == TEdition::Traditional)
        preferred << "MingLiU" << QString::fromUtf8("細明體") << "PMingLiU" << QString::fromUtf8("新細明體");
    preferred << "SimSun" << QString::fromUtf8("宋体")
              << (edition == TEdition::Traditional ? "AR PL UMing TW" : "AR PL UMing CN")
              << (edition == TEdition::Traditional ? "AR PL UMing CN" : "AR PL UMing TW") << "WenQuanYi Micro Hei"
              << (edition == TEdition::Traditional ? "Noto Sans CJK TC" : "Noto Sans CJK SC");
    // Qt takes the first of these that the system has; no need to list every
    // installed family first, which costs more than the rest of start-up.
    QFont font;
    font.setFamilies(preferred);
    font.setPixelSize(12);
    return font;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
        icon.addFile(QString(":/icons/quarnel-%1.png").arg(size), QSize(size, size));
    return icon;
}

namespace {
TEdition installed = TEdition::Simplified;
}

TEdition WindowEdition() { return installed; }

void InstallEdition(QApplication& app, TEdition edition)
{
    installed = edition;
    // Installing another edition replaces the texts of the one before.
    static QTranslator* qtTexts = nullptr;
    static QTranslator* qtMissing = nullptr;
    static QTranslator* ours = nullptr;
    for (QTranslator** translator : {&qtTexts, &qtMissing, &ours}) {
        if (*translator) {
            QApplication::removeTranslator(*translator);
            delete *translator;
            *translator = nullptr;
        }
    }
    const bool traditional = edition == TEdition::Traditional;
    // Qt's own texts (the Yes and No buttons) in the edition's script, where installed.
    qtTexts = new QTranslator(&app);
    if (qtTexts->load(traditional ? "qtbase_zh_TW" : "qtbase_zh_CN",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    // What Qt's translations leave in English (the file dialog's kinds of
    // entries): installed later, so asked first.
    qtMissing = new QTranslator(&app);
    if (qtMissing->load(traditional ? ":/i18n/qt_zh_Hant.qm" : ":/i18n/qt_zh_Hans.qm"))
        QApplication::installTranslator(qtMissing);
    // Texts Qt takes from the program's locale rather than a translation (the
    // kinds of files the file dialogs name from the system's file types) in
    // the edition's language. Dates and sizes there follow the system's own.
    QLocale::setDefault(traditional ? QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                                    : QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    if (traditional) {
        ours = new QTranslator(&app);
        if (ours->load(":/i18n/quarnel_zh_Hant.qm"))
            QApplication::installTranslator(ours);
    }
    QApplication::setFont(EditionFont(edition));
    if (!dynamic_cast<TStartupStyle*>(QApplication::style()))
        QApplication::setStyle(new TStartupStyle);
}
