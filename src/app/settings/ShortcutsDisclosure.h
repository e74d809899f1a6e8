#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace quillo {

// The groups of the shortcuts page the user opened while not searching. The application makes
// one for the whole run and hands it to every settings view, so the groups stay open when the
// page is built again; nothing of it is saved. GUI thread.
class ShortcutsDisclosure : public QObject
{
    Q_OBJECT

public:
    // Every group closed.
    explicit ShortcutsDisclosure(QObject *parent = nullptr);

    const QSet<QString> &expanded() const { return m_expanded; }
    void setExpanded(const QSet<QString> &expanded);

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_expanded;
};

} // namespace quillo
