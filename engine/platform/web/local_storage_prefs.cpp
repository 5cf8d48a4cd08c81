/*
 * Keeps one text in the browser's localStorage: small JavaScript functions turn exceptions into
 * return codes, and the C++ methods turn those codes into results and error texts. The constructor
 * probes storage once, and its answer decides for the object's whole life whether the methods use
 * localStorage or `memory_`. Strings coming from JavaScript are malloc'd there and freed on the
 * C++ side.
 */
#include "engine/platform/web/local_storage_prefs.hpp"

#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdlib>

#include "engine/log/log.hpp"

namespace eng {

namespace {

// Every call guards against the browser throwing: reaching localStorage at all throws
// when site data is blocked, setItem throws when the quota is full.

// clang-format off
// 1 when storage can be read and written, else 0 with the reason in *reason (malloc'd).
EM_JS(int, eradash_storage_probe, (char** reason), {
    var why = "";
    try {
        var s = window.localStorage;
        if (s) {
            s.getItem("eradash.settings");
            return 1;
        }
        why = "localStorage is missing";
    } catch (e) {
        why = String((e && e.name) || e);
    }
    var n = lengthBytesUTF8(why) + 1;
    var p = _malloc(n);
    stringToUTF8(why, p, n);
    HEAPU32[reason >> 2] = p;
    return 0;
});

// The stored text (malloc'd), or 0 when there is none. *failed is set when reading threw.
EM_JS(char*, eradash_storage_get, (const char* key, int* failed), {
    HEAP32[failed >> 2] = 0;
    try {
        var v = window.localStorage.getItem(UTF8ToString(key));
        // A missing key gives null, while a stored empty text still returns a pointer, so the
        // caller can tell the two apart.
        if (v === null) return 0;
        // Sized in UTF-8 bytes, not JavaScript characters: "é" has length 1 but takes 2 bytes plus
        // the terminator, so n is 3.
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
    } catch (e) {
        HEAP32[failed >> 2] = 1;
        return 0;
    }
});

// 0 on success, else 1 (quota) or 2 (anything else).
EM_JS(int, eradash_storage_set, (const char* key, const char* value), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 0;
    } catch (e) {
        var name = (e && e.name) || "";
        return (name === "QuotaExceededError" || name === "NS_ERROR_DOM_QUOTA_REACHED") ? 1 : 2;
    }
});

EM_JS(void, eradash_storage_remove, (const char* key), {
    try {
        window.localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
});
// clang-format on

std::string TakeString(char* p) {
    // Takes ownership of `p`: the text is copied before the free, and null gives an empty string.
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

}  // namespace

LocalStoragePrefsStore::LocalStoragePrefsStore() {
    char* reason = nullptr;
    available_ = eradash_storage_probe(&reason) != 0;
    if (!available_)
        Log::Warning("The browser does not allow stored settings (" + TakeString(reason) +
                     "); playing on from memory: progress is not kept after this page closes.");
}

std::optional<std::string> LocalStoragePrefsStore::Read(std::string& error) {
    if (!available_) return memory_;
    int failed = 0;
    char* text = eradash_storage_get(KEY, &failed);
    // The flag is checked before the pointer, because a read that threw returns null as well.
    if (failed) {
        error = "localStorage refused the read";
        return std::nullopt;
    }
    // Nothing is stored: `error` stays untouched, which sets this case apart from a refused read.
    if (!text) return std::nullopt;
    return TakeString(text);
}

bool LocalStoragePrefsStore::Write(const std::string& text, std::string& error) {
    if (!available_) {
        memory_ = text;
        return true;
    }
    switch (eradash_storage_set(KEY, text.c_str())) {
        case 0:
            return true;
        case 1:
            error = "the browser's storage is full";
            return false;
        default:
            error = "localStorage refused the write";
            return false;
    }
}

std::optional<std::string> LocalStoragePrefsStore::MoveAside() {
    if (!available_) {
        // With the memory copy cleared, the next Read returns no value, as after a real move.
        memory_.reset();
        return std::string("(memory)");
    }
    std::string error;
    auto text = Read(error);
    if (!text) return std::nullopt;  // it cannot even be read: leave it alone
    const std::string base = std::string(KEY) + ".unreadable-" +
                             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
    // Looks for an unused key: two moves within the same millisecond get base and then base-2,
    // with base-100 the last one tried.
    for (int n = 1; n <= 100; ++n) {
        std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        int taken = 0;
        if (char* there = eradash_storage_get(target.c_str(), &taken)) {
            std::free(there);
            continue;
        }
        // `taken` is set only when the look-up threw, so the key may be in use; giving up here, or
        // after a failed copy, leaves the original in place.
        if (taken || eradash_storage_set(target.c_str(), text->c_str()) != 0) return std::nullopt;
        eradash_storage_remove(KEY);
        return target;
    }
    return std::nullopt;
}

std::string LocalStoragePrefsStore::Describe() const {
    return available_ ? std::string("localStorage \"") + KEY + "\"" : "memory (no browser storage)";
}

}  // namespace eng
