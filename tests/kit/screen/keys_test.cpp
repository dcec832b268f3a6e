// Key decoding from both keyboards, the latency of a partial sequence, the
// control-key translation and the key buffer.
#include "kit/line/clock.h"
#include "kit/screen/keys.h"
#include "kit/odkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Milliseconds as the decoder sees them in the Keys tests. Time stands still until a test adds to
// it, so a latency runs out exactly where the test says and nothing sleeps.
long long fake_now;
long long fake_clock() { return fake_now; }

// An input event cut down to what the tests compare. The equality lets whole vectors of keys go
// into one EXPECT_EQ, which checks order and count as well.
struct Key {
    int16_t type;
    uint8_t code;
    bool remote;
    bool operator==(const Key &o) const { return type == o.type && code == o.code && remote == o.remote; }
};

// GoogleTest picks this up to print keys when a comparison fails. The code is widened to int
// because a uint8_t would be streamed as a raw character, unreadable for ESC or a GB2312 byte.
std::ostream &operator<<(std::ostream &os, const Key &k)
{
    return os << (k.type == EVENT_EXTENDED_KEY ? "ext " : "chr ") << int(k.code)
              << (k.remote ? " remote" : " local");
}

Key chr(uint8_t c, bool remote) { return {EVENT_CHARACTER, c, remote}; }
Key ext(uint8_t c, bool remote) { return {EVENT_EXTENDED_KEY, c, remote}; }

// The decoder's state is shared by the whole process, so each test starts from a known clock,
// character set and line rate with nothing queued. Tests push bytes with feed() and then drain the
// decoded keys with events().
class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 1000;
        clock_set_for_test(fake_clock, nullptr);
        // Tests change the character set and the line rate and TearDown leaves them as they are,
        // so both have to be set here.
        keys_set_local_charset(CHARSET_PASS);
        keys_set_line_rate(0);
        od_clear_keybuffer();
    }
    void TearDown() override
    {
        od_clear_keybuffer();
        clock_set_for_test(nullptr, nullptr);
    }
    static void feed(bool remote, const std::string &bytes)
    {
        input_feed_for_test(remote, bytes.data(), bytes.size());
    }
    // Every event that is there now, without waiting.
    static std::vector<Key> events(uint16_t flags = GETIN_NORMAL)
    {
        std::vector<Key> out;
        tODInputEvent ev;
        // The zero timeout ends the loop as soon as no key is ready. A partial sequence still
        // being held gives no event, so an empty result alone doesn't tell held bytes from
        // swallowed ones; tests move the clock on to find out.
        while (od_get_input(&ev, 0, flags))
            out.push_back({ev.EventType, (uint8_t)ev.chKeyPress, ev.bFromRemote});
        return out;
    }
};

// One row for two tests: the first expects the keys at once, the other only after the latency.
struct DecodeCase {
    const char *name;
    bool remote;
    std::string bytes;
    std::vector<Key> expected;
};

// The clock isn't moved here, so a sequence that still waited for more bytes would fail its row.
TEST_F(Keys, CompleteSequencesDecodeAtOnce)
{
    // Literals such as "\x1b" "D" are split because a hex escape takes in every hex digit after
    // it; "\x1bD" would be one escape. The side matters too: ESC h is Alt+H locally but two
    // characters from the caller.
    const DecodeCase cases[] = {
        {"ansi up", true, "\x1b[A", {ext(OD_KEY_UP, true)}},
        {"ansi right local", false, "\x1b[C", {ext(OD_KEY_RIGHT, false)}},
        {"ss3 down", true, "\x1bOB", {ext(OD_KEY_DOWN, true)}},
        {"vt52 left remote", true, "\x1b" "D", {ext(OD_KEY_LEFT, true)}},
        {"home end", true, "\x1b[H\x1b[4~", {ext(OD_KEY_HOME, true), ext(OD_KEY_END, true)}},
        {"pgup pgdn ins del", true, "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
         {ext(OD_KEY_PGUP, true), ext(OD_KEY_PGDN, true), ext(OD_KEY_INSERT, true),
          ext(OD_KEY_DELETE, true)}},
        {"f1 f5 f10 f12", false, "\x1bOP\x1b[15~\x1b[21~\x1b[24~",
         {ext(0x3B, false), ext(0x3F, false), ext(0x44, false), ext(OD_KEY_F12, false)}},
        {"alt letters local", false, "\x1bh\x1bL\x1b" "d\x1b" "C",
         {ext(0x23, false), ext(0x26, false), ext(0x20, false), ext(0x2E, false)}},
        {"alt digits local", false, "\x1b" "1\x1b" "8", {ext(0x78, false), ext(0x7F, false)}},
        {"esc letter remote is two characters", true, "\x1bh", {chr(27, true), chr('h', true)}},
        {"esc esc sequence", true, "\x1b\x1b[A", {chr(27, true), ext(OD_KEY_UP, true)}},
        {"text around a key", true, "a\x1b[Bb", {chr('a', true), ext(OD_KEY_DOWN, true), chr('b', true)}},
        {"local backspace is BS", false, "x\x7f", {chr('x', false), chr(8, false)}},
        {"remote DEL stays", true, "\x7f", {chr(127, true)}},
        {"unknown control sequence swallowed", true, "\x1b[1;5Ax", {chr('x', true)}},
        {"gb2312 bytes pass from the caller", true, "\xd6\xd0", {chr(0xD6, true), chr(0xD0, true)}},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        feed(c.remote, c.bytes);
        EXPECT_EQ(events(), c.expected);
        // Keeps the leftovers of a failed row out of the next one.
        od_clear_keybuffer();
    }
}

