// GB2312 cells in UTF-8, remembered; see cell_utf8.h.
#include "kit/screen/cell_utf8.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned LEAD_FIRST = 0xA1, LEAD_LAST = 0xF7;
constexpr unsigned TRAIL_FIRST = 0xA1, TRAIL_LAST = 0xFE;
struct Cell {
    bool known;       // converted already
    uint8_t length;   // 0: no GB2312 character
    char text[CHARSET_CELL_UTF8_MAX];
};

// Zero before the first use: nothing known.
Cell cells[LEAD_LAST - LEAD_FIRST + 1][TRAIL_LAST - TRAIL_FIRST + 1];

}  // namespace

size_t cell_utf8(unsigned char lead, unsigned char trail, char *out)
{
    if (!charset_is_gb_lead(lead) || !charset_is_gb_trail(trail)) return 0;
    Cell &c = cells[lead - LEAD_FIRST][trail - TRAIL_FIRST];
    if (!c.known) {
        c.length = static_cast<uint8_t>(charset_gb_cell_utf8(lead, trail, c.text));
        c.known = true;
    }
    std::memcpy(out, c.text, c.length);
    return c.length;
}
