#pragma once

#include "audio/EffectCatalog.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QScrollArea;
class QSettings;

namespace quillo {

class M8SearchField;
class M8DangerButton;

// The chooser of an effect slot's LV2 plug-in: a search field over a list of the installed
// effects, favourites first and the rest grouped by maker, or a flat list of search hits. The
// arrow keys, Return, Enter and Escape work from the search field. It calls its select or remove
// action and then asks to be dismissed; the owner closes the popup around it. Favourites are
// kept under "m8EditorEffectFavorites" in the given settings. GUI thread.
class PluginBrowser : public QWidget
{
    Q_OBJECT

public:
    using Entry = EffectCatalog::Entry;
    static constexpr QSize kSize{340, 440};
    static inline const QString kFavoritesKey = QStringLiteral("m8EditorEffectFavorites");
    static inline const QString kReading = QStringLiteral("READING PLUGINS\u2026");
    static inline const QString kNoneInstalled = QStringLiteral("NO LV2 EFFECTS INSTALLED");
    static inline const QString kNoMatch = QStringLiteral("NO PLUGIN MATCHES");

    struct Row {
        enum class Kind { heading, maker, plugin };
        Kind kind = Kind::heading;
        QString title; // the heading's title or the maker's name
        int count = 0; // maker
        bool open = false;
        Entry entry; // plugin
        QString context;
        bool showsMaker = false;

        QString id() const;
        bool selectable() const { return kind != Kind::heading; }
    };
    struct MakerGroup {
        QString maker;
        std::vector<const Entry *> entries; // into the catalogue given
    };

    // Runs of neighbours with the same maker name (exact comparison), in catalogue order.
    static std::vector<MakerGroup> makerGroups(const std::vector<Entry> &catalog);
    // The stored ids: split at line feeds, empty pieces dropped.
    static QStringList favorites(const QString &raw);
    // `raw` with `id` removed (its first occurrence) or appended, joined by line feeds.
    static QString toggledFavorite(const QString &raw, const QString &id);
    // The list for `query`: search hits (favourites first) when the query holds more than
    // spaces and tabs, else the favourites under headings and every maker, open ones followed
    // by their plug-ins.
    static std::vector<Row> rows(const std::vector<Entry> &catalog, const QString &query,
                                 const QStringList &favorites, const std::set<QString> &expanded);
    static std::optional<QString> firstSelectableID(const std::vector<Row> &rows);
    // The highlight one selectable row up (step < 1) or down from `highlighted`; held at both
    // ends; from nothing (or a row not listed) the last row going up, else the first.
    static std::optional<QString> movedHighlight(const std::vector<Row> &rows,
                                                 const std::optional<QString> &highlighted,
                                                 int step);
    // What stands in place of an empty list: reading while no catalogue was read, none
    // installed when a finished read found nothing, else no match.
    static QString emptyText(bool catalogEmpty, bool catalogLoaded);

    explicit PluginBrowser(QSettings &defaults, QWidget *parent = nullptr);
    ~PluginBrowser() override;

    // The catalogue may change while the browser shows: rows and keys follow the newest.
    void setCatalog(std::vector<Entry> catalog, bool loaded);
    const std::vector<Entry> &catalog() const { return m_catalog; }
    // The id of the slot's plug-in, marked in the list.
    void setCurrent(std::optional<QString> current);
    const std::optional<QString> &current() const { return m_current; }
    void setOnSelect(std::function<void(const Entry &)> onSelect);
    // Given: the browser offers REMOVE; nullptr: it does not.
    void setOnRemove(std::function<void()> onRemove);
    bool offersRemove() const { return static_cast<bool>(m_onRemove); }

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    const std::set<QString> &expanded() const { return m_expanded; }
    const std::optional<QString> &highlighted() const { return m_highlighted; }
    QStringList favoriteIDs() const;
    std::vector<Row> rows() const;
    // The text shown in place of an empty list; empty while rows show.
    QString emptyText() const;

    void choose(const Entry &entry);
    void remove();
    void toggleFavorite(const Entry &entry);
    void toggleMaker(const QString &maker);
    void moveHighlight(int step);
    void activateHighlight();
    // A key press of the focused search field: true when the browser used it.
    bool handleKey(int key);

    M8SearchField *searchField() const { return m_search; }
    M8DangerButton *removeButton() const { return m_removeButton; }
    // The painted rows.
    QWidget *list() const;
    // The row under `point` of the list widget, and whether it is on the row's star.
    struct Hit {
        int row = -1;
        bool star = false;
    };
    Hit hitAt(const QPoint &point) const;
    QRect rowRect(int row) const;

Q_SIGNALS:
    // Chosen, removed or Escape on an empty search: the owner closes the browser.
    void dismissRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class ListView;
    friend class ListView;

    void setHighlighted(std::optional<QString> id);
    void rowsChanged();

    QSettings &m_defaults;
    std::vector<Entry> m_catalog;
    bool m_loaded = false;
    std::optional<QString> m_current;
    std::function<void(const Entry &)> m_onSelect;
    std::function<void()> m_onRemove;
    QString m_query;
    std::set<QString> m_expanded;
    std::optional<QString> m_highlighted;
    std::vector<Row> m_shown; // the rows drawn now

    M8SearchField *m_search;
    QScrollArea *m_scroller;
    ListView *m_list;
    QWidget *m_footer;
    M8DangerButton *m_removeButton;
};

} // namespace quillo
