#pragma once

#include "design/components/M8ScreenPlaceholder.h"
#include "remote/M8FrameSource.h"
#include "remote/M8KeyEventFront.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class KeyMapStore;
class KeyboardLayoutLabels;
class M8RemoteViewModel;
class M8ScreenLayerView;

// The REMOTE tab's screen over the remote model, the settings, the key map and the keyboard
// layout's labels. Names the link's state; while the link is live it shows the model's framebuffer,
// as large as fits and centred on the M8's background colour, and plays the M8 with the keys it
// gets. GUI thread.
class RemoteView : public M8ScreenPlaceholder
{
    Q_OBJECT

public:
    RemoteView(M8RemoteViewModel &remote, AppSettings &settings, KeyMapStore &keys,
               KeyboardLayoutLabels &layoutLabels, QWidget *parent = nullptr);

    M8RemoteViewModel &remote() const { return m_remote; }
    M8ScreenLayerView &screenLayer() const { return *m_screenLayer; }
    // The framebuffer whose screen to show; none hides the screen.
    void setFramebuffer(std::shared_ptr<M8FrameSource> framebuffer);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void placeScreen();
    // True when the M8 took the key.
    bool playKey(QKeyEvent *event);

    M8RemoteViewModel &m_remote;
    AppSettings &m_settings;
    KeyMapStore &m_keys;
    KeyboardLayoutLabels &m_layoutLabels;
    M8ScreenLayerView *m_screenLayer;
    std::optional<std::uint32_t> m_background;
    M8KeyEventFront m_keyFront;
};

} // namespace quillo
