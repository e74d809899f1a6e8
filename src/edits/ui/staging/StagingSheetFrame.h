#pragma once

#include "design/M8Theme.h"
#include "edits/staging/EditStagingService.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QHBoxLayout;
class QVBoxLayout;

namespace quillo {

class LineText;
class EditManifestStore;
class M8GhostButton;
class M8PrimaryButton;
class M8TextField;
class ModelWorkers;

// The frame of the sheets that stage one sample for a card: a header bar on bg1 with the title,
// a rule, the scrolling form (spacing and padding 16), a rule, and a footer bar on bg1 with
// CANCEL at the leading edge and STAGE at the trailing one. The sheet paints bg0 itself. GUI
// thread.
struct StagingSheetFrame {
    using PaletteColour = QColor M8Theme::Palette::*;

    QHBoxLayout *header = nullptr; // holds the title; add beside it
    QVBoxLayout *form = nullptr;   // ends with a stretch: insert before it
    M8GhostButton *cancel = nullptr;
    M8PrimaryButton *stage = nullptr;

    // Lays the frame out on `sheet` (window-modal, at least 480 × 380, 520 wide).
    static StagingSheetFrame build(QDialog *sheet, const QString &title);
    // Adds `widget` at the end of the form, above its stretch.
    void addToForm(QWidget *widget) const;
    // "STAGING…" while staging, else "STAGE"; enabled unless disabled.
    void showStageButton(bool staging, bool disabled) const;

    // The current palette's colour.
    static QColor ink(PaletteColour colour);
    // Monospaced at the scaled `base` size, tracked by `tracking`.
    static std::function<QFont()> mono(double base, QFont::Weight weight, double tracking = 0);
    // The role's font in the type mode's design.
    static std::function<QFont()> themed(M8Theme::TextRole role, QFont::Weight weight);
    static LineText *line(const QString &text, std::function<QFont()> font, PaletteColour colour,
                          Qt::TextElideMode elide = Qt::ElideNone);
    // "NEW FILENAME", "FOLDER": bold, monospaced 9, tracked 1, in ink2.
    static LineText *sectionLabel(const QString &text);

    // Stages `request` on `workers`, whose owner outlives the sheet: the staging goes on after
    // `sheet` closes. While `sheet` exists, a success closes it and `finished` gets nothing; a
    // failure gives `finished` its text. GUI thread.
    static void runStaging(ModelWorkers &workers, std::shared_ptr<const EditManifestStore> store,
                           EditStagingService::Request request, QDialog *sheet,
                           std::function<void(const std::optional<QString> &failure)> finished);
    // Names the field's input and its frame by `name` (its label), whatever its prompt says.
    static void nameField(M8TextField *field, const QString &name);
    // Draws the name field's edge in err while `failing` answers true (repaint the field when
    // it changes).
    static void outlineWhenFailing(M8TextField *field, std::function<bool()> failing);
    // Opens `sheet` window-modal over its parent; it deletes itself when closed.
    static void present(QDialog *sheet);
    // The texts of the visible LineText and WrappedText children of `root`, in creation order.
    static QStringList visibleTexts(const QWidget *root);
};

} // namespace quillo
