#include "engine/prefs/prefs.hpp"

#include <fcntl.h>
#include <unistd.h>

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

namespace eng {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::optional<std::string> FilePrefsStore::Read(std::string& error) {
    std::error_code ec;
    if (!fs::exists(path_, ec)) return std::nullopt;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        error = "read failed";
        return std::nullopt;
    }
    return ss.str();
}

namespace {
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
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::string tmp = path_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::string("cannot create ") + tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        error = std::string("cannot write ") + tmp + ": " + std::strerror(savedErrno);
        ::unlink(tmp.c_str());
        return false;
    }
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

std::string FilePrefsStore::MoveAside() {
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::string target = path_ + ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path_, target, ec);
    if (ec) return "(could not move: " + ec.message() + ")";
    return target;
}

Prefs::Prefs() : store_(std::make_unique<MemoryPrefsStore>()) {}

void Prefs::Open(std::unique_ptr<PrefsStore> store) {
    store_ = std::move(store);
    values_.clear();
    dirty_ = false;
    std::string error;
    auto text = store_->Read(error);
    if (!text) {
        if (!error.empty())
            Log::Warning("Stored settings at " + store_->Describe() + " could not be read (" +
                         error + "); starting with no settings.");
        return;
    }
    if (!Parse(*text, error)) {
        values_.clear();
        std::string where = store_->MoveAside();
        Log::Warning("Stored settings at " + store_->Describe() + " are unreadable (" + error +
                     "); moved aside to " + where + "; starting with no settings.");
    }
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
    static const uint32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = c < 0x80           ? 0
                       : (c >> 5) == 0x6  ? 1
                       : (c >> 4) == 0xE  ? 2
                       : (c >> 3) == 0x1E ? 3
                                          : 4;
        if (extra == 4 || s.size() - i <= extra) return false;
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
void Prefs::DeleteAll() {
    if (!values_.empty()) {
        dirty_ = true;
        heldUntilChange_ = false;
    }
    values_.clear();
}

std::string Prefs::Serialize() const {
    json ints = json::object(), floats = json::object(), strings = json::object();
    for (const auto& [k, v] : values_) {
        if (auto* i = std::get_if<int>(&v))
            ints[k] = *i;
        else if (auto* f = std::get_if<float>(&v))
            floats[k] = *f;
        else
            strings[k] = std::get<std::string>(v);
    }
    json doc = {{"version", 1}, {"ints", ints}, {"floats", floats}, {"strings", strings}};
    return doc.dump(2) + "\n";
}

bool Prefs::Parse(const std::string& text, std::string& error) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!doc.is_object() || !doc.contains("version")) {
        error = "not a settings document";
        return false;
    }
    std::map<std::string, Value> values;
    auto section = [&](const char* name) -> const json* {
        auto it = doc.find(name);
        if (it == doc.end()) return nullptr;
        return &*it;
    };
    if (auto* s = section("ints")) {
        if (!s->is_object()) return error = "\"ints\" is not an object", false;
        for (auto& [k, v] : s->items()) {
            if (!v.is_number_integer()) return error = "int \"" + k + "\" is not an integer", false;
            // Unsigned values above INT64_MAX would wrap to negative ones as int64_t.
            bool tooBig =
                v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX);
            auto n = v.get<int64_t>();
            if (tooBig || n < INT32_MIN || n > INT32_MAX)
                return error = "int \"" + k + "\" is out of range", false;
            values[k] = static_cast<int>(n);
        }
    }
    if (auto* s = section("floats")) {
        if (!s->is_object()) return error = "\"floats\" is not an object", false;
        for (auto& [k, v] : s->items()) {
            if (!v.is_number() || std::abs(v.get<double>()) > FLT_MAX)
                return error = "float \"" + k + "\" is not a number", false;
            values[k] = static_cast<float>(v.get<double>());
        }
    }
    if (auto* s = section("strings")) {
        if (!s->is_object()) return error = "\"strings\" is not an object", false;
        for (auto& [k, v] : s->items()) {
            if (!v.is_string()) return error = "string \"" + k + "\" is not a string", false;
            values[k] = v.get<std::string>();
        }
    }
    values_ = std::move(values);
    return true;
}

bool Prefs::Save() {
    if (!dirty_) return true;
    std::string error;
    if (!store_->Write(Serialize(), error)) {
        if (!warnedWrite_)
            Log::Warning("Could not store settings: " + error + "; keeping them in memory.");
        warnedWrite_ = true;
        heldUntilChange_ = true;
        return false;
    }
    warnedWrite_ = false;
    heldUntilChange_ = false;
    dirty_ = false;
    return true;
}

}  // namespace eng
