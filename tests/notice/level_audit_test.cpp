// The audit lines' texts for every outcome of a level change, and names
// from the user file that hold control bytes: a line stays one line in the
// log's entry format, whatever a damaged or hostile record holds.
#include "kit/board/logfile.h"
#include "kit/odkit.h"
#include "notice/level_audit.h"
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class AuditLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&od_control, 0, sizeof od_control);
        snprintf(od_control.od_logfile_name, sizeof od_control.od_logfile_name, "%s",
                 dir.file("T.LOG").c_str());
        strcpy(od_control.user_name, "Sysop");
        log_reset();
        log_open();
    }
    void TearDown() override { log_reset(); }
    // The entry texts behind the heading and the entering line.
    std::vector<std::string> entries()
    {
        log_close(13, 0);
        std::string log = read_file(dir.file("T.LOG"));
        std::vector<std::string> out;
        for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::string line = log.substr(at, end - at);
            if (line.size() > 12 && line[0] == '>') out.push_back(line.substr(12));
        }
        return std::vector<std::string>(out.begin() + 1, out.end() - 1);
    }
    TempDir dir;
};

TEST_F(AuditLines, EveryOutcomeHasItsLine)
{
    Audit_Level_Changed("张伟", 100, 77, 5);
    Audit_Own_Level_Changed("Sysop", 255, 10);
    Audit_Protected("李四");
    Audit_Out_Of_Range("Tom", "-1");
    Audit_Notice_Failed("Tom", AUDIT_BASE_MISSING);
    Audit_Notice_Failed("Tom", AUDIT_LOCK_NOT_HAD);
    Audit_Notice_Failed("Tom", AUDIT_WRITE_FAILED);
    Audit_Notice_Failed("Tom", AUDIT_NOTICE_FILE);
    Audit_Not_Changed("Tom", AUDIT_RECORD_MISSING);
    Audit_Write_Back_Failed("Tom", 6);
    Audit_Write_Back_Failed("Sysop", -1);
    const std::vector<std::string> expected = {
        "Level of 张伟 100 -> 77, notice 5",
        "Own level of Sysop 255 -> 10",
        "Level of 李四 not changed: protected user",
        "Level of Tom not changed: -1 out of range 1-255",
        "Level of Tom not changed: notice failed, base missing",
        "Level of Tom not changed: notice failed, lock not had",
        "Level of Tom not changed: notice failed, write failed",
        "Level of Tom not changed: notice failed, notice file not written",
        "Level of Tom not changed: user record missing",
        "Level of Tom not changed: write-back failed, notice 6 posted",
        "Own level of Sysop not changed: write-back failed",
    };
    EXPECT_EQ(entries(), expected);
}

TEST_F(AuditLines, ControlBytesInANameStayInItsLine)
{
    // Cut to the 35 bytes a stored name can hold.
    Audit_Protected("Eve\r\n>  0:00:00  Level of X 1 -> 255, notice 1");
    Audit_Level_Changed("%s%n\x1b[2J", 1, 2, 3);
    const std::vector<std::string> expected = {
        "Level of Eve?" "?>  0:00:00  Level of X 1 -> 25 not changed: protected user",
        "Level of %s%n?[2J 1 -> 2, notice 3",
    };
    EXPECT_EQ(entries(), expected);
}

}  // namespace
