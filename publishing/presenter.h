#pragma once
// Where a window of publishing finds the widget that shows it: the front end installs a
// presenter per window kind; without one the window answers on its own. The slot is set
// and read under a lock, so a publishing run on a worker thread may ask for its window
// while the front end (or a test) installs presenters.

#include <functional>
#include <mutex>

namespace bw::publish {

template<typename Window>
class PresenterSlot
{
public:
    using Presenter = std::function<int(Window &)>;

    void set(Presenter presenter)
    {
        std::lock_guard lock(m_mutex);
        m_presenter = std::move(presenter);
    }
    Presenter get() const
    {
        std::lock_guard lock(m_mutex);
        return m_presenter;
    }

private:
    mutable std::mutex m_mutex;
    Presenter m_presenter;
};

} // namespace bw::publish
