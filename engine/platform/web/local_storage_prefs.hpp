// Stored settings in the browser: the whole settings document as one localStorage value
// under "eradash.settings". When the browser refuses storage (private mode, blocked
// site data), the game plays on from memory and says so once.
#pragma once
#include <string>

#include "engine/prefs/prefs.hpp"

namespace eng {

class LocalStoragePrefsStore : public PrefsStore {
public:
    static constexpr const char* KEY = "eradash.settings";

    LocalStoragePrefsStore();
    std::optional<std::string> Read(std::string& error) override;
    // A full quota fails the write (the settings stay in memory and are written again
    // on the next change); with no storage at all the text is kept in memory only.
    bool Write(const std::string& text, std::string& error) override;
    // Copies the unreadable document to a key of its own ("eradash.settings.unreadable-
    // <ms>"), and only then removes it; when the copy cannot be made (a full quota) the
    // document stays where it is and nothing is written over it.
    std::optional<std::string> MoveAside() override;
    std::string Describe() const override;
    bool Available() const { return available_; }

private:
    bool available_ = false;
    std::optional<std::string> memory_;
};

}  // namespace eng
