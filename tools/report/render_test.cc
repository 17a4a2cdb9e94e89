/*
 * Checks the HTML page and the JSON by feeding short made-up station logs through the real log
 * reader and searching the rendered text for exact fragments. Lines pass through AnyLogReader into
 * a Report, which RenderHtml or RenderJson turns into a string. The expectations therefore depend
 * on the reader's rules for clocks, copies and stops as well as on the markup.
 */
#include "tools/report/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report/text.h"

namespace skyrelay::report {
namespace {

// No judge is passed, so a frame's fate comes from its copy lines alone. Flush closes a frame the
// last line left open, which puts it in the tally itself.
Report ReadLines(std::initializer_list<std::string_view> lines) {
  AnyLogReader reader;
  for (std::string_view line : lines) reader.AddLine(line);
  reader.Flush();
  return reader.Snapshot();
}

TEST(RenderHtml, SelfContainedAndEscapesWhatTheAirSent) {
  // A frame whose call and information try to inject markup.
  Report r = ReadLines({"07:00:00 ", " IN:<i\"x&y>APRS,WIDE2-2/0:<script>alert(1)</script>",
                        "07:00:01 IDENTIFYING/ 4.1/07:00"});
  std::string page = RenderHtml(r);
  // Escaping keeps the letters and changes only the brackets, so the search must include "<".
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"call\">&lt;i&quot;x&amp;y</td>"), std::string::npos);
  for (const char* external : {"src=", "href=", "url(", "@import", "<link"}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
  EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
}

TEST(RenderHtml, ChartsHaveTheirBarsAndLines) {
  // The OUTA line counts as a copy of A's frame and makes it repeated; B's frame has none and
  // stays not repeated. 07:00 to 09:00 is 120 minutes, and the minute it ends in makes 121.
  Report r = ReadLines({"07:00:00 ", " IN:A>APRS,WIDE2-2/0:x", "OUTA:A>APRS,OWN*,WIDE2-1/0:x",
                        "08:00:00 ", " IN:B>APRS,WIDE2*/0:y", "08:00:01 IDENTIFYING/ 4.1/08:00",
                        "09:00:00 IDENTIFYING/ 8.2/09:00"});
  std::string page = RenderHtml(r);
  // Two hours, drawn per minute: a bar pair for each of the 121 minutes, the quiet ones
  // empty, the counts in the bars; the repeated frame of the first minute fills the plot's
  // height (192 of 240 units, from y 12).
  size_t bars = 0;
  // The text right after "bar " keeps the not-repeated bars out of the count.
  for (size_t at = page.find("class=\"bar repeated\""); at != std::string::npos;
       at = page.find("class=\"bar repeated\"", at + 1)) {
    ++bars;
  }
  EXPECT_EQ(bars, 121u);
  EXPECT_NE(page.find("class=\"bar repeated\" x=\"48.6\" y=\"12\" width=\"4.9\" height=\"192\" "
                      "data-count=\"1\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("class=\"bar not-repeated\""), std::string::npos);
  // One line for sub-port 0 through both identifications.
  EXPECT_NE(page.find("class=\"load-line\" data-subport=\"0\" data-points=\"2\""),
            std::string::npos);
}

TEST(RenderHtml, LongPeriodsAreDrawnPerDay) {
  struct Case {
    std::vector<std::string> lines;
    std::string title, firstLabel;
  };
  // A plain clock starts a new day only when it falls back more than 12 hours: 13:00:00 to
  // 00:00:01 does, four times, giving day 5 and about 83 hours, beyond the three days drawn per
  // hour. The journal case spans 96 hours, the last 2.5.
  const Case cases[] = {
      // The plain clock runs back at each midnight: day 1 13:00 to day 5 00:00.
      {{"13:00:00 ", " IN:A>APRS/0:x", "00:00:01 ", "13:00:00 ", "00:00:01 ", "13:00:00 ",
        "00:00:01 ", "13:00:00 ", "00:00:01 ", " IN:B>APRS/0:y"},
       "Traffic per day", ">day 1</text>"},
      {{"2026-12-24T07:00:00+0000 hill skyrelay[1]: 07:00:00 ",
        "2026-12-24T07:00:00+0000 hill skyrelay[1]:  IN:A>APRS/0:x",
        "2026-12-28T07:00:00+0000 hill skyrelay[1]:  IN:B>APRS/0:y"},
       "Traffic per day", ">12-24</text>"},
      {{"07:00:00 ", " IN:A>APRS/0:x", "09:30:00 ", " IN:B>APRS/0:y"},
       "Traffic per hour", ">07:00</text>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstLabel);
    // ReadLines takes an initializer list, which a vector cannot become.
    AnyLogReader reader;
    for (const auto& line : c.lines) reader.AddLine(line);
    reader.Flush();
    std::string page = RenderHtml(reader.Snapshot());
    EXPECT_NE(page.find(c.title), std::string::npos);
    EXPECT_NE(page.find(c.firstLabel), std::string::npos) << page.substr(page.find("<svg"), 3000);
  }
}

TEST(RenderJson, FiguresAndEscapes) {
  Report r = ReadLines({"07:00:00 ", " IN:A\"\\>APRS/0:x", "07:00:01 EXITING SKYRELAY",
                        "Device I/O error"});
  std::string json = RenderJson(r);
  EXPECT_NE(json.find("\"heard\": 1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"call\": \"A\\\"\\\\\""), std::string::npos) << json;
  // Without a judge, duplicates cannot be told from other unrepeated frames, so the figure is
  // null, not 0.
  EXPECT_NE(json.find("\"heldAsDuplicate\": null"), std::string::npos);
  EXPECT_NE(json.find("\"how\": \"Device I/O error\""), std::string::npos);
  EXPECT_EQ(JsonString("a\x01\xFF"), "\"a\\u0001\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace skyrelay::report
