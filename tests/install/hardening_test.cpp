// The door and the sysop's tool are built as Debian hardens its packages,
// read back from the built binaries with readelf: a position-independent executable, every
// relocation resolved at start and then made read-only (full RELRO), the
// stack protector, the C library's checked (fortified) calls where the
// build type optimises, and on x86 the control-flow protection notes
// (indirect branch tracking and shadow stack), which the loader honours
// only when every object linked in carries them.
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

// readelf's answer for file, or "" when it cannot be run.
std::string readelf(const std::string &options, const std::string &file)
{
    std::string output;
    if (!run_shell("readelf " + options + " '" + file + "' 2>&1", &output)) return "";
    return output;
}

const std::regex kCetNotes(R"(x86 feature:[^\n]*\bIBT\b[^\n]*\bSHSTK\b)");

// -fcf-protection, where the compiler has it for the target (x86): every
// object of the door carries the indirect branch tracking and shadow stack
// notes, and so does the door itself whenever the C library's start files
// do (the linker keeps the notes only when every object linked in has
// them; Debian 12's crti.o has none, and no program of Debian 12 has them).
TEST(Hardening, ControlFlowProtectionNotes)
{
    std::string ignored;
    if (!run_shell("command -v readelf >/dev/null 2>&1", &ignored))
        GTEST_SKIP() << "readelf is not installed (Debian package binutils)";
    if (!DOOR_CF_PROTECTED) GTEST_SKIP() << "the compiler has no -fcf-protection for this target";

    const std::string library = readelf("-nW", DOOR_LIBRARY);
    size_t members = 0;
    for (size_t at = library.find("\nFile: "); at != std::string::npos; members++) {
        const size_t next = library.find("\nFile: ", at + 1);
        const std::string member = library.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_TRUE(std::regex_search(member, kCetNotes)) << member;
        at = next;
    }
    EXPECT_GT(members, 0u) << library.substr(0, 2000);

    const bool start_file_has_notes = std::regex_search(readelf("-nW", START_FILE), kCetNotes);
    const bool door_has_notes = std::regex_search(readelf("-nW", ZEVOZIVU_BIN), kCetNotes);
    EXPECT_EQ(door_has_notes, start_file_has_notes)
        << "the start file " << START_FILE << (start_file_has_notes ? " has" : " has no")
        << " IBT and SHSTK notes\n" << readelf("-nW", ZEVOZIVU_BIN);
}

}  // namespace
