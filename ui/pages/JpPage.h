#pragma once

#include "ui/Page.h"

class TJpPage : public TPage {
    Q_OBJECT
public:
    explicit TJpPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void SelectRow(int row);  // a row of JpList (quietly)
};
