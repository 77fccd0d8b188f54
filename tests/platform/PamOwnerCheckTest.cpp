// The owner check through PAM: against a policy of the test's own, whose test module checks a
// password file the test writes; and against the system's real policy as an ordinary user, whose
// password only the system's setuid helper may read (in a mount namespace where /etc/passwd and
// /etc/shadow are the test's).

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/linux/pam/PamOwnerCheck.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"
#include "tests/platform/Sandbox.h"

// Present in builds with the leak checker.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace mirl::platform {
namespace {

using Result = OwnerCheck::Result;

constexpr const char* password = "correct horse ✓";

std::string me() {
    return ::getpwuid(::getuid())->pw_name;
}

void write(const std::filesystem::path& file, const std::string& text) {
    ASSERT_TRUE(test::writeFile(file, text)) << file;
}

/// A policy folder whose "mirlbeam" service checks `passdb` through the test module.
void writeMatrixPolicy(const test::TempFolder& folder, const std::string& passdb) {
    auto module = std::string(MIRL_PAM_MATRIX) + " passdb=" + (folder / "passdb").string();
    write(folder / "mirlbeam", "auth required " + module + "\naccount required " + module + "\n");
    write(folder / "passdb", passdb);
}

TEST(PamOwnerCheck, PassesTheRightPasswordAndFailsEveryOther) {
    test::TempFolder folder;
    writeMatrixPolicy(folder, me() + ":" + password + ":mirlbeam\n");
    PamOwnerCheck check(folder.path());
    struct Case {
        const char* given;
        Result expected;
    } cases[] = {
        {password, Result::passed},
        {"correct horse", Result::failed},
        {"correct horse ✓ ", Result::failed},
        {"", Result::failed},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(check.verify(given), expected) << "'" << given << "'";
}

TEST(PamOwnerCheck, FailsAnAccountThatTheServiceDoesNotAdmit) {
    test::TempFolder folder;
    writeMatrixPolicy(folder, me() + ":" + password + ":another-service\n");
    EXPECT_EQ(PamOwnerCheck(folder.path()).verify(password), Result::failed);
}

TEST(PamOwnerCheck, IsUnavailableWithoutAPolicyOrAModuleOrAPassword) {
    test::TempFolder none;
    // PAM itself leaks a little when it finds no policy, which no caller can free.
    if (__lsan_disable) __lsan_disable();
    EXPECT_EQ(PamOwnerCheck(none.path()).verify(password), Result::unavailable) << "no policy at all";
    if (__lsan_enable) __lsan_enable();

    test::TempFolder broken;
    write(broken / "mirlbeam", "auth required /nonexistent/pam_missing.so\naccount required pam_permit.so\n");
    EXPECT_EQ(PamOwnerCheck(broken.path()).verify(password), Result::unavailable) << "a missing module";

    // An account with an empty password lets anyone in: that proves nothing.
    test::TempFolder open;
    write(open / "mirlbeam", "auth required pam_permit.so\naccount required pam_permit.so\n");
    EXPECT_EQ(PamOwnerCheck(open.path()).verify(""), Result::noPassword) << "an account without a password";
}

/// Ordinary users of the test's own, in this mount namespace only: one with `password`, one with none.
constexpr uid_t testUser = 4321;
constexpr uid_t openUser = 4322;

void addTestUsers() {
    auto hash = test::output({"openssl", "passwd", "-6", "-salt", "mirlsalt", password});
    ASSERT_TRUE(hash);
    hash->erase(hash->find_last_not_of('\n') + 1);
    const auto id = std::to_string(testUser);
    const auto openID = std::to_string(openUser);
    for (const auto& [file, line, mode] :
         {std::tuple{"/etc/passwd",
                     "mirltest:x:" + id + ":" + id + "::/nonexistent:/bin/sh\nmirlopen:x:" + openID + ":" +
                         openID + "::/nonexistent:/bin/sh\n",
                     0644},
          std::tuple{"/etc/shadow",
                     "mirltest:" + *hash + ":19000:0:99999:7:::\nmirlopen::19000:0:99999:7:::\n", 0640}}) {
        auto copy = "/run/mirl-sandbox/" + std::filesystem::path(file).filename().string();
        write(copy, test::readFile(file) + line);
        ASSERT_EQ(::chmod(copy.c_str(), static_cast<mode_t>(mode)), 0);
        if (std::string(file) == "/etc/shadow") {
            auto* shadow = ::getgrnam("shadow");
            ASSERT_TRUE(shadow);
            ASSERT_EQ(::chown(copy.c_str(), 0, shadow->gr_gid), 0);
        }
        ASSERT_EQ(::mount(copy.c_str(), file, nullptr, MS_BIND, nullptr), 0) << file;
    }
}

/// Runs `body` as `user` in a child; its gtest failures fail the test.
void asUser(uid_t user, const std::function<void()>& body) {
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
        body();
        std::fflush(stdout);
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check as user " << user << " went wrong (see above)";
}

TEST(PamOwnerCheck, ChecksAnOrdinaryUsersOwnPasswordThroughTheSystemsPolicy) {
    test::inSandbox([](test::Sandbox&) {
        addTestUsers();
        if (testing::Test::HasFailure()) return;
        asUser(testUser, [] {
            PamOwnerCheck check;
            EXPECT_EQ(check.verify(password), Result::passed);
            EXPECT_EQ(check.verify("wrong"), Result::failed);
        });
        // The system's policy lets an empty password into an account that has none.
        asUser(openUser, [] {
            PamOwnerCheck check;
            EXPECT_EQ(check.verify(""), Result::noPassword);
            EXPECT_EQ(check.verify(password), Result::failed);
        });
    });
}

}  // namespace
}  // namespace mirl::platform
