// AssetRef<T>: a field that names a shared asset by name ("player" -> content/<T's
// folder>/player.json). T provides
//   static std::shared_ptr<const T> LoadAsset(World&, const std::string& name, std::string& error);
// and caches as it likes. A missing or broken asset is a problem of the file that names it.
#pragma once
#include <memory>
#include <string>

#include "engine/data/codec.hpp"

namespace eng {

template <class T>
struct AssetRef {
    std::shared_ptr<const T> asset;
    std::string name;
    explicit operator bool() const { return static_cast<bool>(asset); }
    const T* operator->() const { return asset.get(); }
    const T* Get() const { return asset.get(); }
};

template <class T>
struct Codec<AssetRef<T>> {
    static void Read(const Json& j, AssetRef<T>& out, BuildContext& ctx, const std::string& path) {
        if (j.is_null()) {
            out = {};
            return;
        }
        if (!j.is_string()) {
            ctx.Expected(path, "an asset name", j);
            return;
        }
        std::string error;
        auto asset = T::LoadAsset(*ctx.world, j.get<std::string>(), error);
        if (!asset) {
            ctx.Problem(path, error);
            return;
        }
        out.asset = std::move(asset);
        out.name = j.get<std::string>();
    }
};

}  // namespace eng
