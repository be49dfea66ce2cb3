// Search results as CSV and JSON Lines rows: RFC 4180 quoting, the guard
// against formulas, the columns as the facets read them, and local times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "archive/export_rows.h"
#include "archive/local_time.h"

namespace viewer {
namespace {

TEST(ExportRows, CsvCellsQuoteAndGuardFormulas) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rlf", "\"cr\rlf\""},
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},  // guarded, then quoted
        {"+cmd", "'+cmd"},
        {"-lowres", "'-lowres"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"-1", "-1"},          // a plain decimal number is left as it is
        {"+2", "+2"},
        {"-0.5", "-0.5"},
        {"-1e5", "'-1e5"},     // not a plain decimal number
        {"-1-1", "'-1-1"},
        {" =x", " =x"},        // only the first character counts
        {"1girl, =x", "\"1girl, =x\""},
        {"猫耳", "猫耳"},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(csvCell(text), want);
    }
}

SearchFields generated(std::string generator, std::vector<std::pair<std::string, std::string>> settings) {
    SearchFields f;
    f.hasInfo = true;
    f.path = "/pics/a.png";
    f.generator = std::move(generator);
    f.prompt = "masterpiece, <lora:x:1>";
    f.negative = "-lowres, \"bad\"";
    f.settings = std::move(settings);
    return f;
}

struct RowCase {
    const char* name;
    SearchFields fields;
    std::string source;
    const char* want;  // the CSV line without the path and modified cells
};

TEST(ExportRows, ColumnsAreReadAsTheFacetsReadThem) {
    const RowCase cases[] = {
        {"WebUI", generated("Stable Diffusion WebUI", {{"Steps", "28"}, {"Sampler", "DPM++ 2M"}, {"CFG scale", "7"},
                                                       {"Seed", "-1"}, {"Size", "832x1216"}, {"Model", "animagine"}}),
         "", "Stable Diffusion WebUI,animagine,DPM++ 2M,28,7,-1,832x1216,\"masterpiece, <lora:x:1>\",\"'-lowres, \"\"bad\"\"\""},
        {"NovelAI: Source as model, scale as cfg, width by height",
         generated("NovelAI", {{"steps", "28"}, {"sampler", "k_euler"}, {"scale", "5"}, {"seed", "42"}, {"width", "832"}, {"height", "1216"}}),
         "NovelAI Diffusion V4.5", "NovelAI,NovelAI Diffusion V4.5,k_euler,28,5,42,832x1216,\"masterpiece, <lora:x:1>\",\"'-lowres, \"\"bad\"\"\""},
        {"ComfyUI: several values joined, repeats once",
         generated("ComfyUI", {{"model", "a.safetensors"}, {"model", "b.safetensors"}, {"sampler_name", "euler"},
                               {"noise_seed", "5"}, {"seed", "6"}, {"seed", "5"}, {"cfg", "7.5"}, {"steps", "20"}, {"steps", "10"}}),
         "", "ComfyUI,a.safetensors; b.safetensors,euler,20; 10,7.5,5; 6,,\"masterpiece, <lora:x:1>\",\"'-lowres, \"\"bad\"\"\""},
        {"No information: only path and time", searchFieldsOf("/pics/a.png", std::nullopt), "", ",,,,,,,,"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = csvLine(exportRowOf(c.fields, "/pics/a.png", c.source, 0));
        const std::string prefix = "/pics/a.png," + isoLocalTime(0) + ",";
        ASSERT_EQ(line.substr(0, prefix.size()), prefix);
        EXPECT_EQ(line.substr(prefix.size()), std::string(c.want) + "\r\n");
    }
    EXPECT_EQ(csvHeader(), "path,modified,generator,model,sampler,steps,cfg,seed,size,prompt,negative\r\n");
}

TEST(ExportRows, TextsBecomeUtf8AndJsonEscapes) {
    SearchFields f = generated("Stable Diffusion WebUI", {});
    f.prompt = std::string("a\x01\"\\") + "\xED\xA0\x80";  // a control, a quote, a backslash, a lone surrogate
    const ExportRow row = exportRowOf(f, "/p/猫.png", "", 0);
    EXPECT_EQ(row[9], std::string("a\x01\"\\") + "\xEF\xBF\xBD");  // U+FFFD for the surrogate
    const std::string json = jsonExportLine(row);
    EXPECT_EQ(json.substr(0, 21), "{\"path\":\"/p/猫.png\",");
    EXPECT_NE(json.find("\"prompt\":\"a\\u0001\\\"\\\\\xEF\xBF\xBD\""), std::string::npos) << json;
    EXPECT_EQ(json.back(), '\n');
}

// The zone is set for the process: the C runtime reads TZ on both systems.
void useZone(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone);
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
}

TEST(ExportRows, ModifiedIsLocalTimeWithItsOffset) {
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    constexpr std::int64_t kChristmasEvening = 1'798'191'060;  // 2026-12-25 09:31:00 UTC
    useZone("JST-9");
    EXPECT_EQ(isoLocalTime(kChristmasEvening * 1'000'000'000 + 999'999'999), "2026-12-25T18:31:00+09:00");
    useZone("EST5");
    EXPECT_EQ(isoLocalTime(kChristmasEvening * 1'000'000'000), "2026-12-25T04:31:00-05:00");
    useZone("UTC0");
#ifdef _WIN32
    EXPECT_EQ(isoLocalTime(-1), "");  // the C runtime converts nothing before 1970: the cell stays empty
#else
    EXPECT_EQ(isoLocalTime(-1), "1969-12-31T23:59:59+00:00");  // before 1970, the second it falls in
#endif
    useZone(saved.empty() ? "UTC0" : saved.c_str());
}

}  // namespace
}  // namespace viewer
