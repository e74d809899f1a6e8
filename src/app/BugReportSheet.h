#pragma once

#include "app/BugReportController.h"

#include <QDialog>

namespace quillo {

class AppSettings;
class BackupViewModel;

// The problem-report sheet for one request, window-modal on the main window.
class BugReportSheet : public QDialog
{
    Q_OBJECT

public:
    BugReportSheet(const BugReportRequest &request, BackupViewModel &backup, AppSettings &settings,
                   QWidget *parent = nullptr);
};

} // namespace quillo
