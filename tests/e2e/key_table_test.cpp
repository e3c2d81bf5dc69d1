// Every key of the editor's key table, typed as each family of terminals
// sends it, in configuration runs on a pseudo-terminal: KATREL.CFG must
// hold what the table's model of the editor gives, and the terminal must
// ring the bell as often as the model says.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <thread>

#include "support/harness.h"
#include "support/key_model.h"
#include "support/key_table.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

std::string shown(std::string_view bytes) {
    std::ostringstream out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) {
            out << "\\x" << std::hex << (u >> 4) << (u & 15) << std::dec;
        } else {
            out << c;
        }
    }
    return out.str();
}

std::vector<std::string> first_lines(const std::string& file, std::size_t count) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (lines.size() < count) {
        const std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A key that others begin with (a lone ESC, a lone NUL) is followed by a
// pause, as a typist's next key would be: only then is it a key of its own.
void type(PtyRun& run, const std::vector<Stroke>& strokes) {
    for (const Stroke& stroke : strokes) {
        run.send(stroke.bytes);
        const bool prefix = stroke.bytes == "\x1b" || stroke.bytes == std::string_view("\0", 1);
        std::this_thread::sleep_for(prefix ? 300ms : 2ms);
    }
}

struct Seen {
    bool completed = false;
    std::string why;
    std::vector<std::string> lines;
    int bells = 0;
};

// Keys typed as each question is shown, or all typed ahead at once, which
// the program takes in groups.
enum class Pace { AsAsked, TypedAhead };

Seen type_run(const FamilyInfo& family, const RunPlan& plan, Pace pace) {
    Seen seen;
    WorkDir dir;
    RunOptions options;
    options.env = {"TERM=" + std::string(family.term)};
    PtyRun run(dir, options);
    if (!run.wait_for_text(5, 5, kMenu)) {
        seen.why = "no menu";
        return seen;
    }
    const bool application = run.output().find("\x1b[?1h") != std::string::npos;
    if (application != family.application_cursor) {
        seen.why = "the terminal's cursor keys are not in the mode their bytes here are of";
        return seen;
    }
    run.send("c\r");
    bool key_line = false;  // as Ctrl-T has left it so far
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const Question& question = kQuestions[i];
        const auto asked = [&](const Emulator& e) {
            const bool shows_key_line = e.row_text(25).starts_with("1       2");
            return e.row_text(question.row).substr(4, question.prompt.size()) == question.prompt &&
                   shows_key_line == key_line;
        };
        if (pace == Pace::AsAsked && !run.wait_for(asked)) {
            seen.why = "question " + std::to_string(i + 1) + " was not asked where it belongs, with the key line " +
                       (key_line ? "shown" : "hidden");
            return seen;
        }
        type(run, plan.entries[i].strokes);
        for (const Stroke& stroke : plan.entries[i].strokes) key_line ^= stroke.effect == Effect::KeyLine;
    }
    const int status = run.wait_exit(10s);
    if (status != 0) {
        seen.why = "the program ended with " + std::to_string(status);
        return seen;
    }
    seen.completed = true;
    seen.lines = first_lines(dir.files()["KATREL.CFG"], 8);
    seen.bells = run.screen().bells();
    return seen;
}

std::string report(const RunPlan& plan, const std::vector<std::string>& want, const Seen& seen, int want_bells) {
    std::ostringstream out;
    if (!seen.completed) out << "  " << seen.why << "\n";
    const std::vector<std::string> asked = file_lines(seen.lines);  // back into the order asked
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const std::string_view key = plan.entries[i].key.empty() ? "(empty)" : plan.entries[i].key;
        const std::string got = i < asked.size() ? shown(asked[i]) : "(none)";
        out << "  " << key << (i % 2 == 0 ? " after insert mode: " : " in overwrite mode: ") << "want \""
            << shown(want[i]) << "\", got \"" << got << "\"\n";
    }
    out << "  bells: want " << want_bells << ", got " << seen.bells << "\n";
    return out.str();
}

}  // namespace

