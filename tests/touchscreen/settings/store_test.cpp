// The settings file: never replaced while it exists but cannot be read, and written off the
// caller's thread with the latest values winning and nothing queued lost at a stop.
#include "settings/store.hpp"

#include <gtest/gtest.h>

#include "log_capture.hpp"

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ts::settings {
namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("ts-store-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = dir / "settings.conf";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, path;
};

constexpr const char* kUsersOwn = "brightness=40\nhue=200\ntimeout=60\nrgb_mode=breath\n";

// Run as root, the check drops to nobody in a child: the file is root's, mode 0600, in a
// folder nobody may write, so a save that ignored the failed read would replace it.
TEST_F(SettingsStore, AFileOfAnotherOwnerIsNeitherReadNorReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file another user cannot read";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no account named nobody";
    std::ofstream(path) << kUsersOwn;
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
        std::string seen;
        {
            Store store(path.string());
            const auto loaded = store.load();
            seen = std::string(loaded ? "read" : "none") + "|" + store.notice() + "|";
            store.save({90, 10, 30, "off"});
            store.wait_idle();
            seen += store.notice();
        }
        _exit(write(report[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size()) ? 0 : 3);
    }
    close(report[1]);
    char buf[256];
    const ssize_t n = read(report[0], buf, sizeof buf);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
              "none|Settings not kept: Permission denied|Settings not kept: Permission denied");
    EXPECT_EQ(read_all(path), kUsersOwn);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the file was replaced";
}

TEST_F(SettingsStore, AStopWritesWhatIsQueued) {
    for (int i = 0; i < 20; ++i) {
        const Values v{5 + i, i * 17, i * 60, i % 2 ? "off" : "static"};
        {
            Store store(path.string());
            store.save(v);
        }  // no wait: the destructor must not drop the queued save
        EXPECT_EQ(read_all(path), format(v)) << i;
    }
}

TEST_F(SettingsStore, TheLatestOfABurstIsWhatStays) {
    Store store(path.string());
    Values v;
    for (int i = 0; i < 500; ++i) {
        v.brightness = 5 + i % 96;
        v.hue = i % 360;
        v.timeout = i;
        store.save(v);
    }
    store.wait_idle();
    EXPECT_EQ(read_all(path), format(v));
    EXPECT_EQ(store.notice(), "");
    const auto again = Store(path.string()).load();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, v);
}

TEST(SettingsText, LinesFromOtherEditorsAndOldVersions) {
    const struct {
        const char* text;
        int brightness, hue;
        std::vector<int> bad;
    } cases[] = {
        {"brightness=3\n", 5, 120, {}},                      // below the floor: raised, not refused
        {"hue=10\r\n", 80, 120, {1}},                        // a line ending from another system
        {" brightness=50\n", 80, 120, {1}},                  // keys are exact
        {"brightness=50\nbrightness=60\n", 60, 120, {}},     // the last one counts
        {"\nhue=7", 80, 7, {1}},                             // an empty line is a bad one
        {"colour=red\nhue=359\nhue=360\n", 80, 359, {1, 3}},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.values.brightness, c.brightness) << c.text;
        EXPECT_EQ(p.values.hue, c.hue) << c.text;
        EXPECT_EQ(p.bad_lines, c.bad) << c.text;
    }
}

}  // namespace
}  // namespace ts::settings
