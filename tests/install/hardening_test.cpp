// The door and the sysop's tool are built as Debian hardens its packages,
// read back from the built binaries with readelf: a position-independent executable, every
// relocation resolved at start and then made read-only (full RELRO), the
// stack protector, and the C library's checked (fortified) calls where the
// build type optimises.
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(Hardening, DoorAndToolAreBuiltWithDebiansHardening)
{
    std::string ignored;
    if (!run_shell("command -v readelf >/dev/null 2>&1", &ignored))
        GTEST_SKIP() << "readelf is not installed (Debian package binutils)";

    struct Check {
        const char *what;
        const char *readelf;   // what readelf is asked
        const char *pattern;   // found in its answer
        bool applies;
    } checks[] = {
        {"position-independent executable", "-hW", R"(Type:\s+DYN\b)", true},
        {"relocations bound at start (-z now)", "-dW",
         R"(\(FLAGS\)\s+BIND_NOW|\(BIND_NOW\)|\(FLAGS_1\)\s+Flags:.*\bNOW\b)", true},
        {"read-only relocations (-z relro)", "-lW", R"(\bGNU_RELRO\b)", true},
        {"stack protector", "-W --dyn-syms", R"(\b__stack_chk_fail\b)", true},
        // _FORTIFY_SOURCE needs optimisation: a Debug build goes without.
        {"fortified library calls", "-W --dyn-syms", R"(\b__[a-z]+_chk\b)", DOOR_FORTIFIED},
    };
    for (const char *binary : {ZEVOZIVU_BIN, ZEVOZIVU_ADMIN_BIN})
        for (const Check &c : checks) {
            if (!c.applies) continue;
            SCOPED_TRACE(std::string(binary) + ": " + c.what);
            std::string output;
            ASSERT_TRUE(run_shell(std::string("readelf ") + c.readelf + " '" + binary + "' 2>&1",
                                  &output))
                << output;
            EXPECT_TRUE(std::regex_search(output, std::regex(c.pattern))) << output.substr(0, 4000);
        }
}

}  // namespace
