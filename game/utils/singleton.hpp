// Singleton<T>: the base of the app-wide services. One registered instance per type,
// found or created on first use; with `dontDestroy` set in the scene it becomes a root
// object that survives scene loads.
#pragma once
#include <string>
#include <typeinfo>

#include "engine/data/codec.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/ref.hpp"

namespace Utils {

// The plain class name of a type, without namespaces ("GameManager").
std::string PlainTypeName(const std::type_info& type);

template <class T>
class Singleton : public eng::Component {
public:
    // Always returns an instance: the registered one, else the first active one in the
    // loaded scenes, else a new object named after the type.
    static T* Instance() {
        if (T* live = InstanceRef().Get()) return live;
        eng::World& world = eng::World::Current();
        if (T* found = world.FindObjectOfType<T>()) {
            InstanceRef() = eng::Ref<T>(found);
            return found;
        }
        const eng::ClassInfo* info = eng::TypeRegistry::Global().Find<T>();
        eng::SceneObject* o = world.CreateObject(info ? info->name : PlainTypeName(typeid(T)));
        T* created = o->AddComponent<T>();
        InstanceRef() = eng::Ref<T>(created);
        return created;
    }
    // The registered instance, without finding or creating one.
    static T* Registered() { return InstanceRef().Get(); }

protected:
    // The registration step; derived classes run it first in their own OnCreate.
    void OnCreate() override {
        T* self = static_cast<T*>(this);
        T* live = InstanceRef().Get();
        if (!live) {
            InstanceRef() = eng::Ref<T>(self);
            if (dontDestroy) {
                GetTransform().SetParent(nullptr, true);
                GetWorld().MarkPersistent(&Owner());
            }
        } else if (live != self) {
            GetWorld().Destroy(&Owner());
        }
    }

    static void ReflectSingleton(eng::TypeBuilder<T>& t) {
        t.Field("dontDestroy", &Singleton::dontDestroy);
    }

private:
    static eng::Ref<T>& InstanceRef() {
        static eng::Ref<T> instance;
        return instance;
    }
    bool dontDestroy = false;
};

}  // namespace Utils
