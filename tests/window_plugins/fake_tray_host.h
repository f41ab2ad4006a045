#pragma once

#include <xcb/xcb.h>

#include <QByteArray>

#include <cstdlib>

// A system tray on the X display, as a panel's notification area is to the freedesktop system
// tray protocol: it owns the selection "_NET_SYSTEM_TRAY_S<screen>" and announces itself with a
// MANAGER message to the root window. It embeds no icon (docking requests are left unanswered),
// which is enough for the tray to be seen as there. stop() ends it: the selection's window goes,
// as when the panel ends. Its own X connection; main thread.
class FakeTrayHost
{
public:
    FakeTrayHost() = default;
    FakeTrayHost(const FakeTrayHost &) = delete;
    FakeTrayHost &operator=(const FakeTrayHost &) = delete;
    ~FakeTrayHost() { stop(); }

    bool start()
    {
        if (_connection)
            return true;
        int screenNumber = 0;
        _connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(_connection)) {
            xcb_disconnect(_connection);
            _connection = nullptr;
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t root = screens.data->root;
        _window = xcb_generate_id(_connection);
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
        const xcb_atom_t selection =
            atom(QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
        xcb_set_selection_owner(_connection, _window, selection, XCB_CURRENT_TIME);

        xcb_client_message_event_t manager = {};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = _window;
        xcb_send_event(_connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&manager));
        // A round trip: the selection is owned once this returns.
        free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
        return true;
    }

    void stop()
    {
        if (!_connection)
            return;
        xcb_destroy_window(_connection, _window);
        xcb_flush(_connection);
        xcb_disconnect(_connection);
        _connection = nullptr;
    }

private:
    xcb_atom_t atom(const QByteArray &name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            _connection, xcb_intern_atom(_connection, 0, uint16_t(name.size()), name.constData()),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    xcb_connection_t *_connection = nullptr;
    xcb_window_t _window = 0;
};