// The paging keys as xterm (normal and application mode), PuTTY, the Linux
// console, rxvt and SyncTERM send them, from each side in turn.
TEST_F(Keys, PagingKeysFromEveryTerminal)
{
    struct PagingCase {
        const char *bytes;
        uint8_t code;
        bool local_too;   // BBS-only sequences are read from the caller alone
    };
    const PagingCase cases[] = {
        {"\x1b[5~", OD_KEY_PGUP, true},  {"\x1b[6~", OD_KEY_PGDN, true},
        {"\x1b[H", OD_KEY_HOME, true},   {"\x1b[F", OD_KEY_END, true},
        {"\x1b[1~", OD_KEY_HOME, true},  {"\x1b[4~", OD_KEY_END, true},
        {"\x1bOH", OD_KEY_HOME, true},   {"\x1bOF", OD_KEY_END, true},
        {"\x1b[7~", OD_KEY_HOME, true},  {"\x1b[8~", OD_KEY_END, true},
        {"\x1b[V", OD_KEY_PGUP, false},  {"\x1b[U", OD_KEY_PGDN, false},
        {"\x1b[K", OD_KEY_END, false},
    };
    for (const PagingCase &c : cases) {
        for (bool remote : {false, true}) {
            // Skips the ESC so that the trace stays printable.
            SCOPED_TRACE(std::string(c.bytes + 1) + (remote ? " remote" : " local"));
            feed(remote, c.bytes);
            if (remote || c.local_too) {
                EXPECT_EQ(events(), std::vector<Key>{ext(c.code, remote)});
            } else {
                // Swallowed as an unknown control sequence: no ESC leaks out.
                EXPECT_TRUE(events().empty());
            }
            // Bytes still held would come out as characters once the latency is over, so this
            // second read proves that the sequence was used up whole.
            fake_now += KEY_LATENCY_MS;
            EXPECT_TRUE(events().empty()) << "nothing left behind";
        }
    }
}

// A lone ESC waits 25 ms for the rest of a sequence; from a caller on a
// modem line slower than 800 bps, two bytes' time at its rate.  The local
// side keeps 25 ms whatever the line.
TEST_F(Keys, LoneEscArrivesAfterItsSidesLatency)
{
    // The slow rates follow from ten bits a byte, rounded up: two bytes are 20 bits, which take
    // 33.3 ms at 600 bps, so 34, and 66.7 ms at 300 bps, so 67. At 1200 bps they take under 17 ms
    // and the 25 ms minimum holds.
    struct Case {
        uint32_t rate;
        bool remote;
        long long latency_ms;
    };
    const Case cases[] = {
        {0, true, 25},   {38400, true, 25}, {1200, true, 25}, {600, true, 34},
        {300, true, 67}, {300, false, 25},  {0, false, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.remote ? " bps, remote" : " bps, local"));
        keys_set_line_rate(c.rate);
        feed(c.remote, "\x1b");
        EXPECT_TRUE(events().empty());
        // Pins the exact limit: at 600 bps nothing may come after 33 ms, and the ESC must be there
        // at 34.
        fake_now += c.latency_ms - 1;
        EXPECT_TRUE(events().empty());
        fake_now += 1;
        EXPECT_EQ(events(), std::vector<Key>{chr(27, c.remote)});
    }
}

TEST_F(Keys, SplitSequenceWithinTheLatencyIsOneKey)
{
    feed(true, "\x1b");
    fake_now += KEY_LATENCY_MS - 10;
    feed(true, "[");
    // With 25 ms of latency, 30 ms have now passed since the ESC but only 15 since the bracket, so
    // a wait counted from the ESC would already have given up.
    fake_now += KEY_LATENCY_MS - 10;   // measured from the last byte
    EXPECT_TRUE(events().empty());
    feed(true, "A");
    EXPECT_EQ(events(), std::vector<Key>{ext(OD_KEY_UP, true)});
}

