// Stored settings: ints, floats and strings under string keys, read back exactly.
// Values change in memory at once and are written to the store at the end of the frame
// in which they changed (and on Save), so a crash loses at most that frame.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace eng {

// Where the settings text lives: a file, the browser's storage, or nowhere.
class PrefsStore {
public:
    virtual ~PrefsStore() = default;
    // The stored text, or nothing when there is none yet. On a read failure, returns
    // nothing and sets `error`.
    virtual std::optional<std::string> Read(std::string& error) = 0;
    // Writes all of `text` or nothing; false (with `error`) when it could not.
    virtual bool Write(const std::string& text, std::string& error) = 0;
    // Moves unreadable settings out of the way; returns where they went.
    virtual std::string MoveAside() = 0;
    virtual std::string Describe() const = 0;
};

// settings.json in a folder, written crash-safe: a temporary file, flushed to disk,
// then renamed over the old one.
class FilePrefsStore : public PrefsStore {
public:
    explicit FilePrefsStore(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Read(std::string& error) override;
    bool Write(const std::string& text, std::string& error) override;
    std::string MoveAside() override;
    std::string Describe() const override { return path_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class MemoryPrefsStore : public PrefsStore {
public:
    std::optional<std::string> Read(std::string&) override { return text; }
    bool Write(const std::string& t, std::string&) override {
        text = t;
        ++writes;
        return true;
    }
    std::string MoveAside() override {
        text.reset();
        return "(memory)";
    }
    std::string Describe() const override { return "memory"; }
    std::optional<std::string> text;
    int writes = 0;
};

class Prefs {
public:
    Prefs();
    // Replaces the store and loads what it holds.
    void Open(std::unique_ptr<PrefsStore> store);
    PrefsStore* Store() const { return store_.get(); }

    bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
    // A key of another type reads as the default.
    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    bool Dirty() const { return dirty_; }
    // Something to write, and the last write did not fail on these same values: after a
    // failure (a full quota) the end-of-frame write waits for the next change, so a store
    // that refuses is not asked again every frame. Save() always tries.
    bool WriteDue() const { return dirty_ && !heldUntilChange_; }
    // Writes now if anything changed since the last write; false when the write failed
    // (the values stay in memory and the write is tried again on the next change).
    bool Save();

    std::string Serialize() const;
    // Parses stored text; false when it is not a settings document.
    bool Parse(const std::string& text, std::string& error);

private:
    using Value = std::variant<int, float, std::string>;
    void Set(const std::string& key, Value v);
    std::map<std::string, Value> values_;
    std::unique_ptr<PrefsStore> store_;
    bool dirty_ = false;
    bool warnedWrite_ = false;
    bool heldUntilChange_ = false;
};

}  // namespace eng
