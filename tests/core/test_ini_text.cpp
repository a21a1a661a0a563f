#include <gtest/gtest.h>

#include <string>

#include "core/ini_text.h"

namespace orvex {
namespace {

// The text rules of the own reader and writer (the Windows build reads through the system).
TEST(IniTextTest, OnlyTheFirstSectionOfANameCounts) {
  EXPECT_EQ(FindIniValue("[RUN]\na=1\n[RUN]\nb=2\n", "RUN", "b"), std::nullopt);
  EXPECT_EQ(FindIniValue("[ RUN ]\na='q'\n", "run", "A"), "q");
  EXPECT_EQ(FindIniValue("[RUN]\na=\"q'\n", "RUN", "a"), "\"q'");
}

TEST(IniTextTest, SetKeepsEveryOtherLineAndItsEndings) {
  EXPECT_EQ(SetIniValue("; note\r\n[RUN]\r\nmemory=1\r\n[UPDATE]\r\nversion=3\r\nurl=u\r\n",
                        "update", "VERSION", "4"),
            "; note\r\n[RUN]\r\nmemory=1\r\n[UPDATE]\r\nVERSION=4\r\nurl=u\r\n");
  EXPECT_EQ(SetIniValue("[RUN]\nmemory=1\n\n[UPDATE]\nurl=u\n", "RUN", "jarName", "A"),
            "[RUN]\nmemory=1\njarName=A\n\n[UPDATE]\nurl=u\n");
  EXPECT_EQ(SetIniValue("[RUN]\nmemory=1", "RUN", "x", "2"), "[RUN]\nmemory=1\nx=2");
  EXPECT_EQ(SetIniValue("[RUN]\nmemory=1", "UPDATE", "version", "2"),
            "[RUN]\nmemory=1\n[UPDATE]\nversion=2\n");
  EXPECT_EQ(SetIniValue("", "UPDATE", "version", "2"), "[UPDATE]\nversion=2\n");
  // A last line ending in a lone CR gets just the LF: a second CR would join that line's text.
  EXPECT_EQ(SetIniValue("x=1\r\n[RUN]\r", "RUN", "a", "2"), "x=1\r\n[RUN]\r\na=2");
  EXPECT_EQ(SetIniValue("[RUN]\r\nx=1\r", "UPDATE", "v", "2"),
            "[RUN]\r\nx=1\r\n[UPDATE]\r\nv=2\r\n");
}

// A text saved with a UTF-8 byte-order mark: the mark is not part of the first line, so the
// section that line opens still counts, and a rewrite keeps the mark where it was.
TEST(IniTextTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(FindIniValue(bom + "[RUN]\r\nmemory=512\r\n", "RUN", "memory"), "512");
  EXPECT_EQ(FindIniValue(bom + "memory=512\n[RUN]\nmemory=64\n", "RUN", "memory"), "64");
  // Only at the very start: elsewhere it is text like any other.
  EXPECT_EQ(FindIniValue("\n" + bom + "[RUN]\nmemory=512\n", "RUN", "memory"), std::nullopt);
  EXPECT_EQ(SetIniValue(bom + "[UPDATE]\nversion=1\n", "UPDATE", "version", "2"),
            bom + "[UPDATE]\nversion=2\n");
  EXPECT_EQ(SetIniValue(bom, "UPDATE", "version", "2"), bom + "[UPDATE]\nversion=2\n");
}

TEST(IniTextTest, ListGivesTheLinesAReaderSees) {
  std::string listed;
  for (const IniLine& line :
       ListIniLines("\xEF\xBB\xBF; c\r\n[ Run ]\r\n a = 'x' \r\nnoise\n\n[RUN]\nb=\n")) {
    listed += line.kind == IniLine::Kind::kSection ? "[" + line.section + "]"
                                                   : line.key + "=" + line.value + ";";
  }
  EXPECT_EQ(listed, "[Run]a=x;[RUN]b=;");
}

TEST(IniTextTest, SetRefusesWhatWouldNotReadBack) {
  EXPECT_EQ(SetIniValue("", "UPDATE", "version", "1\n[RUN]"), std::nullopt);
  EXPECT_EQ(SetIniValue("", "UP]DATE", "version", "1"), std::nullopt);
  EXPECT_EQ(SetIniValue("", "UPDATE", "a=b", "1"), std::nullopt);
  EXPECT_EQ(SetIniValue("", "UPDATE", " ", "1"), std::nullopt);
}

}  // namespace
}  // namespace orvex
