// What a sysop gets from `cmake --install` and from the Debian package: the
// door and the sysop's tool, their man pages, the sample door.cfg, the
// README, the licence as Debian's copyright file and the changelog, and
// nothing of the build tree besides.  The installed door runs on a board
// set up from the sample and the installed tool checks that board, the
// installed man pages render, and lintian finds nothing wrong with the
// package.
#include "kit/board/config_file.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

// The files of an installation, relative to its prefix.
const std::set<std::string> kInstalled = {
    "bin/zevozivu",
    "bin/zevozivu-admin",
    "share/doc/zevozivu/README.md",
    "share/doc/zevozivu/copyright",
    std::string("share/doc/zevozivu/") + CHANGELOG_NAME,
    "share/doc/zevozivu/examples/door.cfg",
    std::string("share/man/man1/") + MAN_PAGE_NAME,
    std::string("share/man/man1/") + ADMIN_MAN_PAGE_NAME,
};

std::string shell_quoted(const std::string &path) { return "'" + path + "'"; }

bool on_path(const std::string &program)
{
    std::string ignored;
    return run_shell("command -v " + program + " >/dev/null 2>&1", &ignored);
}

std::set<std::string> files_below(const std::string &root)
{
    std::set<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// One installation into a temporary prefix, made once for the whole file.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_dir = new TempDir;
        install_output = new std::string;
        install_ok = run_shell(std::string(CMAKE_BIN) + " --install " + shell_quoted(BUILD_DIR) +
                                   " --prefix " + shell_quoted(prefix_dir->path()) + " 2>&1",
                               install_output);
    }
    static void TearDownTestSuite()
    {
        delete prefix_dir;
        delete install_output;
    }
    void SetUp() override { ASSERT_TRUE(install_ok) << *install_output; }
    static std::string installed(const std::string &relative)
    {
        return prefix_dir->path() + "/" + relative;
    }
    static TempDir *prefix_dir;
    static std::string *install_output;
    static bool install_ok;
};

TempDir *Installed::prefix_dir;
std::string *Installed::install_output;
bool Installed::install_ok;

TEST_F(Installed, DoorToolManPagesSampleAndReadmeOnly)
{
    EXPECT_EQ(files_below(prefix_dir->path()), kInstalled);
    for (const char *program : {"bin/zevozivu", "bin/zevozivu-admin"}) {
        struct stat st;
        ASSERT_EQ(stat(installed(program).c_str(), &st), 0) << program;
        EXPECT_TRUE(st.st_mode & S_IXOTH) << program << " must be executable by the board";
    }
    EXPECT_EQ(read_file(installed("share/doc/zevozivu/README.md")),
              read_file(std::string(SOURCE_DIR) + "/README.md"));
    EXPECT_EQ(read_file(installed("share/doc/zevozivu/examples/door.cfg")),
              read_file(std::string(SOURCE_DIR) + "/doc/door.cfg"));
}

