// The door and the sysop's tool are built as Debian hardens its packages,
// read back from the built binaries with readelf: a position-independent executable, every
// relocation resolved at start and then made read-only (full RELRO), the
// stack protector, the C library's checked (fortified) calls where the
// build type optimises, and on x86 the control-flow protection notes
// (indirect branch tracking and shadow stack), which the loader honours
// only when every object linked in carries them.  With all that, few
// symbols are left for the loader to bind at start: the C++ runtime is
// linked in, and only the C library is shared.
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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

// The relocations in readelf -rW's answer that name a symbol, which the
// loader must look up (the relative ones need no lookup).
size_t symbol_relocations(const std::string &answer)
{
    static const std::regex relocation(R"(\bR_X86_64_(\w+)|\bR_AARCH64_(\w+)|\bR_386_(\w+))");
    size_t count = 0;
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), relocation); it != std::sregex_iterator(); ++it) {
        const std::string type = (*it)[1].matched ? (*it)[1] : (*it)[2].matched ? (*it)[2] : (*it)[3];
        if (type.find("RELATIVE") == std::string::npos && type != "NONE") count++;
    }
    return count;
}

// The door and the tool need only the C library at run time (libstdc++ and
// libgcc are linked in), and the loader binds a few hundred symbols before
// either starts, theirs and the C library's, where a shared libstdc++ had
// it bind some 4,600.  Still full RELRO and immediate binding (above).
TEST(Hardening, FewSymbolsToBindAtStart)
{
    std::string ignored;
    if (!run_shell("command -v readelf >/dev/null 2>&1 && command -v ldd >/dev/null 2>&1", &ignored))
        GTEST_SKIP() << "readelf or ldd is not installed (Debian packages binutils, libc-bin)";
    if (!DOOR_STATIC_CXX_RUNTIME) GTEST_SKIP() << "the sanitizer build links the shared C++ runtime";
    constexpr size_t FEW = 500;

    static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    static const std::regex resolved(R"((\S+) => (/\S+))");
    for (const char *binary : {ZEVOZIVU_BIN, ZEVOZIVU_ADMIN_BIN}) {
        SCOPED_TRACE(binary);
        const std::string dynamic = readelf("-dW", binary);
        std::vector<std::string> libraries;
        for (auto it = std::sregex_iterator(dynamic.begin(), dynamic.end(), needed); it != std::sregex_iterator(); ++it)
            libraries.push_back((*it)[1]);
        ASSERT_FALSE(libraries.empty()) << dynamic;
        for (const std::string &library : libraries) {
            EXPECT_EQ(library.find("libstdc++"), std::string::npos) << "the C++ runtime is shared";
            EXPECT_EQ(library.find("libgcc_s"), std::string::npos) << "libgcc is shared";
        }

        std::string loaded;
        ASSERT_TRUE(run_shell(std::string("ldd '") + binary + "' 2>&1", &loaded)) << loaded;
        size_t total = symbol_relocations(readelf("-rW", binary));
        std::string tally = std::string(binary) + ": " + std::to_string(total) + "\n";
        for (auto it = std::sregex_iterator(loaded.begin(), loaded.end(), resolved); it != std::sregex_iterator(); ++it) {
            const size_t own = symbol_relocations(readelf("-rW", (*it)[2]));
            total += own;
            tally += std::string((*it)[2]) + ": " + std::to_string(own) + "\n";
        }
        EXPECT_LT(total, FEW) << tally;
    }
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
