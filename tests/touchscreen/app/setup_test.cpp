// Environment defaults, display fallbacks, lazy page providers, the RGB light start-up and
// the stop signals.
#include "app/setup.hpp"
#include "core/log.hpp"
#include "fakes.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <optional>

namespace ts::app {
namespace {

// The five variables init_env may write; each InitEnv test guards all of them, so it starts with
// every one unset and leaves the process environment as it found it.
const char* const kEnvNames[] = {"XDG_RUNTIME_DIR", "SDL_FBDEV", "SDL_DISPLAY", "SDL_AUDIODRIVER",
                                 "PYGAME_HIDE_SUPPORT_PROMPT"};

// Saves and restores the variables a test changes.
class EnvGuard {
public:
    // Records each variable's value, or its absence, and then unsets it, so the test body always
    // starts from a missing variable.
    explicit EnvGuard(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(n);
        }
    }
    // A variable that was set, even to an empty string, is written back; one that was absent is
    // unset again.
    ~EnvGuard() {
        for (auto& [n, v] : saved_) v ? setenv(n.c_str(), v->c_str(), 1) : unsetenv(n.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Returns nullopt for an unset variable, so EXPECT_EQ can tell unset apart from empty.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(InitEnv, WritesTheFiveDefaultsWhenAbsent) {
    EnvGuard guard{kEnvNames[0], kEnvNames[1], kEnvNames[2], kEnvNames[3], kEnvNames[4]};
    test::FakeConfig config;
    config.fb_dev = "/dev/fb7";
    init_env(config);
    EXPECT_EQ(env("XDG_RUNTIME_DIR"), "/tmp");
    EXPECT_EQ(env("SDL_FBDEV"), "/dev/fb7");
    EXPECT_EQ(env("SDL_DISPLAY"), ":0");
    EXPECT_EQ(env("SDL_AUDIODRIVER"), "dummy");
    EXPECT_EQ(env("PYGAME_HIDE_SUPPORT_PROMPT"), "1");
}

// A variable that is already present is left alone, even when its value is empty; only
// SDL_AUDIODRIVER, the one left unset, gets its default.
TEST(InitEnv, KeepsPresentValuesEvenEmptyOnes) {
    EnvGuard guard{kEnvNames[0], kEnvNames[1], kEnvNames[2], kEnvNames[3], kEnvNames[4]};
    setenv("SDL_FBDEV", "/dev/fb1", 1);
    setenv("SDL_DISPLAY", "", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    test::FakeConfig config;
    init_env(config);
    EXPECT_EQ(env("SDL_FBDEV"), "/dev/fb1");
    EXPECT_EQ(env("SDL_DISPLAY"), "");
    EXPECT_EQ(env("XDG_RUNTIME_DIR"), "/run/user/1000");
    EXPECT_EQ(env("SDL_AUDIODRIVER"), "dummy");
}

// Refuses the first `refusals` attempts and records every attempt.
struct ScriptedOpener {
    int refusals = 0;
    std::vector<std::string> attempts;
    // Each call records size, flags and acceleration in the same text form the tests build as
    // their expected values.
    core::Window operator()(int w, int h, const DisplayAttempt& a) {
        attempts.push_back(std::to_string(w) + "x" + std::to_string(h) + " flags=" + std::to_string(a.window_flags) +
                           (a.accelerated ? " accelerated" : ""));
        // The count is taken after the push: with refusals = 1, the first call sees 1 <= 1 and
        // returns an empty Window, and the second sees 2 > 1 and opens a real one.
        if (static_cast<int>(attempts.size()) <= refusals) return {};
        return open_sdl_window(w, h, a);
    }
};

class DisplaySetup : public ::testing::Test {
protected:
    // Shuts SDL down after each test, so the next test opens its display from scratch.
    void TearDown() override { SDL_Quit(); }
    test::CallLog log;
    // The fake config writes its calls into log, so tests can check whether init_fonts ran.
    test::FakeConfig config{&log};
};

TEST_F(DisplaySetup, FallsBackFromFullScreenToAWindow) {
    // The flags are spelled as a decimal number, which is how ScriptedOpener writes them.
    const std::string full = std::to_string(SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS);
    for (int refusals : {0, 1}) {
        ScriptedOpener opener{refusals, {}};
        Display display = init_display(config, std::ref(opener));
        ASSERT_NE(display.window(), nullptr);
        ASSERT_NE(display.screen(), nullptr);
        if (refusals == 1) {  // full screen takes the display's own mode; a window takes our size
            EXPECT_EQ(display.screen()->w, 376);
            EXPECT_EQ(display.screen()->h, 960);
        }
        // The dummy driver has a framebuffer of its own: no attempt asks for the GL one.
        const std::vector<std::string> all{"376x960 flags=" + full, "376x960 flags=0"};
        // The expected list is a prefix of all: one attempt when nothing is refused, and two when
        // the full-screen attempt is refused.
        EXPECT_EQ(opener.attempts, std::vector<std::string>(all.begin(), all.begin() + refusals + 1));
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        // Ends SDL between the two rounds, so the window round does not reuse the full-screen one.
        SDL_Quit();
    }
    EXPECT_TRUE(log.contains("init_fonts"));
}

// When both attempts are refused, the SdlError reaches the caller after exactly two attempts, and
// no font set-up has run.
TEST_F(DisplaySetup, LastRefusalReachesTheCallerWithoutFonts) {
    ScriptedOpener opener{2, {}};
    EXPECT_THROW(init_display(config, std::ref(opener)), core::SdlError);
    EXPECT_EQ(opener.attempts.size(), 2u);
    EXPECT_FALSE(log.contains("init_fonts"));
}

// Every driver gets two attempts, full-screen borderless first and then a plain window.
// Acceleration is requested only for the drivers listed as true, including an empty driver name.
TEST(DisplayAttempts, GlFramebufferOnlyWhereTheDriverHasNoneOfItsOwn) {
    const std::pair<const char*, bool> cases[] = {
        {"x11", false}, {"dummy", false}, {"offscreen", false}, {"directfb", false},
        {"wayland", true}, {"kmsdrm", true}, {"", true},
    };
    for (const auto& [driver, accelerated] : cases) {
        const std::vector<DisplayAttempt> attempts = display_attempts(driver);
        ASSERT_EQ(attempts.size(), 2u) << driver;
        for (const DisplayAttempt& a : attempts) EXPECT_EQ(a.accelerated, accelerated) << driver;
        EXPECT_EQ(attempts[0].window_flags, Uint32{SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS}) << driver;
        EXPECT_EQ(attempts[1].window_flags, 0u) << driver;
    }
}

// The disk slot is filled before the call. The log is cleared so that only the loads made by
// _ensure_ui_modules are counted. The preset pointer must survive, and a second call finds no
// empty slot and loads nothing.
TEST(EnsureUiModules, BindsOnlyEmptySlots) {
    test::FakeComponents f;
    f.components.disk = f.pages.load_storegauge();
    services::StoragePage* kept = f.components.disk.get();
    f.log.clear();
    _ensure_ui_modules(f.components);
    EXPECT_EQ(f.log.calls(), (std::vector<std::string>{"load loadgauge", "load linkgauge", "load skyclock"}));
    EXPECT_EQ(f.components.disk.get(), kept);
    f.log.clear();
    _ensure_ui_modules(f.components);
    EXPECT_TRUE(f.log.calls().empty());
}

TEST(LoadConfig, DefaultsPresentAndEmptyValues) {
    struct Case {
        std::optional<std::string> mode, color;
        std::string expected_call;
        std::vector<std::string> expected_log;
    };
    // The shared tail of the warning; each case puts its refused value in front of it.
    const std::string refused = "\" is not a colour (#rrggbb, or red, green, blue, white, yellow, cyan, magenta); "
                                "the light stays green";
    // An unset mode gives rainbow and an unset colour gives green. An empty mode is passed on as
    // empty, hence the double space. A colour that is refused is still handed to set_rgb_mode, but
    // a warning is logged.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "set_rgb_mode rainbow green", {"INFO RGB灯初始化: 模式=rainbow, 颜色=green"}},
        {"breath", "#ff0000", "set_rgb_mode breath #ff0000", {"INFO RGB灯初始化: 模式=breath, 颜色=#ff0000"}},
        {"", std::nullopt, "set_rgb_mode  green", {"INFO RGB灯初始化: 模式=, 颜色=green"}},
        {"static", "#-00001", "set_rgb_mode static #-00001",
         {"INFO RGB灯初始化: 模式=static, 颜色=#-00001", "WARNING config_rgb_color: \"#-00001" + refused}},
        {"static", "teal", "set_rgb_mode static teal",
         {"INFO RGB灯初始化: 模式=static, 颜色=teal", "WARNING config_rgb_color: \"teal" + refused}},
    };
    for (const Case& c : cases) {
        // The guard sits inside the loop, so each case starts with both variables unset.
        EnvGuard guard{"config_rgb_mode", "config_rgb_color"};
        if (c.mode) setenv("config_rgb_mode", c.mode->c_str(), 1);
        if (c.color) setenv("config_rgb_color", c.color->c_str(), 1);
        test::FakeComponents f;
        test::LogCapture capture;
        _load_config(f.components);
        EXPECT_EQ(f.log.calls(), (std::vector<std::string>{"load_config", c.expected_call}));
        EXPECT_EQ(capture.messages(), c.expected_log);
    }
}

TEST(SignalHandler, LogsEachSignalAndClearsTheRunFlag) {
    core::AppState state;
    test::LogCapture capture;
    struct sigaction old_term {}, old_int {};
    // Saves the current dispositions so they can be put back at the end.
    sigaction(SIGTERM, nullptr, &old_term);
    sigaction(SIGINT, nullptr, &old_int);
    install_signal_handlers(state);
    raise(SIGTERM);
    EXPECT_FALSE(state._running.load());
    raise(SIGINT);
    EXPECT_FALSE(state._running.load());
    // A log that cannot be written (here a descriptor open for reading only) still stops the loop.
    const int unwritable = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(unwritable, 0);
    core::log::set_output_fd(unwritable);
    // Sets the flag again, so the third signal shows the handler still clears it.
    state._running.store(true);
    raise(SIGTERM);
    // The result is read before output and handlers are restored, and checked only afterwards.
    const bool stopped = !state._running.load();
    core::log::set_output_fd(2);
    close(unwritable);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    EXPECT_TRUE(stopped);
    // Only two messages are expected: the third signal, raised while the output could not be
    // written, adds none.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"INFO 收到停止信号 (15)，准备优雅退出...",
                                                            "INFO 收到停止信号 (2)，准备优雅退出..."}));
}

}  // namespace
}  // namespace ts::app
