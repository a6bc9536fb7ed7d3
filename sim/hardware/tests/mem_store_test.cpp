/*
 * Exercises RAM and flash stores that hold bytes, per-byte flags and per-page written marks,
 * checking what each kind of access leaves behind. Monitored Read and Write wrap the offset, set
 * marks and may raise a watch prompt through the installed host, while Peek and WriteRaw reach the
 * bytes quietly. Flash takes Write as one step of a command sequence, so the order of writes, and
 * reads in between, decide whether a byte changes. The remaining tests cover prompt texts, hex
 * dumps and the archive form, and each test builds its own stores so no command state or flags
 * carry over.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "sim/hardware/mem_store.h"
#include "sim/testing/recording_sim_host.h"

namespace {

using Entry = sim::RecordingSimHost::Entry;

// Feeds (offset, value) writes to the flash.
void Feed(sim::FlashStore& f, std::initializer_list<std::pair<uint32_t, uint8_t>> writes) {
  // Each pair goes through the monitored Write, so it advances the command state kept in the
  // flash. A sequence may therefore be split over several Feed calls, as long as nothing reads the
  // flash in between.
  for (auto [o, v] : writes) f.Write(o, v);
}

// These two writes must come first, in this order and at these offsets. The write after them
// selects the command.
constexpr std::initializer_list<std::pair<uint32_t, uint8_t>> kUnlock = {{0xAAAA, 0xAA}, {0x5555, 0x55}};

TEST(MemStore, FreshStoreIsErasedUnflaggedAndUnwritten) {
  sim::FlashStore flash(0x80000, 32);
  sim::RamStore ram(0x8000, 32);
  // First byte, one in the middle, and the last byte of a 0x80000 store.
  for (uint32_t o : {0u, 0x1234u, 0x7FFFFu}) {
    EXPECT_EQ(flash.Peek(o), 0xFF);
    EXPECT_EQ(flash.GetFlags(o), 0);
  }
  EXPECT_EQ(ram.Peek(0x7FFF), 0xFF);
  for (int p = 0; p < 32; ++p) EXPECT_EQ(flash.IsPageWritten(p), 0);
  // The dump end is inclusive, so by default it is size - 1 and not the size.
  EXPECT_EQ(flash.m_nDumpEnd, 0x7FFFFu);
}

TEST(MemStore, SizesByModel) {
  EXPECT_EQ(sim::StoreSizesFor("QWK5Plus").flash, 0x80000u);
  EXPECT_EQ(sim::StoreSizesFor("QWK3").ram, 0x8000u);
  EXPECT_EQ(sim::StoreSizesFor("QWK5pg").flash, 0x200000u);
  EXPECT_EQ(sim::StoreSizesFor("QWK5pg").ram, 0x20000u);
  // The flag count matches the number of 16 KB flash pages: 0x200000 / 0x4000 = 128, and 0x80000 /
  // 0x4000 = 32 for the smaller chip.
  EXPECT_EQ(sim::StoreSizesFor("QWK5pg").pageFlags, 128u);
  EXPECT_EQ(sim::StoreSizesFor("QWK5Plus").pageFlags, 32u);
}

TEST(MemStore, EveryOffsetWrapsOntoTheStore) {
  sim::RamStore ram(0x8000, 32);
  // Offsets are taken modulo the store size: 0x18001 mod 0x8000 = 1, and 0xFFFFFFFF below lands on
  // the last byte, 0x7FFF.
  ram.Write(0x18001, 0x42);
  EXPECT_EQ(ram.Peek(0x0001), 0x42);
  EXPECT_EQ(ram.Read(0x8001), 0x42);
  EXPECT_EQ(ram.GetBytePointer(0x10001), ram.GetBytePointer(1));
  ram.WriteRaw(0xFFFFFFFF, 0x17);
  EXPECT_EQ(ram.Peek(0x7FFF), 0x17);
  ram.SetFlagBits(0x8002, sim::MemStore::kReadWatch);
  EXPECT_EQ(ram.GetFlags(2), sim::MemStore::kReadWatch);
}

TEST(MemStore, MonitoredAccessMarksAndWritesPage) {
  sim::RamStore ram(0x8000, 32);
  ram.Read(0x10);
  EXPECT_EQ(ram.GetFlags(0x10), sim::MemStore::kAccessed);
  EXPECT_EQ(ram.IsPageWritten(0), 0);  // a read writes nothing
  // The written mark is kept per 0x4000 bytes, so 0x4010 belongs to page 1 while the accessed flag
  // sits on the single byte.
  ram.Write(0x4010, 7);
  EXPECT_EQ(ram.GetFlags(0x4010), sim::MemStore::kAccessed);
  EXPECT_EQ(ram.IsPageWritten(1), 1);
  ram.ClearPageWritten(1);
  EXPECT_EQ(ram.IsPageWritten(1), 0);
}

TEST(MemStore, RawWriteAndPeekLeaveNoMarks) {
  sim::FlashStore flash(0x80000, 32);
  flash.WriteRaw(0x8000, 0x12);
  EXPECT_EQ(flash.Peek(0x8000), 0x12);
  EXPECT_EQ(flash.GetFlags(0x8000), 0);
  // A raw write skips the byte's flags but still marks its page: 0x8000 / 0x4000 = 2.
  EXPECT_EQ(flash.IsPageWritten(2), 1);
}

TEST(MemStore, PageQueriesAreBounded) {
  sim::RamStore ram(0x8000, 32);
  for (int32_t page : {-1, 32, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(ram.IsPageWritten(page), 0) << page;
    ram.ClearPageWritten(page);  // must not write outside the flags
  }
  // A store with more pages than written flags never marks past them.
  sim::FlashStore big(0x200000, 32);
  // The last byte lies in page 127, but this store has only 32 written flags, so the write must
  // succeed without a mark.
  big.WriteRaw(0x1FFFFF, 0);
  EXPECT_EQ(big.IsPageWritten(127), 0);
}

TEST(MemStore, EraseAndClearMonitorKeepTheRest) {
  sim::RamStore ram(0x8000, 32);
  ram.SetFlagBits(5, sim::MemStore::kAccessed | sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch | sim::MemStore::kProgrammed);
  ram.WriteRaw(5, 0);
  // Clearing the monitor drops the accessed and programmed bits and keeps both watch bits, so a
  // user's watch points survive it.
  ram.ClearMonitor();
  EXPECT_EQ(ram.GetFlags(5), sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);
  ram.Erase();
  EXPECT_EQ(ram.Peek(5), 0xFF);
  EXPECT_EQ(ram.GetFlags(5), sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);
  // The raw write above had already marked page 0; erasing the bytes does not take that mark away.
  EXPECT_EQ(ram.IsPageWritten(0), 1);
}

TEST(FlashCommands, ProgramSequenceStoresTheByteUnchanged) {
  sim::FlashStore flash(0x80000, 32);
  flash.WriteRaw(0x4123, 0x0F);
  Feed(flash, kUnlock);
  Feed(flash, {{0xAAAA, 0xA0}, {0x4123, 0x12}});
  // ANDing would have given 0x0F & 0x12 = 0x02.
  EXPECT_EQ(flash.Peek(0x4123), 0x12);  // not ANDed with the old 0x0F
  EXPECT_EQ(flash.GetFlags(0x4123), sim::MemStore::kProgrammed);  // no accessed mark
  EXPECT_EQ(flash.IsPageWritten(1), 1);
  // State 0 is idle. The chip returns there after one data byte, so every programmed byte needs
  // its own full sequence.
  EXPECT_EQ(flash.m_nCommandState, 0);
  flash.Write(0x4123, 0x00);  // back in idle: ignored
  EXPECT_EQ(flash.Peek(0x4123), 0x12);
}

// Each row: writes (with 'R' = a read in between) and what offset 0x4123 holds after.
struct SequenceCase {
  const char* name;
  // The value is an int so that -1 stays distinct from the byte 0xFF.
  std::vector<std::pair<uint32_t, int>> steps;  // value -1 = read at that offset
  // 0xFF here means the sequence failed, because a fresh store is already erased.
  uint8_t expected;
};

TEST(FlashCommands, SequenceTable) {
  const std::vector<SequenceCase> cases = {
      {"program", {{0xAAAA, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0xA0}, {0x4123, 0x12}}, 0x12},
      {"read before data", {{0xAAAA, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0xA0}, {0x0, -1}, {0x4123, 0x12}}, 0xFF},
      {"read after unlock", {{0xAAAA, 0xAA}, {0x0, -1}, {0x5555, 0x55}, {0xAAAA, 0xA0}, {0x4123, 0x12}}, 0xFF},
      {"wrong second", {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0xA0}, {0x4123, 0x12}}, 0xFF},
      {"wrong first value", {{0xAAAA, 0xAB}, {0x5555, 0x55}, {0xAAAA, 0xA0}, {0x4123, 0x12}}, 0xFF},
      {"id mode eats a write", {{0xAAAA, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0x90}, {0x4123, 0x12}}, 0xFF},
      {"after id, program", {{0xAAAA, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0x90}, {0x0, 0xF0},
                             {0xAAAA, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0xA0}, {0x4123, 0x34}}, 0x34},
      {"program data at command address", {{0xAAAA, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0xA0}, {0x4123, 0xAA}}, 0xAA},
      {"bad erase set-up falls back", {{0xAAAA, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xA0}, {0x4123, 0x12}}, 0xFF},
      // Offsets are wrapped first: 0x8AAAA is 0xAAAA on a 512 KB chip.
      {"wrapped command offsets", {{0x8AAAA, 0xAA}, {0x85555, 0x55}, {0xAAAA, 0xA0}, {0x84123, 0x56}}, 0x56},
  };
  for (const auto& c : cases) {
    // A new chip per row keeps a half-finished sequence or id mode from leaking into the next one.
    sim::FlashStore flash(0x80000, 32);
    for (auto [o, v] : c.steps) {
      // This has to be Read, not Peek: a monitored read abandons the sequence in progress, which
      // is what the two read rows depend on.
      if (v < 0) flash.Read(o);
      else flash.Write(o, static_cast<uint8_t>(v));
    }
    EXPECT_EQ(flash.Peek(0x4123), c.expected) << c.name;
  }
}

// An erase needs two unlocks, one before the 0x80 set-up and one before the final 0x30. The offset
// of that last write picks the sector, and any offset inside the sector will do.
void SectorErase(sim::FlashStore& f, uint32_t at) {
  Feed(f, kUnlock);
  Feed(f, {{0xAAAA, 0x80}});
  Feed(f, kUnlock);
  Feed(f, {{at, 0x30}});
}

TEST(FlashCommands, SectorEraseBounds) {
  struct Case { uint32_t size, at, start, length; };
  // Sectors are 64 KB except in the top 64 KB, which is split into 32, 8, 8 and 16 KB. For example
  // 0x7B000 falls in 0x7A000-0x7BFFF, and 0xFB000 wraps to 0x7B000 first and gives the same
  // sector.
  const Case cases[] = {
      {0x80000, 0x7B000, 0x7A000, 0x2000}, {0x80000, 0x70000, 0x70000, 0x8000},
      {0x80000, 0x77FFF, 0x70000, 0x8000}, {0x80000, 0x78000, 0x78000, 0x2000},
      {0x80000, 0x79FFF, 0x78000, 0x2000}, {0x80000, 0x7C000, 0x7C000, 0x4000},
      {0x80000, 0x7FFFF, 0x7C000, 0x4000}, {0x80000, 0x12345, 0x10000, 0x10000},
      {0x80000, 0x0, 0x0, 0x10000},        {0x80000, 0xFB000, 0x7A000, 0x2000},  // wrapped
      {0x200000, 0x1F0000, 0x1F0000, 0x8000}, {0x200000, 0x1F9000, 0x1F8000, 0x2000},
      {0x200000, 0x1FA000, 0x1FA000, 0x2000}, {0x200000, 0x1FFFFF, 0x1FC000, 0x4000},
      {0x200000, 0x1EFFFF, 0x1E0000, 0x10000},
  };
  for (const auto& c : cases) {
    sim::FlashStore flash(c.size, c.size == 0x80000 ? 32 : 128);
    // A fresh store is all 0xFF, which would hide an erase, so the bytes start at 0. The
    // neighbours checked below must still be 0 afterwards.
    std::memset(flash.Bytes(), 0, c.size);
    flash.SetFlagBits(c.start, sim::MemStore::kReadWatch);
    SectorErase(flash, c.at);
    EXPECT_EQ(flash.m_nSectorStart, c.start) << std::hex << c.at;
    EXPECT_EQ(flash.m_nSectorSize, c.length) << std::hex << c.at;
    // The first sector has no byte before it, and the unsigned c.start - 1 would become
    // 0xFFFFFFFF.
    if (c.start > 0) {
      EXPECT_EQ(flash.Peek(c.start - 1), 0) << std::hex << c.at;
    }
    EXPECT_EQ(flash.Peek(c.start), 0xFF);
    EXPECT_EQ(flash.Peek(c.start + c.length - 1), 0xFF);
    if (c.start + c.length < c.size) {
      EXPECT_EQ(flash.Peek(c.start + c.length), 0) << std::hex << c.at;
    }
    EXPECT_EQ(flash.GetFlags(c.start), sim::MemStore::kReadWatch);  // flags stay
  }
}

TEST(FlashCommands, ChipEraseAsksNothingAndChangesNothing) {
  sim::RecordingSimHost host;
  // Declared after the host, so it is destroyed before the host it refers to.
  sim::ScopedSimHost scoped(host);
  sim::FlashStore flash(0x80000, 32);
  std::memset(flash.Bytes(), 0x5A, 0x80000);
  Feed(flash, kUnlock);
  Feed(flash, {{0xAAAA, 0x80}});
  Feed(flash, kUnlock);
  Feed(flash, {{0xAAAA, 0x10}});
  EXPECT_EQ(host.Entries(), (std::vector<Entry>{{Entry::kMessage, "Erasing chip"}}));
  // The step of 0x1111 samples 121 offsets, from 0 to 0x7FFF8, instead of checking every byte.
  for (uint32_t o = 0; o < 0x80000; o += 0x1111) ASSERT_EQ(flash.Peek(o), 0x5A);
  EXPECT_EQ(flash.m_nCommandState, 0);
}

TEST(WatchPrompts, TextsForEveryStoreAndPage) {
  // The page is offset / 0x4000. Flash shows the offset within the page as it is, while RAM adds a
  // base: 0xC000 for page 0 and 0x8000 for page 1. So RAM 0x4005 is page 1, address 0x8000 + 5.
  struct Case { bool ram, write; uint32_t offset; const char* text; };
  const Case cases[] = {
      {true, false, 0x4005, "Address watch point - When read:R:0x01::0x8005 - was hit. Do you want stop the simulator?"},
      {true, false, 0x0005, "Address watch point - When read:R:0x00::0xC005 - was hit. Do you want stop the simulator?"},
      {false, false, 0x54321, "Address watch point - When read:F:0x15::0x0321 - was hit. Do you want stop the simulator?"},
      {true, true, 0x7FFF, "Address watch point - When write:R:0x01::0xBFFF - was hit. Do you want stop the simulator?"},
      // RAM pages 2 and up name themselves, in bank A where a page register maps them.
      {true, true, 0x8005, "Address watch point - When write:R:0x02::0x4005 - was hit. Do you want stop the simulator?"},
      {true, false, 0x1C123, "Address watch point - When read:R:0x07::0x4123 - was hit. Do you want stop the simulator?"},
      {false, true, 0x1FC001, "Address watch point - When write:F:0x7F::0x0001 - was hit. Do you want stop the simulator?"},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::MemStore::WatchPromptText(c.ram, c.write, c.offset), c.text);
}

TEST(WatchPrompts, AccessesRaiseExactlyTheWatchedPrompts) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped(host);
  sim::RamStore ram(0x8000, 32);
  sim::FlashStore flash(0x80000, 32);
  ram.SetFlagBits(0x4005, sim::MemStore::kReadWatch);
  ram.SetFlagBits(0x0006, sim::MemStore::kWriteWatch);
  flash.SetFlagBits(0x54321, sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);

  ram.Write(0x4005, 1);  // read watch only: no prompt
  EXPECT_EQ(ram.Read(0x4005), 1);
  ram.Read(0x0006);      // write watch only: no prompt
  ram.Write(0x0006, 2);
  ram.Peek(0x4005);      // the views' reads never ask
  ram.WriteRaw(0x0006, 3);
  flash.Read(0x54321);
  flash.Write(0x54321, 0x77);  // no command sequence: ignored, no prompt
  // Only the final data write of this sequence raises the flash write prompt.
  Feed(flash, kUnlock);
  Feed(flash, {{0xAAAA, 0xA0}, {0x54321, 0x77}});

  // The list is compared whole and in order, so an extra prompt from any of the quiet accesses
  // above would fail here.
  EXPECT_EQ(host.Texts(), (std::vector<std::string>{
      "Address watch point - When read:R:0x01::0x8005 - was hit. Do you want stop the simulator?",
      "Address watch point - When write:R:0x00::0xC006 - was hit. Do you want stop the simulator?",
      "Address watch point - When read:F:0x15::0x0321 - was hit. Do you want stop the simulator?",
      "Address watch point - When write:F:0x15::0x0321 - was hit. Do you want stop the simulator?",
  }));
  EXPECT_EQ(flash.Peek(0x54321), 0x77);
  EXPECT_EQ(ram.Peek(0x0006), 3);
}

TEST(WatchPrompts, YesStopsTheMachineAndNoLetsItRun) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped(host);
  sim::RamStore ram(0x8000, 32);
  int stops = 0;
  ram.SetStopRequest([&] { ++stops; });
  ram.SetFlagBits(0x10, sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);
  // Answers are used in the order queued: No for the read, Yes for the write.
  host.AnswerNext(false);
  host.AnswerNext(true);
  EXPECT_EQ(ram.Read(0x10), 0xFF);  // No
  EXPECT_EQ(stops, 0);
  ram.Write(0x10, 0x33);  // Yes: the write still happens
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(ram.Peek(0x10), 0x33);
  EXPECT_EQ(host.Entries().size(), 2u);
  EXPECT_EQ(host.Entries()[1].kind, Entry::kYesNo);
}

// No host is installed here, so a watched access must still complete without stopping the machine.
TEST(WatchPrompts, SilentHostAnswersNo) {
  sim::RamStore ram(0x8000, 32);
  int stops = 0;
  ram.SetStopRequest([&] { ++stops; });
  ram.SetFlagBits(0x10, sim::MemStore::kReadWatch);
  ram.Read(0x10);
  EXPECT_EQ(stops, 0);
}

TEST(MemDump, PartialLinesAndOffsets) {
  sim::RamStore ram(0x8000, 32);
  for (uint32_t o = 0; o < 32; ++o) ram.WriteRaw(o, static_cast<uint8_t>(o));
  ram.m_nDumpStart = 5;
  ram.m_nDumpEnd = 20;
  // Both ends are included, so 5 to 20 is 16 bytes. Lines break at multiples of 16, giving 11
  // bytes and then 5, and a newline follows only a byte whose offset ends in f.
  EXPECT_EQ(ram.DumpText(),
            "00000005:  05 06 07 08 09 0a 0b 0c 0d 0e 0f\n"
            "00000010:  10 11 12 13 14");
  ram.m_nDumpStart = 0;
  ram.m_nDumpEnd = 15;
  EXPECT_EQ(ram.DumpText(), "00000000:  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n");
}

TEST(MemDump, WritesTheGivenPathAndReportsFailure) {
  // The process id keeps test runs in parallel from sharing a directory.
  const auto dir = std::filesystem::temp_directory_path() / ("memdump_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  sim::FlashStore flash(0x80000, 32);
  const std::string path = (dir / sim::MemStore::kDefaultDumpName).string();
  const platform::Result dumped = flash.DumpToFile(path);
  ASSERT_TRUE(dumped.ok()) << dumped.message();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // 0x80000 bytes make 0x8000 lines of 59 characters: 10 for the offset, colon and space, 3 for
  // each of 16 bytes, and the newline.
  EXPECT_EQ(text.str().size(), 0x8000u * (10 + 16 * 3 + 1));
  EXPECT_EQ(text.str().substr(0, 13), "00000000:  ff");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // The parent directory does not exist and is not created; the failure comes back as a Result
  // whose message contains the path.
  const platform::Result refused = flash.DumpToFile((dir / "missing" / "memdump.txt").string());
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("missing"), std::string::npos) << refused.message();
  std::filesystem::remove_all(dir);
}

TEST(MemStore, SerializeRoundTripsTheBytesOnly) {
  sim::RamStore ram(0x8000, 32);
  ram.WriteRaw(0x1234, 0x56);
  ram.SetFlagBits(0x1234, sim::MemStore::kReadWatch);
  platform::Archive out;
  ram.Serialize(out);
  // The archive holds just the bytes, with no header or flags, so it must be read into a store of
  // the same size.
  ASSERT_EQ(out.Bytes().size(), 0x8000u);

  sim::RamStore copy(0x8000, 32);
  platform::Archive in(out.Bytes());
  copy.Serialize(in);
  EXPECT_EQ(copy.Peek(0x1234), 0x56);
  EXPECT_EQ(copy.GetFlags(0x1234), 0);

  // 100 bytes cannot fill 0x8000, and the short input is reported by an exception.
  std::vector<uint8_t> shortFile(100, 0);
  platform::Archive tooShort(shortFile);
  EXPECT_THROW(copy.Serialize(tooShort), platform::ArchiveError);
}

}  // namespace
