#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/loop/world.hpp"
#include "engine/particles/particles.hpp"

namespace eng {

void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
    t.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnCreate", &ParticleSystem::playOnCreate)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("endColor", &ParticleSystem::endColor)
        .Field("endSizeFactor", &ParticleSystem::endSizeFactor)
        .Field("gravity", &ParticleSystem::gravity)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("spread", &ParticleSystem::spread)
        .Field("additive", &ParticleSystem::additive)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Method("Play", &ParticleSystem::Play)
        .Method("Stop", &ParticleSystem::StopEmitting);
}

void ParticleSystem::Play() {
    // A call while playing changes nothing; starting over from zero needs a Stop first.
    if (playing_) return;
    playing_ = true;
    time_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
    burstOrder_.resize(bursts.size());
    for (size_t i = 0; i < bursts.size(); ++i) burstOrder_[i] = i;
    // By time, keeping the file's order among equal times: an insertion sort in place
    // (a handful of bursts), where std::stable_sort would allocate a buffer on each Play.
    for (size_t i = 1; i < burstOrder_.size(); ++i) {
        const size_t b = burstOrder_[i];
        size_t j = i;
        // The strict comparison stops at an equal time, which keeps ties in order: times 0.5, 0,
        // 0.5 give the order 1, 0, 2.
        for (; j > 0 && bursts[b].time < bursts[burstOrder_[j - 1]].time; --j)
            burstOrder_[j] = burstOrder_[j - 1];
        burstOrder_[j] = b;
    }
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

bool ParticleSystem::ResetForReuse() {
    // The lists keep their storage: a reused effect's first burst allocates nothing.
    particles_.clear();
    burstOrder_.clear();
    // One made ahead takes now the room its bursts will want (a continuous rate still grows
    // the list the first time, as a new system's does).
    burstOrder_.reserve(bursts.size());
    size_t burst = 0;
    for (const auto& b : bursts) burst += static_cast<size_t>(std::max(b.count, 0));
    particles_.reserve(std::min(burst, static_cast<size_t>(std::max(maxParticles, 0))));
    playing_ = false;
    time_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
    return true;
}

void ParticleSystem::OnEnable() {
    if (playOnCreate) Play();
}

void ParticleSystem::OnDisable() {
    // A deactivated effect does not pick up where it was: it starts afresh when shown again.
    Stop(true);
}

void ParticleSystem::Update() {
    float dt = GetWorld().time.deltaTime;
    if (dt < 0) dt = 0;
    // Moving comes before emitting, so a new particle is not aged by the frame that made it.
    Simulate(dt);
    if (playing_) Advance(dt);
}

void ParticleSystem::Simulate(float dt) {
    const glm::vec3 pull(0, -gravity, 0);
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += pull * dt;
        p.position += p.velocity * dt;
        // A lifetime of zero or less counts as fully aged, which avoids the division.
        float life = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        p.color = glm::mix(startColor, endColor, life);
        p.size = startSize * glm::mix(1.0f, endSizeFactor, life);
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
}

void ParticleSystem::FireBursts(float upTo) {
    while (nextBurst_ < burstOrder_.size()) {
        size_t i = burstOrder_[nextBurst_];
        // The list may have shrunk since Play built the order; an index past its end stops the
        // walk.
        if (i >= bursts.size() || bursts[i].time > upTo) break;
        Emit(bursts[i].count);
        ++nextBurst_;
    }
}

// Splits the step at cycle ends. Looping with duration 1, time_ 0.9 and dt 0.25, the first pass
// emits for 0.1 and wraps, and the second emits for 0.15 and leaves time_ at 0.15.
void ParticleSystem::Advance(float dt) {
    // A loop shorter than a frame still ends each cycle; the cap keeps a huge step finite.
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    for (int guard = 0; guard < 64; ++guard) {
        float end = time_ + remaining;
        if (end < cycle) {
            FireBursts(end);
            EmitContinuous(remaining);
            time_ = end;
            return;
        }
        float step = cycle - time_;
        // Bursts due exactly at the cycle's end still fire before the wrap; later ones never do.
        FireBursts(cycle);
        EmitContinuous(step);
        remaining -= step;
        if (!loop) {
            time_ = cycle;
            playing_ = false;
            return;
        }
        time_ = 0;
        nextBurst_ = 0;
    }
    // Whatever time is left after 64 cycles is dropped.
    time_ = 0;
}

void ParticleSystem::EmitContinuous(float dt) {
    if (emissionRate <= 0 || dt <= 0) return;
    // Fractions carry over between frames: at 10 per second and 0.016 s steps, the seventh frame
    // reaches 1.12, emits one and keeps 0.12.
    emitCarry_ += emissionRate * dt;
    int n = static_cast<int>(std::floor(emitCarry_));
    if (n <= 0) return;
    emitCarry_ -= static_cast<float>(n);
    Emit(n);
}

void ParticleSystem::Emit(int count) {
    if (count <= 0 || startLifetime <= 0) return;
    // Negative when maxParticles was lowered below the live count; nothing is emitted then.
    int room = maxParticles - static_cast<int>(particles_.size());
    count = std::min(count, room);
    if (count <= 0) return;
    World& world = GetWorld();
    const Transform& t = GetTransform();
    const glm::vec3 origin = t.Position();
    const glm::quat rot = t.Rotation();
    // Directions fill a cone of `spread` degrees around the object's up axis, uniformly
    // over the sphere cap (180 degrees: every direction).
    float cosMax = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
    float lo = std::min(startSpeed.x, startSpeed.y), hi = std::max(startSpeed.x, startSpeed.y);
    // A burst grows the list once, not once per doubling.
    const size_t need = particles_.size() + static_cast<size_t>(count);
    if (need > particles_.capacity()) particles_.reserve(std::max(need, 2 * particles_.capacity()));
    for (int k = 0; k < count; ++k) {
        // Equal slices of height on a sphere have equal area, so the cosine is drawn uniformly;
        // drawing the angle would crowd directions near the axis.
        float cosTheta = world.random.Range(cosMax, 1.0f);
        float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
        float phi = world.random.Range(0.0f, glm::two_pi<float>());
        glm::vec3 local(sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi));
        Particle p;
        p.position = origin;
        p.velocity = rot * local * world.random.Range(lo, hi);
        p.lifetime = startLifetime;
        p.size = startSize;
        p.color = startColor;
        particles_.push_back(p);
    }
}

}  // namespace eng
