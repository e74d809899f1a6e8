#pragma once

#include "app/OpenSourceNoticesSheet.h"

#include <QDialog>
#include <QPointer>

class QLabel;

namespace quillo {

class M8GhostButton;

// "About Quillo": the mark, the name, the version and "Licenses & Source", which opens the
// open-source notices over it. Its description reads the name and the version. GUI thread.
class AboutDialog : public QDialog
{
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QString versionText() const;
    M8GhostButton *licensesButton() const { return m_licenses; }
    // Opens the notices sheet (a fresh one each time) and returns it.
    OpenSourceNoticesSheet *openNotices();
    OpenSourceNoticesSheet *notices() const { return m_notices; }

private:
    void applyTheme();

    QLabel *m_name;
    QLabel *m_version;
    M8GhostButton *m_licenses;
    QPointer<OpenSourceNoticesSheet> m_notices;
};

// Shows the About dialog window-modal on `parent`; it deletes itself when closed.
void showAboutDialog(QWidget *parent);

} // namespace quillo
