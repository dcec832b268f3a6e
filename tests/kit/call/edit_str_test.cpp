// The line editor: what it admits, how it edits, what it leaves in the
// buffer and on the screen, and what the caller's terminal gets of each key.
// Keys come from the caller's side; a wait hook types the next step each
// time the editor waits, after looking at the field as the screen shows it
// at that moment and at what was sent on the line so far.
#include "kit/call/call_loop.h"
#include "kit/line/clock.h"
#include "kit/screen/encode.h"
#include "kit/screen/keys.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "tests/support/term_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int ROW = 6;
constexpr int COL = 60;
constexpr uint8_t NORMAL = 27;
constexpr uint8_t HIGHLIGHT = 26;
constexpr char BLANK = (char)176;
constexpr char CANARY = 0x5A;

// What the field shows: its bytes, one attribute letter per cell
// ('h' highlight, 'n' normal, '?' other) and the cursor's column offset;
// the bytes sent on the line until then, and the field's bytes and the
// cursor's column offset on a terminal fed with them.
struct FieldView {
    std::string text;
    std::string attrs;
    int cursor;
    size_t sent;
    std::string caller_text;
    int caller_cursor;
};

std::string line_bytes;
void capture(const void *data, size_t length) { line_bytes.append((const char *)data, length); }

std::vector<std::string> steps;
size_t next_step;
int field_length;
std::vector<FieldView> views;

FieldView view_field()
{
    FieldView v;
    for (int c = COL; c < COL + field_length; c++) {
        const ODCell &cell = screen_cell(ROW, c);
        v.text += (char)cell.ch;
        v.attrs += cell.attr == HIGHLIGHT ? 'h' : cell.attr == NORMAL ? 'n' : '?';
    }
    v.cursor = screen_cursor_col() - COL;
    v.sent = line_bytes.size();
    TermModel caller;   // a GB2312 client that draws a pair as one wide character
    caller.set_double_byte(true);
    caller.feed(line_bytes);
    v.caller_text = caller.text(ROW, COL, COL + field_length - 1);
    v.caller_cursor = caller.cursor_row() == ROW ? caller.cursor_col() - COL : -100;
    return v;
}

void type_next_step()
{
    if (keys_pending_ms(clock_now_ms()) >= 0) return;   // a lone ESC still waits for its latency
    views.push_back(view_field());
    if (next_step < steps.size()) {
        const std::string &s = steps[next_step++];
        input_feed_for_test(true, s.data(), s.size());
    } else {
        ADD_FAILURE() << "the editor still waits after the last step";
        input_feed_for_test(true, "\r", 1);
    }
}

// The blank 176 is drawn as '_', which stands alone on every screen.
std::string blanks(int n) { return std::string((size_t)n, '_'); }
std::string spaces(int n) { return std::string((size_t)n, ' '); }

class EditStr : public ::testing::Test {
protected:
    void SetUp() override
    {
        output_configure(ENCODE_ANSI, false);   // cursor and colour calls need a terminal mode
        screen_reset();
        clock_set_for_test(nullptr, nullptr);
        od_clear_keybuffer();
        call_loop_set_wait_hook_for_test(type_next_step);
        views.clear();
        next_step = 0;
        line_bytes.clear();
        encode_set_sink(capture);
        encode_start(ENCODE_ANSI);
    }
    void TearDown() override
    {
        call_loop_set_wait_hook_for_test(nullptr);
        od_clear_keybuffer();
        encode_set_sink(nullptr);
    }
    // Edits a buffer holding initial (canary bytes after it) with the keys
    // of each step; checks that nothing past the field's end was written.
    uint16_t edit(const std::string &initial, const char *format, uint16_t flags,
                  std::vector<std::string> keys)
    {
        memset(buffer, CANARY, sizeof buffer);
        memcpy(buffer, initial.c_str(), initial.size() + 1);
        steps = std::move(keys);
        field_length = (int)strlen(format);
        const uint16_t result = od_edit_str(buffer, format, ROW, COL, NORMAL, HIGHLIGHT, BLANK, flags);
        const size_t guarded = std::max((size_t)field_length + 1, initial.size() + 1);
        for (size_t i = guarded; i < sizeof buffer; i++)
            if (buffer[i] != CANARY) ADD_FAILURE() << "byte " << i << " written past the field";
        EXPECT_EQ(next_step, steps.size()) << "keys left untyped";
        return result;
    }
    char buffer[64];
};

