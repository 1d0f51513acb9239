#pragma once

#include "ui/Page.h"

class TJobPage : public TPage {
    Q_OBJECT
public:
    explicit TJobPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    // Selects the row of a job id in JobList (quietly); no row when it has none.
    void SelectJob(int jobId);
};
