/*
 * Shows a button that copies a file and, below it, what came of the last copy. A click hands the
 * node to the shared copy object, and nothing here stores the result: the object's change signal
 * runs refresh(), which reads the whole state again and sets titles, visibility and both text
 * lines. The constructor ends with refresh(), so a row made during or after a copy starts with the
 * right texts.
 */
#include "browse/ui/SaveACopyRow.h"

#include "browse/BrowseSaveCopy.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/WrappedText.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>

namespace quillo {

SaveACopyRow::SaveACopyRow(FileNode node, BrowseSaveCopy &copy, QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_copy(copy),
      m_save(new M8GhostButton({}, {}, M8ButtonSize::md)),
      m_reveal(new M8AccentButton({}, QStringLiteral("arrow.up.right"))),
      m_error(new M8AnnouncedLine<WrappedText>(
          new WrappedText({}, {[] {
                                   return Theme::current().m8Typography().font(
                                       M8Theme::TextRole::small, QFont::Normal);
                               },
                               [] { return Theme::current().m8Palette().err; }}))),
      m_saved(new M8AnnouncedLine<WrappedText>(
          new WrappedText({}, {[] {
                                   return Theme::current().m8Typography().font(
                                       M8Theme::TextRole::small, QFont::Normal);
                               },
                               [] { return Theme::current().m8Palette().ink2; }})))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The two buttons have different classes, so the casts give the braced list one element type.
    for (QWidget *button : {static_cast<QWidget *>(m_save), static_cast<QWidget *>(m_reveal)}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(button);
    }
    column->addWidget(m_saved);
    column->addWidget(m_error);
    // A copy saved before this row was made was told then.
    if (copy.lastCopyURL())
        m_saved->setAnnounced(false);

    connect(m_save, &M8GhostButton::clicked, this, [this] {
        // The row may go while the chooser runs (its preview made again).
        const QPointer<M8GhostButton> save = m_save;
        m_copy.saveCopy(m_node);
        // The chooser has closed: the keys go on from the button, also where the chooser left
        // them elsewhere (a window not given back its keys keeps the button for when it is).
        if (save && save->isVisible() && !save->hasFocus())
            KeyboardFocus::focus(*save, Qt::OtherFocusReason);
    });
    connect(m_reveal, &M8AccentButton::clicked, this, [this] { m_copy.revealLastCopy(); });
    // A change started elsewhere on the same copy object shows here too, because the row reads
    // shared state and not its own clicks.
    connect(&copy, &BrowseSaveCopy::copyStateChanged, this, &SaveACopyRow::refresh);
    refresh();
}

void SaveACopyRow::refresh()
{
    m_save->setTitle(m_copy.isSavingCopy() ? QStringLiteral("SAVING…")
                                           : QStringLiteral("SAVE A COPY…"));
    const std::optional<QString> &copy = m_copy.lastCopyURL();
    m_reveal->setVisible(copy.has_value());
    // Without a copy the title keeps its last text, which goes unseen because the button is
    // hidden.
    if (copy)
        m_reveal->setTitle(QStringLiteral("Reveal ") + QFileInfo(*copy).fileName());
    m_saved->showText(copy ? std::optional(savedText(*copy)) : std::nullopt);
    m_error->showText(m_copy.copyError());
}

// "/tmp/kick.wav" gives "Copy saved as /tmp/kick.wav."; the full stop belongs to the sentence, not
// to the path.
QString SaveACopyRow::savedText(const QString &path)
{
    return QStringLiteral("Copy saved as ") + QDir::toNativeSeparators(path) + u'.';
}

} // namespace quillo
