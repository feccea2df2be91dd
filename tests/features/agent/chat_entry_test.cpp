/*
 * Pins the saved JSON form of chat entries by passing them through toJson and chatEntryFromJson
 * and comparing both text and values. Two small helpers do the conversions, so the cases are plain
 * tables of entries and JSON literals. The cases cover the exact written text, the cut applied to
 * long diffs, the changes made on reading, and the split between input that is tolerated and input
 * that throws. The tests share no state and can run in any order.
 */
#include "features/agent/chat_entry.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {

// Failures show each kind of entry in its saved form.
template<typename Entry>
    requires std::is_constructible_v<ChatEntry, const Entry&>
static void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << toJson(ChatEntry(entry)).dump();
}

namespace {

using Ai::Json;

// The dump has no indentation or spaces, so expected strings must be just as compact and list the
// keys in the order written.
std::string written(const ChatEntry& entry)
{
    return toJson(entry).dump();
}

// Text that is not valid JSON would already fail in the parse, before any entry rule is applied.
// The literals used here all parse, so a throw comes from the conversion.
ChatEntry read(const char* text)
{
    return chatEntryFromJson(Json::parse(text));
}

// Each line depends only on its index, so diffOf(400) equals the first 400 lines of diffOf(1000).
// The reload check relies on this.
QList<DiffLine> diffOf(int count)
{
    // Cycles removed, added, same so both counts change when lines are cut.
    QList<DiffLine> diff;
    for (int i = 0; i < count; ++i) {
        const DiffOp op = i % 3 == 0 ? DiffOp::removed : i % 3 == 1 ? DiffOp::added : DiffOp::same;
        // Every line gets an old-side number and no new-side number, whatever its op. Index 0
        // gives a removed line "l0" numbered 1, and index 1 an added line "l1" numbered 2.
        diff.append(DiffLine{op, QStringLiteral("l%1").arg(i), i + 1, std::nullopt});
    }
    return diff;
}

// One row serves both directions: the entry must write exactly this JSON, and the JSON must read
// back as an equal entry. A row therefore only fits entries that survive saving unchanged, which
// rules out a pending approval or a diff above 400 lines.
struct WriteCase
{
    const char* label;
    ChatEntry entry;
    const char* json;
};

TEST(ChatEntryJson, WritesTheKeysInOrderAndReadsThemBack)
{
    // The edit row also fixes the diff form: op same is 0 and added is 1, and a missing line
    // number drops its key. The added line "b" has no old number, so it is written with "b":2 and
    // no "a" key. Changing these values or names would stop chats already saved from reading back
    // the same.
    const WriteCase cases[] = {
        {"user", UserEntry{QStringLiteral("olá \"mundo\"")},
         R"({"type":"user","text":"olá \"mundo\""})"},
        {"assistant", AssistantEntry{"pronto"}, R"({"type":"assistant","text":"pronto"})"},
        {"activity with error", ActivityEntry{ToolKind::command, "npm test", true},
         R"({"type":"activity","kind":"command","target":"npm test","error":true})"},
        {"activity of an unknown tool", ActivityEntry{ToolKind::unknown, "apagar_tudo", false},
         R"({"type":"activity","kind":"unknown","target":"apagar_tudo","error":false})"},
        {"edit",
         EditEntry{"e1", "src/a.txt", false,
                   {DiffLine{DiffOp::same, "a", 1, 1}, DiffLine{DiffOp::added, "b", {}, 2}},
                   ApprovalStatus::accepted},
         R"({"type":"edit","id":"e1","path":"src/a.txt","isNew":false,"status":"accepted",)"
         R"("diff":[{"o":0,"t":"a","a":1,"b":1},{"o":1,"t":"b","b":2}]})"},
        {"new file refused", EditEntry{"e2", "b.txt", true, {}, ApprovalStatus::rejected},
         R"({"type":"edit","id":"e2","path":"b.txt","isNew":true,"status":"rejected","diff":[]})"},
        {"edit taken back", EditEntry{"e4", "c.txt", false, {}, ApprovalStatus::undone},
         R"({"type":"edit","id":"e4","path":"c.txt","isNew":false,"status":"undone","diff":[]})"},
        {"command", CommandEntry{"c3", "Remove-Item x", ApprovalStatus::accepted},
         R"({"type":"command","id":"c3","command":"Remove-Item x","status":"accepted"})"},
        {"retry notice", NoticeEntry{NoticeKind::retry}, R"({"type":"notice","kind":"retry"})"},
        {"free retry notice", NoticeEntry{NoticeKind::retryFree},
         R"({"type":"notice","kind":"retryFree"})"},
        {"notice only older versions wrote", NoticeEntry{NoticeKind::switchedToFree},
         R"({"type":"notice","kind":"switchedToFree"})"},
    };
    for (const WriteCase& c : cases) {
        // The left side is a std::string, so this compares characters, not pointers. A mere change
        // of key order fails here, though the read below could still pass.
        EXPECT_EQ(written(c.entry), c.json) << c.label;
        EXPECT_EQ(read(c.json), c.entry) << c.label;
    }
}

