#!/bin/bash
# Makes the seed corpus in fuzz/corpus/<target>/: a few small inputs of the
# shapes each reader meets. The seeds are kept in the tree; run this again
# only to change them. Needs python3, a C++ compiler with libjpeg, objcopy,
# and a build folder holding platform_version_info_test (whose version
# section holds a whole record).
#
# Usage: fuzz/make-seeds.sh [build folder, default build]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
CORPUS=$ROOT/fuzz/corpus
rm -rf "$CORPUS"
mkdir -p "$CORPUS"/{netlink_walk_fuzz,route_fuzz,settings_record_fuzz,jpeg_fuzz,version_record_fuzz}

# Netlink datagrams, route payloads and settings files.
python3 - "$CORPUS" <<'PY'
import struct, sys, os
corpus = sys.argv[1]
SEQ, PORT = 501, 9090
RTM_NEWLINK, RTM_DELLINK, RTM_NEWADDR, RTM_NEWROUTE, RTM_NEWSTATS = 16, 17, 20, 24, 92
NLMSG_ERROR, NLMSG_DONE, NLM_F_MULTI = 2, 3, 2
AF_INET, AF_INET6 = 2, 10

def align(n): return (n + 3) & ~3
def attr(t, payload):
    raw = struct.pack('<HH', 4 + len(payload), t) + payload
    return raw + b'\0' * (align(len(raw)) - len(raw))
def message(t, body, seq=SEQ, pid=PORT, flags=NLM_F_MULTI):
    raw = struct.pack('<IHHII', 16 + len(body), t, flags, seq, pid) + body
    return raw + b'\0' * (align(len(raw)) - len(raw))
def ifinfo(index, arphrd=1, flags=0x10043):
    return struct.pack('<BxHiII', 0, arphrd, index, flags, 0)
def link(index, name, rx):
    stats64 = struct.pack('<23Q', *([0] * 23))
    stats64 = struct.pack('<4Q', 10, 20, rx, 2 * rx) + stats64[32:]
    stats32 = struct.pack('<6I', 10, 20, rx & 0xffffffff, 0, 0, 0) + b'\0' * 72
    return message(RTM_NEWLINK, ifinfo(index) + attr(3, name + b'\0') + attr(4, struct.pack('<I', 1500))
                   + attr(1, bytes([2, 0, 0, 0, 0, index])) + attr(16, b'\x06') + attr(10, struct.pack('<I', 0))
                   + attr(23, stats64) + attr(7, stats32))
def address(index, ip, prefix):
    return message(RTM_NEWADDR, struct.pack('<BBBBI', AF_INET, prefix, 0, 0, index)
                   + attr(2, bytes(ip)) + attr(1, bytes(ip)) + attr(8, struct.pack('<I', 0)))
def hop(index, flags=0, extra=b''):
    return struct.pack('<HBBi', 8 + len(extra), flags, 0, index) + extra
def rtmsg(family, table=254, dst=0, rtype=1, flags=0):
    return struct.pack('<BBBBBBBBI', family, dst, 0, 0, table, 3, 0, rtype, flags)
def route_body(family, metric, oif=0, hops=(), table_attr=None):
    body = rtmsg(family) + attr(6, struct.pack('<I', metric))
    if table_attr is not None: body += attr(15, struct.pack('<I', table_attr))
    if oif: body += attr(4, struct.pack('<I', oif))
    if hops: body += attr(9, b''.join(hops))
    return body
def stats(index, rx):
    s = struct.pack('<4Q', 10, 20, rx, rx) + b'\0' * (23 * 8 - 32)
    return message(RTM_NEWSTATS, struct.pack('<BBHII', 0, 0, 0, index, 0) + attr(1, s))
def done(error=0): return message(NLMSG_DONE, struct.pack('<i', error))

def write(target, name, data):
    with open(os.path.join(corpus, target, name), 'wb') as f: f.write(data)

gw = hop(5, 0, attr(5, bytes([10, 0, 0, 1])))
write('netlink_walk_fuzz', 'links', link(1, b'lo', 100) + link(2, b'eth0', 5_000_000_000) + done())
write('netlink_walk_fuzz', 'addresses', address(2, [192, 168, 7, 1], 24) + address(3, [10, 0, 0, 2], 8) + done())
write('netlink_walk_fuzz', 'routes', message(RTM_NEWROUTE, route_body(AF_INET, 600, oif=2))
      + message(RTM_NEWROUTE, route_body(AF_INET6, 100, hops=(gw, hop(6, 1), hop(7)))) + done())
write('netlink_walk_fuzz', 'stats-and-events', stats(2, 77) + message(RTM_DELLINK, ifinfo(4), 0, 0, 0)
      + message(NLMSG_ERROR, struct.pack('<i', -1) + message(18, b'', SEQ, PORT, 0x301)[:16]))

