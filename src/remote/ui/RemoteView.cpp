#include "remote/ui/RemoteView.h"

#include "remote/M8RemoteViewModel.h"

namespace quillo {

RemoteView::RemoteView(M8RemoteViewModel &remote, AppSettings &settings, KeyMapStore &keys,
                       KeyboardLayoutLabels &layoutLabels, QWidget *parent)
    : M8ScreenPlaceholder(QStringLiteral("REMOTE"), parent), m_remote(remote), m_settings(settings),
      m_keys(keys), m_layoutLabels(layoutLabels)
{
    connect(&remote, &M8RemoteViewModel::stateChanged, this, &RemoteView::refresh);
    refresh();
}

void RemoteView::refresh()
{
    using Kind = M8RemoteState::Kind;
    switch (m_remote.state().kind) {
    case Kind::noM8:
        setDetail(QStringLiteral("NO M8 CONNECTED"));
        break;
    case Kind::diskMode:
        setDetail(QStringLiteral("M8 IN DISK MODE"));
        break;
    case Kind::ready:
        setDetail(QStringLiteral("M8 READY"));
        break;
    case Kind::connecting:
        setDetail(QStringLiteral("CONNECTING…"));
        break;
    case Kind::live:
        setDetail(QStringLiteral("LIVE"));
        break;
    case Kind::portBusy:
        setDetail(QStringLiteral("PORT BUSY"));
        break;
    case Kind::portGone:
        setDetail(QStringLiteral("PORT GONE"));
        break;
    case Kind::lost:
        setDetail(QStringLiteral("CONNECTION LOST"));
        break;
    }
}

} // namespace quillo