TEST(ChatEntryJson, EditKeepsTheFirst400DiffLinesAndCountsThoseAfterReload)
{
    const EditEntry edit{"e1", "a.txt", false, diffOf(1000), ApprovalStatus::accepted};
    // Among indices 0 to 999, added lines are 1, 4, ... 997, which makes 333, and removed lines
    // are 0, 3, ... 999, which makes 334.
    EXPECT_EQ(edit.added(), 333);
    EXPECT_EQ(edit.removed(), 334);

    const Ai::OrderedJson json = toJson(edit);
    // Stops the test on a wrong size, so that the lookup of index 399 below never goes past the
    // end.
    ASSERT_EQ(json["diff"].size(), 400u);
    EXPECT_EQ(json["diff"][399]["t"], "l399");
    EXPECT_EQ(edit.diff.size(), 1000) << "the entry in memory keeps every line";

    // Going through text mimics a real save and load, and also turns the ordered JSON into the
    // plain Json type the reader is given. std::get throws if the result is not an edit.
    const auto reloaded = std::get<EditEntry>(chatEntryFromJson(Json::parse(json.dump())));
    EXPECT_EQ(reloaded.diff, diffOf(400));
    // Both counts come from the lines that were kept, not from totals stored beside them. Indices
    // 0 to 399 hold 133 added lines (1 to 397) and 134 removed ones (0 to 399), so a reloaded long
    // edit shows smaller counts than before saving.
    EXPECT_EQ(reloaded.added(), 133);
    EXPECT_EQ(reloaded.removed(), 134);
}

// An approval still pending when saved comes back as rejected, so a reloaded chat holds no open
// request. The three settled states are kept as they are, and edits and commands must follow the
// same rule.
TEST(ChatEntryJson, OpenApprovalsReadBackAsRejected)
{
    const struct
    {
        const char* stored;
        ApprovalStatus read;
    } statuses[] = {
        {"pending", ApprovalStatus::rejected},
        {"accepted", ApprovalStatus::accepted},
        {"rejected", ApprovalStatus::rejected},
        {"undone", ApprovalStatus::undone},
    };
    for (const auto& s : statuses) {
        // For "pending" this builds
        // {"type":"edit","id":"e1","path":"a","diff":[],"status":"pending"}. Status comes last
        // here, unlike in written entries, so reading must not depend on key order.
        const std::string edit = std::string(R"({"type":"edit","id":"e1","path":"a","diff":[],)") +
                                 R"("status":")" + s.stored + "\"}";
        EXPECT_EQ(std::get<EditEntry>(read(edit.c_str())).status, s.read) << s.stored;
        const std::string command =
            std::string(R"({"type":"command","id":"c1","command":"ls","status":")") + s.stored +
            "\"}";
        EXPECT_EQ(std::get<CommandEntry>(read(command.c_str())).status, s.read) << s.stored;
    }
}

