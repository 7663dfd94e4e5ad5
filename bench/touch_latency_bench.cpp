// Measures the time from a touch line written into the reader's pipe to its event being
// dispatched by the frame loop at 25 frames a second. The reader is a script copying a FIFO
// into the pipe, started through the real supervisor; dispatch is seen when the event asks
// the (open) control centre what lies under the point. One iteration is one line: its
// latency is the iteration's time; the median and 90th percentile are counters.
#include "app/app.hpp"
#include "input/touch_monitor.hpp"

#include "fakes.hpp"
#include "reader_scripts.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace ts::input {
namespace {

using Clock = std::chrono::steady_clock;

// An open control centre that notes when each point reaches it; the point's x is its number.
class TimingCentre : public test::RecordingControlCentre {
public:
    explicit TimingCentre(test::CallLog& log, std::size_t samples)
        : RecordingControlCentre(log), dispatched(samples) {}
    bool is_settings_open() override { return true; }
    std::optional<core::AreaDescriptor> get_button_at(int x, int) override {
        if (x >= 0 && static_cast<std::size_t>(x) < dispatched.size()) dispatched[x] = Clock::now();
        return std::nullopt;
    }
    std::vector<Clock::time_point> dispatched;  // main thread only
};

void BM_TouchLineToDispatch(benchmark::State& bench) {
    // One line per iteration: the iteration count must be kSamples.
    constexpr std::size_t kSamples = 150;
    test::TempDir dir;
    const std::string fifo = dir.path() + "/lines";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        bench.SkipWithError("mkfifo failed");
        return;
    }
    const std::string reader = dir.script("touchreader", "exec cat '" + fifo + "'\n");

    test::CallLog calls;
    test::FakeConfig config;
    test::FakePanelUtilities permission{calls};
    test::FakeDataManager data_mgr{calls};
    TimingCentre centre{calls, kSamples};
    test::RecordingPages pages{calls};
    services::Components components{config, permission, data_mgr, centre, pages, {}, {}, {}, {}};
    core::SteadyClock clock;

    std::atomic<bool> stop{false};
    std::thread touch_thread;
    app::AppHooks hooks;
    hooks.refresh_worker = [] {};
    hooks.touch_worker = [&] {
        TouchMonitorOptions options;
        options.touch_path = reader;
        options.stop = &stop;
        _touch_monitor_thread(clock, options);
    };
    hooks.spawn_daemon = [&, first = true](std::function<void()> body) mutable {
        if (first) {  // the refresh worker comes first and is not needed here
            first = false;
            return;
        }
        touch_thread = std::thread(std::move(body));
    };
    app::App app(components, clock, hooks);
    app.startup();

    // The lines arrive while the frame loop runs on, at any phase of its frames.
    std::vector<std::atomic<Clock::rep>> written(kSamples);
    std::atomic<bool> ended{false};
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
        std::mt19937 random(7);
        std::uniform_int_distribution<int> gap_ms(20, 60);
        for (std::size_t i = 0; i < kSamples && fd >= 0 && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms(random)));
            const std::string line = "1700000000 " + std::to_string(i) + " 500\n";
            written[i] = Clock::now().time_since_epoch().count();
            if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        }
        if (fd >= 0) close(fd);
    });

    std::vector<double> ms;
    std::size_t i = 0;
    for (auto _ : bench) {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (i < kSamples && centre.dispatched[i] == Clock::time_point{} && Clock::now() < deadline) app.run_frame();
        if (i >= kSamples || centre.dispatched[i] == Clock::time_point{}) {
            bench.SkipWithError("a line never reached the frame loop");
            break;
        }
        const Clock::time_point sent{Clock::duration{written[i].load()}};
        const double seconds = std::chrono::duration<double>(centre.dispatched[i] - sent).count();
        bench.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        ++i;
    }
    ended = true;
    writer.join();
    stop = true;
    touch_thread.join();
    app.shutdown();

    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
    bench.counters["median_ms"] = at(0.5);
    bench.counters["p90_ms"] = at(0.9);
    bench.counters["max_ms"] = ms.back();
}
// 150 lines at 25 frames a second: about ten seconds.
BENCHMARK(BM_TouchLineToDispatch)->Iterations(150)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ts::input

BENCHMARK_MAIN();
