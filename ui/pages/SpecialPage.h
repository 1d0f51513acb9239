#pragma once

#include "ui/Page.h"

class TSpecialPage : public TPage {
    Q_OBJECT
public:
    explicit TSpecialPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
};
