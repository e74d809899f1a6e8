#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace quillo {

class M8LEDToggle;
class M8OptionPressReset;

// One processing section laid out like a rack module: a rounded box (bg0, border1 line inside
// its edge) with a header — the title in small capitals, or the section's on/off switch that
// carries the title, and an optional accessory pushed to the right — above the section's
// controls, side by side at their own sizes. The card is as wide as its widest row and as tall
// as it is made, keeping its rows at the top (a rack makes all its cards as tall as the
// tallest). GUI thread.
class M8ModuleCard : public QWidget
{
public:
    static constexpr double kRadius = 6;
    static constexpr int kPadding = 6;
    static constexpr int kRowSpacing = 4;
    static constexpr int kHeaderSpacing = 8;
    static constexpr int kContentSpacing = 4;
    static constexpr double kTitleTracking = 1;

    // The header text: `title` upper-cased.
    static QString displayedTitle(const QString &title) { return title.toUpper(); }

    explicit M8ModuleCard(const QString &title, QWidget *parent = nullptr);
    ~M8ModuleCard() override;

    QString title() const { return m_title; }

    // Shows the section's on/off switch in place of the title text: an LED toggle labelled
    // with the title, 32 high, bare, with this state, help and MIDI id. The owner follows its
    // toggled() signal. It gets the Alt-click reset, which runs the reset action.
    M8LEDToggle *showSwitch(bool isOn, const std::optional<QString> &help = {},
                            const std::optional<QString> &midiID = {});
    // Another widget as the switch (the card takes it); nullptr goes back to the title text.
    void setSwitch(QWidget *toggle);
    QWidget *switchWidget() const { return m_switch; }
    // Run by an Alt-click (or middle-click) on the switch; none does nothing.
    void setOnReset(std::function<void()> onReset) { m_onReset = std::move(onReset); }

    // Shown at the right end of the header; the card takes it (and deletes a previous one).
    void setAccessory(QWidget *accessory);
    QWidget *accessory() const { return m_accessory; }

    // The section's controls, left to right, at their own sizes, aligned at their tops. The
    // card takes them.
    void addContent(QWidget *item);
    QList<QWidget *> contents() const;

    // The header's title text (hidden while a switch is shown).
    QWidget *titleWidget() const { return m_titleText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    std::function<void()> m_onReset;
    QWidget *m_titleText = nullptr;
    QPointer<QWidget> m_switch;
    QPointer<QWidget> m_accessory;
    QHBoxLayout *m_header = nullptr;
    QHBoxLayout *m_body = nullptr;
    QList<QPointer<QWidget>> m_contents;
};

} // namespace quillo