def tcp_socket(family, cookie, uid, inode, acked=None, received=None, cgroup=None, seq=SEQ, pid=PORT, flags=NLM_F_MULTI):
    src = bytes([10, 0, 0, 1]) + bytes(12) if family == AF_INET else bytes([0x20, 1, 0xd, 0xb8]) + bytes(11) + b'\1'
    body = struct.pack('<BBBB', family, 1, 0, 0) + struct.pack('>HH', 40000, 443) + src + bytes(16)
    body += struct.pack('<III', 0, cookie & 0xffffffff, cookie >> 32) + struct.pack('<5I', 0, 0, 0, uid, inode)
    if acked is not None:
        info = bytearray(232)
        struct.pack_into('<QQ', info, 120, acked, received)
        body += attr(2, bytes(info))
    if cgroup is not None: body += attr(21, struct.pack('<Q', cgroup))
    return message(20, body, seq, pid, flags)
write('netlink_walk_fuzz', 'tcp-sockets', tcp_socket(AF_INET, 7, 1000, 77, 2000, 5000, 4242)
      + tcp_socket(AF_INET6, 8, 0, 5, 1, 2) + tcp_socket(AF_INET, 9, 33, 0) + done())
write('netlink_walk_fuzz', 'tcp-closings', tcp_socket(AF_INET, 21, 0, 0, 7002, 1, None, 0, 0, 0)
      + tcp_socket(AF_INET6, 22, 0, 0, 1, 7001, None, 0, 0, 0))

def framed(*bodies): return b''.join(struct.pack('<H', len(b)) + b for b in bodies)
write('route_fuzz', 'one-route', framed(route_body(AF_INET, 600, oif=3)))
write('route_fuzz', 'multipath', framed(route_body(AF_INET, 100, hops=(gw, hop(6, 1), hop(7, 16), hop(8, 4)))))
write('route_fuzz', 'metrics-and-families', framed(route_body(AF_INET, 600, oif=3), route_body(AF_INET, 100, oif=4),
      route_body(AF_INET, 100, oif=9), route_body(AF_INET6, 1024, oif=3, table_attr=254)))

record = struct.pack('<7BxIIIiIB3xIBxHH2x', 1, 0, 0, 0, 1, 0, 0, 100, 0, 0x404040, -1, 0x0000FF, 1, 0x00FF00, 0, 1056, 618)
assert len(record) == 44
write('settings_record_fuzz', 'defaults', record)
write('settings_record_fuzz', 'short', record[:43])
write('settings_record_fuzz', 'longer', record + b'tail')
PY

# Tiny JPEG files: colour, grey, progressive, restart markers.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/jpegs.cpp" <<'CPP'
#include <cstdio>
#include <string>
#include <vector>
#include <jpeglib.h>
static void Write(const char* path, int w, int h, int components, bool progressive, int restart) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(path, "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 30, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    c.restart_interval = restart;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(w * components);
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < w * components; ++i)
            row[i] = static_cast<JSAMPLE>((i * 40 + y * 70) & 0xFF);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::fclose(f);
    jpeg_destroy_compress(&c);
}
int main(int, char** argv) {
    const std::string dir = argv[1];
    Write((dir + "/colour-2x2.jpg").c_str(), 2, 2, 3, false, 0);
    Write((dir + "/grey-9x3.jpg").c_str(), 9, 3, 1, false, 0);
    Write((dir + "/progressive-8x8.jpg").c_str(), 8, 8, 3, true, 0);
    Write((dir + "/restart-17x2.jpg").c_str(), 17, 2, 3, false, 1);
}
CPP
c++ -o "$work/jpegs" "$work/jpegs.cpp" -ljpeg
"$work/jpegs" "$CORPUS/jpeg_fuzz"

# The version record of the platform test binary, and one without its
# string tables (cut after the fixed part, root length mended).
objcopy -O binary --only-section=.kz_version "$BUILD/tests/platform/platform_version_info_test" \
    "$CORPUS/version_record_fuzz/test-record"
python3 - "$CORPUS/version_record_fuzz" <<'PY'
import sys, struct
d = sys.argv[1]
rec = open(d + '/test-record', 'rb').read()
n = struct.unpack_from('<H', rec)[0]
rec = rec[:n]
open(d + '/test-record', 'wb').write(rec)
fixed_end = 6 + len('VS_VERSION_INFO\0') * 2
fixed_end = ((fixed_end + 3) & ~3) + 52
open(d + '/fixed-part-only', 'wb').write(struct.pack('<H', fixed_end) + rec[2:fixed_end])

# A record whose last string entry is marked as binary data, its value
# without a terminating null at the very end of the record.
def al(b): return b + b'\0' * (-len(b) % 4)
def block(key, value, vtype, vlen, children=b''):
    head = al(struct.pack('<HHH', 0, vlen, vtype) + (key + '\0').encode('utf-16-le')) + value
    body = al(head) + children if children else head
    return struct.pack('<H', len(body)) + body[2:]
entry = block('FileVersion', '12'.encode('utf-16-le'), 0, 4)
table = block('040904E4', b'', 1, 0, al(entry))
strings = block('StringFileInfo', b'', 1, 0, al(table))
fixed = struct.pack('<I', 0xFEEF04BD) + b'\0' * 48
open(d + '/string-as-binary', 'wb').write(block('VS_VERSION_INFO', fixed, 0, 52, al(strings)))
PY
ls -l "$CORPUS"/*
