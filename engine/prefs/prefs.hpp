// Stored settings: ints, floats and strings under string keys, read back exactly.
// Values change in memory at once and are written to the store at the end of the frame
// in which they changed (and on Save), so a crash loses at most that frame.
//
// What is stored is outside input and is never thrown away:
//   - a value that cannot be read (a string where an int belongs) drops that key only,
//     with one warning naming it; the other keys load;
//   - a document that cannot be read at all is moved aside under a name of its own and
//     the last good copy (the store's backup) is loaded instead, when there is one;
//   - a document of a newer format version is left untouched: the game plays from memory;
//   - sections this version does not know are written back as they were.
#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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
    // Moves unreadable settings out of the way, to a name no earlier move used; returns
    // where they went, or nothing when they could not be moved (then nothing may be
    // written over them).
    virtual std::optional<std::string> MoveAside() = 0;
    virtual std::string Describe() const = 0;
    // The copy of the last stored text known to be good, for when the main one is
    // unreadable; nothing when the store keeps none.
    virtual std::optional<std::string> ReadBackup() { return std::nullopt; }
    virtual std::string DescribeBackup() const { return ""; }
    // What is stored now is good: a store with a backup keeps it as such before the next
    // write replaces it.
    virtual void MarkGood(bool) {}
};

// settings.json in a folder, written crash-safe: a temporary file, flushed to disk,
// then renamed over the old one. Before a good file is replaced it is linked as
// settings.json.bak. Only a regular file whose real path lies in the folder is read: a
// FIFO, a device or a link elsewhere is refused (and moved aside like any unreadable file).
class FilePrefsStore : public PrefsStore {
public:
    static constexpr size_t MAX_BYTES = 4u << 20;
    explicit FilePrefsStore(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Read(std::string& error) override;
    bool Write(const std::string& text, std::string& error) override;
    std::optional<std::string> MoveAside() override;
    std::string Describe() const override { return path_; }
    std::optional<std::string> ReadBackup() override;
    std::string DescribeBackup() const override { return BackupPath(); }
    void MarkGood(bool good) override { good_ = good; }
    const std::string& Path() const { return path_; }
    std::string BackupPath() const { return path_ + ".bak"; }

private:
    std::optional<std::string> ReadInside(const std::string& path, std::string& error) const;
    std::string path_;
    bool good_ = false;
};

class MemoryPrefsStore : public PrefsStore {
public:
    std::optional<std::string> Read(std::string&) override { return text; }
    bool Write(const std::string& t, std::string&) override {
        text = t;
        ++writes;
        return true;
    }
    std::optional<std::string> MoveAside() override {
        aside = text;
        text.reset();
        return std::string("(memory)");
    }
    std::string Describe() const override { return "memory"; }
    std::optional<std::string> text, aside;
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
    bool WriteDue() const { return dirty_ && !heldUntilChange_ && !readOnly_; }
    // The stored document must not be written over (a newer version, or an unreadable one
    // that could not be moved aside): values change in memory only.
    bool ReadOnly() const { return readOnly_; }
    // Writes now if anything changed since the last write; false when the write failed
    // (the values stay in memory and the write is tried again on the next change).
    bool Save();

    static constexpr int VERSION = 1;
    std::string Serialize() const;
    // Parses stored text; false when it is not a settings document. A value that cannot
    // be read is left out and described in `dropped` ("int \"Money\" is not an integer").
    bool Parse(const std::string& text, std::string& error,
               std::vector<std::string>* dropped = nullptr);
    // The version the parsed document says it has.
    int ParsedVersion() const { return parsedVersion_; }

private:
    using Value = std::variant<int, float, std::string>;
    void Set(const std::string& key, Value v);
    // Parses and takes stored text; false when it is not a settings document.
    bool Take(const std::string& text, const std::string& where, std::string& error);
    std::map<std::string, Value> values_;
    nlohmann::ordered_json unknown_ = nlohmann::ordered_json::object();  // sections kept as read
    int parsedVersion_ = VERSION;
    bool readOnly_ = false;
    std::unique_ptr<PrefsStore> store_;
    bool dirty_ = false;
    bool warnedWrite_ = false;
    bool heldUntilChange_ = false;
};

}  // namespace eng
