#pragma once

#include "ui/Page.h"

class TItemPage : public TPage {
    Q_OBJECT
public:
    explicit TItemPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    // Selects the row of an item id in ItemList (quietly); no row when it has none.
    void SelectItem(int itemId);
};
