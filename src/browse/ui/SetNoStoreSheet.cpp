/*
 * Lays out one fixed message over a Close button, whose click is only passed on as closeChosen()
 * for the owner to act on.
 */
#include "browse/ui/SetNoStoreSheet.h"

#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "edits/ui/staging/StagingSheetFrame.h"

#include <QBoxLayout>

namespace quillo {

SetNoStoreSheet::SetNoStoreSheet(QWidget *parent)
    : SetSheetDialog(std::nullopt, 0, parent),
      m_close(new M8GhostButton(QStringLiteral("Close"), {}, M8ButtonSize::md))
{
    using Frame = StagingSheetFrame;
    bodyLayout()->addWidget(Frame::line(kMessage,
                                        Frame::themed(M8Theme::TextRole::small, QFont::Bold),
                                        &M8Theme::Palette::ink1),
                            0, Qt::AlignHCenter);
    bodyLayout()->addWidget(m_close, 0, Qt::AlignHCenter);
    // Ties the sheet to its layout's size hint, so it fits the message and button and cannot be
    // resized by hand.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_close, &M8GhostButton::clicked, this, &SetNoStoreSheet::closeChosen);
}

} // namespace quillo
