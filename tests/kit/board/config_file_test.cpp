// The configuration file reader: line syntax, where the file is found, and
// the report for a named file that cannot be opened.
#include "kit/board/config_file.h"
#include "kit/odkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Checks the configuration file reader in two layers: config_split_line on single lines, then
// config_file_read on real files in a temporary directory that each fixture test makes the current
// one. The fixture installs record_line as the callback, so the keyword lines handed on collect in
// the shared vector seen, which a test must clear before reading again. Which file is read depends
// on od_control.od_config_filename, where null means the default name. Reads that end the program
// run in a child process and are judged by exit code and captured output.
TEST(ConfigLine, SplitsKeywordAndValue)
{
    struct Case {
        std::string line;
        bool keyword_line;
        std::string keyword;
        std::string value;
    };
    // Only blanks and tabs end a keyword, so "JAMName=x" is all keyword and has an empty value.
    // Blanks inside a value stay, while those around it, the line end and all from a semicolon on
    // are removed. The last case cuts a keyword of 40 letters to 32.
    const Case cases[] = {
        {"JAMName C:\\RA\\JAM\\NOTICES\n", true, "JAMNAME", "C:\\RA\\JAM\\NOTICES"},
        {"jamname x", true, "JAMNAME", "x"},
        {"  \tOrigin\t\tMy Board  the Desk \t\n", true, "ORIGIN", "My Board  the Desk"},
        {"Origin My Board; since then\n", true, "ORIGIN", "My Board"},
        {"Origin My Board\r\n", true, "ORIGIN", "My Board"},
        {"JAMName\n", true, "JAMNAME", ""},
        {"JAMName   \n", true, "JAMNAME", ""},
        {"JAMName=x\n", true, "JAMNAME=X", ""},
        {"Origin \xB2\xE2\xCA\xD4 Board\n", true, "ORIGIN", "\xB2\xE2\xCA\xD4 Board"},
        {"; just a comment\n", false, "", ""},
        {"   ;indented comment\n", false, "", ""},
        {" \t \n", false, "", ""},
        {"", false, "", ""},
        {"\n", false, "", ""},
        {std::string(40, 'k') + " v", true, std::string(32, 'K'), "v"},
    };
    for (const Case &c : cases) {
        // The splitter gets a null-terminated copy it may write to, and the copy lives until value
        // has been checked.
        std::vector<char> line(c.line.begin(), c.line.end());
        line.push_back(0);
        // Room for the 32 characters a keyword is cut to, plus the terminating null.
        char keyword[33] = "unset";
        char *value = nullptr;
        bool got = config_split_line(line.data(), keyword, &value);
        ASSERT_EQ(got, c.keyword_line) << c.line;
        // For a blank or comment line value may still be null, and building a std::string from
        // null is undefined.
        if (!got) continue;
        EXPECT_EQ(std::string(keyword), c.keyword) << c.line;
        EXPECT_EQ(std::string(value), c.value) << c.line;
    }
}

