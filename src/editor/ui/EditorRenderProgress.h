#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace quillo {

class M8Label;
class M8ProgressBar;
class RenderProgressFeed;

// The offline render's progress as the footer shows it: 0 … 1 in hundredths, none while no
// render runs. Fed from the render's progress feed (any thread), updated on the GUI thread
// only when the shown value changes. One per editor sheet.
class EditorRenderProgress : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~EditorRenderProgress() override;

    std::optional<double> fraction() const { return m_fraction; }
    // What a reported value shows: clamped to 0 … 1 and rounded to hundredths.
    static std::optional<double> quantised(std::optional<double> value);
    // Follows `feed` from now on (replacing an earlier feed). The feed outlives this object or
    // calls detach() first.
    void attach(RenderProgressFeed &feed);
    void detach();
    // A value from the feed; any thread.
    void receive(std::optional<double> value);

Q_SIGNALS:
    void fractionChanged();

private:
    void setFraction(std::optional<double> fraction);

    std::optional<double> m_fraction;
    RenderProgressFeed *m_feed = nullptr;
    int m_subscription = 0;
};

// The footer's status: "Rendering", a bar and the percentage while a render runs, else the
// status content. GUI thread.
class EditorRenderProgressLine : public QWidget
{
public:
    EditorRenderProgressLine(EditorRenderProgress &progress, QWidget *status,
                             QWidget *parent = nullptr);

    bool showsProgress() const;
    QString percentText() const;

private:
    void refresh();

    QPointer<EditorRenderProgress> m_progress;
    QWidget *m_status;
    QWidget *m_rendering;
    M8ProgressBar *m_bar;
    QLabel *m_percent;
};

} // namespace quillo