struct EditCase {
    const char *name;
    const char *format;
    std::string initial;
    uint16_t flags;
    std::vector<std::string> keys;
    uint16_t result;
    std::string buffer;
};

const uint16_t EDIT_CANCEL = EDIT_FLAG_EDIT_STRING | EDIT_FLAG_ALLOW_CANCEL;

TEST_F(EditStr, KeysGiveTheExpectedTextAndResult)
{
    const EditCase cases[] = {
        {"typing then Enter", "??????", "", EDIT_CANCEL, {"abc", "\r"}, EDIT_RETURN_ACCEPT, "abc"},
        {"Ctrl-Z accepts", "??????", "", EDIT_CANCEL, {"ab\x1a"}, EDIT_RETURN_ACCEPT, "ab"},
        {"empty text accepted", "????", "", EDIT_CANCEL, {"\r"}, EDIT_RETURN_ACCEPT, ""},
        {"full field refuses more", "???", "", EDIT_CANCEL, {"abcd\r"}, EDIT_RETURN_ACCEPT, "abc"},
        {"9 refuses letters", "999999", "", EDIT_CANCEL, {"1a-2.x+3 \r"}, EDIT_RETURN_ACCEPT, "1-2.+3"},
        {"9 refuses a GB2312 character", "9999", "", EDIT_CANCEL, {"1中2\r"}, EDIT_RETURN_ACCEPT, "12"},
        {"? refuses control bytes", "????", "", EDIT_CANCEL, {"a\x01\x7f" "b\r"}, EDIT_RETURN_ACCEPT, "b"},
        {"? refuses 0x80-0xA0, 0xFF and bytes of no GB2312 character", "??????", "", EDIT_CANCEL,
         {"a\x9b" "b\xa0\x85\xff" "c\xf8\xa1\r"}, EDIT_RETURN_ACCEPT, "abc"},
        {"GB2312 character takes two positions", "????", "", EDIT_CANCEL, {"中文a\r"},
         EDIT_RETURN_ACCEPT, "中文"},
        {"GB2312 character never split at the end", "???", "", EDIT_CANCEL, {"a中文\r"},
         EDIT_RETURN_ACCEPT, "a中"},
        {"backspace erases a GB2312 character whole", "??????", "", EDIT_CANCEL, {"a中", "\b", "b\r"},
         EDIT_RETURN_ACCEPT, "ab"},
        {"DEL erases like backspace", "??????", "", EDIT_CANCEL, {"ab\x7f\r"}, EDIT_RETURN_ACCEPT, "a"},
        {"backspace at the start does nothing", "????", "", EDIT_CANCEL, {"\bx\r"}, EDIT_RETURN_ACCEPT, "x"},
        {"left then insert", "??????", "", EDIT_CANCEL, {"ac", "\x1b[D", "b\r"}, EDIT_RETURN_ACCEPT, "abc"},
        {"left over a GB2312 character", "??????", "", EDIT_CANCEL, {"中a", "\x1b[D\x1b[D", "x\r"},
         EDIT_RETURN_ACCEPT, "x中a"},
        {"home, delete, end", "??????", "", EDIT_CANCEL, {"abc", "\x1b[H\x1b[3~", "\x1b[F", "d\r"},
         EDIT_RETURN_ACCEPT, "bcd"},
        {"caller's Ctrl-S and Ctrl-D move", "??????", "", EDIT_CANCEL, {"ac\x13" "b\x04" "d\r"},
         EDIT_RETURN_ACCEPT, "abcd"},
        {"insert into a full field refused", "???", "", EDIT_CANCEL, {"abc", "\x1b[H", "x\r"},
         EDIT_RETURN_ACCEPT, "abc"},
        {"flag 4 edits present contents", "??????", "old", EDIT_CANCEL, {"\bd\r"}, EDIT_RETURN_ACCEPT, "old"},
        {"without flag 4 the field starts empty", "??????", "old", EDIT_FLAG_ALLOW_CANCEL, {"x\r"},
         EDIT_RETURN_ACCEPT, "x"},
        {"present contents cut to the field", "????", "abcdef", EDIT_CANCEL, {"\r"}, EDIT_RETURN_ACCEPT,
         "abcd"},
        {"cut never splits a GB2312 character", "???", "ab中", EDIT_CANCEL, {"\r"}, EDIT_RETURN_ACCEPT, "ab"},
        {"ESC with flag 32 restores the buffer", "??????", "old", EDIT_CANCEL, {"\b\bXY", "\x1b"},
         EDIT_RETURN_CANCEL, "old"},
        {"ESC without flag 32 is ignored", "??????", "old", EDIT_FLAG_EDIT_STRING, {"\x1b", "Q\r"},
         EDIT_RETURN_ACCEPT, "oldQ"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        screen_reset();
        views.clear();
        next_step = 0;
        EXPECT_EQ(edit(c.initial, c.format, c.flags, c.keys), c.result);
        EXPECT_EQ(std::string(buffer), c.buffer);
    }
}

TEST_F(EditStr, FieldIsDrawnInHighlightWithBlanksAndEndsInNormalWithSpaces)
{
    ASSERT_EQ(edit("", "??????", EDIT_CANCEL, {"a中", "\r"}), EDIT_RETURN_ACCEPT);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].text, blanks(6));
    EXPECT_EQ(views[0].attrs, "hhhhhh");
    EXPECT_EQ(views[0].cursor, 0);
    EXPECT_EQ(views[1].text, "a中" + blanks(3));
    EXPECT_EQ(views[1].attrs, "hhhhhh");
    EXPECT_EQ(views[1].cursor, 3);   // behind the two-position character

    const FieldView end = view_field();
    EXPECT_EQ(end.text, "a中" + spaces(3));
    EXPECT_EQ(end.attrs, "nnnnnn");
    EXPECT_EQ(screen_attr(), NORMAL);   // left in effect for what follows
}

