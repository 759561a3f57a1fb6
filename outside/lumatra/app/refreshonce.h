// The window's refresh (the plug-ins' action states, the mouse mode's
// entry, every open dock, the plug-ins' new log lines), made once for the
// steps of one command, undo, redo or input event: each step asks for it,
// and a table of 10,000 peaks takes long to fill. While a RefreshOnce
// lives the asks wait, and the refresh is made once when the outermost
// goes.
#pragma once

#include <functional>

namespace lumatra {

class StateRefresh {
public:
    explicit StateRefresh(std::function<void()> refresh) : m_refresh(std::move(refresh)) {}

    // Refreshes now, or when the outermost RefreshOnce goes; an ask made
    // while the refresh runs is that refresh.
    void request();
    // Whether a RefreshOnce lives.
    bool held() const { return m_held > 0; }
    // A part's own refresh asked while held: the whole refresh waits.
    void wait() { m_waiting = true; }

private:
    friend class RefreshOnce;
    std::function<void()> m_refresh;
    int m_held = 0;
    bool m_waiting = false;
    bool m_running = false;
};

class RefreshOnce {
public:
    explicit RefreshOnce(StateRefresh& refresh);
    ~RefreshOnce();
    RefreshOnce(const RefreshOnce&) = delete;
    RefreshOnce& operator=(const RefreshOnce&) = delete;

private:
    StateRefresh& m_refresh;
};

}  // namespace lumatra
