#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillo {

// One of the closed list of things a key can trigger: app commands, the browse and restore
// screens' list keys and the sample editor's commands. The cases keep a fixed order that every
// search over actions walks; the id is the stable stored name. A plain value, any thread.
class AppAction
{
public:
    enum Case : quint8 {
        backUpCard,
        ejectCards,
        refreshCards,
        showBackup,
        showRestore,
        showBrowse,
        showRemote,
        showSettings,
        openSettings,
        setupNext,
        remoteConnect,
        browseSearch,
        browseUp,
        browseDown,
        browseLeave,
        browseEnter,
        browseOpen,
        browsePlay,
        browseStop,
        pendingPrevious,
        pendingNext,
        restoreClose,
        pageTrim,
        pageSlice,
        pageLoop,
        pageFX,
        pageOutput,
        playStop,
        restartSlice,
        listPrevious,
        listNext,
        previousSlice,
        nextSlice,
        playResult,
        escape,
        deleteSlice,
        reverseSlice,
        reverseSample,
        zoomIn,
        zoomOut,
        zoomReset,
        undo,
        redo,
        addMarker,
        trimStart,
        trimEnd,
        toggleNormalize,
        toggleLoopPreview,
        zoomToSlice,
        zoomToTouched,
        toggleSnap,
        toggleLearn,
        toggleClick,
        selectNextSlice,
        selectPreviousSlice,
        jumpToStart,
        jumpToEnd,
        fullScreen,
        export_, // "editor.export"; `export` is a C++ keyword
        stage,
        showMainWindow,
        browseAddToSet,
        browseShowInFinder,
    };
    static constexpr int kCount = 63;

    constexpr AppAction(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    // The case whose id equals `id` exactly (case-sensitive); nothing for any other text.
    static std::optional<AppAction> fromId(QStringView id);
    // The 63 cases in table order.
    static const QList<AppAction> &allCases();
    // The actions the editor's key lookup considers, in case order (35).
    static const QList<AppAction> &editorKeyActions();

    QString id() const;
    QString title() const;
    // Only these 34 actions can carry a user's own key.
    bool isCustomizable() const;
    bool isUndoRedo() const { return m_case == undo || m_case == redo; }

    // JSON: the id string; decoding any other value gives nothing.
    QJsonValue toJson() const { return id(); }
    static std::optional<AppAction> fromJson(const QJsonValue &value);

private:
    Case m_case;
};

inline size_t qHash(AppAction action, size_t seed = 0)
{
    return ::qHash(static_cast<int>(AppAction::Case(action)), seed);
}

} // namespace quillo
