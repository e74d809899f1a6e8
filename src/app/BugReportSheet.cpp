#include "app/BugReportSheet.h"

namespace quillo {

BugReportSheet::BugReportSheet(const BugReportRequest &, BackupViewModel &, AppSettings &,
                               QWidget *parent)
    : QDialog(parent)
{}

} // namespace quillo
