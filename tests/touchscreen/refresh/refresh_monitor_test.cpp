// The refresh monitor, driven pass by pass through a hand-moved clock: which pages a pass
// marks, what it records, the pauses it asks for, and how it survives errors.
#include "fakes.hpp"
#include "log_capture.hpp"

#include "refresh/refresh_monitor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ts::test {
namespace {

using Pages = std::set<int>;
using Names = std::set<std::string>;

class RefreshMonitor : public ::testing::Test {
protected:
    // One pass, then the pause it asked for; returns the pages it marked (flags cleared again).
    Pages pass() {
        last_pause = refresh::refresh_pass(state, config, data_mgr, clock);
        clock.sleep_for(last_pause);
        Pages marked;
        for (int i = 0; i < core::PAGE_COUNT; ++i) {
            if (state._page_dirty[static_cast<std::size_t>(i)].is_set()) marked.insert(i);
            state._page_dirty[static_cast<std::size_t>(i)].clear();
        }
        return marked;
    }
    Names recorded() {
        std::lock_guard lock(state._refresh_lock);
        Names names;
        for (const auto& [name, time] : state._last_refresh_times) names.insert(name);
        return names;
    }
    bool due(const std::string& component) { return refresh::_should_refresh(state, config, clock, component); }

    CallLog log;
    FakeConfig config;
    FakeDataManager data_mgr{log};
    ManualClock clock;
    core::AppState state;
    double last_pause = 0;
};

TEST_F(RefreshMonitor, PassesMarkPagesWhoseFirstDueComponentIsFoundAndRecordOnlyThat) {
    // Built-in intervals: time 1, weather 600, cpu 1, memory 2, disk 5, network 1, process 3.
    struct Pass {
        Pages marked;
        Names recorded_after;
    } passes[] = {
        {{0, 1, 2, 3}, {"time", "cpu", "disk", "network"}},
        // 0.2 s on: each page's next component is asked for the first time, and is due.
        {{0, 1, 3}, {"time", "cpu", "disk", "network", "weather", "memory", "process"}},
        {{0}, {"time", "cpu", "disk", "network", "weather", "memory", "process", "disk_io"}},
        {{0}, {"time", "cpu", "disk", "network", "weather", "memory", "process", "disk_io"}},
    };
    for (std::size_t i = 0; i < std::size(passes); ++i) {
        EXPECT_EQ(pass(), passes[i].marked) << "pass " << i;
        EXPECT_EQ(recorded(), passes[i].recorded_after) << "pass " << i;
        EXPECT_EQ(last_pause, 0.2);
    }
}

TEST_F(RefreshMonitor, DiskIoMarksThePageOfTheClockOnEveryPass) {
    config.change_settings([](config::Settings& s) { s.refresh.time = 1000; });
    for (int i = 0; i < 3; ++i) pass();  // time, then weather, then disk_io recorded
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(pass().count(0)) << "pass " << i;
}

TEST_F(RefreshMonitor, DueExactlyOneIntervalLaterAndUnknownNamesUseOneSecond) {
    config.change_settings([](config::Settings& s) { s.refresh.cpu = 2.5; });
    struct Case {
        std::string component;
        double interval;
    } cases[] = {{"cpu", 2.5}, {"no such component", 1.0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(due(c.component)) << c.component << ": never asked";
        clock.advance(c.interval - 0.001);
        EXPECT_FALSE(due(c.component)) << c.component;
        clock.advance(0.001);
        // The record is the time it was last found due, not the last time it was asked.
        const double since = clock.now() - [&] {
            std::lock_guard lock(state._refresh_lock);
            return state._last_refresh_times.at(c.component);
        }();
        ASSERT_DOUBLE_EQ(since, c.interval);
        EXPECT_TRUE(due(c.component)) << c.component << ": exactly one interval later";
    }
}

TEST_F(RefreshMonitor, ChangedIntervalAppliesToTheNextCheck) {
    EXPECT_TRUE(due("weather"));
    clock.advance(10);
    EXPECT_FALSE(due("weather"));
    config.change_settings([](config::Settings& s) { s.weather.interval = 10; });
    EXPECT_TRUE(due("weather"));
}

TEST_F(RefreshMonitor, EveryComponentIsDueWhenFirstAskedWhateverTheClockReads) {
    // A monotonic clock may start near zero (seconds since boot): a never-asked component is
    // due even when the clock reads less than its interval.
    clock.advance(-clock.now());
    ASSERT_EQ(clock.now(), 0.0);
    for (const char* component : {"weather", "disk", "process", "time"}) EXPECT_TRUE(due(component)) << component;
    EXPECT_FALSE(due("weather"));
}

TEST_F(RefreshMonitor, ScreenOffAsksOnlyTheStatusOnceASecondThenCatchesUp) {
    pass();
    pass();
    pass();  // everything recorded once
    const auto times_before = [&] {
        std::lock_guard lock(state._refresh_lock);
        return state._last_refresh_times;
    }();
    data_mgr.screen_on = false;
    const int calls_before = data_mgr.status_calls;
    for (int second = 0; second < 60; ++second) {
        EXPECT_EQ(pass(), Pages{}) << "second " << second;
        EXPECT_EQ(last_pause, 1.0);
    }
    EXPECT_EQ(data_mgr.status_calls - calls_before, 60);
    {
        std::lock_guard lock(state._refresh_lock);
        EXPECT_EQ(state._last_refresh_times, times_before);
    }
    data_mgr.screen_on = true;
    EXPECT_EQ(pass(), (Pages{0, 1, 2, 3})) << "every interval of at most a minute has passed";
}

TEST_F(RefreshMonitor, FailingStatusIsRetriedEverySecondSilently) {
    LogCapture logs;
    data_mgr.status_throws = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pass(), Pages{});
        EXPECT_EQ(last_pause, 1.0);
    }
    EXPECT_EQ(data_mgr.status_calls, 3);
    EXPECT_TRUE(recorded().empty());
    EXPECT_TRUE(logs.lines().empty());
    data_mgr.status_throws = false;
    EXPECT_EQ(pass(), (Pages{0, 1, 2, 3}));
}