// Whatever byte is given as the blank, the empty positions show single
// printable ASCII characters: none pairs with its neighbour into a GB2312
// character, and an odd-length field does not end in a lone lead byte.
TEST(EditStrBlank, EmptyPositionsStandAlone)
{
    struct Case {
        char blank;
        char shown;
    };
    const Case cases[] = {{(char)176, '_'}, {(char)0xA1, '_'}, {0, '_'}, {'\x07', '_'},
                          {' ', ' '}, {'.', '.'}};
    output_configure(ENCODE_ANSI, false);
    call_loop_set_wait_hook_for_test(type_next_step);
    for (const Case &c : cases) {
        SCOPED_TRACE(int((unsigned char)c.blank));
        screen_reset();
        od_clear_keybuffer();
        views.clear();
        steps = {"\r"};
        next_step = 0;
        field_length = 5;
        char text[8] = "";
        ASSERT_EQ(od_edit_str(text, "?????", ROW, COL, NORMAL, HIGHLIGHT, c.blank, EDIT_CANCEL),
                  EDIT_RETURN_ACCEPT);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].text, std::string(5, c.shown));
        EXPECT_EQ(views[0].attrs, "hhhhh");
    }
    call_loop_set_wait_hook_for_test(nullptr);
    od_clear_keybuffer();
}

