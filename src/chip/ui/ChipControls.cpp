/*
 * Sets up the controls of one chip tune around a margin-free vertical layout owned by the widget.
 * The session is kept by reference, and new facts replace the old ones before refresh() is called,
 * never after.
 */
#include "chip/ui/ChipControls.h"

#include <QVBoxLayout>

namespace quillo {

ChipControls::ChipControls(FileNode node, BrowseSessionViewModel &session,
                           std::optional<BackupSet> backupSet,
                           BrowseSessionViewModel::OpenInEditor openInEditor, QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_session(session),
      m_backupSet(std::move(backupSet)), m_openInEditor(std::move(openInEditor))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

ChipControls::~ChipControls() = default;

void ChipControls::setFacts(std::optional<ChipTuneFacts> facts)
{
    m_facts = std::move(facts);
    refresh();
}

void ChipControls::refresh()
{}

} // namespace quillo
