#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small, valid (or nearly valid) input of the kind the board
and the door write, so that the fuzzer starts from the real formats.  The
pieces of a seed are separated as fuzz_split() expects."""
import os
import struct
import zlib

SEP = b"\n-8<-\n"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def seed(target, name, *pieces):
    d = os.path.join(ROOT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(SEP.join(p if isinstance(p, bytes) else p.encode("gb2312") for p in pieces))


def crlf(lines):
    return "".join(l + "\r\n" for l in lines)


def numbered(n):
    return [str(i) for i in range(1, n + 1)]


# ---- door.cfg with the custom file ----
sample_cfg = crlf([
    "; configuration of the security level door",
    "Node            1",
    "BBSDir          C:\\RA\\NODE1",
    "LogFileName     C:\\RA\\LOGS\\ZEVOZIVU.LOG",
    "MaximumDoorTime 30",
    "InactivityTimeout 300",
    "Personality     RemoteAccess",
    "USERS_BBS_Name  C:\\RA\\MSGBASE\\USERS.BBS",
    "JAMName         C:\\RA\\JAM\\NOTICES      ; base files",
    "Origin          Example Board, the sysop's desk",
    "Address         6:700/100",
    "MondayPagingHours 09:30 17:00",
    "ChatSysopColour bright yellow on red",
    "PortAddress 2F8",
    "FIFOTriggerSize 14",
])
seed("config", "sample", sample_cfg, "")
custom_cfg = crlf([
    "CustomFileName  CALLER.DAT",
    "CustomFileLine  UserName",
    "CustomFileLine  Ignore",
    "CustomFileLine  ComPort",
    "CustomFileLine  ModemBPS",
    "CustomFileLine  MinutesLeft",
    "CustomFileLine  SecondsLeft",
    "CustomFileLine  HoursLeft",
    "CustomFileLine  ANSI",
    "CustomFileLine  Security",
    "CustomFileLine  City",
    "CustomFileLine  SysopFirstName",
    "CustomFileLine  SysopLastName",
    "CustomFileLine  UserLastName",
    "CustomFileLine  Node",
    "CustomFileLine  ScreenLength",
])
seed("config", "custom", custom_cfg,
     "JOHN\nnot needed\n2\n19200\n45\n1:30:45\n2\nY\n100\nMIDDLETOWN\nbig\nsysop\no'hara-smith\n3\n24\n")
seed("config", "long_comment", "; " + "-" * 281 + "JAMName /old/base\r\nNode 2\r\n", "")
seed("config", "overflow", crlf(["Node 99999999999999999999", "PageDuration 300",
                                 "CustomFileName CALLER.DAT", "CustomFileLine MinutesLeft",
                                 "CustomFileLine HoursLeft"]),
     "4294967295:59\n4294967295\n")
seed("config", "utf8", ("\ufeff" + crlf(["Origin 天涯海角", "FileCharset auto", "CallerCharset UTF-8"])).encode("utf-8"), "")

# ---- the command line ----
for name, args in [
    ("local", ["-L", "-USERNAME", "Zhang", "San", "-N", "2"]),
    ("remote", ["-B", "2400", "-P", "COM2", "-TIMELEFT", "30", "-SECURITY", "100"]),
    ("words", ["/LOCATION", "Li", "-x", "Si", "-BBSNAME", "A", "Board", "-G", "0"]),
    ("overflow", ["-P", "COM-99999999999999999999", "-ADDRESS", "0x2F8", "-IRQ", "300"]),
    ("config", ["-C", "D:\\CFG\\UP.CFG", "-D", "C:\\RA\\NODE1\\DOOR.SYS", "-PERSONALITY", "RA"]),
    ("charset", ["-CHARSET", "UTF-8", "-L", "-CHARSET", "gb2312"]),
]:
    seed("cmdline", name, "\n".join(args))

# ---- door information files ----
door = numbered(52)
door[0], door[1], door[9], door[14], door[17], door[18], door[19] = \
    "COM2:", "19200", "JOHN SMITH", "100", "7560", "126", "GR"
door[22], door[34], door[35] = "1,2,3", "MICHAEL STUD", "THE STUD"
door31 = door[:31]
door31_cont = door31[:23] + ["4,5,6", "7,8"] + door31[23:]
seed("dropfile", "door_sys_52", "DOOR.SYS", crlf(door))
seed("dropfile", "door_sys_31_conferences", "DOOR.SYS", crlf(door31_cont) + "\x1a")
door_utf8 = list(door31)
door_utf8[9], door_utf8[10] = "李四", "北京 \U0001F600"
seed("dropfile", "door_sys_utf8", "DOOR.SYS", ("\ufeff" + crlf(door_utf8)).encode("utf-8"))
seed("dropfile", "door_sys_short", "DOOR.SYS", crlf(["JOHN SMITH", "2", "19200", "30", "G", "A"]))
chain = numbered(32)
chain[1], chain[2], chain[10], chain[15] = "MRBILL", "BILL SMITH", "255", "2225.78"
chain[16] = "F:\\WWIV\\" + "G" * 107 + "\\"
seed("dropfile", "chain_txt", "CHAIN.TXT", "\n".join(chain))
sf = numbered(39)
sf[1], sf[4], sf[5], sf[6], sf[9], sf[10] = "ANNE-MARIE O'NEIL", "14400", "1", "88", "TRUE", "30"
seed("dropfile", "sfdoors", "SFDOORS.DAT", crlf(sf))
ci = numbered(36)
ci[0], ci[1], ci[3], ci[4], ci[5], ci[28] = "JANE DOE", "0", "20", "33", "COLOR", "COM2"
seed("dropfile", "callinfo", "CALLINFO.BBS", crlf(ci))
dorinfo = crlf(["Dragon's Lair", "DICK", "DENNISON", "COM2", "2400 BAUD,N,8,1", "0",
                "JOHN", "SMITH-JONES", "MIDDLETOWN NY", "1", "10", "45", "-1"])
seed("dropfile", "dorinfo", "DORINFO1.DEF", dorinfo)
exitinfo = bytearray((i * 7 + 3) & 0xFF for i in range(2363))
exitinfo[241] = 10
exitinfo[242:252] = b"JOHN SMITH"
seed("dropfile", "exitinfo_ra2", "EXITINFO.BBS", bytes(exitinfo), dorinfo)
seed("dropfile", "exitinfo_base", "EXITINFO.BBS", bytes(exitinfo[:476]), dorinfo)
seed("dropfile", "exitinfo_ext", "EXITINFO.BBS", bytes(exitinfo[:1493]), dorinfo)


# ---- USERS.BBS ----
def user(name, security, calls=1, sex=1):
    r = bytearray(1016)
    n = name.encode("gb2312")
    r[0] = len(n)
    r[1:1 + len(n)] = n
    struct.pack_into("<H", r, 450, security)
    struct.pack_into("<i", r, 456, calls)
    r[961] = sex
    return bytes(r)


users = b"".join(user(n, 10 + i) for i, n in enumerate(
    ["John Smith", "张伟", "Anne-Marie O'Neil", "LI SI", "王芳芳", "Sysop"] * 4))
seed("users", "board", "smith\n3\n77", users)
seed("users", "gb_search", "张\n1\n255", users[:1016 * 7] + b"tail")
seed("users", "damaged", "x" * 40 + "\n99\n0", b"\xff" * 1016 + b"\x23" + b"A" * 1015 + b"short")

# ---- NOEDIT.TXT ----
seed("noedit", "list", crlf(["Sysop", "John Smith", "张伟"]), "JOHN SMITH")
seed("noedit", "ctrl_z", "Sysop\r\n" + "x" * 100 + "\r\nLast\x1aHidden\r\n", "hidden")
seed("noedit", "utf16le", b"\xff\xfe" + crlf(["Sysop", "张伟"]).encode("utf-16-le"), "张伟".encode("gb2312"))
seed("noedit", "utf8_bom", b"\xef\xbb\xbf" + crlf(["Sysop", "张伟"]).encode("utf-8"), "SYSOP")

# ---- JAM bases ----
def base_header(active=0, base_msg_num=1):
    h = bytearray(1024)
    h[0:4] = b"JAM\0"
    struct.pack_into("<IIIII", h, 4, 1700000000, active, active, 0, base_msg_num)
    return bytes(h)


def message(num, offset, text_len, subject=b"Hello"):
    subs = b""
    for kind, data in [(2, b"Sysop"), (0, b"6:700/100"), (3, b"John Smith"), (6, subject)]:
        subs += struct.pack("<II", kind, len(data)) + data
    head = bytearray(76)
    head[0:4] = b"JAM\0"
    struct.pack_into("<hhI", head, 4, 1, 0, len(subs))
    struct.pack_into("<iiiiiii", head, 36, 1700000000, 0, 0, num, 0x11, 0, offset)
    struct.pack_into("<ii", head, 64, text_len, -1)
    return bytes(head) + subs


envelope = "Sysop\nJohn Smith\n6:700/100\n6:700/100\nLevel changed"
notice = "Dear John,\r\nyour level is now 20.\r\n"
seed("jam", "empty_base", base_header(), "", "", notice, envelope)
one = message(1, 0, 5)
seed("jam", "one_message", base_header(1) + one, "Hello", struct.pack("<ii", 0, 1024), notice, envelope)
seed("jam", "moved_header", base_header(1) + b"\0" * 76 + one, "Hello",
     struct.pack("<ii", 0, 1024 + 76), notice, envelope)
# Another tool rewrote message 1's header at the end of .jhr; the index
# points at the old copy.  The new header must go behind the rewritten one.
seed("jam", "header_rewritten_at_end", base_header(1) + one + one, "Hello",
     struct.pack("<ii", 0, 1024), notice, envelope)
seed("jam", "no_header_record", base_header(1) + one, "Hello",
     struct.pack("<ii", 0, 1024) + b"\xff" * 8, notice, envelope)


# ---- level history: the door's notices in a base ----
def jam_crc(name):
    low = bytes(c + 32 if 65 <= c <= 90 else c for c in name)
    return ~zlib.crc32(low) & 0xFFFFFFFF


def notice_text(op, user, old, new, reason, eol):
    word = "降级" if new < old else "升级"
    lines = [
        "",
        "              ========= %s 通知单 =========          " % word,
        "   ┏━━━━━━━━━━━━━━━━━━━━━━━━━┓",
        "   ┃ 执法者:%-32s          ┃" % op,
        "   ┃ 用  户:%s          ┃" % user,
        "   ┠─────────────────────────┨",
        "   ┃ 级别变动情况 : %5u ==> %-5u                   ┃" % (old, new),
        "   ┠─────────────────────────┨",
        "   ┃ %s的理由:%s   ┃" % (word, reason),
        "   ┗━━━━━━━━━━━━━━━━━━━━━━━━━┛",
        "",
        "--- 在线Quorvane 1.1 版",
        " * Origin: Quorvane BBS Test (6:700/100)",
    ]
    return eol.join(lines).encode("gb2312")


def history_base(notices, kludge=False):
    jhr, jdt, jdx = bytearray(base_header(len(notices))), b"", b""
    for to, frm, text in notices:
        subs = b""
        fields = [(2000, b"CHRS: GB2312 2")] if kludge else []
        fields += [(2, frm), (3, to), (6, "=== 降级通知单 === ".encode("gb2312"))]
        for kind, data in fields:
            subs += struct.pack("<II", kind, len(data)) + data
        head = bytearray(76)
        head[0:4] = b"JAM\0"
        struct.pack_into("<hhI", head, 4, 1, 0, len(subs))
        struct.pack_into("<iiiiiii", head, 36, 1700000000, 0, 0, 1, 0x11, 0, len(jdt))
        struct.pack_into("<ii", head, 64, len(text), -1)
        jdx += struct.pack("<II", jam_crc(to), len(jhr))
        jhr += bytes(head) + subs
        jdt += text
    return bytes(jhr), jdt, jdx


zhang = "张伟".encode("gb2312")
crlf_notice = notice_text("Sysop", "张伟", 50, 44, "违反站规", "\r\n")
cr_notice = notice_text("Li", "张伟", 44, 60, "表现良好", "\r")
seed("history", "two_notices", *history_base([(zhang, b"Sysop", crlf_notice),
                                               (b"Tom", b"Sysop", crlf_notice),
                                               (zhang, b"Li", cr_notice)]), zhang, "0")
seed("history", "kludges", *history_base([(zhang, b"Sysop", cr_notice)], kludge=True), zhang, "0")
seed("history", "other_case", *history_base([(b"SYSOP", b"Sysop", crlf_notice)]), "Sysop", "0")
seed("history", "second_page", *history_base([(zhang, b"Sysop", crlf_notice)] * 20), zhang, "17")


# ---- a left intent record, its user file and its base ----
def intent_text(name, old, new, notice, msgid, before=None, after=None, digests=None):
    lines = ["zevozivu level change intent", "record 1", "name " + name.encode("gb2312").hex(),
             "old %d" % old, "new %d" % new, "notice %d" % notice, "msgid " + msgid,
             "base BASE", "users USERS.BBS"]
    if before:
        lines += ["before %d %d %d" % before, "after %d %d %d" % after]
    if digests:
        lines += ["digests %08x %08x" % digests]
    return "".join(l + "\n" for l in lines)


def crc(data):
    return ~zlib.crc32(data) & 0xFFFFFFFF


# The digest of a header's lasting bytes and its subfields, as the door
# keeps it in an intent record.
def header_digest(header_and_subfields):
    h = header_and_subfields
    return crc(h[0:12] + h[36:40] + h[48:52] + h[60:72] + h[76:])


def door_notice(to, msgid, text_offset, text_len):
    subs = b""
    for kind, data in [(2, b"Sysop"), (0, b"6:700/100"), (3, to), (1, b"6:700/100"),
                       (6, "=== 升级通知单 === ".encode("gb2312")), (4, msgid.encode()),
                       (7, b"VARNO1.1 "), (2000, b"CHRS: GB2312 2")]:
        subs += struct.pack("<II", kind, len(data)) + data
    head = bytearray(76)
    head[0:4] = b"JAM\0"
    struct.pack_into("<hhI", head, 4, 1, 0, len(subs))
    struct.pack_into("<iiiiiii", head, 36, 1700000000, 0, 0, 1, 0x11, 0, text_offset)
    struct.pack_into("<ii", head, 64, text_len, -1)
    return bytes(head) + subs


board = user("Sysop", 255) + user("张伟", 50) + user("Tom", 10)
text = notice_text("Sysop", "张伟", 50, 77, "test", "\r")
first = door_notice(zhang, "6:700/100 1", 0, len(text))
later = door_notice(zhang, "6:700/100 2", len(text), len(text))
index = struct.pack("<II", jam_crc(zhang), 1024)
seed("intent", "applied", intent_text("张伟", 50, 77, 1, "6:700/100 1"), board,
     base_header(1) + first, text, index)
seed("intent", "superseded", intent_text("张伟", 50, 77, 1, "6:700/100 1"), board,
     base_header(2) + first + later, text + text, index + struct.pack("<II", jam_crc(zhang), 1024 + len(first)))
seed("intent", "counters_behind", intent_text("张伟", 50, 77, 1, "6:700/100 1"), board,
     base_header(0) + first, text, index)
seed("intent", "cut_back", intent_text("张伟", 50, 77, 1, "6:700/100 1", (1024, 0, 0),
                                       (1024 + len(first), len(text), 8)), board,
     base_header(0) + first, text, "")
# Records of this door: its notice known by the digests of its bytes at
# the places planned, whatever the MSGID.
planned = (1024, 0, 0), (1024 + len(first), len(text), 8)
digests = (header_digest(first), crc(text))
seed("intent", "own_posted", intent_text("张伟", 50, 77, 1, "6:700/100 1a2b3c4d", *planned, digests), board,
     base_header(1) + first, text, index)
seed("intent", "own_cut_back", intent_text("张伟", 50, 77, 1, "6:700/100 1a2b3c4d", *planned, digests), board,
     base_header(0) + first, text, "")
other = door_notice(zhang, "6:700/100 2", 0, len(text))
seed("intent", "other_node_at_its_places", intent_text("张伟", 50, 77, 1, "6:700/100 1a2b3c4d", *planned, digests),
     board, base_header(1) + other, text, index)
seed("intent", "foreign", "zevozivu level change intent\nrecord 99999999999\n", board, base_header(), "", "")
