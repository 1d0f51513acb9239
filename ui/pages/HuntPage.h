#pragma once

#include "ui/Page.h"

class THuntPage : public TPage {
    Q_OBJECT
public:
    explicit THuntPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
};
