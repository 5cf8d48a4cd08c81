// Fuzzes the input-script reader and its replay: a script is refused with problems or
// loaded, and a loaded one replays frame by frame without a crash, within its day.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (eng::Log::SetStderrLevel(eng::LogLevel::Error), true);
    (void)quiet;
    eng::World world;
    eng::Problems problems;
    auto& script = world.Get<eng::InputScript>();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!script.Load(text, "fuzz.json", problems)) {
        if (problems.Empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (!(script.EndTime() <= 86400.0)) __builtin_trap();
    for (int i = 0; i < 30 && !script.Finished(); ++i) world.Frame(1.0f / 60.0f);
    return 0;
}
