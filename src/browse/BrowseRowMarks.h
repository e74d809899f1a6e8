#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillo {

// The three marks of the browse tab's file rows: the keyboard cursor, the selection and the
// file playing. The session owns one and keeps it in step with its own fields, so rows follow
// these marks without observing the whole session. Each signal carries the old and the new URL
// so a list repaints just those two rows. GUI thread.
class BrowseRowMarks : public QObject
{
    Q_OBJECT

public:
    using URL = std::optional<QString>;

    explicit BrowseRowMarks(QObject *parent = nullptr);

    const URL &cursorID() const { return m_cursorID; }
    const URL &selectedID() const { return m_selectedID; }
    const URL &playingURL() const { return m_playingURL; }

    // Each setter publishes only a change.
    void setCursorID(const URL &url);
    void setSelectedID(const URL &url);
    void setPlayingURL(const URL &url);

    // The row at `url` carries the cursor or the selection; playing takes no part.
    bool isMarked(const QString &url) const;

Q_SIGNALS:
    void cursorIDChanged(const std::optional<QString> &from, const std::optional<QString> &to);
    void selectedIDChanged(const std::optional<QString> &from, const std::optional<QString> &to);
    void playingURLChanged(const std::optional<QString> &from, const std::optional<QString> &to);

private:
    URL m_cursorID;
    URL m_selectedID;
    URL m_playingURL;
};

} // namespace quillo
