// eradash: the game's command line. Picks a backend (window or headless) and runs it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/headless/headless.hpp"
#ifdef ERADASH_HAS_DESKTOP
#include "engine/platform/sdl/desktop.hpp"
#endif
#include "engine/platform/platform_info.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"
#include "game/tools/format.hpp"
#include "game/tools/level_map.hpp"
#include "game/tools/live_reload.hpp"
#include "game/tools/report.hpp"
#include "game/tools/run_summary.hpp"
#include "game/tools/sound_render.hpp"
#include "game/tools/start_at.hpp"
#include "game/tools/validate.hpp"

namespace fs = std::filesystem;

namespace {

// Tries XDG_DATA_HOME, then HOME, then a folder relative to the working directory. A variable that
// is set but empty counts as unset; without the *xdg test, an empty one would give "/eradash" at
// the root of the disk.
std::string DataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/eradash";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/eradash";
    return ".eradash";
}

// Another content folder keeps its own progress, so trying a level never touches the
// player's real one.
std::string DataDirFor(const std::string& contentDir) {
    if (contentDir.empty()) return DataHome();
    // The path is made absolute and normalised before it is hashed, so "levels" and "./levels",
    // given from the same working directory, share one data folder.
    std::string abs = fs::absolute(contentDir).lexically_normal().string();
    std::string name = fs::path(abs).filename().string();
    std::string safe;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127. A folder called "my levels" becomes "my_levels".
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    // 16 hex digits of a 64-bit hash plus the terminating zero. The hash covers the whole path, so
    // two folders with the same last name in different places, or names that become equal once
    // cleaned, still get separate progress.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(abs));
    return DataHome() + "/content/" + safe + "-" + hash;
}

// A run that can end: whole numbers of frames up to about 190 days of play at 60 per
// second; "-1" or a number past 64 bits would otherwise wrap into a run without end.
CLI::Validator FrameCount() {
    return CLI::Validator(
        [](std::string& v) -> std::string {
            constexpr uint64_t MAX_FRAMES = 1000000000;
            // Ten characters are enough for the limit itself, and even 9999999999 fits in 64 bits,
            // so the stoull below cannot throw. It runs only on text already known to be digits,
            // which also rules out signs and spaces.
            bool digits = !v.empty() && v.size() <= 10 &&
                          v.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoull(v) > MAX_FRAMES)
                return "must be a whole number of frames from 0 to " + std::to_string(MAX_FRAMES);
            // CLI11 takes an empty string as "valid"; any other text is the error shown to the
            // player.
            return "";
        },
        "FRAMES");
}

// Problems go to stdout one per line, followed by the totals. The exit code is 1 as soon as there
// is a single problem, so a script can rely on it. An empty dir stands for the built-in content.
int RunValidate(const std::string& dir) {
    Game::ValidationReport report = Game::ValidateContent(dir);
    for (const auto& p : report.problems.List()) std::printf("%s\n", p.ToString().c_str());
    std::printf("%s: %d scene(s), %d prefab(s), %d asset(s) checked, %zu problem(s)\n",
                dir.empty() ? "built-in content" : dir.c_str(), report.scenes, report.prefabs,
                report.assets, report.problems.Size());
    return report.problems.Empty() ? 0 : 1;
}

// 0: all formatted (or now formatted); 1: a file could not be read or parsed, or with
// --check a file is not formatted.
int RunFormat(const std::vector<std::string>& files, bool checkOnly) {
    // A failing file only sets the code and the loop goes on, so one call reports on every file
    // given. A later good file never resets the code to 0.
    int code = 0;
    for (const auto& f : files) {
        Game::FormatFileResult r = Game::FormatFile(f, checkOnly);
        if (!r.ok) {
            std::fprintf(stderr, "%s: %s\n", f.c_str(), r.error.c_str());
            code = 1;
        } else if (r.changed && checkOnly) {
            std::printf("%s: not formatted (run eradash format %s)\n", f.c_str(), f.c_str());
            code = 1;
        } else if (r.changed) {
            std::printf("%s: formatted\n", f.c_str());
        }
    }
    return code;
}

