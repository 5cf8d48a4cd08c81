// A display for tests that open windows: the DISPLAY already set, or a private Xvfb
// server started for the test and stopped with it.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace eng::test {

class PrivateDisplay {
public:
    // Returns true with nothing started when DISPLAY is already set and not empty; pid_ then stays
    // -1, so the destructor leaves that display alone. On false, why holds the reason.
    bool Start(std::string& why) {
        if (const char* d = std::getenv("DISPLAY"); d && *d) return true;
        int fds[2];
        if (pipe(fds) != 0) {
            why = "no pipe";
            return false;
        }
        pid_ = fork();
        if (pid_ < 0) {
            close(fds[0]);
            close(fds[1]);
            why = "cannot start Xvfb";
            return false;
        }
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            // The write end of the pipe survives exec under the same number, and Xvfb writes the
            // display number it picked there, ended by a newline.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Without this close the parent would hold the pipe open itself, and a child that failed
        // to exec would show up only after the ten-second poll instead of as end of file.
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            why = "Xvfb is not installed or did not start";
            return false;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            unsetenv("DISPLAY");
        }
    }

private:
    pid_t pid_ = -1;
};

}  // namespace eng::test
