/*
 * Runs the same Lua snippets through two sets of string functions and expects identical recorded
 * text from both. A snippet is built from a shared set of Lua helpers, a generated table of cases
 * and a loop that makes one record per case, so the index in a failure message is the index of the
 * case. Errors are caught inside Lua and written into the record, which means that error messages
 * are compared along with results. No expected answers are listed: the runtime's own functions are
 * the reference.
 */
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace ScriptTest;
using Effect::ScriptOrigin;

// The parameter is the engine name handed to runOn, so a test runs against the string functions of
// one engine at a time.
class ProjectStringFunctions : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    // Runs the code once as a script file's (the runtime's own string functions) and once as
    // project text's (the bounded ones), and expects the same records from both.
    void expectSameAsRuntime(const std::string& code, std::size_t records) {
        const auto own = runOn(GetParam(), code, ScriptOrigin::ScriptFile);
        const auto bounded = runOn(GetParam(), code, ScriptOrigin::Project);
        // Both sizes are asserted before the loop, because it indexes both lists up to the
        // expected count. A snippet that stops early in both runs would otherwise pass on fewer
        // comparisons or be read past its end.
        ASSERT_EQ(own.size(), records);
        ASSERT_EQ(bounded.size(), records);
        for (std::size_t i = 0; i < records; ++i) EXPECT_EQ(bounded[i], own[i]) << "record " << i;
    }
};

INSTANTIATE_TEST_SUITE_P(BothEngines, ProjectStringFunctions, ::testing::ValuesIn(engines));

