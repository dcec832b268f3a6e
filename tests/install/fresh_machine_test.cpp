// A machine without GoogleTest: in a mount namespace of its own, empty
// directories and files are mounted over GoogleTest's headers, libraries and
// CMake package, and a copy of the source tree is built there.  The test
// workflow stops at once with one line naming the Debian package to
// install, and leaves build/ half configured; ./demo then configures that
// build/ again, without the tests, and builds the door.
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Arguments: a directory for the empty mounts, the source copy, a command.
// Hides every file of GoogleTest's Debian packages (libgtest-dev,
// libgmock-dev) that a build could find, then runs the command in the copy.
const char *const kHideGoogleTest = R"(set -e
mkdir -p "$1/empty_dir"
: > "$1/empty_file"
for d in /usr/include/gtest /usr/include/gmock /usr/lib/*/cmake/GTest; do
    if [ -d "$d" ]; then mount --bind "$1/empty_dir" "$d"; fi
done
for f in /usr/lib/*/libgtest* /usr/lib/*/libgmock* /usr/lib/*/pkgconfig/gtest*.pc \
         /usr/lib/*/pkgconfig/gmock*.pc; do
    if [ -f "$f" ]; then mount --bind "$1/empty_file" "$f"; fi
done
[ ! -e /usr/include/gtest/gtest.h ] || { echo "GoogleTest still visible"; exit 99; }
cd "$2"
shift 2
"$@"
)";

std::string quoted(const std::string &s) { return "'" + s + "'"; }

// The command that runs a shell command line in a mount namespace of its
// own: as root unshare -m, else with a user namespace as well.
std::string in_mount_namespace()
{
    return getuid() == 0 ? "unshare -m" : "unshare -rm";
}

TEST(FreshMachine, DemoBuildsTheDoorWithoutGoogleTest)
{
    TempDir work;
    std::string probe;
    if (!run_shell("mkdir " + quoted(work.file("a")) + " " + quoted(work.file("b")) + " && " +
                       in_mount_namespace() + " mount --bind " + quoted(work.file("a")) + " " +
                       quoted(work.file("b")) + " 2>&1",
                   &probe))
        GTEST_SKIP() << "no mount namespace here (unshare -m from util-linux needs root, "
                        "unshare -rm unprivileged user namespaces): " << probe;

    const std::string src = work.file("src");
    std::string log;
    ASSERT_TRUE(run_shell("mkdir " + quoted(src) + " && tar -C " + quoted(SOURCE_DIR) +
                              " --exclude='./build*' --exclude=./.git -cf - . | tar -C " +
                              quoted(src) + " -xf - 2>&1",
                          &log))
        << log;
    std::ofstream(work.file("hide-gtest.sh")) << kHideGoogleTest;
    const std::string run = "env CMAKE_BUILD_PARALLEL_LEVEL=4 " + in_mount_namespace() + " sh " +
                            quoted(work.file("hide-gtest.sh")) + " " + quoted(work.path()) + " " +
                            quoted(src) + " ";

    // The test workflow stops at its configure step and says what to install.
    std::string workflow;
    EXPECT_FALSE(run_shell(run + CMAKE_BIN + " --workflow --preset default 2>&1", &workflow))
        << workflow;
    ASSERT_EQ(workflow.find("GoogleTest still visible"), std::string::npos) << workflow;
    bool one_line = false;
    std::istringstream lines(workflow);
    for (std::string line; std::getline(lines, line);)
        one_line = one_line ||
                   line.find("GoogleTest not found: install Debian's package libgtest-dev.") !=
                       std::string::npos;
    EXPECT_TRUE(one_line) << workflow;

    // ./demo mends the half-configured build/ and builds the door alone.
    std::string demo;
    ASSERT_TRUE(run_shell(run + "./demo --build-only 2>&1", &demo)) << demo;
    EXPECT_EQ(demo, "");
    std::string door;
    EXPECT_TRUE(run_shell("test -x " + quoted(src + "/build/zevozivu") + " && test -x " +
                              quoted(src + "/build/mkboard") + " 2>&1",
                          &door))
        << read_file(src + "/build/demo-build.log");
    EXPECT_NE(read_file(src + "/build/CMakeCache.txt").find("ZEVOZIVU_TESTS:BOOL=OFF"),
              std::string::npos);
}

}  // namespace
