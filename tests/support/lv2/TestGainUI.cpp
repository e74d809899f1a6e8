// An X11 interface for Test Gain: a window inside the host's parent that asks the host for its
// size, grows while the gain is above 2, sets the gain to 3 when clicked and asks to be closed
// when right-clicked.
#include <X11/Xlib.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Must match the index of the gain port in the plug-in, where connectStereo takes port 4 as its
// control port.
constexpr std::uint32_t kGainPort = 4;
constexpr int kSmallWidth = 200;
constexpr int kSmallHeight = 120;
constexpr int kLargeWidth = 320;
constexpr int kLargeHeight = 200;
// Above the 2.0 threshold in portEvent, so a click also makes the window grow once the host
// reports the new gain back.
constexpr float kClickedGain = 3.0f;

struct GainUI {
    Display *display = nullptr;
    Window window = 0;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    // Stays null when the host offers no resize feature; setSize then changes only the window
    // itself.
    const LV2UI_Resize *resize = nullptr;
    // The size last asked for. portEvent compares against it, so a stream of gain values on the
    // same side of the threshold causes no further resizing.
    bool large = false;
    bool closing = false;
};

void setSize(GainUI &ui, bool large)
{
    ui.large = large;
    const int width = large ? kLargeWidth : kSmallWidth;
    const int height = large ? kLargeHeight : kSmallHeight;
    XResizeWindow(ui.display, ui.window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    // Xlib buffers requests, so without the flush the new size could wait until idle next touches
    // the connection.
    XFlush(ui.display);
    if (ui.resize)
        ui.resize->ui_resize(ui.resize->handle, width, height);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor *, const char *, const char *,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget *widget, const LV2_Feature *const *features)
{
    void *parent = nullptr;
    const LV2UI_Resize *resize = nullptr;
    for (; features && *features; ++features) {
        if (std::strcmp((*features)->URI, LV2_UI__parent) == 0)
            parent = (*features)->data;
        else if (std::strcmp((*features)->URI, LV2_UI__resize) == 0)
            resize = static_cast<const LV2UI_Resize *>((*features)->data);
    }
    // Checked before the display is opened, so this early return has nothing to release.
    if (!parent)
        return nullptr;
    // A connection of the interface's own, apart from any the host has: its events arrive only
    // through idle, and cleanup closes it.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto *ui = new (std::nothrow) GainUI;
    if (!ui) {
        XCloseDisplay(display);
        return nullptr;
    }
    ui->display = display;
    ui->write = write;
    ui->controller = controller;
    ui->resize = resize;
    const int screen = DefaultScreen(display);
    // The parent feature carries the X window id in the pointer value itself, so it is converted
    // to an integer and never dereferenced.
    ui->window =
        XCreateSimpleWindow(display, static_cast<Window>(std::bit_cast<std::uintptr_t>(parent)), 0,
                            0, kSmallWidth, kSmallHeight, 0, BlackPixel(display, screen), 0x3060a0);
    XSelectInput(display, ui->window, ButtonPressMask);
    XMapWindow(display, ui->window);
    // The window already has the small size; this call is there to ask the host for it. Its flush
    // also sends the create and map requests above.
    setSize(*ui, false);
    *widget = std::bit_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window));
    return ui;
}

void cleanup(LV2UI_Handle handle)
{
    auto *ui = static_cast<GainUI *>(handle);
    XDestroyWindow(ui->display, ui->window);
    XCloseDisplay(ui->display);
    delete ui;
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void *buffer)
{
    auto *ui = static_cast<GainUI *>(handle);
    // Format 0 means a plain float control value, so the size check guards the copy below.
    if (port != kGainPort || format != 0 || size != sizeof(float))
        return;
    float gain = 0;
    std::memcpy(&gain, buffer, sizeof gain);
    // Acts only when the threshold is crossed: going from 1.5 to 2.0 does nothing, from 2.0 to 2.1
    // grows the window, and back to 2.0 shrinks it.
    if ((gain > 2.0f) != ui->large)
        setSize(*ui, gain > 2.0f);
}

int idle(LV2UI_Handle handle)
{
    auto *ui = static_cast<GainUI *>(handle);
    // XNextEvent blocks on an empty queue, so it is called only while XPending reports events;
    // idle thus returns promptly to the host's loop.
    while (XPending(ui->display) > 0) {
        XEvent event;
        XNextEvent(ui->display, &event);
        // The right button has to be tested first, since the branch below takes every other button
        // as a click.
        if (event.type == ButtonPress && event.xbutton.button == Button3)
            ui->closing = true;
        else if (event.type == ButtonPress)
            ui->write(ui->controller, kGainPort, sizeof(float), 0, &kClickedGain);
    }
    // Non-zero tells the host that the interface wants to close. The flag is never cleared, so
    // later calls repeat it; window and memory stay until cleanup.
    return ui->closing ? 1 : 0;
}

const void *extensionData(const char *uri)
{
    // Static because the host goes on using the pointer after this call has returned.
    static const LV2UI_Idle_Interface idleInterface{idle};
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

const LV2UI_Descriptor kGainUI = {"urn:quillo:test:gain#ui", instantiate, cleanup, portEvent,
                                  extensionData};

} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor *lv2ui_descriptor(std::uint32_t index)
{
    return index == 0 ? &kGainUI : nullptr;
}
