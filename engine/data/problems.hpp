// Problems found in a data file, each reported as `file: json/path: message`.
//
// A hostile or badly broken file could report millions of problems (a million bad list
// entries); only the first MAX_PER_FILE of each file are kept, followed by one line
// "file: /: ... and N more problems". Size() still counts every problem reported.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace eng {

struct Problem {
    std::string file;
    std::string path;
    std::string message;
    std::string ToString() const {
        return file + ": " + (path.empty() ? "/" : path) + ": " + message;
    }
};

class Problems {
public:
    static constexpr size_t MAX_PER_FILE = 100;

    void Add(std::string file, std::string path, std::string message) {
        ++total_;
        Tally& t = perFile_[file];
        if (t.kept < MAX_PER_FILE) {
            ++t.kept;
            list_.push_back({std::move(file), std::move(path), std::move(message)});
            return;
        }
        AddMore(t, file, 1);
    }
    void Append(const Problems& o) {
        std::vector<bool> summary(o.list_.size(), false);
        for (const auto& [file, t] : o.perFile_)
            if (t.more) summary[t.summary] = true;
        for (size_t i = 0; i < o.list_.size(); ++i)
            if (!summary[i]) Add(o.list_[i].file, o.list_[i].path, o.list_[i].message);
        for (const auto& [file, t] : o.perFile_)
            if (t.more) {
                total_ += t.more;
                AddMore(perFile_[file], file, t.more);
            }
    }
    bool Empty() const { return total_ == 0; }
    // Every problem reported, also those beyond the ones kept.
    size_t Size() const { return total_; }
    // The problems kept, with one "... and N more problems" line per file that had more.
    const std::vector<Problem>& List() const { return list_; }
    std::string Report() const {
        std::string out;
        for (const auto& p : list_) out += p.ToString() + "\n";
        return out;
    }

private:
    struct Tally {
        size_t kept = 0;
        size_t more = 0;
        size_t summary = 0;  // index in list_ of the "... and N more" line, once there is one
    };
    void AddMore(Tally& t, const std::string& file, size_t n) {
        if (t.more == 0) {
            t.summary = list_.size();
            list_.push_back({file, "", ""});
        }
        t.more += n;
        list_[t.summary].message =
            "... and " + std::to_string(t.more) + " more problem" + (t.more == 1 ? "" : "s");
    }

    std::vector<Problem> list_;
    std::map<std::string, Tally> perFile_;
    size_t total_ = 0;
};

}  // namespace eng