// Every keyword line the reader hands on, in order.
std::vector<std::pair<std::string, std::string>> seen;
// Copies both strings, so the expectations do not depend on the reader's buffers once the read is
// over.
void record_line(char *keyword, char *options) { seen.emplace_back(keyword, options); }

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/door-cfg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // The vector outlives each test, so entries of an earlier one would otherwise be counted
        // here.
        seen.clear();
        od_control.od_config_filename = nullptr;
        od_control.od_config_function = record_line;
        od_control.od_error = 0;
    }
    void TearDown() override
    {
        // Leaves the directory before it is deleted, so the next test starts from one that exists.
        ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        // A test may have pointed this at a local string that is gone by now.
        od_control.od_config_filename = nullptr;
        od_control.od_config_function = nullptr;
    }
    void write(const std::string &name, const std::string &text)
    {
        // Binary mode keeps CR LF exactly as the test wrote it, and the temporary stream closes at
        // the end of the statement, so the reader finds the whole text.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // What reading the named file that cannot be opened prints, in a child
    // process, which the read must end with exit code 0.
    std::string failed_read_output(const char *name)
    {
        const std::string out = dir_ + "/stdout.txt";
        // The child's redirected stdout and changed od_control do not reach the parent. Codes 99
        // and 98 differ from the expected 0, so a failed redirection or a read that returns fails
        // the test. The empty pattern accepts whatever is on stderr; the report itself is read
        // from the file.
        EXPECT_EXIT(
            {
                if (!freopen(out.c_str(), "w", stdout)) _exit(99);
                memcpy(od_control.od_prog_name, "[PROG]", 7);
                od_control.od_errorlevel[1] = 0;
                od_control.od_config_filename = name;
                config_file_read();
                _exit(98);   // not reached
            },
            ::testing::ExitedWithCode(0), "");
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string dir_, old_cwd_;
};

TEST_F(ConfigFile, DefaultFileHandsEveryKeywordLineOn)
{
    write("door.cfg",
          "; sample\r\n"
          "Node 1\r\n"
          "\r\n"
          "USERS_BBS_Name  C:\\RA\\USERS.BBS\r\n"
          "Unknown\tvalue here ; comment\r\n"
          "JAMName\r\n"
          "Origin last line without end");
    config_file_read();
    // The comment and the blank line leave no entry, but a keyword the kit does not know is still
    // handed on, as is a last line without a line end.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"NODE", "1"},
        {"USERS_BBS_NAME", "C:\\RA\\USERS.BBS"},
        {"UNKNOWN", "value here"},
        {"JAMNAME", ""},
        {"ORIGIN", "last line without end"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ConfigFile, RestOfAnOverLongLineIsDropped)
{
    // Lines over 256 characters: what lies behind the 256th is read past,
    // so a tail that looks like a keyword line never takes effect.
    const std::string comment = "; " + std::string(281, '-') + "JAMName /old/base";
    // 7 + 249 = 256 characters, exactly the limit, so in the cases below "Address" or the single
    // "b" starts at character 257 and is dropped.
    const std::string origin = "Origin " + std::string(249, 'a');
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The comment's tail is dropped up to CR LF, a bare LF or the end of the file, and the line
    // after it must still be read.
    const Case cases[] = {
        {comment + "\r\nNode 2\r\n", {{"NODE", "2"}}},
        {comment + "\nNode 2", {{"NODE", "2"}}},
        {comment, {}},
        {origin + "Address 6:700/100\r\nNode 2\r\n",
         {{"ORIGIN", std::string(249, 'a')}, {"NODE", "2"}}},
        {origin + "b\r\nNode 2\r\n", {{"ORIGIN", std::string(249, 'a')}, {"NODE", "2"}}},
    };
    ASSERT_EQ(comment.size(), 300u);
    for (const Case &c : cases) {
        seen.clear();
        write("door.cfg", c.text);
        config_file_read();
        EXPECT_EQ(seen, c.expected) << c.text.substr(0, 20);
    }
}

TEST_F(ConfigFile, CrLfCountsAsOneCharacter)
{
    // 255 characters and CR LF fit one line of 256 in text mode.
    std::string first = "Origin " + std::string(248, 'b');
    write("door.cfg", first + "\r\nNode 3\r\n");
    config_file_read();
    // Two entries show that the full first line was not taken for an over-long one, which would
    // have swallowed the Node line as its tail.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, "NODE");
}

TEST_F(ConfigFile, MissingDefaultFileIsSilent)
{
    config_file_read();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(od_control.od_error, 0);
}

TEST_F(ConfigFile, NamedDosPathFallsBackToBareName)
{
    write("UP.CFG", "Node 7\n");
    od_control.od_config_filename = "D:\\CFG\\UP.CFG";
    config_file_read();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, "7");
}

TEST_F(ConfigFile, NamedDosPathWithDirectoryIsTriedAsLinuxPath)
{
    ASSERT_EQ(mkdir((dir_ + "/cfg").c_str(), 0755), 0);
    write("cfg/up.cfg", "Node 8\n");
    // A decoy in the current directory: reading 9 would mean the bare name was tried before the
    // converted path.
    write("up.cfg", "Node 9\n");
    std::string name = "C:" + dir_ + "/cfg/up.cfg";
    for (char &c : name) if (c == '/') c = '\\';
    // Only the pointer is stored, so name has to stay alive until the read is done.
    od_control.od_config_filename = name.c_str();
    config_file_read();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, "8");
}

// The file is found whatever case the board wrote its name in, named or by
// default; the name as given wins when both exist.
TEST_F(ConfigFile, NameFoundInEitherCase)
{
    struct Case {
        const char *on_disk;
        const char *named;   // null: the default name
    };
    const Case cases[] = {
        {"DOOR.CFG", nullptr}, {"Door.Cfg", nullptr}, {"DOOR.CFG", "door.cfg"},
        {"up.cfg", "UP.CFG"},  {"up.cfg", "D:\\CFG\\UP.CFG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.on_disk) + " / " + (c.named ? c.named : "default"));
        write(c.on_disk, "Node 4\n");
        seen.clear();
        od_control.od_config_filename = c.named;
        config_file_read();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].second, "4");
        // A file left behind could satisfy the next case in place of its own.
        ASSERT_EQ(unlink((dir_ + "/" + c.on_disk).c_str()), 0);
    }
    write("door.cfg", "Node 5\n");
    write("DOOR.CFG", "Node 6\n");
    seen.clear();
    od_control.od_config_filename = nullptr;
    config_file_read();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, "5");
}

// A directory is no configuration file: by default it is passed over, and
// named with -C it ends the start as a missing file does.
TEST_F(ConfigFile, DirectoryIsNoFile)
{
    ASSERT_EQ(mkdir((dir_ + "/door.cfg").c_str(), 0755), 0);
    config_file_read();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(od_control.od_error, 0);

    const std::string text = failed_read_output("door.cfg");
    // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
    // rest of the report open.
    EXPECT_EQ(text.rfind("[PROG]: Unable to access configuration file.\n", 0), 0u) << text;
}

TEST_F(ConfigFile, NamedFileThatCannotBeOpenedEndsTheProgram)
{
    EXPECT_EQ(failed_read_output("D:\\CFG\\NONE.CFG"), "[PROG]: Unable to access configuration file.\n"
                          "Looked for the configuration file as D:\\CFG\\NONE.CFG, /CFG/NONE.CFG, "
                          "NONE.CFG (any case) from " + dir_ + "\n");
}

}  // namespace
