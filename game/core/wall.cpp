/*
 * Reacts to the character touching and leaving a wall. On entry it may shift the character
 * sideways clear of the box, then blocks steering towards the wall; on exit it lifts both blocks.
 * The side is chosen from the x positions at the moment of contact.
 */
#include "game/core/wall.hpp"

#include "engine/log/trace.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/player.hpp"

namespace Core {

Wall::Wall() = default;

void Wall::OnCreate() { boxCollider = Owner().GetComponent<eng::BoxCollider>(); }

void Wall::OnPlayerEnter(Player& player) {
    playerNearWall_ = true;
    eng::Transform& pt = player.GetTransform();
    const glm::vec3 wallPos = GetTransform().Position();
    const float wx = wallPos.x;
    // Copied before the push, so the blocking below still uses the side the character came from.
    const float px = pt.Position().x;
    const float wz = wallPos.z;
    const eng::Bounds wallBox =
        eng::Need(boxCollider.Get(), "the wall's box collider").WorldBounds();
    const float ez = wallBox.extents.z;

    // Only a character whose origin is still in front of the near face ran into the
    // front; one that slid in from a side stays where it is.
    bool pushed = false;
    if (pt.Position().z < wz - ez) {
        const float playerHalfX =
            eng::Need(player.Collider(), "the character's collider").WorldBounds().extents.x;
        // Extents are half sizes, so the two boxes end up edge to edge. A wall at x 2 with half
        // width 1 and a character at 1.5 with half width 0.5 give 2 - 1 - 0.5 = 0.5.
        const float targetX =
            wx > px ? wx - wallBox.extents.x - playerHalfX : wx + wallBox.extents.x + playerHalfX;
        pt.Translate((targetX - pt.Position().x) * pt.Right());
        pushed = true;
    }

    if (wx > px)
        player.RightMovementBlocked = true;
    else if (wx < px)
        player.LeftMovementBlocked = true;

    eng::Trace::Emit("wall", {{"wall", Name()},
                              {"phase", "enter"},
                              {"pushed", pushed},
                              {"x", pt.Position().x},
                              {"leftBlocked", player.LeftMovementBlocked},
                              {"rightBlocked", player.RightMovementBlocked}});
}

void Wall::OnPlayerExit(Player& player) {
    playerNearWall_ = false;
    player.LeftMovementBlocked = false;
    player.RightMovementBlocked = false;
    eng::Trace::Emit("wall", {{"wall", Name()}, {"phase", "exit"}});
}

}  // namespace Core
