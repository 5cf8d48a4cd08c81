/*
 * Shows or hides the objects of one evolution form and sets the dissolve amount on its materials.
 * The first entry of Objects is the main mesh, so the order of that list matters. The dissolve
 * value goes to the main renderer and to other renderers found once and then remembered.
 */
#include "engine/object/scene_object.hpp"
#include "engine/render/render.hpp"
#include "game/core/player.hpp"

namespace Core {

void FormShape::Reflect(eng::TypeBuilder<FormShape>& t) {
    t.Field("EvolutionForm", &FormShape::evolutionForm)
        .Field("Objects", &FormShape::Objects)
        .Field("Renderer", &FormShape::Renderer);
}

int FormShape::PulsationValue() {
    // The property id is looked up on the first call and reused afterwards.
    static const int id = eng::Material::PropertyToID("DissolveAmount");
    return id;
}

eng::SceneObject* FormShape::MainMesh() const {
    if (Objects.empty())
        throw eng::NullReference("form " + eng::EnumName(evolutionForm) + " has no objects");
    return Objects.front().Get();
}

void FormShape::GatherFollowers() const {
    if (followersFound) return;
    // Set before the scan so that it happens only once; renderers added under these objects later
    // are not picked up.
    followersFound = true;
    for (const auto& o : Objects) {
        if (!o) continue;
        for (auto* r : o->GetComponentsInChildren<eng::MeshRenderer>(true))
            if (r != Renderer.Get() && r->material.shader == "dissolve") followers.emplace_back(r);
    }
}

void FormShape::SetPulsationValue(float value) const {
    if (!Renderer)
        throw eng::NullReference("form " + eng::EnumName(evolutionForm) + " has no renderer");
    Renderer->GetMaterial().SetFloat(PulsationValue(), value);
    GatherFollowers();
    for (const auto& r : followers)
        if (auto* m = r.Get()) m->GetMaterial().SetFloat(PulsationValue(), value);
}

void FormShape::TurnActive(bool active) const {
    for (const auto& o : Objects) eng::Need(o.Get(), "a form object").SetActive(active);
}

void FormShape::TurnAllButMainInactive() const {
    // Starts at 1 to leave the main mesh as it is; an empty list does nothing.
    for (size_t i = 1; i < Objects.size(); ++i)
        eng::Need(Objects[i].Get(), "a form object").SetActive(false);
}

}  // namespace Core
