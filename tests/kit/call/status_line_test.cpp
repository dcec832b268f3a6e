// The local status line: what each personality shows on rows 24 and 25 and
// in which colours, redrawing only when a shown value changed, the paging
// state of the RemoteAccess line by the clock, and that neither the door's
// rows nor the caller's line are touched.
#include "kit/line/clock.h"
#include "kit/screen/encode.h"
#include "kit/screen/screen.h"
#include "kit/call/status_line.h"

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <gtest/gtest.h>
#include <string>

namespace {

time_t fake_now;
time_t fake_clock(void) { return fake_now; }

// The kit's clock at hour:minute, local time, on an ordinary day.
void set_local_time(int hour, int minute)
{
    struct tm t = {};
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 15;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 30;
    t.tm_isdst = -1;
    fake_now = mktime(&t);
}

std::string sent;
void capture(const void *data, size_t length) { sent.append(static_cast<const char *>(data), length); }

// The bytes of a screen row, trailing blanks dropped.
std::string row_text(int row)
{
    std::string text;
    for (int col = 1; col <= SCREEN_COLS; col++) text += static_cast<char>(screen_cell(row, col).ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The one attribute that every cell of the row has, or -1 when they differ.
int row_attr(int row)
{
    const int attr = screen_cell(row, 1).attr;
    for (int col = 2; col <= SCREEN_COLS; col++)
        if (screen_cell(row, col).attr != attr) return -1;
    return attr;
}

bool row_changed(int row)
{
    for (int col = 1; col <= SCREEN_COLS; col++)
        if (screen_changed(row, col)) return true;
    return false;
}

void set_text(char *field, size_t size, const char *text)
{
    strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

// The call's values the status line is handed at its start, and what
// changes during the call, as the call's loop hands them over.
StatusCall call;
StatusNow now;
void start(const char *personality)
{
    call.personality = personality;
    status_line_start(call, now);
}
void update() { status_line_update(now); }

class StatusLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen_reset();
        sent.clear();
        encode_set_sink(capture);
        encode_start(ENCODE_ANSI);
        clock_set_for_test(nullptr, fake_clock);
        set_local_time(12, 0);
        call = StatusCall{};
        now = StatusNow{};
        call.page_start = 480;    // 08:00
        call.page_end = 1320;     // 22:00
        set_text(call.user_name, sizeof call.user_name, "Dick Dennison");
        set_text(call.user_location, sizeof call.user_location, "Here");
        set_text(call.system_name, sizeof call.system_name, "Demo Board");
        call.node = 3;
        call.baud = 38400;
        now.security = 100;
        now.minutes_left = 45;
    }
    void TearDown() override
    {
        status_line_stop();
        encode_set_sink(nullptr);
        clock_set_for_test(nullptr, nullptr);
    }
};

// A status row as fields at their columns (from 1), blanks between.
struct Field {
    int col;
    const char *text;
};
std::string layout(std::initializer_list<Field> fields)
{
    std::string row(SCREEN_COLS, ' ');
    for (const Field &f : fields) row.replace(static_cast<size_t>(f.col - 1), strlen(f.text), f.text);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST_F(StatusLine, EachPersonalityShowsTheCallInItsLayout)
{
    const char *keys = "Alt: C Chat J Shell K Kbd H Hang L Lock D BBS";
    struct Case {
        const char *personality;
        uint32_t baud;
        std::string top, bottom;
        int top_attr, bottom_attr;
    };
    const Case cases[] = {
        {"STANDARD", 38400,
         layout({{2, "Dick Dennison"}, {38, "Here"}, {71, "Node 3"}}),
         layout({{2, "38400 bps"}, {14, "Sec 100"}, {24, "Left 45"}, {35, keys}}), 0x70, 0x1F},
        {"STANDARD", 0,
         layout({{2, "Dick Dennison"}, {38, "Here"}, {71, "Node 3"}}),
         layout({{2, "Local"}, {14, "Sec 100"}, {24, "Left 45"}, {35, keys}}), 0x70, 0x1F},
        {"REMOTEACCESS", 38400,
         layout({{2, "Dick Dennison"}, {34, "Here"}, {60, "(PAGE ON)"}, {71, "Node 3"}}),
         layout({{2, "Security 100"}, {17, "Time left 45"}, {33, "38400 bps"}, {46, "Demo Board"}}), 0x30, 0x3F},
        {"WILDCAT", 0,
         layout({{2, "User: Dick Dennison"}, {45, "From: Here"}}),
         layout({{2, "Node 3"}, {13, "Sec 100"}, {23, "Min 45"}, {34, "Local"}, {46, "Alt: 1-8 End C Chat J Shell K Kbd"}}),
         0x1E, 0x1F},
        {"PCBOARD", 38400,
         layout({{2, "Node 3"}, {13, "Dick Dennison"}, {49, "Here"}}),
         layout({{2, "Sec=100"}, {13, "Time=45"}, {25, "Baud=38400"}, {42, "Demo Board"}}), 0x70, 0x17},
    };
    for (const Case &c : cases) {
        call.baud = c.baud;
        start(c.personality);
        EXPECT_EQ(row_text(24), c.top) << c.personality;
        EXPECT_EQ(row_text(25), c.bottom) << c.personality;
        EXPECT_EQ(row_attr(24), c.top_attr) << c.personality;
        EXPECT_EQ(row_attr(25), c.bottom_attr) << c.personality;
        status_line_stop();
    }
}

// With the local keyboard off every layout says so, and says nothing once
// it is on again.
TEST_F(StatusLine, KeyboardOffIsShownInEveryPersonality)
{
    struct Case {
        const char *personality;
        int row, col;
    };
    const Case cases[] = {{"STANDARD", 24, 63}, {"REMOTEACCESS", 25, 46}, {"WILDCAT", 25, 46}, {"PCBOARD", 25, 42}};
    for (const Case &c : cases) {
        start(c.personality);
        const std::string top = row_text(24), bottom = row_text(25);
        now.keyboard_off = !now.keyboard_off;
        update();
        EXPECT_EQ(row_text(c.row).substr(static_cast<size_t>(c.col - 1), 8), "KBD OFF ") << c.personality;
        if (c.row == 25) {
            EXPECT_EQ(row_text(24), top) << c.personality;
            // The field that gave up its columns follows the mark.
            EXPECT_EQ(row_text(25).substr(static_cast<size_t>(c.col + 7), 10), bottom.substr(static_cast<size_t>(c.col - 1), 10))
                << c.personality;
        }
        now.keyboard_off = !now.keyboard_off;
        update();
        EXPECT_EQ(row_text(24), top) << c.personality;
        EXPECT_EQ(row_text(25), bottom) << c.personality;
        status_line_stop();
    }
}

TEST_F(StatusLine, EmptyOrUnknownNameGivesTheStandardLine)
{
    start("STANDARD");
    const std::string top = row_text(24), bottom = row_text(25);
    status_line_stop();
    for (const char *name : {(const char *)nullptr, "", "BOGUS", "standard"}) {
        start(name);
        EXPECT_EQ(row_text(24), top) << (name ? name : "null");
        EXPECT_EQ(row_text(25), bottom) << (name ? name : "null");
        EXPECT_EQ(row_attr(24), 0x70);
        status_line_stop();
    }
}

// Values longer than their fields: a GB2312 name loses the character that
// would be cut in two, so the next field starts clean; a number that does
// not fit shows as '*'s instead of other digits; control bytes show as '?'.
TEST_F(StatusLine, LongValuesStayInsideTheirFields)
{
    std::string name;
    for (int i = 0; i < 17; i++) name += "用";   // 34 bytes
    set_text(call.user_name, sizeof call.user_name, name.c_str());
    call.node = 32767;
    start("REMOTEACCESS");   // name field: columns 2 to 32
    EXPECT_EQ(row_text(24).substr(1, 31), name.substr(0, 30) + " ");
    EXPECT_EQ(screen_cell(24, 34).ch, 'H');
    EXPECT_EQ(row_text(24).substr(70), "Node 32767");
    call.node = -32768;
    status_line_stop();
    start("REMOTEACCESS");
    EXPECT_EQ(row_text(24).substr(70), "Node *****");
    status_line_stop();

    set_text(call.user_location, sizeof call.user_location, "Tab\there\x1b");
    start("STANDARD");
    EXPECT_EQ(row_text(24).substr(37, 10), "Tab?here? ");
}

TEST_F(StatusLine, RedrawsOnlyWhenAShownValueChanged)
{
    set_text(call.user_location, sizeof call.user_location, "Bell\x07");
    start("STANDARD");
    screen_clear_changes();

    update();
    EXPECT_FALSE(row_changed(24));   // also with a control byte in the location
    EXPECT_FALSE(row_changed(25));

    now.minutes_left = 44;
    update();
    EXPECT_NE(row_text(25).find("Left 44 "), std::string::npos) << row_text(25);
    EXPECT_TRUE(row_changed(25));
    EXPECT_FALSE(row_changed(24));

    screen_clear_changes();
    now.security = 0;   // the lock-out key
    update();
    EXPECT_NE(row_text(25).find("Sec 0 "), std::string::npos) << row_text(25);
    EXPECT_TRUE(row_changed(25));
}

TEST_F(StatusLine, RowOverwrittenBySomethingElseIsPutRight)
{
    start("WILDCAT");
    const std::string top = row_text(24);
    screen_write_cells(24, 1, "xxxxxxxx", 8, 0x07);
    update();
    EXPECT_EQ(row_text(24), top);
    EXPECT_EQ(row_attr(24), 0x1E);
}

TEST_F(StatusLine, RemoteAccessShowsPagingByTheClock)
{
    struct Case {
        int start, end, hour, minute;
        const char *shown;
    };
    const Case cases[] = {
        {480, 1320, 12, 0, "(PAGE ON) "},
        {480, 1320, 8, 0, "(PAGE ON) "},      // the start minute is inside
        {480, 1320, 22, 0, "(PAGE OFF)"},     // the end minute is not
        {480, 1320, 3, 15, "(PAGE OFF)"},
        {1320, 480, 23, 30, "(PAGE ON) "},    // a range past midnight
        {1320, 480, 12, 0, "(PAGE OFF)"},
    };
    for (const Case &c : cases) {
        call.page_start = static_cast<int16_t>(c.start);
        call.page_end = static_cast<int16_t>(c.end);
        set_local_time(c.hour, c.minute);
        start("REMOTEACCESS");
        EXPECT_EQ(row_text(24).substr(59, 10), c.shown) << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
        status_line_stop();
    }
}

TEST_F(StatusLine, PagingStateFollowsTheClockDuringTheCall)
{
    set_local_time(21, 59);
    start("REMOTEACCESS");
    EXPECT_EQ(row_text(24).substr(59, 10), "(PAGE ON) ");
    screen_clear_changes();
    update();
    EXPECT_FALSE(row_changed(24));

    // The wall clock is read again when the loop's monotonic clock has
    // passed its next minute.
    set_local_time(22, 0);
    now.now_ms += 29 * 1000;
    update();
    EXPECT_EQ(row_text(24).substr(59, 10), "(PAGE ON) ");
    EXPECT_EQ(status_line_next_change_ms(now.now_ms), 1000);
    now.now_ms += 1000;
    update();
    EXPECT_EQ(row_text(24).substr(59, 10), "(PAGE OFF)");
    EXPECT_TRUE(row_changed(24));
}

// The status line lives in the local cells of rows 24-25 only: the door's
// rows, the cursor, the colour and the caller's byte stream stay as they were.
TEST_F(StatusLine, TouchesNeitherTheDoorsRowsNorTheCaller)
{
    for (int row = 1; row <= SCREEN_WINDOW_BOTTOM; row++) {
        std::string text(SCREEN_COLS, static_cast<char>('a' + row % 26));
        screen_write_cells(row, 1, text.data(), text.size(), static_cast<uint8_t>(row));
    }
    screen_set_cursor(5, 7);
    screen_set_attr(0x4E);
    ODCell before[SCREEN_WINDOW_BOTTOM][SCREEN_COLS];
    for (int row = 1; row <= SCREEN_WINDOW_BOTTOM; row++)
        for (int col = 1; col <= SCREEN_COLS; col++) before[row - 1][col - 1] = screen_cell(row, col);

    for (const char *name : {"STANDARD", "REMOTEACCESS", "WILDCAT", "PCBOARD"}) {
        start(name);
        now.minutes_left--;
        update();
        status_line_stop();
    }
    encode_flush();
    EXPECT_EQ(sent, "");
    EXPECT_EQ(screen_cursor_row(), 5);
    EXPECT_EQ(screen_cursor_col(), 7);
    EXPECT_EQ(screen_attr(), 0x4E);
    for (int row = 1; row <= SCREEN_WINDOW_BOTTOM; row++)
        for (int col = 1; col <= SCREEN_COLS; col++) {
            ASSERT_EQ(screen_cell(row, col).ch, before[row - 1][col - 1].ch) << row << "," << col;
            ASSERT_EQ(screen_cell(row, col).attr, before[row - 1][col - 1].attr) << row << "," << col;
        }
}

TEST_F(StatusLine, StopBlanksTheRowsAndEndsUpdates)
{
    start("PCBOARD");
    status_line_stop();
    now.minutes_left = 10;
    update();
    for (int row : {24, 25}) {
        EXPECT_EQ(row_text(row), "") << row;
        EXPECT_EQ(row_attr(row), SCREEN_DEFAULT_ATTR) << row;
    }
}

}  // namespace