// Every result of a call, or its error, as one text.
const std::string show = R"(
local function show(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[i] = type(v) .. ':' .. tostring(v)
  end
  return table.concat(parts, ',')
end
local function matches(s, p)
  local ok, iterator = pcall(string.gmatch, s, p)
  if not ok then return 'error:' .. iterator end
  local parts = {}
  while #parts < 40 do
    local r = {pcall(iterator)}
    if not r[1] then parts[#parts + 1] = 'error:' .. r[2] break end
    if r[2] == nil then break end
    parts[#parts + 1] = show(unpack(r, 2))
  end
  return table.concat(parts, ';')
end
)";

// Writes the cases as a Lua table of string lists. Quoting lets patterns with special characters
// pass through the Lua source. A case of two fields leaves c[3] nil, which eachCase replaces with
// '<%0>'; the trailing commas are legal in Lua.
std::string luaList(const std::vector<std::vector<std::string>>& cases) {
    std::string list = "local cases = {\n";
    for (const auto& c : cases) {
        list += "{";
        for (const auto& field : c) list += Plugin::quoteLuaString(field) + ",";
        list += "},\n";
    }
    return list + "}\n";
}

// Makes one record from find, match, gsub and gmatch, separated by ' | '. It uses the locals show,
// matches and cases, so it has to follow the helpers and luaList in the same chunk. pcall puts a
// boolean first: a failed call reads boolean:false,string: and then the message.
const std::string eachCase = R"(
for _, c in ipairs(cases) do
  record(show(pcall(string.find, c[1], c[2])) .. ' | ' .. show(pcall(string.match, c[1], c[2])) .. ' | ' ..
         show(pcall(string.gsub, c[1], c[2], c[3] or '<%0>')) .. ' | ' .. matches(c[1], c[2]))
end
)";

// Mixes valid patterns with malformed ones such as "%", "[a" and "(a", and adds replacements that
// refer to a capture the pattern lacks, as "%2" does with one capture.
TEST_P(ProjectStringFunctions, MatchAsTheRuntimesDo) {
    const std::vector<std::vector<std::string>> cases = {
        {"hello world", "o w"},
        {"hello world", "(o)(r)"},
        {"key=val, k2=v2", "(%w+)=(%w+)", "%2=%1"},
        {"  trim me  ", "^%s*(.-)%s*$", "%1"},
        {"THE (quick) fox", "%f[%a]%a+"},
        {"THE (quick) fox", "%b()", "[%0]"},
        {"abcabc", "()b()"},
        {"abcabc", "(b)", "%1%1"},
        {"aaa", "(a)%1"},
        {"aaa", "a-", "x"},
        {"aaa", "a*", "x"},
        {"", "a*", "x"},
        {"", "", "x"},
        {"abc", "", "-"},
        {"abc", "^", "-"},
        {"abc", "$", "-"},
        {"a$b", "a$b"},
        {"^ab^", "^ab", "x"},
        {"x^y", "x^y"},
        {"[]]", "[]]"},
        {"a-b", "[a-]", "x"},
        {"a]b", "[^]]", "x"},
        {"%d", "%%d"},
        {"a.b", "%.", "%%"},
        {"abc", "b", "%"},
        {"abc", "(b)", "%2"},
        {"abc", "%"},
        {"abc", "[a"},
        {"abc", "(a"},
        {"abc", "a)"},
        {"abc", "%b"},
        {"abc", "%fx"},
        {"abc", "%1"},
        {"a\0b", "%z"},
        {"a\0b", "a%zb"},
        {"a\0b", "a\0."},
        {"1.5e3 0x1F", "%x+"},
        {"Tab\there", "%c", "?"},
        {"MiXeD", "%u%l", "_"},
        {"A1_b2", "[%w_]+"},
        {"é and e", "%a+"},
        {"(()())", "%b()"},
        {"one two three", "(%w+) (%w+)", "%2 %1"},
    };
    expectSameAsRuntime(show + luaList(cases) + eachCase, cases.size());
}

// Many small patterns and texts made of the characters that matter.
TEST_P(ProjectStringFunctions, MatchAsTheRuntimesDoOnRandomPatterns) {
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing record
    // number leads to the same case on the next run.
    std::mt19937 random(107);
    const std::string patternCharacters = "ab.%()[]^$*+-?1fz";
    const std::string textCharacters = "ab()[]";
    std::vector<std::vector<std::string>> cases;
    for (int k = 0; k < 1500; ++k) {
        std::string pattern, text;
        // The count runs down to and including 0, so a pattern has 1 to 8 characters; the text
        // below stops before 0 and has 0 to 8.
        for (int n = random() % 8; n >= 0; --n) pattern += patternCharacters[random() % patternCharacters.size()];
        for (int n = random() % 9; n > 0; --n) text += textCharacters[random() % textCharacters.size()];
        // In a pattern without captures %1 stands for the whole match, so "%0-%1" works there too:
        // "a" on "ab" gives "a-ab".
        cases.push_back({text, pattern, random() % 2 ? "%0-%1" : "x"});
    }
    expectSameAsRuntime(show + luaList(cases) + eachCase, cases.size());
}

// The ten starting positions make one record each and the four record calls after the loop one
// each, which gives the 14 expected. The last one works on 10000 characters: replacing 'a' by 'xy'
// gives 15000, and '%2%1%0' turns each "ab" into "baab" and gives 20000.
TEST_P(ProjectStringFunctions, OptionsAndReplacementsAnswerAsTheRuntimes) {
    expectSameAsRuntime(show + R"(
for _, init in ipairs({0, 1, 2, 3, 4, 5, 100, -1, -3, -100}) do
  record(show(string.find('abc', 'b', init)) .. show(string.find('abc', '', init)) ..
         show(string.match('abc', '.', init)) .. show(string.find('a.c', '.', init, true)))
end
record(show(string.gsub('abc abc', 'b', 'X', 1)) .. show(string.gsub('abc', '', '-', 2)) ..
       show(string.gsub('abc', '%w', {a = 1, c = false})) ..
       show(string.gsub('abc', '%w', function(c) if c == 'b' then return nil end return c:upper() end)) ..
       show(string.gsub('hello world', '(o)', function(o) return 1.5 end)) ..
       show(string.gsub('abc', '()', '%1')))
record(show(pcall(string.gsub, 'abc', 'b', {b = {}})) .. show(pcall(string.gsub, 'abc', 'b')) ..
       show(pcall(string.gsub, 'abc', 'b', true)) .. show(pcall(string.find)) .. show(pcall(string.rep, 'x')))
record(show(('x'):rep(3)) .. show(string.rep('ab', 0)) .. show(string.rep('', 5)) .. show(string.rep(12, 2)) ..
       show(('%d'):format(3)) .. show(('abc'):len()))
local big = string.rep('ab', 5000)
record(show(#big:gsub('a', 'xy')) .. show(big:find('ba', 9000, true)) .. show(#big:gsub('(a)(b)', '%2%1%0')))
)",
                        14);
}

} // namespace
