// zevozivu-admin history NAME and recent [N]: the notices of the base, newest
// first, one a line, every field in full: date and time, (for recent the
// user,) old ==> new level, the operator, the reason, separated by tabs.
// The base is walked once and each notice printed as it is found.
#include "admin/admin.h"

#include "admin/admin_board.h"
#include "admin/admin_print.h"
#include "notice/level_history.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr unsigned PATH_SIZE = 128;   // as the notice base's path (JAMName: 79 bytes)
constexpr long RECENT_DEFAULT = 20;
constexpr long RECENT_MAX = 1000000000;

// What a walk prints, and how many it has printed.
struct Listing {
    bool with_user;
    long wanted;     // stop after this many (0: all)
    long printed;
};

static int print_notice(const HistoryEntry &entry, void *context)
{
    Listing &listing = *(Listing *)context;
    char date[HISTORY_DATE_SIZE], levels[2 * HISTORY_LEVEL_SIZE + 8];
    History_Date_Text(entry.DateWrite, true, date);
    snprintf(levels, sizeof levels, "%s ==> %s", entry.OldLevel, entry.NewLevel);
    const char *with_user[] = {date, entry.ToWho, levels, entry.FromWho, entry.Reason};
    const char *without_user[] = {date, levels, entry.FromWho, entry.Reason};
    if (listing.with_user) Admin_Print_Fields(with_user, 5);
    else Admin_Print_Fields(without_user, 4);
    listing.printed++;
    return listing.wanted == 0 || listing.printed < listing.wanted;
}

// Walks the base for query and prints what it finds.
static int list_notices(const HistoryQuery &query, Listing *listing)
{
    char base[PATH_SIZE], line[ADMIN_LINE_SIZE];
    if (!Admin_Open_Board() || !Admin_Base_Path(base, sizeof base)) return ADMIN_REFUSED;
    const History_Result result = Walk_Level_History(base, query, print_notice, listing);
    if (result == HISTORY_BASE_MISSING) {
        snprintf(line, sizeof line, "%s: notice base missing or cannot be opened", base);
        return Admin_Refuse(line);
    }
    if (result == HISTORY_BASE_DAMAGED) {
        snprintf(line, sizeof line, "%s: notice base damaged (no JAM base, or it changed while read)",
                 base);
        return Admin_Refuse(line);
    }
    return ADMIN_DONE;
}

// The --operator name as GB2312 into out (null when not given); 0 refused.
static int operator_argument(const AdminArgs &args, char *out, const char **name)
{
    *name = nullptr;
    if (!args.operator_name) return 1;
    if (!Admin_Text_Argument("operator", args.operator_name, out, USER_NAME_MAX + 1)) return 0;
    *name = out;
    return 1;
}

int Admin_History(const AdminArgs &args)
{
    char user[USER_NAME_MAX + 1], op[USER_NAME_MAX + 1];
    const char *op_name;
    if (!Admin_Text_Argument("user name", args.arg[0], user, sizeof user) ||
        !operator_argument(args, op, &op_name))
        return ADMIN_REFUSED;
    Listing listing = {false, 0, 0};
    const int status = list_notices(HistoryQuery{user, op_name}, &listing);
    if (status == ADMIN_DONE && listing.printed == 0) {
        // Not a fault, but say so: the name must be the record's, case and all.
        char line[ADMIN_LINE_SIZE];
        snprintf(line, sizeof line, "no notice to %s%s%s (names match as USERS.BBS stores them)",
                 user, op_name ? " from " : "", op_name ? op_name : "");
        Admin_Say(line);
    }
    return status;
}

int Admin_Recent(const AdminArgs &args)
{
    long wanted = RECENT_DEFAULT;
    if (args.count == 1) {
        char *end;
        wanted = strtol(args.arg[0], &end, 10);
        if (args.arg[0][0] < '0' || args.arg[0][0] > '9' || *end || wanted < 1 || wanted > RECENT_MAX) {
            char line[ADMIN_LINE_SIZE];
            snprintf(line, sizeof line, "recent N: N is a whole number from 1 to %ld", RECENT_MAX);
            Admin_Say(line);
            return ADMIN_USAGE;
        }
    }
    char op[USER_NAME_MAX + 1];
    const char *op_name;
    if (!operator_argument(args, op, &op_name)) return ADMIN_REFUSED;
    Listing listing = {true, wanted, 0};
    return list_notices(HistoryQuery{nullptr, op_name}, &listing);
}
