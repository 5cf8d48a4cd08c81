// Named data assets and their asynchronous loading. An asset lives in
// content/resources/<name>.json as {"type": "PopupListSO", "fields": {...}}; a load
// started in one frame completes in a later one. Loaded assets are kept for the run.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/problems.hpp"
#include "engine/object/life.hpp"

namespace eng {

class World;

class DataAsset : public Object {
public:
    ~DataAsset() override = default;
    // Runs once the fields have been read.
    virtual void OnLoaded() {}
    // What the game needs of the asset beyond its file format (every popup the game opens
    // has a template), reported as problems of `file`: `eradash validate` runs it.
    virtual void Check(Problems&, const std::string& /*file*/) const {}
    const std::string& AssetName() const { return assetName_; }

private:
    friend class Resources;
    std::string assetName_;
};

class ResourceRequest {
public:
    bool IsDone() const { return done_; }
    // The asset, or nothing when it is missing or broken (reported in the log).
    std::shared_ptr<DataAsset> Asset() const { return asset_; }

private:
    friend class Resources;
    std::string name_;
    uint64_t startFrame_ = 0;
    bool done_ = false;
    std::shared_ptr<DataAsset> asset_;
};

class Resources {
public:
    explicit Resources(World& world) : world_(world) {}
    std::shared_ptr<ResourceRequest> LoadAsync(const std::string& name);
    // Loads at once (tools and tests).
    std::shared_ptr<DataAsset> LoadNow(const std::string& name, std::string* error = nullptr);
    void Process();  // completes the loads started in earlier frames

private:
    std::shared_ptr<DataAsset> Read(const std::string& name, std::string& error);
    World& world_;
    std::vector<std::shared_ptr<ResourceRequest>> pending_;
    std::map<std::string, std::shared_ptr<DataAsset>> loaded_;
    uint64_t generation_ = 0;
};

}  // namespace eng
