#pragma once

#include "editor/SampleExportController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFileDialog;

namespace quillo {

// The export's save dialog: WAV only, the suffix added by the dialog itself (so its replace
// question covers the final name), starting in the Desktop folder when there is one, else home.
class SampleExportChooser final : public SampleExportController::Chooser
{
public:
    explicit SampleExportChooser(QWidget *parent = nullptr) : m_parent(parent) {}

    std::optional<QString> chooseSavePath(const QString &title,
                                          const QString &defaultName) override;
    bool confirmReplace(const QString &path) override;

    // The dialog chooseSavePath() runs, not shown yet.
    static std::unique_ptr<QFileDialog> makeDialog(QWidget *parent, const QString &title,
                                                   const QString &defaultName);
    // The folder the dialog starts in.
    static QString startFolder();

private:
    QPointer<QWidget> m_parent;
};

} // namespace quillo
