/*
 * Tests the planner and assembler that rebuild a new jar from an installed one, fetching only what
 * they cannot copy. PlanAndAssemble is the shared path: it reads the installed jar's directory and
 * gives PlanZipDelta the new jar's bytes from a known offset. It then runs AssembleZipDelta with a
 * fetch callback that records each range and serves it from the new jar. ExpectIdentical holds the
 * invariants: the output equals the new jar byte for byte, the returned digest is its SHA-256, and
 * copied, literal and fetched bytes add up to its size. It also checks that the callback was asked
 * for exactly the planned fetches, in order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/exception.h"
#include "stream/stream.h"
#include "support/zip_writer.h"
#include "updater/digest_stream.h"
#include "updater/zip_delta.h"

namespace orvex {

// Ranges read as offset+length in a failure's text.
void PrintTo(const ByteRange& range, std::ostream* out) {
  *out << range.offset << "+" << range.length;
}

namespace {

using test::LittleEndian;
using test::MakeZip;
using test::ZipItem;
using test::ZipLayout;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  // The span views the string's bytes, so the string must outlive it.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(std::size_t size, char seed) {
  std::string text;
  // The bytes lie in seed to seed+22. For i=13 the term is 91+1=92, which is 0 mod 23, so the seed
  // recurs. Different seeds give different content of the same length.
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(seed + (i * 7 + i / 13) % 23);
  return text;
}

// A small jar: a manifest, classes of several sizes, stored and deflated.
std::vector<ZipItem> Jar(bool descriptors) {
  std::vector<ZipItem> items;
  items.push_back(test::Item("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"));
  // Adds six classes of 3000 to 28000 bytes. The even ones are deflated, and only deflated ones
  // get a descriptor, so with the manifest there are seven entries.
  for (int i = 0; i < 6; ++i) {
    ZipItem item =
        test::Item("com/example/C" + std::to_string(i) + ".class",
                   Text(static_cast<std::size_t>(3000 + 5000 * i), static_cast<char>('a' + i)));
    item.deflate = i % 2 == 0;
    item.descriptor = descriptors && item.deflate;
    items.push_back(item);
  }
  return items;
}

// The installed jar, and what planning and assembling the new one from it does.
struct Delta {
  std::string installed;
  std::string fresh;
  ZipDeltaPlan plan;
  std::vector<ByteRange> asked;
  std::string assembled;
  std::string digest;
};

// Plans `fresh` from `installed`, knowing the new jar's end from `knownFrom` (its directory by
// default), and assembles it, fetching ranges from `fresh`.
Delta PlanAndAssemble(const std::string& installed, const std::string& fresh,
                      std::int64_t knownFrom = -1, const ZipDeltaLimits& limits = {}) {
  Delta delta{installed, fresh, {}, {}, {}, {}};
  TMemoryStream jar;
  jar.Write(installed.data(), installed.size());
  const auto size = static_cast<std::int64_t>(fresh.size());
  // By default the known part starts at the new jar's directory, found from its end record within
  // the last kZipTailSize bytes. The min keeps a jar shorter than that from underflowing the
  // start.
  if (knownFrom < 0) {
    const std::string tail =
        fresh.substr(fresh.size() - std::min<std::size_t>(fresh.size(), kZipTailSize));
    knownFrom = ReadZipEnd(Bytes(tail), size).directoryOffset;
  }
  const std::string known = fresh.substr(static_cast<std::size_t>(knownFrom));
  const ZipDirectory directory = ReadZipDirectory(jar);
  delta.plan = PlanZipDelta(Bytes(known), knownFrom, size, directory, jar, limits);
  TMemoryStream target;
  delta.digest = AssembleZipDelta(
      delta.plan, jar,
      [&](const ByteRange& range, TStream& out) {
        // Each request is recorded, then answered with the new jar's bytes at that range.
        delta.asked.push_back(range);
        out.Write(fresh.data() + range.offset, static_cast<std::size_t>(range.length));
      },
      target);
  delta.assembled = target.Text();
  return delta;
}

std::int64_t DirectoryOffset(const std::string& zip) {
  const std::string tail = zip.substr(zip.size() - std::min<std::size_t>(zip.size(), kZipTailSize));
  return ReadZipEnd(Bytes(tail), static_cast<std::int64_t>(zip.size())).directoryOffset;
}

// Where entry `index` of `items` starts and ends in `zip`.
ByteRange EntryRoom(const std::string& zip, std::size_t index) {
  TMemoryStream stream;
  stream.Write(zip.data(), zip.size());
  const ZipDirectory directory = ReadZipDirectory(stream);
  const std::int64_t at = directory.entries.at(index).localHeaderOffset;
  // An entry's room runs to the next entry's local header, or to the directory for the last entry,
  // so it includes any descriptor or gap after its data.
  const std::int64_t end = index + 1 < directory.entries.size()
                               ? directory.entries[index + 1].localHeaderOffset
                               : directory.end.directoryOffset;
  return {at, end - at};
}

void ExpectIdentical(const Delta& delta) {
  EXPECT_EQ(delta.assembled.size(), delta.fresh.size());
  EXPECT_TRUE(delta.assembled == delta.fresh) << "the assembled jar differs";
  EXPECT_EQ(delta.digest, Sha256Hex(delta.fresh.data(), delta.fresh.size()));
  // Every byte of the new jar is accounted for exactly once: copied from the installed jar,
  // written from the known tail, or fetched.
  EXPECT_EQ(delta.plan.CopiedBytes() + delta.plan.LiteralBytes() + delta.plan.FetchedBytes(),
            static_cast<std::int64_t>(delta.fresh.size()));
  // The callback must have been asked for exactly the planned ranges, in order.
  EXPECT_EQ(delta.asked, delta.plan.Fetches());
}

struct WriterCase {
  const char* name;
  bool descriptors;
  ZipLayout layout;
};

class ZipDeltaWriters : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ZipDeltaWriters, AnUnchangedJarFetchesNothing) {
  const std::string jar = MakeZip(Jar(GetParam().descriptors), GetParam().layout);
  const Delta delta = PlanAndAssemble(jar, jar);
  ExpectIdentical(delta);
  // A preamble belongs to no entry: it is the only thing fetched.
  EXPECT_EQ(delta.plan.FetchedBytes(),
            static_cast<std::int64_t>(GetParam().layout.preamble.size()));
  // The manifest and all six classes are reused.
  EXPECT_EQ(delta.plan.reusedEntries, 7u);
}

TEST_P(ZipDeltaWriters, OneChangedEntryFetchesJustItsRoom) {
  std::vector<ZipItem> items = Jar(GetParam().descriptors);
  const std::string installed = MakeZip(items, GetParam().layout);
  // items[4] is the stored class C3. Growing it by 100 bytes shifts every later entry, yet those
  // entries are still reused and not fetched.
  items[4].data = Text(items[4].data.size() + 100, 'Q');
  const std::string fresh = MakeZip(items, GetParam().layout);
  const Delta delta = PlanAndAssemble(installed, fresh);
  ExpectIdentical(delta);
  std::vector<ByteRange> expected;
  if (!GetParam().layout.preamble.empty()) {
    expected.push_back({0, static_cast<std::int64_t>(GetParam().layout.preamble.size())});
  }
  expected.push_back(EntryRoom(fresh, 4));
  // The preamble range, when there is one, comes first because it starts at offset 0.
  EXPECT_EQ(delta.plan.Fetches(), expected);
  EXPECT_EQ(delta.plan.reusedEntries, 6u);
}

TEST_P(ZipDeltaWriters, AChangedDateRebuildsTheHeader) {
  std::vector<ZipItem> items = Jar(GetParam().descriptors);
  const std::string installed = MakeZip(items, GetParam().layout);
  // Only the header date changes, so the new headers are rebuilt from the new directory and no
  // entry is fetched.
  for (ZipItem& item : items) item.date = static_cast<std::uint16_t>(item.date + 1);
  const std::string fresh = MakeZip(items, GetParam().layout);
  const Delta delta = PlanAndAssemble(installed, fresh);
  ExpectIdentical(delta);
  EXPECT_EQ(delta.plan.FetchedBytes(),
            static_cast<std::int64_t>(GetParam().layout.preamble.size()));
}

const WriterCase kWriters[] = {
    {"sizes_in_headers", false, {}},
    {"data_descriptors", true, {}},
    {"zip64_records", true, {"", true, ""}},
    {"preamble_and_comment", false, {"#!/bin/sh\nexec java -jar \"$0\"\n", false, "a comment"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ZipDeltaWriters, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// Headers the central record cannot tell: fetched, with what follows the data, while the data
// is still copied; the jar comes out byte-identical.
TEST(ZipDelta, AHeaderThatDoesNotFollowFromTheDirectoryIsFetchedAroundItsData) {
  struct Case {
    const char* name;
    std::function<void(ZipItem&)> change;
  };
  const Case cases[] = {
      {"local_extra_longer",
       [](ZipItem& i) {
         i.localExtra = LittleEndian(0x5455, 2) + LittleEndian(5, 2) +
                        "\x01"
                        "abcd";
       }},
      {"local_extra_other_bytes_same_length",
       [](ZipItem& i) {
         i.localExtra = LittleEndian(0xD935, 2) + LittleEndian(2, 2) + "xy";
         i.centralExtra = LittleEndian(0xD935, 2) + LittleEndian(2, 2) + "zz";
       }},
      {"gap_after_the_data", [](ZipItem& i) { i.gapAfter = "junk"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipItem> items = Jar(true);
    // items[3] is the deflated C2, which has a data descriptor because Jar(true) is used.
    c.change(items[3]);
    const std::string jar = MakeZip(items);
    const Delta delta = PlanAndAssemble(jar, jar);
    ExpectIdentical(delta);
    const ByteRange room = EntryRoom(jar, 3);
    // 30 is the fixed part of a local header, before its name and extra field.
    const auto header =
        static_cast<std::int64_t>(30 + items[3].name.size() + items[3].localExtra.size());
    // The 16 bytes are a data descriptor (signature, CRC and two 4-byte sizes), followed by any
    // gap. This tail is fetched along with the header, while the data between them is copied.
    const auto trailing = static_cast<std::int64_t>(16 + items[3].gapAfter.size());
    const std::vector<ByteRange> expected = {{room.offset, header},
                                             {room.End() - trailing, trailing}};
    EXPECT_EQ(delta.plan.Fetches(), expected);
    EXPECT_EQ(delta.plan.reusedEntries, 7u);
  }
}

// The installed jar's writer tells how headers look; a new jar whose entry takes other room
// (here: an extra field only in its local header) is not rebuilt from that guess.
TEST(ZipDelta, ANewHeaderOfAnotherSizeIsFetched) {
  std::vector<ZipItem> items = Jar(false);
  const std::string installed = MakeZip(items);
  // items[2] is the stored C1. A 4-byte extra field with an empty body goes into its local header
  // only, so the expected fetch is 30 + name + 4 bytes.
  items[2].localExtra = LittleEndian(0xCAFE, 2) + LittleEndian(0, 2);
  const std::string fresh = MakeZip(items);
  const Delta delta = PlanAndAssemble(installed, fresh);
  ExpectIdentical(delta);
  const ByteRange header = {EntryRoom(fresh, 2).offset,
                            static_cast<std::int64_t>(30 + items[2].name.size() + 4)};
  EXPECT_EQ(delta.plan.Fetches(), std::vector<ByteRange>{header});
  EXPECT_EQ(delta.plan.reusedEntries, 7u);
}

// A guess about a header it had to fetch can be wrong (here the new jar alone has bytes after
// an entry's data): the assembled jar then differs, and only its digest tells.
TEST(ZipDelta, AWrongGuessIsCaughtByTheDigest) {
  std::vector<ZipItem> items = Jar(false);
  items[2].localExtra = LittleEndian(0xCAFE, 2) + LittleEndian(0, 2);
  const std::string installed = MakeZip(items);
  // Both jars carry the extra field, and the three-byte gap exists only in the new one. The size
  // check below shows that the lengths still match.
  items[2].gapAfter = "gap";
  const std::string fresh = MakeZip(items);
  const Delta delta = PlanAndAssemble(installed, fresh);
  EXPECT_EQ(delta.assembled.size(), fresh.size());
  EXPECT_NE(delta.digest, Sha256Hex(fresh.data(), fresh.size()));
}

TEST(ZipDelta, MovedRenamedAndNewEntries) {
  std::vector<ZipItem> items = Jar(true);
  const std::string installed = MakeZip(items);
  // C4, the manifest and C2 move and are reused from their old places. New and the renamed C0 are
  // not reused, because the renamed entry keeps its data but not its name.
  std::vector<ZipItem> next = {items[5], items[0], items[3]};
  next.push_back(test::Item("com/example/New.class", Text(4000, 'n')));
  ZipItem renamed = items[1];
  renamed.name = "com/example/Renamed.class";
  next.push_back(renamed);
  const std::string fresh = MakeZip(next);
  const Delta delta = PlanAndAssemble(installed, fresh);
  ExpectIdentical(delta);
  EXPECT_EQ(delta.plan.reusedEntries, 3u);
  // The two entries it cannot take from the installed jar lie side by side: one range.
  const ByteRange both = {EntryRoom(fresh, 3).offset,
                          EntryRoom(fresh, 3).length + EntryRoom(fresh, 4).length};
  EXPECT_EQ(delta.plan.Fetches(), std::vector<ByteRange>{both});
}

TEST(ZipDelta, RangesCloserThanTheGapOrPastTheCountAreMerged) {
  std::vector<ZipItem> items = Jar(false);
  const std::string installed = MakeZip(items);
  items[1].data = Text(items[1].data.size(), 'X');
  items[3].data = Text(items[3].data.size(), 'Y');
  items[5].data = Text(items[5].data.size(), 'Z');
  const std::string fresh = MakeZip(items);
  const ByteRange one = EntryRoom(fresh, 1);
  const ByteRange three = EntryRoom(fresh, 3);
  const ByteRange five = EntryRoom(fresh, 5);
  struct Case {
    const char* name;
    ZipDeltaLimits limits;
    std::vector<ByteRange> expected;
  };
  // The limits are a merge gap and a maximum range count. Entry 2's room is over 8000 bytes and
  // entry 4's over 18000, so a gap just over entry 2's room joins entries 1 and 3 but not 3 and 5.
  // A cap of two ranges merges the first pair, and a cap of one spans entries 1 to 5.
  const Case cases[] = {
      {"apart", {1, 256}, {one, three, five}},
      {"small_gaps_merged",
       {EntryRoom(fresh, 2).length + 1, 256},
       {{one.offset, three.End() - one.offset}, five}},
      {"count_capped", {1, 2}, {{one.offset, three.End() - one.offset}, five}},
      {"one_range", {1, 1}, {{one.offset, five.End() - one.offset}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Delta delta = PlanAndAssemble(installed, fresh, -1, c.limits);
    ExpectIdentical(delta);
    EXPECT_EQ(delta.plan.Fetches(), c.expected);
  }
}

// Bytes of the new jar already read (with its directory) are written as read, not fetched.
TEST(ZipDelta, TheKnownEndIsNotFetchedAgain) {
  std::vector<ZipItem> items = Jar(true);
  const std::string installed = MakeZip(items);
  items[6].data = Text(items[6].data.size(), 'L');
  const std::string fresh = MakeZip(items);
  const ByteRange last = EntryRoom(fresh, 6);
  // The last entry is C5, which is deflated and has a descriptor. Knowing the jar from 10 bytes
  // into its room leaves those 10 bytes to fetch, while knowing it from the room's start, or from
  // 0, leaves nothing to fetch.
  for (const std::int64_t knownFrom : {last.offset + 10, last.offset, std::int64_t{0}}) {
    SCOPED_TRACE(knownFrom);
    const Delta delta = PlanAndAssemble(installed, fresh, knownFrom);
    ExpectIdentical(delta);
    EXPECT_EQ(delta.plan.FetchedBytes(), knownFrom > last.offset ? 10 : 0);
  }
}

TEST(ZipDelta, ARangeSourceOrJarThatBreaksItsWordFails) {
  std::vector<ZipItem> items = Jar(false);
  const std::string installed = MakeZip(items);
  items[2].data = Text(items[2].data.size(), 'C');
  const std::string fresh = MakeZip(items);
  TMemoryStream jar;
  jar.Write(installed.data(), installed.size());
  const ZipDirectory directory = ReadZipDirectory(jar);
  const std::int64_t at = DirectoryOffset(fresh);
  const std::string known = fresh.substr(static_cast<std::size_t>(at));
  const ZipDeltaPlan plan =
      PlanZipDelta(Bytes(known), at, static_cast<std::int64_t>(fresh.size()), directory, jar);
  // Only entry 2 changed, so exactly one range is planned.
  ASSERT_EQ(plan.Fetches().size(), 1u);
  // The callback writes one byte fewer, or one byte more, than the range asks for.
  const std::vector<std::pair<const char*, std::int64_t>> sources = {{"short", -1}, {"long", 1}};
  for (const auto& [name, extra] : sources) {
    SCOPED_TRACE(name);
    TMemoryStream target;
    const std::int64_t more = extra;
    EXPECT_THROW(AssembleZipDelta(
                     plan, jar,
                     [&](const ByteRange& range, TStream& out) {
                       out.Write(fresh.data() + range.offset,
                                 static_cast<std::size_t>(range.length + more));
                     },
                     target),
                 Exception);
  }
  TMemoryStream cut;
  // Half of the installed jar, together with a callback that writes nothing: assembly must throw.
  cut.Write(installed.data(), installed.size() / 2);
  TMemoryStream target;
  EXPECT_THROW(AssembleZipDelta(
                   plan, cut, [](const ByteRange&, TStream&) {}, target),
               Exception);
}

TEST(ZipDelta, ANewDirectoryThatLiesRaises) {
  const std::string installed = MakeZip(Jar(false));
  TMemoryStream jar;
  jar.Write(installed.data(), installed.size());
  const ZipDirectory directory = ReadZipDirectory(jar);
  std::string fresh = installed;
  // The first central header is its 46-byte fixed part plus the 20-character manifest name, so
  // this offset lands on the second header. Its local header offset at +42 is set to the jar's
  // size.
  const std::size_t record = static_cast<std::size_t>(DirectoryOffset(fresh)) + 46 + 20;
  fresh.replace(record + 42, 4, LittleEndian(fresh.size(), 4));
  const std::int64_t at = DirectoryOffset(fresh);
  const std::string known = fresh.substr(static_cast<std::size_t>(at));
  // The bad offset is caught while planning, before any assembly.
  EXPECT_THROW(
      PlanZipDelta(Bytes(known), at, static_cast<std::int64_t>(fresh.size()), directory, jar),
      EZipDirectoryError);
}

}  // namespace
}  // namespace orvex
