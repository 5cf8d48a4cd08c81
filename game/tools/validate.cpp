/*
 * Loads the content of one folder in a world made for the purpose and gathers whatever goes wrong
 * into a single report. The build list's scenes are validated first, then the prefabs, resources,
 * animation controllers and audio clips found on disk are loaded one by one. Loaders that fail
 * hand back their problems as text, which is split into file, path and message again so that it
 * sits beside the structured problems. A failure in one item does not stop the rest from being
 * checked.
 */
#include "game/tools/validate.hpp"

#include <algorithm>
#include <filesystem>

#include "engine/anim/animator.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/resources/resources.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/game_types.hpp"

namespace Game {
namespace fs = std::filesystem;

namespace {

// Relative names of the *.json entries under root/sub, without the extension, sorted.
std::vector<std::string> JsonNames(const std::string& root, const std::string& sub) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::path base = fs::path(root) / sub;
    // A folder that does not exist yields no names, so content may leave out a whole kind of asset
    // without a problem being reported.
    if (!fs::is_directory(base, ec)) return names;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links and things that are not files are listed too, so that loading them reports
        // why they are refused; the name is the link's own, not where it leads.
        if (it->is_directory(ec) || it->path().extension() != ".json") continue;
        // Forward slashes on every platform, and the last five characters (".json") cut off:
        // big/rock.json under the base becomes big/rock.
        std::string rel = it->path().lexically_relative(base).generic_string();
        names.push_back(rel.substr(0, rel.size() - 5));
    }
    // Directory iteration has no fixed order; sorting keeps the order of the report the same from
    // run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// "file: /path: message" lines (as reported by loaders) back into problems.
void AddReportLines(eng::Problems& out, const std::string& reportIn,
                    const std::string& fallbackFile) {
    // Some loaders join their problems with "; " on one line.
    const std::string joint = "; " + fallbackFile + ": ";
    std::string report;
    // Each joint becomes a line break. Skipping only its first two characters keeps the file name
    // at the head of the next line: "f: /a: bad; f: /b: worse" becomes "f: /a: bad" and "f: /b:
    // worse". A "; " inside a message stays, as the file name does not follow it.
    for (size_t from = 0;;) {
        size_t at = reportIn.find(joint, from);
        report.append(reportIn, from, at == std::string::npos ? std::string::npos : at - from);
        if (at == std::string::npos) break;
        report.push_back('\n');
        from = at + 2;
    }
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        std::string line =
            report.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? report.size() : end + 1;
        if (line.empty()) continue;
        // Only the first two ": " separate the parts, so a message may hold more of them. A line
        // with fewer than two is kept whole under the fallback file, with no path.
        size_t a = line.find(": ");
        size_t b = a == std::string::npos ? std::string::npos : line.find(": ", a + 2);
        if (a != std::string::npos && b != std::string::npos)
            out.Add(line.substr(0, a), line.substr(a + 2, b - a - 2), line.substr(b + 2));
        else
            out.Add(fallbackFile, "", line);
    }
}

}  // namespace

ValidationReport ValidateContent(const std::string& dir) {
    ValidationReport report;
    eng::WorldConfig config;
    std::string builtin = eng::ContentStore::DefaultRoot();
    std::string root = dir.empty() ? builtin : fs::absolute(dir).lexically_normal().string();
    config.contentRoots = {root};
    // Added second, so the checked folder is searched first, and left out when that folder is the
    // built-in one already.
    if (root != builtin) config.contentRoots.push_back(builtin);
    eng::World world(config);
    RegisterTypes();
    AddSceneValidators(world);

    eng::Problems problems;
    // An unreadable build list is reported and leaves the scene count at 0; prefabs and assets are
    // still checked below.
    if (world.Scenes().LoadBuildList(problems)) {
        for (int i = 0; i < world.Scenes().SceneCount(); ++i) {
            report.problems.Append(world.Scenes().Validate(i));
            ++report.scenes;
        }
    } else {
        report.problems.Append(problems);
    }

    // Names come from the checked folder alone. Built-in files underneath it are not listed for
    // checking of their own.
    for (const std::string& name : JsonNames(root, "prefabs")) {
        ++report.prefabs;
        std::string error;
        auto asset = world.Get<eng::PrefabCache>().Load(name, error);
        if (!asset) {
            AddReportLines(report.problems, error, "prefabs/" + name + ".json");
            continue;
        }
        // Building finds problems that loading alone does not report, so a prefab that loads is
        // built as well.
        eng::BuildResult built = eng::BuildPrefab(world, *asset);
        report.problems.Append(built.problems);
    }
    for (const std::string& name : JsonNames(root, "resources")) {
        ++report.assets;
        std::string error;
        auto asset = world.GetResources().LoadNow(name, &error);
        if (!asset)
            AddReportLines(report.problems, error, "resources/" + name + ".json");
        else
            asset->Check(report.problems, "resources/" + name + ".json");
    }
    // Controllers and clips count as assets too: 3 resources, 2 controllers and 4 clips make 9,
    // whether or not they load.
    for (const std::string& name : JsonNames(root, "anim")) {
        ++report.assets;
        std::string error;
        if (!eng::AnimatorController::LoadAsset(world, name, error))
            AddReportLines(report.problems, error, "anim/" + name + ".json");
    }
    for (const std::string& name : JsonNames(root, "audio")) {
        ++report.assets;
        std::string error;
        if (!eng::AudioClip::LoadAsset(world, name, error))
            AddReportLines(report.problems, error, "audio/" + name + ".json");
    }
    return report;
}

}  // namespace Game