// A missing, null, text or number flag reads as false instead of throwing. This is looser than the
// rule for required fields such as text, where null is refused.
TEST(ChatEntryJson, FlagsAreTrueOnlyForTheLiteralTrue)
{
    const struct
    {
        const char* label;
        const char* json;
        ChatEntry entry;
    } cases[] = {
        {"activity without error", R"({"type":"activity","kind":"read","target":"a.txt"})",
         ActivityEntry{ToolKind::read, "a.txt", false}},
        {"error as text", R"({"type":"activity","kind":"read","target":"a","error":"true"})",
         ActivityEntry{ToolKind::read, "a", false}},
        {"error as number", R"({"type":"activity","kind":"read","target":"a","error":1})",
         ActivityEntry{ToolKind::read, "a", false}},
        {"edit without isNew",
         R"({"type":"edit","id":"e","path":"a","status":"accepted","diff":[]})",
         EditEntry{"e", "a", false, {}, ApprovalStatus::accepted}},
        {"isNew as null",
         R"({"type":"edit","id":"e","path":"a","isNew":null,"status":"accepted","diff":[]})",
         EditEntry{"e", "a", false, {}, ApprovalStatus::accepted}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.json), c.entry) << c.label;
}

// An entry whose type is absent, not a string or not recognised is replaced, not refused, so one
// such entry does not make reading throw. Matching is case-sensitive: "User" counts as unknown,
// and its text is dropped.
TEST(ChatEntryJson, UnknownTypesReadAsEmptyAssistantText)
{
    const char* unknown[] = {
        R"({"type":"image","url":"x.png"})",
        R"({"text":"sem tipo"})",
        R"({"type":"User","text":"a"})",
        R"({"type":7})",
    };
    for (const char* json : unknown) {
        const ChatEntry entry = read(json);
        EXPECT_EQ(entry, ChatEntry(AssistantEntry{})) << json;
        // Saving such an entry again writes the empty assistant form, so the original fields, such
        // as the url of the image, are lost.
        EXPECT_EQ(written(entry), R"({"type":"assistant","text":""})") << json;
    }
}

TEST(ChatEntryJson, RefusesEntriesThatBreakTheForm)
{
    // Each row is valid JSON with one fault: a root that is not an object, a required field
    // missing or of the wrong type, or a kind, status or op outside the known values. Unlike an
    // unknown type, an unknown kind or status throws, and letter case matters there too, as
    // "Retry" and "PENDING" show.
    const char* broken[] = {
        R"([])",
        R"("user")",
        R"({"type":"user"})",
        R"({"type":"assistant","text":null})",
        R"({"type":"user","text":5})",
        R"({"type":"notice"})",
        R"({"type":"notice","kind":"Retry"})",
        R"({"type":"activity","kind":"delete","target":"a"})",
        R"({"type":"activity","kind":"read"})",
        R"({"type":"activity","kind":1,"target":"a"})",
        R"({"type":"edit","path":"a","status":"accepted","diff":[]})",
        R"({"type":"edit","id":"e","path":"a","status":"done","diff":[]})",
        R"({"type":"edit","id":"e","path":"a","status":"accepted"})",
        R"({"type":"edit","id":"e","path":"a","status":"accepted","diff":{}})",
        R"({"type":"edit","id":"e","path":"a","status":"accepted","diff":["a"]})",
        R"({"type":"edit","id":"e","path":"a","status":"accepted","diff":[{"o":9,"t":"a"}]})",
        R"({"type":"edit","id":3,"path":"a","status":"accepted","diff":[]})",
        R"({"type":"command","id":"c","status":"accepted"})",
        R"({"type":"command","id":"c","command":"ls"})",
        R"({"type":"command","id":"c","command":"ls","status":"PENDING"})",
    };
    for (const char* json : broken)
        EXPECT_THROW(read(json), Ai::FormatException) << json;
}

} // namespace
} // namespace Tavrin::Agent
