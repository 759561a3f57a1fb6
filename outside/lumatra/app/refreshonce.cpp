/*
 * Counts nested RefreshOnce guards on a StateRefresh; asks made while held only mark it waiting,
 * and the last guard to go runs the refresh once.
 */
#include "refreshonce.h"

namespace lumatra {

void StateRefresh::request()
{
    if (m_held > 0) {
        m_waiting = true;
        return;
    }
    if (m_running)
        return;
    m_running = true;
    m_refresh();
    m_running = false;
}

RefreshOnce::RefreshOnce(StateRefresh& refresh) : m_refresh(refresh)
{
    ++m_refresh.m_held;
}

RefreshOnce::~RefreshOnce()
{
    if (--m_refresh.m_held == 0 && m_refresh.m_waiting) {
        m_refresh.m_waiting = false;
        m_refresh.request();
    }
}

}  // namespace lumatra