void PrintTo(const FamilyInfo& family, std::ostream* out) { *out << family.name; }

namespace {

class KeyTable : public ::testing::TestWithParam<FamilyInfo> {};

void check_every_key(const FamilyInfo& family, Pace pace) {
    for (const RunPlan& plan : plan_runs(family.family)) {
        ModelOutcome model = model_answers(plan.entries);
        if (!family.rings) model.bells = 0;  // the terminal is sent no bell it does not declare
        ASSERT_EQ(model.answers.size(), 8u) << "the plan of a run must give eight answers";
        const Seen seen = type_run(family, plan, pace);
        const bool same = seen.completed && seen.lines == file_lines(model.answers) && seen.bells == model.bells;
        const KnownFault* fault = plan.keys.size() == 1 ? known_fault(family.family, plan.keys[0]) : nullptr;
        if (fault != nullptr) {
            EXPECT_FALSE(same) << plan.keys[0] << " on " << family.name
                               << " now does what the table says: take it off the list of known faults";
            if (!same) {
                std::cout << "known fault: " << plan.keys[0] << " on " << family.name << ": " << fault->seen << "\n"
                          << report(plan, model.answers, seen, model.bells);
            }
            continue;
        }
        std::string keys;
        for (const std::string_view key : plan.keys) keys += std::string(key) + "; ";
        EXPECT_TRUE(same) << "on " << family.name << ", keys " << keys << "\n"
                          << report(plan, model.answers, seen, model.bells);
    }
}

TEST_P(KeyTable, EveryKeyDoesWhatTheTableSays) { check_every_key(GetParam(), Pace::AsAsked); }

TEST_P(KeyTable, EveryKeyTypedAheadDoesTheSame) { check_every_key(GetParam(), Pace::TypedAhead); }

// The break ends the program at once, with its report after what was typed,
// and nothing is written.
TEST_P(KeyTable, TheBreakKeyEndsTheRunWithItsReport) {
    const FamilyInfo& family = GetParam();
    for (const KeyRow& row : key_table()) {
        const std::string_view bytes = row.wire[static_cast<std::size_t>(family.family)];
        if (row.effect != Effect::Break || bytes.empty()) continue;
        WorkDir dir;
        RunOptions options;
        options.env = {"TERM=" + std::string(family.term)};
        PtyRun run(dir, options);
        ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
        run.send("c\r");
        ASSERT_TRUE(run.wait_for_text(5, 5, kQuestions[0].prompt));
        run.send("ab");
        run.send(bytes);
        EXPECT_TRUE(run.wait_for_text(5, 49, "ab*Break*")) << row.name;
        EXPECT_EQ(run.press_until_exit("x"), 0) << row.name;  // past the report's key wait
        EXPECT_TRUE(dir.files().empty()) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KeyTable, ::testing::ValuesIn(pty_families()),
                         [](const ::testing::TestParamInfo<FamilyInfo>& info) { return std::string(info.param.name); });

// A known fault names a key that its family sends.
TEST(KeyTableData, KnownFaultsNameKeysTheirFamiliesSend) {
    for (const KnownFault& fault : known_faults()) {
        const auto& table = key_table();
        const auto row = std::find_if(table.begin(), table.end(), [&](const KeyRow& r) { return r.name == fault.key; });
        ASSERT_NE(row, table.end()) << fault.key;
        const std::string_view wire =
            fault.family == Family::LinuxConsole ? row->console : row->wire[static_cast<std::size_t>(fault.family)];
        EXPECT_FALSE(wire.empty()) << fault.key;
    }
}

// The two entries that type a key leave a trace of their own for every
// edit of the table: answers, bells and the key line taken together tell
// any two keys apart that the table gives different edits.
TEST(KeyTableData, EveryEditLeavesATraceOfItsOwn) {
    struct Trace {
        std::vector<std::string> answers;
        int bells;
        int key_line_flips;
        bool operator==(const Trace&) const = default;
    };
    std::vector<std::pair<const KeyRow*, Trace>> traces;
    for (const KeyRow& row : key_table()) {
        if (row.effect == Effect::Break) continue;
        const Family family = row.console.empty() ? Family::AnsiSys : Family::LinuxConsole;
        std::vector<EntryPlan> entries;
        for (const RunPlan& run : plan_runs(family)) {
            for (const EntryPlan& entry : run.entries) {
                if (entry.key == row.name) entries.push_back(entry);
            }
        }
        ASSERT_EQ(entries.size(), 2u) << row.name;
        const ModelOutcome model = model_answers(entries);
        int flips = 0;
        for (const EntryPlan& entry : entries) {
            flips += static_cast<int>(std::count_if(entry.strokes.begin(), entry.strokes.end(),
                                                    [](const Stroke& s) { return s.effect == Effect::KeyLine; }));
        }
        traces.emplace_back(&row, Trace{model.answers, model.bells, flips});
    }
    for (std::size_t i = 0; i < traces.size(); ++i) {
        for (std::size_t j = i + 1; j < traces.size(); ++j) {
            const KeyRow& a = *traces[i].first;
            const KeyRow& b = *traces[j].first;
            if (a.effect == b.effect && a.code == b.code) continue;
            EXPECT_FALSE(traces[i].second == traces[j].second) << a.name << " and " << b.name;
        }
    }
}

// The model itself, against the table's own examples.
std::vector<Stroke> keys_of(std::string_view text, std::initializer_list<Effect> then = {}) {
    std::vector<Stroke> strokes;
    for (const char c : text)
        strokes.push_back({std::string(1, c), "", Effect::Character, static_cast<unsigned char>(c), ""});
    for (const Effect effect : then) strokes.push_back({"", "", effect, 0, ""});
    return strokes;
}

TEST(KeyModel, FollowsTheTablesExamples) {
    EXPECT_EQ(model_line(keys_of("one two", {Effect::WordLeft})).position, 4u);
    EXPECT_EQ(model_line(keys_of("one two", {Effect::WordLeft, Effect::WordLeft})).position, 0u);
    EXPECT_EQ(model_line(keys_of("one two", {Effect::Home, Effect::WordRight})).position, 4u);
    EXPECT_EQ(model_line(keys_of("", {Effect::Tab})).text, std::string(8, ' '));
    EXPECT_EQ(model_line(keys_of("abcde", {Effect::Tab})).text, "abcde   ");
    EXPECT_EQ(model_line(keys_of("abcdefgh", {Effect::Tab})).text.size(), 16u);
    EXPECT_EQ(model_line(keys_of("abc", {Effect::Home, Effect::Backspace})).text, "bc");
    EXPECT_EQ(model_line(keys_of("abc", {Effect::Delete})).text, "abc");
    EXPECT_EQ(model_line(keys_of("abc", {Effect::Right})).text, "abc ");
    const ModelLine full = model_line(keys_of(std::string(256, 'x')));
    EXPECT_EQ(full.text.size(), 255u);
    EXPECT_EQ(full.bells, 1);
    EXPECT_EQ(model_line(keys_of(std::string(255, 'x') + "y", {Effect::Home})).text, std::string(255, 'x'));
    std::string value;
    EXPECT_TRUE(model_read_value("  q  ", value));
    EXPECT_EQ(value, "q");
    EXPECT_FALSE(model_read_value("1.0, 1.1", value));
    EXPECT_TRUE(model_read_value("\"1.0, 1.1\"", value));
    EXPECT_EQ(value, "1.0, 1.1");
    EXPECT_TRUE(model_read_value(" \"open  ", value));
    EXPECT_EQ(value, "open  ");
    EXPECT_FALSE(model_read_value("\"a\" b", value));
}

}  // namespace
}  // namespace ktrl::testing
