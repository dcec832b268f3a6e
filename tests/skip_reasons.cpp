// Linked into every test program: each test that skips itself appends one
// line "Suite.Name: reason" to SKIP_REASONS_FILE, which ctest prints after
// its summary (cmake/skip_report.cmake), so that a skipped test says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class SkipReasons : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult &part) override
    {
        if (part.skipped()) reason_ = part.message();
    }
    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        if (info.result()->Skipped()) record(std::string(info.test_suite_name()) + "." + info.name());
        reason_.clear();
    }
    void record(const std::string &name)
    {
        std::string reason = reason_.empty() ? "(no reason given)" : reason_;
        constexpr size_t REASON_MAX = 300;
        if (reason.size() > REASON_MAX) reason = reason.substr(0, REASON_MAX) + " ...";
        for (char &c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        const std::string line = name + ": " + reason + "\n";
        // One write with O_APPEND: test programs run side by side.
        int fd = open(SKIP_REASONS_FILE, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return;
        if (write(fd, line.data(), line.size()) < 0) { /* the report only misses a line */ }
        close(fd);
    }
    std::string reason_;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReasons);
    return true;
}();

}  // namespace
