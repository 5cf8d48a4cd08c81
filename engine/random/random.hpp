// The shared random generator of a world (seedable with --seed, so runs replay).
#pragma once
#include <cstdint>
#include <random>

namespace eng {

class Random {
public:
    Random() { Seed(std::random_device{}()); }
    void Seed(uint32_t seed) {
        seed_ = seed;
        rng_.seed(seed);
    }
    uint32_t SeedValue() const { return seed_; }
    // Uniform in [0, 1], both ends included.
    float Value() { return static_cast<float>(static_cast<double>(rng_()) / 4294967295.0); }
    // Uniform float in [min, max], both ends included.
    float Range(float min, float max) { return min + (max - min) * Value(); }
    // Uniform integer in [min, max): the upper bound is excluded; min when the range is empty.
    int Range(int min, int maxExclusive) {
        if (maxExclusive <= min) return min;
        std::uniform_int_distribution<int> d(min, maxExclusive - 1);
        return d(rng_);
    }

private:
    std::mt19937 rng_;
    uint32_t seed_ = 0;
};

}  // namespace eng
