#pragma once

#include "app/ThirdPartyNotices.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace quillo {

class M8AccentButton;
class M8GhostButton;
class M8IconButton;
class M8Label;
class LineText;
template <class Line> class M8AnnouncedLine;

// The open-source notices: the list of components with their licences and the files this build
// lacks, and a reader for one licence. Only reads files. Each sheet opens on the list. GUI
// thread.
class OpenSourceNoticesSheet : public QDialog
{
    Q_OBJECT

public:
    // The notices folder and the component table of ThirdPartyNotices unless given.
    explicit OpenSourceNoticesSheet(QWidget *parent = nullptr);
    OpenSourceNoticesSheet(std::optional<QString> root,
                           QList<ThirdPartyNotices::Component> components,
                           QWidget *parent = nullptr);

    // The text the reader shows for a licence file: its UTF-8 text, or the could-not-read line.
    static QString licenseText(const QUrl &file);
    // "Missing from this build: " and the last path component of each file; empty for none.
    static QString missingLine(const QStringList &missing);
    // The address without its scheme ("example.org/licenses").
    static QString addressTitle(const QString &address);

    // The entry being read; nothing on the list.
    const std::optional<ThirdPartyNotices::Entry> &reading() const { return m_reading; }
    void showList();
    void read(const ThirdPartyNotices::Entry &entry);

    // Reveals a file in the file manager, running `unavailable` when nothing could open it;
    // revealInFolder by default.
    std::function<void(const QString &path, std::function<void()> unavailable)> reveal;
    // Opens the licence page; QDesktopServices by default.
    std::function<bool(const QUrl &)> openUrl;
    // The licence page address; the build's unless set. Empty disables its button.
    void setLicensePage(const QString &address);

    QString headerTitle() const;
    bool backButtonShown() const;
    // The card of each entry, in order (the list state).
    QList<QWidget *> cards() const { return m_cards; }
    QPlainTextEdit *reader() const { return m_reader; }
    M8AccentButton *licensePageButton() const { return m_pageButton; }
    // "No file manager could open <path>." while the last reveal found none; empty otherwise.
    QString revealFailureText() const;

protected:
    void showEvent(QShowEvent *event) override;
    // Tab follows the reading order.
    bool focusNextPrevChild(bool next) override;

private:
    void buildList();
    QWidget *makeCard(const ThirdPartyNotices::Entry &entry);
    void applyTheme();
    void revealFile(const QString &path);

    std::optional<QString> m_root;
    QList<ThirdPartyNotices::Component> m_components;
    std::optional<ThirdPartyNotices::Entry> m_reading;
    QString m_licensePage;
    M8IconButton *m_back;
    M8Label *m_title;
    M8GhostButton *m_done;
    QStackedWidget *m_middle;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QPlainTextEdit *m_reader;
    M8AccentButton *m_pageButton;
    QLabel *m_makerNotice;
    QLabel *m_trademark;
    M8AnnouncedLine<LineText> *m_revealFailure;
    QList<QWidget *> m_cards;
};

} // namespace quillo
