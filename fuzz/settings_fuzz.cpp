// Fuzzes the stored-settings reader: whatever the stored text, opening it never crashes,
// and what the game then writes back reads again as the same values (a document that
// could not be read stays where it was, and a newer one is never written over).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/log/log.hpp"
#include "engine/prefs/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (eng::Log::SetStderrLevel(eng::LogLevel::Error), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto store = std::make_unique<eng::MemoryPrefsStore>();
    store->text = text;
    eng::MemoryPrefsStore* s = store.get();
    eng::Prefs prefs;
    prefs.Open(std::move(store));
    if (s->text && *s->text != text) __builtin_trap();  // opening never rewrites it
    prefs.SetInt("fuzz", 1);
    const bool saved = prefs.Save();
    if (prefs.ReadOnly()) {
        if (saved || s->writes != 0) __builtin_trap();
        return 0;
    }
    if (!saved || !s->text) __builtin_trap();
    // What was written reads back exactly, and writes back the same text.
    eng::Prefs again;
    auto copy = std::make_unique<eng::MemoryPrefsStore>();
    copy->text = s->text;
    again.Open(std::move(copy));
    if (again.Serialize() != prefs.Serialize()) __builtin_trap();
    return 0;
}
