/*
 * Loads named data assets from JSON and keeps the good ones by name. LoadAsync only queues a
 * request stamped with the current frame; Process hands it to LoadNow in a later frame, which
 * tries the cache and then Read. Read creates the object through the type registry and fills its
 * fields, gathering problems on the way. A failed load isn't cached, so asking again reads the
 * file again.
 */
#include "engine/resources/resources.hpp"

#include "engine/data/builder.hpp"
#include "engine/data/codec.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"

namespace eng {

std::shared_ptr<ResourceRequest> Resources::LoadAsync(const std::string& name) {
    auto r = std::make_shared<ResourceRequest>();
    r->name_ = name;
    r->startFrame_ = world_.time.frameCount;
    pending_.push_back(r);
    return r;
}

void Resources::Process() {
    if (pending_.empty()) return;
    // The queue is moved out first, so a request made while an asset loads (from its OnLoaded,
    // say) lands in the emptied pending_ and doesn't disturb this loop.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& r : pending) {
        if (r->startFrame_ >= world_.time.frameCount) {
            pending_.push_back(r);
            continue;
        }
        std::string error;
        r->asset_ = LoadNow(r->name_, &error);
        if (!r->asset_) Log::Error("resource \"" + r->name_ + "\" could not be loaded: " + error);
        // Set on failure too, so that code waiting on IsDone ends its wait and finds a null Asset.
        r->done_ = true;
    }
}

std::shared_ptr<DataAsset> Resources::LoadNow(const std::string& name, std::string* errorOut) {
    // Stale also brings generation_ up to the store's, so the cache is cleared once after an
    // invalidation. Assets still held through a shared_ptr elsewhere live on.
    if (world_.content.Stale(generation_)) loaded_.clear();
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
    std::string error;
    auto asset = Read(name, error);
    if (asset) loaded_[name] = asset;
    if (errorOut) *errorOut = error;
    return asset;
}

std::shared_ptr<DataAsset> Resources::Read(const std::string& name, std::string& error) {
    std::string rel = "resources/" + name + ".json";
    if (!ContentStore::IsSafeRelative(rel)) {
        error = "not a resource name";
        return nullptr;
    }
    std::string refused;
    auto text = world_.content.Read(rel, refused);
    if (!text) {
        error = refused.empty() ? "no resource named \"" + name + "\"" : rel + ": /: " + refused;
        return nullptr;
    }
    Problems problems;
    auto doc = ParseJson(*text, rel, problems);
    if (!doc) {
        error = problems.Report();
        return nullptr;
    }
    BuildContext ctx;
    ctx.world = &world_;
    ctx.file = rel;
    ctx.problems = &problems;
    ctx.allowObjectRefs = false;
    const Json* typeJ = doc->is_object() && doc->contains("type") ? &(*doc)["type"] : nullptr;
    const ClassInfo* info = typeJ && typeJ->is_string()
                                ? TypeRegistry::Global().Find(typeJ->get<std::string>())
                                : nullptr;
    if (!info || !info->createAsset) {
        error = rel + ": /type: not a data asset type";
        return nullptr;
    }
    std::shared_ptr<DataAsset> asset = info->createAsset();
    asset->assetName_ = name;
    if (auto it = doc->find("fields"); it != doc->end()) {
        if (!it->is_object()) {
            ctx.Expected("/fields", "an object", *it);
        } else {
            for (auto& [k, v] : it->items()) {
                const FieldInfo* f = info->FindField(k);
                if (!f) {
                    ctx.Problem("/fields/" + k, "unknown field \"" + k + "\" of " + info->name);
                    continue;
                }
                f->read(info->assetSelf(asset.get()), v, ctx, "/fields/" + k);
            }
        }
    }
    // The field loop goes on after an unknown field, so one report can name several. An asset with
    // a problem is dropped before OnLoaded runs.
    if (!problems.Empty()) {
        error = problems.Report();
        return nullptr;
    }
    asset->OnLoaded();
    return asset;
}

}  // namespace eng
