// A test that cannot run because a tool is missing (a display server, a font) skips on a
// developer's machine and fails under CI (CI=true), naming the install step, so a
// machine that lacks the tool can never pass unseen. Use in a test body or SetUp.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace eng::test {

inline bool MissingToolFails() {
    const char* ci = std::getenv("CI");
    if (!ci) return false;
    std::string_view v(ci);
    return v == "true" || v == "TRUE" || v == "True" || v == "1";
}

}  // namespace eng::test

// `why`: what is missing; `install`: the step that brings it.
#define ERADASH_MISSING_TOOL(why, install)                                                \
    do {                                                                                  \
        if (::eng::test::MissingToolFails())                                              \
            GTEST_FAIL() << (why) << "; CI=true, so a missing tool fails: " << (install); \
        else                                                                              \
            GTEST_SKIP() << (why) << " (" << (install) << ")";                            \
    } while (0)

// The install steps the tests name.
#define ERADASH_INSTALL_XVFB "sudo apt-get install -y xvfb xauth (or scripts/deps --install)"
#define ERADASH_INSTALL_FONT "sudo apt-get install -y fonts-dejavu-core (or scripts/deps --install)"
