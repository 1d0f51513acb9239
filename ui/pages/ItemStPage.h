#pragma once

#include "ui/Page.h"

class TItemStPage : public TPage {
    Q_OBJECT
public:
    explicit TItemStPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void SelectAttr(int attrId);  // the row of an attribute id 1..100 in ItemSList (quietly)
    // Rebuilds ItemSrcList: the named items that carry the selected attribute.
    void SelAAddChange();
};
