// The type registry: every component, data asset and record type lists its editor-set
// fields (and the methods that buttons and delayed calls may name) next to its class:
//
//   static void Reflect(eng::TypeBuilder<Player>& t) {
//       t.Field("moveSpeed", &Player::moveSpeed).Method("Die", &Player::Die);
//   }
//
// Scene and prefab files are read through it, so an unknown type or field, or a value
// of the wrong kind, is a reported problem rather than a crash.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/object/component.hpp"

namespace eng {

using Json = nlohmann::ordered_json;
class BuildContext;
class DataAsset;
class World;

template <class T, class Enable = void>
struct Codec;

// A load of one asset a piece at a time (see AssetRef).
class AssetLoadSteps {
public:
    virtual ~AssetLoadSteps() = default;
    // Does one piece of the load; true once the asset is in its cache, or its failure is.
    virtual bool Step() = 0;
};

// An asset a field value names, to be loaded ahead of the build that reads the value, so
// that the load is not part of that build's step: `key` tells names of different asset
// types apart, `begin` starts the load.
struct AssetFetch {
    std::string key;
    std::function<std::unique_ptr<AssetLoadSteps>(World&)> begin;
};

// A codec that can list the assets a value names without reading it (AssetRef, and lists
// and records that hold one).
template <class C>
concept FetchesAssets = requires(const Json& j, std::vector<AssetFetch>& out) {
    C::Fetches(j, out);
};

struct FieldInfo {
    std::string name;
    std::function<void(void* self, const Json& value, BuildContext& ctx, const std::string& path)>
        read;
    // Only for fields whose values can name assets: adds them, in the order `read` would
    // load them.
    std::function<void(const Json& value, std::vector<AssetFetch>& out)> fetches;
    // Sets the field of `dst` to its value in `src` (two objects of the class); empty for a
    // field whose type cannot be assigned.
    std::function<void(void* dst, const void* src)> copy;
};

struct MethodInfo {
    std::string name;
    std::function<void(void* self)> call;
};

struct ClassInfo {
    std::string name;      // simple name: "WinPopup"
    std::string fullName;  // with namespaces: "UI.Popups.WinPopup"
    std::type_index type = typeid(void);
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    // Components.
    std::function<std::unique_ptr<Component>()> createComponent;
    std::function<void*(Component*)> componentSelf;
    uint32_t hooks = 0;
    // Data assets.
    std::function<std::unique_ptr<DataAsset>()> createAsset;
    std::function<void*(DataAsset*)> assetSelf;

    // Sets every field of component `dst` to its value in `src` (both of this class), as a
    // reused component is given its template's values. False, with nothing changed, when
    // a field cannot be copied or the class is not a component's.
    bool CopyFields(Component& dst, Component& src) const {
        if (!componentSelf) return false;
        for (auto& f : fields)
            if (!f.copy) return false;
        void* d = componentSelf(&dst);
        const void* from = componentSelf(&src);
        for (auto& f : fields) f.copy(d, from);
        return true;
    }
    const FieldInfo* FindField(std::string_view n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    const MethodInfo* FindMethod(std::string_view n) const {
        for (auto& m : methods)
            if (m.name == n) return &m;
        return nullptr;
    }
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(ClassInfo& info) : info_(info) {}

    template <class F, class B>
    TypeBuilder& Field(const char* name, F B::*member) {
        static_assert(std::is_base_of_v<B, T> || std::is_same_v<B, T>);
        info_.fields.push_back(
            {name,
             [member](void* self, const Json& j, BuildContext& ctx, const std::string& path) {
                 Codec<F>::Read(j, static_cast<T*>(self)->*member, ctx, path);
             },
             nullptr, nullptr});
        if constexpr (FetchesAssets<Codec<F>>) info_.fields.back().fetches = &Codec<F>::Fetches;
        if constexpr (std::is_copy_assignable_v<F>)
            info_.fields.back().copy = [member](void* dst, const void* src) {
                static_cast<T*>(dst)->*member = static_cast<const T*>(src)->*member;
            };
        return *this;
    }

    template <class B>
    TypeBuilder& Method(const char* name, void (B::*method)()) {
        static_assert(std::is_base_of_v<B, T> || std::is_same_v<B, T>);
        info_.methods.push_back(
            {name, [method](void* self) { (static_cast<T*>(self)->*method)(); }});
        return *this;
    }

    ClassInfo& Info() { return info_; }

private:
    ClassInfo& info_;
};

template <class T>
concept Reflectable = requires(TypeBuilder<T>& b) {
    T::Reflect(b);
};

class TypeRegistry {
public:
    static TypeRegistry& Global();

    template <class T>
    ClassInfo& RegisterComponent(std::string fullName) {
        static_assert(std::is_base_of_v<Component, T>);
        ClassInfo& info = Add(typeid(T), std::move(fullName));
        info.createComponent = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        info.componentSelf = [](Component* c) -> void* { return static_cast<T*>(c); };
        info.hooks = HookMaskOf<T>();
        if constexpr (Reflectable<T>) {
            TypeBuilder<T> b(info);
            T::Reflect(b);
        }
        return info;
    }

    template <class T>
    ClassInfo& RegisterAsset(std::string fullName) {
        ClassInfo& info = Add(typeid(T), std::move(fullName));
        info.createAsset = [] { return std::unique_ptr<DataAsset>(std::make_unique<T>()); };
        info.assetSelf = [](DataAsset* a) -> void* { return static_cast<T*>(a); };
        if constexpr (Reflectable<T>) {
            TypeBuilder<T> b(info);
            T::Reflect(b);
        }
        return info;
    }

    // By simple name ("Player") or full name ("Core.Player").
    const ClassInfo* Find(std::string_view name) const;
    const ClassInfo* Find(std::type_index type) const;
    template <class T>
    const ClassInfo* Find() const {
        return Find(std::type_index(typeid(T)));
    }
    std::vector<const ClassInfo*> All() const;

private:
    ClassInfo& Add(std::type_index type, std::string fullName);
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::unordered_map<std::type_index, ClassInfo*> byType_;
    std::unordered_map<std::string, ClassInfo*> byName_;
};

// Enum names for the file format: specialise with ENG_ENUM_NAMES(Type, "A", "B", ...)
// at global scope; values must run from 0 in the order given.
template <class E>
struct EnumNames;

#define ENG_ENUM_NAMES(E, ...)                                         \
    template <>                                                        \
    struct eng::EnumNames<E> {                                         \
        static constexpr const char* names[] = {__VA_ARGS__};          \
        static constexpr int count = sizeof(names) / sizeof(names[0]); \
    }

template <class E>
std::string EnumName(E value) {
    int i = static_cast<int>(value);
    if (i >= 0 && i < EnumNames<E>::count) return EnumNames<E>::names[i];
    return std::to_string(i);
}

template <class E>
constexpr int EnumCount() {
    return EnumNames<E>::count;
}

}  // namespace eng