// 0: every level reports and love is in reach on each; 1 otherwise.
int RunReport(const std::string& dir, const std::string& chartFile) {
    Game::SeasonReport report = Game::ReportContent(dir);
    if (!report.error.empty()) {
        std::fprintf(stderr, "eradash: %s\n", report.error.c_str());
        return 1;
    }
    std::printf("%s", Game::ReportTable(report).c_str());
    if (!chartFile.empty()) {
        std::ofstream out(chartFile, std::ios::binary | std::ios::trunc);
        out << Game::DifficultyChartSvg(report);
        // Closing flushes what is still buffered, so a write that fails only at that point, as on
        // a full disk, is seen by the check below. A file that could not be opened ends up in the
        // same check.
        out.close();
        if (!out) {
            std::fprintf(stderr, "eradash: cannot write %s\n", chartFile.c_str());
            return 1;
        }
    }
    // The chart is extra output: writing it does not change the verdict, and a level that falls
    // short still gives 1 after the table and the chart are out.
    return report.Ok() ? 0 : 1;
}

// Gives nullopt only when the file cannot be opened; an empty file gives an empty string, so the
// caller can tell the two apart. Binary mode keeps the bytes as they are.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// Parses the options, runs a subcommand if one was named, and otherwise sets up one world and
// plays it. Everything that shapes the run (platform, script, live reload, start position) is set
// between building the world and Game::Boot; the bot starts after it. Wrong usage returns 2, a
// failure to set up returns 1, and a run returns its runner's code.
int main(int argc, char** argv) {
    CLI::App app{"Era Dash: a runner through the ages. Swipe (or press the arrow keys) to steer."};
    // The help names the command that was typed: ./play execs the binary under that name.
    const std::string program = argc > 0 && std::string(argv[0]) == "./play" ? "./play" : "eradash";
    app.name(program);
    // No subcommand means play the game; two at once are refused.
    app.require_subcommand(0, 1);
    bool headless = false, trace = false, bot = false, touch = false, keyboard = false;
    std::string scene, dataDir, inputFile, contentDir, outcomeName = "any";
    uint64_t frames = 0;
    uint32_t seed = 0;
    int levels = 1;
    app.add_flag("--headless", headless,
                 "Run without a window or sound, at a fixed 60 frames per second");
    app.add_option("--scene", scene,
                   "Start with this scene of the build list (default: the first)");
    app.add_option("--frames", frames,
                   "Stop after this many frames (headless default: the bot's or the script's end, "
                   "else 1 minute)")
        ->check(FrameCount());
    // The option itself is kept, because the value alone cannot tell "--seed 0" from no seed at
    // all.
    auto* seedOpt =
        app.add_option("--seed", seed, "Seed of the random generator, to replay a run exactly");
    // An explicit empty value is refused, since further down an empty dataDir means that the
    // default is to be worked out.
    app.add_option("--data-dir", dataDir,
                   "Folder for stored settings and the event log (default $XDG_DATA_HOME/eradash)")
        ->check(CLI::Validator(
            [](std::string& v) { return v.empty() ? std::string("must name a folder") : ""; },
            "DIR"));
    app.add_flag("--trace", trace,
                 "Print one JSON line per game event on stdout (and nothing else)");
    std::string logLevel = "warning";
    app.add_option("--log-level", logLevel,
                   "Log lines shown on stderr: debug, info, warning or error")
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}));
    app.add_option("--input", inputFile, "Replay an input script (see docs/input-script.md)");
    app.add_flag("--touch", touch, "Desktop: the mouse acts as a finger (swipe to steer)");
    app.add_flag("--keyboard", keyboard,
                 "Steer with the keyboard instead of touch (the bot holds the arrow keys)");
    app.add_flag("--bot", bot, "Let the built-in bot play");
    app.add_option("--levels", levels, "Bot: levels to play")->check(CLI::Range(1, 100000));
    app.add_option("--outcome", outcomeName,
                   "Bot: the ending to aim for: love, notbad, sadness, die or any");
    std::string screenshot, windowSize;
    bool stats = false, noVsync = false;
    app.add_option("--screenshot", screenshot,
                   "Desktop: save the last frame drawn to this PNG file, then exit (frames count "
                   "1/60 s each)");
    app.add_option("--window", windowSize,
                   "Desktop: window size in points, WIDTHxHEIGHT (default 540x960)");
    app.add_flag("--stats", stats,
                 "Desktop: print frames per second, CPU time and draw calls per frame on exit");
    app.add_flag("--no-vsync", noVsync,
                 "Desktop: draw as fast as possible instead of at the display's rate");
    app.add_option(
        "--content", contentDir,
        "Play another content folder (its build list, scenes and prefabs over the built-in ones)");
    bool watch = false, watchPoll = false;
    app.add_flag("--watch", watch,
                 "Reload the level in play when its files change (the --content folder, or the "
                 "built-in content); problems are shown on screen and the last good version "
                 "keeps running");
    app.add_flag("--watch-poll", watchPoll,
                 "With --watch: look for changes by scanning instead of asking the system");
    float startAt = 0;
    // Kept for the same reason as the seed option: "--start-at 0" is a request of its own, though
    // 0 is also the default value.
    auto* startAtOpt =
        app.add_option("--start-at", startAt,
                       "Start every level with the character already this far down the track "
                       "(no opening shot, playing at once)")
            ->check(CLI::NonNegativeNumber);
    std::string validateDir;
    auto* validate = app.add_subcommand(
        "validate", "Check every scene and prefab of a content folder and report every problem");
    validate->add_option("dir", validateDir, "Content folder (default: the built-in content)");
    std::vector<std::string> formatFiles;
    bool formatCheck = false;
    auto* format = app.add_subcommand(
        "format", "Lay out level and prefab JSON files the house way (one track object per line)");
    format->add_option("files", formatFiles, "JSON files to rewrite in place")->required();
    format->add_flag("--check", formatCheck, "Only list the files that are not formatted");
    std::string reportDir, chartFile;
    auto* report = app.add_subcommand(
        "report", "Let the bot play every level of a content folder and print what each asks");
    report->add_option("dir", reportDir, "Content folder (default: the built-in content)");
    report->add_option("--chart", chartFile, "Also draw the difficulty curve to this SVG file");
    Game::MapOptions mapOptions;
    std::string mapOutput = "map.png";
    auto* map = app.add_subcommand(
        "map", "Draw a level from above as a PNG, with the bot's line to each ending");
    map->add_option("level", mapOptions.level, "A scene of the build list, like \"Level 1\"")
        ->required();
    map->add_option("-o,--output", mapOutput, "The PNG to write (default map.png)");
    // Fills the same variable as the game's own --content, so the folder may be given before or
    // after the word map.
    map->add_option("--content", contentDir, "Content folder the level is in");
    map->add_option("--seed", mapOptions.seed, "Seed of the gate pairs' sides (default 1)");
    map->add_option("--scale", mapOptions.pixelsPerUnit, "Pixels per unit of track (default 12)")
        ->check(CLI::Range(2, 64));
    std::vector<std::string> soundClips;
    std::string soundDir = "build/sound";
    auto* sound = app.add_subcommand(
        "sound", "Render sound clips to WAV files and waveform/spectrum PNGs, with their measures");
    sound->add_option("clips", soundClips, "Clip names (default: every clip of content/audio)");
    sound->add_option("--out", soundDir, "Folder for the files (default build/sound)");
    // On a parse error or --help this macro prints the message and returns from main, so the code
    // below sees only values that passed their checks.
    CLI11_PARSE(app, argc, argv);

    // A subcommand converts to true when it was named on the command line. Each of them returns
    // here, before the data folder is created and the world is built.
    if (*validate) return RunValidate(validateDir);
    if (*format) return RunFormat(formatFiles, formatCheck);
    if (*report) return RunReport(reportDir, chartFile);
    if (*map) {
        mapOptions.contentDir = contentDir;
        return Game::RunMap(mapOptions, mapOutput);
    }
    if (*sound) return Game::RunSound(soundClips, soundDir);
    if (watchPoll) watch = true;
    // The IsMember check has already limited the names, so the last branch is reached only for
    // "warning".
    eng::Log::SetStderrLevel(logLevel == "debug"   ? eng::LogLevel::Debug
                             : logLevel == "info"  ? eng::LogLevel::Info
                             : logLevel == "error" ? eng::LogLevel::Error
                                                   : eng::LogLevel::Warning);
    if (headless) {
        // Said at once, rather than running a whole game that cannot do what was asked.
        for (const char* name : {"--screenshot", "--window", "--stats", "--no-vsync", "--touch"})
            if (app.count(name) > 0) {
                std::fprintf(stderr, "%s: %s needs a window; leave out --headless\n",
                             program.c_str(), name);
                return 2;
            }
    }

    Game::BotOutcome outcome{};
    // Checked even without --bot, so a misspelt ending stops the run instead of being ignored.
    if (!Game::BotOutcomeFromName(outcomeName, outcome)) {
        std::fprintf(stderr, "eradash: --outcome must be love, notbad, sadness, die or any\n");
        return 2;
    }
    // This comes before the data folder is made, so a mistyped content path leaves no folder
    // behind for it.
    if (!contentDir.empty() && !fs::is_regular_file(fs::path(contentDir) / "build_list.json")) {
        std::fprintf(stderr, "eradash: %s has no build_list.json\n", contentDir.c_str());
        return 2;
    }
    // A folder named with --data-dir is used as it is, whatever the content; the separate folder
    // per content applies only to the default.
    if (dataDir.empty()) dataDir = DataDirFor(contentDir);
    std::error_code ec;
    // The error_code form reports failure instead of throwing, and a folder that already exists is
    // not an error.
    fs::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "eradash: cannot use the data folder %s: %s\n", dataDir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    // Switched on ahead of the world's construction, so that anything traced while it is built or
    // booted is printed too.
    eng::Trace::SetPrinting(trace);

    eng::WorldConfig config;
    config.dataDir = dataDir;
    config.seeded = seedOpt->count() > 0;
    config.seed = seed;
    // The order matters: the given folder comes before the built-in content. Without --content the
    // config keeps its own default roots.
    if (!contentDir.empty())
        config.contentRoots = {fs::absolute(contentDir).lexically_normal().string(),
                               eng::ContentStore::DefaultRoot()};
    eng::World world(config);

    // Touch is the phone's way; the keyboard is the fallback.
    auto& platform = world.Get<eng::PlatformInfo>();
    platform.name = headless ? "headless" : "desktop";
    // The defaults are opposite: a headless run uses touch unless --keyboard is given, a desktop
    // run uses the keyboard unless --touch is given. An input script with keys can still change
    // this below, so read the value only after the script is loaded.
    platform.touchInterface = headless ? !keyboard : touch;
    world.Get<eng::Input>().mouseAsTouch = !headless && touch;

    if (!inputFile.empty()) {
        auto text = ReadFile(inputFile);
        if (!text) {
            std::fprintf(stderr, "eradash: cannot read %s\n", inputFile.c_str());
            return 2;
        }
        eng::Problems problems;
        if (!world.Get<eng::InputScript>().Load(*text, inputFile, problems)) {
            std::fprintf(stderr, "%s", problems.Report().c_str());
            return 2;
        }
        // A script that holds keys is played with the keyboard.
        if (text->find("\"key\"") != std::string::npos) platform.touchInterface = false;
    }

    if (watch) {
        // A live session is read as it goes (a trace piped into a viewer or a file).
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        Game::LiveReloadOptions live;
        live.folder = contentDir.empty() ? eng::ContentStore::DefaultRoot() : contentDir;
        live.builtin = contentDir.empty();
        live.poll = watchPoll;
        std::string error;
        // If watching cannot start, the run ends here rather than playing on without reloads.
        if (!world.Get<Game::LiveReload>().Start(live, error)) {
            std::fprintf(stderr, "eradash: --watch: %s\n", error.c_str());
            return 1;
        }
    }
    if (startAtOpt->count() > 0) world.Get<Game::StartAt>().Start(startAt);

    auto boot = Game::Boot(world, scene);
    if (!boot.ok) {
        std::fprintf(stderr, "eradash: %s\n", boot.error.c_str());
        return 1;
    }
    if (bot) {
        Game::BotOptions options;
        options.levels = levels;
        options.outcome = outcome;
        // Read here, after the script had its say, so the bot steers the way the platform finally
        // settled on.
        options.touch = platform.touchInterface;
        world.Get<Game::Bot>().Start(options);
    }

    if (!headless) {
#ifdef ERADASH_HAS_DESKTOP
        eng::DesktopOptions desktop;
        // Parsed only when given; otherwise the size in DesktopOptions stands.
        if (!windowSize.empty() && !eng::ParseWindowSize(windowSize, desktop.windowSize)) {
            std::fprintf(
                stderr,
                "eradash: --window must be WIDTHxHEIGHT, each 64 to 16384 (like 540x960)\n");
            return 2;
        }
        desktop.frames = frames;
        desktop.screenshot = screenshot;
        desktop.stats = stats;
        desktop.vsync = !noVsync;
        // While watching, the files are usually edited in another window, and pausing on lost
        // focus would hide the reloaded level's play.
        desktop.pauseOnFocusLoss = !watch;
        // With the bot, keepGoing is set even if --frames was given, unlike in the headless
        // branch. The script's end counts only when no frame limit was asked for.
        if (bot) {
            desktop.keepGoing = [&world] { return !world.Get<Game::Bot>().Done(); };
        } else if (!inputFile.empty() && frames == 0) {
            // Leaves five seconds after the script's last moment: one ending at 12 s plays until
            // 17 s. The lambda copies end, because this local is gone by the time the loop calls
            // it.
            double end = world.Get<eng::InputScript>().EndTime() + 5.0;
            desktop.keepGoing = [&world, end] { return world.time.unscaledTime < end; };
        }
        int code = eng::RunDesktop(world, desktop);
        if (world.ExitRequested() && !world.ExitReason().empty())
            std::fprintf(stderr, "eradash: %s\n", world.ExitReason().c_str());
        return code;
#else
        std::fprintf(stderr,
                     "eradash: this build has no window; running headless (use --headless).\n");
#endif
    }

    eng::HeadlessPlatform runner(world);
    // Only --watch asks for real time.
    runner.SetRealTime(watch);
    std::function<bool()> keepGoing;
    // Picks what ends the run. A frame count leaves keepGoing empty; otherwise the bot comes
    // before the script, and with neither the run is 3600 frames, which is 60 seconds at 60 per
    // second. "--frames 0" behaves as if the option were left out.
    if (frames == 0) {
        if (bot) {
            keepGoing = [&world] { return !world.Get<Game::Bot>().Done(); };
        } else if (!inputFile.empty()) {
            double end = world.Get<eng::InputScript>().EndTime() + 5.0;
            keepGoing = [&world, end] { return world.time.unscaledTime < end; };
        } else {
            frames = 3600;
        }
    }
    int code = runner.Run(frames, keepGoing);
    if (world.ExitRequested() && !world.ExitReason().empty())
        std::fprintf(stderr, "eradash: %s\n", world.ExitReason().c_str());
    // With --trace, stdout carries only the JSON lines, so the summary is left out to keep it
    // readable by a program.
    if (!trace) {
        Game::RunSummaryOptions summary;
        summary.program = program;
        summary.bot = bot;
        summary.script = !inputFile.empty();
        // The frames really played, not the limit: a run ended by keepGoing has no limit to
        // report.
        summary.frames = world.time.frameCount;
        std::fputs(Game::RunSummary(world, summary).c_str(), stdout);
    }
    return code;
}
