/*
 * Keeps typed settings in a sorted map and turns them into JSON text and back, over a store that
 * holds only text. Opening a store reads its text and parses it into the map; if that fails, the
 * text is moved aside and the store's backup is parsed instead. Changes mark the map dirty, and
 * saving serializes the whole map and hands it to the store. The two halves share a good mark: the
 * settings side sets it after a clean load or a write, and the file store consults it before
 * replacing its file, to decide whether the old one becomes the backup.
 */
#include "engine/prefs/prefs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log/log.hpp"
#include "engine/resources/regular_file.hpp"

namespace eng {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::optional<std::string> FilePrefsStore::ReadInside(const std::string& file,
                                                      std::string& error) const {
    std::error_code ec;
    // Looks at the link itself, not its target, so a dangling link counts as present and goes on
    // to the checks below instead of passing for settings not stored yet.
    auto st = fs::symlink_status(file, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    // The settings of this folder, not a file that a link leads to elsewhere.
    fs::path real = fs::canonical(file, ec);
    fs::path folder = fs::canonical(
        fs::path(file).parent_path().empty() ? fs::path(".") : fs::path(file).parent_path(), ec);
    if (ec) {
        error = "a link that leads nowhere";
        return std::nullopt;
    }
    // Both sides are fully resolved, so a data folder that is itself reached through a link still
    // matches, and so does a link to another file in the same folder.
    if (real.parent_path() != folder) {
        error = "a link to a file outside the data folder";
        return std::nullopt;
    }
    std::string why;
    auto text = ReadRegularFile(real.string(), MAX_BYTES, why);
    if (!text) error = why.empty() ? "it vanished while being read" : "the file " + why;
    return text;
}

std::optional<std::string> FilePrefsStore::Read(std::string& error) {
    return ReadInside(path_, error);
}

// The reason for a failure is dropped: to Open, a missing backup and a refused one both mean there
// is no copy to load.
std::optional<std::string> FilePrefsStore::ReadBackup() {
    std::string error;
    return ReadInside(BackupPath(), error);
}

namespace {
// write() may take only part of the text, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. On failure errno is left for the caller to report.
bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool FilePrefsStore::Write(const std::string& text, std::string& error) {
    std::error_code ec;
    fs::path path(path_);
    // The result is not looked at here: if the folder is still missing, the open below fails and
    // reports the reason.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::string tmp = path_ + ".tmp";
    // O_TRUNC clears what an interrupted write may have left under this name. Mode 0600 gives a
    // newly created file to its owner alone, and the rename carries that mode to the settings
    // file.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::string("cannot create ") + tmp + ": " + std::strerror(errno);
        return false;
    }
    // The data must reach the disk before the rename below; otherwise a crash could leave the new
    // name on a file with missing contents.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // close() may change errno, so the reason is kept before it.
    int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        error = std::string("cannot write ") + tmp + ": " + std::strerror(savedErrno);
        ::unlink(tmp.c_str());
        return false;
    }
    // The good file about to be replaced stays as the backup: linked under a temporary
    // name, then renamed over the old backup, so a backup is always whole.
    if (good_) {
        // link() fails on a name that exists, so a leftover of an earlier attempt is removed
        // first.
        std::string bakTmp = BackupPath() + ".tmp";
        ::unlink(bakTmp.c_str());
        // A failure here does not stop the write; the earlier backup, if any, just stays. That is
        // also the case after MoveAside, when there is no main file left to link.
        if (::link(path_.c_str(), bakTmp.c_str()) == 0 &&
            ::rename(bakTmp.c_str(), BackupPath().c_str()) != 0)
            ::unlink(bakTmp.c_str());
    }
    // Until this succeeds the old settings are untouched. The backup is a second name for the old
    // file, so replacing the main name leaves its contents there.
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        error = std::string("cannot replace ") + path_ + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Gives the file a name made of the time in seconds, adding a number when that is taken: base,
// then base-2, base-3 and so on up to base-1000. When none can be used it returns nothing, and
// Open then goes read-only.
std::optional<std::string> FilePrefsStore::MoveAside() {
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    const std::string base = path_ + ".corrupt-" + std::to_string(stamp);
    // link() never replaces an existing name, so two moves in one second keep both files.
    for (int n = 1; n <= 1000; ++n) {
        std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        if (::link(path_.c_str(), target.c_str()) == 0) {
            ::unlink(path_.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: rename, having checked the name is free.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        if (::rename(path_.c_str(), target.c_str()) == 0) return target;
        return std::nullopt;
    }
    return std::nullopt;
}

// Starts on a memory store, so values can be set and saved before Open is called.
Prefs::Prefs() : store_(std::make_unique<MemoryPrefsStore>()) {}

// Drops all values and state of the previous store, unsaved changes included, so call Save first
// if they matter.
void Prefs::Open(std::unique_ptr<PrefsStore> store) {
    store_ = std::move(store);
    values_.clear();
    unknown_ = json::object();
    parsedVersion_ = VERSION;
    dirty_ = false;
    readOnly_ = false;
    heldUntilChange_ = false;
    warnedWrite_ = false;
    std::string error;
    auto text = store_->Read(error);
    // Nothing stored and no error is a first run: the settings stay empty, clean and writable.
    if (!text && error.empty()) return;  // nothing stored yet
    if (text && Take(*text, store_->Describe(), error)) return;

    // Unreadable: keep it under another name, then fall back to the last good copy.
    std::string problem = text ? "are unreadable (" : "could not be read (";
    // The move comes before the backup is loaded, because the next write goes to the main name and
    // would replace the unreadable text.
    auto where = store_->MoveAside();
    if (!where) {
        readOnly_ = true;
        Log::Warning("Stored settings at " + store_->Describe() + " " + problem + error +
                     ") and could not be moved aside; they are left as they are and the "
                     "game plays from memory this time.");
        return;
    }
    std::string backupError;
    if (auto backup = store_->ReadBackup();
        backup && Take(*backup, store_->DescribeBackup(), backupError)) {
        dirty_ = true;  // written back as the main settings at the end of the frame
        Log::Warning("Stored settings at " + store_->Describe() + " " + problem + error +
                     "); moved aside to " + *where + "; loaded the last good copy " +
                     store_->DescribeBackup() + ".");
        return;
    }
    values_.clear();
    unknown_ = json::object();
    readOnly_ = false;
    Log::Warning("Stored settings at " + store_->Describe() + " " + problem + error +
                 "); moved aside to " + *where + "; starting with no settings.");
}

// Parse changes the members only on success, so a false return leaves them as they were and Open
// can try the backup next.
bool Prefs::Take(const std::string& text, const std::string& where, std::string& error) {
    std::vector<std::string> dropped;
    if (!Parse(text, error, &dropped)) return false;
    for (const auto& d : dropped)
        Log::Warning("Stored settings at " + where + ": " + d + "; that setting is left out.");
    // The values that were understood stay loaded and can be read; only writing is blocked.
    if (parsedVersion_ > VERSION) {
        readOnly_ = true;
        Log::Warning("Stored settings at " + where + " are of a newer version (" +
                     std::to_string(parsedVersion_) +
                     ") than this game writes; they are left as they are and the game plays "
                     "from memory.");
    }
    // If some values were dropped, this document is not marked good, so the next write does not
    // put it over an earlier backup that may still hold them.
    store_->MarkGood(dropped.empty() && !readOnly_);
    return true;
}

int Prefs::GetInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return def;
}
float Prefs::GetFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    // Kinds are not converted: after SetInt(k, 3), GetFloat(k, 1) gives 1.
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return def;
}
std::string Prefs::GetString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return def;
}

namespace {
// JSON text holds only UTF-8; anything else would make the whole file unwritable.
bool IsUtf8(const std::string& s) {
    // The smallest code point that needs 0, 1, 2 or 3 continuation bytes. A smaller one is an
    // overlong form and is refused: C0 80 decodes to 0, below 0x80.
    static const uint32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Counts the continuation bytes announced by the lead byte; 4 marks a byte that cannot
        // start a character.
        size_t extra = c < 0x80           ? 0
                       : (c >> 5) == 0x6  ? 1
                       : (c >> 4) == 0xE  ? 2
                       : (c >> 3) == 0x1E ? 3
                                          : 4;
        if (extra == 4 || s.size() - i <= extra) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes.
        // For E2 82 AC, extra is 2 and cp goes from 0x2 to 0x82 to 0x20AC.
        uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (cp < MIN_FOR_LENGTH[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

void Prefs::Set(const std::string& key, Value v) {
    // A value that cannot be stored and read back exactly is refused, so that one bad
    // write can never make the stored file unreadable.
    const auto* f = std::get_if<float>(&v);
    const auto* str = std::get_if<std::string>(&v);
    if (!IsUtf8(key) || (str && !IsUtf8(*str)) || (f && !std::isfinite(*f))) {
        Log::Warning("Stored setting \"" + (IsUtf8(key) ? key : std::string("?")) +
                     "\" not changed: the value cannot be stored.");
        return;
    }
    auto it = values_.find(key);
    // Setting the same value again causes no write. The comparison includes the kind, so int 1 and
    // float 1 differ, and a key holds one kind at a time.
    if (it != values_.end() && it->second == v) return;
    values_[key] = std::move(v);
    dirty_ = true;
    heldUntilChange_ = false;
}
void Prefs::SetInt(const std::string& key, int value) { Set(key, value); }
void Prefs::SetFloat(const std::string& key, float value) { Set(key, value); }
void Prefs::SetString(const std::string& key, const std::string& value) { Set(key, value); }
void Prefs::DeleteKey(const std::string& key) {
    if (values_.erase(key)) {
        dirty_ = true;
        heldUntilChange_ = false;
    }
}
// Sections kept in unknown_ are not settings of this version; they stay and are still written
// back.
void Prefs::DeleteAll() {
    if (!values_.empty()) {
        dirty_ = true;
        heldUntilChange_ = false;
    }
    values_.clear();
}

std::string Prefs::Serialize() const {
    // The values are kept sorted by key, so each section takes them at its end: an ordered
    // object's own insert looks for the key first, a scan of the section per key. The
    // sections are then moved into the document, not copied.
    json ints = json::object(), floats = json::object(), strings = json::object();
    auto& intsIn = ints.get_ref<json::object_t&>();
    auto& floatsIn = floats.get_ref<json::object_t&>();
    auto& stringsIn = strings.get_ref<json::object_t&>();
    for (const auto& [k, v] : values_) {
        if (auto* i = std::get_if<int>(&v))
            intsIn.emplace_back(k, *i);
        else if (auto* f = std::get_if<float>(&v))
            floatsIn.emplace_back(k, *f);
        else
            stringsIn.emplace_back(k, std::get<std::string>(v));
    }
    json doc = json::object();
    auto& sections = doc.get_ref<json::object_t&>();
    // Room for the four known sections and the unknown ones, so adding them does not move those
    // already in place.
    sections.reserve(4 + unknown_.size());
    sections.emplace_back("version", VERSION);
    sections.emplace_back("ints", std::move(ints));
    sections.emplace_back("floats", std::move(floats));
    sections.emplace_back("strings", std::move(strings));
    // Parse keeps the four known names out of unknown_, so this appends and cannot overwrite a
    // section built above.
    for (const auto& [k, v] : unknown_.items()) doc[k] = v;
    // dump() throws on strings that are not UTF-8, which is why Set refuses them.
    std::string text = doc.dump(2);
    text += '\n';
    return text;
}

// Builds everything in locals and moves it into the members at the end, so a rejected document
// changes nothing.
bool Prefs::Parse(const std::string& text, std::string& error,
                  std::vector<std::string>* droppedOut) {
    // The last argument turns exceptions off: bad text gives a discarded value instead.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!doc.is_object() || !doc.contains("version")) {
        error = "not a settings document";
        return false;
    }
    const json& version = doc["version"];
    // Only an unsigned number above VERSION counts as newer; a version of any other form is read
    // as the current one. Huge numbers are capped at INT32_MAX, which is still newer.
    int parsedVersion = VERSION;
    if (version.is_number_unsigned() && version.get<uint64_t>() > static_cast<uint64_t>(VERSION))
        parsedVersion = static_cast<int>(
            std::min<uint64_t>(version.get<uint64_t>(), static_cast<uint64_t>(INT32_MAX)));
    std::vector<std::string> dropped;
    std::map<std::string, Value> values;
    json unknown = json::object();
    // Runs `read` on each entry of one section; it stores the value and returns an empty string,
    // or returns why the entry is dropped. A missing section is fine, and one that is not an
    // object is dropped whole with a single message.
    auto section = [&](const char* name, const char* kind, auto read) {
        auto it = doc.find(name);
        if (it == doc.end()) return;
        if (!it->is_object()) {
            dropped.push_back(std::string("\"") + name + "\" is not an object");
            return;
        }
        for (auto& [k, v] : it->items()) {
            std::string why = read(k, v);
            if (!why.empty()) dropped.push_back(std::string(kind) + " \"" + k + "\" " + why);
        }
    };
    section("ints", "int", [&](const std::string& k, const json& v) -> std::string {
        if (!v.is_number_integer()) return "is not an integer";
        // Unsigned values above INT64_MAX would wrap to negative ones as int64_t.
        bool tooBig =
            v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX);
        auto n = v.get<int64_t>();
        if (tooBig || n < INT32_MIN || n > INT32_MAX) return "is out of range";
        // The sections share one map, so a key found in several takes its value from the last one
        // read: strings over floats over ints.
        values[k] = static_cast<int>(n);
        return "";
    });
    section("floats", "float", [&](const std::string& k, const json& v) -> std::string {
        if (!v.is_number() || std::abs(v.get<double>()) > FLT_MAX) return "is not a number";
        // A double holds every float exactly, so narrowing returns the value that was set: 0.1f is
        // written as 0.10000000149011612 and comes back as 0.1f.
        values[k] = static_cast<float>(v.get<double>());
        return "";
    });
    section("strings", "string", [&](const std::string& k, const json& v) -> std::string {
        if (!v.is_string()) return "is not a string";
        values[k] = v.get<std::string>();
        return "";
    });
    for (auto& [k, v] : doc.items())
        if (k != "version" && k != "ints" && k != "floats" && k != "strings") unknown[k] = v;
    values_ = std::move(values);
    unknown_ = std::move(unknown);
    parsedVersion_ = parsedVersion;
    if (droppedOut) *droppedOut = std::move(dropped);
    return true;
}

bool Prefs::Save() {
    // Tested before readOnly_, so saving with no changes succeeds even on a read-only document.
    if (!dirty_) return true;
    if (readOnly_) return false;  // said once when the settings were opened
    std::string error;
    if (!store_->Write(Serialize(), error)) {
        if (!warnedWrite_)
            Log::Warning("Could not store settings: " + error + "; keeping them in memory.");
        // One warning per run of failures: the flag is cleared by the next successful write.
        // dirty_ stays set, so the values are still due once a change lifts the hold.
        warnedWrite_ = true;
        heldUntilChange_ = true;
        return false;
    }
    warnedWrite_ = false;
    heldUntilChange_ = false;
    dirty_ = false;
    // The stored text is now what Serialize produced, so the next write may keep it as the backup,
    // even if the document first loaded had values dropped.
    store_->MarkGood(true);
    return true;
}

}  // namespace eng
