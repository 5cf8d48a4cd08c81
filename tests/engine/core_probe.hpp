// Test components that write each hook they receive into a shared journal, so a test
// can read back the exact order in which the world called them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace coretest {

inline std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

inline std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// Records every hook as "<label>.<Hook>".
class Probe : public eng::Component {
public:
    std::string label = "probe";
    std::function<void(Probe&)> onCreate, onStart, onUpdate;

    void OnCreate() override {
        Note("OnCreate");
        if (onCreate) onCreate(*this);
    }
    void OnStart() override {
        Note("OnStart");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void PhysicsStep() override { Note("PhysicsStep"); }
    void AfterFrame() override { Note("AfterFrame"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Ping() { Note("Ping"); }

    eng::Ref<Probe> buddy;
    int count = 0;
    float speed = 0;
    glm::vec3 offset{0.0f};

    static void Reflect(eng::TypeBuilder<Probe>& t) {
        t.Field("label", &Probe::label).Field("buddy", &Probe::buddy).Field("count", &Probe::count);
        t.Field("speed", &Probe::speed)
            .Field("offset", &Probe::offset)
            .Method("Ping", &Probe::Ping);
    }

private:
    void Note(const char* hook) { Journal().push_back(label + "." + hook); }
};

// No per-frame hooks: records only its creation and destruction.
class Quiet : public eng::Component {
public:
    std::string label = "quiet";
    void OnCreate() override { Journal().push_back(label + ".OnCreate"); }
    void OnDestroy() override { Journal().push_back(label + ".OnDestroy"); }
    static void Reflect(eng::TypeBuilder<Quiet>& t) { t.Field("label", &Quiet::label); }
};

inline void RegisterProbeTypes() {
    auto& r = eng::TypeRegistry::Global();
    if (!r.Find<Probe>()) r.RegisterComponent<Probe>("CoreTest.CoreProbe");
    if (!r.Find<Quiet>()) r.RegisterComponent<Quiet>("CoreTest.CoreQuiet");
}

inline Probe* AddProbe(eng::World& world, const std::string& label,
                       eng::SceneObject** objectOut = nullptr) {
    eng::SceneObject* o = world.CreateObject(label);
    if (objectOut) *objectOut = o;
    // The label must be set before OnCreate: add the component to an inactive object
    // first, then activate it.
    o->SetActive(false);
    auto* p = o->AddComponent<Probe>();
    p->label = label;
    o->SetActive(true);
    return p;
}

}  // namespace coretest