TEST_F(Keys, UnfinishedSequenceBecomesCharactersAfterTheLatency)
{
    const DecodeCase cases[] = {
        {"esc bracket", true, "\x1b[", {chr(27, true), chr('[', true)}},
        {"esc O remote", true, "\x1bO", {chr(27, true), chr('O', true)}},
        // ESC O starts ESC O A, but alone on the local side it is Alt+O.
        {"alt O local", false, "\x1bO", {ext(0x18, false)}},
    };
    // No clearing is needed between rows, as each one's held bytes are delivered by its last read.
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        feed(c.remote, c.bytes);
        EXPECT_TRUE(events().empty());
        fake_now += KEY_LATENCY_MS;
        EXPECT_EQ(events(), c.expected);
    }
}

TEST_F(Keys, EachSideKeepsItsOwnPartialSequence)
{
    feed(false, "\x1b[");
    // With one state for both sides this byte would complete the local ESC [ and arrive as a
    // cursor key.
    feed(true, "A");   // not the end of the local sequence
    EXPECT_EQ(events(), std::vector<Key>{chr('A', true)});
    feed(false, "A");
    EXPECT_EQ(events(), std::vector<Key>{ext(OD_KEY_UP, false)});
}

TEST_F(Keys, ControlKeysMoveTheCursorUnlessRawControlIsAsked)
{
    feed(true, "\x05\x18\x13\x04");
    EXPECT_EQ(events(GETIN_NORMAL), (std::vector<Key>{ext(OD_KEY_UP, true), ext(OD_KEY_DOWN, true),
                                                      ext(OD_KEY_LEFT, true), ext(OD_KEY_RIGHT, true)}));
    // Fed again because the first read emptied the queue. The bytes are the same, so only the flag
    // given to the read decides between cursor keys and characters.
    feed(true, "\x05\x18\x13\x04");
    EXPECT_EQ(events(GETIN_RAWCTRL),
              (std::vector<Key>{chr(5, true), chr(24, true), chr(19, true), chr(4, true)}));
}

TEST_F(Keys, Utf8TerminalKeysBecomeGb2312Pairs)
{
    keys_set_local_charset(CHARSET_UTF8);
    // This literal has to be compiled as GB2312, since its two bytes are the expected keys. The u8
    // literals below are UTF-8 in any case, and their casts are needed where u8 gives char8_t.
    const std::string zhong = "中";                          // GB2312 bytes
    const std::string typed = (const char *)u8"中";          // what the terminal sends
    const std::string no_gb = (const char *)u8"\U0001F600";  // has no GB2312 form
    // Cuts the three-byte character after its first byte, so the decoder must keep it until the
    // next feed.
    feed(false, typed.substr(0, 1));
    feed(false, typed.substr(1) + no_gb + "a");
    EXPECT_EQ(events(), (std::vector<Key>{chr((uint8_t)zhong[0], false), chr((uint8_t)zhong[1], false),
                                          chr('a', false)}));
    // A broken sequence is dropped and the byte after it still counts.
    feed(false, typed.substr(0, 2) + "b");
    EXPECT_EQ(events(), std::vector<Key>{chr('b', false)});
}

TEST_F(Keys, ClearKeybufferDropsQueueAndPartialSequences)
{
    feed(true, "ab\x1b[");
    od_clear_keybuffer();
    // Had the ESC [ survived the clear, this would finish it as cursor up.
    feed(true, "A");
    EXPECT_EQ(events(), std::vector<Key>{chr('A', true)});
}

TEST_F(Keys, GetKeyGivesCharactersAndZeroForExtendedKeys)
{
    // Zero means both an empty queue and an extended key, so a caller of od_get_key can't tell
    // them apart.
    EXPECT_EQ(od_get_key(false), 0);
    feed(true, "x\x1b[A\x05");
    EXPECT_EQ(od_get_key(false), 'x');
    EXPECT_EQ(od_get_key(true), 0);      // the cursor key, taken from the queue
    EXPECT_EQ(od_get_key(false), 5);     // control keys stay characters
    EXPECT_EQ(od_get_key(false), 0);
}

// Runs outside the fixture on the real clock, because a blocking wait needs time that passes by
// itself.
TEST(KeysRealClock, WaitingGetInputDeliversLoneEscAndTimesOut)
{
    clock_set_for_test(nullptr, nullptr);
    od_clear_keybuffer();
    tODInputEvent ev;
    const long long start = clock_now_ms();
    EXPECT_FALSE(od_get_input(&ev, 30, GETIN_NORMAL));
    EXPECT_GE(clock_now_ms() - start, 30);

    input_feed_for_test(false, "\x1b", 1);
    // No further byte comes, so the wait itself has to notice that the latency is over. The 5000
    // ms is only a generous limit, and the assertion stops the test before it reads an event that
    // was never filled in.
    ASSERT_TRUE(od_get_input(&ev, 5000, GETIN_NORMAL));
    EXPECT_EQ(ev.EventType, EVENT_CHARACTER);
    EXPECT_EQ(ev.chKeyPress, 27);
}

}  // namespace