// The sample's settings are the door's four keywords; with its two paths
// pointed at a board, the installed door starts on it and logs where the
// sample says.
TEST_F(Installed, DoorRunsFromTheSampleConfiguration)
{
    const std::string sample = read_file(installed("share/doc/zevozivu/examples/door.cfg"));
    TempDir board;
    ASSERT_TRUE(write_board(board.path(), {{"Sysop", 9, 0, 0, 0, 255, 1}, {"张伟", 3, 0, 0, 0, 50, 1}}));
    std::istringstream lines(sample);
    std::string line, cfg;
    std::set<std::string> keywords;
    while (std::getline(lines, line)) {
        std::string work = line;
        char keyword[33];
        char *value = nullptr;
        if (config_split_line(work.data(), keyword, &value)) {
            keywords.insert(keyword);
            EXPECT_NE(*value, '\0') << line;
            if (std::string(keyword) == "USERS_BBS_NAME") line = "USERS_BBS_Name USERS.BBS";
            if (std::string(keyword) == "JAMNAME") line = "JAMName NOTICES";
        }
        cfg += line + "\n";
    }
    EXPECT_EQ(keywords, (std::set<std::string>{"USERS_BBS_NAME", "JAMNAME", "ORIGIN", "ADDRESS"}));
    std::ofstream(board.file("door.cfg"), std::ios::binary) << cfg;

    DoorRun run;
    run.set_program(installed("bin/zevozivu"));
    ASSERT_TRUE(run.start(board.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    EXPECT_TRUE(run.screen().row_contains(4, "张伟")) << run.screen().dump();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0) << run.errors();
    EXPECT_NE(read_file(board.file("ZEVOZIVU.LOG")).find("entering door"), std::string::npos);

    // The installed tool reads the same configuration and finds no fault.
    std::string report;
    EXPECT_TRUE(run_shell("cd " + shell_quoted(board.path()) + " && " +
                              shell_quoted(installed("bin/zevozivu-admin")) + " check 2>&1",
                          &report))
        << report;
    EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
    EXPECT_NE(report.find("ok    USERS.BBS: " + board.file("USERS.BBS") + ": 2 records"), std::string::npos)
        << report;
}

TEST_F(Installed, ManPagesRender)
{
    if (!on_path("man")) GTEST_SKIP() << "man is not installed (Debian package man-db)";
    struct Page {
        const char *name, *title;
        std::vector<const char *> headings, items;
    } pages[] = {
        {MAN_PAGE_NAME, "zevozivu - security level door",
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS"},
         {"-USERNAME", "DOOR_SERIAL", "ZEVOZIVU.LOG", "TEMPMSG.TMP", "zevozivu-admin(1)"}},
        {ADMIN_MAN_PAGE_NAME, "zevozivu-admin - the sysop's tool",
         {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS", "FILES"},
         {"check", "new-base", "history", "recent", "--operator", "--reason", "LEVELINT"}},
    };
    for (const Page &p : pages) {
        SCOPED_TRACE(p.name);
        const std::string page = installed(std::string("share/man/man1/") + p.name);
        TempDir work;
        std::string text;
        // Into a pipe, man gives plain text, without overstruck bold.
        ASSERT_TRUE(run_shell("env -u MAN_KEEP_FORMATTING MANWIDTH=80 man --warnings -l " +
                                  shell_quoted(page) + " 2>" + shell_quoted(work.file("warnings")),
                              &text))
            << read_file(work.file("warnings"));
        EXPECT_EQ(read_file(work.file("warnings")), "") << "groff warns about the page";
        for (const char *heading : p.headings)
            EXPECT_NE(text.find(std::string("\n") + heading + "\n"), std::string::npos)
                << heading << "\n" << text;
        EXPECT_NE(text.find(p.title), std::string::npos) << text;
        for (const char *item : p.items) EXPECT_NE(text.find(item), std::string::npos) << item;
    }
}

// The licence goes out in Debian's machine-readable copyright format: the
// holder of LICENSE's copyright line, and its permission text as the body
// of the Expat licence, each line indented by a space, " ." for an empty one.
TEST_F(Installed, CopyrightFileHoldsTheLicence)
{
    const std::string licence = read_file(std::string(SOURCE_DIR) + "/LICENSE");
    const std::string copyright = read_file(installed("share/doc/zevozivu/copyright"));
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                              "copyright-format/1.0/\n", 0), 0u) << copyright;
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 The zevozivu developers\n"
                             "License: Expat\n"), std::string::npos) << copyright;
    std::string body;
    std::istringstream lines(licence.substr(licence.find("Permission is hereby granted")));
    for (std::string line; std::getline(lines, line);) body += " " + (line.empty() ? "." : line) + "\n";
    EXPECT_TRUE(copyright.ends_with("License: Expat\n" + body)) << copyright;
}

// Makes the Debian package in out with cpack, as a packager would; the path
// of the .deb, or "" with the log in *log.  cpack first brings the build
// tree up to date, so the test programs that package take turns (flock,
// from util-linux, where it is there).
std::string make_debian_package(const TempDir &out, std::string *log)
{
    const std::string turn =
        on_path("flock") ? "flock " + shell_quoted(std::string(BUILD_DIR) + "/cpack.lock") + " " : "";
    if (!run_shell("cd " + shell_quoted(BUILD_DIR) + " && " + turn + CPACK_BIN +
                       " -G DEB --config CPackConfig.cmake -B " + shell_quoted(out.path()) + " 2>&1",
                   log))
        return "";
    for (const auto &entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb") return entry.path().string();
    return "";
}

// The Debian package holds the same files under /usr, with its control
// fields filled.
TEST(Package, DebianPackageHoldsTheInstalledFiles)
{
    if (!on_path("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed (Debian package dpkg)";
    TempDir out;
    std::string log;
    const std::string deb = make_debian_package(out, &log);
    ASSERT_FALSE(deb.empty()) << log;

    std::string listing;
    ASSERT_TRUE(run_shell("dpkg-deb -c " + shell_quoted(deb), &listing));
    std::set<std::string> files;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == 'd') continue;   // directories
        files.insert(line.substr(line.rfind(' ') + 1));
    }
    std::set<std::string> expected;
    for (const std::string &f : kInstalled) expected.insert("./usr/" + f);
    EXPECT_EQ(files, expected) << listing;

    std::string fields;
    ASSERT_TRUE(run_shell("dpkg-deb -f " + shell_quoted(deb) + " Package Version Depends Maintainer",
                          &fields));
    EXPECT_NE(fields.find("Package: zevozivu\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Version: 1.1"), std::string::npos) << fields;
    EXPECT_NE(fields.find("libc6"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Maintainer: The zevozivu developers <zevozivu@example.org>\n"),
              std::string::npos) << fields;
}

// Debian's own package checks: no error and no warning (informational
// notes aside).
TEST(Package, LintianReportsNoErrorOrWarning)
{
    if (!on_path("lintian")) GTEST_SKIP() << "lintian is not installed (Debian package lintian)";
    TempDir out;
    std::string log;
    const std::string deb = make_debian_package(out, &log);
    ASSERT_FALSE(deb.empty()) << log;

    std::string report;
    bool passed = run_shell("lintian --fail-on error,warning " + shell_quoted(deb) + " 2>&1", &report);
    std::string complaints;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) complaints += line + "\n";
    EXPECT_EQ(complaints, "") << report;
    EXPECT_TRUE(passed) << report;
}

}  // namespace
