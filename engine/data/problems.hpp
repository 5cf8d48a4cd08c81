// Problems found in a data file, each reported as `file: json/path: message`.
#pragma once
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
    void Add(std::string file, std::string path, std::string message) {
        list_.push_back({std::move(file), std::move(path), std::move(message)});
    }
    void Append(const Problems& o) { list_.insert(list_.end(), o.list_.begin(), o.list_.end()); }
    bool Empty() const { return list_.empty(); }
    size_t Size() const { return list_.size(); }
    const std::vector<Problem>& List() const { return list_; }
    std::string Report() const {
        std::string out;
        for (const auto& p : list_) out += p.ToString() + "\n";
        return out;
    }

private:
    std::vector<Problem> list_;
};

}  // namespace eng