TEST_F(EditStr, BackspaceOverGb2312CharacterRedrawsBothPositions)
{
    ASSERT_EQ(edit("", "????", EDIT_CANCEL, {"中", "\b", "\r"}), EDIT_RETURN_ACCEPT);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[1].text, "中" + blanks(2));
    EXPECT_EQ(views[2].text, blanks(4));
    EXPECT_EQ(views[2].cursor, 0);
}

// Each key sends what it changed in the field and nothing more, and the
// caller's terminal shows the field as the local screen does, the cursor
// where the typing goes.  A character typed or erased at the end of the
// text costs a few bytes (at 2400 bps a byte is 4 ms); inside the text the
// characters behind it move and are sent again.
TEST_F(EditStr, EachKeySendsWhatItChanged)
{
    const std::string left = "\x1b[D", home = "\x1b[H", del = "\x1b[3~";
    struct Step {
        std::string keys;
        size_t most_bytes;   // 0: not measured
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"typed and erased at the end", {{"a", 8}, {"b", 8}, {"中", 8}, {"\b", 12}, {"\b", 12}, {"c", 8}}},
        {"inside the text", {{"abcd", 0}, {left + left, 0}, {"x", 0}, {"中", 0}, {"\b", 0}, {home + del, 0}}},
        {"pairs moved by one position", {{"中文字", 0}, {home, 0}, {"a", 0}, {del, 0}, {"\b", 0}}},
        // 中 D6D0 then 种 D6D6: erasing 中 leaves the first byte as it was,
        // so only the second half of 种 differs, and 种 is sent whole.
        {"a pair that changes in its second half only", {{"中种", 0}, {home + del, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        screen_reset();
        line_bytes.clear();
        encode_start(ENCODE_ANSI);
        views.clear();
        next_step = 0;
        std::vector<std::string> keys;
        for (const Step &s : c.steps) keys.push_back(s.keys);
        keys.push_back("\r");
        ASSERT_EQ(edit("", "????????????????????", EDIT_CANCEL, keys), EDIT_RETURN_ACCEPT);
        ASSERT_EQ(views.size(), c.steps.size() + 1);
        for (size_t i = 0; i < views.size(); i++) {
            SCOPED_TRACE("after step " + std::to_string(i));
            EXPECT_EQ(views[i].caller_text, views[i].text);
            EXPECT_EQ(views[i].caller_cursor, views[i].cursor);
            if (i > 0 && c.steps[i - 1].most_bytes > 0) {
                EXPECT_LE(views[i].sent - views[i - 1].sent, c.steps[i - 1].most_bytes)
                    << "key " << c.steps[i - 1].keys;
            }
        }
    }
}

TEST_F(EditStr, CancelShowsTheRestoredContents)
{
    ASSERT_EQ(edit("ab", "?????", EDIT_CANCEL, {"XYZ", "\x1b"}), EDIT_RETURN_CANCEL);
    EXPECT_EQ(views[0].text, "ab" + blanks(3));
    EXPECT_EQ(views[0].cursor, 2);
    EXPECT_EQ(view_field().text, "ab" + spaces(3));
    EXPECT_EQ(view_field().attrs, "nnnnn");
    EXPECT_EQ(std::string(buffer), "ab");
}

TEST_F(EditStr, BadArgumentsAreAnErrorWithoutWaiting)
{
    char text[8] = "";
    struct {
        const char *name;
        char *buffer;
        const char *format;
        int row, col;
    } cases[] = {
        {"no buffer", nullptr, "??", 1, 1},
        {"no format", text, nullptr, 1, 1},
        {"empty format", text, "", 1, 1},
        {"row 0", text, "??", 0, 1},
        {"row 26", text, "??", 26, 1},
        {"column 0", text, "??", 1, 0},
        {"field past column 80", text, "???", 1, 79},
    };
    steps.clear();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(od_edit_str(c.buffer, c.format, c.row, c.col, NORMAL, HIGHLIGHT, BLANK, EDIT_CANCEL),
                  EDIT_RETURN_ERROR);
    }
    EXPECT_TRUE(views.empty());
}

}  // namespace
