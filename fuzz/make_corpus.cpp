// Writes the seed inputs of every fuzz corpus into <folder>/<target>/, made
// with the project's own writers so that they stay valid as formats grow, and
// one input per fixed fault ("regress-..."), each of which broke its target
// before the fault was mended. Usage: fuzz_make_corpus <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/core/document/debugger_file.h"
#include "link/files/intel_hex.h"
#include "link/files/var_file_format.h"
#include "link/files/var_file_handle.h"
#include "link/vars/flash_vars.h"
#include "link/vars/number_vars.h"
#include "link/vars/text_vars.h"
#include "platform/classstore.h"
#include "platform/clock.h"
#include "sim/machine/simulator.h"
#include "testsupport/fake_clock.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path g_root;

void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_root / target);
  std::ofstream(g_root / target / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Saved(qwlink::CCalcVar& v) {
  qwlink::MemoryFile f;
  if (FAILED(v.Save(f))) std::fprintf(stderr, "make_corpus: a seed variable did not save\n");
  return f.bytes();
}

std::string Line(uint8_t type, uint16_t address, const Bytes& data) {
  return qwlink::HexRecord(type, address, data) + "\r\n";
}

void VarFiles() {
  using namespace qwlink;
  const ModelProfile& main = MainModel();
  const ModelProfile& k3 = SecondModel();
  CRealVar real(main);
  real.Init("A", -1234.5678, 0x80);
  const Bytes real_file = Saved(real);
  Put("var_file", "real", Cat({{0x00}, real_file}));
  const double list[] = {1, -2.5, 3e50};
  CRealListVar l(main);
  l.Init("L_1_", list, 0);
  Put("var_file", "list", Cat({{0x00}, Saved(l)}));
  const double m[] = {1, 2, 3, 4, 5, 6};
  CRealMatrixVar matrix(main);
  matrix.Init("[C]", m, 2, 3, 0);
  Put("var_file", "matrix", Cat({{0x00}, Saved(matrix)}));
  CProgramVar prog(main);
  prog.InitText("PRGM", "Disp A", 0);
  Put("var_file", "program", Cat({{0x00}, Saved(prog)}));
  CStringVar str(k3);
  str.Init("Str1", "HELLO", 0);
  Put("var_file", "k3-string", Cat({{0x80}, Saved(str)}));

  // A real whose data is one byte short: the class takes the header and
  // refuses the data; the variable must not keep the new name.
  Bytes short_real = real_file;
  short_real[53] -= 1;             // N
  short_real[55 + 2] -= 1;         // data length in the entry header
  short_real[55 + 15] -= 1;        // repeated data length
  short_real.erase(short_real.end() - 3);
  Put("var_file", "regress-load-keeps-old-value", Cat({{0x00}, short_real}));

  // A group of two reals, the first with a high bit over its type byte.
  auto entry = [](uint8_t type, char name) {
    return Cat({{13, 0, 9, 0, type, uint8_t(name), 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 9, 0}, Bytes(9, 0x11)});
  };
  const Bytes entries = Cat({entry(0x80, 'A'), entry(0x00, 'B')});
  Bytes header = NewVarFileHeader(main);
  header[53] = uint8_t(entries.size());
  header[54] = uint8_t(entries.size() >> 8);
  Put("var_file", "regress-group-type-high-bits", Cat({{0x17}, header, entries, {0, 0}}));

  // Files a host names to the link object: one variable, a group, a string.
  Put("link_file_info", "real", real_file);
  Bytes group_entries = Cat({entry(0x00, 'A'), entry(0x00, 'B')});
  uint32_t sum = 0;
  for (uint8_t b : group_entries) sum += b;
  Bytes group_header = NewVarFileHeader(main);
  group_header[53] = uint8_t(group_entries.size());
  group_header[54] = uint8_t(group_entries.size() >> 8);
  Put("link_file_info", "group", Cat({group_header, group_entries, {uint8_t(sum), uint8_t(sum >> 8)}}));
  CStringVar str1(main);
  str1.Init("Str1", "HI", 0);
  Put("link_file_info", "string", Saved(str1));

  // The QW-K3's own: a constant, and two entries with a wrong sum (read
  // without the sum, named by the first entry).
  CEquationVar constant(k3);
  constant.Init("C2", "2", 0);
  Put("link_file_info", "k3-constant", Saved(constant));
  CRealVar k3_real(k3);
  k3_real.Init("A", 2, 0);
  const Bytes k3_entry = Saved(k3_real);
  const Bytes k3_entries = Cat({Bytes(k3_entry.begin() + 55, k3_entry.end() - 2),
                                Bytes(k3_entry.begin() + 55, k3_entry.end() - 2)});
  Bytes k3_header = NewVarFileHeader(k3);
  k3_header[53] = uint8_t(k3_entries.size());
  k3_header[54] = uint8_t(k3_entries.size() >> 8);
  Put("link_file_info", "k3-two-entries-bad-sum", Cat({k3_header, k3_entries, {0, 0}}));
}

void FlashFiles() {
  qwlink::FlashPageEntry page;
  page.block_address = 0x004000;
  page.buffer = {0x80, 0x0F, 0, 0, 0, 0x20, 0x80, 0x12, 0x01, 0x04, 0x80, 0x40, 'F', 'U', 'Z', 'Z'};
  page.byte_count = uint32_t(page.buffer.size());
  Bytes app;
  qwlink::BuildFlashAppFile("FUZZ", {2026, 1, 1, 0, 0, 0}, 0x73, std::span(&page, 1), app);
  Put("flash_app", "application", Cat({{'R'}, app}));
  // An application file as the link object saves a received application:
  // the file image and its sum; the application class reads it back.
  qwlink::CFlashAppVar received(qwlink::MainModel());
  received.Init("FUZZ");
  received.SetData(app);
  Put("var_file", "application-as-saved", Cat({{0x00}, Saved(received)}));
  Bytes k3_app;
  qwlink::BuildFlashAppFile("FUZZ", {2026, 1, 1, 0, 0, 0}, 0x74, std::span(&page, 1), k3_app);
  Put("var_file", "k3-application-without-sum", Cat({{0x80}, k3_app}));
  // A variable-file entry of the application type: the class saved it in
  // its own form, which it then did not read back.
  Bytes entry_app = qwlink::NewVarFileHeader(qwlink::MainModel());
  const Bytes app_entry = {13, 0, 1, 0, 0x24, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 1, 0, 0x7F};
  entry_app[53] = uint8_t(app_entry.size());
  Put("var_file", "regress-app-saves-what-it-loads", Cat({{0x00}, entry_app, app_entry, {0x7F, 0}}));
  Put("link_file_info", "application", app);
  Put("link_file_info", "two-applications", Cat({app, app}));
  // The QW-K3 takes the first pair's type whatever its device.
  Bytes pairs = app;
  pairs[49] = 0x23;
  pairs[50] = 0x74;
  pairs[51] = 0x24;
  Put("link_file_info", "k3-first-pair", pairs);
  // The QW-K3's application, which the main model refuses as another model's.
  Put("link_file_info", "k3-application", k3_app);
  const std::string os = Line(0, 0, {1, 2, 3}) + ":00000001FF\r\n" + Line(2, 0, {0, 0}) +
                         Line(0, 0x0010, {0x55}) + ":00000001FF\r\n" + Line(0, 0, {4}) + ":00000001FF";
  Put("flash_app", "os-sections", Cat({{'R'}, Text(os)}));
  // Writer inputs: page, start (LE), count (LE), fill.
  Put("flash_app", "write-two-pages", {'W', 1, 0x00, 0x40, 0x40, 0x00, 0xAA, 2, 0x00, 0x7F, 0x00, 0x01, 0x55});
  // A block at 0x7F80 with 256 bytes would run to 0x8000.
  Put("flash_app", "regress-app-page-past-window", {'W', 5, 0x80, 0x7F, 0x00, 0x01, 0x77});
}

void OsImages() {
  const std::string boot = Line(2, 0, {0, 0}) + Line(0, 0x0000, {0xF3, 0xC3, 0x00, 0x01}) +
                           Line(2, 0, {0, 1}) + Line(0, 0x4000, {0x80, 0x0F}) + ":00000001FF\r\n";
  Put("os_image", "two-pages", Cat({{0}, Text(boot)}));
  Put("os_image", "gilt-high-page", Cat({{2}, Text(Line(2, 0, {0, 0x7F}) + Line(0, 0x4000, {1}))}));
  // Page 0x20 does not exist on a 32-page flash: it wrapped onto page 0.
  Put("os_image", "regress-os-page-beyond-flash",
      Cat({{0}, Text(Line(2, 0, {0, 0x20}) + Line(0, 0x4000, {0xFF, 0xFF}) + ":00000001FF\r\n")}));
  // 0x8000 lies past the page window: it wrapped to the page's first byte.
  Put("os_image", "regress-os-record-at-0x8000",
      Cat({{0}, Text(Line(2, 0, {0, 1}) + Line(0, 0x8000, {0xAB}) + ":00000001FF\r\n")}));
}

void StateFiles() {
  const char* keys[] = {"QWK5Plus", "QWK3", "QWK5pg"};
  for (uint8_t i = 0; i < 3; ++i) {
    auto sim = sim::Simulator::Create(keys[i]);
    const Bytes state = sim->SaveState();
    const size_t tail = size_t(sim::Simulator::kCpuSectionBytes) + sim::CLcdDriver::kSerializedBytes +
                        size_t(i == 2 ? 136 : 68);
    Put("state_file", std::string("tail-") + keys[i], Cat({{i}, Bytes(state.end() - std::ptrdiff_t(tail), state.end())}));
  }
  // The gate-array section alone, its countdown at the bottom of its range:
  // the first step overflowed it.
  auto sim = sim::Simulator::Create("QWK5Plus");
  const Bytes state = sim->SaveState();
  Bytes gate(state.end() - 68, state.end());
  gate[0] = 0x00;
  gate[1] = 0x00;
  gate[2] = 0x00;
  gate[3] = 0x80;
  Put("state_file", "regress-gatearray-countdown-overflow", Cat({{0}, gate}));
}

void Packets() {
  auto packet = [](uint8_t machine, uint8_t command, const Bytes& data) {
    Bytes p = {machine, command, uint8_t(data.size()), uint8_t(data.size() >> 8)};
    p.insert(p.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : data) sum += b;
    p.push_back(uint8_t(sum));
    p.push_back(uint8_t(sum >> 8));
    return p;
  };
  const Bytes var_header = {9, 0, 0x00, 'A', 0, 0, 0, 0, 0, 0, 0};
  Put("packets", "k5-var-ack-data", Cat({{0}, packet(0x73, 0x06, var_header), {0x73, 0x56, 0, 0},
                                         packet(0x73, 0x15, Bytes(9, 0x42)), {0x73, 0x92, 0, 0}}));
  Put("packets", "k3-rts-skip", Cat({{1}, packet(0x74, 0xC9, var_header), packet(0x74, 0x36, {0x01})}));
}

void Texts() {
  Put("text", "tokens", {0x04, 0x00, 0xDE, 0x2A, 0x41, 0x2A});
  Put("text", "reals", {0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98, 0x80, 0x7F, 0x10, 0, 0, 0, 0, 0, 0});
  Put("text", "number-text", Text("-1.5E-5"));
  Put("text", "program-text", Text("Disp \"A\":Stop"));
}

void LocalServer() {
  auto message = [](const Bytes& body) {
    const uint32_t n = uint32_t(body.size());
    return Cat({{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}, body});
  };
  Put("local_server", "send-receive",
      Cat({message({2, 1, 3, 0, 0, 0, 'a', 'b', 'c'}), message({2, 2, 3, 0, 0, 0}), message({2, 3})}));
  Put("local_server", "set-port-close", Cat({message({2, 4, 1, 0, 0, 0, 0, 0, 0, 0}), message({2, 5})}));
}

void ToolInputs() {
  const std::string app = Line(2, 0, {0, 0}) +
                          Line(0, 0x4000, {0x80, 0x0F, 0, 0, 0, 0, 0x80, 0x12, 0x01, 0x04, 0x80, 0x40}) +
                          ":00000001FF\r\n";
  Put("padhex", "application", Text(app));
  Put("padhex", "two-pages", Text(app + Line(2, 0, {0, 1}) + Line(0, 0x4000, {1, 2, 3})));
  Put("appseal", "key-lines", Cat({{0}, Text("09AB\r\n02CD\r\n0301EF\r\n")}));
  // A throw-away 144-bit test key that passes every check, so the input signs.
  Put("appseal", "signing-key",
      Cat({{0}, Text("12CDD05C21DAA64A176869CC1A326A1C17069D\n0983078E900E614002A3\n096F053608576FCA99F6\n")}));
  // Numbers for the arithmetic alone: an odd and an even modulus.
  Put("appseal", "numbers-odd-modulus", Cat({{0x42}, Text("0401020304\n03FFFF7F\n0205C1\n")}));
  Put("appseal", "numbers-even-modulus", Cat({{0x42}, Text("0AFFFFFFFFFFFFFFFFFF01\n01FF\n090000000000000000C0\n")}));
  Put("appseal", "hex-image", Cat({{1}, Text(app)}));
  Put("appseal", "binary-image", Cat({{0x85}, Bytes(40, 0x5A)}));
}

// The debugger file (selector 0) and the module loader's images (1 "hex",
// 2 "app", 3 "sld").
void DebuggerFiles() {
  calcdbg::DebuggerFileData doc;
  doc.breakpoints = {{0, 0x15, 0x4000, 1}, {1, 0x01, 0x8123, 0}};
  doc.watchPoints = {{1, 0x01, 0x8000, 0x80FF, 2, 1}};
  doc.appPath = "/apps/demo";
  doc.trace = {true, 0x15, 0x4000, 0x7FFF};
  const Bytes file = calcdbg::WriteDebuggerFile(doc);
  Put("debugger_file", "records", Cat({{0}, file}));
  Put("debugger_file", "cut-in-watch-point", Cat({{0}, Bytes(file.begin(), file.begin() + 8 + 2 + 32 + 2 + 10)}));
  Put("debugger_file", "cut-in-trace", Cat({{0}, Bytes(file.begin(), file.end() - 3)}));
  Put("debugger_file", "empty", Cat({{0}, calcdbg::WriteDebuggerFile({})}));
  // Watch points that overlap, wrap inside their page, are disabled, or name
  // a page outside the store; opened on the Gilt Edition (4) and the QW-K3 (8).
  calcdbg::DebuggerFileData watched;
  watched.watchPoints = {{0, 0x15, 0x4000, 0x40FF, 0, 1}, {0, 0x15, 0x4080, 0x41FF, 1, 1},
                         {0, 0x15, 0x7FF0, 0x800F, 2, 1}, {0, 0x15, 0x4100, 0x4100, 2, 0},
                         {1, 0x01, 0x0000, 0xFFFF, 1, 1}, {1, 0x07, 0xC000, 0xC010, 0, 1},
                         {0, 0x7F, 0x4000, 0x3FFF, 2, 1}, {0, 0xFF, 0x0000, 0x0000, 0, 1}};
  Put("debugger_file", "watch-points-gilt", Cat({{4}, calcdbg::WriteDebuggerFile(watched)}));
  Put("debugger_file", "watch-points-k3", Cat({{8}, calcdbg::WriteDebuggerFile(watched)}));
  // Many whole-page watch points of all kinds on one page.
  calcdbg::DebuggerFileData many;
  for (uint32_t i = 0; i < 300; ++i) many.watchPoints.emplace_back(0, 0x15, 0x4000, 0x7FFF, i % 3, i % 5 != 0);
  Put("debugger_file", "many-watch-points", Cat({{0}, calcdbg::WriteDebuggerFile(many)}));
  const std::string app = Line(2, 0, {0, 0}) +
                          Line(0, 0x4000, {0x80, 0x0F, 0, 0, 0, 0, 0x80, 0x12, 0x01, 0x04, 0x80, 0x40}) +
                          ":00000001FF\n";
  Put("debugger_file", "hex-application-lf", Cat({{1}, Text(app)}));
  Put("debugger_file", "hex-unknown-record-type", Cat({{1}, Text(":0100000005FA\r\n")}));
  Put("debugger_file", "sld-code-record", {3, 0xE0, 3, 0, 0x00, 0x40, 0, 0, 0xC9, 0x00, 0x00});
}

// The record reader's own inputs: a mode byte (bit 0 digits as character
// codes, bit 1 find records by ':', bit 2 read two data bytes) and the text.
void HexRecords() {
  const std::string app = Line(2, 0, {0, 0}) + Line(0, 0x4000, {0x80, 0x0F, 0, 0, 0x80, 0x12}) + ":00000001FF\r\n";
  Put("hex_records", "strict-in-place", Cat({{0}, Text(app)}));
  Put("hex_records", "char-codes-in-place", Cat({{1}, Text(":014000000G78\r\n:0140000001BG\n:00000001FF")}));
  Put("hex_records", "seek-past-text", Cat({{2}, Text("header text\r\n" + app + "trailer:0")}));
  Put("hex_records", "page-sized", Cat({{6}, Text(":00000002000AF4\r\n" + app)}));
  Put("hex_records", "cut-short", Cat({{2}, Text(":1040000000112233")}));
}

// The class registry as registration writes it, with a hand edit's repeats.
void ClassStores() {
  platform::ClassStore store("classes.reg");
  platform::ClassRecord link;
  link.clsid = CLSID{0x5EC70001, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
  link.description = "Link Class";
  link.progId = "K5Xfer.K5Xfer.1";
  link.versionIndependentProgId = "K5Xfer.K5Xfer";
  link.inprocServer = "/usr/lib/quellwyn/k5xfer.so";
  link.threadingModel = "Apartment";
  link.appId = platform::Guid{0x5EC70002, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
  store.PutClass(link);
  store.PutAppId({*link.appId, "Vosk", "calcdbg"});
  const std::string text = store.Serialize();
  Put("class_store", "registered", Text(text));
  Put("class_store", "repeated-keys-and-sections",
      Text(text + "[K5Xfer.K5Xfer]\r\nCurVer=K5Xfer.K5Xfer.2\r\n[K5Xfer.K5Xfer.2]\nCLSID=" +
           platform::GuidToString(link.clsid) + "\n@=one=two\n"));
  Put("class_store", "line-outside-a-section", Text("ProgID=K5Xfer.K5Xfer\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  platform::FakeClock clock({2026, 12, 15, 1, 21, 0});
  platform::ScopedClock scoped(clock);
  VarFiles();
  FlashFiles();
  OsImages();
  StateFiles();
  Packets();
  Texts();
  LocalServer();
  ToolInputs();
  HexRecords();
  DebuggerFiles();
  ClassStores();
  return 0;
}
