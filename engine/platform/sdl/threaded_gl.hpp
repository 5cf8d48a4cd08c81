#pragma once
#include <cstdlib>

namespace eng {

// Mesa's GL drivers can do their share of every GL call on a thread of their own (its
// "glthread"): the main thread then only queues the calls. On the software rasteriser this
// more than halves the main thread's frame. Other drivers ignore the setting, and a
// player's own mesa_glthread, true or false, is kept. Mesa reports on stderr any option
// taken from the environment; while the window and its context are made, that notice is
// kept quiet for the setting the game made itself (MESA_DEBUG is put back afterwards).
class ThreadedGlRequest {
public:
    ThreadedGlRequest() {
        if (std::getenv("mesa_glthread")) return;
        setenv("mesa_glthread", "true", 0);
        if (!std::getenv("MESA_DEBUG")) {
            setenv("MESA_DEBUG", "silent", 0);
            quieted_ = true;
        }
    }
    ~ThreadedGlRequest() { Done(); }
    ThreadedGlRequest(const ThreadedGlRequest&) = delete;
    ThreadedGlRequest& operator=(const ThreadedGlRequest&) = delete;
    // The context exists: the driver has read its options.
    void Done() {
        if (quieted_) unsetenv("MESA_DEBUG");
        quieted_ = false;
    }

private:
    bool quieted_ = false;
};

}  // namespace eng
