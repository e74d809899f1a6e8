#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace quillo {

// The groups of the shortcuts page the user opened while not searching. One object for the
// whole run, so the groups stay open when the page is built again; nothing of it is saved.
// GUI thread.
class ShortcutsDisclosure : public QObject
{
    Q_OBJECT

public:
    // Made on first use (after the application exists), with every group closed.
    static ShortcutsDisclosure &shared();

    explicit ShortcutsDisclosure(QObject *parent = nullptr);

    const QSet<QString> &expanded() const { return m_expanded; }
    void setExpanded(const QSet<QString> &expanded);

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_expanded;
};

} // namespace quillo
