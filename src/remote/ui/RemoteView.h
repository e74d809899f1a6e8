#pragma once

#include "design/components/M8ScreenPlaceholder.h"

namespace quillo {

class AppSettings;
class KeyMapStore;
class KeyboardLayoutLabels;
class M8RemoteViewModel;

// The REMOTE tab's screen over the remote model, the settings, the key map and the keyboard
// layout's labels. For now a placeholder that names the link's state. GUI thread.
class RemoteView : public M8ScreenPlaceholder
{
    Q_OBJECT

public:
    RemoteView(M8RemoteViewModel &remote, AppSettings &settings, KeyMapStore &keys,
               KeyboardLayoutLabels &layoutLabels, QWidget *parent = nullptr);

    M8RemoteViewModel &remote() const { return m_remote; }

private:
    void refresh();

    M8RemoteViewModel &m_remote;
    AppSettings &m_settings;
    KeyMapStore &m_keys;
    KeyboardLayoutLabels &m_layoutLabels;
};

} // namespace quillo
