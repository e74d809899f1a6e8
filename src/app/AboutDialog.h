#pragma once

class QWidget;

namespace quillo {

// "About Quillo": the mark, the version and "Licenses & Source", which opens the open-source
// notices.
void showAboutDialog(QWidget *parent);

} // namespace quillo
