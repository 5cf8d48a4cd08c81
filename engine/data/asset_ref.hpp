// AssetRef<T>: a field that names a shared asset by name ("player" -> content/<T's
// folder>/player.json). T provides
//   static std::shared_ptr<const T> LoadAsset(World&, const std::string& name, std::string& error);
// and caches as it likes. A missing or broken asset is a problem of the file that names it.
//
// A build can have its assets loaded ahead of it (Codec::Fetches), each load a step of
// its own, so that one step of a start-up never holds a whole file's parse. A T whose
// load is long may split it with
//   static std::unique_ptr<AssetLoadSteps> LoadAssetInSteps(World&, const std::string& name);
// after which LoadAsset must find it in its cache; without it the load is one step.
#pragma once
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/data/codec.hpp"

namespace eng {

// The load of an asset in one piece.
class AssetLoadAtOnce : public AssetLoadSteps {
public:
    explicit AssetLoadAtOnce(std::function<void()> load) : load_(std::move(load)) {}
    bool Step() override {
        if (load_) std::exchange(load_, nullptr)();
        return true;
    }

private:
    std::function<void()> load_;
};

template <class T>
std::unique_ptr<AssetLoadSteps> BeginAssetLoad(World& world, const std::string& name) {
    if constexpr (requires { T::LoadAssetInSteps(world, name); }) {
        return T::LoadAssetInSteps(world, name);
    } else {
        return std::make_unique<AssetLoadAtOnce>([&world, name] {
            std::string error;  // reported by the build that reads the name
            T::LoadAsset(world, name, error);
        });
    }
}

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
    static void Fetches(const Json& j, std::vector<AssetFetch>& out) {
        if (!j.is_string()) return;
        out.push_back({std::string(typeid(T).name()) + ":" + j.get<std::string>(),
                       [name = j.get<std::string>()](World& world) {
                           return BeginAssetLoad<T>(world, name);
                       }});
    }
};

}  // namespace eng
