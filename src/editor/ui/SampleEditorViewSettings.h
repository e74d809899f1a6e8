#pragma once

#include <QString>

class QSettings;

namespace quillo {

// The editor's own view settings, read and written straight through the user defaults, so
// every editor sees the same values. Absent keys read as their defaults, which are never
// written. GUI thread.
class SampleEditorViewSettings
{
public:
    static inline const QString kControlsHeight = QStringLiteral("m8EditorControlsHeight");
    static inline const QString kClickVolume = QStringLiteral("m8EditorClickVolume");
    static inline const QString kSnapToZero = QStringLiteral("m8EditorSnapToZero");
    static inline const QString kSliceList = QStringLiteral("m8EditorSliceList");
    static inline const QString kSliceListAudition = QStringLiteral("m8EditorSliceListAudition");
    static inline const QString kLoopGrid = QStringLiteral("m8EditorLoopGrid");
    static inline const QString kGridSwitch = QStringLiteral("m8EditorGridSwitch");
    static inline const QString kGridIntensity = QStringLiteral("m8EditorGridIntensity");
    static inline const QString kDitherOnExport = QStringLiteral("ditherOnExport");

    explicit SampleEditorViewSettings(QSettings &defaults) : m_defaults(defaults) {}

    double controlsHeightPreference() const;
    void setControlsHeightPreference(double height);
    double clickVolume() const;
    void setClickVolume(double volume);
    bool snapToZero() const;
    void setSnapToZero(bool on);
    bool showSliceList() const;
    void setShowSliceList(bool on);
    bool sliceListAudition() const;
    void setSliceListAudition(bool on);
    int loopGridSetting() const;
    void setLoopGridSetting(int value);
    int gridSwitchSetting() const;
    void setGridSwitchSetting(int value);
    double gridContrast() const;
    void setGridContrast(double value);
    bool ditherOnExport() const;
    void setDitherOnExport(bool on);

private:
    QSettings &m_defaults;
};

} // namespace quillo
