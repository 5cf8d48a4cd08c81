// CPU particle systems: a main duration, playing on creation or on demand, continuous
// emission and bursts, lifetime, start speed, gravity, colour and size over life.
// Simulated in every backend (headless too); the renderer draws the live particles.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"

namespace eng {

struct ParticleBurst {
    float time = 0;
    int count = 10;
    static void Reflect(TypeBuilder<ParticleBurst>& t) {
        t.Field("time", &ParticleBurst::time).Field("count", &ParticleBurst::count);
    }
};

struct Particle {
    glm::vec3 position{0};
    glm::vec3 velocity{0};
    float age = 0;
    float lifetime = 1;
    float size = 1;
    glm::vec4 color{1};
};

class ParticleSystem : public Component {
public:
    float duration = 1;  // the main duration, seconds
    bool loop = false;
    bool playOnCreate = true;  // starts when created or activated
    float startLifetime = 1;
    glm::vec2 startSpeed{2, 4};  // drawn uniformly between the two
    float startSize = 0.3f;
    glm::vec4 startColor{1, 1, 1, 1};
    glm::vec4 endColor{1, 1, 1, 0};
    float endSizeFactor = 0.2f;  // size at the end of life, as a share of the start size
    float gravity = 0;           // units per second squared, downwards
    float emissionRate = 0;      // particles per second while playing
    std::vector<ParticleBurst> bursts;
    float spread = 180;  // degrees around the object's up axis (180: all directions)
    bool additive = true;
    int maxParticles = 500;

    void Play();
    // Stops emitting; live particles finish their lives unless `clear` removes them now.
    void Stop(bool clear = false);
    void StopEmitting() { Stop(false); }
    bool IsPlaying() const { return playing_; }
    bool IsRunning() const { return playing_ || !particles_.empty(); }
    float Time() const { return time_; }
    const std::vector<Particle>& Particles() const { return particles_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    bool ResetForReuse() override;
    static void Reflect(TypeBuilder<ParticleSystem>& t);

private:
    void Emit(int count);
    void Simulate(float dt);
    void Advance(float dt);
    void FireBursts(float upTo);
    void EmitContinuous(float dt);
    std::vector<Particle> particles_;
    std::vector<size_t> burstOrder_;  // bursts by time
    bool playing_ = false;
    float time_ = 0;
    float emitCarry_ = 0;
    size_t nextBurst_ = 0;
};

void RegisterParticleTypes();

}  // namespace eng