// A configuration whose interval getter fails, as a missing value would: before the lock.
class BrokenConfig : public FakeConfig {
public:
    double CPU_UPDATE_INTERVAL() const override { throw std::runtime_error("no CPU_UPDATE_INTERVAL"); }
};

// A clock that fails while the check holds the lock.
class BrokenClock : public ManualClock {
public:
    double now() override {
        if (broken) throw std::runtime_error("no clock");
        return ManualClock::now();
    }
    bool broken = false;
};

TEST(RefreshMonitorErrors, FailedCheckLeavesTimesAndLockAsTheyWereAndMarksNothing) {
    for (const bool in_lock : {false, true}) {
        CallLog log;
        FakeConfig good_config;
        BrokenConfig broken_config;
        const services::Config& config = in_lock ? static_cast<const services::Config&>(good_config) : broken_config;
        FakeDataManager data_mgr{log};
        BrokenClock clock;
        core::AppState state;
        ASSERT_TRUE(refresh::_should_refresh(state, good_config, clock, "time"));
        const auto before = state._last_refresh_times;
        clock.broken = in_lock;
        EXPECT_THROW(refresh::_should_refresh(state, config, clock, "time"), std::runtime_error) << in_lock;
        EXPECT_EQ(state._last_refresh_times, before) << in_lock;
        // From another thread: the lock's owner may not ask, and a lock left held would
        // stop the main thread's next look at the times.
        bool free = false;
        std::thread([&] {
            free = state._refresh_lock.try_lock();
            if (free) state._refresh_lock.unlock();
        }).join();
        ASSERT_TRUE(free) << "the lock is free after the error; failing " << (in_lock ? "in" : "before") << " it";

        EXPECT_EQ(refresh::refresh_pass(state, config, data_mgr, clock), 1.0);
        for (const core::DirtyFlag& flag : state._page_dirty) EXPECT_FALSE(flag.is_set());
    }
}

// The real loop: it sleeps what each pass asks for and never stops on an error. It cannot be
// stopped, so it runs in a child process that reports the sleeps and exits from the fifth.
TEST(RefreshMonitorLoop, SleepsThePauseEachPassAsksForAndOutlivesErrors) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        CallLog log;
        FakeConfig config;
        FakeDataManager data_mgr(log);
        ManualClock clock;
        core::AppState state;
        int sleeps_seen = 0;
        // Screen on for two passes, off for one, failing for one, on again.
        clock.on_sleep = [&](double) {
            const int n = ++sleeps_seen;
            data_mgr.screen_on = n != 2;
            data_mgr.status_throws = n == 3;
            if (n == 5) {
                const std::vector<double> sleeps = clock.sleeps();
                const auto bytes = static_cast<ssize_t>(sleeps.size() * sizeof(double));
                _exit(write(report[1], sleeps.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 3);
            }
        };
        refresh::_refresh_monitor(state, config, data_mgr, clock);
    }
    close(report[1]);
    std::vector<double> sleeps(8);
    const ssize_t n = read(report[0], sleeps.data(), sleeps.size() * sizeof(double));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the loop ended early: status " << status;
    sleeps.resize(n > 0 ? static_cast<std::size_t>(n) / sizeof(double) : 0);
    EXPECT_EQ(sleeps, (std::vector<double>{0.2, 0.2, 1.0, 1.0, 0.2}));
}

}  // namespace
}  // namespace ts::test
